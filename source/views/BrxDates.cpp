/*
 * Lets the user pick a date in the calendar form. The component keeps the date and hands it to a
 * new form on each run, taking the form's date back only after confirmation. EnterDate wraps a
 * temporary component around a caller's variable.
 */
#include "views/BrxDates.h"

#include <memory>

#include "controls/fCalend.h"
#include "core/zvSysDate.h"
#include "platform/gui/Forms.h"

const TPropTable& TCalendarDialog::StaticPropTable() {
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TCalendarDialog::Date, &TCalendarDialog::SetDate>("Date")}};
    return t;
}

// The :: is needed because the member Date hides the global function of that name inside the
// class.
TCalendarDialog::TCalendarDialog(TComponent* AOwner) : TComponent(AOwner), date_(::Date()) {}

AnsiString TCalendarDialog::Text() const {
    return GetDateText(date_, 0);
}

void TCalendarDialog::SetText(const AnsiString& v) {
    date_ = AnyStrToDate(v);
}

bool TCalendarDialog::Execute() {
    // The form goes in every case.
    std::unique_ptr<Tfm_CalendarDialog> form(new Tfm_CalendarDialog(Application));
    form->SetUsedDate(date_);
    if (!form->Execute()) return false;
    date_ = form->UsedDate();
    return true;
}

bool EnterDate(TDateTime& Date) {
    // Without an owner, the local component is destroyed on return, on both paths.
    TCalendarDialog d(nullptr);
    d.SetDate(Date);
    if (!d.Execute()) return false;
    Date = d.Date();
    return true;
}
