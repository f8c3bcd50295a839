// The fixture of the standard-control tests: the application and screen of one test on the
// test clock, a shown form, and input through the display's road (mouse_event, keybd_event
// and the application's pump).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDC.h"

struct TControlsFixture : ::testing::Test {
    TForm* form = nullptr;
    void SetUp() override {
        InitForms();
        UseTestClock(10000);
        BYTE keys[256] = {};
        SetKeyboardState(keys);
        SetCursorPos(1000, 760);
        form = new TForm(Application);
        form->SetName("Form1");
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        Application->ClearModalScripts();
        DoneForms();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        UseSystemClock();
    }
    template <typename T>
    T* Add(TWinControl* parent, const char* name, int x, int y, int w, int h) {
        T* c = new T(form);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(x, y, w, h);
        return c;
    }
    static void MoveTo(TPoint screen) {
        SetCursorPos(screen.X, screen.Y);
        Application->ProcessMessages();
    }
    static void Down() {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        Application->ProcessMessages();
    }
    static void Up() {
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        Application->ProcessMessages();
    }
    // A left click at a point of a control's client area.
    static void ClickAt(TControl* c, int x, int y) {
        MoveTo(c->ClientToScreen(TPoint{x, y}));
        Down();
        Up();
    }
    static void ClickCentre(TControl* c) { ClickAt(c, c->Width() / 2, c->Height() / 2); }
    static void Press(Word vk, std::vector<Word> mods = {}) {
        for (Word m : mods) keybd_event(BYTE(m), 0, 0, 0);
        keybd_event(BYTE(vk), 0, 0, 0);
        keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
        for (Word m : mods) keybd_event(BYTE(m), 0, KEYEVENTF_KEYUP, 0);
        Application->ProcessMessages();
    }
    // Paints the form and writes it where the run keeps its pictures for a person to look at
    // (ZV_TEST_ARTEFACTS, else artefacts/ under the working folder); answers the file.
    std::string Snapshot(const std::string& name) {
        const char* dir = std::getenv("ZV_TEST_ARTEFACTS");
        std::filesystem::path p = dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("artefacts");
        p /= "controls";
        std::filesystem::create_directories(p);
        p /= name + ".png";
        form->Repaint();
        PaintWindowTree(form->Handle());
        EXPECT_TRUE(SaveWindowToPng(form->Handle(), p.string())) << p;
        return p.string();
    }
};
