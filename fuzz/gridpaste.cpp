// libFuzzer target: arbitrary bytes on the clipboard pasted into a grid over a static set,
// as tab-separated text (first byte even) or as a "Static_Data" packet (first byte odd).
// A paste adds at most one record per text line, raises only the library's errors, and
// leaves no paste buffer behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ClipData.h"
#include "grid/CoolGrid.h"
#include "package/Package.h"
#include "platform/db/DataLinks.h"
#include "platform/os/Clipboard.h"
#include "relation/Statics.h"

namespace {

template <class F>
F* AddField(TStaticSet& Set, const char* Name, Integer Size = 0) {
    auto* f = new F(&Set);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetDataSet(&Set);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        Initialize();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const bool packet = data[0] & 1;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    ResetClipboard();
    if (!OpenClipboard(nullptr)) return 0;
    EmptyClipboard();
    if (packet)
        SaveClipFormat(body.data(), Integer(body.size()), ClipDataFormat());
    else
        SaveClipFormat((body + '\0').data(), Integer(body.size() + 1), CF_TEXT);
    CloseClipboard();

    TStaticSet set(nullptr);
    AddField<TIntegerField>(set, "N");
    AddField<TStringField>(set, "Name", 20);
    AddField<TFloatField>(set, "Sum");
    AddField<TDateTimeField>(set, "D");
    set.Open();
    set.AppendRecord({Variant(1), Variant("one"), Variant(1.5), Variant(Null)});
    TDataSource source(nullptr);
    source.SetDataSet(&set);
    TCoolGrid grid(nullptr);
    grid.SetDataSource(&source);
    const Integer before = set.RecordCount();
    try {
        grid.PasteRecords();
    } catch (const Exception&) {
        if (set.State() != dsBrowse) set.Cancel();
    }
    if (grid.PasteBuffer()) abort();
    if (!packet) {
        Integer lines = 1;
        for (char c : body) lines += c == '\n' || c == '\0';
        if (set.RecordCount() > before + lines) abort();
    }
    grid.SetDataSource(nullptr);
    ResetClipboard();
    return 0;
}
