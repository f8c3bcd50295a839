/*
 * Tests registration of drop targets and the drag loop with two small windows side by side. Source
 * and targets are stub objects that write their calls to one shared log, while a script given to
 * SetDragScript supplies the mouse and keyboard input in the middle of the drag. Each case
 * compares the result, the final effect and the logged order of calls. Cursor, key state and log
 * are shared between cases, so they are reset before each drag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/OleDragDrop.h"
#include "platform/os/MessageLoop.h"

namespace {

// Written by the source and the targets alike, so it shows how their calls interleave.
std::vector<std::string> gCalls;

// Counted objects that live on the test's stack: the count is checked, never used to free.
template <typename I>
struct TStackObject : I {
    // Starts at 1 for the test's own hold. A registered target therefore shows 2, and a drop back
    // to 1 proves that the reference was given back.
    uint32_t refs = 1;
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == I::IID()) {
            *obj = static_cast<I*>(this);
            // A pointer handed out through QueryInterface carries its own reference, which the
            // receiver must release.
            AddRef();
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
};

// Offers no formats at all. The targets ignore the data, so the drag needs only a valid object.
struct TData : TStackObject<IDataObject> {
    HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// The platform's usual source: Escape cancels, releasing the left button drops.
struct TSource : TStackObject<IDropSource> {
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
        // Tested before the button, so Escape cancels even if the button was released in the same
        // round.
        if (escape) return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT GiveFeedback(DWORD effect) override {
        // Logged as a number: 0 is none, 1 copy and 2 move.
        gCalls.push_back("feedback " + std::to_string(effect));
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
};

struct TTarget : TStackObject<IDropTarget> {
    std::string name;
    // Each target call masks the offered effects with this. An offer of copy and move, 3, leaves 2
    // here, and a target cannot grant what was not offered.
    DWORD answer = DROPEFFECT_MOVE;
    HRESULT DragEnter(IDataObject*, DWORD, POINTL pt, DWORD* e) override {
        gCalls.push_back(name + ".enter " + std::to_string(pt.x));
        *e &= answer;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL pt, DWORD* e) override {
        gCalls.push_back(name + ".over " + std::to_string(pt.x));
        *e &= answer;
        return S_OK;
    }
    HRESULT DragLeave() override {
        gCalls.push_back(name + ".leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject*, DWORD, POINTL pt, DWORD* e) override {
        gCalls.push_back(name + ".drop " + std::to_string(pt.x));
        *e &= answer;
        return S_OK;
    }
};

struct TDragTest : ::testing::Test {
    HWND left = nullptr, right = nullptr;
    void SetUp() override {
        UseTestClock(0);
        // The windows cover x from 0 to 99 and from 100 to 199. So x = 50 is over the left one,
        // 150 over the right one and 500 over neither.
        left = CreateWindowEx(0, "DropHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
        right = CreateWindowEx(0, "DropHost", "", WS_POPUP | WS_VISIBLE, 100, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
        gCalls.clear();
        // Creating windows may leave messages queued; they are handled now so that they do not mix
        // with the test's input.
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    void TearDown() override {
        SetDragScript(nullptr);
        DestroyWindow(left);
        DestroyWindow(right);
        // A key or button still held would carry over into the next test.
        BYTE keys[256] = {};
        SetKeyboardState(keys);
        UseSystemClock();
    }
};

TEST_F(TDragTest, RegistrationNeedsOleAndOneTargetPerWindow) {
    // The package's units may hold OLE already (menus initialize it at their start): their
    // holds are taken for this test and given back at its end.
    int held = 0;
    // S_FALSE means that OLE was already held, and the call itself added one more hold. Two
    // releases undo that one and take away one older hold. With two holds at the start the loop
    // runs twice, and the third call returns S_OK.
    while (OleInitialize(nullptr) == S_FALSE) {
        OleUninitialize();
        OleUninitialize();
        ++held;
    }
    // Undoes the call that ended the loop, leaving OLE without any hold.
    OleUninitialize();
    // The destructor gives the holds back on each way out of the test, after the local target is
    // gone.
    struct TGiveBack {
        int n;
        ~TGiveBack() {
            for (int i = 0; i < n; ++i) OleInitialize(nullptr);
        }
    } giveBack{held};
    TTarget t;
    // With no hold on OLE, registration must fail, and the count checked below shows that no
    // reference was kept.
    EXPECT_EQ(RegisterDragDrop(left, &t), E_OUTOFMEMORY);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    EXPECT_EQ(RegisterDragDrop(left, &t), S_OK);
    EXPECT_EQ(t.refs, 2u);
    EXPECT_EQ(RegisterDragDrop(left, &t), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(RegisterDragDrop(nullptr, &t), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RevokeDragDrop(left), S_OK);
    EXPECT_EQ(t.refs, 1u);
    EXPECT_EQ(RevokeDragDrop(left), DRAGDROP_E_NOTREGISTERED);
    OleUninitialize();
    OleUninitialize();
}

TEST_F(TDragTest, TheLoopEntersLeavesAndDrops) {
    OleInitialize(nullptr);
    TTarget a, b;
    a.name = "a";
    b.name = "b";
    // The targets answer with different effects, so the effect returned tells which one took the
    // drop.
    b.answer = DROPEFFECT_COPY;
    RegisterDragDrop(left, &a);
    RegisterDragDrop(right, &b);
    TData data;
    TSource source;
    struct Case {
        const char* name;
        // Run during DoDragDrop, after the drag has entered the first window.
        std::function<void()> script;
        HRESULT result;
        DWORD effect;
        std::vector<std::string> calls;
    };
    // In the first case the offer 3 is masked to 2 by a, then the move to x = 150 makes a leave
    // before b is entered with 3 & 1 = 1. Releasing outside both windows is expected to report a
    // cancel with no effect, although the source itself answers with a drop. A script that adds no
    // input must end the drag, or the loop would wait forever.
    const Case cases[] = {
        {"moved across and dropped on the second target",
         [] {
             SetCursorPos(150, 10);
             mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
         },
         DRAGDROP_S_DROP,
         DROPEFFECT_COPY,
         {"a.enter 50", "feedback 2", "a.leave", "b.enter 150", "feedback 1", "b.drop 150"}},
        {"Escape cancels",
         [] { keybd_event(VK_ESCAPE, 0, 0, 0); },
         DRAGDROP_S_CANCEL,
         DROPEFFECT_NONE,
         {"a.enter 50", "feedback 2", "a.over 50", "feedback 2", "a.leave"}},
        {"dropped outside every target",
         [] {
             SetCursorPos(500, 500);
             mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
         },
         DRAGDROP_S_CANCEL,
         DROPEFFECT_NONE,
         {"a.enter 50", "feedback 2", "a.leave", "feedback 0"}},
        {"a script that does nothing ends the drag",
         [] {},
         DRAGDROP_S_CANCEL,
         DROPEFFECT_NONE,
         {"a.enter 50", "feedback 2", "a.leave"}},
    };
    for (const Case& c : cases) {
        BYTE keys[256] = {};
        // Clears what the previous case left pressed, since the source decides from the key state.
        SetKeyboardState(keys);
        SetCursorPos(50, 10);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        // Cleared only after the queue is empty, so the log holds nothing but this drag.
        gCalls.clear();
        SetDragScript(c.script);
        // 99 is no valid answer here, so it shows whether DoDragDrop writes the effect even on a
        // cancel.
        DWORD effect = 99;
        EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), c.result)
            << c.name;
        EXPECT_EQ(effect, c.effect) << c.name;
        // Repeated feedback of one round is one entry.
        std::vector<std::string> calls;
        // Only neighbouring equal entries are merged; the same feedback after another call stays,
        // as the Escape case needs.
        for (const std::string& s : gCalls)
            if (calls.empty() || s != calls.back()) calls.push_back(s);
        EXPECT_EQ(calls, c.calls) << c.name;
        keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    }
    EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_MOVE, nullptr), E_INVALIDARG);
    // The targets live on this stack, so they must be revoked before the function returns.
    RevokeDragDrop(left);
    RevokeDragDrop(right);
    OleUninitialize();
}

}  // namespace
