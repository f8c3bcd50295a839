// Base types of the component platform as this library uses them.
//
// AnsiString is 8-bit text in code page 1251 (one byte, one character); WideString is
// UTF-16. Integer widths follow the platform: Integer is 32 bits on every build, Extended
// is the x87 80-bit long double. TDateTime counts days since 30.12.1899, the fraction
// being the time of day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using AnsiString = std::string;
using WideString = std::u16string;
using AnsiChar = char;
using WideChar = char16_t;

using Integer = int32_t;
using Cardinal = uint32_t;
using LongInt = int32_t;
using LongWord = uint32_t;
using Smallint = int16_t;
using Word = uint16_t;
using Shortint = int8_t;
using Byte = uint8_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using Boolean = bool;
using WordBool = int16_t;  // true is -1, as COM sends it
using Single = float;
using Double = double;
using Extended = long double;
using TDateTime = double;
using NativeInt = intptr_t;
using NativeUInt = uintptr_t;
using Pointer = void*;
using PChar = const char*;

constexpr Integer MaxInt = 0x7FFFFFFF;
constexpr Int64 MaxInt64 = INT64_MAX;

// The horizontal alignment of a text in a field or a control, with the platform's ordinals.
enum TAlignment : Byte { taLeftJustify, taRightJustify, taCenter };

// A Delphi-style 1-based string position: 0 means "not found".
inline size_t StrIndex0(Integer pos) {
    return pos > 0 ? size_t(pos - 1) : 0;
}
