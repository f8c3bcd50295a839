// Device contexts of windows: each top-level window has a backing surface (a bitmap of its
// whole window rectangle, frame included); a window's DC paints its client area in that
// surface, at the client's offset and clipped to it and to every parent's client area; with
// WS_CLIPCHILDREN the visible children are left out, with WS_CLIPSIBLINGS the visible
// siblings above it.
//
// GetDC and BeginPaint answer DCs the caller gives back with ReleaseDC and EndPaint. A
// surface follows its window's size (keeping the pixels that stay) whenever no DC of it is
// out, and is dropped once its window is destroyed. GetDC(nil) is a screen DC without pixels.
#pragma once

#include "platform/gui/Gdi.h"
#include "platform/os/Window.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // true when the background still needs erasing
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

HDC GetDC(HWND wnd);
// The whole window rectangle, frame included.
HDC GetWindowDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);
// Clips to the update area, sends WM_ERASEBKGND with the DC when the area asks for erasing
// (an answer of 0 fills it with the class's background brush, as the platform's default
// handling does), and validates the window.
HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps);
// The window a DC belongs to (nil for other DCs).
HWND WindowFromDC(HDC dc);

// The backing surface of a window's top-level window (nil for an unknown window). The
// bitmap stays the window's.
HBITMAP WindowSurface(HWND wnd);
// Writes the window's part of its surface (the whole window rectangle) as PNG; false for an
// unknown window or a file that cannot be written.
bool SaveWindowToPng(HWND wnd, const AnsiString& fileName);
// Sends WM_PAINT, through the queue's rules, to the window and its children whose update
// areas are not empty, parents first; a snapshot helper for tests and tools.
void PaintWindowTree(HWND wnd);
// Paints the frame and caption of a top-level window in the platform's classic look: the
// raised edge and the frame's face, the caption bar's gradient (active or inactive), its
// text in bold and the caption buttons the styles ask for. Windows without a caption or a
// dialog or sizing frame are left to their own painting.
void PaintWindowFrame(HWND wnd, bool active);
