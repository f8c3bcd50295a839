/*
 * Wraps the system's EDIT window as a control, and presents the text of a multi-line one as a list
 * of strings. Fields hold the settings; CreateParams and CreateWnd carry them into each new
 * window, so a setter for a creation-time style bit recreates the window while the others send it
 * a message. Once a window exists it is the authority on text, selection and the modified flag,
 * and DestroyWnd saves that flag for the next window. The window's change notices come back
 * through CNCommand to Change, which runs OnChange. TMemoStrings keeps no text of its own: it
 * turns line numbers into character positions and edits the window through its selection, so
 * changing lines moves the caret.
 */
#include "platform/gui/EditCtrls.h"

#include <algorithm>

#include "platform/gui/WindowDC.h"

// ---- TCustomEdit ----

namespace {
// The lengths of these tables are passed by hand in the property tables below (6, 3 and 4), so
// adding a name here means changing the count there too.
const char* const kBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                         "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const char* const kCharCaseNames[] = {"ecNormal", "ecUpperCase", "ecLowerCase"};
const char* const kScrollStyleNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
}  // namespace

// Built on the first call and chained to the parent's table, so that inherited properties are
// found as well.
const TPropTable& TCustomEdit::StaticPropTable() {
    static const TPropTable t{
        &TWinControl::StaticPropTable(),
        {PublishedProp<&TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect>("AutoSelect", 1),
         PublishedProp<&TCustomEdit::AutoSize, &TCustomEdit::SetAutoSize>("AutoSize", 1),
         PublishedProp<&TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle>(
             "BorderStyle", 1, nullptr, kBorderStyleNames, 6),
         PublishedProp<&TCustomEdit::CharCase, &TCustomEdit::SetCharCase>("CharCase", 0, nullptr,
                                                                          kCharCaseNames, 3),
         PublishedProp<&TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection>("HideSelection",
                                                                                    1),
         PublishedProp<&TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength>("MaxLength", 0),
         PublishedProp<&TCustomEdit::OEMConvert, &TCustomEdit::SetOEMConvert>("OEMConvert", 0),
         PublishedProp<&TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly>("ReadOnly", 0),
         PublishedProp<&TCustomEdit::Text, &TCustomEdit::SetText>("Text")}};
    return t;
}

// Sets the fields directly, not through the setters, so nothing is recreated or measured yet.
// csFixedHeight is what lets AdjustHeight size the control; the memo takes it out again.
TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    controlStyle_ = TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
    width_ = 121;
    height_ = 25;
    tabStop_ = true;
    parentColor_ = false;
    color_ = clWindow;
}

TCustomEdit::~TCustomEdit() {
    // The window goes before the brush it paints with.
    DestroyHandle();
    if (brush_) DeleteObject(brush_);
}

// Asks the real window, not the class, so a memo without a window answers false too. Callers that
// care must test handle_ separately, as CMTextChanged does.
bool TCustomEdit::IsMultiLine() const {
    return handle_ && (GetWindowLongPtr(handle_, GWL_STYLE) & ES_MULTILINE) != 0;
}

AnsiString TCustomEdit::GetText() const {
    if (!handle_) return text_;
    // One byte more than the text, since WM_GETTEXT also writes a terminator but leaves it out of
    // its result: "abc" needs a buffer of 4, gives n = 3, and the resize drops the rest.
    AnsiString t(size_t(std::max<LRESULT>(SendMessage(handle_, WM_GETTEXTLENGTH, 0, 0), 0)) + 1,
                 '\0');
    LRESULT n = SendMessage(handle_, WM_GETTEXT, WPARAM(t.size()),
                            LPARAM(reinterpret_cast<intptr_t>(t.data())));
    t.resize(size_t(std::max<LRESULT>(n, 0)));
    return t;
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    RegisterEditClass();
    Params.WinClassName = "EDIT";
    Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    // SetBorderStyle lets in only bsNone and bsSingle. With ctl3D_ the border is the sunken edge,
    // an extended style; otherwise it is a plain line.
    if (borderStyle_ == bsSingle) {
        if (ctl3D_)
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
    if (passwordChar_) Params.Style |= ES_PASSWORD;
    if (readOnly_) Params.Style |= ES_READONLY;
    if (charCase_ == ecUpperCase) Params.Style |= ES_UPPERCASE;
    if (charCase_ == ecLowerCase) Params.Style |= ES_LOWERCASE;
    if (!hideSelection_) Params.Style |= ES_NOHIDESEL;
    if (oemConvert_) Params.Style |= ES_OEMCONVERT;
}

void TCustomEdit::CreateWnd() {
    // Setting up the window can raise EN_CHANGE although nobody edited the text; CNCommand ignores
    // it while this flag is set. The flag must also be cleared when creation throws, or later
    // changes would stay silent.
    creating_ = true;
    try {
        TWinControl::CreateWnd();
    } catch (...) {
        creating_ = false;
        throw;
    }
    creating_ = false;
    // A new window knows none of these settings, so they are sent after each creation.
    // EM_SETMODIFY puts back the flag that DestroyWnd saved, which keeps Modified across a
    // RecreateWnd.
    SendMessage(handle_, WM_SETFONT, WPARAM(reinterpret_cast<uintptr_t>(font_->Handle())), 0);
    SendMessage(handle_, EM_LIMITTEXT, WPARAM(maxLength_), 0);
    SendMessage(handle_, EM_SETMODIFY, modified_ ? 1 : 0, 0);
    if (passwordChar_) SendMessage(handle_, EM_SETPASSWORDCHAR, WPARAM(Byte(passwordChar_)), 0);
    AdjustHeight();
}

void TCustomEdit::DestroyWnd() {
    // Must be read before the inherited call, while the window can still answer.
    if (handle_) modified_ = SendMessage(handle_, EM_GETMODIFY, 0, 0) != 0;
    TWinControl::DestroyWnd();
}

// An edit window takes a DC passed in WParam as the surface to paint on. Calling DefaultHandler
// directly hands the message to the window without a new round through the message table.
void TCustomEdit::PaintWindow(HDC DC) {
    TMessage m;
    m.Msg = WM_PAINT;
    m.WParam = WPARAM(reinterpret_cast<uintptr_t>(DC));
    DefaultHandler(m);
}

// Fits the height to one line of the font plus room for the border: a font 16 high and a border of
// 1 give 24 with ctl3D_, 22 without. While the component is loading, the height is left alone. It
// measures on the screen's DC, so no window is needed.
void TCustomEdit::AdjustHeight() {
    if (!autoSize_ || borderStyle_ != bsSingle || !controlStyle_.Contains(csFixedHeight)) return;
    if (ComponentState().Contains(csLoading)) return;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The font must be out of the DC before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    SetHeight(int(tm.tmHeight) + GetSystemMetrics(SM_CYBORDER) * (ctl3D_ ? 8 : 6));
}

void TCustomEdit::SetAutoSize(bool v) {
    if (autoSize_ == v) return;
    autoSize_ = v;
    if (v) AdjustHeight();
}

void TCustomEdit::SetBorderStyle(TFormBorderStyle v) {
    // Every style but bsNone counts as bsSingle, so bsDialog and bsSizeable give the same border.
    if (v != TFormBorderStyle::bsNone) v = bsSingle;
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    RecreateWnd();
    AdjustHeight();
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
    if (charCase_ == v) return;
    charCase_ = v;
    RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool v) {
    if (hideSelection_ == v) return;
    hideSelection_ = v;
    RecreateWnd();
}

void TCustomEdit::SetOEMConvert(bool v) {
    if (oemConvert_ == v) return;
    oemConvert_ = v;
    RecreateWnd();
}

void TCustomEdit::SetMaxLength(int v) {
    // Negative values become 0, which EM_LIMITTEXT takes as the window's largest size, not as "no
    // text".
    maxLength_ = std::max(v, 0);
    if (handle_) SendMessage(handle_, EM_LIMITTEXT, WPARAM(maxLength_), 0);
}

void TCustomEdit::SetPasswordChar(char v) {
    if (passwordChar_ == v) return;
    passwordChar_ = v;
    // The Byte cast stops sign extension: where char is signed, character 183 is -73 and would
    // otherwise reach the window as a huge value. 0 ends the masking.
    if (handle_) SendMessage(handle_, EM_SETPASSWORDCHAR, WPARAM(Byte(v)), 0);
}

void TCustomEdit::SetReadOnly(bool v) {
    readOnly_ = v;
    if (handle_) SendMessage(handle_, EM_SETREADONLY, v ? 1 : 0, 0);
}

bool TCustomEdit::Modified() const {
    // With a window, modified_ may be stale: it is only refreshed when the window is destroyed.
    if (handle_) return SendMessage(handle_, EM_GETMODIFY, 0, 0) != 0;
    return modified_;
}

void TCustomEdit::SetModified(bool v) {
    if (handle_)
        SendMessage(handle_, EM_SETMODIFY, v ? 1 : 0, 0);
    else
        modified_ = v;
}

bool TCustomEdit::CanUndo() const {
    return handle_ && SendMessage(handle_, EM_CANUNDO, 0, 0) != 0;
}

int TCustomEdit::SelStart() {
    DWORD a = 0;
    // EM_GETSEL accepts a null pointer for the end that is not wanted.
    SendMessage(Handle(), EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)), 0);
    return int(a);
}

void TCustomEdit::SetSelStart(int v) {
    // Start and end are the same, so this collapses the selection. Set SelStart before SelLength,
    // not after.
    SendMessage(Handle(), EM_SETSEL, WPARAM(v), LPARAM(v));
}

int TCustomEdit::SelLength() {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)),
                LPARAM(reinterpret_cast<intptr_t>(&b)));
    return int(b - a);
}

void TCustomEdit::SetSelLength(int v) {
    DWORD a = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)), 0);
    // The start stays and only the end moves: start 3 with v = 4 selects 3 to 7.
    SendMessage(handle_, EM_SETSEL, WPARAM(a), LPARAM(int(a) + v));
}

AnsiString TCustomEdit::SelText() {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)),
                LPARAM(reinterpret_cast<intptr_t>(&b)));
    AnsiString t = GetText();
    // With the caret at the end of the text a equals the size and there is nothing to take; the
    // test also keeps substr from throwing on a start past the end.
    if (a >= t.size()) return "";
    return t.substr(a, b - a);
}

void TCustomEdit::SetSelText(const AnsiString& v) {
    SetSelTextBuf(v.c_str());
}

// Copies at most BufSize - 1 characters and always terminates them: "hello" with BufSize 4 gives
// "hel" and returns 3. A null buffer or a size below 1 writes nothing.
int TCustomEdit::GetSelTextBuf(char* Buffer, int BufSize) {
    if (!Buffer || BufSize <= 0) return 0;
    AnsiString t = SelText();
    int n = std::min(int(t.size()), BufSize - 1);
    std::copy(t.begin(), t.begin() + n, Buffer);
    Buffer[n] = 0;
    return n;
}

void TCustomEdit::SetSelTextBuf(const char* Buffer) {
    // The 0 makes the replacement one that Undo cannot take back. A null Buffer counts as empty
    // text and so deletes the selection.
    SendMessage(Handle(), EM_REPLACESEL, 0,
                LPARAM(reinterpret_cast<intptr_t>(Buffer ? Buffer : "")));
}

void TCustomEdit::Clear() {
    SetText("");
}
void TCustomEdit::ClearSelection() {
    SendMessage(Handle(), WM_CLEAR, 0, 0);
}
void TCustomEdit::CopyToClipboard() {
    SendMessage(Handle(), WM_COPY, 0, 0);
}
void TCustomEdit::CutToClipboard() {
    SendMessage(Handle(), WM_CUT, 0, 0);
}
void TCustomEdit::PasteFromClipboard() {
    SendMessage(Handle(), WM_PASTE, 0, 0);
}
void TCustomEdit::Undo() {
    SendMessage(Handle(), EM_UNDO, 0, 0);
}
void TCustomEdit::ClearUndo() {
    SendMessage(Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
}
void TCustomEdit::SelectAll() {
    // 0 to -1 is the window's way of saying the whole text.
    SendMessage(Handle(), EM_SETSEL, 0, LPARAM(-1));
}

void TCustomEdit::Change() {
    Changed();
    if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
    // Selects all when focus comes from the keyboard or code. With the left button down the click
    // is placing the caret, and selecting would override it.
    if (autoSelect_ && !controlState_.Contains(csLButtonDown) && handle_ && !IsMultiLine())
        SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::KillPendingChar() {
    MSG m;
    // The character of a key press is already queued when the key-down is handled, so swallowing
    // the key means removing that WM_CHAR as well.
    if (handle_) PeekMessage(&m, handle_, WM_CHAR, WM_CHAR, PM_REMOVE);
}

// Both colour messages are needed: an edit window asks with the static kind when it is read-only
// or disabled, and with the edit kind otherwise.
const TMessageTable& TCustomEdit::ClassMessages() {
    static const TMessageTable table(&TWinControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomEdit::WMKeyDown>(WM_KEYDOWN),
                                         OnMessage<&TCustomEdit::WMKeyDown>(WM_SYSKEYDOWN),
                                         OnMessage<&TCustomEdit::CNCommand>(CN_COMMAND),
                                         OnMessage<&TCustomEdit::CNCtlColor>(CN_CTLCOLOREDIT),
                                         OnMessage<&TCustomEdit::CNCtlColor>(CN_CTLCOLORSTATIC),
                                         OnMessage<&TCustomEdit::CMTextChanged>(CM_TEXTCHANGED),
                                         OnMessage<&TCustomEdit::CMFontChanged>(CM_FONTCHANGED),
                                     });
    return table;
}

void TCustomEdit::WMKeyDown(TMessage& Message) {
    // A key that KeyDown (or the form's preview) cleared loses its character too.
    if (DoKeyDown(Message))
        KillPendingChar();
    else
        DefaultHandler(Message);
}

void TCustomEdit::CNCommand(TWMCommand& Message) {
    if (Message.NotifyCode == EN_CHANGE && !creating_) Change();
}

void TCustomEdit::CNCtlColor(TWMCtlColor& Message) {
    SetTextColor(Message.ChildDC, ColorToRGB(font_->Color()));
    SetBkColor(Message.ChildDC, ColorToRGB(color_));
    // The window fills its background with the returned brush after this handler ends, so the
    // brush has to outlive the message. It is kept until the colour changes or the control is
    // destroyed.
    if (!brush_ || brushColor_ != color_) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(ColorToRGB(color_));
        brushColor_ = color_;
    }
    Message.Result = LRESULT(reinterpret_cast<intptr_t>(brush_));
}

void TCustomEdit::CMTextChanged(TMessage& Message) {
    // Without a window, or in a multi-line one (which does not tell of WM_SETTEXT),
    // setting Text is a change here.
    Inherited(Message);
    // A single-line window has already reported the new text by EN_CHANGE, and calling Change for
    // it here would run OnChange twice.
    if (!handle_ || IsMultiLine()) Change();
}

void TCustomEdit::CMFontChanged(TMessage& Message) {
    if (handle_)
        SendMessage(handle_, WM_SETFONT, WPARAM(reinterpret_cast<uintptr_t>(font_->Handle())), 1);
    Inherited(Message);
    AdjustHeight();
}

// ---- TCustomMemo ----

const TPropTable& TCustomMemo::StaticPropTable() {
    static const TPropTable t{
        &TCustomEdit::StaticPropTable(),
        {PublishedProp<&TCustomMemo::Lines, &TCustomMemo::SetLines>("Lines"),
         PublishedProp<&TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars>(
             "ScrollBars", 0, nullptr, kScrollStyleNames, 4),
         PublishedProp<&TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns>("WantReturns", 1),
         PublishedProp<&TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs>("WantTabs", 0),
         PublishedProp<&TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap>("WordWrap", 1)}};
    return t;
}

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
    width_ = 185;
    height_ = 89;
    autoSize_ = false;
    // Without csFixedHeight AdjustHeight returns at once, so a memo keeps its height even if
    // AutoSize is turned on later.
    controlStyle_ >> csFixedHeight;
    lines_ = std::make_unique<TMemoStrings>(this);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::CreateParams(TCreateParams& Params) {
    TCustomEdit::CreateParams(Params);
    Params.Style |= ES_MULTILINE;
    // A multi-line window wraps its lines only when it does not scroll sideways by itself, so the
    // bit set by the inherited call is taken out.
    if (wordWrap_) Params.Style &= ~ES_AUTOHSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) Params.Style |= WS_HSCROLL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) Params.Style |= WS_VSCROLL;
}

void TCustomMemo::SetWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
    if (scrollBars_ == v) return;
    scrollBars_ = v;
    RecreateWnd();
}

TPoint TCustomMemo::CaretPos() {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)),
                LPARAM(reinterpret_cast<intptr_t>(&b)));
    int line = int(SendMessage(handle_, EM_LINEFROMCHAR, WPARAM(b), 0));
    int start = int(SendMessage(handle_, EM_LINEINDEX, WPARAM(line), 0));
    return {int(b) - start, line};
}

void TCustomMemo::SetCaretPos(TPoint v) {
    int start = int(SendMessage(Handle(), EM_LINEINDEX, WPARAM(v.Y), 0));
    // A line past the last has no start; the end of the text is used instead.
    if (start < 0) start = GetWindowTextLength(handle_);
    int len = int(SendMessage(handle_, EM_LINELENGTH, WPARAM(start), 0));
    // X is held within the line, so 10 on a line of five characters stops after the fifth and does
    // not run into the next line.
    int pos = start + std::clamp(v.X, 0, len);
    SendMessage(handle_, EM_SETSEL, WPARAM(pos), LPARAM(pos));
}

const TMessageTable& TCustomMemo::ClassMessages() {
    static const TMessageTable table(&TCustomEdit::ClassMessages(),
                                     {
                                         OnMessage<&TCustomMemo::WMGetDlgCode>(WM_GETDLGCODE),
                                     });
    return table;
}

void TCustomMemo::WMGetDlgCode(TMessage& Message) {
    DefaultHandler(Message);
    // Adjusts the window's own answer. Without DLGC_WANTTAB the Tab key moves the focus instead of
    // reaching the memo.
    if (wantTabs_)
        Message.Result |= DLGC_WANTTAB;
    else
        Message.Result &= ~DLGC_WANTTAB;
    // A multi-line window asks for all keys, which would keep Enter from the form's default
    // button.
    if (!wantReturns_) Message.Result &= ~DLGC_WANTALLKEYS;
}

void TCustomMemo::KeyPress(char& Key) {
    TCustomEdit::KeyPress(Key);
    // The inherited call comes first, so it still sees the Return before it is dropped. A '\n' is
    // not dropped.
    if (Key == '\r' && !wantReturns_) Key = 0;
}

// ---- TMemoStrings ----

LRESULT TMemoStrings::Send(UINT Msg, WPARAM WParam, LPARAM LParam) const {
    return SendMessage(memo_->Handle(), Msg, WParam, LParam);
}

Integer TMemoStrings::GetCount() const {
    int n = int(Send(EM_GETLINECOUNT, 0, 0));
    int last = int(Send(EM_LINEINDEX, WPARAM(n - 1), 0));
    // The empty line after a final break is not counted: "a\r\n" is two lines to the window but
    // one here, and an empty memo, one line to the window, gives 0.
    if (Send(EM_LINELENGTH, WPARAM(last), 0) == 0) --n;
    return n;
}

AnsiString TMemoStrings::Get(Integer Index) const {
    // EM_LINEINDEX reads -1 as the caret's line, so a negative index has to be stopped first.
    if (Index < 0) return "";
    int start = int(Send(EM_LINEINDEX, WPARAM(Index), 0));
    if (start < 0) return "";
    int len = int(Send(EM_LINELENGTH, WPARAM(start), 0));
    // EM_GETLINE expects the buffer's size in its first two bytes, so even an empty line needs
    // two. The size is a WORD, which cuts a line at 65535 characters. No terminator is written;
    // the returned count gives the length.
    AnsiString t(size_t(std::max(len, 2)), '\0');
    WORD size = WORD(std::min(len, 0xFFFF));
    std::copy(reinterpret_cast<const char*>(&size), reinterpret_cast<const char*>(&size) + 2,
              t.begin());
    int n = int(Send(EM_GETLINE, WPARAM(Index), LPARAM(reinterpret_cast<intptr_t>(t.data()))));
    t.resize(size_t(std::max(n, 0)));
    return t;
}

void TMemoStrings::Put(Integer Index, const AnsiString& S) {
    int start = int(Send(EM_LINEINDEX, WPARAM(Index), 0));
    if (start < 0) return;
    int len = int(Send(EM_LINELENGTH, WPARAM(start), 0));
    // The line length leaves out the break, so only the line's text is replaced and the next line
    // stays separate.
    Send(EM_SETSEL, WPARAM(start), LPARAM(start + len));
    Send(EM_REPLACESEL, 0, LPARAM(reinterpret_cast<intptr_t>(S.c_str())));
}

void TMemoStrings::Insert(Integer Index, const AnsiString& S) {
    if (Index < 0) return;
    int start = int(Send(EM_LINEINDEX, WPARAM(Index), 0));
    AnsiString line;
    if (start >= 0) {
        // Before an existing line the break goes after the new text. This also covers an empty
        // memo, where index 0 exists: adding "x" gives "x\r\n".
        line = S + "\r\n";
    } else {
        // Index is past the last line, so it is accepted only directly after it, with the break in
        // front: inserting "b" at 1 into "a" gives "a\r\nb".
        start = int(Send(EM_LINEINDEX, WPARAM(Index - 1), 0));
        if (start < 0) return;
        int len = int(Send(EM_LINELENGTH, WPARAM(start), 0));
        // An empty last line is not part of the count, so the place after it is out of range and
        // the call does nothing.
        if (len == 0) return;
        start += len;
        line = "\r\n" + S;
    }
    Send(EM_SETSEL, WPARAM(start), LPARAM(start));
    Send(EM_REPLACESEL, 0, LPARAM(reinterpret_cast<intptr_t>(line.c_str())));
}

void TMemoStrings::Delete(Integer Index) {
    int start = int(Send(EM_LINEINDEX, WPARAM(Index), 0));
    if (start < 0) return;
    int end = int(Send(EM_LINEINDEX, WPARAM(Index + 1), 0));
    if (end < 0) end = start + int(Send(EM_LINELENGTH, WPARAM(start), 0));
    Send(EM_SETSEL, WPARAM(start), LPARAM(end));
    Send(EM_REPLACESEL, 0, LPARAM(reinterpret_cast<intptr_t>("")));
}

void TMemoStrings::Clear() {
    memo_->Clear();
}

AnsiString TMemoStrings::GetTextStr() const {
    return memo_->Text();
}

void TMemoStrings::SetTextStr(const AnsiString& Value) {
    // Line breaks of any kind (CR, LF, CR LF) become CR LF, as the window keeps them.
    AnsiString t;
    t.reserve(Value.size());
    for (size_t i = 0; i < Value.size(); ++i) {
        char c = Value[i];
        if (c == '\r' || c == '\n') {
            t += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise count as a second break. An LF
            // followed by a CR does make two.
            if (c == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n') ++i;
        } else {
            t.push_back(c);
        }
    }
    memo_->SetText(t);
}
