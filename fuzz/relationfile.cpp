// libFuzzer target: arbitrary bytes read as a relation file (into a fixed layout, into the
// layout the file gives, with the copy path) and as the older format; what loads is written
// and read back.
#include <cstdint>

#include "relation/Sectors.h"

namespace {
void Feed(TMemoryStream& m, const uint8_t* data, size_t size) {
    m.Clear();
    if (size) m.WriteBuffer(data, Integer(size));
    m.SetPosition(0);
}

void Layout(TRelation& rel) {
    rel.AddSector("N", sdtInteger);
    rel.AddSector("S", sdtString, 10);
    rel.AddSector("L", sdtLongString, 100);
    rel.AddSector("B", sdtBlob);
    rel.AddSector("V", sdtVariant);
    rel.AddSector("P", sdtPointer);
    rel.Open();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream m;
    for (Integer flags : {0, 1, 2, 4 | 1}) {
        TRelation rel;
        if (flags != 2)
            Layout(rel);
        else
            rel.Open();
        Feed(m, data, size);
        try {
            if (rel.LoadData(&m, flags)) {
                TMemoryStream out;
                rel.SaveData(&out);
                out.SetPosition(0);
                rel.LoadData(&out, 1);
            }
        } catch (const Exception&) {
        }
    }
    TRelation old;
    Layout(old);
    Feed(m, data, size);
    try {
        old.LoadOldData(&m, 8, size % 2 == 0);
    } catch (const Exception&) {
    }
    return 0;
}
