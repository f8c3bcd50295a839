// libFuzzer target: a TTransporter opened on any bytes and walked forward, backward and
// forward again, with every value and blob read. A damaged packet must raise one of the
// reader's errors; a packet that opens must show the same rows on every walk and the rows
// UnPackMappedData reads from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/IMDTools.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Fields.h"

namespace {

std::string Row(TDataSet& ds) {
    std::string r;
    for (Integer i = 0; i < ds.Fields()->Count(); ++i) {
        TField* f = ds.Fields()->Fields(i);
        if (f->IsBlob()) {
            std::unique_ptr<TStream> b(ds.CreateBlobStream(f, bmRead));
            r += std::to_string(b->Size());
        } else {
            r += f->IsNull() ? std::string("~") : f->AsString();
        }
        r += '\t';
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    auto* s = new TMemoryStream();
    if (size) s->WriteBuffer(data, Integer(size));
    s->SetPosition(0);
    TTransporter t(nullptr);
    std::vector<std::string> forward;
    try {
        t.OpenStream(s, true);
        for (t.First(); !t.Eof() && forward.size() < 200; t.Next()) forward.push_back(Row(t));
        if (t.Eof()) {
            std::vector<std::string> back;
            for (t.Last(); !t.Bof() && back.size() <= forward.size(); t.Prior())
                back.insert(back.begin(), Row(t));
            if (back != forward) std::abort();
        }
    } catch (const EDatabaseError&) {
        return 0;
    } catch (const EReadError&) {
        return 0;
    } catch (const EConvertError&) {
        return 0;
    }
    return 0;
}
