// zvCmp: three-way compares of raw values given by address, and of values.
//
// Every routine answers exactly -1 (first before second), 0 or 1. The CmpP* routines read
// the two values at P1 and P2 (unaligned reads are fine); "Desc" forms give the opposite
// order; "Obj" forms take a leading object argument that they ignore, so that they serve
// as the code of a method (TMethod with any data). Word Booleans count every non-zero word
// as true. No state.
#pragma once

#include "core/zvSysConv.h"
#include "platform/rtl/Types.h"

Integer CmpPInt(const void* P1, const void* P2);
Integer CmpPIntDesc(const void* P1, const void* P2);
Integer CmpPIntObj(void* Obj, const void* P1, const void* P2);
Integer CmpPIntDescObj(void* Obj, const void* P1, const void* P2);

Integer CmpPWord(const void* P1, const void* P2);
Integer CmpPWordDesc(const void* P1, const void* P2);
Integer CmpPWordObj(void* Obj, const void* P1, const void* P2);
Integer CmpPWordDescObj(void* Obj, const void* P1, const void* P2);

Integer CmpPByte(const void* P1, const void* P2);
Integer CmpPByteDesc(const void* P1, const void* P2);
Integer CmpPByteObj(void* Obj, const void* P1, const void* P2);
Integer CmpPByteDescObj(void* Obj, const void* P1, const void* P2);

Integer CmpPWordBoolObj(void* Obj, const void* P1, const void* P2);
Integer CmpPWordBoolDescObj(void* Obj, const void* P1, const void* P2);

Integer CmpPInt64Obj(void* Obj, const void* P1, const void* P2);
Integer CmpPInt64DescObj(void* Obj, const void* P1, const void* P2);

Integer CmpPDbl(const void* P1, const void* P2);
Integer CmpPDblDesc(const void* P1, const void* P2);
Integer CmpPDblObj(void* Obj, const void* P1, const void* P2);
Integer CmpPDblDescObj(void* Obj, const void* P1, const void* P2);

// Currency: the 64-bit integer of ten-thousandths.
Integer CmpPCur(const void* P1, const void* P2);
Integer CmpPCurDesc(const void* P1, const void* P2);
Integer CmpPCurObj(void* Obj, const void* P1, const void* P2);
Integer CmpPCurDescObj(void* Obj, const void* P1, const void* P2);

Integer CmpStub(const void* P1, const void* P2);
Integer CmpStubObj(void* Obj, const void* P1, const void* P2);

// Value compares; CompareInteger, CompareInt64, CompareFloat and ComparePointer come with
// zvSys.
Integer CompareBoolean(bool A, bool B);
Integer CompareWordBool(WordBool A, WordBool B);
