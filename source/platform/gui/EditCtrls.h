// The edit controls: the platform's "EDIT" window class and the control classes over it
// (TCustomEdit, TEdit, TCustomMemo, TMemo).
//
// The "EDIT" class keeps its text in the window: a buffer of 1251 characters, lines broken
// by CR LF (and, with word wrap, softly at the formatting rectangle's width), a selection
// from an anchor to the caret, one level of undo, a text limit and the modified flag. It
// answers the EM_* messages, WM_SETTEXT/WM_GETTEXT, WM_COPY/WM_CUT/WM_PASTE/WM_CLEAR/
// WM_UNDO through the clipboard (CF_TEXT), the keys (arrows, Home, End, Page Up/Down with
// Shift selecting and Ctrl moving by words or to the ends; Delete, Backspace, Ctrl+A,
// Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Ctrl+Insert, Shift+Insert, Shift+Delete) and the mouse
// (a press places the caret, a drag or Shift selects, a double click selects a word). It
// tells its parent of changes with WM_COMMAND (EN_UPDATE, EN_CHANGE, EN_MAXTEXT,
// EN_SETFOCUS, EN_KILLFOCUS; EN_CHANGE after WM_SETTEXT only when single-line) and asks it
// for colours with WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only or disabled). A
// refused key or paste beeps. Styles: ES_MULTILINE, ES_AUTOHSCROLL (without it a
// multi-line edit wraps words and a single-line edit refuses text wider than its
// rectangle), ES_UPPERCASE, ES_LOWERCASE, ES_PASSWORD (single-line only), ES_NOHIDESEL,
// ES_READONLY, ES_NUMBER, ES_CENTER, ES_RIGHT. WM_PAINT paints into the DC in WPARAM when
// one is given (the control classes paint that way), else between BeginPaint and EndPaint:
// background, text, the selection in highlight colours while focused (always with
// ES_NOHIDESEL) and the caret while it shows. Characters are measured with the font's
// advances (GetCharWidth32) and drawn with the same advances.
#pragma once

#include "platform/classes/Strings.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Gdi.h"

// Registers the "EDIT" class once (the control classes do it before their first window).
void RegisterEditClass();

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
using enum TEditCharCase;
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
using enum TScrollStyle;

class TCustomEdit : public TWinControl {
public:
    ZV_COMPONENT(TCustomEdit, TWinControl)
    ZV_MESSAGES(TCustomEdit, TWinControl)
    ZV_PUBLISHED()
    explicit TCustomEdit(TComponent* AOwner);
    ~TCustomEdit() override;

    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool v) { autoSelect_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase v);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool OEMConvert() const { return oemConvert_; }
    void SetOEMConvert(bool v);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    // Modified is the window's flag (EM_GETMODIFY) while there is a window.
    bool Modified() const;
    void SetModified(bool v);
    bool CanUndo() const;

    // The selection (character positions from 0); the window is made when needed.
    int SelStart();
    void SetSelStart(int v);
    int SelLength();
    void SetSelLength(int v);
    AnsiString SelText();
    void SetSelText(const AnsiString& v);
    int GetSelTextBuf(char* Buffer, int BufSize);
    void SetSelTextBuf(const char* Buffer);

    void Clear();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Undo();
    void ClearUndo();
    void SelectAll();

    TNotifyEvent OnChange;

protected:
    // The window's text through WM_GETTEXT (the text is the window's, not its title).
    AnsiString GetText() const override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void PaintWindow(HDC DC) override;
    void WMKeyDown(TMessage& Message);  // and WM_SYSKEYDOWN
    void CNCommand(TWMCommand& Message);
    void CNCtlColor(TWMCtlColor& Message);  // CN_CTLCOLOREDIT and CN_CTLCOLORSTATIC
    void CMTextChanged(TMessage& Message);
    void CMFontChanged(TMessage& Message);
    // The text changed (the window's EN_CHANGE; a memo's Text set too).
    virtual void Change();
    void DoEnter() override;
    // Sets the height from the font when AutoSize is on (single-line edits).
    void AdjustHeight();
    // The pending character of a key that KeyDown cleared is dropped (see WMKeyDown).
    void KillPendingChar();
    bool IsMultiLine() const;

    bool autoSelect_ = true, autoSize_ = true, hideSelection_ = true, oemConvert_ = false,
         readOnly_ = false, creating_ = false;
    TFormBorderStyle borderStyle_ = bsSingle;
    TEditCharCase charCase_ = ecNormal;
    int maxLength_ = 0;
    char passwordChar_ = 0;
    mutable bool modified_ = false;  // kept while there is no window
    HBRUSH brush_ = nullptr;         // the background of the window's paint, in Color
    TColor brushColor_ = clNone;
};

class TEdit : public TCustomEdit {
public:
    ZV_COMPONENT(TEdit, TCustomEdit)
    using TCustomEdit::TCustomEdit;
};

class TCustomMemo;

// TMemo.Lines: the displayed lines of the memo (with word wrap, the wrapped ones) through
// the window's line messages; a last empty line is not counted. Text is the memo's text, so
// that saving and loading keep it as it is; Add and Insert end the new line with CR LF.
class TMemoStrings : public TStrings {
public:
    ZV_CLASS(TMemoStrings, TStrings)
    explicit TMemoStrings(TCustomMemo* Memo) : memo_(Memo) {}
    void Clear() override;
    void Delete(Integer Index) override;
    void Insert(Integer Index, const AnsiString& S) override;

protected:
    AnsiString Get(Integer Index) const override;
    Integer GetCount() const override;
    void Put(Integer Index, const AnsiString& S) override;
    AnsiString GetTextStr() const override;
    void SetTextStr(const AnsiString& Value) override;

private:
    LRESULT Send(UINT Msg, WPARAM WParam, LPARAM LParam) const;
    TCustomMemo* memo_;
};

class TCustomMemo : public TCustomEdit {
public:
    ZV_COMPONENT(TCustomMemo, TCustomEdit)
    ZV_MESSAGES(TCustomMemo, TCustomEdit)
    ZV_PUBLISHED()
    explicit TCustomMemo(TComponent* AOwner);
    ~TCustomMemo() override;

    TStrings* Lines() const { return lines_.get(); }
    void SetLines(const TStrings* v) { lines_->Assign(v); }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool v) { wantReturns_ = v; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool v) { wantTabs_ = v; }
    // The caret as column (X) and line (Y) of the displayed lines.
    TPoint CaretPos();
    void SetCaretPos(TPoint v);

protected:
    void CreateParams(TCreateParams& Params) override;
    void WMGetDlgCode(TMessage& Message);
    void KeyPress(char& Key) override;

private:
    std::unique_ptr<TMemoStrings> lines_;
    bool wordWrap_ = true, wantReturns_ = true, wantTabs_ = false;
    TScrollStyle scrollBars_ = ssNone;
};

class TMemo : public TCustomMemo {
public:
    ZV_COMPONENT(TMemo, TCustomMemo)
    using TCustomMemo::TCustomMemo;
};
