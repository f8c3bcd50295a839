// The Locate peers' partial match without case: the library's 1251 upper case of each byte,
// folded in place while comparing, and the same match as an SQLite function
// (ucontains(text, key)).
#pragma once

#include <sqlite3.h>

#include <cstddef>

#include "platform/rtl/Locale.h"

namespace bench_fold {

// The 1251 upper case of one byte, as the library folds it.
inline const unsigned char* UpperTable() {
    static unsigned char t[256];
    static bool done = [] {
        for (int c = 0; c < 256; ++c) {
            char one[2] = {char(c), 0};
            t[c] = c ? (unsigned char)AnsiUpperCase(one)[0] : 0;
        }
        return true;
    }();
    (void)done;
    return t;
}

// The partial match without case that Locate makes, folding each byte in place as it
// compares (Key already folded): no copy of the row's text.
inline bool HoldsFolded(const char* Text, const AnsiString& Key) {
    const unsigned char* up = UpperTable();
    const auto* k = reinterpret_cast<const unsigned char*>(Key.data());
    size_t m = Key.size();
    if (m == 0) return true;
    for (const auto* t = reinterpret_cast<const unsigned char*>(Text); *t; ++t) {
        if (up[*t] != k[0]) continue;
        size_t j = 1;
        while (j < m && t[j] && up[t[j]] == k[j]) ++j;
        if (j == m) return true;
    }
    return false;
}

inline void SqlContains(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // The key is a constant of the query: folded once and kept with the statement.
    if (auto* key = static_cast<AnsiString*>(sqlite3_get_auxdata(ctx, 1)))
        return sqlite3_result_int(ctx, HoldsFolded(s ? s : "", *key));
    const char* k = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    AnsiString folded = AnsiUpperCase(k ? k : "");
    sqlite3_result_int(ctx, HoldsFolded(s ? s : "", folded));
    sqlite3_set_auxdata(ctx, 1, new AnsiString(folded),
                        [](void* p) { delete static_cast<AnsiString*>(p); });
}

}  // namespace bench_fold
