// Movable global memory blocks and the clipboard, in process only.
//
// GlobalAlloc answers a handle to a block of the given size (zero-filled with
// GMEM_ZEROINIT, nullptr when bytes cannot be had); GlobalLock answers its address and counts
// the lock, GlobalUnlock uncounts it (nonzero while still locked), GlobalSize answers its
// size (0 for a handle that is not a live block), GlobalFree releases it (nullptr on
// success, the handle when it is not a live block).
//
// The clipboard keeps one block per format. RegisterClipboardFormat gives every name
// (letter case ignored) a stable id from 0xC000 on; CF_TEXT (1251 text and a NUL) and
// CF_UNICODETEXT (UTF-16 and a NUL) are each made from the other on request, as the
// platform does. OpenClipboard fails while the clipboard is open; EmptyClipboard,
// SetClipboardData and GetClipboardData need it open. SetClipboardData takes the block
// (the previous block of that format is freed); GetClipboardData answers a block the
// clipboard keeps owning. IsClipboardFormatAvailable needs no opening.
#pragma once

#include <cstddef>

#include "platform/os/WinTypes.h"

struct TGlobalBlock;
using HGLOBAL = TGlobalBlock*;

constexpr UINT GMEM_FIXED = 0;
constexpr UINT GMEM_MOVEABLE = 2;
constexpr UINT GMEM_ZEROINIT = 0x40;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

UINT RegisterClipboardFormat(const AnsiString& name);  // 0 for an empty name
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
HGLOBAL SetClipboardData(UINT format, HGLOBAL mem);  // nullptr when closed or mem is nullptr
HGLOBAL GetClipboardData(UINT format);               // nullptr when closed or absent

// Closes and empties the clipboard (test fixtures); registered names keep their ids.
void ResetClipboard();
