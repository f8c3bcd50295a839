// fCalend: the stock dialog around one date picker.
#pragma once

#include "controls/BtnEdit.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Forms.h"

class Tfm_CalendarDialog : public TForm {
public:
    ZV_COMPONENT(Tfm_CalendarDialog, TForm)
    explicit Tfm_CalendarDialog(TComponent* AOwner);

    TDatePicker* Calendar = nullptr;
    TBitBtn* OKButton = nullptr;
    TBitBtn* CancelButton = nullptr;

    TDateTime UsedDate() const { return Calendar->Date(); }
    void SetUsedDate(TDateTime v) { Calendar->SetDate(v); }
    AnsiString DateText() const;
    // Shows the dialog modally; true when the date was taken.
    bool Execute();
    void FormShow(TObject* Sender);
};
