// zvUtils, stream records: the typed records every unit persists its objects with, and
// routines that treat a whole stream as one value (text forms, lines, comparison, editing).
//
// Records follow one another with no header, tag or version: the reader must know the order
// and types the writer used. All numbers are little-endian, nothing is padded:
//
//   Integer       4   signed 32-bit
//   Boolean       1   0 false, 1 true (a reader takes any non-zero byte as true)
//   Byte          1   (TZVStream only)
//   Float         8   IEEE 754 double
//   String        Integer L, then L bytes of 1251 text (no terminator; '' is L = 0)
//   Strings       Integer N, then N String records (texts only, never the objects)
//   Short string  1 byte L (0..255), then L bytes; a longer text is cut to 255 bytes
//   List          Integer N, then N 4-byte items: the low 32 bits of each list slot
//                 (integers or handles, never pointers)
//   Fixed array   Integer N, then N items of a size the reader knows (StmArraySkip)
//   Stream        Integer L, then the L bytes of the embedded stream's content
//
// Two reading disciplines live side by side. The lenient readers (StmReadInteger, ...Boolean,
// ...Float, ...String, ...Strings, the length of StmReadStm) answer 0, '' or false and consume
// nothing when the stream is too short for the fixed part; the strict ones (the short string's
// text, StmReadList, StmArraySkip, the bodies of embedded streams) raise EReadError. Every
// count and length is checked against the bytes that remain before anything is allocated; a
// damaged record (a negative count, or one that asks for more than the stream holds) raises
// EReadError and leaves the caller's list or stream as it was.
//
// Objects the routines create belong to the caller. No unit state.
#pragma once

#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/variant/Variant.h"

// Bytes from the position to the end (negative when the position is past the end); the
// position is unchanged.
Int64 StmAvail(TStream* stream);
// stream is given and at least count bytes remain.
bool StmIsAvail(TStream* stream, Int64 count);

// Writers: nothing for a nil stream; plain writes (a short write goes unnoticed).
void StmWriteInteger(TStream* stream, Integer value);
void StmWriteBoolean(TStream* stream, bool value);
void StmWriteFloat(TStream* stream, Double value);
void StmWriteString(TStream* stream, const AnsiString& text);
// The count (plain write), then each line's String record. Both must be given.
void StmWriteStrings(TStream* stream, TStrings* lines);
// Strict writes; stream must be given.
void StmWriteShortString(TStream* stream, const AnsiString& text);
// The count and the low 32 bits of each slot (strict); nothing when either is nil.
void StmWriteList(TStream* stream, TList* list);
// Writes the length, then copies from source: count 0 = all of source from its start,
// count > 0 = that many bytes from its position. Answers the length written; -1 and nothing
// written when a stream is nil. Raises Exception("Неожиданный размер потока") when the bytes
// copied differ from the length, EReadError when source runs short.
Integer StmWriteStm(TStream* dest, TStream* source, Integer count);

Integer StmReadInteger(TStream* stream);
bool StmReadBoolean(TStream* stream);
Double StmReadFloat(TStream* stream);
// '' when fewer than 4 bytes remain (nothing consumed); '' behind the length word when the
// length is not positive or exceeds what remains.
AnsiString StmReadString(TStream* stream);
// Replaces the lines with the record's, inside one update bracket; nothing when lines is nil
// or fewer than 4 bytes remain. A damaged record (a negative count, a count or a line length
// beyond what remains) raises EReadError and leaves the lines as they were.
void StmReadStrings(TStream* stream, TStrings* lines);
// Reads a List record (strict) into list, or into a new list (the caller's) when list is nil.
// A count of 0 leaves a given list as it was; a damaged count raises EReadError before the list
// is touched or created. Answers the list read into; the stream's own list for a nil stream.
TList* StmReadList(TStream* stream, TList* list);
// '' when no length byte came or it is 0; a short text raises EReadError.
AnsiString StmReadShortString(TStream* stream);
// Reads a count (strict) and skips count * itemSize bytes; answers the new position.
Int64 StmArraySkip(TStream* stream, Integer itemSize);
// Appends an embedded stream's bytes to dest at its position; a nil dest gets a new memory
// stream (the caller's). Answers dest.
TStream* StmReadStm(TStream* source, TStream* dest);

// Whole-stream forms. count 0 = the whole stream from its start, count > 0 = at most count
// bytes from the position, count < 0 = everything from the position.
AnsiString StmToBinStr(TStream* stream, Integer count);
// Two upper-case hexadecimal digits per byte, high nibble first.
AnsiString StmToHexStr(TStream* stream, Integer count);
// Writes the bytes of hexadecimal text (either case) at the position, up to the end or the
// first pair that is not two digits; answers the bytes written.
Integer StmWriteHex(TStream* stream, const AnsiString& hex);
// v becomes a one-dimensional byte array 0..N-1 of the selected bytes; answers N.
Integer Stm2VarArray(TStream* stream, Variant& v, Integer count);
Variant Stm2VarArray(TStream* stream, Integer count);
// count <= 0: the stream's content becomes the first N bytes of v (N = elements of v's first
// dimension), position 0; count > 0: min(N, count) bytes written at the position (strict).
void VarArray2Stm(TStream* stream, const Variant& v, Integer count);
// The whole file; '' when it does not exist.
AnsiString File2BinStr(const AnsiString& fileName);
// One line up to delim (consumed, not returned); with delim LF a CR before it is dropped.
AnsiString StmReadLn(TStream* stream, char delim);

// Same size and bytes; both positions are left where the comparison stopped.
bool IsEqualStream(TStream* a, TStream* b);
// Offset in a of the first differing byte; -1 when equal; the shorter length for a prefix.
Int64 StmDif(TStream* a, TStream* b);
// A new memory stream with all of source, position 0; nil for nil.
TStream* StmClone(TStream* source);
// Removes count bytes at pos (count < 0: to the end); false when nothing could be removed.
bool StmDelete(TStream* stream, Int64 pos, Integer count);
// Copies count bytes (0: all from the start; < 0: all from the position) through a buffer of
// bufSize bytes; answers the bytes copied.
Int64 StmCopy(TStream* source, TStream* dest, Integer count, Integer bufSize);
