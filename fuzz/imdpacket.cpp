// libFuzzer target: an IMD packet read from any bytes, once into a client dataset that
// rebuilds its fields and once into one with fixed fields. A damaged packet must raise one
// of the readers' errors and leave the dataset as it was; a packet that reads must write
// back to bytes that read to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/IMDTools.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Fields.h"

namespace {

std::string Rows(TDataSet& ds) {
    std::string r;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        for (Integer i = 0; i < ds.Fields()->Count(); ++i) {
            TField* f = ds.Fields()->Fields(i);
            r += f->IsNull() ? std::string("~") : f->AsString();
            r += '\t';
        }
        r += '\n';
    }
    return r;
}

bool Read(const void* data, size_t size, TDataSet& ds, Word flags) {
    TMemoryStream s;
    if (size) s.WriteBuffer(data, Integer(size));
    s.SetPosition(0);
    try {
        UnPackMappedData(&s, &ds, flags, "");
    } catch (const EDatabaseError&) {
        return false;
    } catch (const EReadError&) {
        return false;  // the parameter block
    } catch (const EConvertError&) {
        return false;  // a parameter's date outside the calendar
    }
    return true;
}

void Fixed(TClientDataSet& ds) {
    ds.FieldDefs()->Add("ID", ftInteger);
    ds.FieldDefs()->Add("NAME", ftString, 20);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(42), Variant("kept")});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    {
        TClientDataSet ds;
        if (Read(data, size, ds, imdFlagRecreate)) {
            const std::string rows = Rows(ds);
            TMemoryStream again;
            PackMappedData(&ds, &again, "", 0);
            again.SetPosition(0);
            TClientDataSet back;
            UnPackMappedData(&again, &back, imdFlagRecreate, "");
            if (Rows(back) != rows) std::abort();
        }
    }
    {
        TClientDataSet ds;
        Fixed(ds);
        const std::string before = Rows(ds);
        if (!Read(data, size, ds, imdFlagSkipMissing) && Rows(ds) != before) std::abort();
    }
    return 0;
}
