// TShellTray: an icon in the notification area with a tooltip, a balloon text, a popup menu
// and a notification event. The icon's record names the control's own window, id 1, and the
// callback message WM_USER + 1; the tip is ShellHint cut to 127 characters, and with InfoTime
// not 0 the balloon is InfoText cut to 255 and its title InfoTitle cut to 63. A failed shell
// call leaves Active false.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ShellApi.h"

using TOnShellNotify = std::function<void(TComponent* Sender, int Message)>;

constexpr UINT WM_SHELLTRAY = WM_USER + 1;

class TShellTray : public TCustomControl {
public:
    ZV_COMPONENT(TShellTray, TCustomControl)
    ZV_MESSAGES(TShellTray, TCustomControl)
    ZV_PUBLISHED()
    explicit TShellTray(TComponent* AOwner);
    ~TShellTray() override;
    bool DoPopup() const { return doPopup_; }
    void SetDoPopup(bool v) { doPopup_ = v; }
    const AnsiString& ShellHint() const { return shellHint_; }
    void SetShellHint(const AnsiString& v);
    bool Active() const { return active_; }
    void SetActive(bool v);
    TIcon* Icon() const { return icon_.get(); }
    // Copies the icon; nil gives the system's Windows logo.
    void SetIcon(TIcon* v);
    const AnsiString& InfoText() const { return infoText_; }
    void SetInfoText(const AnsiString& v) { infoText_ = v; }
    const AnsiString& InfoTitle() const { return infoTitle_; }
    void SetInfoTitle(const AnsiString& v) { infoTitle_ = v; }
    int InfoTime() const { return infoTime_; }
    void SetInfoTime(int v) { infoTime_ = v; }
    TOnShellNotify OnShellNotify;

    bool Register();
    void UnRegister();
    void Update() override;
    void Prepare();
    UINT GetFlags() const;
    const NOTIFYICONDATA* GetNotifyData() const { return &data_; }

protected:
    void Loaded() override;
    void Paint() override;
    void WMSize(TMessage& Message);
    void WMShellTray(TMessage& Message);

private:
    bool doPopup_ = true, active_ = false;
    AnsiString shellHint_, infoText_, infoTitle_;
    int infoTime_ = 0;
    std::unique_ptr<TIcon> icon_;
    NOTIFYICONDATA data_;
    bool sizing_ = false;
};
