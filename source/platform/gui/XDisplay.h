// A real display: the visible top-level windows become X11 windows through xcb, drawn from
// their surfaces with cairo's xcb surface; X keyboard and mouse input becomes the library's
// input (keybd_event, SetCursorPos, mouse_event), so the same code runs on a desktop.
//
// Headless stays the default: nothing here runs until OpenXDisplay. XDisplayRequested says
// whether the environment asks for the display (ZV_DISPLAY=x11). The X windows are
// override-redirect: they take the positions and sizes of their windows exactly, without a
// window manager's frame. The unit is for the thread that runs the message loop.
#pragma once

#include <cstdint>

#include "platform/gui/Gdi.h"
#include "platform/os/Window.h"

bool XDisplayRequested();
// Connects to the named display (nil: $DISPLAY); false when it cannot.
bool OpenXDisplay(const char* name);
void CloseXDisplay();
bool XDisplayOpen();
// Makes the X windows follow the visible top-level windows (created, placed, sized, hidden
// or destroyed) and shows their surfaces; the active window gets the X input focus.
void SyncXDisplay();
// Turns the X events waiting into input and repaints exposed windows; answers how many
// events were handled.
int PumpXDisplay();
// The X window of a top-level window (0 for none).
uint32_t XWindowOf(HWND top);
// What the X server shows of the window, read back as a new bitmap (the caller's); nil
// without a display or an X window.
HBITMAP CaptureXWindow(HWND top);
