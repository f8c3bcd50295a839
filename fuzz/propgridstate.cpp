// libFuzzer target: any bytes as a property grid's state text, loaded into grids keyed by
// tab and by ID (with restored order, disabled rows and accumulating pick lists); what they
// save again must load back to the same text, and every check state stays a defined one.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gui/Forms.h"
#include "views/Design.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    InitForms();
    Design_Init();
}

std::unique_ptr<TObjectInspector> NewGrid(TObjInspOptions Options) {
    auto g = std::make_unique<TObjectInspector>(nullptr);
    g->SetOptions(Options);
    for (int i = 0; i < 4; ++i) {
        TProperty* p = g->AddProp("p" + IntToStr(i), "v", i % 2);
        p->SetOptions({poAccumulating});
        if (i == 3) p->SetTab("SplitSize");
    }
    return g;
}

void Check(TObjectInspector& G) {
    for (Integer i = 0; i < G.Properties()->Count(); ++i) {
        const Integer state = Integer(G.Properties()->Items(i)->StoredCheckState());
        if (state < 0 || state > Integer(mcsCancel)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    const TObjInspOptions variants[] = {
        {},
        {ioUsePropertyID, ioRestorePropIndex, ioSaveDisabled},
    };
    for (const TObjInspOptions& options : variants) {
        auto g = NewGrid(options);
        g->LoadState(text);
        Check(*g);
        const AnsiString saved = g->SaveState();
        auto h = NewGrid(options);
        h->LoadState(saved);
        Check(*h);
        if (h->SaveState() != saved) __builtin_trap();
    }
    return 0;
}
