// libFuzzer target: a parameter stream read from any bytes. A damaged stream must raise one
// of the reader's errors and leave the given collection as it was; a stream that reads must
// write back to bytes that read to the same parameters and write again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"

namespace {

std::string Write(const TParams& params) {
    TMemoryStream s;
    StmWriteParams(&params, &s);
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

bool Read(const void* data, size_t size, TParams& into) {
    TMemoryStream s;
    s.WriteBuffer(data, Integer(size));
    s.SetPosition(0);
    try {
        StmReadParams(&s, &into);
    } catch (const EReadError&) {
        return false;
    } catch (const EDatabaseError&) {
        return false;  // a value its type does not take
    } catch (const EConvertError&) {
        return false;  // a date or time outside the calendar
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TParams params;
    params.CreateParam(ftInteger, "guard", ptInput)->SetValue(1);
    if (!Read(data, size, params)) {
        if (params.Count() != 1 || params.Items(0)->Name() != "guard") __builtin_trap();
        return 0;
    }
    const std::string once = Write(params);
    TParams again;
    if (!Read(once.data(), once.size(), again)) __builtin_trap();
    if (again.Count() != params.Count()) __builtin_trap();
    for (Integer i = 0; i < params.Count(); ++i) {
        const TParam* a = params.Items(i);
        const TParam* b = again.Items(i);
        if (a->Name() != b->Name() || a->ParamType() != b->ParamType() ||
            a->IsNull() != b->IsNull())
            __builtin_trap();
    }
    if (Write(again) != once) __builtin_trap();
    return 0;
}
