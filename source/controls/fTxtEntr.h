// fTxtEntr: the text viewing and entry dialog.
//
// The form "dl_EnterText" (modal scripts answer it by that name) shows a long text in a memo
// with loading and saving, search (Ctrl+F, F3), a quick search line that selects the first
// match as it is typed (red when there is none), case conversion, word wrap, a font choice
// and printing. One shared instance (EnterTextDialog) keeps the last search text and options;
// it is freed at unit unload or when the application goes, whichever comes first. The memo
// font is kept by the form saver's "Default" stream as the 44-byte font record.
#pragma once

#include "controls/BrxCtrls.h"
#include "controls/uFindTxt.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Menus.h"

class Tdl_EnterText : public TForm {
public:
    ZV_CLASS(Tdl_EnterText, TForm)
    explicit Tdl_EnterText(TComponent* AOwner);
    ~Tdl_EnterText() override;

    TMemo* mText;
    TPanel* pTop;
    TSpeedButton* sbOk;
    TSpeedButton* sbLoad;
    TSpeedButton* sbSave;
    TSpeedButton* sbFind;
    TSpeedButton* sbFont;
    TSpeedButton* sbWordWrap;
    TSpeedButton* sbFormat;
    TSpeedButton* sbPrint;
    TEdit* eInc;
    TFormSaver* fs;
    TOpenDialog* dl_Load;
    TSaveDialog* dl_Save;
    TFontDialog* dl_Font;
    TPopupMenu* pmFormat;
    TMenuItem* mnuEdit_LCase;
    TMenuItem* mnuEdit_UCase;
    TPrintDialog* PrintDlg;

    static constexpr const char FileFilter[] =
        "Text Files (*.txt)|*.txt|SQL Script (*.sql)|*.sql|Any Files|*.*";

    // Shows the dialog modally with Caption; whether OK was chosen.
    bool Execute(const AnsiString& Caption, bool ReadOnly);
    AnsiString Text() const { return mText->Text(); }
    void SetText(const AnsiString& v) { mText->SetText(v); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    // Selects the next match of Text after the memo's selection (FindStrInText over the
    // memo's lines).
    bool FindText(const AnsiString& Text, TSearchOptions Options);
    const AnsiString& LastSearch() const { return lastText_; }
    TSearchOptions LastOptions() const { return lastOptions_; }

    void sbOkClick(TObject* Sender);
    void sbLoadClick(TObject* Sender);
    void sbSaveClick(TObject* Sender);
    void sbFindClick(TObject* Sender);
    void sbFontClick(TObject* Sender);
    void sbWordWrapClick(TObject* Sender);
    void sbFormatClick(TObject* Sender);
    void sbPrintClick(TObject* Sender);
    void mnuEdit_CaseClick(TObject* Sender);
    void mnuEdit_SelectAllClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void mTextKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void mTextKeyPress(TObject* Sender, char& Key);
    void eIncChange(TObject* Sender);
    void NewIncSearch(char Key);
    void IncSearch();
    void fsLoadForm(TObject* Sender, TRegistryStream* Stream);
    void fsSaveForm(TObject* Sender, TRegistryStream* Stream);

private:
    bool readOnly_ = false;
    AnsiString lastText_;
    TSearchOptions lastOptions_;
};

// The shared dialog (made without owner on first use).
Tdl_EnterText* EnterTextDialog();

void fTxtEntr_Done();
