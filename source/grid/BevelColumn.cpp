// The bevelled cells of the rotated view's columns.
#include "grid/BevelColumn.h"

#include "controls/BtnEdit.h"
#include "controls/ExtPrint.h"
#include "grid/CoolGrid.h"
#include "grid/GridShared.h"
#include "platform/db/Fields.h"
#include "platform/gui/ImageList.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

// State bits that Draw tests. They combine: 0x60 is the first column of the current row.
constexpr Integer csCurrentRow = 0x20, csFirstColumn = 0x40, csLastColumn = 0x80;

// R is passed by value because DrawEdge takes a writable rectangle; the caller's copy stays as it
// was.
void SunkenEdge(HDC DC, TRect R, UINT Edge, UINT Flags) {
    DrawEdge(DC, &R, Edge, Flags);
}

}  // namespace

TBevelColumn::TBevelColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    SetColor(clBtnFace);
}

// The answered width shifts whatever Draw places to the right, so an override that paints must
// return the pixels it used; 0 moves nothing.
Integer TBevelColumn::DrawCollapsed(TCanvas*, HDC, PCellDrawInfo, const TRect&) {
    return 0;
}

Integer TBevelColumn::DrawSpace(TCanvas*, HDC, PCellDrawInfo, const TRect&) {
    return 0;
}

Integer TBevelColumn::DrawTitleImage(TCanvas* Canvas, HDC DC, PCellDrawInfo Info,
                                     const TRect& Rect) {
    if (!Info->Images || Info->ImageIndex == -1) return 0;
    const Integer w = Info->Images->Width();
    TRect area{Rect.Left, Rect.Top, Rect.Left + w, Rect.Bottom};
    // The strip is filled first because the image is drawn transparently and would otherwise show
    // old pixels around it.
    FillRect(DC, &area, Canvas->Brush()->Handle());
    ImageList_Draw(Info->Images->Handle(), Info->ImageIndex, DC, Rect.Left, Rect.Top,
                   ILD_TRANSPARENT);
    return w;
}

void TBevelColumn::CheckEditBounds(TRect& Rect) {
    Rect.Top += 1;
}

// The inherited call comes last, so anything it writes to Info prevails over the values set here.
// Without a user column, Level is 0 and WordWrap is false.
void TBevelColumn::CheckDrawInfo(PCellDrawInfo Info) {
    Info->Color2 = Color();
    Info->ShowCollapsed = false;
    Info->ImageIndex = -1;
    // The rotated view's set names the normal-view column of each row; outside that view
    // there is none.
    TGridColumn* user = nullptr;
    if (TCustomCoolGrid* g = Grid(); g && g->PlaneView())
        if (TStaticSet* set = g->CardSet(); set && set->Active() && !set->IsEmpty()) {
            TField* f = set->FieldByName("Value");
            if (!f->IsNull()) user = g->PlaneColumn(f->AsInteger());
        }
    Info->Level = user ? user->Title()->Level() : 0;
    Info->WordWrap = user && user->WordWrap();
    TGridColumn::CheckDrawInfo(Info);
}

Integer TBevelColumn::DrawCheckBox(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) {
    TBrush* brush = Canvas->Brush();
    TRect box{Rect.Left, Rect.Top, Rect.Left + 16, Rect.Bottom};
    FillRect(DC, &box, brush->Handle());
    box.Left += 2;
    OffsetBy(box, 0, 1);
    // Shrinks the box evenly about its middle, and the two lines after the loop settle the parity.
    // A 20-pixel cell goes 20, 18, 16, 14, 12 and gains one row at the top, giving 13; a 19-pixel
    // cell stops at 13, loses one row and gains one, also 13.
    while (box.Height() > 13) {
        box.Top += 1;
        box.Bottom -= 1;
    }
    if (box.Height() != 12) box.Bottom -= 1;
    box.Top -= 1;
    TGridColumn* edit = GetEditColumn();
    TColor color = clDefault;
    // For a colour box the column's handler decides the colour if there is one; otherwise the
    // cell's text is parsed as an RGB value.
    if (edit && edit->EditStyle().Contains(ebsColorBox))
        color =
            edit->OnCheckBoxColor ? edit->OnCheckBoxColor(edit) : RGBTextToColor(edit->ViewText());
    DrawMultiCheck(DC, box, TMultiCheckState(Info->CheckState), color);
    // A frame in the background colour round the box, and the pixels left of it and above.
    TRect frame{box.Left - 1, box.Top - 1, box.Right, box.Bottom + 1};
    FrameRect(DC, &frame, brush->Handle());
    TRect left{Rect.Left, Rect.Top, box.Left - 1, Rect.Bottom};
    FillRect(DC, &left, brush->Handle());
    TRect above{box.Left - 1, Rect.Top, box.Right, box.Top - 1};
    FillRect(DC, &above, brush->Handle());
    // The box is 14 wide (16 less the 2 on the left), so this gives back the full 16-pixel strip.
    return box.Width() + 2;
}

void TBevelColumn::Draw(TCanvas* Canvas, HDC DC, Integer State, const TRect& Rect) {
    // The horizontal extent comes from DrawnRect, not from Rect, which supplies only the top and
    // bottom.
    TRect r{DrawnRect.Left, Rect.Top, DrawnRect.Right, Rect.Bottom + 1};
    TCellDrawInfo info;
    info.State = State;
    CheckDrawInfo(&info);
    TBrush* brush = Canvas->Brush();
    brush->SetColor(info.Color2);
    const Integer left = r.Left;
    const Integer space = DrawSpace(Canvas, DC, &info, r);
    r.Left += space;
    Integer box = info.ShowCheckBox ? DrawCheckBox(Canvas, DC, r, &info) : 0;
    const Integer collapse = info.ShowCollapsed ? DrawCollapsed(Canvas, DC, &info, r) : 0;
    // The check box and the collapse box are drawn at the same left position, so the wider one
    // counts, not their sum.
    box = std::max(box, collapse);
    r.Left += box;
    const Integer image = DrawTitleImage(Canvas, DC, &info, r);
    // Back to the cell's left side, so that the edges run along the whole cell and not just the
    // text part.
    r.Left = left;
    Integer dx = 2, dy = 2;
    if (State & csCurrentRow) {
        if (State & csFirstColumn) {
            SunkenEdge(DC, r, BDR_SUNKENINNER, BF_LEFT);
            if (space || box || image) {
                dx = 2;
            } else {
                // Moving in by 1 with dx = 1 puts the text 2 pixels from the cell's left, the same
                // as dx = 2 without the move, and keeps the later fill off the left edge.
                r.Left += 1;
                dx = 1;
            }
        }
        SunkenEdge(DC, r, BDR_SUNKENINNER, BF_TOP);
        SunkenEdge(DC, r, BDR_SUNKENOUTER, BF_BOTTOM | BF_RIGHT);
        r.Right -= 1;
        r.Top += 1;
        r.Bottom -= 1;
        // Top has already moved down by 1, so the text still starts 2 pixels below the cell's top
        // and does not jump when the row becomes current.
        dy = 1;
    } else if (!(State & csLastColumn)) {
        SunkenEdge(DC, r, BDR_SUNKENOUTER, BF_RIGHT);
        r.Right -= 1;
    }
    r.Left += image + box + space;
    if (info.Text.empty()) {
        FillRect(DC, &r, brush->Handle());
        return;
    }
    HGDIOBJ old = SelectObject(DC, info.Font->Handle());
    TScopeExit font([&] { SelectObject(DC, old); });
    SetTextColor(DC, ColorToRGB(info.Font->Color()));
    SetBkColor(DC, ColorToRGB(info.Color2));
    if (info.WordWrap) {
        // The wrapped text is drawn with a transparent background, so the area has to be filled
        // beforehand. The single-line branch needs no fill, as ETO_OPAQUE paints the rectangle
        // along with the text.
        FillRect(DC, &r, brush->Handle());
        TRect text{r.Left + dx, r.Top + dy, r.Right, r.Bottom};
        TListTextInfo lt;
        lt.WrapWidth = text.Width();
        SetBkMode(DC, TRANSPARENT);
        DrawListTextEx(DC, info.Text, nullptr, text, false, alHorzLeft, alVertTop, &lt);
        return;
    }
    const AnsiString shown = info.Text.substr(0, 1000);
    SetBkMode(DC, OPAQUE);
    ExtTextOut(DC, r.Left + dx, r.Top + dy, ETO_CLIPPED | ETO_OPAQUE, &r, shown.c_str(),
               UINT(shown.size()), nullptr);
}
