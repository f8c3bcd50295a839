// The drawing log: every GDI drawing call appends one record, so tests can ask what was
// painted where, in which colours and with which font, without looking at pixels.
//
// Coordinates are the caller's logical ones; Target names the pixels drawn on (the DC's
// bitmap or its window's surface, nil for a DC without pixels), Window the window of a
// window DC. The log is process-wide and grows until
// ClearDrawLog; it is on from load. Records are copies: they stay valid after the objects
// they describe are deleted.
#pragma once

#include <vector>

#include "platform/gui/Gdi.h"

enum class TDrawKind {
    Fill,        // FillRect, PatBlt with a pattern, the middle of an edge: Rect, Color
    Frame,       // FrameRect: Rect, Color
    Line,        // LineTo, Polyline, Polygon, Rectangle outlines: Points, Color, Width
    Pixel,       // SetPixel: Points[0], Color
    Text,        // TextOut, ExtTextOut, DrawText lines: Points[0], Rect, Text, Font*, Color, BkColor
    Blit,        // BitBlt, StretchBlt, TransparentBlt, AlphaBlend: Rect, SrcRect, Rop, Source
    Gradient,    // GradientFill: Rect, Color (first vertex), Color2 (last), Flags (mode)
    Edge,        // DrawEdge: Rect, Flags (edge << 16 | BF_ flags)
    FrameControl,// DrawFrameControl: Rect, Flags (type << 16 | state)
    FocusRect,   // DrawFocusRect: Rect
    Image,       // image-list draws: Points[0], Index, Flags (ILD_ style), Color, Color2
    Element,     // themed element draws: Rect, Flags (element << 16 | part), Index (state)
};

struct TDrawRecord {
    TDrawKind Kind{};
    HDC DC = nullptr;
    HBITMAP Target = nullptr;
    HWND Window = nullptr;  // the window of a window DC
    RECT Rect{};
    RECT SrcRect{};
    std::vector<POINT> Points;
    AnsiString Text;
    AnsiString FontFace;   // as the LOGFONT names it
    LONG FontHeight = 0;   // the LOGFONT's lfHeight
    LONG FontWeight = 0;
    bool FontItalic = false;
    LONG FontEscapement = 0;
    COLORREF Color = 0;    // pen, brush or text colour
    COLORREF Color2 = 0;   // background colour of text, last gradient vertex, blend colour
    int BkMode = 0;
    int Width = 0;         // pen width
    DWORD Rop = 0;
    DWORD Flags = 0;
    int Index = 0;
    HBITMAP Source = nullptr;
};

const std::vector<TDrawRecord>& DrawLog();
// The records of one kind, in order.
std::vector<TDrawRecord> DrawLogOf(TDrawKind kind);
void ClearDrawLog();
// Stops or resumes recording (answers the previous state).
bool SetDrawLogEnabled(bool enabled);
// Appends a record made outside this unit (image lists, themes).
void AppendDrawRecord(TDrawRecord record);
