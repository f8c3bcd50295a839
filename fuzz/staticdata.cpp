// libFuzzer target: arbitrary bytes as the compound file of a grid's static data, loaded into
// two linked sets (one named by its FileName, one by its Name).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "controls/DBTools.h"
#include "grid/GridCustomizer.h"
#include "package/Package.h"
#include "platform/db/Fields.h"
#include "relation/Statics.h"

namespace {

void Layout(TStaticSet& ds, const char* Name) {
    ds.SetName(Name);
    auto* n = new TIntegerField(&ds);
    n->SetFieldName("N");
    n->SetDataSet(&ds);
    auto* s = new TStringField(&ds);
    s->SetFieldName("NAME");
    s->SetSize(20);
    s->SetDataSet(&ds);
    ds.Open();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    static const std::string path =
        "/tmp/zv-fuzz-staticdata-" + std::to_string(::getpid()) + ".stg";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TComponent owner(nullptr);
    TStaticSet accounts(nullptr), budget(nullptr);
    Layout(accounts, "Accounts");
    Layout(budget, "Budget");
    budget.SetFileName("budget.lines");
    TLinkedData linked(TLinkedDataItem::StaticClass(), &owner);
    linked.AddDataSet(&accounts);
    linked.AddDataSet(&budget);
    try {
        LoadStaticData(&linked, path);
    } catch (const Exception&) {
    }
    linked.Clear();
    return 0;
}
