// libFuzzer target: arbitrary bytes as a grid's column layout text, read into a grid that
// already has columns. A read either takes a whole layout (which then writes and reads back
// to the same text) or fails leaving the grid's columns as they were.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "grid/CoolGrid.h"
#include "package/Package.h"
#include "platform/classes/Streams.h"

namespace {

AnsiString Layout(TCoolGrid& Grid) {
    TStringStream s;
    Grid.Columns()->SaveToStream(s);
    return s.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        Initialize();
        return true;
    }();
    (void)ready;
    TCoolGrid grid(nullptr);
    TGridColumn* c = grid.Columns()->Add();
    c->SetFieldName("KEEP");
    c->Title()->SetLevel(1);
    const AnsiString before = Layout(grid);
    TStringStream in(AnsiString(reinterpret_cast<const char*>(data), size));
    try {
        grid.Columns()->LoadFromStream(in);
    } catch (const Exception&) {
        if (Layout(grid) != before) abort();
        if (grid.LayoutLock() != 0 || grid.UpdateLock() != 0) abort();
        return 0;
    }
    // A layout taken whole reads back into another grid as the same text.
    const AnsiString taken = Layout(grid);
    TCoolGrid other(nullptr);
    TStringStream again(taken);
    try {
        other.Columns()->LoadFromStream(again);
    } catch (const Exception&) {
        // Values a setter adjusts (a width raised to 18, a negative level) read back fine;
        // a text of our own that fails to read is a fault.
        abort();
    }
    if (Layout(other) != taken) abort();
    return 0;
}
