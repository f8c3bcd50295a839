// libFuzzer target: the expression reader and evaluator on any bytes. Before the first 0
// byte are Name=Value lines of a variable manager (variables may refer to each other and to
// themselves), after it the expression. Evaluation ends with a value, the error flag, or a
// math or calculator error; never with anything else.
#include "controls/Calctext.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using enum TCalcConst;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        Calctext_Init();
        return true;
    }();
    (void)started;
    const char* p = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(p, 0, size);
    const size_t split = zero ? size_t(static_cast<const char*>(zero) - p) : 0;
    TVarManager vars;
    if (zero) vars.Variables()->SetText(AnsiString(p, split));
    const AnsiString text =
        zero ? AnsiString(p + split + 1, size - split - 1) : AnsiString(p, size);
    std::unique_ptr<TStringList> list(GetValueList(text));
    if (list) {
        for (Integer i = 0; i < list->Count(); ++i) {
            const TCalcConst k = TokenKind(list.get(), i);
            if (k == ivErr || list->Strings(i).empty()) __builtin_trap();
        }
    }
    try {
        bool error = false;
        ExpressionToFloatEx(text, error, &vars);
        ExpressionToStrEx(text, &vars);
    } catch (const EMathError&) {
    } catch (const ECalcError&) {
    } catch (const EConvertError&) {
        // a number the reader took but the converter refuses (far out of range)
    }
    return 0;
}
