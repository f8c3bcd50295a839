// The calendar dialog component: TCalendarDialog runs the calendar dialog form on its Date;
// EnterDate asks a date of the user through one.
#pragma once

#include "platform/classes/Components.h"
#include "platform/rtl/DateTime.h"

class TCalendarDialog : public TComponent {
public:
    ZV_COMPONENT(TCalendarDialog, TComponent)
    ZV_PUBLISHED()
    // Date is today's at creation.
    explicit TCalendarDialog(TComponent* AOwner);
    TDateTime Date() const { return date_; }
    void SetDate(TDateTime v) { date_ = v; }
    // The long form of the date ("5 января 2026 г."); writing reads any digits of day, month
    // and year (missing parts from today).
    AnsiString Text() const;
    void SetText(const AnsiString& v);
    // True when the user confirmed a date (then taken into Date).
    bool Execute();

private:
    TDateTime date_;
};

// Date gets the confirmed date; false (Date untouched) when cancelled.
bool EnterDate(TDateTime& Date);
