// libFuzzer target: arbitrary bytes read as a static set stream (the relation form with its
// information block and cached changes, and the legacy form), with and without changes,
// into a set that holds rows and one change; what loads is written and read back.
#include <cstddef>
#include <cstdint>

#include "package/Package.h"
#include "platform/classes/Streams.h"
#include "platform/db/Fields.h"
#include "relation/Statics.h"

namespace {

// A set whose save list is a vector, so that the changes a stream carries are taken.
class TFuzzSet : public TStaticSet {
public:
    using TStaticSet::TStaticSet;
    std::vector<TStreamChange> Changes;
    ~TFuzzSet() override { Close(); }

protected:
    std::vector<TStreamChange> StreamChanges() override { return Changes; }
    void AddStreamChange(const TStreamChange& Change) override { Changes.push_back(Change); }
    void CancelStreamChanges() override { Drop(); }
    bool StreamSaveListReady() const override { return true; }
    void InternalClose() override {
        Drop();
        TStaticSet::InternalClose();
    }

private:
    void Drop() {
        for (auto& c : Changes)
            if (c.Pocket && DataList()) DataList()->DoneRecord(c.Pocket);
        Changes.clear();
    }
};

template <class F>
void Add(TStaticSet& ds, const char* Name, Integer Size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetDataSet(&ds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    for (bool withChanges : {false, true}) {
        TFuzzSet ds(nullptr);
        Add<TIntegerField>(ds, "N");
        Add<TStringField>(ds, "NAME", 20);
        Add<TStringField>(ds, "MEMO", 40);
        Add<TMemoField>(ds, "B");
        ds.SetOptions({sdoUseCalcFields, sdoLeaveDeletedRecords});
        ds.Open();
        ds.AppendRecord({Variant(1), Variant("row"), Variant("memo")});
        TMemoryStream m;
        if (size) m.WriteBuffer(data, Integer(size));
        m.SetPosition(0);
        try {
            ds.LoadFromStream(&m, withChanges);
            TMemoryStream out;
            ds.SaveToStream(&out, true);
            out.SetPosition(0);
            ds.LoadFromStream(&out, true);
        } catch (const Exception&) {
        }
    }
    return 0;
}
