// The typed columns over a static set in a shown grid: the class each field gets, check
// names and null states, memo escapes and the text dialog, BLOB sizes and loading from a
// file, bitmaps scaled into cells, images, tree nodes under the mouse, money in red, pick
// lists, drawn cells, hint fields and links opened through the shell.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/TestText.h"
#include "common/UiFixture.h"
#include "controls/fTxtEntr.h"
#include "data/zvDBUtils.h"
#include "grid/GridFixture.h"
#include "grid/GridTypedColumns.h"
#include "platform/classes/Streams.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ImageList.h"
#include "platform/rtl/CodePage.h"

namespace {

// The colour of a canvas pixel.
TColor PixelOf(TCanvas* Canvas, Integer X, Integer Y) {
    // GetPixel answers a COLORREF, which has the same byte order as a plain TColor, so the result
    // compares directly with constants such as clBlue. A system colour would have to go through
    // ColorToRGB before such a comparison.
    return TColor(GetPixel(Canvas->Handle(), X, Y));
}

// The tests declare their fields first, since OpenWith opens the set with the fields it has by
// then. They then add columns and call Attach before reading or drawing through them.
struct GridTyped : TGridFixture {
    void TearDown() override {
        fTxtEntr_Done();
        TGridFixture::TearDown();
    }
    template <class C>
    C* AddColumn(const char* Field) {
        // The collection creates the column from the class reference and hands back a base
        // pointer. The unchecked cast holds because the class asked for is C's own. Callers do not
        // delete the column; the grid's collection keeps it.
        auto* c = static_cast<C*>(grid->Columns()->AddElement(C::StaticClass()));
        c->SetFieldName(Field);
        return c;
    }
    // Opens the set with one record of the given values.
    void OpenWith(std::initializer_list<Variant> Values) {
        ds->Open();
        // The values are positional and follow the order of the AddField calls. First then makes
        // the new record the current one, which is the record the columns read and write.
        ds->AppendRecord(Values);
        ds->First();
    }
    // A Width x Height bitmap in blue with a white bottom-left pixel (its transparent colour).
    static AnsiString BitmapBytes(Integer Width, Integer Height) {
        TBitmap b;
        b.SetSize(Width, Height);
        TCanvas* c = b.Canvas();
        c->Brush()->SetColor(clBlue);
        TRect all{0, 0, Width, Height};
        c->FillRect(all);
        // The pixel lies at (0, Height - 1), so at (0, 19) for a 40 x 20 bitmap. The rest of that
        // row and column stays blue, so the bounding box of the blue pixels still spans the whole
        // picture.
        SetPixel(c->Handle(), 0, Height - 1, ColorToRGB(clWhite));
        TMemoryStream m;
        b.SaveToStream(&m);
        // The size is passed explicitly because bitmap data contains zero bytes, and a conversion
        // from a plain char pointer would stop at the first one.
        return AnsiString(static_cast<const char*>(m.Memory()), size_t(m.Size()));
    }
};

TEST_F(GridTyped, EachFieldKindGetsItsColumnClass) {
    struct Case {
        TField* field;
        TClass expected;
    };
    // These fields are only owned by the set, which frees them; they are not attached to it. The
    // count of three default columns further down relies on that. Note that a plain BLOB field
    // gets the memo column, while the binary column goes to a bytes field.
    const std::vector<Case> cases = {
        {new TBooleanField(ds.get()), TCheckColumn::StaticClass()},
        {new TBytesField(ds.get()), TBinaryColumn::StaticClass()},
        {new TGraphicField(ds.get()), TBitmapColumn::StaticClass()},
        {new TMemoField(ds.get()), TMemoColumn::StaticClass()},
        {new TBlobField(ds.get()), TMemoColumn::StaticClass()},
        {new TStringsField(ds.get()), TPickListColumn::StaticClass()},
        {new TIntegerField(ds.get()), TGridColumn::StaticClass()},
        {new TStringField(ds.get()), TGridColumn::StaticClass()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetColumnClassFromField(c.field), c.expected) << c.field->ClassName();
    // The default columns of a grid follow the hook.
    AddField<TBooleanField>("Done");
    AddField<TGraphicField>("Picture");
    AddField<TMemoField>("Note");
    ds->Open();
    Attach();
    ASSERT_EQ(grid->Columns()->GetCount(), 3);
    // The casts accept descendants too, unlike the exact class comparison above. Column positions
    // follow the order in which the fields were added.
    EXPECT_TRUE(dynamic_cast<TCheckColumn*>(grid->Columns()->GetColumn(0)));
    EXPECT_TRUE(dynamic_cast<TBitmapColumn*>(grid->Columns()->GetColumn(1)));
    EXPECT_TRUE(dynamic_cast<TMemoColumn*>(grid->Columns()->GetColumn(2)));
}

TEST_F(GridTyped, CheckNamesShowAndSetTheStatesOfABooleanField) {
    AddField<TBooleanField>("Done");
    OpenWith({Variant()});
    auto* c = AddColumn<TCheckColumn>("Done");
    Attach();
    // The parts are positional: the first names the unchecked state, the second the checked one,
    // the third mcsBullet. The next line makes mcsBullet stand for null, so the null record opened
    // above reads as the third name.
    c->SetCheckNames("Нет;Да;Пусто"_a);
    c->SetNullState(mcsBullet);
    TField* f = ds->FieldByName("Done");
    EXPECT_EQ(c->ViewText(), "Пусто"_a);
    EXPECT_EQ(c->GetCheckState(), mcsBullet);
    struct Case {
        const char* typed;
        const char* value;  // "" for null
        const char* shown;
    };
    // The rows run in order on one record, and each changes the value the row before left: null,
    // True, False, null, True, null. The typed text matches without regard to case, Cyrillic
    // included, and the cell then shows the name as it is spelled in CheckNames.
    const Case cases[] = {
        {"да", "True", "Да"}, {"НЕТ", "False", "Нет"}, {"Пусто", "", "Пусто"},
        {"ДА", "True", "Да"}, {"пусто", "", "Пусто"},
    };
    for (const Case& k : cases) {
        c->SetViewText(AnsiFromUtf8(k.typed));
        EXPECT_EQ(ds->State(), dsBrowse) << k.typed;  // the edit begun here is posted
        EXPECT_EQ(f->IsNull() ? AnsiString() : f->AsString(), AnsiString(k.value)) << k.typed;
        EXPECT_EQ(c->ViewText(), AnsiFromUtf8(k.shown)) << k.typed;
    }
    // A text the names do not know goes to the field as it stands.
    c->SetViewText("True");
    // The last row left the field null, so a true value here can only come from this text having
    // been handed on to the field.
    EXPECT_TRUE(f->AsBoolean());
}

TEST_F(GridTyped, CheckNamesReadFromTheirStart) {
    // The column belongs to no collection, which is enough here: translating between names and
    // states needs neither a grid nor a field.
    TCheckColumn c(nullptr);
    c.SetNullState(mcsBullet);
    struct Case {
        const char* names;
        const char* text;
        bool known;
        TMultiCheckState state;
    };
    // An empty list and a lone "*" hold no names, so even an identical text is unknown. Only the
    // first three parts count, hence "extra" is not found. For unknown texts the expected state
    // equals the starting value of s, so the caller's variable must not come back with another
    // state.
    const Case cases[] = {
        {"", "", false, mcsUnchecked},
        {"*", "*", false, mcsUnchecked},
        {"no;yes;none", "YES", true, mcsChecked},
        {"no;yes;none", "No", true, mcsUnchecked},
        {"no;yes;none", "none", true, mcsBullet},
        {"no;yes;none;extra", "extra", false, mcsUnchecked},
        {"no;yes", "none", false, mcsUnchecked},
        // The first matching part wins.
        {"x;x;y", "x", true, mcsUnchecked},
    };
    for (const Case& k : cases) {
        c.SetCheckNames(k.names);
        TMultiCheckState s = mcsUnchecked;
        EXPECT_EQ(c.NameToCheck(k.text, s), k.known) << k.names << " " << k.text;
        EXPECT_EQ(s, k.state) << k.names << " " << k.text;
    }
    c.SetCheckNames("no;yes");
    EXPECT_EQ(c.CheckToName(mcsUnchecked), "no");
    EXPECT_EQ(c.CheckToName(mcsChecked), "yes");
    EXPECT_EQ(c.CheckToName(mcsBullet), "");  // a missing part reads as ''
    EXPECT_TRUE(c.IsNullState(mcsBullet));
    EXPECT_FALSE(c.IsNullState(mcsChecked));
    c.SetNullState(mcsUnchecked);
    // Choosing mcsUnchecked as the null state means having none. Unchecked then keeps its meaning
    // of false or 0 and is not taken for null.
    EXPECT_FALSE(c.IsNullState(mcsUnchecked));
}

TEST_F(GridTyped, ACheckColumnOverAnIntegerWritesOneAndZero) {
    AddField<TIntegerField>("Flag");
    OpenWith({Variant(5)});
    auto* c = AddColumn<TCheckColumn>("Flag");
    Attach();
    TField* f = ds->FieldByName("Flag");
    EXPECT_EQ(c->GetCheckState(), mcsChecked);  // any value other than 0
    EXPECT_EQ(c->ViewText(), "");               // no names: no text
    c->SetCheckState(mcsUnchecked);
    EXPECT_EQ(f->AsInteger(), 0);
    // AsInteger reads a null field as 0 as well, so the line above alone could not tell a stored 0
    // from a cleared field.
    EXPECT_FALSE(f->IsNull());
    c->SetCheckState(mcsChecked);
    EXPECT_EQ(f->AsInteger(), 1);
    // "*" shows the field's own text and still toggles.
    c->SetCheckNames("*");
    EXPECT_EQ(c->ViewText(), "1");
    c->SwitchCheckState(true);
    EXPECT_EQ(f->AsInteger(), 0);
    EXPECT_EQ(c->ViewText(), "0");
    // A null integer without a null state reads unchecked.
    ds->Edit();
    f->Clear();
    ds->Post();
    EXPECT_EQ(c->GetCheckState(), mcsUnchecked);
}

TEST_F(GridTyped, AMemoShowsItsLinesOnOneLineAndTheDialogKeepsTheBreak) {
    AddField<TMemoField>("Note");
    OpenWith({Variant("первая\r\nвторая"_a)});
    auto* c = AddColumn<TMemoColumn>("Note");
    Attach();
    TField* f = ds->FieldByName("Note");
    EXPECT_EQ(c->ViewText(), "первая\\nвторая"_a);
    EXPECT_TRUE(c->EditStyle().Contains(ebsEllipsis));
    // Without the C++ escaping the typed text is a\nb\\c. The backslash and n become a CR LF pair
    // and the doubled backslash becomes a single one, so the field receives two lines, "a" and
    // "b\c". The doubling is what lets a real backslash before an n survive the round trip.
    c->SetViewText("a\\nb\\\\c");
    EXPECT_EQ(f->AsString(), "a\r\nb\\c");
    EXPECT_EQ(ds->State(), dsBrowse);

    AnsiString seen, caption;
    // The script has to be set before the button is clicked, because EditButtonClick returns only
    // after the modal dialog has closed. It plays the user: it notes what the dialog shows, types
    // a new text and presses OK.
    Application->SetModalScript("dl_EnterText", [&](TCustomForm& form) {
        auto& d = dynamic_cast<Tdl_EnterText&>(form);
        seen = d.mText->Text();
        caption = d.Caption();
        d.mText->SetText("один\r\nдва"_a);
        d.sbOk->Click();
    });
    c->Title()->SetCaption("Примечание"_a);
    EXPECT_TRUE(c->EditButtonClick());
    // The dialog is given the field's text with its real line break and single backslash, not the
    // escaped form the cell shows. Its caption comes from the column's title.
    EXPECT_EQ(seen, "a\r\nb\\c");
    EXPECT_EQ(caption, "Примечание"_a);
    EXPECT_EQ(f->AsString(), "один\r\nдва"_a);
    // The column's own handler replaces the dialog.
    Integer calls = 0;
    c->OnEditButtonClick = [&](TGridColumn*) { ++calls; };
    EXPECT_TRUE(c->EditButtonClick());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f->AsString(), "один\r\nдва"_a);
}

TEST_F(GridTyped, ABinaryColumnShowsTheSizeAndLoadsAChosenFile) {
    AddField<TBlobField>("Data");
    OpenWith({Variant(AnsiString("12345"))});
    auto* c = AddColumn<TBinaryColumn>("Data");
    Attach();
    EXPECT_EQ(c->ViewText(), "(5)");
    // Read-only here concerns typing into the cell. The edit button still replaces the contents,
    // as the file load below shows.
    EXPECT_TRUE(c->ReadOnly());
    TTempDir dir;
    const std::string file = dir.File("data.bin");
    // The length is given because the bytes begin with a zero, which would otherwise end the
    // string at once. The stream is a temporary, so the file is flushed and closed at the end of
    // this statement, before the dialog picks it.
    std::ofstream(file, std::ios::binary) << std::string("\0\1\2", 3) << "xyz";
    Application->SetModalScript(
        "TOpenDialog", [&](TCustomForm& f) { DialogForm<TOpenDialogForm>(f).Choose(file); });
    EXPECT_FALSE(c->EditButtonClick());  // the grid's handbook still follows
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("Data")->AsString(), AnsiString("\0\1\2xyz", 6));
    EXPECT_EQ(c->ViewText(), "(6)");
    // Cancelled: nothing changes.
    Application->SetModalScript("TOpenDialog", [](TCustomForm& f) { f.SetModalResult(mrCancel); });
    EXPECT_FALSE(c->EditButtonClick());
    // EditButtonClick answers false after a load and after a cancel alike, so only the unchanged
    // size shows that nothing was written.
    EXPECT_EQ(c->ViewText(), "(6)");
}

TEST_F(GridTyped, ABitmapIsScaledIntoTheCell) {
    AddField<TGraphicField>("Picture");
    OpenWith({Variant(BitmapBytes(40, 20))});
    auto* c = AddColumn<TBitmapColumn>("Picture");
    Attach();
    EXPECT_EQ(c->ViewText(), "");
    struct Case {
        Integer cellW, cellH;
        TRect drawn;  // where the blue pixels lie, relative to the cell
    };
    // The bitmap is 40 x 20. In a cell 16 high the width becomes 40 * 16 / 20 = 32, then is cut to
    // 20 in the narrow cell while the height stays 16. In a cell 30 high the margin is (30 - 20) /
    // 2 = 5 on each axis, giving 5 to 45 across, or 5 to 30 when the cell ends there. At equal
    // height there is neither scaling nor margin.
    const Case cases[] = {
        {100, 16, {0, 0, 32, 16}},  // lower than the bitmap: full height, width by ratio
        {20, 16, {0, 0, 20, 16}},   // and no wider than the cell
        {100, 30, {5, 5, 45, 25}},  // higher: the margin taken off top and bottom, added left
        {30, 30, {5, 5, 30, 25}},   // no wider than the cell less the margin
        {100, 20, {0, 0, 40, 20}},
    };
    for (const Case& k : cases) {
        TBitmap cell;
        // The canvas is 10 pixels larger than the cell each way and the cell starts at (5, 5).
        // That leaves a white frame of 5 pixels on every side, in which any stray drawing shows
        // up.
        cell.SetSize(k.cellW + 10, k.cellH + 10);
        TCanvas* canvas = cell.Canvas();
        canvas->Brush()->SetColor(clWhite);
        TRect all{0, 0, k.cellW + 10, k.cellH + 10};
        canvas->FillRect(all);
        canvas->Brush()->SetColor(clYellow);
        TCellDrawInfo info;
        const TRect r{5, 5, 5 + k.cellW, 5 + k.cellH};
        c->DrawText(canvas, canvas->Handle(), r, &info);
        // The box starts inside out so that the first blue pixel sets all four sides. Right and
        // Bottom get one added because a TRect excludes them. If nothing blue is drawn the box
        // stays inverted and matches no case.
        TRect blue{1000, 1000, -1, -1};
        bool outside = false;
        for (Integer y = 0; y < k.cellH + 10; ++y)
            for (Integer x = 0; x < k.cellW + 10; ++x) {
                const TColor p = PixelOf(canvas, x, y);
                const bool inCell = x >= 5 && y >= 5 && x < 5 + k.cellW && y < 5 + k.cellH;
                if (!inCell && p != clWhite) outside = true;
                if (p != clBlue) continue;
                blue.Left = std::min(blue.Left, x - 5);
                blue.Top = std::min(blue.Top, y - 5);
                blue.Right = std::max(blue.Right, x - 5 + 1);
                blue.Bottom = std::max(blue.Bottom, y - 5 + 1);
            }
        EXPECT_EQ(blue, k.drawn) << k.cellW << "x" << k.cellH;
        EXPECT_FALSE(outside) << k.cellW << "x" << k.cellH;
        // The last pixel of the cell is blue only when the picture reaches both the right and the
        // bottom edge, as in the 20 x 16 case. In the 30 x 30 case it reaches the right edge but
        // ends at 25 below, so the corner shows the brush.
        const bool corner = k.drawn.Right == k.cellW && k.drawn.Bottom == k.cellH;
        EXPECT_EQ(PixelOf(canvas, 5 + k.cellW - 1, 5 + k.cellH - 1), corner ? clBlue : clYellow)
            << "the rest of the cell is filled with the brush";
    }
    // A BLOB that is not a bitmap raises while drawing.
    ds->Edit();
    ds->FieldByName("Picture")->SetAsString("not a bitmap");
    ds->Post();
    TBitmap cell;
    cell.SetSize(20, 20);
    TCellDrawInfo info;
    EXPECT_THROW(c->DrawText(cell.Canvas(), cell.Canvas()->Handle(), TRect{0, 0, 20, 20}, &info),
                 EInvalidGraphic);
}

TEST_F(GridTyped, AnImageColumnTakesItsIndexFromTheFieldOrTheHandler) {
    AddField<TIntegerField>("Kind");
    AddField<TStringField>("Name", 10);
    OpenWith({Variant(3), Variant("x")});
    auto* c = AddColumn<TImageColumn>("Kind");
    Attach();
    EXPECT_EQ(c->Width(), 18);
    EXPECT_FALSE(c->Options().Contains(coEditing));
    TCellDrawInfo info;
    c->CheckDrawInfo(&info);
    EXPECT_EQ(info.ImageIndex, -1);  // no images: the plain text
    EXPECT_EQ(info.Text, "3");
    auto images = std::make_unique<TImageList>(nullptr);
    c->SetImages(images.get());
    // The same info record is used again and still holds the text "3", so the column has to empty
    // the text itself once the image takes its place.
    c->CheckDrawInfo(&info);
    EXPECT_EQ(info.Images, images.get());
    EXPECT_EQ(info.ImageIndex, 3);
    EXPECT_EQ(info.Text, "");
    c->SetShowText(true);
    c->CheckDrawInfo(&info);
    EXPECT_EQ(info.Text, "3");
    c->OnGetImageIndex = [](TObject*) { return 7; };
    EXPECT_EQ(c->GetImageIndex(), 7);
    c->OnGetImageIndex = nullptr;
    ds->Edit();
    ds->FieldByName("Kind")->Clear();
    ds->Post();
    // A null field must give -1, meaning no image. Reading it as an integer would give 0, which is
    // the first image of the list.
    EXPECT_EQ(c->GetImageIndex(), -1);
    // Copying takes the images; the reference goes with the image list.
    auto* copy = AddColumn<TImageColumn>("Kind");
    copy->Assign(c);
    EXPECT_EQ(copy->Images(), images.get());
    EXPECT_TRUE(copy->ShowText());
    // The columns refer to the list without owning it. Both must drop their pointers when it is
    // destroyed, or the next draw would use freed memory.
    images.reset();
    EXPECT_EQ(c->Images(), nullptr);
    EXPECT_EQ(copy->Images(), nullptr);
}

TEST_F(GridTyped, ANodeColumnTogglesUnderItsGlyphOnly) {
    Open(3);
    auto* c = AddColumn<TNodeColumn>("Name");
    Attach();
    TNodeState state = nsCollapsed;
    std::vector<TNodeState> set;
    c->OnGetLevel = [](TGridColumn*) { return 2; };
    // The column takes level and state from these handlers and passes each change back through
    // OnSetNodeState. The local variable plays the host's storage, so a toggle has an effect only
    // because the setter writes it there.
    c->OnGetNodeState = [&](TGridColumn*) { return state; };
    c->OnSetNodeState = [&](TGridColumn*, TNodeState s) {
        set.push_back(s);
        state = s;
    };
    const Integer h = c->ImageHeight();
    ASSERT_GT(h, 0);
    struct Case {
        Integer kind, x;
        bool handled;
        TNodeState after;
    };
    // At level 2 the glyph spans from h * 2 to h * 3, both ends included: with h = 16 that is 32
    // to 48, and 49 already belongs to the grid. The rows depend on their order, since each starts
    // from the state the previous one left.
    const Case cases[] = {
        {cmeDown, h * 2 + h / 2, true, nsExpanded},  // on the glyph: toggles
        {cmeDown, h * 2, true, nsCollapsed},         // the glyph's left edge
        {cmeDown, h * 3, true, nsExpanded},          // and its right edge
        {cmeDown, h / 2, true, nsExpanded},          // in the indent: swallowed
        {cmeDown, h * 3 + 1, false, nsExpanded},     // past the glyph: the grid's
        {cmeDown, -1, false, nsExpanded},
        {cmeDouble, h * 5, true, nsCollapsed},  // a double click anywhere toggles
        {cmeCursor, h * 2 + 1, false, nsCollapsed},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c->HandleMouseEvent(k.kind, mbLeft, {}, k.x, 4), k.handled)
            << k.kind << " at " << k.x;
        EXPECT_EQ(state, k.after) << k.kind << " at " << k.x;
    }
    // Expanding widens the column to fit the children's level.
    c->SetWidth(10);
    state = nsCollapsed;
    c->ToggleNode();
    // The width needed is the image height times the level plus 3.2, so with h = 16 it is 16 * 5.2
    // = 83.2, rounded to 83. It acts as a minimum only: the column set to 500 below is not
    // narrowed.
    EXPECT_EQ(c->Width(), Integer(std::lround(h * (2 + 3.2))));
    c->SetWidth(500);
    state = nsCollapsed;
    c->ToggleNode();
    EXPECT_EQ(c->Width(), 500);
    // No children: the grid's double click; none: nothing.
    Integer dbl = 0;
    grid->OnDblClick = [&](TObject*) { ++dbl; };
    set.clear();
    state = nsNoChildren;
    c->ToggleNode();
    state = nsNone;
    c->ToggleNode();
    grid->OnDblClick = nullptr;
    EXPECT_EQ(dbl, 1);
    EXPECT_TRUE(set.empty());
}

TEST_F(GridTyped, MoneyBelowZeroIsRed) {
    AddField<TFloatField>("Sum");
    ds->Open();
    // The comparison is strict: -0.01 turns red while exactly 0 keeps the column's colour. The
    // expected colours in the loop below follow this record order.
    for (double v : {-0.01, 0.0, 12.5}) ds->AppendRecord({Variant(v)});
    ds->First();
    auto* c = AddColumn<TMoneyColumn>("Sum");
    c->Font()->SetColor(clGreen);
    Attach();
    for (TColor expected : {clRed, clGreen, clGreen}) {
        TCellDrawInfo info;
        c->CheckDrawInfo(&info);
        EXPECT_EQ(info.Font->Color(), expected) << ds->FieldByName("Sum")->AsFloat();
        EXPECT_EQ(c->Font()->Color(), clGreen);  // the column's own font is untouched
        ds->Next();
    }
}

TEST_F(GridTyped, APickListShowsCodesAsTextsAndStoresTheChosenIndex) {
    AddField<TIntegerField>("Code");
    OpenWith({Variant(7)});
    auto* c = AddColumn<TPickListColumn>("Code");
    Attach();
    c->PickList()->SetCommaText("zero,one,two,three,four");
    EXPECT_EQ(c->ViewText(), "7");  // beyond the list: the field's own text
    // 0 and 4 are the two ends of the five-entry list. The stored value is the position in the
    // list, not the text, and the cell translates it back.
    for (Integer i : {0, 4}) {
        EXPECT_TRUE(c->HandleListValue(c->PickList(), i));
        EXPECT_EQ(ds->FieldByName("Code")->AsInteger(), i);
        EXPECT_EQ(c->ViewText(), c->PickList()->Strings(i));
    }
    // The host's close-up handler comes first.
    c->OnCloseUpList = [](TGridColumn*, TStrings*, Integer) { return true; };
    EXPECT_TRUE(c->HandleListValue(c->PickList(), 1));
    // The handler answered true, which ends the processing, so the 4 stored by the last pass of
    // the loop is still there instead of the chosen 1.
    EXPECT_EQ(ds->FieldByName("Code")->AsInteger(), 4);
}

TEST_F(GridTyped, APickListOverABitListSetsOneBitPerItem) {
    auto* f = AddField<TStringsField>("Rights");
    f->SetValueList(true);
    f->SetBitList(true);
    TStringList items;
    // The number before each equals sign is the bit that item stands for, not its position in the
    // list: item 1 is bit 3 and item 2 is bit 31.
    items.SetText("0=read\r\n3=write\r\n31=admin");
    f->SetItems(&items);
    OpenWith({Variant(1)});
    auto* c = AddColumn<TPickListColumn>("Rights");
    Attach();
    TStrings* list = f->Items();
    EXPECT_EQ(c->GetFieldListCheckState(list, 0), mcsChecked);
    EXPECT_EQ(c->GetFieldListCheckState(list, 1), mcsUnchecked);
    c->SetFieldListCheckState(list, 1, mcsChecked);
    c->SetFieldListCheckState(list, 2, mcsChecked);
    // The field starts at 1, which is bit 0. Item 1 adds 1 << 3 = 8 and item 2 adds 0x80000000,
    // giving 0x80000009. Bit 31 makes the signed value negative, hence the cast to Cardinal before
    // comparing.
    EXPECT_EQ(Cardinal(f->AsInteger()), 0x80000009u);
    c->SetFieldListCheckState(list, 0, mcsUnchecked);
    EXPECT_EQ(Cardinal(f->AsInteger()), 0x80000008u);
    EXPECT_EQ(c->GetFieldListCheckState(list, 2), mcsChecked);
    // With BitList a close-up sets nothing (the bits were written item by item).
    EXPECT_TRUE(c->HandleListValue(list, 0));
    EXPECT_EQ(Cardinal(f->AsInteger()), 0x80000008u);
}

TEST_F(GridTyped, ADrawColumnDrawsThroughTheHost) {
    AddField<TStringField>("Name", 10);
    OpenWith({Variant("abc")});
    auto* c = AddColumn<TDrawColumn>("Name");
    Attach();
    TBitmap cell;
    cell.SetSize(40, 16);
    TCanvas* canvas = cell.Canvas();
    canvas->Brush()->SetColor(clWhite);
    TRect r{0, 0, 40, 16};
    canvas->FillRect(r);
    canvas->Brush()->SetColor(clYellow);
    bool answer = true;
    Integer calls = 0;
    TColor under = clNone;
    // The pixel is read inside the handler, at the last corner of the 40 x 16 cell, so it records
    // what was on the canvas at the moment of the call and not what was drawn afterwards.
    c->OnDrawColumn = [&](TGridColumn*, TCanvas* cv, HDC, const TRect&, PCellDrawInfo) {
        ++calls;
        under = PixelOf(cv, 39, 15);
        return answer;
    };
    TCellDrawInfo info;
    c->CheckDrawInfo(&info);
    c->DrawText(canvas, canvas->Handle(), r, &info);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(under, clYellow);  // the background was painted first
    EXPECT_EQ(PixelOf(canvas, 2, 2), clYellow);
    // Without the background and answering False: the ordinary text follows.
    c->SetPaintBackground(false);
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(r);
    answer = false;
    c->DrawText(canvas, canvas->Handle(), r, &info);
    EXPECT_EQ(under, clWhite);
    Integer dark = 0;
    // The canvas was cleared to white, so any other colour comes from the text. Counting such
    // pixels avoids depending on the font's glyph shapes.
    for (Integer x = 0; x < 40; ++x)
        for (Integer y = 0; y < 16; ++y)
            if (PixelOf(canvas, x, y) != clWhite) ++dark;
    EXPECT_GT(dark, 0);
}

TEST_F(GridTyped, TheHintFieldIsLookedUpByNameAndDropped) {
    AddField<TIntegerField>("Image");
    AddField<TStringField>("Tip", 20);
    AddField<TStringField>("Other", 20);
    OpenWith({Variant(1), Variant("t"), Variant("o")});
    auto* c = AddColumn<TImageIndexColumn>("Image");
    Attach();
    EXPECT_TRUE(c->Options().Contains(coHidden));
    EXPECT_EQ(c->GetHintField(), nullptr);
    c->SetHintFieldName("Tip");
    EXPECT_EQ(c->GetHintField(), ds->FieldByName("Tip"));
    c->SetHintFieldName("Other");
    // The field found for "Tip" has already been looked up once, so a change of name must discard
    // it. Setting the field directly works the other way and updates the name.
    EXPECT_EQ(c->GetHintField(), ds->FieldByName("Other"));
    c->SetHintField(ds->FieldByName("Tip"));
    EXPECT_EQ(c->HintFieldName(), "Tip");
    auto* copy = AddColumn<TImageIndexColumn>("Image");
    copy->Assign(c);
    EXPECT_EQ(copy->HintFieldName(), "Tip");
    // The column must not keep a pointer to the destroyed field. The lookup afterwards has to
    // answer null rather than the old address.
    delete ds->FieldByName("Tip");
    EXPECT_EQ(c->GetHintField(), nullptr);
    c->SetHintField(nullptr);
    EXPECT_EQ(c->HintFieldName(), "");
}

TEST_F(GridTyped, ALinkOpensThroughTheShellWithoutShiftOrAlt) {
    AddField<TStringField>("Site", 40);
    OpenWith({Variant("  https://example.org/a  ")});
    auto* c = AddColumn<TUrlColumn>("Site");
    Attach();
    EXPECT_EQ(c->Font()->Color(), clBlue);
    EXPECT_TRUE(c->Font()->Style().Contains(fsUnderline));
    EXPECT_TRUE(c->AssignedValues().Contains(cvFont));
    EXPECT_EQ(c->GetUrl(), "https://example.org/a");
    struct Case {
        Integer kind;
        TShiftState shift;
        bool handled;
        size_t opened;
    };
    // Only a plain or Ctrl press opens the link. The cursor query is answered as handled without
    // opening anything, and a double click is left to the grid, so one double click does not open
    // the link a second time.
    const Case cases[] = {
        {cmeDown, {}, true, 1},       {cmeDown, {ssShift}, false, 0}, {cmeDown, {ssAlt}, false, 0},
        {cmeDown, {ssCtrl}, true, 1}, {cmeCursor, {}, true, 0},       {cmeDouble, {}, false, 0},
    };
    for (const Case& k : cases) {
        ShellExecuteLog().clear();
        EXPECT_EQ(c->HandleMouseEvent(k.kind, mbLeft, k.shift, 5, 5), k.handled) << k.kind;
        // This stops the test on a wrong count, which keeps the access to element 0 below within
        // the log.
        ASSERT_EQ(ShellExecuteLog().size(), k.opened) << k.kind;
        if (k.opened) {
            EXPECT_EQ(ShellExecuteLog()[0].Operation, "open");
            EXPECT_EQ(ShellExecuteLog()[0].File, "https://example.org/a");
            EXPECT_EQ(ShellExecuteLog()[0].ShowCmd, SW_SHOWNORMAL);
        }
    }
    // OnClick replaces the shell; an empty link is not handled.
    ShellExecuteLog().clear();
    Integer clicks = 0;
    c->OnClick = [&](TObject* s) { clicks += s == c; };
    EXPECT_TRUE(c->HandleMouseEvent(cmeDown, mbLeft, {}, 5, 5));
    // The edit button neither reports the click as handled nor runs OnClick: the count below is
    // still the single one from the mouse press.
    EXPECT_FALSE(c->EditButtonClick());
    EXPECT_EQ(clicks, 1);
    c->OnGetUrl = [](TGridColumn*) { return AnsiString(); };
    EXPECT_FALSE(c->HandleMouseEvent(cmeDown, mbLeft, {}, 5, 5));
    // With an empty link the press ends before OnClick, so the host's handler is not called for a
    // cell that has nothing to open.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ShellExecuteLog().empty());
    // The hint goes below the cell.
    TCellHintInfo hint;
    hint.Rect = {0, 10, 50, 26};
    c->CheckHintInfo(&hint);
    EXPECT_FALSE(hint.OverCell);
    // The cell ends at 26 and the hint starts one pixel further down, so the link under the mouse
    // stays uncovered.
    EXPECT_EQ(hint.Rect.Top, 27);
}

TEST_F(GridTyped, TypedPropertiesTravelWithTheLayout) {
    AddField<TBooleanField>("Done");
    AddField<TIntegerField>("Image");
    OpenWith({Variant(true), Variant(1)});
    auto* check = AddColumn<TCheckColumn>("Done");
    check->SetCheckNames("Нет;Да"_a);
    check->SetNullState(mcsBullet);
    auto* draw = AddColumn<TDrawColumn>("Done");
    draw->SetPaintBackground(false);
    auto* hints = AddColumn<TImageIndexColumn>("Image");
    hints->SetHintFieldName("Done");
    Attach();
    TMemoryStream m;
    grid->Columns()->SaveToStream(m);
    // This destroys the columns, so check, draw and hints must not be used from here on. The
    // loaded ones are new objects and are fetched again by position.
    grid->Columns()->Clear();
    // Saving leaves the stream at its end; without going back to the start the load would find
    // nothing to read.
    m.SetPosition(0);
    grid->Columns()->LoadFromStream(m);
    ASSERT_EQ(grid->Columns()->GetCount(), 3);
    auto* c0 = dynamic_cast<TCheckColumn*>(grid->Columns()->GetColumn(0));
    auto* c1 = dynamic_cast<TDrawColumn*>(grid->Columns()->GetColumn(1));
    auto* c2 = dynamic_cast<TImageIndexColumn*>(grid->Columns()->GetColumn(2));
    // The casts show that the layout carries each column's class along with its properties; plain
    // columns could not hold the values checked below.
    ASSERT_TRUE(c0 && c1 && c2);
    EXPECT_EQ(c0->CheckNames(), "Нет;Да"_a);
    EXPECT_EQ(c0->NullState(), mcsBullet);
    EXPECT_EQ(c0->ViewText(), "Да"_a);
    EXPECT_FALSE(c1->PaintBackground());
    EXPECT_EQ(c2->HintFieldName(), "Done");
}

TEST_F(GridTyped, TypedColumnsInAShownGrid) {
    AddField<TStringField>("Name", 12);
    AddField<TBooleanField>("Done");
    AddField<TFloatField>("Sum");
    AddField<TStringField>("Site", 20);
    ds->Open();
    ds->AppendRecord({Variant("Income"), Variant(true), Variant(120.0), Variant("a.org")});
    ds->AppendRecord({Variant("Rent"), Variant(false), Variant(-45.5), Variant("")});
    ds->AppendRecord({Variant("Repairs"), Variant(), Variant(-3.0), Variant("b.org")});
    ds->First();
    grid->SetDefaultColumns(false);
    auto* node = AddColumn<TNodeColumn>("Name");
    node->SetWidth(110);
    // Both handlers judge by the record the set stands on when they are asked. The first record,
    // numbered 1, is the expanded parent at level 0 and the others are childless nodes at level 1.
    node->OnGetLevel = [this](TGridColumn*) { return ds->RecNo() == 1 ? 0 : 1; };
    node->OnGetNodeState = [this](TGridColumn*) {
        return ds->RecNo() == 1 ? nsExpanded : nsNoChildren;
    };
    auto* check = AddColumn<TCheckColumn>("Done");
    check->SetCheckNames("Нет;Да;Пусто"_a);
    check->SetNullState(mcsBullet);
    check->SetWidth(80);
    AddColumn<TMoneyColumn>("Sum")->SetWidth(60);
    AddColumn<TUrlColumn>("Site")->SetWidth(80);
    Attach();
    // The pending paint messages have to be handled before the window is compared, or the picture
    // could be taken half drawn.
    Application->ProcessMessages();
    // The stored picture depends on the widths, values and check names above: a null check state,
    // two negative sums and an empty link are all in it. Changing one of them calls for a new
    // picture.
    EXPECT_TRUE(WindowMatchesGolden(grid->Handle(), "grid/typed-columns.png"));
}

}  // namespace
