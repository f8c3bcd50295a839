/*
 * Keeps numbered texts in one map that registration writes and both lookups read; it is built on
 * first use, so registering during static initialisation works.
 */
#include "platform/rtl/ResStrings.h"

#include <map>

namespace {
std::map<Integer, AnsiString>& Table() {
    static std::map<Integer, AnsiString> table;
    return table;
}
}  // namespace

void RegisterResString(Integer id, const AnsiString& text) {
    Table()[id] = text;
}

AnsiString LoadResString(Integer id) {
    auto it = Table().find(id);
    return it == Table().end() ? AnsiString() : it->second;
}

AnsiString TResString::Str() const {
    auto it = Table().find(Id);
    return it == Table().end() ? AnsiString(Text) : it->second;
}
