// RussDlg: the platform's message dialog with Russian captions, the message in a read-only
// memo its reader can select and copy, and the button line refitted to the longer captions.
//
// Caption by dialog type (mtCustom keeps the platform's): mtWarning "Предупреждение",
// mtError "Ошибка", mtInformation "Информация", mtConfirmation "Подтверждение". Button
// caption by modal result: 0 (help) "Справ&ка", 1 "&ОК", 2 "О&тмена", 3 "&Прервать",
// 4 "Повто&рить", 5 "Пропу&стить", 6 "&Да", 7 "&Нет", 8 "&Все", 9 "Нет для всех",
// 10 "Да для всех".
//
// The forms are the platform's TMessageForm, so modal scripts answer them under the class
// name "TMessageForm" (the buttons keep the platform's names: "OK", "Cancel", "Yes", ...).
// NewMessageForm's form is the caller's; the others free theirs. No unit state.
#pragma once

#include "platform/gui/Dialogs.h"
#include "platform/rtl/VarRec.h"

// The Russian caption of a dialog type ("" for mtCustom) and of a button's modal result
// ("" outside 0..10).
AnsiString RussDlgCaption(TMsgDlgType DlgType);
AnsiString RussButtonCaption(TModalResult Result);

// Sets the buttons of Parent (in control order) to one common width for CharW-wide
// characters and centres them in one line, widening Parent when the line needs it.
void AdjustBntLine(TWinControl* Parent, int CharW);

// The adapted message form. DefaultButton is a modal result: that button becomes the active
// control (mrNone: none chosen).
TMessageForm* NewMessageForm(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                             TModalResult DefaultButton);
int RussMessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                   TModalResult DefaultButton);
int MessageView(const AnsiString& Msg);
int MessageView(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                TModalResult DefaultButton);
// A custom message whose caption is Caption when not empty; Cancel is the default button.
int MessageView(const AnsiString& Caption, const AnsiString& Msg, TMsgDlgButtons Buttons);
int MessageViewFmt(const AnsiString& Fmt, TVarRecs Args, TMsgDlgType DlgType,
                   TMsgDlgButtons Buttons, TModalResult DefaultButton);

// When Ok is false: asks (confirmation, OK and Cancel) and ends the caller's operation with
// the silent abort (EAbort) when Cancel is chosen.
void TestAskAbort(bool Ok, const AnsiString& Msg, TModalResult DefaultButton = mrOk);
// When Ok is false: shows the error (OK) and ends the caller's operation with EAbort.
void TestSayAbort(bool Ok, const AnsiString& Msg);
