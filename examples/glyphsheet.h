// The demo's sheet of button faces and glyphs, written as a PNG.
#pragma once

#include "platform/rtl/Types.h"

// Draws the sheet and writes it to fileName; false when the file is not written.
bool WriteGlyphSheet(const AnsiString& fileName);
