// Helpers of the dialog and lookup-list tests: the application on the test clock, and PNG
// snapshots kept for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/UiFixture.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"

// The application and screen of one test: the common UI fixture (common/UiFixture.h).
struct TGuiFixture : TUiFixture {};

// The folder of the snapshots: $ZV_TEST_ARTEFACTS (the build's artefacts folder under
// CTest), else one in the temporary folder.
inline std::filesystem::path ArtefactDir() {
    const char* env = std::getenv("ZV_TEST_ARTEFACTS");
    std::filesystem::path dir = env && *env
                                    ? std::filesystem::path(env)
                                    : std::filesystem::temp_directory_path() / "zv-artefacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// Shows and paints a window's tree and writes it as a PNG; answers the file's path ("" when
// it could not be written).
inline std::string SnapshotWindow(HWND Wnd, const std::string& Name) {
    PaintWindowTree(Wnd);
    std::string file = (ArtefactDir() / Name).string();
    return SaveWindowToPng(Wnd, AnsiString(file)) ? file : std::string();
}

inline std::string SnapshotForm(TCustomForm* Form, const std::string& Name) {
    Form->Show();
    std::string file = SnapshotWindow(Form->Handle(), Name);
    Form->Hide();
    return file;
}

// The PNG file's size from its header.
inline bool PngHasSize(const std::string& File, int Width, int Height) {
    if (File.empty()) return false;
    FILE* f = std::fopen(File.c_str(), "rb");
    if (!f) return false;
    unsigned char h[24] = {};
    size_t n = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    if (n != sizeof h || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return false;
    auto be = [&](int at) {
        return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
    };
    return be(16) == Width && be(20) == Height;
}
