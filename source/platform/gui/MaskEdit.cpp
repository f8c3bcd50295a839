/*
 * Formats text by an edit mask, both as free functions and inside an edit control. ParseEditMask
 * turns the mask into one position per displayed character, and the formatting, caret and typing
 * code walks that list by index, so an index into pos_ is also an index into the displayed text.
 * Typing, pasting, cutting and deleting keep the two aligned by replacing characters with the same
 * number of characters. EditText is the displayed form with literals and blanks, and GetText
 * derives the value from it. CMEnter saves the displayed form for Reset, and CMExit validates
 * before the base handling runs.
 */
#include "platform/gui/MaskEdit.h"

#include <algorithm>
#include <cstring>

#include "platform/os/Clipboard.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"

namespace {

const char* const kMaskEditError = "Invalid input value.  Use escape key to abandon changes";

// The control builds this by position from pos_, maskSave_, reverse_ and blank_, so the member
// order matters: swapping the two flags would still compile.
struct TParsedMask {
    std::vector<TMaskPosition> Positions;
    bool Save = true, Reverse = false;
    char Blank = '_';
};

// Example: "!99/99;1;_" gives five positions (two digits, the date separator, two digits) with
// Reverse and Save true and Blank '_'. Without the trailing fields, literals are saved and the
// blank is '_'.
TParsedMask ParseEditMask(const AnsiString& mask) {
    TParsedMask m;
    int caseNow = 0;
    size_t i = 0;
    for (; i < mask.size(); ++i) {
        const char c = mask[i];
        if (c == ';') break;
        TMaskPosition p;
        p.Case = caseNow;
        switch (c) {
            case '!':
                m.Reverse = true;
                continue;
            // The case mode holds for the positions that follow until another mark changes it;
            // "<>" and "><" both go back to leaving the case alone.
            case '>':
                if (i + 1 < mask.size() && mask[i + 1] == '<') {
                    caseNow = 0;
                    ++i;
                } else {
                    caseNow = 1;
                }
                continue;
            case '<':
                if (i + 1 < mask.size() && mask[i + 1] == '>') {
                    caseNow = 0;
                    ++i;
                } else {
                    caseNow = -1;
                }
                continue;
            case '\\':
                // The escaped character becomes a literal even if it is a mask code or ';', which
                // then does not end the mask. A backslash at the very end adds no position.
                if (i + 1 >= mask.size()) continue;
                p.Lit = mask[++i];
                break;
            case 'L':
            case 'A':
            case 'C':
            case '0':
                p.Data = p.Required = true;
                p.Code = c;
                break;
            case 'l':
            case 'a':
            case 'c':
            case '9':
            case '#':
                p.Data = true;
                p.Code = c;
                break;
            case ':':
                p.Lit = TimeSeparator;
                break;
            case '/':
                p.Lit = DateSeparator;
                break;
            case '_':
                p.Lit = ' ';
                break;
            default:
                p.Lit = c;
        }
        m.Positions.push_back(p);
    }
    // The fields after the mask: whether literals are saved, then the blank character.
    if (i < mask.size()) {
        size_t save = i + 1;
        size_t next = mask.find(';', save);
        AnsiString field =
            mask.substr(save, next == AnsiString::npos ? AnsiString::npos : next - save);
        // Only a field that starts with '0' turns saving off; an empty field keeps the default.
        if (!field.empty()) m.Save = field[0] != '0';
        if (next != AnsiString::npos && next + 1 < mask.size()) m.Blank = mask[next + 1];
    }
    return m;
}

// A letter of code page 1251: a character with another case.
bool IsLetter(char c) {
    return AnsiUpperChar(c) != c || AnsiLowerChar(c) != c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool CharFits(char code, char c) {
    switch (code) {
        case 'L':
        case 'l':
            return IsLetter(c);
        case 'A':
        case 'a':
            return IsLetter(c) || IsDigit(c);
        case 'C':
        case 'c':
            // The cast keeps characters above 127 from comparing as negative. A space fits here,
            // control characters do not.
            return Byte(c) >= 32;
        case '0':
        case '9':
            return IsDigit(c);
        case '#':
            return IsDigit(c) || c == '+' || c == '-';
        default:
            return false;
    }
}

char CaseOf(const TMaskPosition& p, char c) {
    return p.Case > 0 ? AnsiUpperChar(c) : p.Case < 0 ? AnsiLowerChar(c) : c;
}

// Value (data characters only) into the positions; from the end with '!'.
AnsiString FormatData(const TParsedMask& m, const AnsiString& value, char blank) {
    AnsiString out(m.Positions.size(), blank);
    int data = 0;
    for (const TMaskPosition& p : m.Positions) data += p.Data ? 1 : 0;
    const int n = std::min(int(value.size()), data);
    // With '!' the last characters of the value take the last positions.
    int vi = m.Reverse ? -(data - n) : 0;
    // Example: "!999" with "12" starts vi at -1, so the first position stays blank and '1' and '2'
    // take the other two. Without '!' they take the first two and the last stays blank.
    for (size_t k = 0; k < m.Positions.size(); ++k) {
        const TMaskPosition& p = m.Positions[k];
        if (!p.Data) {
            out[k] = p.Lit;
            continue;
        }
        if (vi >= 0 && vi < n) {
            char c = value[size_t(vi)];
            out[k] = c == ' ' ? blank : CaseOf(p, c);
        }
        ++vi;
    }
    return out;
}

// Value with its literals into the positions: a literal of the value is taken where the
// mask has it; a missing one is put in.
AnsiString FormatWithLiterals(const TParsedMask& m, const AnsiString& value, char blank) {
    AnsiString out(m.Positions.size(), blank);
    size_t vi = 0;
    for (size_t k = 0; k < m.Positions.size(); ++k) {
        const TMaskPosition& p = m.Positions[k];
        if (!p.Data) {
            out[k] = p.Lit;
            // With '/' as the separator, "1234" and "12/34" both fill "99/99" as "12/34". Data
            // positions take the next character whatever it is, so a value with literals needs its
            // gaps padded with spaces to stay aligned.
            if (vi < value.size() && value[vi] == p.Lit) ++vi;
            continue;
        }
        if (vi < value.size()) {
            char c = value[vi++];
            out[k] = c == ' ' ? blank : CaseOf(p, c);
        }
    }
    return out;
}

}  // namespace

bool MaskGetMaskSave(const AnsiString& EditMask) {
    return ParseEditMask(EditMask).Save;
}

char MaskGetMaskBlank(const AnsiString& EditMask) {
    return ParseEditMask(EditMask).Blank;
}

int MaskGetMaskSize(const AnsiString& EditMask) {
    return int(ParseEditMask(EditMask).Positions.size());
}

AnsiString MaskDoFormatText(const AnsiString& EditMask, const AnsiString& Value, char Blank) {
    return FormatData(ParseEditMask(EditMask), Value, Blank);
}

AnsiString FormatMaskText(const AnsiString& EditMask, const AnsiString& Value) {
    TParsedMask m = ParseEditMask(EditMask);
    return m.Save ? FormatWithLiterals(m, Value, ' ') : FormatData(m, Value, ' ');
}

// ---- TCustomMaskEdit ----

const TPropTable& TCustomMaskEdit::StaticPropTable() {
    static const TPropTable t{
        &TCustomEdit::StaticPropTable(),
        {PublishedProp<&TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask>("EditMask")}};
    return t;
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TCustomMaskEdit::ParseMask() {
    TParsedMask m = ParseEditMask(editMask_);
    pos_ = std::move(m.Positions);
    maskSize_ = int(pos_.size());
    maskSave_ = m.Save;
    reverse_ = m.Reverse;
    blank_ = m.Blank;
}

void TCustomMaskEdit::SetEditMask(const AnsiString& v) {
    if (v == editMask_) return;
    // The value is read while the old positions are still in place, because GetText strips
    // literals and blanks by them; SetTextImpl then lays it out under the new mask.
    AnsiString old = GetText();
    editMask_ = v;
    ParseMask();
    if (IsMasked())
        maskState_ << msMasked;
    else
        maskState_ >> msMasked;
    if (handle_) SendMessage(handle_, EM_LIMITTEXT, WPARAM(IsMasked() ? maskSize_ : maxLength_), 0);
    SetTextImpl(old);
}

AnsiString TCustomMaskEdit::EditText() const {
    return TCustomEdit::GetText();
}

// Expects text already in displayed form: it goes straight to TWinControl, past the formatting
// that SetTextImpl would apply.
void TCustomMaskEdit::SetEditText(const AnsiString& v) {
    if (EditText() == v) return;
    TWinControl::SetTextImpl(v);
    CheckCursor();
}

AnsiString TCustomMaskEdit::AddEditFormat(const AnsiString& Value, bool Active) const {
    TParsedMask m{pos_, maskSave_, reverse_, blank_};
    return FormatData(m, Value, Active ? blank_ : ' ');
}

AnsiString TCustomMaskEdit::PadLiterals(const AnsiString& Value, char Blank) const {
    TParsedMask m{pos_, maskSave_, reverse_, blank_};
    return FormatWithLiterals(m, Value, Blank);
}

// Inner blanks become spaces so that later characters keep their places: with blank '_', "1_/34"
// gives "1 34", while "12/3_" gives "123". With '!' the leading blanks are dropped instead, so
// "_1/23" gives "123".
AnsiString TCustomMaskEdit::RemoveEditFormat(const AnsiString& Value) const {
    AnsiString data;
    for (size_t k = 0; k < pos_.size() && k < Value.size(); ++k)
        if (pos_[k].Data) data.push_back(Value[k]);
    // The blanks of the optional side go; the others become spaces.
    if (reverse_) {
        size_t f = 0;
        while (f < data.size() && data[f] == blank_) ++f;
        data.erase(0, f);
    } else {
        while (!data.empty() && data.back() == blank_) data.pop_back();
    }
    for (char& c : data)
        if (c == blank_) c = ' ';
    return data;
}

AnsiString TCustomMaskEdit::GetText() const {
    if (!IsMasked()) return TCustomEdit::GetText();
    AnsiString t = RemoveEditFormat(EditText());
    // When literals are saved, the value is laid out again with spaces for blanks: "12/3_" reads
    // as "12/3 ", otherwise as "123".
    return maskSave_ ? AddEditFormat(t, false) : t;
}

void TCustomMaskEdit::DestroyWnd() {
    // The displayed text is read before the window goes and stored after the base has run, so
    // text_ ends up with the literals and blanks rather than the value GetText returns.
    AnsiString t = EditText();
    TCustomEdit::DestroyWnd();
    text_ = t;
}

void TCustomMaskEdit::SetTextImpl(const AnsiString& v) {
    if (!IsMasked()) {
        TCustomEdit::SetTextImpl(v);
        return;
    }
    TWinControl::SetTextImpl(maskSave_ ? PadLiterals(v, blank_) : AddEditFormat(v, true));
    CheckCursor();
}

// Empty text passes, and optional positions are skipped. A space counts as unfilled except under
// 'C', and positions past the end count as blank. Pos is set only on failure: "1_/__" under
// "00/99" fails with Pos 1.
bool TCustomMaskEdit::Validate(const AnsiString& Value, int& Pos) {
    if (Value.empty()) return true;
    for (size_t k = 0; k < pos_.size(); ++k) {
        const TMaskPosition& p = pos_[k];
        if (!p.Data || !p.Required) continue;
        const char c = k < Value.size() ? Value[k] : blank_;
        if (c == blank_ || (c == ' ' && p.Code != 'C')) {
            Pos = int(k);
            return false;
        }
    }
    return true;
}

void TCustomMaskEdit::ValidateError() {
    MessageBeep(0);
    throw EDBEditError(kMaskEditError);
}

void TCustomMaskEdit::ValidateEdit() {
    int pos = 0;
    if (!IsMasked() || !Modified()) return;
    if (Validate(EditText(), pos)) return;
    if (!ComponentState().Contains(csDesigning)) {
        // Raised before SetFocus, so that a CMEnter it causes keeps oldValue_ instead of taking
        // the invalid text as the one Reset restores.
        maskState_ << msReEnter;
        if (CanFocus()) SetFocus();
    }
    // The caret has to be placed first, as ValidateError throws and does not return.
    SetCursor(pos);
    ValidateError();
}

void TCustomMaskEdit::Reset() {
    if (!Modified()) return;
    // oldValue_ holds the displayed form taken in CMEnter, so it goes back through SetEditText
    // without being formatted again.
    SetEditText(oldValue_);
    SetModified(false);
}

// The search includes Pos itself and gives maskSize_ when no data position is left. In "99/99", 2
// gives 3 and 5 gives 5.
int TCustomMaskEdit::NextEdit(int Pos) const {
    for (int k = std::max(Pos, 0); k < maskSize_; ++k)
        if (pos_[size_t(k)].Data) return k;
    return maskSize_;
}

// The search starts before Pos and gives -1 when there is none. In "99/99", 3 gives 1.
int TCustomMaskEdit::PrevEdit(int Pos) const {
    for (int k = std::min(Pos, maskSize_) - 1; k >= 0; --k)
        if (pos_[size_t(k)].Data) return k;
    return -1;
}

void TCustomMaskEdit::GetSel(int& Start, int& Stop) {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)),
                LPARAM(reinterpret_cast<intptr_t>(&b)));
    Start = int(a);
    Stop = int(b);
}

void TCustomMaskEdit::SetSel(int Start, int Stop) {
    SendMessage(Handle(), EM_SETSEL, WPARAM(Start), LPARAM(Stop));
}

void TCustomMaskEdit::SetCursor(int Pos) {
    if (!handle_) return;
    Pos = std::clamp(Pos, 0, maskSize_);
    if (!IsMasked()) {
        SetSel(Pos, Pos);
        return;
    }
    // The character at the caret is selected, so that typing overwrites it.
    const int stop = std::min(Pos + 1, maskSize_);
    // The end is passed as the anchor, which leaves the caret at Pos. This one-character selection
    // is the normal resting state, so the key handlers treat only a selection longer than 1 as a
    // range. At maskSize_ the selection is empty.
    SendMessage(handle_, EM_SETSEL, WPARAM(stop), LPARAM(Pos));
}

void TCustomMaskEdit::CheckCursor() {
    if (!handle_ || !IsMasked()) return;
    int a, b;
    GetSel(a, b);
    // Only an empty selection is moved: a caret at 2 in "99/99" goes to 3. With no data position
    // ahead it stays where it is.
    if (a == b) SetCursor(NextEdit(a) < maskSize_ ? NextEdit(a) : a);
}

// Ch is both input and output: once it fits the position's code, it comes back in the case the
// mask asks for.
bool TCustomMaskEdit::Accepts(int Pos, char& Ch) const {
    if (Pos < 0 || Pos >= maskSize_ || !pos_[size_t(Pos)].Data) return false;
    if (!CharFits(pos_[size_t(Pos)].Code, Ch)) return false;
    Ch = CaseOf(pos_[size_t(Pos)], Ch);
    return true;
}

// Literals in the range are written back as they are, so the text keeps its length. The
// replacement moves the caret, so callers set it again where it matters.
void TCustomMaskEdit::BlankRange(int Start, int Stop) {
    Start = std::clamp(Start, 0, maskSize_);
    Stop = std::clamp(Stop, Start, maskSize_);
    if (Stop <= Start) return;
    AnsiString t;
    for (int k = Start; k < Stop; ++k)
        t.push_back(pos_[size_t(k)].Data ? blank_ : pos_[size_t(k)].Lit);
    SetSel(Start, Stop);
    SendMessage(handle_, EM_REPLACESEL, 1, LPARAM(reinterpret_cast<intptr_t>(t.c_str())));
}

// Returns the position after the character, or -1 when it is refused. In "99/99", '/' at 2 gives 3
// without writing, while '5' at 2 is written at 3 and gives 4.
int TCustomMaskEdit::InputChar(char Ch, int Pos) {
    // A literal typed where it stands (or ahead, over blanks and literals) moves past it.
    if (Pos < maskSize_ && !pos_[size_t(Pos)].Data) {
        for (int k = Pos; k < maskSize_ && !pos_[size_t(k)].Data; ++k)
            if (pos_[size_t(k)].Lit == Ch) return k + 1;
    }
    int at = NextEdit(Pos);
    if (at >= maskSize_) return -1;
    if (!Accepts(at, Ch)) {
        // A literal typed early skips the data positions before it when they are blank.
        const AnsiString t = EditText();
        // Example: '/' typed at 1 in "1_/__" finds position 1 blank, matches the literal at 2 and
        // returns 3. In "12/__" the filled position 1 stops the search and the key is refused.
        for (int k = at; k < maskSize_; ++k) {
            if (!pos_[size_t(k)].Data) {
                if (pos_[size_t(k)].Lit == Ch) return k + 1;
                continue;
            }
            if (size_t(k) < t.size() && t[size_t(k)] != blank_) break;
        }
        return -1;
    }
    const char s[2] = {Ch, 0};
    // Selecting exactly one character makes the replacement overwrite it, so the text does not
    // grow.
    SetSel(at, at + 1);
    SendMessage(handle_, EM_REPLACESEL, 1, LPARAM(reinterpret_cast<intptr_t>(s)));
    return at + 1;
}

void TCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
    TCustomEdit::KeyDown(Key, Shift);
    if (!IsMasked() || Key == 0 || Shift.Contains(ssAlt)) return;
    int a, b;
    switch (Key) {
        case VK_LEFT:
        case VK_RIGHT:
            if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl)) return;
            GetSel(a, b);
            if (Key == VK_LEFT) {
                int p = PrevEdit(a);
                SetCursor(p >= 0 ? p : NextEdit(0));
            } else {
                // From a one-character selection the search starts after it, from a longer one at
                // its end. In "99/99", Right on position 1 goes to 3, over the separator.
                int p = NextEdit((b - a) > 1 ? b : a + 1);
                SetCursor(p);
            }
            Key = 0;
            return;
        case VK_UP:
        case VK_DOWN:
            Key = 0;
            return;
        case VK_HOME:
        case VK_END:
            if (Shift.Contains(ssShift)) return;
            SetCursor(Key == VK_HOME ? NextEdit(0) : maskSize_);
            Key = 0;
            return;
        case VK_DELETE:
        case VK_BACK:
            // Shift+Delete is left to the edit, whose cut arrives as WM_CUT and is handled by
            // WMCut.
            if (Key == VK_DELETE && Shift.Contains(ssShift)) return;
            if (EditCanModify() && !readOnly_) {
                GetSel(a, b);
                if (b - a > 1) {
                    BlankRange(a, b);
                    SetCursor(a);
                } else if (Key == VK_BACK) {
                    // Backspace blanks the nearest data position before the caret, passing over
                    // literals: from 3 in "12/34" it clears the '2' at 1.
                    int p = PrevEdit(a);
                    if (p >= 0) {
                        BlankRange(p, p + 1);
                        SetCursor(p);
                    }
                } else {
                    int p = NextEdit(a);
                    if (p < maskSize_) BlankRange(p, p + 1);
                    SetCursor(a);
                }
            }
            // The key is consumed even when the text may not change; the edit's own deletion would
            // remove characters and shift the rest off their positions.
            Key = 0;
            return;
        default:
            CheckCursor();
    }
}

void TCustomMaskEdit::KeyPress(char& Key) {
    TCustomEdit::KeyPress(Key);
    if (!IsMasked() || Key == 0 || Key == 3 || Key == 22 || Key == 24) return;
    const char ch = Key;
    // InputChar writes the character itself, so the key is cleared to keep the edit from inserting
    // it a second time.
    Key = 0;
    if (ch == 27) {
        Reset();
        return;
    }
    if (Byte(ch) < 32) return;
    if (readOnly_ || !EditCanModify()) return;
    int a, b;
    GetSel(a, b);
    // A single selected character is not blanked here, because InputChar overwrites it if the key
    // is accepted.
    if (b - a > 1) BlankRange(a, b);
    int next = InputChar(ch, a);
    if (next < 0) {
        MessageBeep(0);
        SetCursor(a);
        return;
    }
    SetCursor(NextEdit(next) < maskSize_ ? NextEdit(next) : next);
}

void TCustomMaskEdit::Paste() {
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return;
    AnsiString v;
    if (HGLOBAL mem = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
            // The length is bounded by the block's size in case the text has no terminator. The
            // block belongs to the clipboard and is not freed here.
            v.assign(p, strnlen(p, GlobalSize(mem)));
            GlobalUnlock(mem);
        }
    }
    CloseClipboard();
    int a, b;
    GetSel(a, b);
    if (b - a > 0) BlankRange(a, b);
    int at = a;
    // Each character passes the same checks as a typed one, so "1234" and "12/34" both fill an
    // empty "99/99". The first refused character ends the paste, and what was written before it
    // stays.
    for (char c : v) {
        int next = InputChar(c, at);
        if (next < 0) break;
        at = next;
    }
    SetCursor(NextEdit(at) < maskSize_ ? NextEdit(at) : at);
}

const TMessageTable& TCustomMaskEdit::ClassMessages() {
    // WM_CLEAR shares the handler of WM_CUT, which checks the message to decide whether to copy.
    // The base table is given as the parent for messages not listed here.
    static const TMessageTable table(&TCustomEdit::ClassMessages(),
                                     {
                                         OnMessage<&TCustomMaskEdit::WMPaste>(WM_PASTE),
                                         OnMessage<&TCustomMaskEdit::WMCut>(WM_CUT),
                                         OnMessage<&TCustomMaskEdit::WMCut>(WM_CLEAR),
                                         OnMessage<&TCustomMaskEdit::WMLButtonUp>(WM_LBUTTONUP),
                                         OnMessage<&TCustomMaskEdit::CMEnter>(CM_ENTER),
                                         OnMessage<&TCustomMaskEdit::CMExit>(CM_EXIT),
                                     });
    return table;
}

// Without a mask the edit's own handling runs.
void TCustomMaskEdit::WMPaste(TMessage& Message) {
    if (!IsMasked()) return Inherited(Message);
    if (readOnly_ || !EditCanModify()) return;
    Paste();
}

void TCustomMaskEdit::WMCut(TMessage& Message) {
    if (!IsMasked()) return Inherited(Message);
    if (readOnly_ || !EditCanModify()) return;
    int a, b;
    GetSel(a, b);
    if (Message.Msg == WM_CUT) {
        // The copy has to come before BlankRange, while the selection still covers the original
        // text.
        TMessage copy{WM_COPY, 0, 0, 0};
        DefaultHandler(copy);
    }
    BlankRange(a, b);
    SetCursor(a);
}

void TCustomMaskEdit::WMLButtonUp(TWMMouse& Message) {
    // The base runs first so that the selection is final: a plain click then snaps to a data
    // position, and a dragged range is left alone.
    Inherited(Message);
    if (IsMasked()) CheckCursor();
}

void TCustomMaskEdit::CMEnter(TMessage& Message) {
    if (!IsMasked() || ComponentState().Contains(csDesigning)) return Inherited(Message);
    // Coming back after a failed validation is not a new entry: the saved text stays, and the base
    // handling is skipped because CMExit threw before reaching its own.
    if (!maskState_.Contains(msReEnter)) {
        oldValue_ = EditText();
        Inherited(Message);
    }
    maskState_ >> msReEnter;
    CheckCursor();
}

void TCustomMaskEdit::CMExit(TMessage& Message) {
    if (IsMasked() && !ComponentState().Contains(csDesigning)) {
        // An invalid text throws here, so the base exit handling below does not run.
        ValidateEdit();
        CheckCursor();
    }
    Inherited(Message);
}
