/*
 * Keeps one notification-area icon in step with a control's properties. Prepare fills the record
 * data_ from the properties, and Register, UnRegister and Update hand that record to
 * Shell_NotifyIcon, so Prepare has to run before them. While the component is loading, the Active
 * and ShellHint setters only store their values, and Loaded then adds the icon if it was asked
 * for. Shell events come back as WM_SHELLTRAY messages and end in the popup menu or in
 * OnShellNotify.
 */
#include "views/WinShell.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/os/MessageLoop.h"

namespace {
void CopyCut(char* To, size_t Room, const AnsiString& From) {
    // Room counts the terminating zero: with Room 64, a text of 70 bytes gives 63 bytes and the
    // zero in To[63].
    size_t n = std::min(From.size(), Room - 1);
    memcpy(To, From.data(), n);
    To[n] = 0;
}
}  // namespace

const TPropTable& TShellTray::StaticPropTable() {
    using T = TShellTray;
    static const TPropTable t{&TCustomControl::StaticPropTable(),
                              {PublishedProp<&T::Active, &T::SetActive>("Active", 0),
                               PublishedProp<&T::DoPopup, &T::SetDoPopup>("DoPopup", 1),
                               PublishedProp<&T::InfoText, &T::SetInfoText>("InfoText"),
                               PublishedProp<&T::InfoTime, &T::SetInfoTime>("InfoTime", 0),
                               PublishedProp<&T::InfoTitle, &T::SetInfoTitle>("InfoTitle"),
                               PublishedProp<&T::ShellHint, &T::SetShellHint>("ShellHint")}};
    return t;
}

const TMessageTable& TShellTray::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {OnMessage<&TShellTray::WMSize>(WM_SIZE),
                                      OnMessage<&TShellTray::WMShellTray>(WM_SHELLTRAY)});
    return table;
}

TShellTray::TShellTray(TComponent* AOwner)
    : TCustomControl(AOwner), icon_(std::make_unique<TIcon>()) {
    icon_->SetHandle(LoadIcon(nullptr, IDI_WINLOGO));
    SetBounds(0, 0, 32, 32);
    SetVisible(false);
}

TShellTray::~TShellTray() {
    if (active_) Shell_NotifyIcon(NIM_DELETE, &data_);
    active_ = false;
}

UINT TShellTray::GetFlags() const {
    // The balloon flag depends on the same condition under which Prepare fills the balloon fields,
    // so the two must change together.
    return NIF_MESSAGE | NIF_ICON | NIF_TIP | (infoTime_ != 0 ? NIF_INFO : 0);
}

void TShellTray::Prepare() {
    // Starting from an empty record drops an earlier balloon's text once InfoTime is back to 0.
    data_ = NOTIFYICONDATA{};
    data_.hWnd = Handle();
    data_.uID = 1;
    data_.uFlags = GetFlags();
    data_.uCallbackMessage = WM_SHELLTRAY;
    data_.hIcon = icon_->Handle();
    CopyCut(data_.szTip, 128, shellHint_);
    if (infoTime_ != 0) {
        CopyCut(data_.szInfo, 256, infoText_);
        CopyCut(data_.szInfoTitle, 64, infoTitle_);
        data_.dwInfoFlags = NIIF_INFO;
        data_.uTimeout = UINT(infoTime_);
    }
}

bool TShellTray::Register() {
    active_ = Shell_NotifyIcon(NIM_ADD, &data_);
    return active_;
}

void TShellTray::UnRegister() {
    Shell_NotifyIcon(NIM_DELETE, &data_);
    active_ = false;
}

void TShellTray::Update() {
    active_ = Shell_NotifyIcon(NIM_MODIFY, &data_);
}

void TShellTray::Loaded() {
    TCustomControl::Loaded();
    Prepare();
    // Here active_ is still the wish stored while loading; Register replaces it with the shell's
    // answer.
    if (active_) Register();
}

void TShellTray::SetActive(bool v) {
    if (ComponentState().Contains(csLoading)) {
        active_ = v;
        return;
    }
    if (v == active_) return;
    Prepare();
    if (v)
        Register();
    else
        UnRegister();
}

void TShellTray::SetIcon(TIcon* v) {
    if (v && !v->Empty())
        icon_->Assign(v);
    else
        icon_->SetHandle(LoadIcon(nullptr, IDI_WINLOGO));
    if (ComponentState().Contains(csDesigning)) Invalidate();
    // The record holds a copy of the icon's handle, so it is refilled after each change, even
    // while no icon is shown.
    Prepare();
    if (active_) Update();
}

void TShellTray::SetShellHint(const AnsiString& v) {
    if (ComponentState().Contains(csLoading)) {
        shellHint_ = v;
        return;
    }
    if (v == shellHint_) return;
    shellHint_ = v;
    Prepare();
    if (active_) Update();
}

void TShellTray::WMSize(TMessage& Message) {
    Inherited(Message);
    // Any resizing makes it 34 x 34.
    if (sizing_ || (Width() == 34 && Height() == 34)) return;
    // SetBounds can bring WM_SIZE back into this method; the flag makes that nested call return
    // early.
    sizing_ = true;
    SetBounds(Left(), Top(), 34, 34);
    sizing_ = false;
}

void TShellTray::WMShellTray(TMessage& Message) {
    int code = int(Message.LParam);
    TPopupMenu* menu = PopupMenu();
    // A right-button release that opens the menu is not passed on to OnShellNotify.
    if (doPopup_ && menu && code == int(WM_RBUTTONUP)) {
        // Without a foreground window of this program, the menu would stay open when the user
        // clicks elsewhere.
        if (auto* form = dynamic_cast<TCustomForm*>(Owner())) SetForegroundWindow(form->Handle());
        POINT p{};
        GetCursorPos(&p);
        menu->SetPopupComponent(this);
        menu->Popup(p.X, p.Y);
        return;
    }
    if (OnShellNotify) OnShellNotify(this, code);
}

void TShellTray::Paint() {
    if (!canvas_ || !ComponentState().Contains(csDesigning)) return;
    TRect r = GetClientRect();
    canvas_->Brush()->SetColor(clBtnFace);
    canvas_->FillRect(r);
    RECT e = r;
    DrawEdge(canvas_->Handle(), &e, EDGE_RAISED, BF_RECT);
    DrawIcon(canvas_->Handle(), 1, 1, icon_->Handle());
}
