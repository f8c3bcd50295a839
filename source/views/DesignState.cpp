// The property grid's state text, the text form of its rows, the lookups and tab index, and
// IObjectInspector.
#include <algorithm>

#include "controls/RussDlg.h"
#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "views/Design.h"
#include "views/DesignIntf.h"

namespace {

// A value or host text holding CR, LF or the field separator would break its line or its
// fields. Such a text is written as kEscaped followed by the text with backslash, CR, LF and
// $95 escaped (\\, \r, \n, \b); a text that itself starts with kEscaped is escaped too.
constexpr char kEscaped = '\x01';

// A backslash alone does not call for escaping: without the marker UnescapeField returns the text
// as it stands, so a value like C:\new makes the round trip unchanged.
bool NeedsEscape(const AnsiString& Text) {
    return (!Text.empty() && Text[0] == kEscaped) ||
           Text.find_first_of(AnsiString("\r\n") + kStateSeparator) != AnsiString::npos;
}

AnsiString EscapeField(const AnsiString& Text) {
    if (!NeedsEscape(Text)) return Text;
    AnsiString out(1, kEscaped);
    for (char ch : Text) {
        switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case kStateSeparator:
                out += "\\b";
                break;
            default:
                out += ch;
                break;
        }
    }
    return out;
}

AnsiString UnescapeField(const AnsiString& Text) {
    if (Text.empty() || Text[0] != kEscaped) return Text;
    AnsiString out;
    for (size_t i = 1; i < Text.size(); ++i) {
        const char ch = Text[i];
        // A backslash at the very end has no partner to decode and is kept as a plain character.
        if (ch != '\\' || i + 1 == Text.size()) {
            out += ch;
            continue;
        }
        switch (Text[++i]) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 'b':
                out += kStateSeparator;
                break;
            default:
                out += Text[i];
                break;
        }
    }
    return out;
}

const char* Bool01(bool Value) {
    return Value ? "1" : "0";
}

int HexDigit(char Ch) {
    if (Ch >= '0' && Ch <= '9') return Ch - '0';
    if (Ch >= 'A' && Ch <= 'F') return Ch - 'A' + 10;
    return -1;
}

}  // namespace

// ---- state text ----

AnsiString TObjectInspector::SaveState() {
    // The leading 8 tells LoadState which field of a row line, counted from 0, holds the host
    // text; fields 0 to 7 are the grid's own. It must change with the fields written below and
    // stay a single hexadecimal digit, since LoadState reads one character.
    AnsiString text = "8SplitSize=" + IntToStr(splitSize_) +
                      "\r\nPropIndex=" + IntToStr(propIndex_) +
                      "\r\nPropCount=" + IntToStr(properties_->Count());
    const bool byID = options_.Contains(ioUsePropertyID);
    for (Integer i = 0; i < properties_->Count(); ++i) {
        TProperty* row = properties_->Items(i);
        if (row->Disabled() && !options_.Contains(ioSaveDisabled)) continue;
        const AnsiString key = byID ? IntToStr(row->ID()) : row->Tab();
        // Without a tab there is nothing to find the row by on loading, so it gets no line.
        if (key.empty()) continue;
        AnsiString pick;
        // Only accumulating rows save their list. For the others the field stays empty but is
        // still written, because LoadState knows the fields by position alone.
        if (row->Options().Contains(poAccumulating) && row->PickList()->Count() > 0) {
            AnsiString lines;
            for (Integer k = 0; k < row->PickList()->Count(); ++k)
                lines += row->PickList()->Strings(k) + "\r\n";
            pick = StrToSlash(lines);
        }
        AnsiString line = "\r\n" + key + "=" + IntToStr(i);
        line += kStateSeparator + AnsiString(Bool01(row->Visible()));
        line += kStateSeparator + AnsiString(Bool01(row->Collapsed()));
        line += kStateSeparator + IntToStr(Integer(row->StoredCheckState()));
        line += kStateSeparator + EscapeField(row->StoredValue());
        line += kStateSeparator + AnsiString(Bool01(row->StoredMarked()));
        line += kStateSeparator + EscapeField(pick);
        line += kStateSeparator + AnsiString(Bool01(row->Disabled()));
        // The host field comes last and is missing altogether without a handler; LoadState then
        // reaches the end of the line before field 8 and does not call OnLoadProperty.
        if (OnSaveProperty) line += kStateSeparator + EscapeField(OnSaveProperty(this, row));
        text += line;
    }
    return text;
}

// Splits the text into lines, reads the three header values by name, then applies each row line to
// the row that its tab or ID finds. Rows without a line, and settings whose fields a short line
// lacks, stay as they are.
void TObjectInspector::LoadState(const AnsiString& Text) {
    if (Text.empty()) return;
    TStringList lines;
    lines.SetText(Text);
    // Each way out of the try block must pass one EndUpdate, hence the call in the handler as
    // well. CheckEditor runs only after a load that went through.
    BeginUpdate();
    try {
        // Without a leading digit the host text is taken from field 7, and no field is read as the
        // disabled flag.
        Integer n = 7;
        if (lines.Count() > 0 && !lines.Strings(0).empty()) {
            const int digit = HexDigit(lines.Strings(0)[0]);
            if (digit >= 0) {
                n = digit;
                // The digit has to go before the lookups by name, or 8SplitSize would not match
                // SplitSize.
                lines.SetStrings(0, lines.Strings(0).substr(1));
            }
        }
        const Integer propCount = StrToIntDef(lines.Values("PropCount"), -1);
        const Integer split = StrToIntDef(lines.Values("SplitSize"), -1);
        if (split != -1) splitSize_ = split;
        const Integer index = StrToIntDef(lines.Values("PropIndex"), -1);
        // Checked against the rows the grid has now, not those it had when saving; an index out of
        // range leaves propIndex_ alone.
        if (ValidIndex(index)) propIndex_ = index;
        const bool byID = options_.Contains(ioUsePropertyID);
        for (Integer l = 0; l < lines.Count(); ++l) {
            const AnsiString& line = lines.Strings(l);
            const size_t eq = line.find('=');
            const AnsiString key = line.substr(0, eq);
            const AnsiString value = eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
            // The header lines run through this loop as well and drop out when their key finds no
            // row. By ID, a key that is no number is looked up as -1.
            TProperty* row = byID ? FindIDProp(StrToIntDef(key, -1)) : FindTabProp(key);
            if (!row || (row->Disabled() && !options_.Contains(ioSaveDisabled))) continue;
            size_t start = 0;
            for (Integer f = 0;; ++f) {
                const size_t sep = value.find(kStateSeparator, start);
                const AnsiString field =
                    value.substr(start, sep == AnsiString::npos ? AnsiString::npos : sep - start);
                // Tested before the switch, so that with n = 7 field 7 goes to the host and not to
                // the disabled flag. Anything after the host field is ignored.
                if (f == n) {
                    if (OnLoadProperty) OnLoadProperty(this, row, UnescapeField(field));
                    break;
                }
                switch (f) {
                    case 0:
                        // Rows move only if the option is set and the text states a positive row
                        // count. SaveState writes lines in index order, so each row lands behind
                        // those already placed: with A, B, C in the grid and C, A, B saved, moving
                        // C to 0 gives C, A, B and the next two moves change nothing.
                        if (options_.Contains(ioRestorePropIndex) && propCount > 0) {
                            const Integer to = StrToIntDef(field, -1);
                            if (ValidIndex(to)) row->SetIndex(to);
                        }
                        break;
                    case 1:
                        row->StoreVisible(field == "1");
                        break;
                    case 2:
                        row->StoreCollapsed(field == "1");
                        break;
                    case 3:
                        row->StoreCheckState(StrToIntDef(field, 0));
                        break;
                    case 4:
                        row->SetStoredValue(UnescapeField(field));
                        break;
                    case 5:
                        row->StoreMarked(field == "1");
                        break;
                    case 6:
                        // Undone in reverse: SaveState put the field escaping on last, so it comes
                        // off first, before SlashToStr undoes StrToSlash.
                        if (row->Options().Contains(poAccumulating))
                            row->PickList()->SetText(SlashToStr(UnescapeField(field)));
                        break;
                    case 7:
                        if (options_.Contains(ioSaveDisabled)) row->StoreDisabled(field == "1");
                        break;
                    default:
                        break;
                }
                if (sep == AnsiString::npos) break;
                start = sep + 1;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    CheckEditor();
}

// ---- text form ----

AnsiString TObjectInspector::GetPropText() const {
    AnsiString text;
    for (Integer i = 0; i < properties_->Count(); ++i) {
        if (i > 0) text += "\r\n";
        TProperty* row = properties_->Items(i);
        text += row->Name() + textDelim_ + row->StoredValue();
    }
    return text;
}

// Appends a row for each line that is not blank. Rows already in the grid stay, so a caller
// wanting only the new ones has to clear first.
void TObjectInspector::SetPropText(const AnsiString& Text) {
    TStringList lines;
    lines.SetText(Text);
    for (Integer i = 0; i < lines.Count(); ++i) {
        const AnsiString& line = lines.Strings(i);
        if (Trim(line).empty()) continue;
        AnsiString name, value;
        TrimNameValue(line, name, value, textDelim_);
        TProperty* row = properties_->Add();
        row->StoreName(name);
        row->SetStoredValue(value);
    }
    if (properties_->Count() > 0) SetPropIndex(0);
    UpdateScrollBar();
    UpdateLayOut();
}

// ---- lookups ----

TProperty* TObjectInspector::GetIndexProp(Integer Index) const {
    if (!ValidIndex(Index)) throw Exception(Format("Свойство с индексом %d не найдено"_a, {Index}));
    return properties_->Items(Index);
}

// Ignores case and returns the first match in row order, so a later row with the same name cannot
// be reached this way.
TProperty* TObjectInspector::PropByName(const AnsiString& Name) const {
    for (Integer i = 0; i < properties_->Count(); ++i)
        if (AnsiSameText(properties_->Items(i)->Name(), Name)) return properties_->Items(i);
    throw Exception(Format("Свойство с именем \"%s\" не найдено"_a, {Name}));
}

// Looks in tabList_, not in the rows, so it depends on UpdateTab and ReleaseTab keeping that list
// current. Find is a binary search and needs the list sorted. When several rows share a tab, the
// one holding the entry is returned.
TProperty* TObjectInspector::FindTabProp(const AnsiString& Tab) const {
    Integer index = -1;
    if (Tab.empty() || !tabList_->Find(Tab, index)) return nullptr;
    return static_cast<TProperty*>(tabList_->Objects(index));
}

TProperty* TObjectInspector::PropByTab(const AnsiString& Tab) const {
    if (TProperty* row = FindTabProp(Tab)) return row;
    throw Exception(Format("Свойство по закладке \"%s\" не найдено"_a, {Tab}));
}

TProperty* TObjectInspector::FindIDProp(Integer ID) const {
    return static_cast<TProperty*>(properties_->FindItemID(ID));
}

// ---- tabs ----

bool TObjectInspector::CanSetTab(const AnsiString& Tab, Integer Index) {
    // The question is put only at design time, outside loading, and when duplicates are not
    // allowed; otherwise the tab is accepted unasked.
    if (Tab.empty() || options_.Contains(ioDuplicateTab) || !Designing() ||
        ComponentState().Contains(csReading))
        return true;
    TProperty* holder = nullptr;
    for (Integer i = 0; i < properties_->Count() && !holder; ++i)
        if (i != Index && AnsiSameText(properties_->Items(i)->Tab(), Tab))
            holder = properties_->Items(i);
    if (!holder) return true;
    const AnsiString other = ValidIndex(Index) ? properties_->Items(Index)->Name() : AnsiString();
    return MessageView("Внимание"_a,
                       Format("Дублирование Tab у свойств \"%s\" и \"%s\". Продолжить?"_a,
                              {holder->Name(), other}),
                       TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}

// Enters Row under Tab, or with a null Row removes the entry; -1 means that nothing is entered
// now. An existing entry is taken over by the new row rather than doubled, so one tab leads to one
// row.
Integer TObjectInspector::UpdateTab(const AnsiString& Tab, TProperty* Row) {
    if (Tab.empty()) return -1;
    Integer index = -1;
    if (tabList_->Find(Tab, index)) {
        if (Row) {
            tabList_->SetObjects(index, Row);
            return index;
        }
        tabList_->Delete(index);
        return -1;
    }
    if (!Row) return -1;
    return tabList_->AddObject(Tab, Row);
}

void TObjectInspector::ReleaseTab(const AnsiString& Tab, TProperty* Row) {
    Integer index = -1;
    if (Tab.empty() || !tabList_ || !tabList_->Find(Tab, index)) return;
    // The entry may belong to another row with the same tab. If A and B share X and B holds the
    // entry, releasing A changes nothing, while releasing B hands the entry to A.
    if (tabList_->Objects(index) != Row) return;
    tabList_->Delete(index);
    // Another row holding the same tab (duplicates allowed) takes the entry.
    for (Integer i = 0; properties_ && i < properties_->Count(); ++i) {
        TProperty* other = properties_->Items(i);
        if (other != Row && AnsiSameText(other->Tab(), Tab)) {
            tabList_->AddObject(other->Tab(), other);
            return;
        }
    }
}

// ---- IObjectInspector ----

HRESULT TObjectInspector::QueryInterface(const TIID& iid, void** obj) {
    return QueryInterfaceOf<IObjectInspector>(this, iid, obj);
}

// Throws if no row has the name, whereas ICurrentProp and IFindTabProp return nullptr when they
// have no row.
IProperty* TObjectInspector::IPropByName(const WideString& Name) {
    return PropByName(AnsiOf(Name))->GetIProperty();
}

IProperty* TObjectInspector::IndexProp(Integer Index) {
    return GetIndexProp(Index)->GetIProperty();
}

IProperty* TObjectInspector::ICurrentProp() {
    TProperty* row = CurrentProp();
    return row ? row->GetIProperty() : nullptr;
}

IProperty* TObjectInspector::AppendProp() {
    return properties_->Add()->GetIProperty();
}

IProperty* TObjectInspector::InsertProp(Integer Index) {
    BeginUpdate();
    TProperty* row = nullptr;
    try {
        row = properties_->Add();
        // Add puts the row at the end and Count includes it: with three rows before,
        // InsertProp(10) moves the new one to min(10, 3) = 3, the last place. A negative Index
        // leaves it at the end.
        if (Index >= 0) row->SetIndex(std::min(Index, properties_->Count() - 1));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return row->GetIProperty();
}

// An index out of range is ignored. IProperty pointers are not counted, so one the host still
// holds for the row is dead after this.
void TObjectInspector::DeleteProp(Integer Index) {
    if (ValidIndex(Index)) delete properties_->Items(Index);
}

WideString TObjectInspector::ISaveState() {
    return WideOf(SaveState());
}

void TObjectInspector::ILoadState(const WideString& State) {
    LoadState(AnsiOf(State));
}

IProperty* TObjectInspector::IPropByTab(const WideString& Tab) {
    return PropByTab(AnsiOf(Tab))->GetIProperty();
}

IProperty* TObjectInspector::IFindTabProp(const WideString& Tab) {
    TProperty* row = FindTabProp(AnsiOf(Tab));
    return row ? row->GetIProperty() : nullptr;
}

Integer TObjectInspector::PropCount() {
    return properties_->Count();
}

void TObjectInspector::ClearProps() {
    properties_->Clear();
}
