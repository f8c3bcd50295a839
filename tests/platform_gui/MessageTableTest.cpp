// Message tables: handlers found through the class chain, Inherited, the typed records'
// unpacking and packing, and WM_PAINT into a given device context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiFixture.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/MessageRecords.h"

namespace {

// Probe controls write down which handlers ran, or what a typed record held, and the tests compare
// those notes with the expected ones. A message sent through WndProc or Perform goes to the
// nearest class whose table lists it, and Inherited hands the same record to the next handler
// above, so changes travel up and come back down. The key probes share gSteps, which has to be
// cleared before a message is sent. The painting tests use shown controls instead and check that
// WM_PAINT with a device context draws there and leaves the window still waiting for its own
// paint.
std::vector<std::string> gSteps;

struct TBaseProbe : TCustomControl {
    ZV_MESSAGES(TBaseProbe, TCustomControl)
    using TCustomControl::TCustomControl;
    // This handler does not call Inherited, so the chain ends here, and its CharCode and Result
    // are the values that travel back to the caller.
    void WMKeyDown(TWMKey& Message) {
        gSteps.push_back("base " + std::to_string(Message.CharCode));
        Message.CharCode = 'C';
        Message.Result = 7;
    }
    void WMChar(TWMChar& Message) {
        gSteps.push_back("base char");
        Inherited(Message);  // TWinControl's: KeyPress
    }
};
const TMessageTable& TBaseProbe::ClassMessages() {
    // Built on the first call and kept until the program ends, so its address is stable: derived
    // tables point to it as their parent. Asking for the parent's table in the initializer makes
    // sure that one is built first.
    static const TMessageTable table(
        &TCustomControl::ClassMessages(),
        {OnMessage<&TBaseProbe::WMKeyDown>(WM_KEYDOWN), OnMessage<&TBaseProbe::WMChar>(WM_CHAR)});
    return table;
}

struct TDerivedProbe : TBaseProbe {
    ZV_MESSAGES(TDerivedProbe, TBaseProbe)
    using TBaseProbe::TBaseProbe;
    // Notes the key before and after Inherited to show both directions. With 'A' it notes 65 and
    // sets 66; the base handler sees 66 and sets 67 with result 7; the last note is then "after 67
    // 7".
    void WMKeyDown(TWMKey& Message) {
        gSteps.push_back("derived " + std::to_string(Message.CharCode));
        Message.CharCode = 'B';
        Inherited(Message);
        gSteps.push_back("after " + std::to_string(Message.CharCode) + " " +
                         std::to_string(Message.Result));
    }
};
const TMessageTable& TDerivedProbe::ClassMessages() {
    // WM_KEYDOWN alone is listed, so a WM_CHAR sent to this class is found in the parent's table.
    static const TMessageTable table(&TBaseProbe::ClassMessages(),
                                     {OnMessage<&TDerivedProbe::WMKeyDown>(WM_KEYDOWN)});
    return table;
}

// No table of its own: its class's handlers are its parent's.
struct TLeafProbe : TDerivedProbe {
    using TDerivedProbe::TDerivedProbe;
};

// The older way: an override of HandleMessage takes a message before the table.
struct TOldStyleProbe : TDerivedProbe {
    using TDerivedProbe::TDerivedProbe;
    // Both branches pass the message on. Without that call the table would not be searched and the
    // steps after "old style" would be missing.
    bool HandleMessage(TMessage& Message) override {
        if (Message.Msg == WM_KEYDOWN) {
            gSteps.push_back("old style");
            return TDerivedProbe::HandleMessage(Message);
        }
        return TDerivedProbe::HandleMessage(Message);
    }
};

TEST(MessageTable, HandlersRunFromTheClassUpAndInheritedPassesChangesBothWays) {
    struct TCase {
        const char* Name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one creates
        // its probe without an owner, so the loop below has to delete it.
        TControl* (*Make)();
        std::vector<std::string> Steps;
    };
    const TCase cases[] = {
        {"base", [] { return static_cast<TControl*>(new TBaseProbe(nullptr)); }, {"base 65"}},
        {"derived",
         [] { return static_cast<TControl*>(new TDerivedProbe(nullptr)); },
         {"derived 65", "base 66", "after 67 7"}},
        {"leaf without a table",
         [] { return static_cast<TControl*>(new TLeafProbe(nullptr)); },
         {"derived 65", "base 66", "after 67 7"}},
        {"older override first",
         [] { return static_cast<TControl*>(new TOldStyleProbe(nullptr)); },
         {"old style", "derived 65", "base 66", "after 67 7"}},
    };
    for (const TCase& c : cases) {
        gSteps.clear();
        TControl* p = c.Make();
        TMessage m{WM_KEYDOWN, 'A', 0x1E0001, 0};
        // Called directly with a local message, so the changed parameters can be read afterwards
        // as well as the result.
        p->WndProc(m);
        EXPECT_EQ(gSteps, c.Steps) << c.Name;
        EXPECT_EQ(m.Result, 7) << c.Name;
        // The handlers change CharCode in the record, and this checks that it is packed back into
        // WParam: 'C', the last value written. None of them touches the rest, so LParam comes back
        // as it was sent.
        EXPECT_EQ(m.WParam, WPARAM('C')) << c.Name << ": the record's key reaches the caller";
        EXPECT_EQ(m.LParam, 0x1E0001) << c.Name;
        delete p;
    }
}

TEST(MessageTable, InheritedReachesTheClassesAboveAndTheDefaultHandler) {
    TBaseProbe p(nullptr);
    std::string pressed;
    p.OnKeyPress = [&](TObject*, char& Key) {
        // The key is noted before it is changed, so the test sees the character that was sent.
        pressed += Key;
        Key = 'z';
    };
    gSteps.clear();
    EXPECT_EQ(p.Perform(WM_CHAR, 'q', 0), 0);
    EXPECT_EQ(gSteps, std::vector<std::string>{"base char"});
    EXPECT_EQ(pressed, "q");
    // A message no table has goes to DefaultHandler (a control without a window answers
    // its text's length).
    p.SetText("four");
    EXPECT_EQ(p.Perform(WM_GETTEXTLENGTH, 0, 0), 4);
    // A null result means that no table up the chain lists the message. The search does climb: the
    // probe's own table has no WM_PAINT entry, yet the next line finds one.
    EXPECT_EQ(FindMessageHandler(p.MessageTable(), WM_GETTEXTLENGTH), nullptr);
    EXPECT_NE(FindMessageHandler(p.MessageTable(), WM_PAINT), nullptr);  // TWinControl's
    // Compares addresses, which works because each class has a single static table.
    EXPECT_EQ(p.MessageTable()->Parent(), &TCustomControl::ClassMessages());
}

// Each record reads its message's parts from where the platform packs them.
struct TRecordProbe : TCustomControl {
    ZV_MESSAGES(TRecordProbe, TCustomControl)
    using TCustomControl::TCustomControl;
    // Holds the report of the last handler that ran. It is emptied before each row, so a message
    // that reaches no handler shows up as an empty string.
    std::string Seen;
    void WMMouseMove(TWMMouse& M) {
        Seen = "keys " + std::to_string(M.Keys) + " at " + std::to_string(M.XPos) + "," +
               std::to_string(M.YPos);
    }
    void WMMouseWheel(TWMMouseWheel& M) {
        Seen = "keys " + std::to_string(M.Keys) + " delta " + std::to_string(M.WheelDelta) +
               " at " + std::to_string(M.XPos) + "," + std::to_string(M.YPos);
    }
    void WMSize(TWMSize& M) {
        Seen = "type " + std::to_string(M.SizeType) + " " + std::to_string(M.Width) + "x" +
               std::to_string(M.Height);
    }
    void WMCommand(TWMCommand& M) {
        // The handle is turned into an integer first, since std::to_string takes no pointers.
        Seen = "item " + std::to_string(M.ItemID) + " code " + std::to_string(M.NotifyCode) +
               " ctl " + std::to_string(uintptr_t(M.Ctl));
    }
    void WMHScroll(TWMScroll& M) {
        Seen = "code " + std::to_string(M.ScrollCode) + " pos " + std::to_string(M.Pos);
    }
    void WMSetCursor(TWMSetCursor& M) {
        Seen = "hit " + std::to_string(M.HitTest) + " msg " + std::to_string(M.MouseMsg);
    }
    void WMActivate(TWMActivate& M) {
        Seen = "active " + std::to_string(M.Active) + (M.Minimized ? " minimized" : "");
    }
    void WMTimer(TWMTimer& M) { Seen = "timer " + std::to_string(M.TimerID); }
    void WMInitMenuPopup(TWMInitMenuPopup& M) {
        Seen = "menu " + std::to_string(reinterpret_cast<uintptr_t>(M.MenuPopup)) + " item " +
               std::to_string(M.Pos) + (M.SystemMenu ? " system" : "");
    }
    void CMChildKey(TCMChildKey& M) {
        // The sender is compared with this instead of being printed, because an address differs
        // from run to run.
        Seen = "key " + std::to_string(M.CharCode) + (M.Sender == this ? " from me" : "");
        // Gives Perform a result that an unhandled message would not be expected to return; the
        // last check of the test reads it.
        M.Result = 1;
    }
};
const TMessageTable& TRecordProbe::ClassMessages() {
    static const TMessageTable table(
        &TCustomControl::ClassMessages(),
        {
            OnMessage<&TRecordProbe::WMMouseMove>(WM_MOUSEMOVE),
            OnMessage<&TRecordProbe::WMMouseWheel>(WM_MOUSEWHEEL),
            OnMessage<&TRecordProbe::WMSize>(WM_SIZE),
            OnMessage<&TRecordProbe::WMCommand>(WM_COMMAND),
            OnMessage<&TRecordProbe::WMHScroll>(WM_HSCROLL),
            OnMessage<&TRecordProbe::WMSetCursor>(WM_SETCURSOR),
            OnMessage<&TRecordProbe::WMActivate>(WM_ACTIVATE),
            OnMessage<&TRecordProbe::CMChildKey>(CM_CHILDKEY),
            OnMessage<&TRecordProbe::WMTimer>(WM_TIMER),
            OnMessage<&TRecordProbe::WMInitMenuPopup>(WM_INITMENUPOPUP),
        });
    return table;
}

TEST(MessageTable, RecordsUnpackEveryPartAtBothEndsOfItsRange) {
    TRecordProbe p(nullptr);
    struct TCase {
        UINT Msg;
        WPARAM W;
        LPARAM L;
        std::string Seen;
    };
    // Signed parts need sign extension: -5 is packed as 0xFFFB in the low half and must read as
    // -5, not 65531. The command's item is unsigned, so 0xFFFF must stay 65535. The key flags add
    // up, as MK_LBUTTON (1) and MK_SHIFT (4) give 5, and handle 0x1234 prints as 4660.
    const TCase cases[] = {
        {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-5, 7), "keys 5 at -5,7"},
        {WM_MOUSEMOVE, 0, MAKELPARAM(32767, -32768), "keys 0 at 32767,-32768"},
        {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), MAKELPARAM(300, 200),
         "keys 8 delta -120 at 300,200"},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 32767), MAKELPARAM(-1, -1), "keys 0 delta 32767 at -1,-1"},
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480), "type 0 640x480"},
        {WM_SIZE, 2, MAKELPARAM(0, 0), "type 2 0x0"},
        {WM_COMMAND, MAKEWPARAM(0xFFFF, 1), 0, "item 65535 code 1 ctl 0"},
        {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, -3), 0, "code 4 pos -3"},
        {WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), "hit 1 msg 513"},
        {WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, "active 0 minimized"},
        {WM_TIMER, 77, 0, "timer 77"},
        {WM_INITMENUPOPUP, 0x1234, MAKELPARAM(3, 1), "menu 4660 item 3 system"},
        {CM_CHILDKEY, VK_RETURN, LPARAM(reinterpret_cast<intptr_t>(&p)), "key 13 from me"},
    };
    for (const TCase& c : cases) {
        p.Seen.clear();
        TMessage m{c.Msg, c.W, c.L, 0};
        p.WndProc(m);
        EXPECT_EQ(p.Seen, c.Seen) << std::hex << c.Msg;
        // Reading a record must leave the message as it was. A half that is lost, swapped or
        // wrongly extended when the record is written back would change one of these two values.
        EXPECT_EQ(m.WParam, c.W) << std::hex << c.Msg << ": packing back keeps the parameters";
        EXPECT_EQ(m.LParam, c.L) << std::hex << c.Msg;
    }
    EXPECT_EQ(p.Perform(CM_CHILDKEY, VK_TAB, LPARAM(reinterpret_cast<intptr_t>(&p))), 1);
}

// A control paints into a given device context (a memory bitmap's): its own picture and its
// graphic children at their places, while the window keeps its update area.
struct TFilled : TCustomControl {
    using TCustomControl::TCustomControl;
    TColor Fill = clRed;
    // Counts the calls to Paint, so the tests can tell an extra paint or a missing one from the
    // expected single step.
    int Paints = 0;
    void Paint() override {
        ++Paints;
        Canvas()->Brush()->SetColor(Fill);
        Canvas()->FillRect(RECT{0, 0, Width(), Height()});
    }
};
struct TDot : TGraphicControl {
    using TGraphicControl::TGraphicControl;
    void Paint() override {
        Canvas()->Brush()->SetColor(clBlue);
        // Drawn in the dot's own coordinates, starting at 0,0. Its place in the panel has to come
        // from the caller's shifted origin, which the pixel checks below prove.
        Canvas()->FillRect(RECT{0, 0, Width(), Height()});
    }
};

// Adds nothing to its base and just gives the painting tests a suite name of their own.
struct PaintIntoBitmap : TControlsFixture {};

TEST_F(PaintIntoBitmap, WMPaintWithADCPaintsTheControlAndItsGraphicChildrenIntoIt) {
    auto* panel = Add<TFilled>(form, "Panel", 10, 10, 40, 30);
    auto* dot = new TDot(form);
    // The form is the owner but the panel is the parent, and the parent is what makes the dot part
    // of the panel's picture.
    dot->SetParent(panel);
    dot->SetBounds(5, 6, 10, 8);
    Application->ProcessMessages();
    // Taken after the queue is emptied, so the paints caused by showing the controls are not
    // counted below.
    const int shownPaints = panel->Paints;

    TBitmap bmp;
    bmp.SetSize(40, 30);
    // White is neither the panel's red nor the dot's blue, so a pixel that was not painted fails
    // its check.
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(RECT{0, 0, 40, 30});
    // Gives the window an update area before the copy is made; otherwise the check that it is
    // still there would have nothing to find.
    panel->Invalidate();
    panel->Perform(WM_PAINT, WPARAM(reinterpret_cast<uintptr_t>(bmp.Canvas()->Handle())), 0);
    EXPECT_EQ(panel->Paints, shownPaints + 1);
    // Corners of the panel and of the dot, each edge on both sides.
    struct TPixel {
        int X, Y;
        TColor Color;
    };
    // The dot starts at 5,6 and is 10 by 8, so it covers X 5 to 14 and Y 6 to 13. Hence 14,13 is
    // blue while 15,13 and 14,14 are red, and 39,29 is the last pixel of the panel.
    const TPixel pixels[] = {
        {0, 0, clRed},    {39, 29, clRed}, {4, 6, clRed},   {5, 5, clRed},   {5, 6, clBlue},
        {14, 13, clBlue}, {15, 13, clRed}, {14, 14, clRed}, {20, 20, clRed},
    };
    for (const TPixel& px : pixels)
        EXPECT_EQ(bmp.Canvas()->Pixel(px.X, px.Y), px.Color) << px.X << "," << px.Y;
    // The window still has to be painted: the copy did not validate it.
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(panel->Handle(), &update, false));
    // Now the waiting paint is delivered: the count rises by one more and the update area is gone.
    Application->ProcessMessages();
    EXPECT_EQ(panel->Paints, shownPaints + 2);
    EXPECT_FALSE(GetUpdateRect(panel->Handle(), &update, false));
}

}  // namespace

namespace {

// A control painted by its window class (the up-down's arrows) paints into the given DC too.
TEST_F(PaintIntoBitmap, AWindowClassControlPaintsIntoTheGivenDC) {
    auto* spin = Add<TUpDown>(form, "Spin", 10, 10, 17, 30);
    Application->ProcessMessages();
    TBitmap bmp;
    bmp.SetSize(17, 30);
    HDC dc = bmp.Canvas()->Handle();
    spin->Invalidate();
    // Drops the records of the arrows drawn when the control was first shown, so that the log
    // holds just what the next call draws.
    ClearDrawLog();
    spin->Perform(WM_PAINT, WPARAM(reinterpret_cast<uintptr_t>(dc)), 0);
    const std::vector<TDrawRecord> arrows = DrawLogOf(TDrawKind::FrameControl);
    // An ASSERT, because an empty list would let the loop below pass without checking anything.
    ASSERT_EQ(arrows.size(), 2u);
    for (const TDrawRecord& r : arrows) EXPECT_EQ(r.DC, dc);
    RECT update{};
    // As with the panel, drawing into another device context must not use up the window's own
    // update area.
    EXPECT_TRUE(GetUpdateRect(spin->Handle(), &update, false));
}

}  // namespace
