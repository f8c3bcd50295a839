// The date picker (TDatePicker) and its drop-down form (TPopupDatePicker).
#include <algorithm>
#include <cmath>

#include "controls/BtnEdit.h"
#include "controls/zvGraph.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

namespace {

constexpr LRESULT kNoActivate = 3;  // MA_NOACTIVATE

// Month must be 1 to 12, because it indexes the table without a check; callers wrap or clamp it
// first.
Integer DaysOf(Integer Year, Integer Month) {
    return MonthDays[IsLeapYear(Word(Year)) ? 1 : 0][Month - 1];
}

// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// belongs to just one of them.
bool Inside(const TRect& R, TPoint P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

void FillFace(HDC DC, const TRect& R) {
    RECT r = R;
    // A system colour must be turned into RGB before GDI can make a brush of it. The brush has to
    // be deleted after use, or each repaint would leak a handle.
    HBRUSH b = CreateSolidBrush(ColorToRGB(clBtnFace));
    FillRect(DC, &r, b);
    DeleteObject(b);
}

// Leaves the text colour and transparent mode set in the DC, so callers must not count on their
// earlier values. DT_VCENTER works only with DT_SINGLELINE, which is why that flag is added for
// every caller.
void TextAt(HDC DC, const AnsiString& S, const TRect& R, TColor Color,
            UINT Flags = DT_CENTER | DT_VCENTER) {
    SetTextColor(DC, ColorToRGB(Color));
    SetBkMode(DC, TRANSPARENT);
    RECT r = R;
    DrawText(DC, S.c_str(), int(S.size()), &r, Flags | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

const TPropTable& TDatePicker::StaticPropTable() {
    static const TPropTable t{
        &TCustomControl::StaticPropTable(),
        {PublishedProp<&TDatePicker::MarkToday, &TDatePicker::SetMarkToday>("MarkToday", 1),
         PublishedProp<&TDatePicker::StartOfWeek, &TDatePicker::SetStartOfWeek>("StartOfWeek"),
         PublishedEvent<&TDatePicker::OnChange>("OnChange")}};
    return t;
}

TDatePicker::TDatePicker(TComponent* AOwner) : TCustomControl(AOwner) {
    SetControlStyle((ControlStyle() >> csSetCaption) << csOpaque);
    SetBounds(left_, top_, 160, 160);
    SetParentColor(false);
    SetColor(clWindow);
    date_ = ::Date();
    SetDoubleBuffered(true);
    UpdateCalendar();
}

void TDatePicker::Change() {
    if (OnChange) OnChange(this);
}

void TDatePicker::SetDate(TDateTime Value) {
    // Compares the full value including time of day, so an unchanged date causes neither a repaint
    // nor OnChange, and a handler that sets the same date again does not recurse.
    if (Value == date_) return;
    date_ = Value;
    UpdateCalendar();
    Change();
}

void TDatePicker::SetMarkToday(bool v) {
    markToday_ = v;
    Invalidate();
}

void TDatePicker::SetStartOfWeek(TDayOfWeek v) {
    // Brings the value into 0 to 6. Adding 7 is needed because the remainder of a negative number
    // is negative in C++: -1 gives 6, and 8 gives 1.
    startOfWeek_ = ((v % 7) + 7) % 7;
    UpdateCalendar();
}

// Index 1 is the year, 2 the month, and other values give the day.
Word TDatePicker::GetDateElement(Integer Index) const {
    Word y, m, d;
    DecodeDate(date_, y, m, d);
    return Index == 1 ? y : Index == 2 ? m : d;
}

void TDatePicker::SetDateElement(Integer Index, Word Value) {
    Word y, m, d;
    DecodeDate(date_, y, m, d);
    // Zero, a month above 12 or a day beyond the current month is ignored without an error, and
    // the date stays as it was.
    if (Value == 0 || (Index == 2 && Value > 12) || (Index == 3 && Value > DaysOf(y, m))) return;
    if (Value == GetDateElement(Index)) return;
    if (Index == 1)
        y = Value;
    else if (Index == 2)
        m = Value;
    else
        d = Value;
    // Changing the year or month can leave the day too large: 31 January moved to February becomes
    // the 28th, or the 29th in a leap year.
    d = Word(std::min<Integer>(d, DaysOf(y, m)));
    // EncodeDate gives a whole day, so the time of day of the old value is added back.
    date_ = EncodeDate(y, m, d) + (date_ - std::floor(date_));
    UpdateCalendar();
    Change();
}

TDateTime TDatePicker::ChangeMonth(Integer Delta) const {
    Word y, m, d;
    DecodeDate(date_, y, m, d);
    // Counts months from zero so that year carries need no special case. For 31 January 2023 and
    // Delta 1 this is 2023 * 12 + 0 + 1 = 24277, which divides into year 2023 and month 2; the day
    // is then cut to 28. Results outside years 1 to 9999 stop at January of year 1 or December of
    // 9999.
    Integer months = Integer(y) * 12 + (m - 1) + Delta;
    Integer ny = std::clamp<Integer>(months / 12, 1, 9999);
    Integer nm = months / 12 < 1 ? 1 : months / 12 > 9999 ? 12 : months % 12 + 1;
    Integer nd = std::min<Integer>(d, DaysOf(ny, nm));
    return EncodeDate(Word(ny), Word(nm), Word(nd));
}

TDateTime TDatePicker::GetDateAt(Integer Col, Integer Row) const {
    Word y, m, d;
    DecodeDate(date_, y, m, d);
    // Row counts weeks from 0. The number may fall outside the month and then names a day of a
    // neighbour. In March 2023 with firstOffset_ -1, the first cell gives -1, so -1 + 28 is 27
    // February; column 6 of row 4 gives 33, so 33 - 31 is 2 April.
    const Integer n = Col + firstOffset_ + Row * 7;
    if (n <= 0) {
        Integer py = m == 1 ? y - 1 : y, pm = m == 1 ? 12 : m - 1;
        return EncodeDate(Word(py), Word(pm), Word(n + DaysOf(py, pm)));
    }
    if (n > DaysOf(y, m)) {
        Integer ny = m == 12 ? y + 1 : y, nm = m == 12 ? 1 : m + 1;
        return EncodeDate(Word(ny), Word(nm), Word(n - DaysOf(y, m)));
    }
    return EncodeDate(y, m, Word(n));
}

void TDatePicker::SetSheetDay(Integer Col, Integer Row) {
    // Row is a week index from 0, while the grid keeps row 0 for the day names, hence the + 1.
    MoveColRow(Col, Row + 1);
    SetDate(GetDateAt(Col, Row));
}

void TDatePicker::UpdateCalendar() {
    updating_ = true;
    Word y, m, d;
    DecodeDate(date_, y, m, d);
    const Integer dow = DayOfWeek(EncodeDate(y, m, 1));  // 1 = Sunday
    // For March 2023, which begins on a Wednesday, dow is 4; with a week start of 1, a is 3 and
    // firstOffset_ is -1, putting day 1 in column 2. Day 15 then has sheetCol_ 16 % 7 = 2 and
    // sheetRow_ 16 / 7 + 1 = 3.
    const Integer a = (dow - startOfWeek_ + 7) % 7;
    // The first cell shows day FirstOffset: day 1 sits in column A - 1 (the last one when A
    // is 0).
    firstOffset_ = a == 0 ? -5 : 2 - a;
    sheetCol_ = (d - firstOffset_) % 7;
    sheetRow_ = (d - firstOffset_) / 7 + 1;
    updating_ = false;
    Invalidate();
}

// The area inside the sunken edge. A client area of 160 by 160 gives 16, 17, 156, 130, hence cells
// 20 wide and 16 high.
TRect TDatePicker::DayGridRect() const {
    const TRect c = GetClientRect();
    return {c.Left + 14 + 2, c.Top + 15 + 2, c.Right - 2 - 2, c.Bottom - 28 - 2};
}
Integer TDatePicker::ColWidth() const {
    return std::max(1, DayGridRect().Width() / 7);
}
// Seven rows: the day names and six weeks, enough for 31 days beginning in the last column. The
// minimum of 1 here and in ColWidth keeps GetPointTarget from dividing by zero in a very small
// control.
Integer TDatePicker::RowHeight() const {
    return std::max(1, (DayGridRect().Height() - 1) / 7);
}

TRect TDatePicker::DayCellRect(Integer Col, Integer Row) const {
    const TRect g = DayGridRect();
    const Integer w = ColWidth(), h = RowHeight();
    return {g.Left + Col * w, g.Top + Row * h, g.Left + (Col + 1) * w, g.Top + (Row + 1) * h};
}

// Returns the number of the area under P, or 0, with its rectangle in R. For the weeks A and B are
// column and row; for targets 5 and 12 they are the part number, from 1, and the width of a part.
// MouseDown, MouseUp and Paint rely on these numbers, so they must change together.
Integer TDatePicker::GetPointTarget(TPoint P, Integer& A, Integer& B, TRect& R) const {
    const TRect c = GetClientRect();
    const Integer L = c.Left, T = c.Top, Rr = c.Right, Bb = c.Bottom;
    A = B = 0;
    auto hit = [&](TRect r) {
        if (!Inside(r, P)) return false;
        R = r;
        return true;
    };
    // Order matters: the year buttons lie within the two strip halves tested after them, and the
    // month buttons within the halves of the title. Testing the halves first would hide the
    // buttons.
    if (hit({L, T + 18, L + 14, T + 37})) return 1;
    if (hit({L, Bb - 50, L + 14, Bb - 31})) return 2;
    const Integer midY = (T + 18 + Bb - 31) / 2;
    if (hit({L, T + 18, L + 14, midY})) return 8;
    if (hit({L, midY, L + 14, Bb - 31})) return 9;
    if (hit({L + 17, T, L + 36, T + 15})) return 4;
    if (hit({Rr - 24, T, Rr - 5, T + 15})) return 3;
    const Integer midX = (L + 17 + Rr - 5) / 2;
    if (hit({L + 17, T, midX, T + 15})) return 10;
    if (hit({midX, T, Rr - 5, T + 15})) return 11;
    if (hit({L + 1, T + 1, L + 13, T + 13})) return 7;
    if (hit({L, Bb - 26, Rr, Bb - 15})) {
        B = std::max(1, (Rr - L) / 12);
        // Integer division leaves spare pixels at the right, which the limit gives to December. At
        // width 160 a part is 13 wide, and x = 159 would give 159 / 13 + 1 = 13.
        A = std::min<Integer>((P.X - L) / B + 1, 12);
        return 5;
    }
    if (hit({L, Bb - 13, Rr, Bb - 1})) {
        B = std::max(1, (Rr - L) / 8);
        A = std::min<Integer>((P.X - L) / B + 1, 8);
        return 12;
    }
    // The weeks: the cells as painted (DayCellRect), rows 1..6 under the day names.
    const TRect first = DayCellRect(0, 1), last = DayCellRect(6, 6);
    if (hit({first.Left, first.Top, last.Right, last.Bottom})) {
        A = (P.X - first.Left) / ColWidth();
        // Measured from the top of the day names, so the weeks give rows 1 to 6, the same
        // numbering as sheetRow_.
        B = (P.Y - DayGridRect().Top) / RowHeight();
        return 6;
    }
    R = {};
    return 0;
}

void TDatePicker::KeyDown(Word& Key, TShiftState Shift) {
    const bool ctrl = Shift.Contains(ssCtrl);
    switch (Key) {
        case VK_PRIOR:
            SetDate(ChangeMonth(ctrl ? 12 : 1));
            break;
        case VK_NEXT:
            SetDate(ChangeMonth(ctrl ? -12 : -1));
            break;
        case VK_LEFT:
            SetDate(date_ - 1);
            break;
        case VK_RIGHT:
            SetDate(date_ + 1);
            break;
        case VK_UP:
            SetDate(date_ - 7);
            break;
        case VK_DOWN:
            SetDate(date_ + 7);
            break;
        default:
            break;
    }
    TCustomControl::KeyDown(Key, Shift);
}

void TDatePicker::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        Integer a, b;
        TRect r;
        pressedTarget_ = GetPointTarget({X, Y}, a, b, r);
        if (Shift.Contains(ssDouble)) {
            // The first click of the pair has already moved date_ if it hit a day, so the handler
            // gets that day. The base MouseDown is not called for the double click.
            if (OnSetMarked) OnSetMarked(this, date_);
            Invalidate();
            return;
        }
        switch (pressedTarget_) {
            case 5:
                SetMonth(Word(a));
                break;
            case 6:
                SetSheetDay(a, b - 1);
                break;
            case 12: {
                const Integer k = a;
                const Word y = Year();
                // Eight half-quarters: an odd part selects the first day of a quarter, an even one
                // its last. Part 3 gives month 1 * 3 + 1, so 1 April; part 4 gives month 2 * 3, so
                // 30 June.
                if (k % 2)
                    SetDate(EncodeDate(y, Word((k / 2) * 3 + 1), 1));
                else
                    SetDate(EncodeDate(y, Word((k / 2) * 3), Word(DaysOf(y, (k / 2) * 3))));
                break;
            }
            case 1:
            case 2:
            case 3:
            case 4:
            case 7:
                // Only repaints, so that the button appears pressed; its action waits for MouseUp.
                Invalidate();
                break;
            default:
                break;
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TDatePicker::MouseMove(TShiftState Shift, int X, int Y) {
    if (Shift.Contains(ssLeft)) {
        Integer a, b;
        TRect r;
        // While dragging, a move within the selected cell is ignored, so the date is set only when
        // the pointer reaches another cell.
        if (GetPointTarget({X, Y}, a, b, r) == 6 && (a != sheetCol_ || b != sheetRow_))
            SetSheetDay(a, b - 1);
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TDatePicker::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button != mbLeft) {
        TCustomControl::MouseUp(Button, Shift, X, Y);
        return;
    }
    const Integer t = pressedTarget_;
    // Cleared before the date changes, so that the repaint shows the button released. The action
    // depends on the target saved at the press; the release position is only passed to the base.
    pressedTarget_ = 0;
    Word y, m, d;
    DecodeDate(date_, y, m, d);
    switch (t) {
        case 1:
            if (y < 9999) SetYear(Word(y + 1));
            break;
        case 2:
            if (y > 1) SetYear(Word(y - 1));
            break;
        case 3:
            SetDate(ChangeMonth(1));
            break;
        case 4:
            SetDate(ChangeMonth(-1));
            break;
        case 7:
            SetDate(::Date());
            break;
        case 8:
            SetDate(EncodeDate(y, 1, 1));
            break;
        case 9:
            SetDate(EncodeDate(y, 12, 31));
            break;
        case 10:
            SetDate(EncodeDate(y, m, 1));
            break;
        case 11:
            SetDate(EncodeDate(y, m, Word(DaysOf(y, m))));
            break;
        default:
            break;
    }
    // For the left button the base sees only releases that began on the weeks or on no target;
    // presses on the navigation areas are kept from it.
    if (t == 0 || t == 6) TCustomControl::MouseUp(Button, Shift, X, Y);
    // Repaints even when the date did not move, for example at year 9999, where the pressed button
    // would otherwise stay drawn that way.
    if (t >= 1 && t <= 7) UpdateCalendar();
}

TDayState TDatePicker::DayState(TDateTime Day, Integer Col) const {
    // An answer from the handler other than stNothing takes precedence over the column default.
    TDayState s = OnGetDayState ? OnGetDayState(Day) : stNothing;
    if (s == stNothing && Col >= 5) s = stWeekend;
    return s;
}

void TDatePicker::PaintButton(HDC DC, const TRect& R, bool Pressed) {
    FrameDraw(DC, R, Pressed ? clBtnShadow : clBtnHighlight,
              Pressed ? clBtnHighlight : clBtnShadow);
}

void TDatePicker::Paint() {
    HDC dc = Canvas() ? Canvas()->Handle() : nullptr;
    if (!dc) return;
    const TRect c = GetClientRect();
    const Integer L = c.Left, T = c.Top, R = c.Right, B = c.Bottom;
    Word y, m, d;
    DecodeDate(date_, y, m, d);
    HGDIOBJ oldFont = SelectObject(dc, BoldFont8());
    // Title strip: today, the month buttons and the month name.
    FillFace(dc, {L, T, R, T + 15});
    PaintButton(dc, {L + 1, T + 1, L + 13, T + 13}, pressedTarget_ == 7);
    PaintButton(dc, {L + 17, T + 2, L + 36, T + 12}, pressedTarget_ == 4);
    PaintButton(dc, {R - 24, T + 2, R - 5, T + 12}, pressedTarget_ == 3);
    const AnsiString month = LongMonthNames[m - 1];
    // The name is drawn twice, first in the highlight colour one pixel up and to the left, which
    // makes it look raised. The order matters, as the second text must lie on top.
    TextAt(dc, month, {L + 35, T - 1, R - 25, T + 14}, clBtnHighlight);
    TextAt(dc, month, {L + 36, T, R - 24, T + 15}, Font()->Color());
    // Left strip: the year buttons and the year written downwards.
    FillFace(dc, {L, T + 15, L + 14, B - 28});
    PaintButton(dc, {L + 1, T + 18, L + 13, T + 37}, pressedTarget_ == 1);
    PaintButton(dc, {L + 1, B - 50, L + 13, B - 31}, pressedTarget_ == 2);
    SelectObject(dc, BoldFont12());
    AnsiString year = IntToStr(y);
    while (year.size() < 4) year = "0" + year;
    // Height of one digit between the two year buttons. At height 160 this is (132 - 15 - 44) / 4
    // = 18, so four digits run from 37 to 109, just above the lower button at 110.
    const Integer step = std::max(1, (B - 28 - (T + 15) - 44) / 4);
    for (Integer i = 0; i < 4; ++i)
        TextAt(dc, AnsiString(1, year[size_t(i)]),
               {L, T + 37 + i * step, L + 14, T + 37 + (i + 1) * step}, Font()->Color());
    SelectObject(dc, Font()->Handle());
    // Day grid.
    RECT edge{L + 14, T + 15, R - 2, B - 28};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    const TRect g = DayGridRect();
    {
        RECT r = g;
        HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    for (Integer col = 0; col < 7; ++col)
        TextAt(dc, ShortDayNames[(startOfWeek_ + col) % 7], DayCellRect(col, 0),
               col >= 5 ? clRed : clHighlight);
    // A whole day, so it can be compared for equality with the cell dates, which EncodeDate
    // returns without a time.
    const TDateTime today = std::floor(::Date());
    for (Integer row = 1; row <= 6; ++row)
        for (Integer col = 0; col < 7; ++col) {
            const TRect cell = DayCellRect(col, row);
            const TDateTime day = GetDateAt(col, row - 1);
            const Integer n = col + firstOffset_ + 7 * (row - 1);
            const bool inMonth = n >= 1 && n <= DaysOf(y, m);
            // markToday_ controls the highlight of the selected date; the green colour of today's
            // number does not depend on it.
            const bool selected = markToday_ && col == sheetCol_ && row == sheetRow_;
            const bool marked = selected || (OnGetMarked && OnGetMarked(this, day));
            if (marked) {
                RECT r{cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1};
                HBRUSH b = CreateSolidBrush(ColorToRGB(selected ? clHighlight : clSilver));
                FillRect(dc, &r, b);
                DeleteObject(b);
            }
            Word dy, dm, dd;
            DecodeDate(day, dy, dm, dd);
            // The first match wins: days of other months stay grey whatever their state, then come
            // the selection, today and the day state. The s declared in the stShort test remains
            // in scope for the stWeekend test after it.
            TColor color = Font()->Color();
            if (!inMonth)
                color = clBtnShadow;
            else if (selected)
                color = clHighlightText;
            else if (day == today)
                color = TColor(0x008000);
            else if (TDayState s = DayState(day, col); s == stShort)
                color = TColor(0xFF0000);
            else if (s == stWeekend)
                color = TColor(0x0000FF);
            TextAt(dc, IntToStr(dd), cell, color);
        }
    // Month and quarter strips.
    const Integer mw = std::max(1, (R - L) / 12);
    for (Integer i = 0; i < 12; ++i) {
        TRect r{L + i * mw, B - 28, L + (i + 1) * mw, B - 14};
        FillFace(dc, r);
        PaintButton(dc, r, i + 1 == m);
        TextAt(dc, IntToStr(i + 1), r, Font()->Color());
    }
    static const char* const kQuarters[] = {"I", "II", "III", "IV"};
    for (Integer i = 0; i < 4; ++i) {
        // Built from three month widths rather than a quarter of the client width, so that each
        // quarter lines up with its months above.
        TRect r{L + i * 3 * mw, B - 14, L + (i + 1) * 3 * mw, B};
        FillFace(dc, r);
        // Month 5 gives (5 - 1) / 3 = 1, so the second quarter is drawn pressed.
        PaintButton(dc, r, (m - 1) / 3 == i);
        TextAt(dc, kQuarters[i], r, Font()->Color());
    }
    FillFace(dc, {R - 2, T + 15, R, B - 28});
    // The fonts selected above must not stay in the DC once painting ends.
    SelectObject(dc, oldFont);
}

bool TDatePicker::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move between controls, and KeyDown
            // would not get them.
            Message.Result = DLGC_WANTARROWS;
            return true;
        case WM_ERASEBKGND:
            // Reports the background as erased, since Paint fills its own areas; erasing first
            // would only add flicker.
            Message.Result = 1;
            return true;
        case WM_SIZE:
            TCustomControl::HandleMessage(Message);
            // The layout is computed from the client size, so a resize has to redraw everything
            // and not just the newly exposed part.
            Invalidate();
            return true;
        default:
            return TCustomControl::HandleMessage(Message);
    }
}

// ---- TPopupDatePicker ----

void TPopupDatePicker::CreateParams(TCreateParams& Params) {
    TDatePicker::CreateParams(Params);
    // WS_CHILD has to go because Windows does not allow it together with WS_POPUP.
    Params.Style = (Params.Style & ~DWORD(WS_CHILD)) | WS_POPUP | WS_BORDER;
    // Replaces the extended style set by the base instead of adding to it. A tool window gets no
    // taskbar button, and topmost keeps the drop-down above the form.
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TPopupDatePicker::CreateWnd() {
    TDatePicker::CreateWnd();
    // A popup window is top-level here already (its parent only owns it), so it is not
    // moved to the desktop; it paints as focused.
    TMessage m{WM_SETFOCUS, 0, 0, 0};
    // Goes directly to the default handler, past HandleMessage, and SetFocus is not called.
    DefaultHandler(m);
}

bool TPopupDatePicker::HandleMessage(TMessage& Message) {
    // A click on the drop-down must not activate it, or the form with the edit would lose
    // activation. The click itself is still delivered, so days and buttons react.
    if (Message.Msg == WM_MOUSEACTIVATE) {
        Message.Result = kNoActivate;
        return true;
    }
    return TDatePicker::HandleMessage(Message);
}
