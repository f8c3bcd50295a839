/*
 * Builds each class's sorted handler table and resolves a message by searching that table, then
 * its ancestors', so the nearest class's handler wins.
 */
#include "platform/gui/MessageRecords.h"

#include <algorithm>
#include <cstdlib>

TMessageTable::TMessageTable(const TMessageTable* Parent,
                             std::initializer_list<TMessageEntry> Entries)
    : parent_(Parent), entries_(Entries) {
    // Must come first: the duplicate check compares only neighbours, and Find does a binary
    // search.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TMessageEntry& a, const TMessageEntry& b) { return a.Msg < b.Msg; });
    // One handler per message and class: a second entry would never be called.
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].Msg == entries_[i - 1].Msg) std::abort();
}

TMessageThunk TMessageTable::Find(UINT Msg) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), Msg,
                               [](const TMessageEntry& e, UINT m) { return e.Msg < m; });
    // The search may stop at a larger number: with entries 5 and 9, 7 lands on 9 and gives nil.
    return it != entries_.end() && it->Msg == Msg ? it->Call : nullptr;
}

TMessageThunk FindMessageHandler(const TMessageTable* Table, UINT Msg) {
    for (const TMessageTable* t = Table; t; t = t->Parent())
        if (TMessageThunk h = t->Find(Msg)) return h;
    return nullptr;
}
