/*
 * Implements chained hash tables over a bucket array whose size is a power of two, so hash & mask_
 * picks the bucket. TCustomHash links, searches and grows, and leaves hashing, comparing, creating
 * and freeing entries to methods that derived classes replace; its own versions use a Cardinal
 * key. TCustomStrHash adds string keys with case options, THash stores a string and a pointer per
 * key, and TObjectHash derives the key from the object. KeyHash must run before FindEntry, since
 * the string classes leave the folded key in work_ for the comparison.
 */
#include "core/zvHash.h"

#include <cmath>
#include <cstdlib>

#include "core/zvSysText.h"
#include "platform/classes/Components.h"
#include "platform/rtl/ComBase.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"

TCustomHash::TCustomHash() : buckets_(8, nullptr) {}

// During destruction, virtual calls no longer reach derived classes, so a class with its own
// DoneEntry has to call Clear in its own destructor.
TCustomHash::~TCustomHash() {
    Clear();
}

// The head moves on before DoneEntry frees the entry, because Next is unreadable afterwards. The
// bucket array keeps its size.
void TCustomHash::Clear() {
    for (TEntry*& head : buckets_) {
        while (TEntry* e = head) {
            head = e->Next;
            DoneEntry(e);
        }
    }
    count_ = 0;
}

void TCustomHash::SetRootSize(Integer n) {
    Integer count = GetRootSize();
    if (count >= n) return;
    // Finds the smallest shift that reaches n. From 8 buckets, n = 100 gives trunc(3.63) + 1 = 4,
    // so 128 buckets; using n - 1 lets n = 16 end at 16. The small addend keeps rounding from
    // pulling an exact whole difference down by one.
    Integer shift =
        Integer(std::trunc(std::log2(double(n - 1)) - std::log2(double(count)) + 0.00001)) + 1;
    Grow(shift);
}

// A negative n removes the limit, and a limit below the present size is raised to it, which stops
// further growth. Since sizes double, a limit of 100 stops a table of 64 buckets at 64.
void TCustomHash::SetRootMax(Integer n) {
    if (n < 0)
        rootMax_ = -1;
    else
        rootMax_ = n < GetRootSize() ? GetRootSize() : n;
}

// Refusing to grow is harmless to lookups: the table keeps its size and the chains get longer.
// Entries are relinked by their stored Hash, so neither keys nor entries are rebuilt.
void TCustomHash::Grow(Integer shift) {
    size_t newCount = buckets_.size() << shift;
    if (shift <= 0 || newCount > size_t(MaxInt)) return;
    if (rootMax_ != -1 && size_t(rootMax_) < newCount) return;
    size_t oldCount = buckets_.size();
    buckets_.resize(newCount, nullptr);
    Cardinal newMask = Cardinal(newCount - 1);
    for (size_t b = 0; b < oldCount; ++b) {
        TEntry** link = &buckets_[b];
        while (TEntry* e = *link) {
            // The low bits of the hash do not change, so an entry either stays or moves to a newly
            // added bucket: going from 8 to 16, hash 26 moves from bucket 2 to 10. Moved entries
            // therefore never land in a bucket still to be scanned.
            size_t target = e->Hash & newMask;
            if (target == b) {
                link = &e->Next;
                continue;
            }
            *link = e->Next;
            e->Next = buckets_[target];
            buckets_[target] = e;
        }
    }
    mask_ = newMask;
}

void TCustomHash::DoneEntry(TEntry*& entry) {
    delete entry;
    entry = nullptr;
}

namespace {
struct TValueEntry : TCustomHash::TEntry {
    Cardinal Key = 0;
};
}  // namespace

TCustomHash::TEntry* TCustomHash::InitEntry(const void* key) {
    auto* e = new TValueEntry;
    e->Key = *static_cast<const Cardinal*>(key);
    return e;
}

Cardinal TCustomHash::KeyHash(const void* key) {
    return *static_cast<const Cardinal*>(key);
}

bool TCustomHash::CmpKeys(const TEntry* entry, const void* key) {
    return static_cast<const TValueEntry*>(entry)->Key == *static_cast<const Cardinal*>(key);
}

// Comparing the full hash first spares most key comparisons within a chain. The hash must come
// from a KeyHash call for this same key.
TCustomHash::TEntry* TCustomHash::FindEntry(Cardinal hash, const void* key) {
    for (TEntry* e = buckets_[hash & mask_]; e; e = e->Next)
        if (e->Hash == hash && CmpKeys(e, key)) return e;
    return nullptr;
}

// Does not look for duplicates; NeedEntry does that beforehand.
TCustomHash::TEntry* TCustomHash::NewEntry(Cardinal hash, const void* key) {
    // Growth comes before the bucket is chosen because it changes mask_. With 8 buckets, the ninth
    // entry triggers it (8 > 7).
    if (Cardinal(count_) > mask_) Grow(1);
    TEntry* e = InitEntry(key);
    ++count_;
    e->Hash = hash;
    TEntry*& head = buckets_[hash & mask_];
    e->Next = head;
    head = e;
    return e;
}

// key is used for searching and newKey for creating, so the two must stand for the same key.
TCustomHash::TEntry* TCustomHash::NeedEntry(const void* key, const void* newKey) {
    Cardinal hash = KeyHash(key);
    if (TEntry* e = FindEntry(hash, key)) return e;
    return NewEntry(hash, newKey);
}

// A missing key is ignored. The entry is unlinked before it is freed, so the chain never points to
// deleted memory.
void TCustomHash::DeleteKeyOf(const void* key) {
    Cardinal hash = KeyHash(key);
    for (TEntry** link = &buckets_[hash & mask_]; *link; link = &(*link)->Next) {
        TEntry* e = *link;
        if (e->Hash == hash && CmpKeys(e, key)) {
            *link = e->Next;
            --count_;
            DoneEntry(e);
            return;
        }
    }
}

// Keys stored in upper case (soUpper) are found by their upper-case form, with or without
// soText: an exact comparison against a key stored changed could never match.
Cardinal TCustomStrHash::KeyHash(const void* key) {
    const AnsiString& k = *static_cast<const AnsiString*>(key);
    if (options_.Contains(soText) || options_.Contains(soUpper)) {
        // Folding before hashing puts keys that differ only in case into the same chain. work_
        // holds the folded key until the next call, so even a lookup changes the table's state.
        work_ = AnsiUpperCase(k);
        return HashOf(work_, 17);
    }
    return HashOf(k, 17);
}

bool TCustomStrHash::SameKey(const AnsiString& stored, const AnsiString& key) const {
    // Stored keys are already upper case here, so they are compared with work_ from the last
    // KeyHash call, and the key argument is not used.
    if (options_.Contains(soUpper)) return stored.size() == work_.size() && stored == work_;
    if (!options_.Contains(soText)) return stored == key;
    return AnsiSameText(stored, key);
}

bool TCustomStrHash::CmpKeys(const TEntry* entry, const void* key) {
    return SameKey(EntryKey(entry), *static_cast<const AnsiString*>(key));
}

TCustomHash::TEntry* THash::InitEntry(const void* key) {
    auto* e = new TStrHashEntry;
    const AnsiString& k = *static_cast<const AnsiString*>(key);
    e->Key = Options().Contains(soUpper) ? AnsiUpperCase(k) : k;
    return e;
}

// ptrType_ applies to the whole table, so all pointers in it must be of that kind: malloc blocks
// for ptMem, addresses of TObject for ptObj, and of IUnknown for ptUnk. ptNone leaves them to the
// caller.
void THash::DoneEntry(TEntry*& entry) {
    auto* e = static_cast<TStrHashEntry*>(entry);
    if (e->Ptr) {
        switch (ptrType_) {
            case ptMem:
                std::free(e->Ptr);
                break;
            case ptObj:
                delete static_cast<TObject*>(e->Ptr);
                break;
            case ptUnk:
                static_cast<IUnknown*>(e->Ptr)->Release();
                break;
            case ptNone:
                break;
        }
    }
    delete e;
    entry = nullptr;
}

AnsiString THash::EntryKey(const TEntry* entry) const {
    return static_cast<const TStrHashEntry*>(entry)->Key;
}

THash::TStrHashEntry* THash::Need(const AnsiString& key, bool* added) {
    // NeedEntry does not tell a found entry from a new one, so the change in the count does.
    Integer before = Count();
    TEntry* e = NeedEntry(&key, &key);
    if (added) *added = Count() != before;
    return static_cast<TStrHashEntry*>(e);
}

void THash::PutPtr(TStrHashEntry* e, void* ptr) {
    // Only counted references are released when replaced; owned blocks and objects are not.
    if (ptrType_ == ptUnk && e->Ptr != ptr) {
        // AddRef comes before Release because the old reference may be the last thing keeping the
        // new object alive.
        if (ptr) static_cast<IUnknown*>(ptr)->AddRef();
        if (e->Ptr) static_cast<IUnknown*>(e->Ptr)->Release();
    }
    e->Ptr = ptr;
}

// Returns true when the key was new, false when an existing entry was overwritten.
bool THash::SetStringObject(const AnsiString& key, const AnsiString& value, void* ptr) {
    bool added = false;
    TStrHashEntry* e = Need(key, &added);
    e->Value = value;
    PutPtr(e, ptr);
    return added;
}

void THash::SetObject(const AnsiString& key, void* ptr) {
    PutPtr(Need(key, nullptr), ptr);
}

void THash::SetString(const AnsiString& key, const AnsiString& value) {
    Need(key, nullptr)->Value = value;
}

void THash::GetStringObject(const AnsiString& key, AnsiString& value, void*& ptr) {
    if (auto* e = static_cast<TStrHashEntry*>(FindKey(&key))) {
        value = e->Value;
        ptr = e->Ptr;
    } else {
        value.clear();
        ptr = nullptr;
    }
}

// The pointer is lent without AddRef, so it is valid only while the entry or another owner holds
// it.
void* THash::GetObject(const AnsiString& key) {
    auto* e = static_cast<TStrHashEntry*>(FindKey(&key));
    return e ? e->Ptr : nullptr;
}

AnsiString THash::GetString(const AnsiString& key) {
    auto* e = static_cast<TStrHashEntry*>(FindKey(&key));
    return e ? e->Value : AnsiString();
}

std::unique_ptr<TStringList> THash::Keys() const {
    return Keys(AnsiString());
}

std::unique_ptr<TStringList> THash::Keys(const AnsiString& prefix) const {
    auto list = std::make_unique<TStringList>();
    ForEach([&](const TEntry* entry) {
        const AnsiString& k = static_cast<const TStrHashEntry*>(entry)->Key;
        // The comparison is case-sensitive against the stored form, so with soUpper the prefix
        // must be in upper case.
        if (k.compare(0, prefix.size(), prefix) == 0) list->Add(k);
    });
    return list;
}

// Components are known by name, other objects by their address as text. A component renamed while
// in the table keeps its old hash and can no longer be found under either name in the normal way.
AnsiString TObjectHash::Obj2Key(const TObject* obj) const {
    if (!obj) return AnsiString();
    if (const auto* c = dynamic_cast<const TComponent*>(obj)) return c->Name();
    return Format("%p", {TVarRec::Ptr(obj)});
}

void TObjectHash::AddObject(TObject* obj) {
    AnsiString key = Obj2Key(obj);
    // InitEntry ignores the key, so the object is filled in here. A second object with the same
    // key replaces the first.
    static_cast<TObjEntry*>(NeedEntry(&key, &key))->Obj = obj;
}

TObject* TObjectHash::FindObject(const AnsiString& key) {
    auto* e = static_cast<TObjEntry*>(FindKey(&key));
    return e ? e->Obj : nullptr;
}

TCustomHash::TEntry* TObjectHash::InitEntry(const void*) {
    return new TObjEntry;
}

void TObjectHash::DoneEntry(TEntry*& entry) {
    delete entry;  // the object is not owned
    entry = nullptr;
}

bool TObjectHash::CmpKeys(const TEntry* entry, const void* key) {
    return SameKey(EntryKey(entry), *static_cast<const AnsiString*>(key));
}

// The key an object is found by: its Obj2Key, in upper case with soUpper (as THash stores it).
AnsiString TObjectHash::EntryKey(const TEntry* entry) const {
    // The key is computed from the object at each comparison, so objects must outlive their
    // entries or be removed first.
    AnsiString key = Obj2Key(static_cast<const TObjEntry*>(entry)->Obj);
    return Options().Contains(soUpper) ? AnsiUpperCase(key) : key;
}
