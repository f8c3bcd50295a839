// TSet<E>: the platform's "set of" an enumeration with fewer than 64 members.
#pragma once

#include <cstdint>
#include <initializer_list>

// Holds the set as one 64-bit mask in which the member with ordinal n is bit n. The operators + -
// * give a new set, while << >> += -= *= change this one and return it for chaining.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) bits_ |= Bit(e);
    }
    static constexpr TSet FromBits(uint64_t bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr uint64_t Bits() const { return bits_; }

    constexpr TSet& operator<<(E e) {
        bits_ |= Bit(e);
        return *this;
    }  // Include
    constexpr TSet& operator>>(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }  // Exclude
    constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
    constexpr TSet& operator+=(TSet o) {
        bits_ |= o.bits_;
        return *this;
    }
    constexpr TSet& operator-=(TSet o) {
        bits_ &= ~o.bits_;
        return *this;
    }
    constexpr TSet& operator*=(TSet o) {
        bits_ &= o.bits_;
        return *this;
    }
    constexpr bool operator==(const TSet&) const = default;
    // No bit here may be missing from o: {0, 2} is 5 and {0, 1, 2} is 7, and 5 & ~7 is 0, so the
    // first is a subset.
    constexpr bool operator<=(TSet o) const { return (bits_ & ~o.bits_) == 0; }  // subset
    constexpr bool operator>=(TSet o) const { return o <= *this; }

private:
    // The ordinal must lie in 0..63, as a shift by 64 or more is undefined. The 1 is 64 bits wide
    // so that members from 32 up get their bit.
    static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
    uint64_t bits_ = 0;
};
