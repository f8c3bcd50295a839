// The X display backend.
#include "platform/gui/XDisplay.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Messages.h"

namespace {

// Mirrors the visible top-level windows on an X server and feeds the server's input back into the
// window kernel. After OpenXDisplay has succeeded, SyncXDisplay creates, moves, maps and destroys
// X windows to match, and copies the backing surfaces to them through Show. PumpXDisplay polls the
// events, redrawing on exposure and turning keys, motion and buttons into keybd_event,
// SetCursorPos and mouse_event calls. They share one state object whose map ties a window handle
// to its X window; while its connection is null, syncing and pumping do nothing.
struct TXWindow {
    xcb_window_t Id = 0;
    RECT Rect{};
    bool Mapped = false;
};

// A null Conn means closed. Screen and Visual point into data the connection owns, so they are
// valid only while it is open.
struct TXState {
    xcb_connection_t* Conn = nullptr;
    xcb_screen_t* Screen = nullptr;
    xcb_visualtype_t* Visual = nullptr;
    std::map<HWND, TXWindow> Windows;
    // The keyboard map: keysyms per keycode from the server.
    int MinKeycode = 8, PerKeycode = 0;
    std::vector<xcb_keysym_t> Keysyms;
};

TXState& X() {
    static auto* s = new TXState;
    return *s;
}

// The screen stores just the id of its root visual, while cairo needs the structure, so the
// visuals of the allowed depths are searched for that id. Null when none matches.
xcb_visualtype_t* RootVisual(xcb_screen_t* screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) return v.data;
    return nullptr;
}

// The virtual key of an X keysym (the US layout, as the window kernel's translation).
WORD VirtualKey(xcb_keysym_t sym) {
    // Virtual keys of letters are the capital's code, so 'a' (0x61) gives 0x41 whether or not the
    // keysym is a capital.
    if (sym >= 'a' && sym <= 'z') return static_cast<WORD>(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9') || sym == ' ')
        return static_cast<WORD>(sym);
    // Left and right variants of Shift, Control and Alt share one virtual key.
    switch (sym) {
        case 0xff08:
            return 0x08;  // BackSpace
        case 0xff09:
            return 0x09;  // Tab
        case 0xff0d:
            return 0x0D;  // Return
        case 0xff1b:
            return 0x1B;  // Escape
        case 0xff50:
            return 0x24;  // Home
        case 0xff51:
            return 0x25;  // Left
        case 0xff52:
            return 0x26;  // Up
        case 0xff53:
            return 0x27;  // Right
        case 0xff54:
            return 0x28;  // Down
        case 0xff55:
            return 0x21;  // Prior
        case 0xff56:
            return 0x22;  // Next
        case 0xff57:
            return 0x23;  // End
        case 0xff63:
            return 0x2D;  // Insert
        case 0xffff:
            return 0x2E;  // Delete
        case 0xffe1:
        case 0xffe2:
            return 0x10;  // Shift
        case 0xffe3:
        case 0xffe4:
            return 0x11;  // Control
        case 0xffe9:
        case 0xffea:
            return 0x12;  // Alt
        default:
            break;
    }
    // Both ranges run in step, so the second function key, 0xffbf, gives 0x71.
    if (sym >= 0xffbe && sym <= 0xffc9) return static_cast<WORD>(0x70 + (sym - 0xffbe));  // F1..F12
    if (sym >= 0xffb0 && sym <= 0xffb9)
        return static_cast<WORD>(0x60 + (sym - 0xffb0));  // keypad 0..9
    // The punctuation keys (their unshifted keysym names the key) and the keypad's operators.
    static const struct {
        xcb_keysym_t Sym;
        WORD Vk;
    } kOther[] = {{';', 0xBA},    {'=', 0xBB},    {',', 0xBC},    {'-', 0xBD},    {'.', 0xBE},
                  {'/', 0xBF},    {'`', 0xC0},    {'[', 0xDB},    {'\\', 0xDC},   {']', 0xDD},
                  {'\'', 0xDE},   {0xffaa, 0x6A}, {0xffab, 0x6B}, {0xffad, 0x6D}, {0xffae, 0x6E},
                  {0xffaf, 0x6F}, {0xff8d, 0x0D}};
    // The keypad's 0xff8d gives the same 0x0D as Return. A keysym found nowhere gives 0, which
    // PumpXDisplay takes as no key.
    for (const auto& k : kOther)
        if (k.Sym == sym) return k.Vk;
    return 0;
}

// Takes the first keysym of the key, the unshifted one, so holding Shift does not change the
// virtual key. With MinKeycode 8 and PerKeycode 7, code 38 reads index 30 * 7 = 210. An empty
// table or a code outside it gives 0.
xcb_keysym_t KeysymOf(xcb_keycode_t code) {
    TXState& s = X();
    int i = (code - s.MinKeycode) * s.PerKeycode;
    if (s.PerKeycode <= 0 || i < 0 || static_cast<size_t>(i) >= s.Keysyms.size()) return 0;
    return s.Keysyms[static_cast<size_t>(i)];
}

// Needs an open connection and an X window already created for w. The whole surface is drawn,
// whatever part changed.
void Show(HWND top, const TXWindow& w) {
    TXState& s = X();
    HBITMAP surface = WindowSurface(top);
    uint32_t* px = BitmapPixels(surface);
    SIZE size = GetBitmapSize(surface);
    if (!px) return;
    cairo_surface_t* target = cairo_xcb_surface_create(s.Conn, w.Id, s.Visual, size.cx, size.cy);
    // Cairo does not copy the data it is given, so this buffer has to live until the image surface
    // is destroyed below.
    std::vector<uint32_t> copy(px, px + static_cast<size_t>(size.cx) * size.cy);
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.data()),
                                            CAIRO_FORMAT_RGB24, size.cx, size.cy, size.cx * 4);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, image, 0, 0);
    // The pixels replace what the X window shows instead of being blended over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Completes cairo's pending drawing on the target before the surfaces go.
    cairo_surface_flush(target);
    cairo_surface_destroy(image);
    cairo_surface_destroy(target);
}

}  // namespace

// Only the exact value x11 counts; an unset variable or another spelling answers false.
bool XDisplayRequested() {
    const char* v = std::getenv("ZV_DISPLAY");
    return v && std::strcmp(v, "x11") == 0;
}

bool OpenXDisplay(const char* name) {
    TXState& s = X();
    // A second call keeps the open connection and ignores the name.
    if (s.Conn) return true;
    int screenNum = 0;
    xcb_connection_t* conn = xcb_connect(name, &screenNum);
    // xcb_connect answers an object even when it fails, so the error state has to be asked for,
    // and that object still needs disconnecting.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn) xcb_disconnect(conn);
        return false;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Steps to the screen the display name chose; running out of screens counts as a failure.
    for (int i = 0; i < screenNum && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return false;
    }
    // The shared state is filled only after the checks above, so a failed open leaves the display
    // closed.
    s.Conn = conn;
    s.Screen = it.data;
    s.Visual = RootVisual(s.Screen);
    const xcb_setup_t* setup = xcb_get_setup(conn);
    s.MinKeycode = setup->min_keycode;
    // The count includes both ends: keycodes 8 to 255 make 248.
    auto cookie =
        xcb_get_keyboard_mapping(conn, setup->min_keycode,
                                 static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1));
    // Without a reply the table stays as it was and the display still opens; with an empty table
    // key events are dropped. The keysyms are copied because they lie inside the reply, which is
    // freed here.
    if (auto* reply = xcb_get_keyboard_mapping_reply(conn, cookie, nullptr)) {
        s.PerKeycode = reply->keysyms_per_keycode;
        xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        s.Keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }
    return true;
}

void CloseXDisplay() {
    TXState& s = X();
    if (!s.Conn) return;
    for (auto& [wnd, w] : s.Windows) xcb_destroy_window(s.Conn, w.Id);
    // The ids mean nothing on another connection, so the map is emptied and a later open starts
    // with new X windows.
    s.Windows.clear();
    xcb_disconnect(s.Conn);
    s.Conn = nullptr;
}

bool XDisplayOpen() {
    return X().Conn != nullptr;
}

// Meant to be called repeatedly: geometry is sent only when it changed, but the pixels of each
// visible window are sent on every call.
void SyncXDisplay() {
    TXState& s = X();
    if (!s.Conn) return;
    std::vector<HWND> shown;
    EnumWindows([&](HWND wnd) -> BOOL {
        if (IsWindowVisible(wnd)) shown.push_back(wnd);
        return true;
    });
    // Hidden and destroyed windows both lose their X window here; one that is shown again later
    // gets a new one.
    for (auto it = s.Windows.begin(); it != s.Windows.end();) {
        if (std::find(shown.begin(), shown.end(), it->first) == shown.end()) {
            xcb_destroy_window(s.Conn, it->second.Id);
            it = s.Windows.erase(it);
        } else {
            ++it;
        }
    }
    for (HWND wnd : shown) {
        RECT r{};
        GetWindowRect(wnd, &r);
        // X refuses windows of zero width or height.
        int w = std::max<int>(r.Width(), 1), h = std::max<int>(r.Height(), 1);
        TXWindow& xw = s.Windows[wnd];
        // A new map entry has the id 0, which marks an X window still to be created.
        if (!xw.Id) {
            xw.Id = xcb_generate_id(s.Conn);
            uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
            // The values have to follow the order of the mask's bits: back pixel, override
            // redirect, event mask. Override redirect keeps a window manager from placing or
            // decorating the window.
            uint32_t values[] = {s.Screen->black_pixel, 1,
                                 XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                     XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION};
            xcb_create_window(s.Conn, XCB_COPY_FROM_PARENT, xw.Id, s.Screen->root,
                              static_cast<int16_t>(r.Left), static_cast<int16_t>(r.Top),
                              static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, s.Screen->root_visual, mask, values);
        }
        // A new entry's rectangle is all zero, so a window just created usually passes through
        // here as well, which records its rectangle.
        if (!(xw.Rect == r)) {
            // A negative position keeps its bits in the cast, and the server reads them as signed
            // again.
            uint32_t geo[] = {static_cast<uint32_t>(r.Left), static_cast<uint32_t>(r.Top),
                              static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
            xcb_configure_window(s.Conn, xw.Id,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 geo);
            xw.Rect = r;
        }
        // Mapping comes before Show, because X discards what is drawn on an unmapped window.
        if (!xw.Mapped) {
            xcb_map_window(s.Conn, xw.Id);
            xw.Mapped = true;
        }
        Show(wnd, xw);
    }
    // A window manager does not handle focus for these windows, so it is set by hand. Without an
    // active window among them the focus stays where it is.
    HWND active = GetActiveWindow();
    auto a = s.Windows.find(active);
    if (a != s.Windows.end())
        xcb_set_input_focus(s.Conn, XCB_INPUT_FOCUS_POINTER_ROOT, a->second.Id, XCB_CURRENT_TIME);
    // xcb buffers requests; this sends what is still queued.
    xcb_flush(s.Conn);
}

// Does not wait for events. The result counts the ignored ones too.
int PumpXDisplay() {
    TXState& s = X();
    if (!s.Conn) return 0;
    int handled = 0;
    // Events can still arrive for an X window that was just destroyed, and then the answer is
    // null.
    auto windowOf = [&](xcb_window_t id) -> HWND {
        for (auto& [wnd, w] : s.Windows)
            if (w.Id == id) return wnd;
        return nullptr;
    };
    while (xcb_generic_event_t* ev = xcb_poll_for_event(s.Conn)) {
        ++handled;
        // The top bit only marks events sent by another client, so it is masked off.
        switch (ev->response_type & 0x7F) {
            case XCB_EXPOSE: {
                auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
                HWND wnd = windowOf(e->window);
                if (wnd) Show(wnd, s.Windows[wnd]);
                break;
            }
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
                WORD vk = VirtualKey(KeysymOf(e->detail));
                if (vk)
                    keybd_event(static_cast<BYTE>(vk), e->detail,
                                (ev->response_type & 0x7F) == XCB_KEY_RELEASE ? KEYEVENTF_KEYUP : 0,
                                0);
                break;
            }
            case XCB_MOTION_NOTIFY: {
                auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
                // X windows sit on the root at their window's screen position, so root coordinates
                // serve as screen coordinates.
                SetCursorPos(e->root_x, e->root_y);
                break;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
                bool down = (ev->response_type & 0x7F) == XCB_BUTTON_PRESS;
                // The mouse_event calls below carry no position, so the cursor has to be moved
                // first for the button to act in the right place.
                SetCursorPos(e->root_x, e->root_y);
                // Buttons 1 to 3 set a flag. Buttons 4 and 5 are wheel notches sent as a press and
                // a release, so only the press turns the wheel, by 120 or -120, and the flag stays
                // 0.
                DWORD flags = 0;
                if (e->detail == 1)
                    flags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
                else if (e->detail == 2)
                    flags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
                else if (e->detail == 3)
                    flags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
                else if (down && (e->detail == 4 || e->detail == 5))
                    mouse_event(MOUSEEVENTF_WHEEL, 0, 0,
                                static_cast<DWORD>(e->detail == 4 ? 120 : -120), 0);
                if (flags) mouse_event(flags, 0, 0, 0, 0);
                break;
            }
            default:
                break;
        }
        std::free(ev);
    }
    return handled;
}

// No X window has the id 0, so it stands for a window without one.
uint32_t XWindowOf(HWND top) {
    auto it = X().Windows.find(top);
    return it == X().Windows.end() ? 0 : it->second.Id;
}

// Reads the pixels back from the server at the size recorded by the last SyncXDisplay. The caller
// owns the new bitmap; null means there is no connection or X window, the server refused, or the
// format is not handled.
HBITMAP CaptureXWindow(HWND top) {
    TXState& s = X();
    auto it = s.Windows.find(top);
    if (!s.Conn || it == s.Windows.end()) return nullptr;
    int w = it->second.Rect.Width(), h = it->second.Rect.Height();
    auto cookie = xcb_get_image(s.Conn, XCB_IMAGE_FORMAT_Z_PIXMAP, it->second.Id, 0, 0,
                                static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u);
    // Waits for the server's answer. The request fails, for instance, while the X window is not
    // viewable.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(s.Conn, cookie, nullptr);
    if (!reply) return nullptr;
    HBITMAP bmp = nullptr;
    int len = xcb_get_image_data_length(reply);
    // A 24-bit visual sends 32 bits a pixel, 0x00RRGGBB in the server's (little-endian) order.
    if (reply->depth == 24 && len >= w * h * 4) {
        bmp = CreateBitmap(w, h, 1, 32, nullptr);
        const uint8_t* data = xcb_get_image_data(reply);
        uint32_t* px = BitmapPixels(bmp);
        // Bytes 0x33, 0x22, 0x11 become 0x112233; the fourth byte of each pixel is left out.
        for (int i = 0; i < w * h; ++i)
            px[i] = (data[i * 4] | (data[i * 4 + 1] << 8) | (data[i * 4 + 2] << 16)) & 0xFFFFFFu;
    }
    std::free(reply);
    return bmp;
}
