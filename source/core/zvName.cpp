/*
 * Finds and stores names by a linear scan over one shared array, whose pointer, count and capacity
 * change together. The GUID overloads convert to text first, so a GUID and its string form reach
 * the same entry. After zvName_Done empties the table, registration starts again from index 0.
 */
#include "core/zvName.h"

#include <memory>

#include "platform/rtl/Locale.h"

namespace {
constexpr Integer kGrowBy = 16;

// A plain array managed by count and capacity; it grows by 16 entries at a time.
std::unique_ptr<TNameInfo[]> gNames;
Integer gCount = 0;
Integer gCapacity = 0;

Integer IndexOfKey(const AnsiString& key) {
    for (Integer i = 0; i < gCount; ++i)
        if (AnsiSameText(gNames[i].Key, key)) return i;
    return -1;
}
}  // namespace

Integer RegName(const AnsiString& key, const AnsiString& name) {
    Integer i = IndexOfKey(key);
    if (i < 0) {
        if (gCount == gCapacity) {
            // Entries move to a new block here: indexes survive growth, pointers into gNames do
            // not.
            auto grown = std::make_unique<TNameInfo[]>(size_t(gCapacity + kGrowBy));
            for (Integer k = 0; k < gCount; ++k) grown[k] = std::move(gNames[k]);
            gNames = std::move(grown);
            gCapacity += kGrowBy;
        }
        i = gCount++;
        gNames[i].Key = key;
    }
    // Reached for a known key too: registering again replaces the name and keeps the index.
    gNames[i].Name = name;
    return i;
}

Integer RegName(const TGUID& guid, const AnsiString& name) {
    return RegName(GUIDToStr(guid), name);
}

AnsiString FindName(const AnsiString& key) {
    Integer i = IndexOfKey(key);
    return i < 0 ? AnsiString() : gNames[i].Name;
}

AnsiString FindName(const TGUID& guid) {
    return FindName(GUIDToStr(guid));
}

AnsiString GUIDToStr(const TGUID& guid) {
    return GUIDToString(guid);
}

Integer NameCount() {
    return gCount;
}
Integer NameCapacity() {
    return gCapacity;
}

void zvName_Done() {
    gNames.reset();
    gCount = 0;
    gCapacity = 0;
}
