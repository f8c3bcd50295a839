/*
 * Wraps one date picker in a modal dialog whose caption repeats the picked date. FormShow writes
 * that caption and serves both the form's show event and the picker's change event, so the two
 * cannot drift apart.
 */
#include "controls/fCalend.h"

#include "core/zvSysDate.h"
#include "platform/rtl/CodePage.h"

Tfm_CalendarDialog::Tfm_CalendarDialog(TComponent* AOwner) : TForm(AOwner) {
    SetName("fm_CalendarDialog");
    SetBorderStyle(bsToolWindow);
    SetCaption("Календарь"_a);
    SetPosition(poScreenCenter);
    SetClientWidth(233);
    SetClientHeight(211);
    Calendar = new TDatePicker(this);
    Calendar->SetName("Calendar");
    Calendar->SetParent(this);
    Calendar->SetBounds(8, 0, 217, 177);
    Calendar->SetStartOfWeek(1);
    Calendar->SetTabStop(true);
    Calendar->OnChange = [this](TObject* s) { FormShow(s); };
    OKButton = new TBitBtn(this);
    OKButton->SetName("OKButton");
    OKButton->SetParent(this);
    OKButton->SetBounds(23, 182, 90, 21);
    OKButton->SetCaption("Установить"_a);
    OKButton->SetDefault(true);
    OKButton->SetModalResult(mrOk);
    CancelButton = new TBitBtn(this);
    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(this);
    CancelButton->SetBounds(122, 182, 90, 21);
    CancelButton->SetCaption("Отменить "_a);
    CancelButton->SetCancel(true);
    CancelButton->SetModalResult(mrCancel);
    OnShow = [this](TObject* s) { FormShow(s); };
}

AnsiString Tfm_CalendarDialog::DateText() const {
    return GetDateText(Calendar->Date());
}

void Tfm_CalendarDialog::FormShow(TObject*) {
    SetCaption("Выбор числа ... ("_a + DateText() + ")");
}

// Closing by any way other than OK answers false, but the picker keeps the last day chosen.
// Callers should therefore take UsedDate only after true.
bool Tfm_CalendarDialog::Execute() {
    return ShowModal() == mrOk;
}
