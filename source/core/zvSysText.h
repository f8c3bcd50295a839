// zvSys text forms: the library's own UTF-8 and UTF-16 conversions, the OEM code page, a
// hash, a reversible byte scrambler, quoted strings, literals with "#" + code parts,
// backslash escapes, CSV fields, like-patterns, edit masks, person names and initials,
// password rules, macro substitution and SQL condition text built from Variants.
//
// The UTF-8 routines here keep their historic forms, which stored texts and peers rely on:
// every UTF-16 unit is encoded by itself (a surrogate pair gives two 3-byte sequences) and
// the decoder reads sequences of one to three bytes only. They are separate from the
// platform's correct codec (Utf8Of, WideFromUtf8) used at the OS edge.
//
// Cursor routines take `const char*&` over NUL-terminated text and move the cursor past
// what they read. Every routine is stateless; nothing is kept at load or unload.
#pragma once

#include "core/zvSysStr.h"
#include "platform/rtl/ComBase.h"

// Like options: the low byte is the escape character (#0 = none).
constexpr Word loNoCase = 0x100;  // letters compare without case
constexpr Word loNoDos = 0x800;   // '*' and '?' are ordinary characters
constexpr Word loNoSql = 0x1000;  // '%' and '_' are ordinary characters

// ---- UTF-8, OEM, hashing

// UTF-16 units to UTF-8 into dest of size bytes (the terminator included, size >= 1).
// Returns bytes written + 1; with no dest the size needed + 1; with no source 0.
Cardinal UnicodeToUtf8(char* dest, Cardinal size, const WideChar* source, Cardinal count);
AnsiString Utf8Encode(const WideString& text);
// UTF-8 of one to three bytes a sequence to UTF-16 into dest of count units (the terminator
// included, count >= 1). Returns units written + 1, -1 on a malformed or cut sequence;
// with no dest the units needed + 1; with no source 0.
Integer Utf8ToUnicode(WideChar* dest, Cardinal count, const char* source, Cardinal length);
// The wide text; empty when the bytes do not decode.
WideString Utf8Decode(const AnsiString& text);
// The UTF-16 position of a 1-based byte position of UTF-8 text.
Integer UTF8IndexToUnicode(const AnsiString& text, Integer index);
// True when the bytes are well-formed sequences of one to four bytes.
bool IsUtf8Memory(const void* bytes, Integer length);
// The whole text from 1251 to 866 (toOem) or back.
AnsiString OemTranslate(const AnsiString& text, bool toOem);
WideString WCharLenToBStr(const WideChar* chars, Integer count);
Integer PCharLength(const char* chars, Integer max);
AnsiString StringOf(const AnsiString& text, Integer count);
bool IsStringOf(const AnsiString& text, char ch);
// h = seed; h = h * 29 + byte for every byte, modulo 2^32.
Cardinal HashOf(const void* bytes, Integer length, Cardinal seed);
Cardinal HashOf(const AnsiString& text, Cardinal seed);
// Scrambles the buffer in place; a second call with the same seed restores it.
void BinEncode(void* buffer, Integer length, Integer seed);

// ---- Escapes, quoted strings, literals

// "\\" -> '\', "\n" -> CR LF, "\c" -> 169, "\i" -> 149, "\r" -> 174; other escapes stay.
AnsiString SlashToStr(const AnsiString& text);
AnsiString StrToSlash(const AnsiString& text);
// Reads a quoted string at the cursor (a doubled quote inside gives one). With bit 0x80 of
// quote set, its low 7 bits are the quote and an unterminated string raises Exception.
AnsiString ExtractQStr(const char*& cursor, Integer quote);
// The same from the 1-based pos, which moves past the string.
AnsiString ExtractQStr(const AnsiString& text, Integer& pos, Integer quote);
// Steps over a quoted string without building it; returns the characters skipped.
Integer SkipQStr(const char*& cursor, char quote);
// Reads quoted parts and "#" + code parts in any sequence ('ab'#13#10'cd').
AnsiString ExtractDStr(const char*& cursor, Integer quote);
// The reverse of ExtractDStr: runs from ' ' up quoted, characters below 32 as "#" + code.
AnsiString Str2DStr(const AnsiString& text, char quote);
// Takes characters while their membership in set differs from stopOnMember.
AnsiString ExtractString(const char*& cursor, const TCharSet& set, bool stopOnMember);
// Takes characters up to the first one outside set at parenthesis depth 0, quoted parts
// whole; with an empty set exactly one parenthesized group.
AnsiString ExtractExpr(const char*& cursor, const TCharSet& set);
AnsiString ExtractPrefix(const AnsiString& text, char ch);
AnsiString ExtractLast(const AnsiString& text, char ch);

// ---- CSV

// Appends delimiter (when line is not empty) and value, quoted where it must be.
void CSVAdd(AnsiString& line, const AnsiString& value, char delimiter);
// Reads the next field into *value (nil: skip it). False when a field was read; true at the
// end of a record (a line feed) or of the text, with no field read.
bool CSVNext(const char*& cursor, char delimiter, AnsiString* value);
// The next field; "\0" (one character) at the end of a record, "" at the end of the text.
AnsiString CSVNext(const char*& cursor, char delimiter);

// Inserts insert after every period characters (not after the last); returns the count.
Integer InsPeriodic(AnsiString& text, const AnsiString& insert, Integer period);
Integer FirstDelimiter(const AnsiString& delimiters, const AnsiString& text);

// The characters start with prefix by the Russian-locale comparison without case.
bool TextPtrStarting(const char* chars, Integer length, const AnsiString& prefix);
bool TextPtrStarting(const char* chars, const AnsiString& prefix);
// Prefix and suffix tests by the ASCII-only comparison without case.
bool TextStarting(const AnsiString& text, const AnsiString& prefix);
bool TextEnding(const AnsiString& text, const AnsiString& suffix);
Integer TextStartingOf(const AnsiString& text, const TStringDynArray& prefixes);  // index or -1
Integer TextEndingOf(const AnsiString& text, const TStringDynArray& suffixes);
// TextStartingOf, and the prefix found is removed from text.
Integer TextStartingCut(AnsiString& text, const TStringDynArray& prefixes);

// ---- Like-patterns and masks

// SQL ('%', '_') and DOS ('*', '?') wildcards, an escape character and case folding as the
// options say.
bool Like(const AnsiString& text, const AnsiString& pattern, Word options);
bool LikePtr(const char* text, const char* pattern, Word options);
// True when the text matches any pattern of the delimited list.
bool Likes(const AnsiString& text, const AnsiString& patterns, Word options, char delimiter);

Integer MaskLength(const AnsiString& mask);
Integer MaskPower(const AnsiString& mask);
AnsiString MaskOfChar(const AnsiString& mask, char ch);
// Fits value to MaskLength(mask): fill[0] pads (blank when fill is empty), fill[1] == '!'
// aligns right.
AnsiString AdjustMaskValue(const AnsiString& value, const AnsiString& mask, const AnsiString& fill);

// ---- Person names

AnsiString LastNameOf(const AnsiString& fullName, AnsiString& initials);
// "Surname I.M." (or "I.M. Surname" with initialsFirst); a first name holding a '.' is
// taken as the initials.
AnsiString MakeFIO(const AnsiString& surname, const AnsiString& firstName,
                   const AnsiString& middleName, bool initialsFirst);

// ---- Passwords

// 0..100 by the rules (comma-separated minimum lengths and "Min:" + character set items);
// messages gets one line per rule broken, joined by CR LF.
Integer PassRate(const AnsiString& password, AnsiString& messages, const AnsiString& rules);
bool PassIsGood(const AnsiString& password, AnsiString& messages, const AnsiString& rules);

// ---- Macro substitution

// Replaces each macro (open + name + close; a doubled open stands for itself) by the
// resolver's value; the text unchanged without a resolver.
AnsiString LookupText(const AnsiString& text, char open, char close,
                      const TLookupValueFunc& resolver);
AnsiString LookupText(const AnsiString& text, char open, char close,
                      AnsiString (*func)(void* data, const AnsiString& name), void* data);

// ---- SQL condition text from Variants
// Every text value is put in single quotes with inner quotes doubled. Operators must be
// comparison symbols ("=", "<>", ">=" ...) or words of the SQL comparison operators ("like",
// "not in", "containing", "starting with" ...); any other operator raises EConvertError,
// so neither a value nor an operator can add to the statement. These refusals go beyond the
// plain building rules; their messages are Russian, as the library's other errors.

// "null"; numbers with '.' as decimal separator; dates and texts quoted; Booleans 1 and 0.
// A whole day is the platform's date text; a time (day 0) is written "hh:nn:ss" and a
// timestamp "dd.mm.yyyy hh:nn:ss", both with ".zzzz" ten-thousandths of a second when there
// is a fraction, the forms Firebird reads for TIME and TIMESTAMP.
AnsiString Var2Operand(const Variant& value);
// "is null"; op + operand; an array gives "in (operands)". A text with "in" must already be
// a comma-separated list of operands (quoted texts, numbers, null): anything else raises
// EConvertError.
AnsiString Var2Condition(const Variant& value, const AnsiString& op);
// field + " " + Var2Condition; "" when the value is Empty or the field is empty.
AnsiString Var2Filter(const AnsiString& field, const Variant& value, const AnsiString& op);
// Each macro "{op d}" of the template becomes Var2Condition(element d of values (or values
// itself when it is no array), op) ("=" when op is empty); other macros become empty.
AnsiString FormatFilter(const AnsiString& templ, const Variant& values);

// ---- Variant arrays

Variant VError(HRESULT code);
Integer VarHigh(const Variant& v, Integer dim = 1);
Integer VarLow(const Variant& v, Integer dim = 1);
Integer VarLength(const Variant& v, Integer dim = 1);
// A byte array 0..count-1 holding a copy; Empty for count <= 0 or no bytes.
Variant VarArrayOfBytes(const void* bytes, Integer count);
Variant Str2VarArray(const AnsiString& text);
// The bytes of a byte array (0x2011) as text; "" for any other Variant.
AnsiString VarArray2Str(const Variant& v);
// Appends and returns the new high bound; Empty first becomes an empty array of Variants,
// any other non-array value a one-element array holding it.
Integer VarAdd(Variant& array, const Variant& value);
Integer VarAdd(Variant& array, const Variant& value1, const Variant& value2);
// The index of the first element equal to value; the low bound - 1 when none.
Integer VarIndex(const Variant& value, const Variant& array);
