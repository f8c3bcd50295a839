// The fixture of the standard-control tests: the common UI fixture (common/UiFixture.h) with
// a shown form and the cursor out of the way; the input helpers are the common input
// script's under their older names.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDC.h"

struct TControlsFixture : TUiFixture {
    TForm* form = nullptr;
    TControlsFixture() { ClockStart = 10000; }
    void SetUp() override {
        TUiFixture::SetUp();
        SetCursorPos(1000, 760);
        form = new TForm(Application);
        form->SetName("Form1");
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        Application->ProcessMessages();
    }
    template <typename T>
    T* Add(TWinControl* parent, const char* name, int x, int y, int w, int h) {
        T* c = new T(form);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(x, y, w, h);
        return c;
    }
    static void MoveTo(TPoint screen) { UiInput::MoveTo(screen); }
    static void Down() { UiInput::ButtonDown(mbLeft); }
    static void Up() { UiInput::ButtonUp(mbLeft); }
    // A left click at a point of a control's client area.
    static void ClickAt(TControl* c, int x, int y) { UiInput::ClickAt(c, x, y); }
    static void ClickCentre(TControl* c) { UiInput::ClickCentre(c); }
    static void Press(Word vk, std::vector<Word> mods = {}) { UiInput::Press(vk, mods); }
    // Paints the form and writes it where the run keeps its pictures for a person to look at
    // (ZV_TEST_ARTEFACTS, else artefacts/ under the working folder); answers the file.
    std::string Snapshot(const std::string& name) {
        const char* dir = std::getenv("ZV_TEST_ARTEFACTS");
        std::filesystem::path p =
            dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("artefacts");
        p /= "controls";
        std::filesystem::create_directories(p);
        p /= name + ".png";
        form->Repaint();
        PaintWindowTree(form->Handle());
        EXPECT_TRUE(SaveWindowToPng(form->Handle(), p.string())) << p;
        return p.string();
    }
};
