/*
 * Wraps the HTML Help API, reached through HH, in four components. THtmlHelpGateway passes a
 * topic, context number or popup text straight to HH. THtmlHelpWindowType keeps a window
 * definition in def_: setters change it and set modified_, and Refresh registers it with HH, so a
 * change has no effect there until Refresh runs. TEmbeddedHtmlHelp owns such a definition, sizes
 * it to its own control, registers it before displaying anything and turns help notifications into
 * events. THtmlHelpBridge replaces the application's OnHelp handler and answers context requests
 * from its own file, through a linked window type if one is set.
 */
#include "views/HHComp.h"

#include <cstring>

#include "platform/gui/Gdi.h"

namespace {

uintptr_t Addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Joins file and window type in the form HH expects, so "a.chm" and "main" give "a.chm>main". An
// empty type leaves the path bare, without a trailing ">".
AnsiString WithType(const AnsiString& Path, const AnsiString& Type) {
    return Type.empty() ? Path : Path + ">" + Type;
}

}  // namespace

// ---- THtmlHelpGateway -----------------------------------------------------------------

const TPropTable& THtmlHelpGateway::StaticPropTable() {
    using G = THtmlHelpGateway;
    // Built on the first call and kept for the life of the program, with the parent class's table
    // as its first link.
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&G::ChmFile, &G::SetChmFile>("ChmFile"),
         PublishedProp<&G::ParentWindow, &G::SetParentWindow>("ParentWindow"),
         PublishedProp<&G::PopupXOffset, &G::SetPopupXOffset>("PopupXOffset", 10),
         PublishedProp<&G::PopupYOffset, &G::SetPopupYOffset>("PopupYOffset", 10),
         PublishedProp<&G::Url, &G::SetUrl>("Url"),
         PublishedProp<&G::WindowType, &G::SetWindowType>("WindowType")}};
    return t;
}

// The handle is read here once, and later HH calls use this stored value until the property is set
// again. Null clears both.
void THtmlHelpGateway::SetParentWindow(TWinControl* v) {
    parentWindow_ = v;
    parentHandle_ = v ? v->Handle() : nullptr;
}

AnsiString THtmlHelpGateway::Path(const AnsiString& File) const {
    return WithType(File, windowType_);
}

// With a help file set, the file is the path and Topic travels as the data argument: "a.chm" and
// "intro.htm" send "a.chm" plus a pointer to "intro.htm". Without one, Topic itself is the path
// and no data is sent. The path is held in a local so that its characters outlive the call.
void THtmlHelpGateway::DisplayTopic(const AnsiString& Topic) {
    if (!chmFile_.empty()) {
        AnsiString path = Path(chmFile_);
        HH(parentHandle_, path.c_str(), HH_DISPLAY_TOPIC, Addr(Topic.c_str()));
    } else {
        AnsiString path = Path(Topic);
        HH(parentHandle_, path.c_str(), HH_DISPLAY_TOPIC, 0);
    }
}

void THtmlHelpGateway::DisplayContext(int Id) {
    AnsiString path = Path(chmFile_);
    // Going through uint32_t stops sign extension where pointers are 64 bits wide: an Id of -1 is
    // sent as 0xFFFFFFFF, not as 64 set bits.
    HH(parentHandle_, path.c_str(), HH_HELP_CONTEXT, uintptr_t(uint32_t(Id)));
}

void THtmlHelpGateway::TextPopup(const AnsiString& Text) {
    HH_POPUP p;
    p.pszText = Text.c_str();
    POINT pt{popupX_, popupY_};
    // The offsets count from the parent's client area and must become screen coordinates. Without
    // a parent they are used as screen coordinates directly.
    if (parentHandle_) ::ClientToScreen(parentHandle_, &pt);
    p.pt = pt;
    p.pszFont = "MS Sans Serif, 10";
    HH(parentHandle_, "", HH_DISPLAY_TEXT_POPUP, Addr(&p));
}

// ---- THtmlHelpWindowType --------------------------------------------------------------

const TPropTable& THtmlHelpWindowType::StaticPropTable() {
    using W = THtmlHelpWindowType;
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {PublishedProp<&W::AutoSync, &W::SetAutoSync>("AutoSync", 0),
                               PublishedProp<&W::ButtonsText, &W::SetButtonsText>("ButtonsText", 0),
                               PublishedProp<&W::Caption, &W::SetCaption>("Caption"),
                               PublishedProp<&W::ChmFile, &W::SetChmFile>("ChmFile"),
                               PublishedProp<&W::HomeFile, &W::SetHomeFile>("HomeFile"),
                               PublishedProp<&W::IndexFile, &W::SetIndexFile>("IndexFile"),
                               PublishedProp<&W::IndexTab, &W::SetIndexTab>("IndexTab", 1),
                               PublishedProp<&W::Jump1Text, &W::SetJump1Text>("Jump1Text"),
                               PublishedProp<&W::Jump1Url, &W::SetJump1Url>("Jump1Url"),
                               PublishedProp<&W::Jump2Text, &W::SetJump2Text>("Jump2Text"),
                               PublishedProp<&W::Jump2Url, &W::SetJump2Url>("Jump2Url"),
                               PublishedProp<&W::OwnerWindow, &W::SetOwnerWindow>("OwnerWindow"),
                               PublishedProp<&W::SearchTab, &W::SetSearchTab>("SearchTab", 0),
                               PublishedProp<&W::TocFile, &W::SetTocFile>("TocFile"),
                               PublishedProp<&W::TocTab, &W::SetTocTab>("TocTab", 1),
                               PublishedProp<&W::ToolBar, &W::SetToolBar>("ToolBar", 0),
                               PublishedProp<&W::TriPane, &W::SetTriPane>("TriPane", 0),
                               PublishedProp<&W::WinPosLeft, &W::SetWinPosLeft>("WinPosLeft", 20),
                               PublishedProp<&W::WinPosTop, &W::SetWinPosTop>("WinPosTop", 20),
                               PublishedProp<&W::WinType, &W::SetWinType>("WinType")}};
    return t;
}

// Fills def_ with starting values and opens this object's HH session. The psz members of def_
// point into the AnsiString members, so each string must live as long as def_ and its pointer must
// be taken again after every assignment.
THtmlHelpWindowType::THtmlHelpWindowType(TComponent* AOwner) : TComponent(AOwner) {
    def_.cbStruct = 192;
    def_.fUniCodeStrings = 0;
    fullType_ = "HHHWindow";
    def_.pszType = fullType_.c_str();
    caption_ = "HH Window";
    def_.pszCaption = caption_.c_str();
    def_.fsValidMembers = 0x11E;
    def_.fsWinProperties = 0x2A84C;
    def_.dwStyles = 0x50010000;
    def_.dwExStyles = 0;
    // Left, top, right, bottom: the starting width and height are both 80.
    def_.rcWindowPos = RECT{20, 20, 100, 100};
    // TEmbeddedHtmlHelp::WMNotify compares the control id with this same value, so the two must
    // change together.
    def_.idNotify = WM_USER + 1;
    def_.fsToolBarFlags = 0x103006;
    // HH writes a cookie here that the destructor must hand back, which pairs each initialize with
    // one uninitialize.
    HH(nullptr, nullptr, HH_INITIALIZE, Addr(&cookie_));
}

THtmlHelpWindowType::~THtmlHelpWindowType() {
    HH(nullptr, nullptr, HH_UNINITIALIZE, cookie_);
}

void THtmlHelpWindowType::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Drops the pointer when the owner window is destroyed, so that Refresh cannot ask a dead
    // control for its handle. This relies on the FreeNotification call in SetOwnerWindow.
    if (Operation == opRemove && AComponent == ownerWindow_) ownerWindow_ = nullptr;
}

// pszType, pszToc and pszIndex from the kept texts and the flags.
void THtmlHelpWindowType::Derive() {
    // The tri-pane form registers under its own name: "main" becomes "main_TP". Contents and index
    // files are passed only when tri-pane and the matching tab are both on; otherwise the pointers
    // are null while the texts stay kept for when the flags come back.
    fullType_ = triPane_ ? winType_ + "_TP" : winType_;
    def_.pszType = fullType_.c_str();
    def_.pszToc = triPane_ && tocTab_ ? tocFile_.c_str() : nullptr;
    def_.pszIndex = triPane_ && indexTab_ ? indexFile_.c_str() : nullptr;
}

void THtmlHelpWindowType::SetWinType(const AnsiString& v) {
    winType_ = v;
    Derive();
    modified_ = true;
}

void THtmlHelpWindowType::SetCaption(const AnsiString& v) {
    caption_ = v;
    def_.pszCaption = caption_.c_str();
    modified_ = true;
}

void THtmlHelpWindowType::SetTocFile(const AnsiString& v) {
    tocFile_ = v;
    Derive();
    modified_ = true;
}

void THtmlHelpWindowType::SetIndexFile(const AnsiString& v) {
    indexFile_ = v;
    Derive();
    modified_ = true;
}

void THtmlHelpWindowType::SetChmFile(const AnsiString& v) {
    chmFile_ = v;
    def_.pszFile = chmFile_.c_str();
    modified_ = true;
}

void THtmlHelpWindowType::SetHomeFile(const AnsiString& v) {
    homeFile_ = v;
    def_.pszHome = homeFile_.c_str();
    modified_ = true;
}

// Moves the left edge only, so the width changes too: from left 20 and right 100, a left of 40
// leaves a width of 60. Set the position before the width, as the callers in TEmbeddedHtmlHelp do.
// SetWinPosTop works the same way with the height.
void THtmlHelpWindowType::SetWinPosLeft(int v) {
    def_.rcWindowPos.Left = v;
    modified_ = true;
}

void THtmlHelpWindowType::SetWinPosTop(int v) {
    def_.rcWindowPos.Top = v;
    modified_ = true;
}

// Can change def_: a left edge moved past the right one gives a negative width, which is repaired
// by pulling the right edge to the left. With left 120 and right 100 the difference is -20, so
// right becomes 120 and the result is 0. WinPosHeight does the same for the bottom edge.
int THtmlHelpWindowType::WinPosWidth() {
    int w = def_.rcWindowPos.Right - def_.rcWindowPos.Left;
    if (w < 0) {
        def_.rcWindowPos.Right = def_.rcWindowPos.Left;
        return 0;
    }
    return w;
}

// Stores the right edge computed from the present left edge, so a later SetWinPosLeft alters the
// width again.
void THtmlHelpWindowType::SetWinPosWidth(int v) {
    def_.rcWindowPos.Right = def_.rcWindowPos.Left + v;
    modified_ = true;
}

int THtmlHelpWindowType::WinPosHeight() {
    int h = def_.rcWindowPos.Bottom - def_.rcWindowPos.Top;
    if (h < 0) {
        def_.rcWindowPos.Bottom = def_.rcWindowPos.Top;
        return 0;
    }
    return h;
}

void THtmlHelpWindowType::SetWinPosHeight(int v) {
    def_.rcWindowPos.Bottom = def_.rcWindowPos.Top + v;
    modified_ = true;
}

// Shared by the boolean properties that have a field of their own. An unchanged value returns
// early and does not cause a new registration. SetWhenTrue is false for bits with a negative
// meaning: turning the toolbar on clears HHWIN_PROP_NO_TOOLBAR.
void THtmlHelpWindowType::SetFlag(bool& Field, bool Value, DWORD Bit, bool SetWhenTrue) {
    if (Field == Value) return;
    Field = Value;
    // A zero Bit marks the index and contents tabs, which have no property bit here and act only
    // through the pointers that Derive chooses.
    if (Bit) {
        bool on = SetWhenTrue ? Value : !Value;
        def_.fsWinProperties = on ? def_.fsWinProperties | Bit : def_.fsWinProperties & ~Bit;
    }
    Derive();
    modified_ = true;
}

void THtmlHelpWindowType::SetSearchTab(bool v) {
    SetFlag(searchTab_, v, HHWIN_PROP_TAB_SEARCH, true);
}
void THtmlHelpWindowType::SetIndexTab(bool v) {
    SetFlag(indexTab_, v, 0, true);
}
void THtmlHelpWindowType::SetTocTab(bool v) {
    SetFlag(tocTab_, v, 0, true);
}
void THtmlHelpWindowType::SetToolBar(bool v) {
    SetFlag(toolBar_, v, HHWIN_PROP_NO_TOOLBAR, false);
}
void THtmlHelpWindowType::SetTriPane(bool v) {
    SetFlag(triPane_, v, HHWIN_PROP_TRI_PANE, true);
}
void THtmlHelpWindowType::SetAutoSync(bool v) {
    SetFlag(autoSync_, v, HHWIN_PROP_AUTO_SYNC, true);
}

void THtmlHelpWindowType::SetButtons(DWORD v) {
    def_.fsToolBarFlags = v;
    modified_ = true;
}

// The state lives in the inverted property bit: true clears HHWIN_PROP_NOTB_TEXT.
void THtmlHelpWindowType::SetButtonsText(bool v) {
    def_.fsWinProperties = v ? def_.fsWinProperties & ~HHWIN_PROP_NOTB_TEXT
                             : def_.fsWinProperties | HHWIN_PROP_NOTB_TEXT;
    modified_ = true;
}

// Index must be 0 to 3: 0 and 1 are the texts of the two jump buttons, 2 and 3 their addresses.
// The slots array must keep this order, because it ties each kept string to its pointer in def_.
void THtmlHelpWindowType::SetJump(int Index, const AnsiString& v) {
    jump_[Index] = v;
    const char** slots[] = {&def_.pszJump1, &def_.pszJump2, &def_.pszUrlJump1, &def_.pszUrlJump2};
    *slots[Index] = jump_[Index].c_str();
    modified_ = true;
}

// The old owner is released from notification before the new one is registered, so that only the
// current owner reports its destruction here. Null is allowed.
void THtmlHelpWindowType::SetOwnerWindow(TWinControl* v) {
    if (ownerWindow_) ownerWindow_->RemoveFreeNotification(this);
    ownerWindow_ = v;
    if (v) v->FreeNotification(this);
    modified_ = true;
}

// Registers the definition with HH if a setter has run since the last time; otherwise it does
// nothing.
void THtmlHelpWindowType::Refresh() {
    if (!modified_) return;
    // HandleAllocated is asked first so that registering does not force the owner's window into
    // existence. Without a handle the caller is null.
    def_.hwndCaller =
        ownerWindow_ && ownerWindow_->HandleAllocated() ? ownerWindow_->Handle() : nullptr;
    Derive();
    HH(def_.hwndCaller, nullptr, HH_SET_WIN_TYPE, Addr(&def_));
    modified_ = false;
}

// Asks HH for the window registered under the full type name in chmFile_, and returns null for
// every kind of failure, so callers need a single test.
HWND THtmlHelpWindowType::GET_WIN_TYPE() {
    PHH_WinType got = nullptr;
    AnsiString path = chmFile_ + ">" + FullWinType();
    HWND r = HH(def_.hwndCaller, path.c_str(), HH_GET_WIN_TYPE, Addr(&got));
    // A failed query (0 or -1) leaves nothing to read.
    if (!r || r == reinterpret_cast<HWND>(intptr_t(-1)) || !got) return nullptr;
    return r;
}

// Hands back the raw result for any type name, so the caller must itself test for both 0 and -1
// before using the handle or WinType.
HWND THtmlHelpWindowType::GetWndByName(const AnsiString& Name, PHH_WinType* WinType) {
    AnsiString path = chmFile_ + ">" + Name;
    return HH(def_.hwndCaller, path.c_str(), HH_GET_WIN_TYPE, Addr(WinType));
}

// Returns a copy of the structure HH reports. A cbStruct of 0 means the query failed, so check it
// before reading other members. The text pointers in the copy still refer to the strings of the
// reported structure.
HH_WinType THtmlHelpWindowType::InfoWinType() {
    PHH_WinType got = nullptr;
    AnsiString path = chmFile_ + ">" + FullWinType();
    HWND r = HH(def_.hwndCaller, path.c_str(), HH_GET_WIN_TYPE, Addr(&got));
    HH_WinType copy;
    copy.cbStruct = 0;  // nothing came back
    if (r && r != reinterpret_cast<HWND>(intptr_t(-1)) && got) copy = *got;
    return copy;
}

// Not a pure query: pending changes are registered first, so that the lookup uses the current
// definition.
bool THtmlHelpWindowType::Visible() {
    Refresh();
    HWND w = GET_WIN_TYPE();
    return w && IsWindowVisible(w);
}

// Reveals a help window that already exists but is hidden; it does not open one. Opening takes a
// display call.
void THtmlHelpWindowType::Show() {
    if (Visible()) return;
    Refresh();
    // Without a help window there is nothing to show.
    if (HWND w = GET_WIN_TYPE()) ShowWindow(w, SW_SHOW);
}

void THtmlHelpWindowType::Hide() {
    if (!Visible()) return;
    Refresh();
    if (HWND w = GET_WIN_TYPE()) ShowWindow(w, SW_HIDE);
}

// Returns the HRESULT of the last HH error, or 0 if there was none or the query failed.
// Description is changed only for an error that comes with a text, so callers should not read it
// after a 0.
int THtmlHelpWindowType::getlastError(WideString& Description) {
    HH_LAST_ERROR e;
    if (!HH(def_.hwndCaller, nullptr, HH_GET_LAST_ERROR, Addr(&e))) return 0;
    if (e.hr != 0 && e.description) Description = e.description;
    return e.hr;
}

// ---- TEmbeddedHtmlHelp ----------------------------------------------------------------

const TPropTable& TEmbeddedHtmlHelp::StaticPropTable() {
    using E = TEmbeddedHtmlHelp;
    static const TPropTable t{
        &TCustomControl::StaticPropTable(),
        {PublishedProp<&E::AutoSync, &E::SetAutoSync>("AutoSync", 0),
         PublishedProp<&E::BackButton, &E::SetBackButton>("BackButton", 1),
         PublishedProp<&E::ButtonsText, &E::SetButtonsText>("ButtonsText", 0),
         PublishedProp<&E::Caption, &E::SetCaption>("Caption"),
         PublishedProp<&E::ChmFile, &E::SetChmFile>("ChmFile"),
         PublishedProp<&E::ExpandButton, &E::SetExpandButton>("ExpandButton", 1),
         PublishedProp<&E::ForwardButton, &E::SetForwardButton>("ForwardButton", 0),
         PublishedProp<&E::HomeButton, &E::SetHomeButton>("HomeButton", 0),
         PublishedProp<&E::HomeFile, &E::SetHomeFile>("HomeFile"),
         PublishedProp<&E::IndexFile, &E::SetIndexFile>("IndexFile"),
         PublishedProp<&E::IndexTab, &E::SetIndexTab>("IndexTab", 1),
         PublishedProp<&E::Jump1Button, &E::SetJump1Button>("Jump1Button", 0),
         PublishedProp<&E::Jump2Button, &E::SetJump2Button>("Jump2Button", 0),
         PublishedProp<&E::OptionsButton, &E::SetOptionsButton>("OptionsButton", 1),
         PublishedProp<&E::PrintButton, &E::SetPrintButton>("PrintButton", 1),
         PublishedProp<&E::RefreshButton, &E::SetRefreshButton>("RefreshButton", 0),
         PublishedProp<&E::SearchTab, &E::SetSearchTab>("SearchTab", 0),
         PublishedProp<&E::StopButton, &E::SetStopButton>("StopButton", 0),
         PublishedProp<&E::SyncButton, &E::SetSyncButton>("SyncButton", 0),
         PublishedProp<&E::TocFile, &E::SetTocFile>("TocFile"),
         PublishedProp<&E::TocTab, &E::SetTocTab>("TocTab", 1),
         PublishedProp<&E::ToolBar, &E::SetToolBar>("ToolBar", 0),
         PublishedProp<&E::TriPane, &E::SetTriPane>("TriPane", 0),
         PublishedProp<&E::UserID, &E::SetUserID>("UserID"),
         PublishedProp<&E::WinType, &E::SetWinType>("WinType"),
         PublishedProp<&E::ZoomButton, &E::SetZoomButton>("ZoomButton", 1)}};
    return t;
}

// WM_USER + 2 is the message WMNotify posts to this control to have the definition registered
// again later.
const TMessageTable& TEmbeddedHtmlHelp::ClassMessages() {
    static const TMessageTable table(
        &TCustomControl::ClassMessages(),
        {OnMessage<&TEmbeddedHtmlHelp::WMNotify>(WM_NOTIFY),
         OnMessage<&TEmbeddedHtmlHelp::WMUpdateDefinition>(WM_USER + 2)});
    return table;
}

TEmbeddedHtmlHelp::TEmbeddedHtmlHelp(TComponent* AOwner) : TCustomControl(AOwner) {
    // This runs before winType_ exists, which is why SetBounds tests that pointer.
    SetBounds(Left(), Top(), 20, 20);
    // This control is passed as owner and also becomes the definition's owner window below.
    winType_ = new THtmlHelpWindowType(this);
    // Position comes before size, because the width and height setters compute right and bottom
    // from left and top.
    winType_->SetWinPosLeft(Left());
    winType_->SetWinPosTop(Top());
    winType_->SetWinPosWidth(Width());
    winType_->SetWinPosHeight(Height());
    winType_->SetOwnerWindow(this);
}

TEmbeddedHtmlHelp::~TEmbeddedHtmlHelp() = default;

// Builds the address of a file inside the help file: "a.chm" and "toc.hhc" give "a.chm::/toc.hhc".
AnsiString TEmbeddedHtmlHelp::Inner(const AnsiString& Path) const {
    return winType_->ChmFile() + "::/" + Path;
}

// The short path is kept as well as the full one, because the full one contains the help file's
// name as it is now. UpdateWinDefinition rebuilds it, so a later change of ChmFile is picked up.
// The index and home files follow the same scheme.
void TEmbeddedHtmlHelp::SetTocFile(const AnsiString& v) {
    toc_ = v;
    winType_->SetTocFile(Inner(v));
}

void TEmbeddedHtmlHelp::SetIndexFile(const AnsiString& v) {
    index_ = v;
    winType_->SetIndexFile(Inner(v));
}

void TEmbeddedHtmlHelp::SetHomeFile(const AnsiString& v) {
    home_ = v;
    winType_->SetHomeFile(Inner(v));
}

// Bit is a position, not a mask, and the other buttons keep their state: clearing bit 1 in
// 0x103006 gives 0x103004.
void TEmbeddedHtmlHelp::SetButtonBit(int Bit, bool v) {
    DWORD b = winType_->Buttons();
    winType_->SetButtons(v ? b | (1u << Bit) : b & ~(1u << Bit));
}

// Brings the definition up to date with the control and registers it. The setters used here mark
// it as modified even when values are equal, so each call that passes the loading test reaches HH.
void TEmbeddedHtmlHelp::UpdateWinDefinition() {
    // During loading the properties arrive one by one, and a definition registered now could mix
    // new and unset values.
    if (ComponentState().Contains(csLoading)) return;
    winType_->SetTocFile(Inner(toc_));
    winType_->SetIndexFile(Inner(index_));
    winType_->SetHomeFile(Inner(home_));
    // The origin is zero, unlike in the constructor, because the help window sits inside this
    // control and fills it from the corner.
    winType_->SetWinPosLeft(0);
    winType_->SetWinPosTop(0);
    winType_->SetWinPosWidth(Width());
    winType_->SetWinPosHeight(Height());
    winType_->Refresh();
}

// Works like THtmlHelpGateway::DisplayTopic, but registers the definition first, since the window
// type named after ">" must be known to HH when the call arrives.
void TEmbeddedHtmlHelp::DisplayTopic(const AnsiString& Topic) {
    UpdateWinDefinition();
    AnsiString full = winType_->FullWinType();
    if (!ChmFile().empty()) {
        AnsiString path = ChmFile() + ">" + full;
        HH(Handle(), path.c_str(), HH_DISPLAY_TOPIC, Addr(Topic.c_str()));
    } else {
        AnsiString path = Topic + ">" + full;
        HH(Handle(), path.c_str(), HH_DISPLAY_TOPIC, 0);
    }
}

void TEmbeddedHtmlHelp::DisplayChm() {
    UpdateWinDefinition();
    // The definition has been registered by now even if there is no file to open.
    if (ChmFile().empty()) return;
    AnsiString path = ChmFile() + ">" + winType_->FullWinType();
    HH(Handle(), path.c_str(), HH_DISPLAY_TOPIC, 0);
}

// Ignores ChmFile for the path: Url stands before the ">", so it can lead outside the help file.
void TEmbeddedHtmlHelp::DisplayUrl(const AnsiString& Url) {
    UpdateWinDefinition();
    AnsiString path = Url + ">" + winType_->FullWinType();
    HH(Handle(), path.c_str(), HH_DISPLAY_TOPIC, 0);
}

void TEmbeddedHtmlHelp::DisplayContext(int Id) {
    UpdateWinDefinition();
    // The base name follows ">", not the tri-pane one.
    AnsiString path = ChmFile() + ">" + WinType();
    HH(Handle(), path.c_str(), HH_HELP_CONTEXT, uintptr_t(uint32_t(Id)));
}

void TEmbeddedHtmlHelp::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The base class goes first, so that Width and Height already hold the new size when the
    // definition reads them.
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // The help window follows the control's size.
    if (winType_ && HandleAllocated() && !ComponentState().Contains(csDesigning))
        UpdateWinDefinition();
}

void TEmbeddedHtmlHelp::Paint() {
    // Draws only in the form designer; at run time the help window covers the area.
    if (!canvas_ || !ComponentState().Contains(csDesigning)) return;
    TRect r = GetClientRect();
    if (TCustomForm* f = GetParentForm(this)) canvas_->Font()->Assign(f->Font());
    canvas_->Brush()->SetStyle(bsClear);
    RECT rr = r;
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawText(canvas_->Handle(), "HH", 2, &rr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Takes notifications that carry the id set in def_.idNotify and passes all others to the
// inherited handler. The code in the header decides which larger structure the pointer really
// refers to, so it must be checked before each cast. A null address reaches the event as an empty
// string.
void TEmbeddedHtmlHelp::WMNotify(TWMNotify& Message) {
    if (Message.IDCtrl != UINT(WM_USER + 1) || !Message.NMHdr) {
        Inherited(Message);
        return;
    }
    NMHDR* h = Message.NMHdr;
    if (h->code == HHN_NAVCOMPLETE) {
        auto* n = reinterpret_cast<HHNNAVCOMPLETE*>(h);
        if (OnNavComplete) OnNavComplete(this, n->pszUrl ? n->pszUrl : "");
    } else if (h->code == HHN_TRACK) {
        auto* t = reinterpret_cast<HHNTRACK*>(h);
        // Expanding or contracting calls for a fresh definition. It is posted rather than done at
        // once, so that HH is not called again from within its own notification.
        if (t->idAction == HHACT_EXPAND || t->idAction == HHACT_CONTRACT)
            PostMessage(Handle(), WM_USER + 2, 0, 0);
        if (OnTrack) OnTrack(this, t->idAction, t->pszCurUrl ? t->pszCurUrl : "");
    }
}

void TEmbeddedHtmlHelp::WMUpdateDefinition(TMessage&) {
    UpdateWinDefinition();
}

// ---- THtmlHelpBridge ------------------------------------------------------------------

const TPropTable& THtmlHelpBridge::StaticPropTable() {
    using B = THtmlHelpBridge;
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&B::ChmFile, &B::SetChmFile>("ChmFile"),
         PublishedProp<&B::ContextWindow, &B::SetContextWindow>("ContextWindow")}};
    return t;
}

// Takes over the application's help handler at run time and leaves it alone in the designer. The
// lambda holds this object's address, so the destructor must put the old handler back. With
// several bridges, destroy them in reverse order of creation, since each restores the handler it
// found.
THtmlHelpBridge::THtmlHelpBridge(TComponent* AOwner) : TComponent(AOwner) {
    if (ComponentState().Contains(csDesigning)) return;
    saved_ = Application->OnHelp;
    Application->OnHelp = [this](Word Command, NativeInt Data, bool& CallHelp) {
        return HelpHook(Command, Data, CallHelp);
    };
    installed_ = true;
}

THtmlHelpBridge::~THtmlHelpBridge() {
    // installed_ is set only when the constructor took the handler over, so a design-time instance
    // does not overwrite OnHelp with an empty saved_.
    if (installed_) Application->OnHelp = saved_;
}

void THtmlHelpBridge::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Clears the link when the window type is destroyed, so that HelpHook falls back to the plain
    // file path.
    if (Operation == opRemove && AComponent == contextWindow_) contextWindow_ = nullptr;
}

void THtmlHelpBridge::SetContextWindow(THtmlHelpWindowType* v) {
    if (contextWindow_) contextWindow_->RemoveFreeNotification(this);
    contextWindow_ = v;
    if (v) v->FreeNotification(this);
}

// Answers HELP_CONTEXT and HELP_CONTEXTPOPUP alike by opening the topic through HH, and clears
// CallHelp so the application does not process the request a second time. Other commands set
// CallHelp and go on to the default handling. The saved handler is not called from here.
bool THtmlHelpBridge::HelpHook(Word Command, NativeInt Data, bool& CallHelp) {
    AnsiString path = chmFile_;
    TCustomForm* main = Application->MainForm();
    if (contextWindow_) {
        path += ">" + contextWindow_->WinType();
        // The main form is looked up on each request because it may not exist when the bridge is
        // created. The owner must be set before Refresh, which reads its handle into the
        // definition.
        contextWindow_->SetOwnerWindow(main);
        contextWindow_->Refresh();
    }
    if (Command == HELP_CONTEXT || Command == HELP_CONTEXTPOPUP) {
        HH(main ? main->Handle() : nullptr, path.c_str(), HH_HELP_CONTEXT, uintptr_t(Data));
        CallHelp = false;
    } else {
        CallHelp = true;
    }
    return true;
}
