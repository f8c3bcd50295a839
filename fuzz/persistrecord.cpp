// libFuzzer target: object persistence records read from arbitrary bytes. The first byte
// chooses the options (bit 0 soSize, bit 1 soID, bit 2 soAsStream); the rest is the record.
#include "core/WinUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TStmOptions options;
    if (data[0] & 1) options << soSize;
    if (data[0] & 2) options << soID;
    if (data[0] & 4) options << soAsStream;
    TMemoryStream in;
    if (size > 1) in.WriteBuffer(data + 1, Integer(size - 1));
    in.SetPosition(0);
    try {
        while (in.Position() < in.Size()) {
            Int64 before = in.Position();
            ComPtr<IUnknown> obj = OleLoadFromStm(&in, TObjBindEvent(), options);
            if (in.Position() <= before) break;
        }
    } catch (const Exception&) {
    }
    return 0;
}
