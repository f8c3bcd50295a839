// The drawing log: every GDI drawing call appends one record, so tests can ask what was
// painted where, in which colours and with which font, without looking at pixels.
//
// Coordinates are the caller's logical ones; Target names the pixels drawn on (the DC's
// bitmap or its window's surface, nil for a DC without pixels), Window the window of a
// window DC. The log is process-wide and off from load, so that a program that paints
// for hours keeps no records: a test that reads it turns it on (SetDrawLogEnabled) and
// clears it; it then grows until ClearDrawLog. The printer holds it on while a document
// prints (HoldDrawLog) and takes its pages' records out. Records are copies: they stay
// valid after the objects they describe are deleted.
#pragma once

#include <vector>

#include "platform/gui/Gdi.h"

enum class TDrawKind {
    Fill,      // FillRect, PatBlt with a pattern, the middle of an edge: Rect, Color
    Frame,     // FrameRect: Rect, Color
    Line,      // LineTo, Polyline, Polygon, Rectangle outlines: Points, Color, Width
    Pixel,     // SetPixel: Points[0], Color
    Text,      // TextOut, ExtTextOut, DrawText lines: Points[0], Rect, Text, Font*, Color, BkColor
    Blit,      // BitBlt, StretchBlt, TransparentBlt, AlphaBlend: Rect, SrcRect, Rop, Source
    Gradient,  // GradientFill: Rect, Color (first vertex), Color2 (last), Flags (mode)
    Edge,      // DrawEdge: Rect, Flags (edge << 16 | BF_ flags)
    FrameControl,  // DrawFrameControl: Rect, Flags (type << 16 | state)
    FocusRect,     // DrawFocusRect: Rect
    Image,         // image-list draws: Points[0], Index, Flags (ILD_ style), Color, Color2
    Element,       // themed element draws: Rect, Flags (element << 16 | part), Index (state)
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
    AnsiString FontFace;  // as the LOGFONT names it
    LONG FontHeight = 0;  // the LOGFONT's lfHeight
    LONG FontWeight = 0;
    bool FontItalic = false;
    LONG FontEscapement = 0;
    COLORREF Color = 0;   // pen, brush or text colour
    COLORREF Color2 = 0;  // background colour of text, last gradient vertex, blend colour
    int BkMode = 0;
    int Width = 0;  // pen width
    DWORD Rop = 0;
    DWORD Flags = 0;
    int Index = 0;
    HBITMAP Source = nullptr;
};

const std::vector<TDrawRecord>& DrawLog();
// The records of one kind, in order.
std::vector<TDrawRecord> DrawLogOf(TDrawKind kind);
void ClearDrawLog();
// Starts or stops recording for the caller that reads the log (answers the previous state).
bool SetDrawLogEnabled(bool enabled);
// Whether records are being appended now (those of a held DC at least).
bool DrawLogRecording();
// Turns the log on and empties it for its lifetime, then restores the state and empties it
// again (a test that reads the log holds one).
class TDrawLogSession {
public:
    TDrawLogSession();
    ~TDrawLogSession();
    TDrawLogSession(const TDrawLogSession&) = delete;
    TDrawLogSession& operator=(const TDrawLogSession&) = delete;

private:
    bool was_;
};
// Holds recording of dc's records on while a document prints on it (counted; false ends
// one hold).
void HoldDrawLog(HDC dc, bool hold);
// The records of dc from mark on, and mark moved past them; when no reader has turned the
// log on, they are taken out of it (the printer's pages), so the log stays small.
std::vector<TDrawRecord> TakeDrawRecordsOf(HDC dc, size_t& mark);
// Keeps the drawing an outer record already describes out of the log for its lifetime.
class TDrawLogMute {
public:
    TDrawLogMute();
    ~TDrawLogMute();
    TDrawLogMute(const TDrawLogMute&) = delete;
    TDrawLogMute& operator=(const TDrawLogMute&) = delete;
};
// Appends a record made outside this unit (image lists, themes).
void AppendDrawRecord(TDrawRecord record);
