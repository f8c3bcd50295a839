// libFuzzer target: any bytes as a report-parameter row stream, read into a row of a grid
// with published methods. A refused stream leaves the row exactly as it was; what a row read
// writes again must read back into a fresh row.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/IntConsts.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "views/ParamsPropertyGrid.h"

namespace {

class TFuzzGrid : public TParamsObjectInspector {
public:
    ZV_COMPONENT(TFuzzGrid, TParamsObjectInspector)
    ZV_PUBLISHED_METHODS()
    using TParamsObjectInspector::TParamsObjectInspector;
    void ResultHandler(TParamsProperty*, AnsiString&) {}
    void NotifyHandler(TObject*) {}
};

const TMethodTable& TFuzzGrid::StaticMethodTable() {
    static const TMethodTable t{nullptr,
                                {
                                    PublishedMethod<&TFuzzGrid::ResultHandler>("ResultHandler"),
                                    PublishedMethod<&TFuzzGrid::NotifyHandler>("NotifyHandler"),
                                }};
    return t;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    InitForms();
    Design_Init();
    RegisterIntegerConsts("TColor", &IdentToColor, &ColorToIdent);
}

std::vector<std::string> Published(TParamsProperty* r) {
    std::vector<std::string> out;
    for (const TPropInfo* p : GetPropList(r)) {
        if (p->Kind == tkClass) {
            auto* s =
                dynamic_cast<TStrings*>(static_cast<TObject*>(GetPropValue(r, *p).Data().VAny));
            out.push_back(s ? s->Text() : "nil");
        } else {
            out.push_back(GetPropText(r, *p));
        }
    }
    return out;
}

TParamsProperty* NewRow(TFuzzGrid& G) {
    auto* r = static_cast<TParamsProperty*>(G.AddProp("row", "value"));
    r->PickList()->SetText("a\nb");
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // One grid for the run; each input gets fresh rows.
    static TFuzzGrid* grid = new TFuzzGrid(nullptr);
    grid->Properties()->Clear();
    TParamsProperty* row = NewRow(*grid);
    const std::vector<std::string> before = Published(row);
    TMemoryStream in;
    if (size) in.WriteBuffer(data, Integer(size));
    in.SetPosition(0);
    try {
        row->LoadFromStream(&in);
    } catch (const Exception&) {
        if (Published(row) != before) __builtin_trap();
        if (grid->Properties()->UpdateCount() != 0) __builtin_trap();
        return 0;
    }
    TMemoryStream out;
    row->SavetoStream(&out);
    out.SetPosition(0);
    TParamsProperty* copy = NewRow(*grid);
    try {
        copy->LoadFromStream(&out);
    } catch (const Exception&) {
        __builtin_trap();
    }
    return 0;
}
