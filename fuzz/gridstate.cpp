// libFuzzer target: arbitrary bytes as a grid state text, loaded into a grid with three
// columns (one accumulating), and as the form saver's grid records. A load never leaves the
// layout locked, and the state a grid writes after a load is a fixed point: loaded into a
// fresh grid of the same columns it writes the same text again.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "controls/BrxCtrls.h"
#include "grid/CoolGrid.h"
#include "package/Package.h"

namespace {

void AddColumns(TCoolGrid& Grid) {
    for (const char* n : {"A", "B", "C"}) {
        TGridColumn* c = Grid.Columns()->Add();
        c->SetName(n);
        c->SetFieldName(n);
    }
    TGridColumn* c = Grid.FindColumn("C");
    c->SetOptions(c->Options() << coAccumulating);
}

bool Balanced(TCoolGrid& Grid) {
    return Grid.LayoutLock() == 0 && Grid.UpdateLock() == 0 && Grid.Columns()->UpdateCount() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        Initialize();
        return true;
    }();
    (void)ready;
    const AnsiString input(reinterpret_cast<const char*>(data), size);
    {
        TCoolGrid grid(nullptr);
        AddColumns(grid);
        try {
            grid.LoadState(input);
        } catch (const ENotImplemented&) {
            // A core member the text reaches is not built in this tree.
            if (!Balanced(grid)) abort();
            return 0;
        }
        if (!Balanced(grid)) abort();
        const AnsiString saved = grid.SaveState();
        TCoolGrid fresh(nullptr);
        AddColumns(fresh);
        try {
            fresh.LoadState(saved);
        } catch (const ENotImplemented&) {
            return 0;
        }
        if (fresh.SaveState() != saved) abort();
    }
    // The same bytes as a registry value of grid records.
    TComponent owner(nullptr);
    auto* grid = new TCoolGrid(&owner);
    grid->SetName("A");
    AddColumns(*grid);
    TRegistryStream stream(nullptr, "TCoolGrid", rmLoadKey);
    if (size) stream.WriteBuffer(data, Integer(size));
    stream.Seek(0, soFromBeginning);
    try {
        while (stream.Position() < stream.Size()) RestoreGridState(&owner, &stream);
    } catch (const EReadError&) {
    } catch (const ENotImplemented&) {
    }
    if (!Balanced(*grid)) abort();
    return 0;
}
