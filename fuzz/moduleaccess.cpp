// libFuzzer target: texts a host or a late-bound caller hands a module: a rights text merged
// with defaults and asked for rights, and action names matched against a module's list.
// The first byte splits the input into the rights text and the defaults/name part.
#include "modules/AxAccessObj.h"
#include "modules/uBaseUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t cut = size > 1 ? data[0] % size : 0;
    const AnsiString text(reinterpret_cast<const char*>(data + 1), cut > 0 ? cut - 1 : 0);
    const AnsiString rest(reinterpret_cast<const char*>(data) + cut, size - cut);

    TStringList defaults;
    defaults.SetText(rest);
    TAxAccess access(&defaults);
    access.SetAccessText(text);
    const AnsiString merged = access.AccessText();
    for (Integer i = 0; i < defaults.Count(); ++i) {
        const AnsiString line = defaults.Strings(i);
        const AnsiString name = line.substr(0, line.find('='));
        access.CanAccess(name);
        access.NoAccess(name);
    }
    access.ResetAccess();

    TStringList actions;
    actions.SetCaseSensitive(false);
    actions.SetSorted(true);
    MapAxActions(&actions, {0,   1,   2,   3,   4,   5,   6,   100, 101, 102, 103,
                            104, 105, 106, 107, 109, 120, 121, 202, 203, 204, 205});
    TStringList unsorted;
    unsorted.SetText(text);
    for (const AnsiString& name : {text, rest, ExtractActionName(text)}) {
        SeekAction(&actions, name);
        SeekAction(&unsorted, name);
        IsEqualAction(name, text);
    }
    return 0;
}
