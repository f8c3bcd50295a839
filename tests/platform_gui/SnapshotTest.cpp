// PNG pictures of the standard and common controls, kept as artefacts of the run for a person
// to look at (ZV_TEST_ARTEFACTS/controls). Each picture is checked for its size and for
// having been painted (more than one colour); what it looks like is for the reviewer.
#include <cstdlib>

#include "GuiFixture.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/HintWindow.h"
#include "platform/rtl/DateTime.h"

namespace {

// The picture's size and how many colours it has, read back with Python's PIL.
std::string PngFacts(const std::string& file) {
    // The facts file takes the picture's own path with a suffix, so buttons.png is read back
    // through buttons.png.facts in the same folder.
    std::string out = file + ".facts";
    // The script writes width, height and number of colours as one line, for example "320x240 17".
    // PIL's getcolors gives None when a picture has more than 1 << 20 colours, and "or []" turns
    // that into a count of 0 in place of a script error.
    std::string cmd =
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + file +
        "').convert('RGB'); open('" + out +
        "', 'w').write('%dx%d %d' % (im.size[0], im.size[1], len(im.getcolors(1 << 20) or [])))\"";
    // Failures come back as words. They do not match the "%dx%d %d" pattern in Check, so its
    // assertion stops there and prints them as the reason.
    if (std::system(cmd.c_str()) != 0) return "python failed";
    std::FILE* f = std::fopen(out.c_str(), "r");
    if (!f) return "no facts";
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // Removed once read, so the artefact folder keeps the pictures without the helper files.
    std::remove(out.c_str());
    return std::string(buf, n);
}

// Shoot pictures the fixture's form, Window pictures a window given by its handle, and both end in
// Check with the size the window has on the screen.
struct TSnapshots : TControlsFixture {
    void Check(const std::string& file, int w, int h) {
        std::string facts = PngFacts(file);
        int fw = 0, fh = 0, colours = 0;
        // All three numbers must parse before they are compared. ASSERT_EQ leaves Check alone, not
        // the test, so later pictures are still taken; it also needs Check to return void.
        ASSERT_EQ(std::sscanf(facts.c_str(), "%dx%d %d", &fw, &fh, &colours), 3) << facts;
        EXPECT_EQ(fw, w) << file;
        EXPECT_EQ(fh, h) << file;
        // Three colours are the least that passes. A flat background gives 1, and a background
        // with one solid colour on it gives 2, so both count as not painted.
        EXPECT_GT(colours, 2) << file << ": nothing painted";
    }
    // Snapshot saves the form and returns the path. The expected size is the whole window
    // rectangle from GetWindowRect, not the client area.
    void Shoot(const std::string& name) {
        std::string file = Snapshot(name);
        RECT r;
        GetWindowRect(form->Handle(), &r);
        Check(file, r.Right - r.Left, r.Bottom - r.Top);
    }
    std::string Window(HWND wnd, const std::string& name) {
        const char* dir = std::getenv("ZV_TEST_ARTEFACTS");
        // An unset variable and an empty one are treated alike: both fall back to "artefacts"
        // under the current directory.
        std::filesystem::path p =
            dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("artefacts");
        p /= "controls";
        // Does nothing when the folder is already there, so the tests can run in any order.
        std::filesystem::create_directories(p);
        p /= name + ".png";
        // Marks the whole client area for erasing and painting first, so that PaintWindowTree has
        // something to paint even if the window was already up to date.
        InvalidateRect(wnd, nullptr, true);
        PaintWindowTree(wnd);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // string.
        EXPECT_TRUE(SaveWindowToPng(wnd, p.string()));
        RECT r;
        GetWindowRect(wnd, &r);
        Check(p.string(), r.Right - r.Left, r.Bottom - r.Top);
        return p.string();
    }
};

TEST_F(TSnapshots, ButtonsChecksRadiosLabels) {
    form->SetCaption("Buttons");
    TButton* ok = Add<TButton>(form, "Ok", 10, 10, 75, 25);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    TButton* plain = Add<TButton>(form, "Plain", 95, 10, 75, 25);
    plain->SetCaption("Plain");
    TButton* off = Add<TButton>(form, "Off", 180, 10, 75, 25);
    off->SetCaption("Disabled");
    off->SetEnabled(false);
    TBitBtn* bit = Add<TBitBtn>(form, "Bit", 265, 10, 100, 25);
    bit->SetKind(bkCancel);
    TBitmap glyph;
    glyph.SetSize(16, 16);
    // An olive field with a red square in it: 3 to 13 leaves a border of 3 pixels on each side of
    // the 16 by 16 glyph.
    glyph.Canvas()->Brush()->SetColor(clOlive);
    glyph.Canvas()->FillRect({0, 0, 16, 16});
    glyph.Canvas()->Brush()->SetColor(clRed);
    glyph.Canvas()->FillRect({3, 3, 13, 13});
    bit->SetGlyph(&glyph);
    TCheckBox* c1 = Add<TCheckBox>(form, "C1", 10, 50, 120, 17);
    c1->SetCaption("Checked");
    c1->SetChecked(true);
    TCheckBox* c2 = Add<TCheckBox>(form, "C2", 10, 70, 120, 17);
    c2->SetCaption("Grayed");
    c2->SetAllowGrayed(true);
    c2->SetState(cbGrayed);
    TGroupBox* g = Add<TGroupBox>(form, "G", 150, 45, 200, 80);
    g->SetCaption("Group");
    // The radio buttons have the group box as parent, so their coordinates count from it and
    // checking one unchecks the other.
    TRadioButton* r1 = Add<TRadioButton>(g, "R1", 8, 20, 100, 17);
    r1->SetCaption("Radio one");
    r1->SetChecked(true);
    TRadioButton* r2 = Add<TRadioButton>(g, "R2", 8, 42, 100, 17);
    r2->SetCaption("Radio two");
    TLabel* l = new TLabel(form);
    l->SetParent(form);
    // The 10 by 10 size is a start value; the label sizes itself to the caption set next.
    l->SetBounds(10, 140, 10, 10);
    l->SetCaption(AnsiFromUtf8("Метка: &Label"));
    TStaticText* st = Add<TStaticText>(form, "ST", 10, 165, 150, 20);
    st->SetBorderStyle(sbsSunken);
    st->SetCaption("Static text");
    TSpeedButton* s1 = new TSpeedButton(form);
    s1->SetParent(form);
    s1->SetBounds(200, 140, 60, 22);
    s1->SetCaption("Up");
    TSpeedButton* s2 = new TSpeedButton(form);
    s2->SetParent(form);
    s2->SetBounds(262, 140, 60, 22);
    s2->SetCaption("Down");
    // In the VCL a speed button stays down only with a group index other than 0, hence the group
    // before SetDown.
    s2->SetGroupIndex(1);
    s2->SetDown(true);
    TSpeedButton* s3 = new TSpeedButton(form);
    s3->SetParent(form);
    s3->SetBounds(324, 140, 60, 22);
    s3->SetCaption("Flat");
    s3->SetFlat(true);
    Shoot("buttons");
}

TEST_F(TSnapshots, ComboBoxesOpenAndOwnerDrawn) {
    form->SetCaption("Combo");
    TComboBox* c = Add<TComboBox>(form, "C", 10, 10, 150, 21);
    for (const char* s : {"alpha", "beta", "gamma", "delta"}) c->Items()->Add(s);
    c->SetStyle(csDropDownList);
    c->SetItemIndex(1);
    TComboBox* od = Add<TComboBox>(form, "OD", 200, 10, 150, 21);
    for (const char* s : {"red", "green", "blue"}) od->Items()->Add(s);
    od->SetStyle(csOwnerDrawFixed);
    od->SetItemHeight(18);
    od->SetItemIndex(2);
    // Draws a row as a colour swatch and its text, both for the closed box and for the open list.
    // The row's state is not used.
    od->OnDrawItem = [od](TWinControl*, int i, TRect r, TOwnerDrawState s) {
        TCanvas* cv = od->Canvas();
        cv->FillRect(r);
        TColor sw = i == 0 ? clRed : i == 1 ? clGreen : clBlue;
        // The first FillRect uses the brush as the control left it. That colour is kept and put
        // back before the text, so the swatch colour does not spread into the text's background.
        TColor keep = cv->Brush()->Color();
        cv->Brush()->SetColor(sw);
        // The swatch is 14 pixels wide and ends at 16; the text starts at 20, which leaves a gap
        // of 4.
        cv->FillRect({r.Left + 2, r.Top + 2, r.Left + 16, r.Bottom - 2});
        cv->Brush()->SetColor(keep);
        cv->TextOut(r.Left + 20, r.Top + 1, od->Items()->Strings(i));
        (void)s;
    };
    Shoot("combo");
    // The drop-down list is a window of its own and is not part of the form's picture, so it is
    // opened, pictured by its handle and closed again before the next list opens.
    c->SetDroppedDown(true);
    Window(c->ListWindow(), "combo-list");
    c->SetDroppedDown(false);
    od->SetDroppedDown(true);
    Window(od->ListWindow(), "combo-owner-draw-list");
    od->SetDroppedDown(false);
}

TEST_F(TSnapshots, PanelsBevelsRadioGroupSplitter) {
    form->SetCaption("Panels");
    TPanel* top = Add<TPanel>(form, "Top", 0, 0, 100, 40);
    top->SetAlign(alTop);
    top->SetCaption("Raised panel");
    TPanel* left = Add<TPanel>(form, "Left", 0, 0, 120, 100);
    left->SetAlign(alLeft);
    left->SetBevelOuter(bvLowered);
    left->SetBevelInner(bvRaised);
    left->SetCaption("Lowered");
    TSplitter* sp = new TSplitter(form);
    sp->SetParent(form);
    // In the VCL controls with the same alignment line up by their Left. 130 lies beyond the 120
    // wide left panel, which puts the splitter to the right of it.
    sp->SetLeft(130);
    sp->SetBeveled(true);
    TPanel* rest = Add<TPanel>(form, "Rest", 200, 50, 100, 100);
    // The bounds given to Add do not matter here: alClient takes the room the other aligned
    // controls leave.
    rest->SetAlign(alClient);
    rest->SetBevelOuter(bvNone);
    TRadioGroup* rg = Add<TRadioGroup>(rest, "RG", 10, 10, 200, 90);
    rg->SetCaption("Radio group");
    for (const char* s : {"first", "second", "third", "fourth"}) rg->Items()->Add(s);
    rg->SetColumns(2);
    rg->SetItemIndex(2);
    struct {
        TBevelShape shape;
        int x;
    } bevels[] = {{bsBox, 10}, {bsFrame, 60}, {bsTopLine, 110}, {bsLeftLine, 160}};
    // The bevels are 40 wide and 50 apart, so 10 pixels separate them. Top 120 keeps them clear of
    // the radio group, which ends at 10 + 90 = 100.
    for (const auto& b : bevels) {
        TBevel* bv = new TBevel(form);
        bv->SetParent(rest);
        bv->SetBounds(b.x, 120, 40, 40);
        bv->SetShape(b.shape);
    }
    Shoot("panels");
}

TEST_F(TSnapshots, PagesListViewStatusBarHeader) {
    form->SetCaption("Pages");
    THeaderControl* hc = new THeaderControl(form);
    hc->SetParent(form);
    for (const char* s : {"Code", "Name", "Sum"}) {
        THeaderSection* sec = hc->Sections()->Add();
        sec->SetText(s);
        sec->SetWidth(90);
    }
    TStatusBar* sb = new TStatusBar(form);
    sb->SetParent(form);
    for (const char* s : {"Ready", "NUM", "Line"}) {
        TStatusPanel* p = sb->Panels()->Add();
        p->SetText(s);
        p->SetWidth(80);
    }
    TPageControl* pc = Add<TPageControl>(form, "PC", 0, 0, 100, 100);
    pc->SetAlign(alClient);
    TTabSheet* list = new TTabSheet(form);
    list->SetCaption("List");
    list->SetPageControl(pc);
    TTabSheet* other = new TTabSheet(form);
    other->SetCaption("Other page");
    other->SetPageControl(pc);
    TListView* lv = Add<TListView>(list, "LV", 0, 0, 100, 100);
    lv->SetAlign(alClient);
    lv->SetViewStyle(vsReport);
    for (const char* s : {"Account", "Amount"}) {
        TListColumn* c = lv->Columns()->Add();
        c->SetCaption(s);
        c->SetWidth(120);
    }
    lv->Columns()->Items(1)->SetAlignment(taRightJustify);
    // Gives the amounts 0.00, 125.00, 250.00 and 375.00, of different lengths so that the right
    // alignment of the second column can be seen.
    for (int i = 0; i < 4; ++i)
        lv->AddItem("Row " + std::to_string(i))->SubItems->Add(std::to_string(i * 125) + ".00");
    lv->SetItemIndex(1);
    TDateTimePicker* dtp = Add<TDateTimePicker>(other, "DTP", 10, 10, 150, 21);
    // A fixed date keeps the picture the same from run to run.
    dtp->SetDateTime(EncodeDate(2025, 3, 14));
    TUpDown* ud = Add<TUpDown>(other, "UD", 170, 10, 17, 21);
    ud->SetPosition(5);
    Shoot("pages-list");
    pc->SetActivePage(other);
    // Changing the page must show the controls of the new page and hide those of the old one, both
    // in the controls' own state and, for the picker, in its window.
    EXPECT_TRUE(dtp->Showing());
    EXPECT_TRUE(IsWindowVisible(dtp->Handle()));
    EXPECT_TRUE(ud->Showing());
    EXPECT_FALSE(lv->Showing());
    Shoot("pages-other");
}

TEST_F(TSnapshots, HintAndToolTip) {
    THintWindow hint(nullptr);
    AnsiString text = "A hint on two lines: the first one, and the second one";
    // The rectangle is worked out for text wrapped at a width of 150. Moving all four sides by 300
    // shifts it without changing its size.
    TRect r = hint.CalcHintRect(150, text, nullptr);
    r.Left += 300;
    r.Right += 300;
    r.Top += 300;
    r.Bottom += 300;
    hint.ActivateHint(r, text);
    Window(hint.Handle(), "hint");
    HWND owner = form->Handle();
    for (bool balloon : {false, true}) {
        HWND tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr,
                                  TTS_ALWAYSTIP | TTS_CLOSE | (balloon ? TTS_BALLOON : 0), 0, 0, 0,
                                  0, owner, nullptr, nullptr, nullptr);
        std::string body = "The tool's description, wrapped at the tip's largest width.";
        TOOLINFO ti;
        // A tracking tip does not wait for the mouse: it appears when TTM_TRACKACTIVATE is sent,
        // at the place given by TTM_TRACKPOSITION. The window and uId together name the tool in
        // both messages.
        ti.uFlags = TTF_TRACK;
        ti.hwnd = owner;
        ti.uId = 1;
        ti.lpszText = body.data();
        SendMessage(tip, TTM_ADDTOOL, 0, LPARAM(reinterpret_cast<intptr_t>(&ti)));
        // Setting a largest width is what lets a tooltip break its text into several lines.
        SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 180);
        std::string title = "Title";
        SendMessage(tip, TTM_SETTITLE, TTI_INFO, LPARAM(reinterpret_cast<intptr_t>(title.c_str())));
        SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(200, 200));
        SendMessage(tip, TTM_TRACKACTIVATE, 1, LPARAM(reinterpret_cast<intptr_t>(&ti)));
        Window(tip, balloon ? "tooltip-balloon" : "tooltip");
        DestroyWindow(tip);
    }
}

}  // namespace
