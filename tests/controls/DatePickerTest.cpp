// The date picker: month stepping, the first week's layout, clicks on the edges of every
// week row and of the strips, keys, the double click, the popup under a calendar button
// edit (navigation keeps it open, a day closes it) and the calendar dialog.
#include <gtest/gtest.h>

#include "controls/BtnEdit.h"
#include "controls/fCalend.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform_gui/GuiFixture.h"

namespace {

// Gives each test a fresh picker of fixed size with its window already created. The tests take
// their click points from the client size or from DayCellRect, so both must be settled before the
// first click.
struct TDatePickerTest : TControlsFixture {
    TDatePicker* picker = nullptr;
    void SetUp() override {
        TControlsFixture::SetUp();
        picker = Add<TDatePicker>(form, "Picker", 10, 10, 217, 177);
        picker->HandleNeeded();
        Application->ProcessMessages();
    }
    void ClickPicker(int x, int y) { ClickAt(picker, x, y); }
};

// The day is kept where the target month has it and otherwise cut to that month's last day. Twelve
// months on from 29 February 2024 needs both the new year and the cut, giving 28 February 2025. A
// step beyond December 9999 returns the date unchanged.
TEST_F(TDatePickerTest, ChangeMonthClampsTheDayAndCarriesTheYear) {
    struct Case {
        TDateTime from;
        Integer delta;
        TDateTime want;
    };
    const Case cases[] = {
        {EncodeDate(2023, 1, 31), 1, EncodeDate(2023, 2, 28)},
        {EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
        {EncodeDate(2023, 12, 15), 1, EncodeDate(2024, 1, 15)},
        {EncodeDate(2023, 1, 15), -1, EncodeDate(2022, 12, 15)},
        {EncodeDate(2024, 2, 29), 12, EncodeDate(2025, 2, 28)},
        {EncodeDate(9999, 12, 1), 1, EncodeDate(9999, 12, 1)},
    };
    for (const Case& c : cases) {
        picker->SetDate(c.from);
        EXPECT_EQ(picker->ChangeMonth(c.delta), c.want) << DateToStr(c.from) << " " << c.delta;
    }
}

TEST_F(TDatePickerTest, FirstWeekLayout) {
    // September 2024 starts on a Sunday: with weeks from Monday day 1 is in the last column.
    picker->SetDate(EncodeDate(2024, 9, 10));
    // FirstOffset is the day number of the top left cell, with the 1st of the month as 1. A cell
    // holds day FirstOffset + col + 7 * row, so -5 is 26 August and column 6 of the first row is
    // -5 + 6 = 1.
    EXPECT_EQ(picker->FirstOffset(), -5);
    EXPECT_EQ(picker->GetDateAt(0, 0), EncodeDate(2024, 8, 26));
    EXPECT_EQ(picker->GetDateAt(6, 0), EncodeDate(2024, 9, 1));
    EXPECT_EQ(picker->SheetCol(), 1);  // the 10th is a Tuesday
    // SheetRow counts from 1 while GetDateAt counts rows from 0. The 10th lies 15 cells after -5,
    // which is column 1 of the third row.
    EXPECT_EQ(picker->SheetRow(), 3);
    // July 2024 starts on a Monday.
    picker->SetDate(EncodeDate(2024, 7, 1));
    EXPECT_EQ(picker->FirstOffset(), 1);
    EXPECT_EQ(picker->GetDateAt(0, 0), EncodeDate(2024, 7, 1));
    // 1 + 6 + 7 * 5 = 42, and day 42 of July is 11 August.
    EXPECT_EQ(picker->GetDateAt(6, 5), EncodeDate(2024, 8, 11));
    // Weeks from Sunday move the first day one column on.
    picker->SetStartOfWeek(0);
    EXPECT_EQ(picker->GetDateAt(1, 0), EncodeDate(2024, 7, 1));
    // December's last week runs into January of the next year (December 2024 starts on a
    // Sunday too).
    picker->SetStartOfWeek(1);
    picker->SetDate(EncodeDate(2024, 12, 31));
    // The offset is -5 again, so the last cell is day 36 of December, which is 5 January.
    EXPECT_EQ(picker->GetDateAt(6, 5), EncodeDate(2025, 1, 5));
}

// Tries the four corner pixels of the first and last column in all six rows, where an error of one
// pixel would pick a neighbouring cell or a strip.
TEST_F(TDatePickerTest, ClicksAtTheEdgesOfEveryRowPickThePaintedDay) {
    picker->SetDate(EncodeDate(2024, 9, 10));
    for (Integer row = 1; row <= 6; ++row)
        for (Integer col : {0, 6}) {
            picker->SetDate(EncodeDate(2024, 9, 10));
            const TRect cell = picker->DayCellRect(col, row);
            // DayCellRect takes rows from 1 and GetDateAt from 0, hence the row - 1.
            const TDateTime want = picker->GetDateAt(col, row - 1);
            Word y, m, d;
            DecodeDate(want, y, m, d);
            struct Edge {
                const char* name;
                int x, y;
            };
            // Right and Bottom lie just outside the cell, so its last pixels are at Right - 1 and
            // Bottom - 1.
            const Edge edges[] = {{"top-left", cell.Left, cell.Top},
                                  {"bottom-right", cell.Right - 1, cell.Bottom - 1},
                                  {"top-right", cell.Right - 1, cell.Top},
                                  {"bottom-left", cell.Left, cell.Bottom - 1}};
            for (const Edge& e : edges) {
                // The date goes back before each click, because picking a day of another month
                // lays the sheet out for that month and the same cell would then mean another day.
                picker->SetDate(EncodeDate(2024, 9, 10));
                ClickPicker(e.x, e.y);
                EXPECT_EQ(picker->Date(), want) << "row " << row << " col " << col << " " << e.name;
                // Row 1, column 0 is 26 August: after that click the sheet shows August, and the
                // position would no longer be the clicked one.
                if (m == 9) {  // a day of another month shows that month
                    EXPECT_EQ(picker->SheetRow(), row);
                    EXPECT_EQ(picker->SheetCol(), col);
                }
            }
        }
    // Just above the first week lie the day names, just below the last one the month strip.
    picker->SetDate(EncodeDate(2024, 9, 10));
    Integer a, b;
    TRect r;
    const TRect first = picker->DayCellRect(0, 1), last = picker->DayCellRect(6, 6);
    // Target 6 is a day cell, for which a receives the column and b the row.
    EXPECT_NE(picker->GetPointTarget({first.Left, first.Top - 1}, a, b, r), 6);
    EXPECT_NE(picker->GetPointTarget({last.Left, last.Bottom}, a, b, r), 6);
    EXPECT_EQ(picker->GetPointTarget({last.Right - 1, last.Bottom - 1}, a, b, r), 6);
    EXPECT_EQ(b, 6);
}

TEST_F(TDatePickerTest, NavigationTargets) {
    // The points on the right and bottom strips are measured from the client size, so they move
    // with the picker's width and height.
    const int W = picker->ClientWidth(), H = picker->ClientHeight();
    struct Case {
        const char* name;
        int x, y;
        TDateTime want;
    };
    // The month strip divides the width into twelve, so part 6 counted from 0 is July. The quarter
    // strip has eight parts, a start and an end for each quarter: part 3 is the end of the second
    // and part 4 the start of the third. The added 2 pixels keep the click off the border.
    const Case cases[] = {
        {"year up", 5, 20, EncodeDate(2025, 3, 15)},
        {"year down", 5, H - 45, EncodeDate(2023, 3, 15)},
        {"next month", W - 10, 5, EncodeDate(2024, 4, 15)},
        {"previous month", 25, 5, EncodeDate(2024, 2, 15)},
        {"first day of the month", 60, 5, EncodeDate(2024, 3, 1)},
        {"last day of the month", W - 40, 5, EncodeDate(2024, 3, 31)},
        {"first day of the year", 5, 40, EncodeDate(2024, 1, 1)},
        {"last day of the year", 5, H - 55, EncodeDate(2024, 12, 31)},
        {"month strip: July", (W / 12) * 6 + 2, H - 20, EncodeDate(2024, 7, 15)},
        {"quarter strip: end of the second quarter", (W / 8) * 3 + 2, H - 5,
         EncodeDate(2024, 6, 30)},
        {"quarter strip: start of the third quarter", (W / 8) * 4 + 2, H - 5,
         EncodeDate(2024, 7, 1)},
        {"today", 5, 5, ::Date()},
    };
    for (const Case& c : cases) {
        // Each case starts from the same day, so the result of one click does not carry into the
        // next. The 15th exists in every month and shows that month and year steps keep the day.
        picker->SetDate(EncodeDate(2024, 3, 15));
        ClickPicker(c.x, c.y);
        EXPECT_EQ(picker->Date(), c.want) << c.name;
        // Releasing the button must clear the pressed target, or the picker would go on treating
        // it as held.
        EXPECT_EQ(picker->PressedTarget(), 0) << c.name;
    }
}

TEST_F(TDatePickerTest, Keys) {
    struct Case {
        Word key;
        std::vector<Word> mods;
        TDateTime want;
    };
    // Up and Down move by a week. Page Up goes forward in time and Page Down back, by a month or,
    // with Ctrl, by a year, so the signs here are not mixed up.
    const Case cases[] = {
        {VK_LEFT, {}, EncodeDate(2024, 3, 14)},
        {VK_RIGHT, {}, EncodeDate(2024, 3, 16)},
        {VK_UP, {}, EncodeDate(2024, 3, 8)},
        {VK_DOWN, {}, EncodeDate(2024, 3, 22)},
        {VK_PRIOR, {}, EncodeDate(2024, 4, 15)},
        {VK_NEXT, {}, EncodeDate(2024, 2, 15)},
        {VK_PRIOR, {VK_CONTROL}, EncodeDate(2025, 3, 15)},
        {VK_NEXT, {VK_CONTROL}, EncodeDate(2023, 3, 15)},
    };
    picker->SetTabStop(true);
    // Key presses reach the focused control, so without this the picker would not see them.
    picker->SetFocus();
    for (const Case& c : cases) {
        picker->SetDate(EncodeDate(2024, 3, 15));
        Press(c.key, c.mods);
        EXPECT_EQ(picker->Date(), c.want) << c.key;
    }
}

TEST_F(TDatePickerTest, DoubleClickSelectsThenMarks) {
    picker->SetDate(EncodeDate(2024, 9, 10));
    std::vector<TDateTime> marked;
    picker->OnSetMarked = [&](TObject*, TDateTime d) { marked.push_back(d); };
    // Column 3 of row 2 is day -5 + 3 + 7 = 5 of September.
    const TRect cell = picker->DayCellRect(3, 2);
    MoveTo(picker->ClientToScreen(TPoint{cell.Left + 2, cell.Top + 2}));
    Down();
    Up();
    // The mouse stays where it is, so the second press counts as a double click. The day is marked
    // once, not once for each press.
    Down();
    Up();
    EXPECT_EQ(picker->Date(), EncodeDate(2024, 9, 5));
    EXPECT_EQ(marked, (std::vector<TDateTime>{EncodeDate(2024, 9, 5)}));
}

TEST_F(TDatePickerTest, ElementsIgnoreInvalidValues) {
    picker->SetDate(EncodeDate(2024, 3, 31));
    int changes = 0;
    // Attached after the starting date is set, so that assignment is not counted.
    picker->OnChange = [&](TObject*) { ++changes; };
    picker->SetMonth(13);
    picker->SetMonth(0);
    picker->SetDay(32);
    // March is already the month, so setting it again raises no OnChange, just like the three
    // invalid values before it.
    picker->SetMonth(3);
    EXPECT_EQ(changes, 0);
    picker->SetMonth(2);  // the day is clamped to the month
    EXPECT_EQ(picker->Date(), EncodeDate(2024, 2, 29));
    picker->SetYear(2023);
    EXPECT_EQ(picker->Date(), EncodeDate(2023, 2, 28));
    // One change for the month and one for the year: cutting the day to 29 and then to 28 raises
    // none of its own.
    EXPECT_EQ(changes, 2);
}

TEST_F(TDatePickerTest, CalendarButtonEditDropsThePicker) {
    auto* edit = Add<TButtonEdit>(form, "DateEdit", 10, 200, 120, 22);
    edit->SetEditStyle({ebsPickList, ebsCalendar});
    edit->SetText("15.03.2024");
    edit->HandleNeeded();
    Application->ProcessMessages();
    // The edit has two buttons, the pick list and the calendar. Index 1 drops the calendar, which
    // opens on the date read from the edit's text.
    ClickAt(edit, edit->ButtonRect(1).Left + 2, 3);
    ASSERT_TRUE(edit->Dropped());
    auto* popup = dynamic_cast<TPopupDatePicker*>(edit->PopupList());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->Date(), EncodeDate(2024, 3, 15));
    EXPECT_TRUE(IsWindowVisible(popup->Handle()));
    // Keys while dropped: arrows go to the calendar, letters nowhere.
    Press(VK_RIGHT);
    EXPECT_EQ(popup->Date(), EncodeDate(2024, 3, 16));
    Press('A', {VK_SHIFT});
    EXPECT_EQ(edit->Text(), "15.03.2024");
    // A navigation click keeps it open, a day click closes it and takes the day.
    ClickAt(popup, popup->ClientWidth() - 10, 5);
    EXPECT_TRUE(edit->Dropped());
    EXPECT_EQ(popup->Date(), EncodeDate(2024, 4, 16));
    // April 2024 starts on a Monday, so the first cell of the first row is the 1st itself.
    const TRect cell = popup->DayCellRect(0, 1);  // Monday April 1
    ClickAt(popup, cell.Left + 2, cell.Top + 2);
    EXPECT_FALSE(edit->Dropped());
    EXPECT_EQ(edit->Text(), DateToStr(EncodeDate(2024, 4, 1)));
    EXPECT_TRUE(edit->Modified());
    // Esc closes without taking the date.
    edit->SetFocus();
    Application->ProcessMessages();
    // Alt+Down opens the calendar from the keyboard, which needs the edit focused again after the
    // popup has closed.
    Press(VK_DOWN, {VK_MENU});
    ASSERT_TRUE(edit->Dropped());
    // Moves the popup off the edit's date first. Otherwise the unchanged text after Esc would
    // prove nothing.
    Press(VK_RIGHT);
    Press(VK_ESCAPE);
    EXPECT_FALSE(edit->Dropped());
    EXPECT_EQ(edit->Text(), DateToStr(EncodeDate(2024, 4, 1)));
}

TEST_F(TDatePickerTest, CalendarDialog) {
    Tfm_CalendarDialog dlg(form);
    dlg.SetUsedDate(EncodeDate(2024, 5, 20));
    EXPECT_EQ(dlg.CancelButton->Caption(), "Отменить "_a);
    // Execute does not return until the dialog is closed, so the script that acts as the user has
    // to be registered under the form's name beforehand.
    Application->SetModalScript("fm_CalendarDialog", [](TCustomForm& f) {
        auto& d = static_cast<Tfm_CalendarDialog&>(f);
        EXPECT_EQ(d.Caption(), "Выбор числа ... ("_a + d.DateText() + ")");
        // The caption must follow the calendar while the dialog is open, not just show the date it
        // started with.
        d.Calendar->SetDate(EncodeDate(2024, 5, 21));
        EXPECT_NE(d.Caption().find(d.DateText()), AnsiString::npos);
        f.SetModalResult(mrOk);
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.UsedDate(), EncodeDate(2024, 5, 21));
    // The second run ends with mrCancel, for which Execute returns false.
    Application->SetModalScript("fm_CalendarDialog",
                                [](TCustomForm& f) { f.SetModalResult(mrCancel); });
    EXPECT_FALSE(dlg.Execute());
}

}  // namespace

#include "platform/gui/GdiLog.h"
#include "platform/rtl/Numbers.h"

namespace {

// Every day number is painted in the cell that a click there selects.
TEST_F(TDatePickerTest, DayNumbersArePaintedInTheirHitCells) {
    picker->SetDate(EncodeDate(2024, 9, 10));
    // The log is emptied right before the repaint, so numbers painted earlier for another month
    // cannot satisfy the search.
    ClearDrawLog();
    picker->Repaint();
    Application->ProcessMessages();
    const auto texts = DrawLogOf(TDrawKind::Text);
    for (Integer row = 1; row <= 6; ++row)
        for (Integer col = 0; col < 7; ++col) {
            Word y, m, d;
            DecodeDate(picker->GetDateAt(col, row - 1), y, m, d);
            const TRect cell = picker->DayCellRect(col, row);
            // The text alone is not enough: this sheet runs from 26 August to 6 October, so 1 to 6
            // and 26 to 30 each appear twice. The rectangle must match as well.
            bool found = false;
            for (const TDrawRecord& r : texts)
                if (r.Text == IntToStr(d) && TRect(r.Rect) == cell) found = true;
            EXPECT_TRUE(found) << "row " << row << " col " << col;
            Integer a, b;
            TRect hit;
            // Ties painting to clicking: the cell where the number was found must be reported as
            // the day target with the same column and row.
            EXPECT_EQ(picker->GetPointTarget({cell.Left, cell.Top}, a, b, hit), 6);
            EXPECT_EQ(a, col);
            EXPECT_EQ(b, row);
        }
}

}  // namespace
