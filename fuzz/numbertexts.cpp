// libFuzzer target of the number texts: any bytes as a Format or FormatFloat format, and as
// a number text for StrToFloat, StrToCurr, StrToInt and Val. Formats either give text or
// raise EConvertError; a text that parses gives a value that prints and reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const AnsiString text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            const AnsiString s = "abc";
            const Currency c = Currency::FromRaw(-123456789);
            try {
                AnsiString out = Format(text, {1, s, 2.5, Int64(-7), c, 'x', -1e300, 3, 4});
                (void)out;
            } catch (const EConvertError&) {
            }
            break;
        }
        case 1: {
            for (Extended v : {0.0L, -1234.5678L, 1e-300L, 1e4000L, Extended(NAN)}) {
                AnsiString out = FormatFloat(text, v);
                // Literals and at most the value's 4933 integer digits with separators.
                if (out.size() > 2 * text.size() + 7000) __builtin_trap();
            }
            break;
        }
        case 2: {
            Extended v;
            if (TryStrToFloat(text, v)) {
                if (std::isnan(v)) __builtin_trap();
                if (std::isfinite(v)) {
                    // 18 digits do not always identify an Extended, but they do a double.
                    double d = static_cast<double>(v);
                    if (std::isfinite(d)) {
                        double back = 0;
                        if (!TryStrToFloat(FloatToStrF(d, ffExponent, 17, 0), back) || back != d)
                            __builtin_trap();
                    }
                }
            }
            Currency c;
            if (TryStrToCurr(text, c) && StrToCurr(CurrToStr(c)) != c) __builtin_trap();
            break;
        }
        default: {
            Int64 n;
            Integer code;
            Val(text, n, code);
            if (code == 0 && StrToInt64(IntToStr(n)) != n) __builtin_trap();
            if (code < 0 || size_t(code) > text.size() + 1) __builtin_trap();
            Extended x;
            Val(text, x, code);
            if (code < 0 || size_t(code) > text.size() + 1) __builtin_trap();
            break;
        }
    }
    return 0;
}
