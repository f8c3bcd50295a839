// fInputStr: the one-line input box (with an optional edit mask) and the password form that
// asks twice.
//
// The box is the form "frmInputStr" (client 352 x 101, centred on the screen): the prompt
// lPrompt, the masked edit eStr, and the buttons bOK ("OK", default) and bCancel ("Cancel",
// cancel). Modal scripts answer it by that name. InputStr, InputMaskStr and InputStrDef use
// one shared box, made on first use and freed at unload (or when the application goes,
// whichever comes first); NewPasswordForm makes a box of its own that the caller frees.
// Cancel answers false (InputStrDef: the default) and leaves the caller's value.
#pragma once

#include "platform/gui/Forms.h"
#include "platform/gui/MaskEdit.h"
#include "platform/gui/StdCtrls.h"

class TfrmInputStr : public TForm {
public:
    ZV_CLASS(TfrmInputStr, TForm)
    explicit TfrmInputStr(TComponent* AOwner);

    TLabel* lPrompt;
    TButton* bOK;
    TButton* bCancel;
    TMaskEdit* eStr;
    // The confirmation edit of a password form (nil in the plain box).
    TMaskEdit* eConfirm = nullptr;

    void Init(const AnsiString& Caption, const AnsiString& Prompt, const AnsiString& Mask);
    // The edit gets Value and the focus; on OK Value takes the edit's text.
    bool Execute(AnsiString& Value);

    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormDblClick(TObject* Sender);
    void eStrChange(TObject* Sender);
    // The size limits the first show fixes (the box resizes only horizontally).
    void FixSizeLimits();
    int MinimumWidth();

protected:
    void DoShow() override;

private:
    bool mismatchShown_ = false;
};

// The shared box (made on first use).
TfrmInputStr* InputStrForm();
bool InputMaskStr(const AnsiString& Caption, const AnsiString& Prompt, const AnsiString& Mask,
                  AnsiString& Value);
bool InputStr(const AnsiString& Caption, const AnsiString& Prompt, AnsiString& Value);
AnsiString InputStrDef(const AnsiString& Caption, const AnsiString& Prompt,
                       const AnsiString& Default);

// A new password form (the caller's): two edits showing "*", OK refused while they differ.
TfrmInputStr* NewPasswordForm(const AnsiString& Caption, const AnsiString& Prompt);
// Value in the first edit, the confirmation empty; on OK Value takes the entry.
bool InputPassword(const AnsiString& Caption, const AnsiString& Prompt, AnsiString& Value);

void fInputStr_Done();
