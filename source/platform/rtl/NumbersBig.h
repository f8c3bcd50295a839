// Unsigned big integers for the exact decimal conversions of NumbersText.cpp and
// NumbersParse.cpp. Internal to the number routines; not for other callers.
//
// Magnitudes are little-endian 32-bit limbs with no zero limb at the top (zero is empty).
// Sizes stay small in practice: the largest is 5^16445 (about 38 000 bits), met only by
// the smallest subnormal Extended values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv_numbers {

using UInt128 = unsigned __int128;

class BigNum {
public:
    BigNum() = default;
    explicit BigNum(uint64_t v) {
        while (v) {
            limbs_.push_back(uint32_t(v));
            v >>= 32;
        }
    }

    bool IsZero() const { return limbs_.empty(); }

    void MulSmall(uint32_t m) {
        uint64_t carry = 0;
        for (uint32_t& l : limbs_) {
            uint64_t p = uint64_t(l) * m + carry;
            l = uint32_t(p);
            carry = p >> 32;
        }
        if (carry) limbs_.push_back(uint32_t(carry));
        Trim();
    }

    void AddSmall(uint32_t a) {
        uint64_t carry = a;
        for (size_t i = 0; carry && i < limbs_.size(); ++i) {
            uint64_t s = uint64_t(limbs_[i]) + carry;
            limbs_[i] = uint32_t(s);
            carry = s >> 32;
        }
        if (carry) limbs_.push_back(uint32_t(carry));
    }

    void MulPow5(unsigned k) {
        constexpr uint32_t kPow5_13 = 1220703125u;  // 5^13, the largest power below 2^32
        static constexpr uint32_t kSmall[13] = {
            1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625, 48828125, 244140625};
        for (; k >= 13; k -= 13) MulSmall(kPow5_13);
        if (k) MulSmall(kSmall[k]);
    }

    void MulPow10(unsigned k) {
        MulPow5(k);
        ShiftLeft(k);
    }

    void ShiftLeft(unsigned bits) {
        if (IsZero() || bits == 0) return;
        unsigned whole = bits / 32, part = bits % 32;
        if (part) {
            uint32_t carry = 0;
            for (uint32_t& l : limbs_) {
                uint32_t next = l >> (32 - part);
                l = (l << part) | carry;
                carry = next;
            }
            if (carry) limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), whole, 0u);
    }

    unsigned BitLength() const {
        if (IsZero()) return 0;
        return unsigned(limbs_.size() - 1) * 32 + (32 - unsigned(__builtin_clz(limbs_.back())));
    }

    // count (<= 128) bits starting at bit lo.
    UInt128 Bits(unsigned lo, unsigned count) const {
        const size_t first = lo / 32;
        const unsigned off = lo % 32;
        UInt128 r = 0;
        for (size_t i = 4; i-- > 0;) {  // four 32-bit words, each cut from two limbs
            size_t k = first + i;
            uint64_t low = k < limbs_.size() ? limbs_[k] : 0;
            uint64_t high = k + 1 < limbs_.size() ? limbs_[k + 1] : 0;
            r = (r << 32) | uint32_t(((high << 32) | low) >> off);
        }
        return count >= 128 ? r : (r & ((UInt128(1) << count) - 1));
    }

    // Whether any bit below bit k is set.
    bool AnyBelow(unsigned k) const {
        size_t whole = k / 32;
        for (size_t i = 0; i < whole && i < limbs_.size(); ++i)
            if (limbs_[i]) return true;
        if (whole < limbs_.size() && (k % 32) && (limbs_[whole] & ((1u << (k % 32)) - 1)))
            return true;
        return false;
    }

    static int Compare(const BigNum& a, const BigNum& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

    // REQUIRES: *this >= o.
    void Sub(const BigNum& o) {
        int64_t borrow = 0;
        for (size_t i = 0; i < limbs_.size(); ++i) {
            int64_t d =
                int64_t(limbs_[i]) - borrow - (i < o.limbs_.size() ? int64_t(o.limbs_[i]) : 0);
            borrow = d < 0;
            limbs_[i] = uint32_t(d + (borrow ? (int64_t(1) << 32) : 0));
        }
        Trim();
    }

    // Quotient of *this / d when it is below 2^(bits+1) (bits <= 127); *this becomes the
    // remainder. Schoolbook binary division: one compare and subtract per quotient bit.
    UInt128 DivSmallQuotient(const BigNum& d, unsigned bits) {
        BigNum t = d;
        t.ShiftLeft(bits);
        UInt128 q = 0;
        for (unsigned i = bits + 1; i-- > 0;) {
            if (Compare(*this, t) >= 0) {
                Sub(t);
                q |= UInt128(1) << i;
            }
            t.ShiftRight1();
        }
        return q;
    }

    void ShiftRight1() {
        for (size_t i = 0; i < limbs_.size(); ++i) {
            uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
            limbs_[i] = (limbs_[i] >> 1) | (next << 31);
        }
        Trim();
    }

    // Decimal digits, most significant first ("" for zero).
    std::string ToDecimal() const {
        std::vector<uint32_t> n(limbs_);
        std::string out;
        while (!n.empty()) {
            uint64_t rem = 0;
            for (size_t i = n.size(); i-- > 0;) {
                uint64_t cur = (rem << 32) | n[i];
                n[i] = uint32_t(cur / 1000000000u);
                rem = cur % 1000000000u;
            }
            while (!n.empty() && n.back() == 0) n.pop_back();
            for (int k = 0; k < 9; ++k) {
                out.push_back(char('0' + rem % 10));
                rem /= 10;
            }
        }
        while (!out.empty() && out.back() == '0') out.pop_back();
        return std::string(out.rbegin(), out.rend());
    }

private:
    void Trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }
    std::vector<uint32_t> limbs_;
};

}  // namespace zv_numbers
