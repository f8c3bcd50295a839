// The platform's own message texts (English, as the platform raises them) and the table
// of numbered resource strings that units fill at load and a language module may replace.
#pragma once

#include "platform/rtl/Types.h"

// These arrays have internal linkage, so the header can be included in many source files without
// duplicate definitions. A text with % places is a format string: its arguments must match in
// number, order and type.
constexpr const char SOperationAborted[] = "Operation aborted";
constexpr const char SOutOfMemory[] = "Out of memory";
constexpr const char SListIndexError[] = "List index out of bounds (%d)";
constexpr const char SListCapacityError[] = "List capacity out of bounds (%d)";
constexpr const char SListCountError[] = "List count out of bounds (%d)";
// The %x prints its argument in hexadecimal, after a literal "$0".
constexpr const char SDuplicateItem[] = "List does not allow duplicates ($0%x)";
constexpr const char SDuplicateString[] = "String list does not allow duplicates";
constexpr const char SSortedListError[] = "Operation not allowed on sorted string list";
constexpr const char SInvalidFormat[] = "Format '%s' invalid or incompatible with argument";
constexpr const char SArgumentMissing[] = "No argument for format '%s'";
// In this and the following conversion messages %s receives the rejected text, as ReadOrRaise
// passes it.
constexpr const char SInvalidInteger[] = "'%s' is not a valid integer value";
constexpr const char SInvalidFloat[] = "'%s' is not a valid floating point value";
constexpr const char SInvalidDate[] = "'%s' is not a valid date";
constexpr const char SInvalidTime[] = "'%s' is not a valid time";
constexpr const char SInvalidDateTime[] = "'%s' is not a valid date and time";
constexpr const char SDateEncodeError[] = "Invalid argument to date encode";
constexpr const char STimeEncodeError[] = "Invalid argument to time encode";
// Takes two integers, joined by a point in the message.
constexpr const char SInvalidTimeStamp[] = "'%d.%d' is not a valid timestamp";
constexpr const char SInvalidBoolean[] = "'%s' is not a valid boolean value";
constexpr const char SDivByZero[] = "Division by zero";
constexpr const char SRangeError[] = "Range check error";
constexpr const char SIntOverflow[] = "Integer overflow";
constexpr const char SInvalidOp[] = "Invalid floating point operation";
constexpr const char SZeroDivide[] = "Floating point division by zero";
constexpr const char SOverflow[] = "Floating point overflow";
constexpr const char SUnderflow[] = "Floating point underflow";
constexpr const char SInvalidCast[] = "Invalid class typecast";
constexpr const char SInvalidPointer[] = "Invalid pointer operation";
constexpr const char SReadError[] = "Stream read error";
constexpr const char SWriteError[] = "Stream write error";
constexpr const char SFCreateError[] = "Cannot create file %s";
constexpr const char SFOpenError[] = "Cannot open file %s";
constexpr const char SMemoryStreamError[] = "Out of memory while expanding memory stream";
constexpr const char SInvalidVarCast[] = "Invalid variant type conversion";
constexpr const char SInvalidVarOp[] = "Invalid variant operation";
constexpr const char SVarOverflow[] = "Variant overflow";
constexpr const char SVarArrayCreate[] = "Error creating variant array";
constexpr const char SVarNotArray[] = "Variant is not an array";
constexpr const char SVarArrayBounds[] = "Variant array index out of bounds";
constexpr const char SVarArrayLocked[] = "Variant array is locked";
// Takes two type names, the source first and the target second, like the overflow text below.
constexpr const char SVarTypeCouldNotConvert[] =
    "Could not convert variant of type (%s) into type (%s)";
constexpr const char SVarTypeConvertOverflow[] =
    "Overflow while converting variant of type (%s) into type (%s)";
constexpr const char SInvalidStringConstant[] = "Unterminated string";
// The code comes first and the description second, on a line of its own.
constexpr const char SOSError[] = "System Error.  Code: %d.\r\n%s";
constexpr const char SUnkOSError[] = "A call to an OS function failed";
// The precision .8 pads the code with zeros to eight hexadecimal digits.
constexpr const char SOleError[] = "OLE error %.8x";
constexpr const char SDuplicateName[] = "A component named %s already exists";
constexpr const char SInvalidName[] = "''%s'' is not a valid component name";
constexpr const char SAssignError[] = "Cannot assign a %s to a %s";
constexpr const char SUnknownProperty[] = "Property %s does not exist";
constexpr const char SReadOnlyProperty[] = "Property is read-only";
constexpr const char SInvalidPropertyValue[] = "Invalid property value";
constexpr const char SIniFileWriteError[] = "Unable to write to %s";

// Numbered resource strings (the string table): units register their texts (1251) at
// load; LoadResString answers "" for an id nobody registered.
void RegisterResString(Integer id, const AnsiString& text);
// An empty answer can also be a text registered as "", so it does not prove that the id is
// unknown.
AnsiString LoadResString(Integer id);

// A numbered resource string with its built-in text (1251): reads the string table first,
// so a language module that registered the id replaces the text.
struct TResString {
    // Key into the string table; two strings that share an id would get the same replacement text.
    Integer Id;
    // The fallback when the id is not registered. Only the pointer is held, so the text must
    // outlive this object; a string literal does.
    const char* Text;
    // Looks the id up on each call and stores nothing, so a text registered later shows from the
    // next call on. A text registered as "" also replaces the built-in one.
    AnsiString Str() const;
    // Lets a resource string be passed where an AnsiString is expected; the lookup happens at that
    // moment.
    operator AnsiString() const { return Str(); }
};
