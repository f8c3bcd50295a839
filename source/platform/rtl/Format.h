// Format: the platform's formatting routine over an open array of mixed values.
//
// Specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, with types d u e f g n m p
// s x; "*" takes width or precision from the arguments; "%%" is a percent sign. A bad
// specifier or an argument of the wrong kind raises EConvertError (SInvalidFormat), a
// missing argument EConvertError (SArgumentMissing). Numbers use the format settings.
// A Variant argument is converted to what its specifier takes (integer, float or text).
#pragma once

#include "platform/rtl/VarRec.h"

AnsiString Format(const AnsiString& format, TVarRecs args);
