/*
 * Keeps one process-wide table from type name to a pair of conversion functions, and separately
 * converts single identifiers or values through arrays the caller supplies. Registering and
 * finding share one mutex-guarded registry; the array lookups touch no shared state. The finders
 * return a bare function pointer, so the conversion itself runs outside the lock.
 */
#include "platform/classes/IntConsts.h"

#include <mutex>
#include <vector>

#include "platform/rtl/Locale.h"

namespace {

struct TIntConstEntry {
    AnsiString Type;
    TIdentToInt ToInt;
    TIntToIdent ToIdent;
};

struct TIntConstRegistry {
    std::mutex Lock;
    std::vector<TIntConstEntry> Entries;
};

// Built on the first call, so units may register from their static initialisers in whatever order
// these run.
TIntConstRegistry& Registry() {
    static TIntConstRegistry r;
    return r;
}

// The caller must hold r.Lock and finish with the result before releasing it, since a later
// push_back or erase can move the entries.
TIntConstEntry* Find(TIntConstRegistry& r, const AnsiString& Type) {
    for (TIntConstEntry& e : r.Entries)
        if (SameText(e.Type, Type)) return &e;
    return nullptr;
}

}  // namespace

void RegisterIntegerConsts(const AnsiString& IntegerType, TIdentToInt IdentToInt,
                           TIntToIdent IntToIdent) {
    TIntConstRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    // Replacing in place keeps one entry per type name, so UnRegisterIntegerConsts can stop at its
    // first match.
    if (TIntConstEntry* e = Find(r, IntegerType)) {
        e->ToInt = IdentToInt;
        e->ToIdent = IntToIdent;
        return;
    }
    r.Entries.push_back({IntegerType, IdentToInt, IntToIdent});
}

void UnRegisterIntegerConsts(const AnsiString& IntegerType) {
    TIntConstRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    for (auto it = r.Entries.begin(); it != r.Entries.end(); ++it)
        if (SameText(it->Type, IntegerType)) {
            r.Entries.erase(it);
            return;
        }
}

TIdentToInt FindIdentToInt(const AnsiString& IntegerType) {
    TIntConstRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    TIntConstEntry* e = Find(r, IntegerType);
    // Nil means either an unknown type or one registered without this conversion.
    return e ? e->ToInt : nullptr;
}

TIntToIdent FindIntToIdent(const AnsiString& IntegerType) {
    TIntConstRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    TIntConstEntry* e = Find(r, IntegerType);
    return e ? e->ToIdent : nullptr;
}

bool IdentToInt(const AnsiString& Ident, Integer& Int, const TIdentMapEntry* Map, size_t Count) {
    for (size_t i = 0; i < Count; ++i)
        if (SameText(Map[i].Name, Ident)) {
            Int = Map[i].Value;
            return true;
        }
    // Int keeps its old value here.
    return false;
}

bool IntToIdent(Integer Int, AnsiString& Ident, const TIdentMapEntry* Map, size_t Count) {
    for (size_t i = 0; i < Count; ++i)
        if (Map[i].Value == Int) {
            Ident = Map[i].Name;
            return true;
        }
    return false;
}
