// The HTML Help components: THtmlHelpGateway (topics, context ids, text pop-ups),
// THtmlHelpWindowType (a named window type registered lazily with the viewer: setters mark it
// modified, Refresh sends it), TEmbeddedHtmlHelp (a control holding a tri-pane help window)
// and THtmlHelpBridge (the application's help requests sent to the viewer). A help path is the
// CHM file, optionally followed by ">" and a window type name; a file inside a CHM is written
// CHM file + "::/" + its inner path.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "views/HtmlHelp.h"

// The inline setters only store their value, so changing a file, URL or window type makes no
// viewer call by itself. SetParentWindow differs: it also reads a handle from the control.
class THtmlHelpGateway : public TComponent {
public:
    ZV_COMPONENT(THtmlHelpGateway, TComponent)
    ZV_PUBLISHED()
    explicit THtmlHelpGateway(TComponent* AOwner) : TComponent(AOwner) {}
    const AnsiString& ChmFile() const { return chmFile_; }
    void SetChmFile(const AnsiString& v) { chmFile_ = v; }
    const AnsiString& Url() const { return url_; }
    void SetUrl(const AnsiString& v) { url_ = v; }
    // Fixed answer with no setter: a gateway never reports itself as tri-pane, whatever window
    // type name it holds.
    bool TriPane() const { return false; }
    const AnsiString& WindowType() const { return windowType_; }
    void SetWindowType(const AnsiString& v) { windowType_ = v; }
    TWinControl* ParentWindow() const { return parentWindow_; }
    // Takes the window's handle now (0 for nil).
    void SetParentWindow(TWinControl* v);
    int PopupXOffset() const { return popupX_; }
    void SetPopupXOffset(int v) { popupX_ = v; }
    int PopupYOffset() const { return popupY_; }
    void SetPopupYOffset(int v) { popupY_ = v; }
    void DisplayTopic(const AnsiString& Topic);
    void DisplayContext(int Id);
    void TextPopup(const AnsiString& Text);

private:
    AnsiString Path(const AnsiString& File) const;
    AnsiString chmFile_, url_, windowType_;
    TWinControl* parentWindow_ = nullptr;
    HWND parentHandle_ = nullptr;
    int popupX_ = 10, popupY_ = 10;
};

// Text lives in AnsiString fields, while def_ is the viewer's structure, whose const char* members
// own nothing. Whatever those members point at must stay alive and unmoved while def_ is in use,
// so text behind such a pointer must not be reassigned without setting the pointer anew.
class THtmlHelpWindowType : public TComponent {
public:
    ZV_COMPONENT(THtmlHelpWindowType, TComponent)
    ZV_PUBLISHED()
    explicit THtmlHelpWindowType(TComponent* AOwner);
    ~THtmlHelpWindowType() override;

    const AnsiString& WinType() const { return winType_; }
    void SetWinType(const AnsiString& v);
    // Returns a copy, and an absent name comes back as an empty string: building a string from a
    // null pointer is undefined, hence the test.
    AnsiString FullWinType() const { return def_.pszType ? def_.pszType : ""; }
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& v);
    const AnsiString& TocFile() const { return tocFile_; }
    void SetTocFile(const AnsiString& v);
    const AnsiString& IndexFile() const { return indexFile_; }
    void SetIndexFile(const AnsiString& v);
    const AnsiString& ChmFile() const { return chmFile_; }
    void SetChmFile(const AnsiString& v);
    const AnsiString& HomeFile() const { return homeFile_; }
    void SetHomeFile(const AnsiString& v);
    int WinPosLeft() const { return def_.rcWindowPos.Left; }
    void SetWinPosLeft(int v);
    int WinPosTop() const { return def_.rcWindowPos.Top; }
    void SetWinPosTop(int v);
    int WinPosWidth();
    void SetWinPosWidth(int v);
    int WinPosHeight();
    void SetWinPosHeight(int v);
    // The tab, toolbar, pane and sync getters answer from bool fields, not by decoding
    // def_.fsWinProperties. A field and its property bit are therefore two places to keep in step.
    bool SearchTab() const { return searchTab_; }
    void SetSearchTab(bool v);
    bool IndexTab() const { return indexTab_; }
    void SetIndexTab(bool v);
    bool TocTab() const { return tocTab_; }
    void SetTocTab(bool v);
    bool ToolBar() const { return toolBar_; }
    void SetToolBar(bool v);
    bool TriPane() const { return triPane_; }
    void SetTriPane(bool v);
    bool AutoSync() const { return autoSync_; }
    void SetAutoSync(bool v);
    DWORD Buttons() const { return def_.fsToolBarFlags; }
    void SetButtons(DWORD v);
    // The viewer's bit means "no text", so the answer is inverted: fsWinProperties 0x60 contains
    // 0x40 and gives false, 0x20 alone gives true. No bool field stands behind this property.
    bool ButtonsText() const { return !(def_.fsWinProperties & HHWIN_PROP_NOTB_TEXT); }
    void SetButtonsText(bool v);
    // The four jump properties share one array and one setter: slots 0 and 1 hold the texts, 2 and
    // 3 the URLs. A button's URL is thus two slots past its text, so jump_[1] goes with jump_[3].
    const AnsiString& Jump1Text() const { return jump_[0]; }
    void SetJump1Text(const AnsiString& v) { SetJump(0, v); }
    const AnsiString& Jump2Text() const { return jump_[1]; }
    void SetJump2Text(const AnsiString& v) { SetJump(1, v); }
    const AnsiString& Jump1Url() const { return jump_[2]; }
    void SetJump1Url(const AnsiString& v) { SetJump(2, v); }
    const AnsiString& Jump2Url() const { return jump_[3]; }
    void SetJump2Url(const AnsiString& v) { SetJump(3, v); }
    TWinControl* OwnerWindow() const { return ownerWindow_; }
    void SetOwnerWindow(TWinControl* v);

    bool Modified() const { return modified_; }
    const HH_WinType& Definition() const { return def_; }
    uintptr_t Cookie() const { return cookie_; }

    void Refresh();
    // The help window's handle from the viewer's definition (0 when the query fails).
    HWND GET_WIN_TYPE();
    HWND GetWndByName(const AnsiString& Name, PHH_WinType* WinType);
    bool Visible();
    void Show();
    void Hide();
    // Asks through GET_WIN_TYPE on each call instead of returning a kept handle, so two calls may
    // give different answers. Keep the result in a local variable where one consistent handle is
    // needed.
    HWND hwndHelp() { return GET_WIN_TYPE(); }
    // A copy of the viewer's current definition (zeros when the query fails).
    HH_WinType InfoWinType();
    int getlastError(WideString& Description);
    void Redraw() {}

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void Derive();
    // A polarity argument is needed because the viewer's property bits are mixed:
    // HHWIN_PROP_TRI_PANE (0x20) turns a feature on, while HHWIN_PROP_NO_TOOLBAR (0x8000) turns
    // one off and must be clear when the feature is wanted.
    void SetFlag(bool& Field, bool Value, DWORD Bit, bool SetWhenTrue);
    void SetJump(int Index, const AnsiString& v);
    HH_WinType def_;
    // Starts true, so a new window type counts as not yet sent even before a setter is called.
    bool modified_ = true;
    uintptr_t cookie_ = 0;
    AnsiString winType_, fullType_, caption_, tocFile_, indexFile_, chmFile_, homeFile_;
    AnsiString jump_[4];
    bool searchTab_ = false, indexTab_ = true, tocTab_ = true, toolBar_ = false, triPane_ = false,
         autoSync_ = false;
    TWinControl* ownerWindow_ = nullptr;
};

using TNavCompleteEvent = std::function<void(TObject* Sender, const AnsiString& Url)>;
using THtmlHelpTrackEvent =
    std::function<void(TObject* Sender, int Action, const AnsiString& CurrentUrl)>;

// Most properties here have no storage of their own and pass straight through to winType_. They
// dereference it unchecked, so the object must exist before a property is read or written,
// including while a form is being loaded.
class TEmbeddedHtmlHelp : public TCustomControl {
public:
    ZV_COMPONENT(TEmbeddedHtmlHelp, TCustomControl)
    ZV_MESSAGES(TEmbeddedHtmlHelp, TCustomControl)
    ZV_PUBLISHED()
    explicit TEmbeddedHtmlHelp(TComponent* AOwner);
    ~TEmbeddedHtmlHelp() override;
    THtmlHelpWindowType* WindowType() const { return winType_; }
    AnsiString WinType() const { return winType_->WinType(); }
    void SetWinType(const AnsiString& v) { winType_->SetWinType(v); }
    AnsiString ChmFile() const { return winType_->ChmFile(); }
    void SetChmFile(const AnsiString& v) { winType_->SetChmFile(v); }
    // The contents, index and home files are answered from the control's own strings, whereas
    // ChmFile and WinType come from winType_. Reading TocFile here and on WindowType() therefore
    // consults two different fields.
    const AnsiString& TocFile() const { return toc_; }
    void SetTocFile(const AnsiString& v);
    const AnsiString& IndexFile() const { return index_; }
    void SetIndexFile(const AnsiString& v);
    const AnsiString& HomeFile() const { return home_; }
    void SetHomeFile(const AnsiString& v);
    const AnsiString& Password() const { return password_; }
    void SetPassword(const AnsiString& v) { password_ = v; }
    const AnsiString& UserID() const { return userId_; }
    void SetUserID(const AnsiString& v) { userId_ = v; }
    // A button flag: bit Bit of the window type's Buttons.
    bool ButtonBit(int Bit) const { return winType_->Buttons() & (1u << Bit); }
    // Bit is a position, not a mask: 11 stands for 1u << 11, which is 0x800. It must lie in 0 to
    // 31, since a wider shift of a 32-bit value is undefined.
    void SetButtonBit(int Bit, bool v);
    // The positions used from here on are those of the HHWIN_BUTTON_ constants and must stay equal
    // to them. With Buttons() at 0x42, bits 1 and 6 are set, so ExpandButton and HomeButton are
    // true and BackButton (0x04) is false.
    bool ExpandButton() const { return ButtonBit(1); }
    void SetExpandButton(bool v) { SetButtonBit(1, v); }
    bool BackButton() const { return ButtonBit(2); }
    void SetBackButton(bool v) { SetButtonBit(2, v); }
    bool ForwardButton() const { return ButtonBit(3); }
    void SetForwardButton(bool v) { SetButtonBit(3, v); }
    bool StopButton() const { return ButtonBit(4); }
    void SetStopButton(bool v) { SetButtonBit(4, v); }
    bool RefreshButton() const { return ButtonBit(5); }
    void SetRefreshButton(bool v) { SetButtonBit(5, v); }
    bool HomeButton() const { return ButtonBit(6); }
    void SetHomeButton(bool v) { SetButtonBit(6, v); }
    bool SyncButton() const { return ButtonBit(11); }
    void SetSyncButton(bool v) { SetButtonBit(11, v); }
    bool OptionsButton() const { return ButtonBit(12); }
    void SetOptionsButton(bool v) { SetButtonBit(12, v); }
    bool PrintButton() const { return ButtonBit(13); }
    void SetPrintButton(bool v) { SetButtonBit(13, v); }
    // This flag is only the button's toolbar bit. The control has no accessors for the button's
    // text and URL; they are set through WindowType().
    bool Jump1Button() const { return ButtonBit(18); }
    void SetJump1Button(bool v) { SetButtonBit(18, v); }
    bool Jump2Button() const { return ButtonBit(19); }
    void SetJump2Button(bool v) { SetButtonBit(19, v); }
    bool ZoomButton() const { return ButtonBit(20); }
    void SetZoomButton(bool v) { SetButtonBit(20, v); }
    bool ButtonsText() const { return winType_->ButtonsText(); }
    void SetButtonsText(bool v) { winType_->SetButtonsText(v); }
    AnsiString Caption() const { return winType_->Caption(); }
    void SetCaption(const AnsiString& v) { winType_->SetCaption(v); }
    bool TriPane() const { return winType_->TriPane(); }
    void SetTriPane(bool v) { winType_->SetTriPane(v); }
    bool ToolBar() const { return winType_->ToolBar(); }
    void SetToolBar(bool v) { winType_->SetToolBar(v); }
    bool AutoSync() const { return winType_->AutoSync(); }
    void SetAutoSync(bool v) { winType_->SetAutoSync(v); }
    bool SearchTab() const { return winType_->SearchTab(); }
    void SetSearchTab(bool v) { winType_->SetSearchTab(v); }
    bool IndexTab() const { return winType_->IndexTab(); }
    void SetIndexTab(bool v) { winType_->SetIndexTab(v); }
    bool TocTab() const { return winType_->TocTab(); }
    void SetTocTab(bool v) { winType_->SetTocTab(v); }
    // Both events are std::function objects that start empty, and calling an empty one throws, so
    // test them before each call.
    TNavCompleteEvent OnNavComplete;
    THtmlHelpTrackEvent OnTrack;

    void DisplayTopic(const AnsiString& Topic);
    void DisplayChm();
    void DisplayUrl(const AnsiString& Url);
    void DisplayContext(int Id);
    void UpdateWinDefinition();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

protected:
    void Paint() override;
    // The viewer reports through WM_NOTIFY. HHNNAVCOMPLETE and HHNTRACK both begin with an NMHDR,
    // so the code in that header has to be checked before the pointer is cast to either larger
    // structure.
    void WMNotify(TWMNotify& Message);
    void WMUpdateDefinition(TMessage& Message);

private:
    AnsiString Inner(const AnsiString& Path) const;
    THtmlHelpWindowType* winType_ = nullptr;
    AnsiString toc_, index_, home_, password_, userId_;
};

class THtmlHelpBridge : public TComponent {
public:
    ZV_COMPONENT(THtmlHelpBridge, TComponent)
    ZV_PUBLISHED()
    explicit THtmlHelpBridge(TComponent* AOwner);
    ~THtmlHelpBridge() override;
    const AnsiString& ChmFile() const { return chmFile_; }
    void SetChmFile(const AnsiString& v) { chmFile_ = v; }
    THtmlHelpWindowType* ContextWindow() const { return contextWindow_; }
    void SetContextWindow(THtmlHelpWindowType* v);
    bool HelpHook(Word Command, NativeInt Data, bool& CallHelp);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    AnsiString chmFile_;
    THtmlHelpWindowType* contextWindow_ = nullptr;
    THelpEvent saved_;
    // A separate flag is useful because an empty saved_ alone could mean either that nothing was
    // installed or that there was no earlier handler to keep.
    bool installed_ = false;
};
