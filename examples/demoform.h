// The demo's small form, written as a PNG.
#pragma once

#include "platform/rtl/Types.h"

// Builds the form, paints it and writes it to fileName; false when the file is not written.
bool WriteDemoForm(const AnsiString& fileName);
