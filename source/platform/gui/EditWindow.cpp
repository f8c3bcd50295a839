// The "EDIT" window class (see EditCtrls.h).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/EditCtrls.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Clipboard.h"
#include "platform/rtl/Locale.h"

namespace {

// Implements the platform's edit control as one window procedure over a heap-allocated state
// attached to the window as a property. EditProc turns messages into calls on that state: input
// either moves the caret through MoveTo or changes the text through ReplaceSel. A text change
// rebuilds the table of displayed lines with Layout, scrolls the caret into view, invalidates the
// window and then notifies the parent. Hit testing, caret placement and Paint work from the same
// line table and advance widths, so the table must be rebuilt whenever text, font, wrapping or
// rectangle changes.
constexpr const char* kEditProp = "ZvEditState";
constexpr size_t kDefaultLimit = 32767;
// The largest limit that EM_LIMITTEXT can set; it keeps sizes within a signed 32-bit int, because
// text positions are held as int.
constexpr size_t kMaxLimit = 0x7FFFFFFE;

// One displayed line: [Start, Start + Length) of the text, Next where the next one starts
// (after the CR LF of a hard break; equal to Start + Length for a soft one).
struct TLine {
    int Start = 0, Length = 0, Next = 0;
};

// One per window, allocated in WM_NCCREATE and freed in WM_NCDESTROY. Lines is derived from Text,
// Format, Advance and the wrapping style, so code that changes one of these calls Layout before
// using positions again.
struct TEditState {
    HWND Wnd = nullptr;
    // A copy of the window's GWL_STYLE. The messages that change the style write both, and
    // WM_STYLECHANGED copies it again.
    DWORD Style = 0;
    std::string Text;
    // Byte offsets into Text, from 0 to its size. Anchor may lie after Caret, so ranges are taken
    // through SelMin and SelMax; equal values mean no selection.
    int Anchor = 0, Caret = 0;
    size_t Limit = kDefaultLimit;
    bool Modified = false;
    char Password = 0;
    HFONT Font = nullptr;  // the caller's (WM_SETFONT); never kept selected anywhere
    // Pixel width of each character, indexed by its unsigned byte value; SetFont fills it.
    int Advance[256] = {};
    int LineHeight = 16;
    // The text rectangle in client coordinates: it sets the wrap width, the origin of the lines
    // and the clipping in Paint.
    TRect Format;
    int LeftMargin = 1, RightMargin = 1;
    // The scroll position: XOffset in pixels, FirstLine as an index into Lines.
    int XOffset = 0, FirstLine = 0;
    // Holds at least one entry once Layout has run, even for empty text, which is why the code
    // indexes it without checking for an empty table.
    std::vector<TLine> Lines;
    // One level of undo: the text and selection before the last change.
    bool CanUndo = false, Typing = false;
    // DoUndo swaps these with the current text and selection instead of discarding them, so a
    // second undo brings the change back.
    std::string UndoText;
    int UndoAnchor = 0, UndoCaret = 0;
    // True between a button press and its release, or until the capture or the focus is lost;
    // mouse moves extend the selection only meanwhile.
    bool Selecting = false;
    int WantX = -1;  // the column kept by Up and Down

    bool Multi() const { return (Style & ES_MULTILINE) != 0; }
    bool Wraps() const { return Multi() && !(Style & ES_AUTOHSCROLL); }
    bool ReadOnly() const { return (Style & ES_READONLY) != 0; }
    int SelMin() const { return std::min(Anchor, Caret); }
    int SelMax() const { return std::max(Anchor, Caret); }
    // Measuring, hit testing and drawing go through this, so that a masked single-line edit has
    // the mask's widths everywhere; Text itself keeps the real characters.
    char Shown(char c) const { return Password && !Multi() ? Password : c; }
};

// Null before WM_NCCREATE has attached the state and after WM_NCDESTROY has removed it; EditProc
// then falls back to DefWindowProc.
TEditState* StateOf(HWND wnd) {
    return static_cast<TEditState*>(GetProp(wnd, kEditProp));
}

void Notify(TEditState& s, WORD code) {
    // GetParent answers the owner for a popup window, so the style is tested first to tell only a
    // real parent.
    if (!(GetWindowLongPtr(s.Wnd, GWL_STYLE) & WS_CHILD)) return;
    HWND parent = GetParent(s.Wnd);
    if (!parent) return;
    // SendMessage returns only after the parent has handled the code, so the state must already be
    // consistent when this is called.
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetWindowLong(s.Wnd, GWL_ID), code),
                LPARAM(reinterpret_cast<intptr_t>(s.Wnd)));
}

// The Byte cast matters: a character above 127 may be negative as a char and would index before
// the table.
int Width(const TEditState& s, int from, int to) {
    int w = 0;
    for (int i = from; i < to; ++i) w += s.Advance[Byte(s.Shown(s.Text[size_t(i)]))];
    return w;
}

int FormatWidth(const TEditState& s) {
    // At least 1, so that a rectangle narrower than its margins doesn't give a zero or negative
    // width to wrapping and scrolling.
    return std::max(s.Format.Width(), 1);
}

int VisibleLines(const TEditState& s) {
    // Counts whole lines only, but at least one, so that the page keys still move in a very low
    // window. LineHeight is kept at 1 or more by SetFont, so the division holds.
    return std::max(s.Format.Height() / s.LineHeight, 1);
}

// Rebuilds the line table from the whole text. For "ab\r\ncd" it gives {0,2,4} and {4,2,6}: the CR
// LF belongs to neither line's length but is skipped by Next. A break at the very end adds an
// empty last line, where the caret can stand.
void Layout(TEditState& s) {
    s.Lines.clear();
    const int n = int(s.Text.size());
    if (!s.Multi()) {
        // A single-line edit is one line whatever the text holds; line breaks in it are not
        // interpreted.
        s.Lines.push_back({0, n, n});
        return;
    }
    int start = 0;
    while (true) {
        int end = start;
        while (end < n &&
               !(s.Text[size_t(end)] == '\r' && end + 1 < n && s.Text[size_t(end) + 1] == '\n'))
            ++end;
        // [start, end) is a hard line; wrapping cuts it at the rectangle's width.
        int at = start;
        // With advances of 10 and a limit of 80, "hello world" fits up to "hello wo"; the last
        // space is at 5, so the cut moves back to 6 and the lines are {0,6,6} and {6,5,11}. With a
        // limit of 50 the cut lands on the space itself and steps past it, giving the same lines.
        if (s.Wraps()) {
            const int limit = FormatWidth(s);
            while (at < end) {
                int w = 0, cut = at, lastSpace = -1;
                while (cut < end && w + s.Advance[Byte(s.Text[size_t(cut)])] <= limit) {
                    w += s.Advance[Byte(s.Text[size_t(cut)])];
                    if (s.Text[size_t(cut)] == ' ') lastSpace = cut;
                    ++cut;
                }
                // The rest of the hard line fits, so it is left for the push after the loop, which
                // also records the CR LF.
                if (cut >= end) break;
                // Breaks after the last space that fits, or inside a word too long for a line;
                // the spaces after the break stay at the end of the line.
                if (cut < end && s.Text[size_t(cut)] == ' ') {
                    while (cut < end && s.Text[size_t(cut)] == ' ') ++cut;
                } else if (lastSpace >= 0) {
                    cut = lastSpace + 1;
                } else if (cut == at) {
                    // Not even one character fits. Taking one anyway keeps the loop advancing;
                    // otherwise it would never end.
                    cut = at + 1;
                }
                if (cut >= end) break;  // only spaces were left: they hang on this line
                // For a soft break Next equals the end of the line, as no characters are skipped.
                s.Lines.push_back({at, cut - at, cut});
                at = cut;
            }
        }
        if (end < n) {
            s.Lines.push_back({at, end - at, end + 2});
            start = end + 2;
        } else {
            // The last line has no break after it. It is pushed even when empty, which guarantees
            // that the table has an entry.
            s.Lines.push_back({at, end - at, end});
            break;
        }
    }
}

// A position at a soft break belongs to the line that starts there, not to the one that ends
// there. A position past the last start falls to the last line.
int LineOf(const TEditState& s, int pos) {
    for (size_t i = 0; i + 1 < s.Lines.size(); ++i)
        if (pos < s.Lines[i + 1].Start) return int(i);
    return int(s.Lines.size()) - 1;
}

// The x of a line's text start in client coordinates (alignment and scrolling).
int LineX(const TEditState& s, const TLine& l) {
    int x = s.Format.Left - s.XOffset;
    // Alignment shifts a line only when there is room to spare: in a width of 100, text of 40
    // moves by 60 with ES_RIGHT and by 30 with ES_CENTER. Wider text starts at the left edge, less
    // the scroll offset.
    int free = FormatWidth(s) - Width(s, l.Start, l.Start + l.Length);
    if (free > 0) {
        if (s.Style & ES_RIGHT)
            x += free;
        else if (s.Style & ES_CENTER)
            x += free / 2;
    }
    return x;
}

// The result is in client coordinates and can lie outside the rectangle, even at a negative y,
// when the position is scrolled out of view.
TPoint PosFromChar(const TEditState& s, int pos) {
    int li = LineOf(s, pos);
    const TLine& l = s.Lines[size_t(li)];
    // Positions beyond the visible part of a line, such as those in its CR LF, are placed at the
    // line's end.
    int p = std::min(pos, l.Start + l.Length);
    return {LineX(s, l) + Width(s, l.Start, p), s.Format.Top + (li - s.FirstLine) * s.LineHeight};
}

int CharFromX(const TEditState& s, const TLine& l, int x) {
    int cx = LineX(s, l);
    for (int i = l.Start; i < l.Start + l.Length; ++i) {
        int a = s.Advance[Byte(s.Shown(s.Text[size_t(i)]))];
        // The nearer edge wins: for a character 8 wide starting at x = 10, an x of 13 gives the
        // position before it and 14 the one after it.
        if (x < cx + a / 2) return i;
        cx += a;
    }
    return l.Start + l.Length;
}

int CharFromPoint(const TEditState& s, TPoint p, int* line = nullptr) {
    int li = s.FirstLine + (p.Y - s.Format.Top) / s.LineHeight;
    // Integer division rounds towards zero, so a point just above the rectangle would still count
    // as the first visible line. Choosing the line before it lets an upward drag scroll the text.
    if (p.Y < s.Format.Top) li = s.FirstLine - 1;
    li = std::clamp(li, 0, int(s.Lines.size()) - 1);
    if (line) *line = li;
    return CharFromX(s, s.Lines[size_t(li)], p.X);
}

void UpdateCaret(TEditState& s) {
    // The caret is shared by the thread's windows, so one without the focus must not move it.
    if (GetFocus() != s.Wnd) return;
    TPoint p = PosFromChar(s, s.Caret);
    SetCaretPos(p.X, p.Y);
}

// Brings the caret into view by changing XOffset and FirstLine. It reads Lines, so after a change
// of text Layout must run first. It doesn't invalidate the window; callers do that.
void ScrollCaret(TEditState& s) {
    const int w = FormatWidth(s);
    if (!s.Wraps()) {
        int li = LineOf(s, s.Caret);
        const TLine& l = s.Lines[size_t(li)];
        int x = Width(s, l.Start, std::min(s.Caret, l.Start + l.Length));
        // Scrolling sideways goes a third of the width further than needed, so that typing doesn't
        // scroll at every character. With a width of 90 and no offset, a caret at 100 sets the
        // offset to 41 and shows at 59.
        if (x < s.XOffset)
            s.XOffset = std::max(0, x - w / 3);
        else if (x >= s.XOffset + w)
            s.XOffset = x - w + w / 3 + 1;
    } else {
        s.XOffset = 0;
    }
    if (s.Multi()) {
        int li = LineOf(s, s.Caret), vis = VisibleLines(s);
        if (li < s.FirstLine)
            s.FirstLine = li;
        else if (li >= s.FirstLine + vis)
            s.FirstLine = li - vis + 1;
    }
    UpdateCaret(s);
}

void Redraw(TEditState& s) {
    InvalidateRect(s.Wnd, nullptr, false);
}

// A position never falls between the CR and LF of a line break.
int Clamp(const TEditState& s, int pos) {
    pos = std::clamp(pos, 0, int(s.Text.size()));
    if (pos > 0 && pos < int(s.Text.size()) && s.Text[size_t(pos) - 1] == '\r' &&
        s.Text[size_t(pos)] == '\n')
        --pos;
    return pos;
}

// Sets both ends without scrolling to them; EM_SCROLLCARET does that separately. Clearing Typing
// makes the next typed character start a new undo step.
void SetSel(TEditState& s, int anchor, int caret) {
    s.Anchor = Clamp(s, anchor);
    s.Caret = Clamp(s, caret);
    s.Typing = false;
    UpdateCaret(s);
    Redraw(s);
}

void DefaultFormat(TEditState& s) {
    RECT c;
    GetClientRect(s.Wnd, &c);
    s.Format = {c.Left + s.LeftMargin, c.Top, c.Right - s.RightMargin, c.Bottom};
    // A single-line rectangle stays at least one text line high, even in a lower window; this is
    // why a new font calls for it to be computed again.
    if (!s.Multi()) s.Format.Bottom = std::max(s.Format.Bottom, s.Format.Top + s.LineHeight);
}

// A null font selects the system font. The widths change here but Lines doesn't, so the caller
// must run Layout afterwards.
void SetFont(TEditState& s, HFONT font) {
    s.Font = font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // Measured in a DC of its own, so that the font's owner can delete it while it is ours.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, s.Font);
    GetCharWidth32(dc, 0, 255, s.Advance);
    TEXTMETRIC tm;
    // If the metrics can't be read, the previous line height stays; the lower bound of 1 protects
    // the divisions by it.
    if (GetTextMetrics(dc, &tm)) s.LineHeight = std::max(int(tm.tmHeight), 1);
    DeleteDC(dc);
}

// Converts character by character, so the length stays the same. ES_UPPERCASE wins when both
// styles are set.
std::string CaseOf(const TEditState& s, std::string t) {
    if (s.Style & ES_UPPERCASE)
        for (char& c : t) c = AnsiUpperChar(c);
    else if (s.Style & ES_LOWERCASE)
        for (char& c : t) c = AnsiLowerChar(c);
    return t;
}

// Must run before the text or the selection is changed, as it copies both.
void SaveUndo(TEditState& s) {
    s.UndoText = s.Text;
    s.UndoAnchor = s.Anchor;
    s.UndoCaret = s.Caret;
    s.CanUndo = true;
}

// Replaces the selection with t (cut to the limit and, single-line, at the first line
// break); answers false when nothing could go in. typing merges runs of typed characters
// into one undo step.
bool ReplaceSel(TEditState& s, std::string t, bool canUndo, bool typing = false) {
    if (!s.Multi()) {
        size_t br = t.find_first_of("\r\n");
        if (br != std::string::npos) t.resize(br);
    }
    // The case is converted before the width is measured below, since upper and lower case letters
    // can have different advances.
    t = CaseOf(s, std::move(t));
    const int a = s.SelMin(), b = s.SelMax();
    // What remains after the selection is removed; the selected characters make room for the new
    // ones under the limit.
    const size_t rest = s.Text.size() - size_t(b - a);
    bool cut = false;
    if (rest + t.size() > s.Limit) {
        size_t room = s.Limit > rest ? s.Limit - rest : 0;
        // Deleting from a text already over the limit passes: room is 0 and so is the size of t,
        // so nothing counts as cut.
        if (room < t.size()) {
            t.resize(room);
            // A cut may fall inside a CR LF. With room for 2, "a\r\nb" becomes "a\r" and then "a",
            // so no lone CR is left in the text.
            if (room > 0 && t.back() == '\r') t.pop_back();
            cut = true;
        }
    }
    if (cut) Notify(s, EN_MAXTEXT);
    // Nothing to insert and nothing selected: the text, the undo step and the modified flag stay
    // as they are, and no change is told.
    if (t.empty() && a == b) return !cut;
    std::string next = s.Text.substr(0, size_t(a)) + t + s.Text.substr(size_t(b));
    // A single-line edit that can't scroll refuses the whole insertion when the result is too
    // wide, rather than cutting it. The test comes before SaveUndo, so a refusal leaves the state
    // untouched.
    if (!s.Multi() && !(s.Style & ES_AUTOHSCROLL)) {
        int w = 0;
        for (char c : next) w += s.Advance[Byte(s.Shown(c))];
        if (w > FormatWidth(s)) {
            Notify(s, EN_MAXTEXT);
            return false;
        }
    }
    // Typing "abc" saves only before the "a", so one undo removes all three. Caret moves and other
    // edits clear Typing and so end the run.
    if (canUndo && !(typing && s.Typing)) SaveUndo(s);
    s.Text = std::move(next);
    s.Anchor = s.Caret = a + int(t.size());
    s.Typing = typing;
    s.Modified = true;
    s.WantX = -1;
    // The order matters: ScrollCaret needs the new lines, and the parent is told last, when the
    // text, selection and lines it may ask for agree.
    Layout(s);
    ScrollCaret(s);
    Redraw(s);
    Notify(s, EN_UPDATE);
    Notify(s, EN_CHANGE);
    return !cut;
}

// Replaces everything as a fresh start: the caret goes to 0, scrolling is reset, and the modified
// flag and the undo step are dropped. Null counts as empty text, and the limit isn't applied.
void SetText(TEditState& s, const char* text) {
    s.Text = CaseOf(s, text ? text : "");
    s.Anchor = s.Caret = 0;
    s.XOffset = 0;
    s.FirstLine = 0;
    s.Modified = false;
    s.CanUndo = false;
    s.Typing = false;
    Layout(s);
    UpdateCaret(s);
    Redraw(s);
    if (!s.Multi()) {
        Notify(s, EN_UPDATE);
        Notify(s, EN_CHANGE);
    }
}

bool IsWordChar(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

// Skips blanks first and then the word before them, so it stops at a word's start: in "foo bar" it
// goes from 7 to 4 and from 4 to 0.
int WordLeft(const TEditState& s, int pos) {
    while (pos > 0 && !IsWordChar(s.Text[size_t(pos) - 1])) --pos;
    while (pos > 0 && IsWordChar(s.Text[size_t(pos) - 1])) --pos;
    return pos;
}

// Skips the rest of the word and then the blanks, line breaks included, to the start of the next
// word: from 0 to 4 in "foo bar".
int WordRight(const TEditState& s, int pos) {
    const int n = int(s.Text.size());
    while (pos < n && IsWordChar(s.Text[size_t(pos)])) ++pos;
    while (pos < n && !IsWordChar(s.Text[size_t(pos)])) ++pos;
    return pos;
}

// Steps over a CR LF as one character: in "ab\r\ncd" it goes from 4 to 2. Backspace selects with
// this, so it removes both halves of a break.
int CharLeft(const TEditState& s, int pos) {
    if (pos >= 2 && s.Text[size_t(pos) - 2] == '\r' && s.Text[size_t(pos) - 1] == '\n')
        return pos - 2;
    return std::max(pos - 1, 0);
}

// The counterpart of CharLeft, from 2 to 4 in "ab\r\ncd"; Delete uses it to take a whole break.
int CharRight(const TEditState& s, int pos) {
    const int n = int(s.Text.size());
    if (pos + 1 < n && s.Text[size_t(pos)] == '\r' && s.Text[size_t(pos) + 1] == '\n')
        return pos + 2;
    return std::min(pos + 1, n);
}

void Copy(TEditState& s) {
    // Masked text is not put on the clipboard.
    if (s.Password && !s.Multi()) return;
    if (s.SelMin() == s.SelMax()) return;
    std::string t = s.Text.substr(size_t(s.SelMin()), size_t(s.SelMax() - s.SelMin()));
    if (!OpenClipboard(s.Wnd)) return;
    // Emptying drops the old contents and makes this window the clipboard's owner.
    EmptyClipboard();
    // One byte more for the NUL that CF_TEXT ends with; the clipboard requires movable memory.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1);
    if (mem) {
        char* p = static_cast<char*>(GlobalLock(mem));
        std::memcpy(p, t.c_str(), t.size() + 1);
        GlobalUnlock(mem);
        // Once this succeeds the block belongs to the system, so it isn't freed here.
        SetClipboardData(CF_TEXT, mem);
    }
    CloseClipboard();
}

bool ClipboardText(std::string& out) {
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return false;
    bool ok = false;
    // The handle stays the clipboard's: it is locked, copied and unlocked, but not freed, and it
    // must be read before CloseClipboard.
    if (HGLOBAL mem = GetClipboardData(CF_TEXT)) {
        const size_t size = GlobalSize(mem);
        if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
            // The text ends at its NUL or at the end of the block, whichever comes first.
            out.assign(p, strnlen(p, size));
            ok = true;
            GlobalUnlock(mem);
        }
    }
    CloseClipboard();
    return ok;
}

void Clear(TEditState& s) {
    if (s.ReadOnly() || s.SelMin() == s.SelMax()) return;
    ReplaceSel(s, "", true);
}

void Paste(TEditState& s) {
    if (s.ReadOnly()) return;
    std::string t;
    if (!ClipboardText(t)) return;
    // A paste cut at the limit beeps although the part that fitted went in, since ReplaceSel
    // answers false for that too.
    if (!ReplaceSel(s, t, true)) MessageBeep(0);
}

void DoUndo(TEditState& s) {
    if (!s.CanUndo) return;
    std::string t = s.Text;
    int a = s.Anchor, c = s.Caret;
    s.Text = s.UndoText;
    // Clamp looks at s.Text, so the old text has to be back in place before the positions are set.
    s.Anchor = Clamp(s, s.UndoAnchor);
    s.Caret = Clamp(s, s.UndoCaret);
    // The state before the undo becomes the next undo step, and CanUndo stays true.
    s.UndoText = t;
    s.UndoAnchor = a;
    s.UndoCaret = c;
    s.Typing = false;
    s.Modified = true;
    Layout(s);
    ScrollCaret(s);
    Redraw(s);
    Notify(s, EN_UPDATE);
    Notify(s, EN_CHANGE);
}

// Moves the caret (with Shift the anchor stays).
void MoveTo(TEditState& s, int pos, bool extend, bool keepX = false) {
    if (!keepX) s.WantX = -1;
    s.Caret = Clamp(s, pos);
    if (!extend) s.Anchor = s.Caret;
    s.Typing = false;
    ScrollCaret(s);
    Redraw(s);
}

void VerticalMove(TEditState& s, int lines, bool extend) {
    int li = LineOf(s, s.Caret);
    // The wanted column is taken once and kept in unscrolled pixels, so a run of Up and Down
    // passes short lines and returns to the same column, even if the view scrolls sideways.
    if (s.WantX < 0) s.WantX = PosFromChar(s, s.Caret).X + s.XOffset;
    int to = std::clamp(li + lines, 0, int(s.Lines.size()) - 1);
    int pos = CharFromX(s, s.Lines[size_t(to)], s.WantX - s.XOffset);
    MoveTo(s, pos, extend, true);
}

LRESULT KeyDown(TEditState& s, WORD vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // A plain Left or Right with a selection only drops it, leaving the caret at the matching end
    // instead of moving one further.
    const bool collapse = !shift && s.Anchor != s.Caret;
    const int li = LineOf(s, s.Caret);
    const TLine& l = s.Lines[size_t(li)];
    switch (vk) {
        case VK_LEFT:
            if (collapse && !ctrl)
                MoveTo(s, s.SelMin(), false);
            else
                MoveTo(s, ctrl ? WordLeft(s, s.Caret) : CharLeft(s, s.Caret), shift);
            break;
        case VK_RIGHT:
            if (collapse && !ctrl)
                MoveTo(s, s.SelMax(), false);
            else
                MoveTo(s, ctrl ? WordRight(s, s.Caret) : CharRight(s, s.Caret), shift);
            break;
        case VK_UP:
            // A single-line edit has no line above, so Up acts as Left and, below, Down acts as
            // Right.
            if (!s.Multi()) return KeyDown(s, VK_LEFT);
            VerticalMove(s, -1, shift);
            break;
        case VK_DOWN:
            if (!s.Multi()) return KeyDown(s, VK_RIGHT);
            VerticalMove(s, 1, shift);
            break;
        case VK_PRIOR:
            if (s.Multi()) VerticalMove(s, -VisibleLines(s), shift);
            break;
        case VK_NEXT:
            if (s.Multi()) VerticalMove(s, VisibleLines(s), shift);
            break;
        case VK_HOME:
            MoveTo(s, ctrl ? 0 : l.Start, shift);
            break;
        case VK_END:
            MoveTo(s, ctrl ? int(s.Text.size()) : l.Start + l.Length, shift);
            break;
        case VK_DELETE:
            if (shift) {
                // The clipboard keys go through the window's own messages, so the read-only and
                // password checks of those handlers apply.
                SendMessage(s.Wnd, WM_CUT, 0, 0);
            } else if (s.ReadOnly()) {
                MessageBeep(0);
            } else if (s.Anchor != s.Caret) {
                ReplaceSel(s, "", true);
            } else if (s.Caret < int(s.Text.size())) {
                // With no selection, the next character is selected first and then replaced by
                // nothing, which gives deletion the same path for undo and notification.
                s.Anchor = CharRight(s, s.Caret);
                ReplaceSel(s, "", true);
            }
            break;
        case VK_INSERT:
            if (ctrl)
                SendMessage(s.Wnd, WM_COPY, 0, 0);
            else if (shift)
                SendMessage(s.Wnd, WM_PASTE, 0, 0);
            break;
        default:
            break;
    }
    return 0;
}

// Control characters are handled first, ahead of the read-only test, so selecting all and copying
// still work in a read-only edit.
LRESULT Char(TEditState& s, char ch) {
    switch (Byte(ch)) {
        case 1:  // Ctrl+A
            SetSel(s, 0, int(s.Text.size()));
            return 0;
        case 3:  // Ctrl+C
            SendMessage(s.Wnd, WM_COPY, 0, 0);
            return 0;
        case 22:  // Ctrl+V
            SendMessage(s.Wnd, WM_PASTE, 0, 0);
            return 0;
        case 24:  // Ctrl+X
            SendMessage(s.Wnd, WM_CUT, 0, 0);
            return 0;
        case 26:  // Ctrl+Z
            SendMessage(s.Wnd, WM_UNDO, 0, 0);
            return 0;
        case VK_BACK:
            if (s.ReadOnly()) {
                MessageBeep(0);
            } else if (s.Anchor != s.Caret) {
                ReplaceSel(s, "", true);
            } else if (s.Caret > 0) {
                s.Anchor = CharLeft(s, s.Caret);
                ReplaceSel(s, "", true);
            }
            return 0;
        default:
            break;
    }
    std::string t;
    if (ch == '\r') {
        if (!s.Multi()) return 0;
        // Enter arrives as a lone CR but is stored as CR LF, the only break that Layout
        // recognises.
        t = "\r\n";
    } else if (ch == '\t') {
        if (!s.Multi()) return 0;
        t = "\t";
    } else if (Byte(ch) < 32 || Byte(ch) == 127) {
        return 0;
    } else {
        t = std::string(1, ch);
    }
    if (s.ReadOnly() || ((s.Style & ES_NUMBER) && (ch < '0' || ch > '9'))) {
        MessageBeep(0);
        return 0;
    }
    // The last argument marks this as typing, so that successive characters join one undo step.
    if (!ReplaceSel(s, t, true, true)) MessageBeep(0);
    return 0;
}

// The frame: the sunken client edge, or a plain border.
void PaintFrame(HWND wnd) {
    const DWORD style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
    const DWORD ex = DWORD(GetWindowLongPtr(wnd, GWL_EXSTYLE));
    if (!(ex & WS_EX_CLIENTEDGE) && !(style & WS_BORDER)) return;
    RECT wr;
    GetWindowRect(wnd, &wr);
    RECT r{0, 0, wr.Width(), wr.Height()};
    // A client DC can't reach the border, so the frame is drawn in a window DC, with the origin at
    // the window's corner.
    HDC dc = GetWindowDC(wnd);
    if (!dc) return;
    if (ex & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    else
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(wnd, dc);
}

void Paint(TEditState& s, HDC given) {
    PAINTSTRUCT ps{};
    HDC dc = given ? given : BeginPaint(s.Wnd, &ps);
    if (!dc) return;
    // Undone by RestoreDC at the end: a DC given by the caller gets back its font, colours and
    // clipping, and s.Font doesn't stay selected.
    const int saved = SaveDC(dc);
    const bool enabled = IsWindowEnabled(s.Wnd);
    HWND parent = GetParent(s.Wnd);
    // Default colours are set before the parent is asked, so that its handler can override them in
    // the DC; they are read back below.
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    HBRUSH brush = nullptr;
    if (parent && (GetWindowLongPtr(s.Wnd, GWL_STYLE) & WS_CHILD))
        brush = reinterpret_cast<HBRUSH>(SendMessage(
            parent, (s.ReadOnly() || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
            WPARAM(reinterpret_cast<uintptr_t>(dc)), LPARAM(reinterpret_cast<intptr_t>(s.Wnd))));
    // A null answer or a value that is no GDI object falls back to the window colour.
    if (!brush || !GetObjectType(brush)) brush = GetSysColorBrush(COLOR_WINDOW);
    RECT client;
    GetClientRect(s.Wnd, &client);
    // Fills the whole client area, margins included, before clipping to the text rectangle;
    // WM_ERASEBKGND relies on this.
    FillRect(dc, &client, brush);
    SelectObject(dc, s.Font);
    SetBkMode(dc, OPAQUE);
    IntersectClipRect(dc, s.Format.Left, s.Format.Top, s.Format.Right, s.Format.Bottom);
    const COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
    const bool focused = GetFocus() == s.Wnd;
    const bool showSel = s.Anchor != s.Caret && (focused || (s.Style & ES_NOHIDESEL));
    // One line more than fits whole, so that a partly visible line at the bottom is drawn too.
    const int last = std::min(int(s.Lines.size()), s.FirstLine + VisibleLines(s) + 1);
    std::vector<int> dx;
    std::string shown;
    for (int li = s.FirstLine; li < last; ++li) {
        const TLine& l = s.Lines[size_t(li)];
        const int y = s.Format.Top + (li - s.FirstLine) * s.LineHeight;
        int x = LineX(s, l);
        // Three runs: before, inside and after the selection.
        const int cuts[4] = {
            l.Start, showSel ? std::clamp(s.SelMin(), l.Start, l.Start + l.Length) : l.Start,
            showSel ? std::clamp(s.SelMax(), l.Start, l.Start + l.Length) : l.Start,
            l.Start + l.Length};
        // For a line from 0 to 10 and a selection from 3 to 6 the cuts are 0, 3, 6 and 10. Without
        // a selection the first two runs are empty and the third is the whole line; a selection
        // elsewhere is clamped to one end and leaves the middle run empty.
        for (int run = 0; run < 3; ++run) {
            const int a = run == 0 ? cuts[0] : cuts[run], b = run == 0 ? cuts[1] : cuts[run + 1];
            if (b <= a) continue;
            shown.clear();
            dx.clear();
            for (int i = a; i < b; ++i) {
                char c = s.Shown(s.Text[size_t(i)]);
                shown.push_back(c == '\t' ? ' ' : c);
                // The advance is that of the stored or mask character: a tab is drawn as a space
                // but takes the tab's width, as in Width, so the drawn text matches the caret and
                // hit testing.
                dx.push_back(s.Advance[Byte(c)]);
            }
            const bool sel = run == 1;
            SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
            SetBkColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHT) : back);
            int w = 0;
            for (int d : dx) w += d;
            RECT r{x, y, x + w, y + s.LineHeight};
            ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &r, shown.data(), UINT(shown.size()),
                       dx.data());
            x += w;
        }
    }
    GUITHREADINFO gi;
    // The caret is drawn as part of the paint by inverting its rectangle, only if it belongs to
    // this window and is in its shown phase.
    if (focused && GetGUIThreadInfo(0, &gi) && gi.hwndCaret == s.Wnd &&
        (gi.flags & GUI_CARETBLINKING)) {
        RECT r = gi.rcCaret;
        InvertRect(dc, &r);
    }
    RestoreDC(dc, saved);
    if (!given) EndPaint(s.Wnd, &ps);
    PaintFrame(s.Wnd);
}

LRESULT EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TEditState* sp = StateOf(wnd);
    // The state has to exist before other messages are handled, so it is made here, with a default
    // font and a first layout that leave Lines ready for use.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        auto* st = new TEditState;
        st->Wnd = wnd;
        st->Style = cs ? DWORD(cs->style) : DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
        SetFont(*st, nullptr);
        Layout(*st);
        SetProp(wnd, kEditProp, st);
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
    if (!sp) return DefWindowProc(wnd, msg, wParam, lParam);
    TEditState& s = *sp;
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            // The rectangle comes first, as wrapping depends on its width. The initial text is
            // stored directly, without SetText, so the parent gets no notification during
            // creation.
            DefaultFormat(s);
            s.Text = CaseOf(s, cs && cs->lpszName ? cs->lpszName : "");
            Layout(s);
            return 0;
        }
        case WM_NCDESTROY: {
            RemoveProp(wnd, kEditProp);
            // After this the reference s is dead; only the message's own parameters are passed on.
            delete sp;
            return DefWindowProc(wnd, msg, wParam, lParam);
        }
        case WM_DESTROY: {
            GUITHREADINFO gi;
            if (GetGUIThreadInfo(0, &gi) && gi.hwndCaret == wnd) DestroyCaret();
            return 0;
        }
        case WM_SETTEXT:
            SetText(s, reinterpret_cast<const char*>(lParam));
            return 1;
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lParam);
            if (!buf || wParam == 0) return 0;
            // The size in wParam includes the NUL: with 5, "hello" is copied as "hell" and the
            // answer is 4.
            size_t n = std::min<size_t>(s.Text.size(), wParam - 1);
            std::memcpy(buf, s.Text.data(), n);
            buf[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(s.Text.size());
        case WM_SETFONT:
            SetFont(s, reinterpret_cast<HFONT>(wParam));
            if (!s.Multi()) DefaultFormat(s);
            Layout(s);
            ScrollCaret(s);
            if (GetFocus() == wnd) {
                // The caret's height is fixed when it is made, so a focused edit needs a new one
                // for the new line height. A new caret starts hidden.
                CreateCaret(wnd, nullptr, 1, s.LineHeight);
                UpdateCaret(s);
                ShowCaret(wnd);
            }
            if (lParam) Redraw(s);
            return 0;
        case WM_GETFONT:
            return LRESULT(reinterpret_cast<intptr_t>(s.Font));
        case WM_SIZE:
            DefaultFormat(s);
            Layout(s);
            ScrollCaret(s);
            Redraw(s);
            return 0;
        case WM_STYLECHANGED: {
            DWORD style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
            const bool wrapWas = s.Wraps();
            s.Style = style;
            // Of the styles, wrapping is the one that decides where lines break; the others only
            // need a repaint.
            if (wrapWas != s.Wraps()) Layout(s);
            Redraw(s);
            return 0;
        }
        case WM_ENABLE:
            Redraw(s);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as done, since Paint fills it; erasing here as well would
            // flicker.
            return 1;
        case WM_PAINT:
            Paint(s, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_SETFOCUS:
            CreateCaret(wnd, nullptr, 1, s.LineHeight);
            UpdateCaret(s);
            ShowCaret(wnd);
            Redraw(s);
            Notify(s, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s.Selecting = false;
            DestroyCaret();
            Redraw(s);
            Notify(s, EN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
                   (s.Multi() ? DLGC_WANTALLKEYS : 0);
        case WM_KEYDOWN:
            return KeyDown(s, WORD(wParam));
        case WM_CHAR:
            return Char(s, char(wParam));
        case WM_LBUTTONDOWN: {
            // The focus is taken before the caret moves, because UpdateCaret does nothing without
            // it.
            if (GetFocus() != wnd) SetFocus(wnd);
            int pos = CharFromPoint(s, LParamToPoint(lParam));
            MoveTo(s, pos, (wParam & MK_SHIFT) != 0);
            s.Selecting = true;
            // With the mouse captured, a drag goes on outside the window, and MoveTo scrolls after
            // it.
            SetCapture(wnd);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            int pos = CharFromPoint(s, LParamToPoint(lParam));
            int a = pos, b = pos;
            while (a > 0 && IsWordChar(s.Text[size_t(a) - 1])) --a;
            while (b < int(s.Text.size()) && IsWordChar(s.Text[size_t(b)])) ++b;
            SetSel(s, a, b);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s.Selecting && GetCapture() == wnd)
                MoveTo(s, CharFromPoint(s, LParamToPoint(lParam)), true);
            return 0;
        case WM_LBUTTONUP:
            if (s.Selecting) {
                s.Selecting = false;
                if (GetCapture() == wnd) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            s.Selecting = false;
            return 0;
        case WM_COPY:
            Copy(s);
            return 0;
        case WM_CUT:
            if (s.ReadOnly() || (s.Password && !s.Multi())) return 0;
            Copy(s);
            Clear(s);
            return 0;
        case WM_CLEAR:
            Clear(s);
            return 0;
        case WM_PASTE:
            Paste(s);
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            DoUndo(s);
            return s.CanUndo ? 1 : 0;
        case EM_CANUNDO:
            return s.CanUndo ? 1 : 0;
        case EM_EMPTYUNDOBUFFER:
            s.CanUndo = false;
            s.Typing = false;
            return 0;
        case EM_GETSEL: {
            // The pointers receive full positions; the packed answer holds 16 bits for each, so
            // larger values are capped at 65535.
            DWORD a = DWORD(s.SelMin()), b = DWORD(s.SelMax());
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
            return LRESULT(DWORD(
                MAKELONG(WORD(std::min<DWORD>(a, 0xFFFF)), WORD(std::min<DWORD>(b, 0xFFFF)))));
        }
        case EM_SETSEL: {
            const int n = int(s.Text.size());
            int a = int(intptr_t(wParam)), b = int(intptr_t(lParam));
            // A start of -1 drops the selection and leaves the caret where it is. Other negative
            // values mean the end of the text, so 0 and -1 select everything, with the caret at
            // the end.
            if (a == -1) {
                SetSel(s, s.Caret, s.Caret);
                return 0;
            }
            if (a < 0) a = n;
            if (b < 0) b = n;
            SetSel(s, a, b);
            return 0;
        }
        case EM_REPLACESEL:
            ReplaceSel(s, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0);
            return 0;
        case EM_GETLINECOUNT:
            return LRESULT(s.Lines.size());
        case EM_LINEINDEX: {
            int li = int(intptr_t(wParam));
            if (li < 0) li = LineOf(s, s.Caret);
            if (li >= int(s.Lines.size())) return -1;
            return s.Lines[size_t(li)].Start;
        }
        case EM_LINELENGTH: {
            int pos = int(intptr_t(wParam));
            if (!s.Multi()) return LRESULT(s.Text.size());
            if (pos < 0) {
                // The characters of the selection's lines that are not selected.
                const TLine& first = s.Lines[size_t(LineOf(s, s.SelMin()))];
                const TLine& last = s.Lines[size_t(LineOf(s, s.SelMax()))];
                // For a line from 0 to 10 with 3 to 6 selected this answers 3 + 4 = 7.
                return (s.SelMin() - first.Start) +
                       std::max(0, last.Start + last.Length - s.SelMax());
            }
            if (pos > int(s.Text.size())) return 0;
            return s.Lines[size_t(LineOf(s, pos))].Length;
        }
        case EM_LINEFROMCHAR: {
            if (!s.Multi()) return 0;
            int pos = int(intptr_t(wParam));
            if (pos < 0) pos = s.Anchor != s.Caret ? s.SelMin() : s.Caret;
            return LineOf(s, std::min(pos, int(s.Text.size())));
        }
        case EM_GETLINE: {
            char* buf = reinterpret_cast<char*>(lParam);
            if (!buf) return 0;
            WORD size;
            // The caller puts the buffer's size in its first two bytes, so it must be read before
            // the text overwrites it. The copy gets no NUL; the answer is its length.
            std::memcpy(&size, buf, sizeof size);
            int li = s.Multi() ? int(wParam) : 0;
            if (li < 0 || li >= int(s.Lines.size())) return 0;
            const TLine& l = s.Lines[size_t(li)];
            size_t n = std::min<size_t>(size_t(l.Length), size);
            std::memcpy(buf, s.Text.data() + l.Start, n);
            return LRESULT(n);
        }
        case EM_LIMITTEXT:
            // Zero means the largest limit. Existing text isn't shortened; the limit acts on later
            // insertions.
            s.Limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit);
            return 0;
        case EM_GETLIMITTEXT:
            return LRESULT(s.Limit);
        case EM_GETMODIFY:
            return s.Modified ? 1 : 0;
        case EM_SETMODIFY:
            s.Modified = wParam != 0;
            return 0;
        case EM_SETREADONLY: {
            DWORD style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
            style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
            SetWindowLongPtr(wnd, GWL_STYLE, intptr_t(style));
            s.Style = style;
            Redraw(s);
            return 1;
        }
        case EM_SETPASSWORDCHAR: {
            s.Password = char(wParam);
            DWORD style = DWORD(GetWindowLongPtr(wnd, GWL_STYLE));
            style = s.Password ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD);
            SetWindowLongPtr(wnd, GWL_STYLE, intptr_t(style));
            s.Style = style;
            // The mask changes the widths that are measured and drawn, and so the caret's place in
            // the line.
            Layout(s);
            Redraw(s);
            return 0;
        }
        case EM_GETPASSWORDCHAR:
            return Byte(s.Password);
        case EM_GETRECT:
            if (lParam) *reinterpret_cast<RECT*>(lParam) = s.Format;
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (lParam)
                s.Format = *reinterpret_cast<const RECT*>(lParam);
            else
                DefaultFormat(s);
            Layout(s);
            ScrollCaret(s);
            if (msg == EM_SETRECT) Redraw(s);
            return 0;
        case EM_SETMARGINS:
            // Each margin changes only if its flag is set; the left one is in the low word and the
            // right one in the high word.
            if (wParam & EC_LEFTMARGIN) s.LeftMargin = LOWORD(uintptr_t(lParam));
            if (wParam & EC_RIGHTMARGIN) s.RightMargin = HIWORD(uintptr_t(lParam));
            DefaultFormat(s);
            Layout(s);
            Redraw(s);
            return 0;
        case EM_GETMARGINS:
            return MAKELRESULT(s.LeftMargin, s.RightMargin);
        case EM_SCROLLCARET:
            ScrollCaret(s);
            Redraw(s);
            return 1;
        case EM_GETFIRSTVISIBLELINE:
            if (s.Multi()) return s.FirstLine;
            // For a single-line edit the answer is the index of the first visible character, not a
            // line.
            return CharFromX(s, s.Lines[0], s.Format.Left);
        case EM_LINESCROLL:
            if (!s.Multi()) return 0;
            s.FirstLine =
                std::clamp(s.FirstLine + int(intptr_t(lParam)), 0, int(s.Lines.size()) - 1);
            if (!s.Wraps())
                s.XOffset = std::max(0, s.XOffset + int(intptr_t(wParam)) * s.Advance[Byte(' ')]);
            // Scrolling by message leaves the caret's text position alone, so only its place on
            // the screen is updated, possibly out of view.
            UpdateCaret(s);
            Redraw(s);
            return 1;
        case EM_SCROLL: {
            if (!s.Multi()) return 0;
            int by = 0;
            switch (LOWORD(wParam)) {
                case SB_LINEUP:
                    by = -1;
                    break;
                case SB_LINEDOWN:
                    by = 1;
                    break;
                case SB_PAGEUP:
                    by = -VisibleLines(s);
                    break;
                case SB_PAGEDOWN:
                    by = VisibleLines(s);
                    break;
                default:
                    return 0;
            }
            int old = s.FirstLine;
            s.FirstLine = std::clamp(s.FirstLine + by, 0, int(s.Lines.size()) - 1);
            UpdateCaret(s);
            Redraw(s);
            // The low word is the number of lines really scrolled, which is smaller than asked for
            // near either end and negative upwards.
            return MAKELRESULT(s.FirstLine - old, 1);
        }
        case EM_POSFROMCHAR: {
            int pos = int(intptr_t(wParam));
            // The position just after the last character is valid, as the caret can stand there.
            if (pos < 0 || pos > int(s.Text.size())) return -1;
            TPoint p = PosFromChar(s, pos);
            return MAKELRESULT(p.X, p.Y);
        }
        case EM_CHARFROMPOS: {
            int line = 0;
            int pos = CharFromPoint(s, LParamToPoint(lParam), &line);
            return MAKELRESULT(pos, line);
        }
        default:
            return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

}  // namespace

void RegisterEditClass() {
    WNDCLASS wc;
    // Makes repeated calls harmless: a class that is already registered is left as it is.
    if (GetClassInfo(nullptr, "EDIT", &wc)) return;
    // Without this style the window would get a second WM_LBUTTONDOWN instead of the double click
    // that selects a word.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &EditProc;
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    wc.lpszClassName = "EDIT";
    RegisterClass(wc);
}
