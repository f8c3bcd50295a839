/*
 * Expands a format text with % specifiers and an argument array into one string. Run copies the
 * literal stretches and hands each specifier to Spec, which reads the optional index, width and
 * precision, takes the argument and lets the type letter choose the routine that turns it into
 * text. The steps share pos_, the place in the format, and argIndex_, the next argument, so the
 * parts must be read in the order they are written. A malformed specifier, a missing argument or
 * one of the wrong kind raises EConvertError; arguments left over are ignored.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"

namespace {

// Widths and precisions above this are refused: a format text from outside must not be
// able to ask for gigabytes of padding.
constexpr Integer kMaxWidth = 1000000;

class Formatter {
public:
    Formatter(const AnsiString& format, TVarRecs args) : fmt_(format), args_(args) {}

    AnsiString Run() {
        AnsiString out;
        out.reserve(fmt_.size() + 16 * args_.size());
        size_t i = 0;
        while (i < fmt_.size()) {
            size_t pct = fmt_.find('%', i);
            if (pct == AnsiString::npos) {
                out.append(fmt_, i, AnsiString::npos);
                break;
            }
            out.append(fmt_, i, pct - i);
            // Spec starts behind the % and leaves pos_ behind the specifier. Argument text goes
            // straight to out, so a % inside it is not read as a specifier.
            pos_ = pct + 1;
            Spec(out);
            i = pos_;
        }
        return out;
    }

private:
    [[noreturn]] void Error(const char* text) const {
        // The platform quotes at most 31 characters of the format.
        AnsiString shown = fmt_.substr(0, 31);
        AnsiString msg = text;
        size_t at = msg.find("%s");
        msg.replace(at, 2, shown);
        throw EConvertError(msg);
    }
    [[noreturn]] void Invalid() const { Error(SInvalidFormat); }

    // The zero character given at the end is no part of a specifier, so Spec and Number can look
    // ahead without a bounds check of their own.
    char Peek() const { return pos_ < fmt_.size() ? fmt_[pos_] : '\0'; }
    bool AtEnd() const { return pos_ >= fmt_.size(); }

    const TVarRec& NextArg() {
        if (argIndex_ >= args_.size()) Error(SArgumentMissing);
        return args_[argIndex_++];
    }

    // A decimal number or '*' (an Integer argument); -1 when neither is there.
    Integer Number() {
        if (Peek() == '*') {
            ++pos_;
            // The * takes its argument before the value does: "%*d" with 5 and 42 gives 42 padded
            // to five places. A negative argument counts as 0.
            const TVarRec& a = NextArg();
            Int64 v;
            if (a.VType == vtInteger)
                v = a.VInteger;
            else if (a.VType == vtInt64)
                v = a.VInt64;
            else
                Invalid();
            if (v > kMaxWidth) Invalid();
            return v < 0 ? 0 : Integer(v);
        }
        if (Peek() < '0' || Peek() > '9') return -1;
        Int64 v = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            v = v * 10 + (fmt_[pos_++] - '0');
            // Tested at each digit, so a long row of digits is refused before v can overflow.
            if (v > kMaxWidth) Invalid();
        }
        return Integer(v);
    }

    void Spec(AnsiString& out) {
        if (AtEnd()) Invalid();
        if (Peek() == '%') {
            ++pos_;
            out += '%';
            return;
        }
        bool left = false;
        Integer width = -1, prec = -1;
        if (Peek() == '-') {
            left = true;
            ++pos_;
            width = Number();
        } else {
            // The number may be an index or a width; only a colon after it tells. "%1:-5s" takes
            // argument 1 (the second), left-aligned in five places, and the next specifier without
            // an index goes on with argument 2.
            Integer n = Number();
            if (Peek() == ':') {
                ++pos_;
                argIndex_ = n < 0 ? 0 : size_t(n);
                if (Peek() == '-') {
                    left = true;
                    ++pos_;
                }
                width = Number();
            } else {
                width = n;
            }
        }
        if (Peek() == '.') {
            ++pos_;
            prec = Number();
            if (prec < 0) prec = 0;
        }
        if (AtEnd()) Invalid();
        char type = fmt_[pos_++];
        if (type >= 'A' && type <= 'Z') type = char(type - 'A' + 'a');
        AnsiString text;
        switch (type) {
            case 'd':
            case 'u':
            case 'x':
                text = IntegerText(type, Arg(type), prec);
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm':
                text = FloatText(type, Arg(type), prec);
                break;
            case 's':
                text = StringText(Arg(type), prec);
                break;
            case 'p':
                // Takes the argument without Arg, so a Variant is not converted and PointerText
                // refuses it.
                text = PointerText(NextArg());
                break;
            default:
                Invalid();
        }
        // Width is a minimum: longer text is not cut.
        if (width > 0 && size_t(width) > text.size()) {
            AnsiString pad(size_t(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }

    AnsiString IntegerText(char type, const TVarRec& a, Integer prec) {
        bool wide;
        Int64 v;
        if (a.VType == vtInteger) {
            v = a.VInteger;
            wide = false;
        } else if (a.VType == vtInt64) {
            v = a.VInt64;
            wide = true;
        } else {
            ArgKindError(a);
        }
        AnsiString digits;
        bool negative = false;
        if (type == 'x') {
            digits = wide ? IntToHex(v, 0) : IntToHex(Integer(v), 0);
        } else if (type == 'u') {
            // A 32-bit -1 must print 4294967295; widened straight from v it would carry its sign
            // into the upper half and print 18446744073709551615.
            UInt64 u = wide ? UInt64(v) : UInt64(Cardinal(Integer(v)));
            digits = std::to_string(u);
        } else {
            negative = v < 0;
            // Negated as unsigned, because the magnitude of the lowest Int64, 2^63, does not fit
            // Int64.
            UInt64 mag = negative ? UInt64(0) - UInt64(v) : UInt64(v);
            digits = std::to_string(mag);
        }
        // Precision is the least number of digits, and the sign is put in front only afterwards:
        // -7 with precision 3 gives -007.
        if (prec > 0 && size_t(prec) > digits.size())
            digits.insert(0, size_t(prec) - digits.size(), '0');
        return negative ? "-" + digits : digits;
    }

    AnsiString FloatText(char type, const TVarRec& a, Integer prec) {
        // FloatToText gets an untyped pointer, so kind has to name the type that value points to.
        const void* value;
        TFloatValue kind;
        if (a.VType == vtExtended) {
            value = &a.VExtended;
            kind = fvExtended;
        } else if (a.VType == vtCurrency) {
            value = a.VCurrency;
            kind = fvCurrency;
        } else {
            ArgKindError(a);
        }
        char buf[128 + 256];
        Integer n;
        if (CurrencyString.size() > 256) Invalid();
        // For e and g the precision counts significant digits, 15 by default; for f, n and m it
        // counts decimals, by default 2, or CurrencyDecimals for m.
        switch (type) {
            case 'e':
                n = FloatToText(buf, value, kind, ffExponent, prec < 0 ? 15 : prec, 3);
                break;
            case 'g':
                n = FloatToText(buf, value, kind, ffGeneral, prec < 0 ? 15 : prec, 0);
                break;
            case 'f':
                n = FloatToText(buf, value, kind, ffFixed, 18, prec < 0 ? 2 : prec);
                break;
            case 'n':
                n = FloatToText(buf, value, kind, ffNumber, 18, prec < 0 ? 2 : prec);
                break;
            default:
                n = FloatToText(buf, value, kind, ffCurrency, 18,
                                prec < 0 ? CurrencyDecimals : prec);
                break;
        }
        return AnsiString(buf, size_t(n));
    }

    AnsiString StringText(const TVarRec& a, Integer prec) {
        AnsiString s;
        switch (a.VType) {
            case vtChar:
                s.assign(1, a.VChar);
                break;
            case vtWideChar:
                s = AnsiOf(std::u16string_view(&a.VWideChar, 1));
                break;
            case vtPChar:
                // A null pointer leaves s empty and prints as nothing.
                if (a.VPChar) s = a.VPChar;
                break;
            case vtPWideChar:
                if (a.VPWideChar) s = AnsiOf(std::u16string_view(a.VPWideChar));
                break;
            case vtAnsiString:
                s = *a.VAnsiString;
                break;
            case vtWideString:
                s = AnsiOf(*a.VWideString);
                break;
            default:
                ArgKindError(a);
        }
        // Here precision is a maximum: "abcdef" with .3 gives abc.
        if (prec >= 0 && size_t(prec) < s.size()) s.resize(size_t(prec));
        return s;
    }

    AnsiString PointerText(const TVarRec& a) {
        if (a.VType != vtPointer) ArgKindError(a);
        return IntToHex(Int64(reinterpret_cast<uintptr_t>(a.VPointer)), Integer(2 * sizeof(void*)));
    }

    [[noreturn]] void ArgKindError(const TVarRec&) const { Invalid(); }

    // The next argument; a Variant is converted to the kind the specifier needs (the
    // Variant's conversion errors pass through).
    const TVarRec& Arg(char type) {
        const TVarRec& a = NextArg();
        if (a.VType != vtVariant || !a.VVariant) return a;
        if (!a.VVariantArg) Invalid();
        // A TVarRec refers to strings and Currency by pointer, so the converter is given members
        // to put them in; they serve until the next Variant argument is converted.
        varArg_ = a.VVariantArg(*a.VVariant, type, varText_, varCurr_);
        return varArg_;
    }
    TVarRec varArg_;
    AnsiString varText_;
    Currency varCurr_;

    // A reference, so the format must outlive the Formatter.
    const AnsiString& fmt_;
    TVarRecs args_;
    size_t pos_ = 0;
    size_t argIndex_ = 0;
};

}  // namespace

AnsiString Format(const AnsiString& format, TVarRecs args) {
    return Formatter(format, args).Run();
}
