// The grid state text: a user's arrangement of the grid as one line of text, its form-saver
// procedures, the column lookups, ShowColumns and the deletion question.
//
// The text is the comma text of these lines, in this order:
//
//   TitleSize=n  BottomTitleSize=n  FooterSize=n (written only)  IndicatorSize=n
//   IndicatorAutoSize=1|0  ColumnOffset=n  ShowHint=1|0  Options=n (bit k = option k, 0..30)
//   FixedColumn=<comma text>     (only when not empty)
//   GroupedColumns=<comma text>  (only when not empty)
//   <column name>=<fields joined by byte 0x95>, one line per active column with a name
//
// Column fields: 1 Index, 2 own Visible (1|0), 3 Width, 4 the title's stored marked flag
// (1|0), 5 DefaultTextValue, 6 DefaultCheckValue as its ordinal, 7 the title's Collapsed
// (1|0), 8 only for an accumulating column with a pick list: the list's text by StrToSlash.
//
// Field 5 is written as it stands unless it holds a byte 0x95, CR, LF or NUL, or starts
// with byte 0x01: such a text would split into other fields, turn the whole state into
// lines or cut it short on the next load, so it is written as byte 0x01 followed by the
// text with "\\", "\r", "\n", "\b" (0x95) and "\0" escapes, and read back the same way.
// Field 8 takes the same form when the pick list holds a NUL or starts with byte 0x01.
//
// Registry form (the form saver's value "TCoolGrid"): per grid two String records, the
// grid's Name and its state text.
#include <algorithm>
#include <memory>
#include <vector>

#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "controls/RussDlg.h"
#include "core/zvSysText.h"
#include "core/zvUtilsStm.h"
#include "grid/CoolGrid.h"
#include "platform/os/Window.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

namespace {

constexpr char kFieldSep = char(0x95);
constexpr char kEscaped = char(0x01);
constexpr uint64_t kOptionBits = (uint64_t(1) << 31) - 1;

AnsiString Flag(bool Value) {
    return Value ? "1" : "0";
}

bool StartsEscaped(const AnsiString& Text) {
    return !Text.empty() && Text[0] == kEscaped;
}

bool NeedsEscape(const AnsiString& Text) {
    return StartsEscaped(Text) ||
           Text.find_first_of(AnsiString{kFieldSep, '\r', '\n', '\0'}) != AnsiString::npos;
}

AnsiString Escaped(const AnsiString& Text) {
    AnsiString r(1, kEscaped);
    for (char c : Text) {
        switch (c) {
            case '\\':
                r += "\\\\";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\n':
                r += "\\n";
                break;
            case kFieldSep:
                r += "\\b";
                break;
            case '\0':
                r += "\\0";
                break;
            default:
                r += c;
                break;
        }
    }
    return r;
}

AnsiString EscapeDefaultText(const AnsiString& Text) {
    return NeedsEscape(Text) ? Escaped(Text) : Text;
}

AnsiString EscapePickList(const AnsiString& Text) {
    return StartsEscaped(Text) || Text.find('\0') != AnsiString::npos ? Escaped(Text)
                                                                      : StrToSlash(Text);
}

AnsiString Unescaped(const AnsiString& Field) {
    AnsiString r;
    for (size_t i = 1; i < Field.size(); ++i) {
        char c = Field[i];
        if (c != '\\' || i + 1 >= Field.size()) {
            r += c;
            continue;
        }
        switch (Field[++i]) {
            case '\\':
                r += '\\';
                break;
            case 'r':
                r += '\r';
                break;
            case 'n':
                r += '\n';
                break;
            case 'b':
                r += kFieldSep;
                break;
            case '0':
                r += '\0';
                break;
            default:  // not written by us: kept as it stands
                r += '\\';
                r += Field[i];
                break;
        }
    }
    return r;
}

AnsiString UnescapeDefaultText(const AnsiString& Field) {
    return StartsEscaped(Field) ? Unescaped(Field) : Field;
}

AnsiString UnescapePickList(const AnsiString& Field) {
    return StartsEscaped(Field) ? Unescaped(Field) : SlashToStr(Field);
}

std::vector<AnsiString> SplitFields(const AnsiString& Value) {
    std::vector<AnsiString> fields;
    size_t start = 0;
    for (;;) {
        size_t p = Value.find(kFieldSep, start);
        fields.push_back(Value.substr(start, p == AnsiString::npos ? AnsiString::npos : p - start));
        if (p == AnsiString::npos) break;
        start = p + 1;
    }
    return fields;
}

// A String record whose length must fit in what remains of the value.
AnsiString ReadStateString(TRegistryStream* Stream) {
    if (Stream->CheckEnd(4)) throw EReadError("grid state record cut short");
    const Integer len = StmReadInteger(Stream);
    if (len < 0 || Stream->CheckEnd(len))
        throw EReadError("grid state record longer than the value");
    AnsiString s(size_t(len), '\0');
    if (len) Stream->ReadBuffer(s.data(), len);
    return s;
}

}  // namespace

// ---- state text ----

AnsiString TCustomCoolGrid::SaveState() {
    TStringList lines;
    lines.Add("TitleSize=" + IntToStr(titleSize_));
    lines.Add("BottomTitleSize=" + IntToStr(bottomTitleSize_));
    lines.Add("FooterSize=" + IntToStr(footerSize_));
    lines.Add("IndicatorSize=" + IntToStr(indicatorSize_));
    lines.Add("IndicatorAutoSize=" + Flag(indicatorAutoSize_));
    lines.Add("ColumnOffset=" + IntToStr(leftCol_));
    lines.Add("ShowHint=" + Flag(ShowHint()));
    lines.Add("Options=" + IntToStr(Integer(GetOptions().Bits() & kOptionBits)));
    if (fixedColumns_->Count() > 0) lines.Add("FixedColumn=" + fixedColumns_->CommaText());
    if (groupedColumns_->Count() > 0) lines.Add("GroupedColumns=" + groupedColumns_->CommaText());
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->Name().empty()) continue;
        AnsiString v = IntToStr(c->GetIndex());
        v += kFieldSep + Flag(c->Visible());
        v += kFieldSep + IntToStr(c->Width());
        v += kFieldSep + Flag(c->Title()->StoredMarked());
        v += kFieldSep + EscapeDefaultText(c->DefaultTextValue());
        v += kFieldSep + IntToStr(MultiCheckToInt(c->DefaultCheckValue()));
        v += kFieldSep + Flag(c->Title()->Collapsed());
        if (c->Options().Contains(coAccumulating) && c->PickListIfAny() &&
            c->PickListIfAny()->Count() > 0)
            v += kFieldSep + EscapePickList(c->PickListIfAny()->Text());
        lines.Add(c->Name() + "=" + v);
    }
    return lines.CommaText();
}

void TCustomCoolGrid::LoadState(const AnsiString& State) {
    if (State.empty()) return;
    if (PlaneView()) Rotate(false);
    TStringList lines;
    if (State.find("\r\n") != AnsiString::npos)
        lines.SetText(State);
    else
        lines.SetCommaText(State);
    auto number = [&](const char* Name) { return StrToIntDef(lines.Values(Name), -1); };

    BeginLayout();
    try {
        Integer v = number("TitleSize");
        if (v != -1) titleSize_ = v;
        v = number("BottomTitleSize");
        if (v != -1) bottomTitleSize_ = v;
        v = number("IndicatorSize");
        if (v != -1) indicatorSize_ = bestIndicatorSize_ = v;
        indicatorAutoSize_ =
            lines.IndexOfName("IndicatorAutoSize") < 0 || number("IndicatorAutoSize") == 1;
        v = number("ShowHint");
        if (v != -1) SetShowHint(v != 0);
        v = number("Options");
        if (v != -1) {
            const uint64_t keep = optionsProperties_->DontLoadOptions().Bits() & kOptionBits;
            const uint64_t cur = GetOptions().Bits();
            const uint64_t loaded = uint64_t(uint32_t(v)) & kOptionBits;
            const TCoolGridOptions next =
                TCoolGridOptions::FromBits((cur & keep) | (loaded & ~keep) | (cur & ~kOptionBits));
            if (!(next == GetOptions())) SetOptions(next);
        }

        TCoolGridColumns* cols = GetActiveColumns();
        for (Integer i = 0; i < cols->GetCount(); ++i)
            if (cols->GetColumn(i)->OwnFixed()) cols->GetColumn(i)->SetFixed(false);

        // Saved positions by column name, in the order the lines give them.
        std::vector<std::pair<Integer, AnsiString>> saved;
        for (Integer i = 0; i < lines.Count(); ++i) {
            TGridColumn* c = FindColumn(lines.Names(i));
            if (!c) continue;
            const std::vector<AnsiString> f = SplitFields(lines.ValueFromIndex(i));
            const size_t n = f.size();
            if (n > 0) {
                const Integer index = StrToIntDef(f[0], -1);
                if (index >= 0) saved.emplace_back(index, c->Name());
            }
            if (n > 1) c->SetVisibleDirect(f[1] == "1");
            if (n > 2) {
                const Integer w = StrToIntDef(f[2], -1);
                c->SetWidth(std::max<Integer>(18, w == 0 ? 64 : w));
            }
            if (n > 3) c->Title()->SetStoredMarked(f[3] == "1");
            if (n > 4) c->SetDefaultTextValue(UnescapeDefaultText(f[4]));
            if (n > 5) c->SetDefaultCheckValue(IntToMultiCheck(StrToIntDef(f[5], 0)));
            if (n > 6) c->Title()->SetCollapsed(f[6] == "1");
            if (n > 7 && c->Options().Contains(coAccumulating))
                c->PickList()->SetText(UnescapePickList(f[7]));
        }

        if (GetOptions().Contains(goColumnMove)) {
            // Columns the state does not know keep their place after their left neighbour.
            struct Newcomer {
                TGridColumn* Column;
                TGridColumn* Neighbour;
            };
            std::vector<Newcomer> newcomers;
            for (Integer i = 0; i < cols->GetCount(); ++i) {
                TGridColumn* c = cols->GetColumn(i);
                const bool known = std::any_of(saved.begin(), saved.end(), [&](const auto& s) {
                    return AnsiSameText(s.second, c->Name());
                });
                if (!known) newcomers.push_back({c, i > 0 ? cols->GetColumn(i - 1) : nullptr});
            }
            std::stable_sort(saved.begin(), saved.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            Integer position = 0;
            for (const auto& s : saved) {
                TGridColumn* c = FindColumn(s.second);
                Integer to = position++;
                if (c && c->GetIndex() != to) MoveColumn(c, to, false);
            }
            for (const Newcomer& n : newcomers) {
                if (!n.Column->Options().Contains(coMoving)) continue;
                Integer to = n.Neighbour ? n.Neighbour->GetIndex() + 1 : 0;
                if (n.Column->GetIndex() < to) --to;  // the column leaves its place first
                if (n.Column->GetIndex() != to) MoveColumn(n.Column, to, false);
            }
        }

        fixedColumns_->SetCommaText(lines.Values("FixedColumn"));
        groupedColumns_->SetCommaText(lines.Values("GroupedColumns"));
        // A valid column index becomes the first column shown; it counts in the order the
        // columns have now, as it did when the state was saved.
        v = number("ColumnOffset");
        if (v >= 0 && v < GetActiveColumns()->GetCount()) leftCol_ = v;
    } catch (...) {
        EndLayout();
        throw;
    }
    EndLayout();
}

// ---- column lookups ----

TGridColumn* TCustomCoolGrid::FindColumn(const AnsiString& Name) {
    return static_cast<TGridColumn*>(GetActiveColumns()->FindElement(Name));
}

TGridColumn* TCustomCoolGrid::ColumnByName(const AnsiString& Name) {
    TGridColumn* c = FindColumn(Name);
    if (!c) throw Exception(Format("Колонка с идентификатором \"%s\" не найдена"_a, {Name}));
    return c;
}

TGridColumn* TCustomCoolGrid::ColumnByFieldName(const AnsiString& FieldName) {
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i)
        if (AnsiSameText(cols->GetColumn(i)->FieldName(), FieldName)) return cols->GetColumn(i);
    return nullptr;
}

TGridColumn* TCustomCoolGrid::ColumnByField(TField* Field) {
    if (!Field) return nullptr;
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i)
        if (cols->GetColumn(i)->Field() == Field) return cols->GetColumn(i);
    return nullptr;
}

void TCustomCoolGrid::ShowColumns(bool Visible, const std::vector<TGridColumn*>& Columns) {
    BeginLayout();
    try {
        for (Integer i = 0; i < columns_->GetCount(); ++i) {
            TGridColumn* c = columns_->GetColumn(i);
            if (std::find(Columns.begin(), Columns.end(), c) != Columns.end())
                c->SetVisible(Visible);
        }
    } catch (...) {
        EndLayout();
        throw;
    }
    EndLayout();
}

bool TCustomCoolGrid::DeletePrompt(const AnsiString& Text) {
    HWND focused = GetFocus();
    const int answer = MessageView(Text, mtConfirmation, mbYesNoCancel, TModalResult(2));
    if (focused && IsWindowVisible(focused) && IsWindowEnabled(focused)) ::SetFocus(focused);
    return answer == mrYes;
}

// The options properties' published table is with the grid's (GridPublished.cpp).

// ---- form settings ----

void StoreGridState(TObject* Component, TRegistryStream* Stream) {
    auto* grid = dynamic_cast<TCoolGrid*>(Component);
    if (!grid) return;
    Stream->WriteString(grid->Name());
    Stream->WriteString(grid->SaveState());
}

void RestoreGridState(TComponent* Owner, TRegistryStream* Stream) {
    const AnsiString name = ReadStateString(Stream);
    // The state is read in every case, so the next record starts where it should.
    const AnsiString state = ReadStateString(Stream);
    if (auto* grid = dynamic_cast<TCustomCoolGrid*>(Owner->FindComponent(name)))
        grid->LoadState(state);
}
