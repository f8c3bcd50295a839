// The byte form of late-bound calls between processes: a little-endian writer and a reader
// that checks every size against the bytes present before it allocates or copies.
//
// A Variant is its 16-bit type code followed by a value fixed per type:
//
//   type                          value
//   Empty, Null                   nothing
//   ShortInt, Byte                1 byte
//   SmallInt, Word, Boolean       2 bytes (Boolean: -1 true, 0 false)
//   Integer, LongWord, Error      4 bytes
//   Single                        4 bytes IEEE
//   Double, Date                  8 bytes IEEE
//   Currency, Int64               8 bytes (Currency: the value times 10^4)
//   String (8-bit, code 0x0100)   UInt32 byte count, the bytes
//   OleStr                        UInt32 unit count, the UTF-16LE units
//   Dispatch, Unknown             UInt32 object id of the sending side (0 = nil)
//   Array | Variant (0x200C)      Int32 low bound, UInt32 count, count Variants (one dimension)
//   ByRef | t                     as t (the flag says the callee writes the value back)
//
// Other types are refused. Nesting of arrays is bounded (kMaxVarDepth).
#pragma once

#include <functional>
#include <string>

#include "platform/variant/Variant.h"

class TWireWriter {
public:
    void U8(uint8_t v) { buf_.push_back(char(v)); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void I64(int64_t v) { Raw(&v, 8); }
    void Guid(const TGUID& g) { Raw(&g, 16); }
    void Wide(const WideString& s);
    // objectId turns an interface into the id the peer will know it by.
    void Var(const Variant& v, const std::function<uint32_t(IUnknown*)>& objectId);
    const std::string& Bytes() const { return buf_; }

private:
    void Value(const Variant& v, const std::function<uint32_t(IUnknown*)>& objectId);
    void Raw(const void* p, size_t n) { buf_.append(static_cast<const char*>(p), n); }
    std::string buf_;
};

// Raises EReadError ("damaged call data") when the bytes run out or a value is not allowed.
class TWireReader {
public:
    TWireReader(const char* p, size_t n) : p_(p), end_(p + n) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    int64_t I64();
    TGUID Guid();
    WideString Wide();
    // object turns a peer's object id into an interface (nil for 0); byRef, when given, tells
    // whether the value came flagged as a reference.
    Variant Var(const std::function<Variant(uint32_t)>& object, int depth = 0,
                bool* byRef = nullptr);
    // A count of items of at least minSize bytes each that the rest can hold.
    uint32_t Count(size_t minSize);
    bool AtEnd() const { return p_ == end_; }

private:
    void Take(void* out, size_t n);
    const char* p_;
    const char* end_;
};

constexpr int kMaxVarDepth = 8;
