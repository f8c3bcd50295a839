// The list dialog answered by script in each mode (ticks through the check list box's own
// keys), the resource holders at both ends of their slots, bitmap resources of a module, and
// the calendar dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/fCalend.h"
#include "core/zvSysDate.h"
#include "platform_gui/GuiFixture.h"
#include "views/BrxDates.h"
#include "views/Resources.h"
#include "views/fListDlg.h"

namespace {

// Packs a plain number into an object pointer, because the lists carry their masks and flags in
// the Objects slot. The result is compared or cast back, and must not be dereferenced.
TObject* Obj(intptr_t v) {
    return reinterpret_cast<TObject*>(v);
}

struct TListDialogTest : TControlsFixture {
    // Answers the dialog: Steps run on it, then OK (or Cancel).
    static void Answer(std::function<void(TListDialog&)> Steps, bool Ok = true) {
        // The script is stored now and runs when the dialog is shown, after this function has
        // returned, so Steps and Ok are captured by value. What Steps itself captures by reference
        // must still be alive when the dialog runs.
        Application->SetModalScript("ListDialog", [Steps, Ok](TCustomForm& f) {
            auto& d = dynamic_cast<TListDialog&>(f);
            // Calling an empty std::function would throw, so a null Steps means the button is
            // pressed straight away.
            if (Steps) Steps(d);
            (Ok ? d.btnOK : d.btnCancel)->Click();
        });
    }
    // Ticks row i by the box's own key.
    static void Tick(TListDialog& d, int i) {
        // The key goes to the focused control and acts on its current row, so both are set before
        // the press. Space toggles: called on a ticked row, this unticks it.
        d.GetListBox()->SetItemIndex(i);
        d.GetListBox()->SetFocus();
        UiInput::Press(VK_SPACE);
    }
    static std::unique_ptr<TStringList> List(std::vector<std::pair<const char*, intptr_t>> items) {
        // The caller owns the list and lends it to the dialog with get(), so it must keep the
        // pointer for the whole call.
        auto l = std::make_unique<TStringList>();
        for (auto& [s, o] : items) l->AddObject(s, Obj(o));
        return l;
    }
};

TEST_F(TListDialogTest, SelectItem) {
    TListDialog* d = ListDialog();
    // Both calls give the same dialog, so state left by one selection could show up in the next.
    // The caption check at the end of this test depends on that.
    EXPECT_EQ(ListDialog(), d);
    AnsiString item = "keep";
    auto empty = List({});
    // No script is registered yet. An unchanged run count after the call shows that an empty list
    // returns false without opening the dialog.
    int runs = Application->ModalScriptRuns();
    EXPECT_FALSE(d->SelectItem("Pick", empty.get(), item));
    EXPECT_EQ(Application->ModalScriptRuns(), runs);  // not shown
    EXPECT_EQ(item, "keep");
    auto l = List({{"a", 0}, {"b", 0}, {"c", 0}});
    item = "b";
    // Starting at -1 tells a script that did not run apart from one that saw row 0.
    int seen = -1;
    Answer([&](TListDialog& dlg) {
        seen = dlg.GetListBox()->ItemIndex();
        EXPECT_EQ(dlg.Caption(), "Pick");
        dlg.GetListBox()->SetItemIndex(2);
    });
    EXPECT_TRUE(d->SelectItem("Pick", l.get(), item));
    EXPECT_EQ(seen, 1);  // the caller's item is preselected
    EXPECT_EQ(item, "c");
    Answer(nullptr, false);
    EXPECT_FALSE(d->SelectItem("Pick", l.get(), item));
    EXPECT_EQ(item, "c");
    // A double click on a row takes it.
    Application->SetModalScript("ListDialog", [](TCustomForm& f) {
        auto& dlg = dynamic_cast<TListDialog&>(f);
        // The point 5 right and 3 down from the row's corner lies inside row 0. The script presses
        // no button, so the double click itself has to close the dialog with a true result.
        TRect r = dlg.GetListBox()->ItemRect(0);
        UiInput::DoubleClickAt(dlg.GetListBox(), r.Left + 5, r.Top + 3);
    });
    EXPECT_TRUE(d->SelectItem("", l.get(), item));
    EXPECT_EQ(item, "a");
    // An empty caption shows the dialog's own, not the last caller's.
    AnsiString caption;
    // The caption is copied out while the dialog is open and compared after the call returns.
    Answer([&](TListDialog& dlg) { caption = dlg.Caption(); });
    d->SelectItem("", l.get(), item);
    EXPECT_EQ(caption, "Список"_a);
}

TEST_F(TListDialogTest, SelectFlagsAndTheirLimit) {
    TListDialog* d = ListDialog();
    // Bit 0 is set, so the first row has to open ticked and the second unticked.
    Integer flags = 1;
    std::vector<std::pair<std::string, intptr_t>> shown;
    Answer([&](TListDialog& dlg) {
        TStrings* items = dlg.GetListBox()->Items();
        for (int i = 0; i < items->Count(); ++i)
            shown.emplace_back(items->Strings(i), reinterpret_cast<intptr_t>(items->Objects(i)));
        EXPECT_TRUE(dlg.GetChecked(0));
        EXPECT_FALSE(dlg.GetChecked(1));
        Tick(dlg, 1);
    });
    // A name's position gives its bit, and an empty name uses up its position without getting a
    // row. "A" is bit 0 (1), the empty name bit 1 (2) is skipped, and "C" is bit 2 (4). Ticking
    // row 1 therefore gives 1 + 4 = 5.
    EXPECT_TRUE(d->SelectFlags("Flags", {"A", "", "C"}, flags));
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, intptr_t>>{{"A", 1}, {"C", 4}}));
    EXPECT_EQ(flags, 5);
    // Cancel leaves the flags.
    Answer([&](TListDialog& dlg) { Tick(dlg, 0); }, false);
    // The script has unticked "A" before pressing Cancel, so an unchanged 5 shows that edits reach
    // the caller's variable on OK alone.
    EXPECT_FALSE(d->SelectFlags("Flags", {"A", "", "C"}, flags));
    EXPECT_EQ(flags, 5);
    // 32 names fill the bits; the last one is the sign bit.
    Answer([&](TListDialog& dlg) { Tick(dlg, 0); });
    flags = 0;
    // There are 31 empty names before "Top", so it is the one row shown, at index 0, yet stands
    // for bit 31. The comparison is made unsigned because the flags are then negative as an
    // Integer.
    std::initializer_list<AnsiString> many = {"", "", "", "", "", "", "", "", "", "",   "",
                                              "", "", "", "", "", "", "", "", "", "",   "",
                                              "", "", "", "", "", "", "", "", "", "Top"};
    EXPECT_TRUE(d->SelectFlags("Flags", many, flags));
    EXPECT_EQ(uint32_t(flags), 0x80000000u);
    // One more empty name makes 33, which would need bit 32. The call throws and the flags keep
    // the value from the previous selection.
    std::initializer_list<AnsiString> tooMany = {"", "", "", "", "", "", "", "", "", "", "",
                                                 "", "", "", "", "", "", "", "", "", "", "",
                                                 "", "", "", "", "", "", "", "", "", "", "X"};
    EXPECT_THROW(d->SelectFlags("Flags", tooMany, flags), ERangeError);
    EXPECT_EQ(uint32_t(flags), 0x80000000u);
}

TEST_F(TListDialogTest, MasksSharingBitsFollowEachOther) {
    TListDialog* d = ListDialog();
    // Mask 3 covers bits 0 and 1, mask 1 covers bit 0 alone, so the second item's bits lie within
    // the first's.
    auto l = List({{"three", 3}, {"one", 1}});
    Integer mask = 0;
    std::vector<std::string> states;
    auto record = [&](TListDialog& dlg) {
        // One character per row, so "x-" would mean that the first row is ticked and the second is
        // not.
        states.push_back(std::string(dlg.GetChecked(0) ? "x" : "-") +
                         (dlg.GetChecked(1) ? "x" : "-"));
    };
    Answer([&](TListDialog& dlg) {
        record(dlg);
        Tick(dlg, 0);  // 3 ticks 1 too
        record(dlg);
        Tick(dlg, 1);  // unticking 1 unticks 3
        record(dlg);
    });
    EXPECT_TRUE(d->SelectMask("Masks", l.get(), mask));
    EXPECT_EQ(states, (std::vector<std::string>{"--", "xx", "--"}));
    // The mask goes 0, then 3 after ticking "three", then 3 without bit 0, which is 2. Neither
    // item's bits are then complete, so both show unticked although the mask is not zero.
    EXPECT_EQ(mask, 2);        // unticking takes only that item's bits away
    EXPECT_EQ(l->Count(), 2);  // the caller's list is left as it was
}

TEST_F(TListDialogTest, SelectListReturnsTheTickedItems) {
    TListDialog* d = ListDialog();
    auto l = List({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}});
    Answer([&](TListDialog& dlg) {
        EXPECT_FALSE(dlg.GetChecked(0));
        // The rows are ticked in reverse order, 3 before 1, so that the result can be told apart
        // from the order of ticking.
        Tick(dlg, 3);
        Tick(dlg, 1);
    });
    EXPECT_TRUE(d->SelectList("Items", l.get(), cmItems));
    ASSERT_EQ(l->Count(), 2);
    EXPECT_EQ(l->Strings(0), "b");  // in list order
    EXPECT_EQ(l->Strings(1), "d");
    // cmFlags gives every item back with its flag.
    auto f = List({{"x", 1}, {"y", 0}});
    // "x" opens ticked and "y" unticked. One toggle on each swaps the flags from 1, 0 to 0, 1.
    Answer([&](TListDialog& dlg) {
        Tick(dlg, 0);
        Tick(dlg, 1);
    });
    EXPECT_TRUE(d->SelectList("Flags", f.get(), cmFlags));
    ASSERT_EQ(f->Count(), 2);
    EXPECT_EQ(f->Objects(0), Obj(0));
    EXPECT_EQ(f->Objects(1), Obj(1));
    // A mode change makes the other kind of box.
    d->SetCheckMode(cmSingle);
    // The box has to be fetched again after each mode change, since a pointer taken earlier refers
    // to the replaced control.
    EXPECT_TRUE(dynamic_cast<TListBox*>(d->GetListBox()));
    d->SetCheckMode(cmItems);
    EXPECT_TRUE(dynamic_cast<TCheckListBox*>(d->GetListBox()));
    TRect r = d->GetListBox()->BoundsRect();
    // The new box takes the same place: a margin of 4 at the left, top and right, and a bottom
    // edge 8 above the OK button (4 + Top - 12).
    EXPECT_EQ(r, (TRect{4, 4, 4 + d->ClientWidth() - 8, 4 + d->btnOK->Top() - 12}));
}

// ---- resource holders ---------------------------------------------------------------------

TEST_F(TListDialogTest, ResourceHoldersCopyAndCheckTheirSlots) {
    TStringsRes s(nullptr);
    TImageResource p(nullptr);
    TFontRes f(nullptr);
    TResBitmap b(nullptr);
    // The holders have five slots, 0 to 4, so -1 and 5 are the nearest indexes outside at either
    // end.
    for (int i : {-1, 5}) {
        struct Case {
            std::function<void()> call;
            const char* message;
        };
        // The table is built inside the loop because its lambdas capture i by reference, and they
        // are called within the same pass.
        const Case cases[] = {
            {[&] { s.GetStrings(i); }, "TStringsRes: Индекс вне границ"},
            {[&] { s.SetStrings(i, nullptr); }, "TStringsRes: Индекс вне границ"},
            {[&] { p.GetPicture(i); }, "TImageResource: Индекс вне границ"},
            {[&] { f.GetFonts(i); }, "TFontRes: Индекс вне границ"},
            {[&] { f.SetFonts(i, nullptr); }, "TFontRes: Индекс вне границ"},
            {[&] { b.GetPictureName(i); }, "TResBitmap: Индекс вне границ"},
        };
        for (const Case& c : cases) {
            try {
                c.call();
                // Reached when the call did not throw, which would otherwise pass unnoticed.
                ADD_FAILURE() << c.message << " " << i;
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), AnsiFromUtf8(c.message)) << i;
            }
        }
    }
    TStringList src;
    src.Add("one");
    s.SetStrings(4, &src);
    src.Add("two");
    // Slots count from 0 and the named accessors from 1, so slot 4 is Strings5. The source has
    // grown to two lines since the assignment and the slot still has one.
    EXPECT_EQ(s.Strings5()->Count(), 1);  // a copy
    EXPECT_EQ(s.GetStrings(0)->Count(), 0);
    TFont font;
    font.SetSize(17);
    f.SetFont1(&font);
    font.SetSize(9);
    EXPECT_EQ(f.GetFonts(0)->Size(), 17);
    TPicture pic;
    pic.Bitmap()->SetSize(3, 2);
    p.SetPicture(4, &pic);
    pic.Bitmap()->SetSize(1, 1);
    EXPECT_EQ(p.GetPicture(4)->Width(), 3);
    // An unset slot still returns a picture object, one that holds no graphic.
    EXPECT_EQ(p.GetPicture(0)->Graphic(), nullptr);
}

// A 2 x 2 DIB of 24 bits per pixel as a module keeps it (no file header).
std::vector<uint8_t> Dib(int W, int H) {
    // A 40-byte header followed by the pixel rows, each padded to a multiple of 4 bytes. For 3 x 2
    // a row is 9 bytes padded to 12, so the whole is 40 + 24 = 64 bytes, with black pixels.
    std::vector<uint8_t> d(40 + size_t(((W * 3 + 3) / 4 * 4) * H), 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(d.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(W));
    put32(8, uint32_t(H));
    // These are the low bytes of two 16-bit header fields: one plane at offset 12 and the bits per
    // pixel at offset 14.
    d[12] = 1;
    d[14] = 24;
    return d;
}

TEST_F(TListDialogTest, BitmapResourcesOfAModule) {
    // An invented handle that serves as the key for the registrations below and stands for no
    // loaded module.
    HMODULE mod = reinterpret_cast<HMODULE>(uintptr_t(0x5a5a));
    std::vector<uint8_t> good = Dib(3, 2), bad = Dib(3, 2);
    bad[14] = 7;  // no such pixel size
    // 20 bytes end in the middle of the 40-byte header.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
    RegisterModuleResource(mod, RT_BITMAP, "GOOD", good.data(), good.size());
    RegisterModuleResource(mod, RT_BITMAP, "BAD", bad.data(), bad.size());
    RegisterModuleResource(mod, RT_BITMAP, "CUT", cut.data(), cut.size());
    TResBitmap b(nullptr);
    b.SetPictureName(0, "GOOD");
    EXPECT_TRUE(b.GetPicture(0)->Empty());  // not in the package's own module
    // Changing the instance looks up the names already set, so slot 0 fills without being named
    // again.
    b.SetInstance(mod);
    EXPECT_EQ(b.GetPicture(0)->Width(), 3);
    EXPECT_EQ(b.GetPicture(0)->Height(), 2);
    for (int i : {1, 2, 3}) {
        // A missing name, a bad header and a cut header all leave the slot empty and raise
        // nothing.
        b.SetPictureName(i, i == 1 ? "NOPE" : i == 2 ? "BAD" : "CUT");
        EXPECT_TRUE(b.GetPicture(i)->Empty()) << i;
    }
    b.SetPicture5("good");  // names compare without case
    EXPECT_EQ(b.GetPicture(4)->Width(), 3);
    EXPECT_EQ(b.Picture5(), "good");
    UnregisterModuleResource(mod, RT_BITMAP, "GOOD");
    // The slots are looked up again here, and a name that is no longer found empties its picture.
    b.UpdateImages();
    EXPECT_TRUE(b.GetPicture(0)->Empty());
    EXPECT_EQ(FindResource(mod, "GOOD", RT_BITMAP), nullptr);
    // The registrations belong to no object of this test, so they are undone by hand to keep them
    // from later tests.
    UnregisterModuleResource(mod, RT_BITMAP, "BAD");
    UnregisterModuleResource(mod, RT_BITMAP, "CUT");
}

// ---- calendar -------------------------------------------------------------------------------

TEST_F(TListDialogTest, TheCalendarDialog) {
    TCalendarDialog c(nullptr);
    EXPECT_EQ(c.Date(), Date());
    TDateTime start = EncodeDate(2026, 1, 5);
    c.SetDate(start);
    EXPECT_EQ(c.Text(), GetDateText(start, 0));
    // The text is read as day, month, year: 7 February, not 2 July.
    c.SetText("7.2.2025");
    EXPECT_EQ(c.Date(), EncodeDate(2025, 2, 7));
    // The script outlives this call, so the button choice and the date are captured by value.
    auto answer = [](bool ok, TDateTime pick) {
        Application->SetModalScript("fm_CalendarDialog", [ok, pick](TCustomForm& f) {
            auto& d = dynamic_cast<Tfm_CalendarDialog&>(f);
            d.Calendar->SetDate(pick);
            (ok ? d.OKButton : d.CancelButton)->Click();
        });
    };
    int forms = Screen->FormCount();
    answer(true, EncodeDate(2024, 12, 31));
    EXPECT_TRUE(c.Execute());
    EXPECT_EQ(c.Date(), EncodeDate(2024, 12, 31));
    EXPECT_EQ(Screen->FormCount(), forms);  // the form is freed
    // The script picks a date before pressing Cancel, so the kept date shows that Execute drops
    // the choice.
    answer(false, EncodeDate(2000, 1, 1));
    EXPECT_FALSE(c.Execute());
    EXPECT_EQ(c.Date(), EncodeDate(2024, 12, 31));
    EXPECT_EQ(Screen->FormCount(), forms);
    TDateTime d = start;
    // The cancelling script is still registered after its run and answers this dialog as well.
    EXPECT_FALSE(EnterDate(d));
    EXPECT_EQ(d, start);
    answer(true, EncodeDate(2026, 3, 1));
    EXPECT_TRUE(EnterDate(d));
    EXPECT_EQ(d, EncodeDate(2026, 3, 1));
}

}  // namespace
