// libFuzzer target: CSV text from any bytes imported into a dataset of an integer and a text
// column, with and without the header line. Bad text must raise a clear error (an open
// quote at the end, a value the integer column does not take); text that imports must
// export to CSV that imports to the same rows and exports to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/platform_db/ArrayDataSet.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::unique_ptr<TArrayDataSet> NewSet() {
    auto ds = std::make_unique<TArrayDataSet>();
    ds->AddColumn("ID", ftInteger);
    ds->AddColumn("NAME", ftString, 64);
    AddIntField(ds.get(), "ID");
    AddField(ds.get(), TLongStringField::StaticClass(), "NAME", 64);
    return ds;
}

// Imports the bytes; false when the import raised one of its errors.
bool Import(TDataSet* ds, const void* data, size_t size, bool header) {
    TMemoryStream s;
    if (size) s.WriteBuffer(data, Integer(size));
    s.SetPosition(0);
    TCSVExport e(ds, false, &s);
    e.Header = header;
    try {
        e.DoImport(-1, 0);
    } catch (const EParserError&) {
        return false;
    } catch (const EDatabaseError&) {
        return false;
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

std::string Export(TDataSet* ds) {
    TMemoryStream s;
    TCSVExport e(ds, false, &s);
    e.DoExport(-1);
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool header : {true, false}) {
        auto ds = NewSet();
        if (!Import(ds.get(), data, size, header)) continue;
        if (!ds->Active()) continue;
        const std::string once = Export(ds.get());
        auto back = NewSet();
        if (!Import(back.get(), once.data(), once.size(), true)) __builtin_trap();
        if (back->RecordCount() != ds->RecordCount()) __builtin_trap();
        if (Export(back.get()) != once) __builtin_trap();
    }
    return 0;
}
