/*
 * Ranks two values read from untyped addresses, with a single routine per value type doing the
 * actual load and compare. The descending and object forms only swap or pass on their arguments,
 * so a change to a type's base routine reaches its other forms too. Both addresses must be
 * readable, except for the stubs, which never look at them.
 */
#include "core/zvCmp.h"

#include <cstring>

namespace {

// Copying the bytes allows any alignment, which a cast and dereference would not.
template <typename T>
inline T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The outcome of a comparison as -1, 0 or 1 (signed and unsigned forms of the platform).
template <typename T>
inline Integer _SCmp(T a, T b) {
    // Comparing instead of subtracting avoids overflow: -2147483648 against 1 gives -1, though the
    // difference does not fit in 32 bits.
    return a < b ? -1 : (a > b ? 1 : 0);
}
inline Integer _USCmp(unsigned a, unsigned b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Reduces any non-zero word to 1, so that 1 and -1 compare as equal and a true value stored as -1
// does not sort before false.
inline Integer WordBoolBit(WordBool w) {
    return w != 0 ? 1 : 0;
}

}  // namespace

Integer CmpPInt(const void* P1, const void* P2) {
    return _SCmp(Load<int32_t>(P1), Load<int32_t>(P2));
}
Integer CmpPIntDesc(const void* P1, const void* P2) {
    return CmpPInt(P2, P1);
}
Integer CmpPIntObj(void*, const void* P1, const void* P2) {
    return CmpPInt(P1, P2);
}
Integer CmpPIntDescObj(void*, const void* P1, const void* P2) {
    return CmpPInt(P2, P1);
}

Integer CmpPWord(const void* P1, const void* P2) {
    // The unsigned load makes 0xFFFF rank above 1; read as signed it would be -1 and rank below.
    return _USCmp(Load<uint16_t>(P1), Load<uint16_t>(P2));
}
Integer CmpPWordDesc(const void* P1, const void* P2) {
    return CmpPWord(P2, P1);
}
Integer CmpPWordObj(void*, const void* P1, const void* P2) {
    return CmpPWord(P1, P2);
}
Integer CmpPWordDescObj(void*, const void* P1, const void* P2) {
    return CmpPWord(P2, P1);
}

Integer CmpPByte(const void* P1, const void* P2) {
    return _USCmp(Load<uint8_t>(P1), Load<uint8_t>(P2));
}
Integer CmpPByteDesc(const void* P1, const void* P2) {
    return CmpPByte(P2, P1);
}
Integer CmpPByteObj(void*, const void* P1, const void* P2) {
    return CmpPByte(P1, P2);
}
Integer CmpPByteDescObj(void*, const void* P1, const void* P2) {
    return CmpPByte(P2, P1);
}

Integer CmpPWordBoolObj(void*, const void* P1, const void* P2) {
    return CompareWordBool(Load<WordBool>(P1), Load<WordBool>(P2));
}
Integer CmpPWordBoolDescObj(void* Obj, const void* P1, const void* P2) {
    return CmpPWordBoolObj(Obj, P2, P1);
}

Integer CmpPInt64Obj(void*, const void* P1, const void* P2) {
    return _SCmp(Load<int64_t>(P1), Load<int64_t>(P2));
}
Integer CmpPInt64DescObj(void* Obj, const void* P1, const void* P2) {
    return CmpPInt64Obj(Obj, P2, P1);
}

// A NaN is neither less nor greater than any number, so it yields 0 against each of them.
Integer CmpPDbl(const void* P1, const void* P2) {
    return _SCmp(Load<double>(P1), Load<double>(P2));
}
Integer CmpPDblDesc(const void* P1, const void* P2) {
    return CmpPDbl(P2, P1);
}
Integer CmpPDblObj(void*, const void* P1, const void* P2) {
    return CmpPDbl(P1, P2);
}
Integer CmpPDblDescObj(void*, const void* P1, const void* P2) {
    return CmpPDbl(P2, P1);
}

// Compares the scaled integers directly, without rounding: 1.5 is held as 15000 and ranks below
// 15001.
Integer CmpPCur(const void* P1, const void* P2) {
    return _SCmp(Load<int64_t>(P1), Load<int64_t>(P2));
}
Integer CmpPCurDesc(const void* P1, const void* P2) {
    return CmpPCur(P2, P1);
}
Integer CmpPCurObj(void*, const void* P1, const void* P2) {
    return CmpPCur(P1, P2);
}
Integer CmpPCurDescObj(void*, const void* P1, const void* P2) {
    return CmpPCur(P2, P1);
}

// Treats all items as equal without reading them, so null addresses are accepted.
Integer CmpStub(const void*, const void*) {
    return 0;
}
Integer CmpStubObj(void*, const void*, const void*) {
    return 0;
}

// As integers false is 0 and true is 1, so false comes first.
Integer CompareBoolean(bool A, bool B) {
    return _SCmp(int(A), int(B));
}
Integer CompareWordBool(WordBool A, WordBool B) {
    return _SCmp(WordBoolBit(A), WordBoolBit(B));
}
