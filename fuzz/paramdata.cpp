// libFuzzer target: a parameter's binary form read from any bytes (the first byte picks the
// field type), then written back and read again; and the packed decimal reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/db/Params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const TFieldType type = TFieldType(data[0] % FieldTypeCount);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const Integer n = Integer(size - 1);
    if (size - 1 >= sizeof(TBcd)) {
        TBcd b;
        std::memcpy(&b, bytes, sizeof b);
        Currency c;
        if (BCDToCurr(b, c)) {
            Currency back;
            if (!BCDToCurr(CurrToBCD(c), back) || back != c) __builtin_trap();
        }
    }
    TParams params;
    TParam* p = params.CreateParam(type, "p", ptInput);
    try {
        p->SetData(bytes, n);
    } catch (const EDatabaseError&) {
        return 0;  // a size or form the type does not take
    } catch (const EConvertError&) {
        return 0;  // a date or time outside the calendar
    }
    if (p->IsNull()) return 0;
    std::vector<char> out(size_t(p->GetDataSize()) + 1);
    p->GetData(out.data());
    TParam* q = params.CreateParam(type, "q", ptInput);
    q->SetData(out.data(), Integer(out.size() - 1));
    if (p->AsString() != q->AsString()) __builtin_trap();
    return 0;
}
