// The raising and the defaulting forms of the text-to-number conversions, made from their
// Try forms. Internal to the number routines; not for other callers.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace zv_numbers {

// The value Try reads from s; EConvertError with message (its %s: the text) when it fails.
template <class T, bool (*Try)(const AnsiString&, T&)>
T ReadOrRaise(const AnsiString& s, const char* message) {
    T v;
    if (!Try(s, v)) throw EConvertError(Format(message, {s}));
    return v;
}

// The value Try reads from s, or def when it fails.
template <class T, bool (*Try)(const AnsiString&, T&)>
T ReadOrDefault(const AnsiString& s, T def) {
    T v;
    return Try(s, v) ? v : def;
}

}  // namespace zv_numbers
