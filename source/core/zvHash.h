// zvHash: chained hash tables over a power-of-two bucket array.
//
// TCustomHash is keyed by 32-bit values; TCustomStrHash by strings with case options;
// THash keeps a value string and a pointer per string key and owns the pointer by its
// TPtrType; TObjectHash finds objects by a text derived from them (a component's name, else
// the object's address). The bucket array starts at 8 and doubles when the entry count
// reaches the bucket count, unless a root maximum caps it. Iteration runs bucket 0 to the
// last, each chain from its head (the newest entry first).
//
// A table belongs to one thread: the string tables keep the upper-cased form of the key last
// hashed in a work string, so even lookups must not run on one table from two threads.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Strings.h"
#include "platform/rtl/ObjectModel.h"
#include "platform/rtl/Sets.h"

class TCustomHash : public TObject {
public:
    ZV_CLASS(TCustomHash, TObject)

    // Every entry starts with the next entry of its chain and the full hash of its key.
    struct TEntry {
        TEntry* Next = nullptr;
        Cardinal Hash = 0;
        virtual ~TEntry() = default;
    };

    TCustomHash();
    ~TCustomHash() override;
    TCustomHash(const TCustomHash&) = delete;
    TCustomHash& operator=(const TCustomHash&) = delete;

    Integer GetRootSize() const { return Integer(buckets_.size()); }
    // Grows by the smallest doubling that reaches n buckets (when there are fewer).
    void SetRootSize(Integer n);
    Integer RootMax() const { return rootMax_; }
    // -1 (any negative n) is unlimited; below the current bucket count means that count.
    void SetRootMax(Integer n);
    Integer Count() const { return count_; }

    bool KeyExists(Cardinal key) { return FindKey(&key) != nullptr; }
    void DeleteKey(Cardinal key) { DeleteKeyOf(&key); }

protected:
    // The key is passed as an opaque pointer whose meaning belongs to the class: a Cardinal
    // here, an AnsiString in the string tables.
    virtual void DoneEntry(TEntry*& entry);
    virtual TEntry* InitEntry(const void* key);
    virtual Cardinal KeyHash(const void* key);
    virtual bool CmpKeys(const TEntry* entry, const void* key);

    TEntry* FindEntry(Cardinal hash, const void* key);
    TEntry* NewEntry(Cardinal hash, const void* key);
    // The entry of key, or a new one created from newKey.
    TEntry* NeedEntry(const void* key, const void* newKey);
    TEntry* FindKey(const void* key) { return FindEntry(KeyHash(key), key); }
    void DeleteKeyOf(const void* key);
    // Calls f on every entry in iteration order.
    template <typename F>
    void ForEach(F&& f) const {
        for (TEntry* head : buckets_)
            for (TEntry* e = head; e; e = e->Next) f(e);
    }
    // Releases every entry; the subclass destructor calls it while its DoneEntry is live.
    void Clear();

private:
    void Grow(Integer shift);

    std::vector<TEntry*> buckets_;
    Cardinal mask_ = 7;
    Integer rootMax_ = -1;
    Integer count_ = 0;
};

enum TStrHashOption { soText, soUpper };
using TStrHashOptions = TSet<TStrHashOption>;

class TCustomStrHash : public TCustomHash {
public:
    ZV_CLASS(TCustomStrHash, TCustomHash)
    explicit TCustomStrHash(TStrHashOptions options = {}) : options_(options) {}

    TStrHashOptions Options() const { return options_; }
    bool KeyExists(const AnsiString& key) { return FindKey(&key) != nullptr; }
    void DeleteKey(const AnsiString& key) { DeleteKeyOf(&key); }

protected:
    Cardinal KeyHash(const void* key) override;
    bool CmpKeys(const TEntry* entry, const void* key) override;
    // The key text of an entry, for the comparison.
    virtual AnsiString EntryKey(const TEntry* entry) const = 0;
    // The string rules: exact, without case, or the stored upper-case key against the work
    // string of the last KeyHash.
    bool SameKey(const AnsiString& stored, const AnsiString& key) const;

private:
    AnsiString work_;
    TStrHashOptions options_;
};

// What a THash does with the pointer of an entry when the entry goes.
enum TPtrType {
    ptNone,  // not owned
    ptMem,   // a memory block from malloc, freed with free
    ptObj,   // an object, deleted
    ptUnk,   // an interface reference, counted
};

class THash : public TCustomStrHash {
public:
    ZV_CLASS(THash, TCustomStrHash)
    struct TStrHashEntry : TEntry {
        AnsiString Key;
        AnsiString Value;
        void* Ptr = nullptr;
    };

    explicit THash(TStrHashOptions options = {}, TPtrType ptrType = ptNone)
        : TCustomStrHash(options), ptrType_(ptrType) {}
    ~THash() override { Clear(); }

    TPtrType PtrType() const { return ptrType_; }
    // Finds or adds the key and sets value and pointer; true when the key was new.
    bool SetStringObject(const AnsiString& key, const AnsiString& value, void* ptr);
    void SetObject(const AnsiString& key, void* ptr);
    void SetString(const AnsiString& key, const AnsiString& value);
    // Both fields, or "" and nil when the key is absent.
    void GetStringObject(const AnsiString& key, AnsiString& value, void*& ptr);
    void* GetObject(const AnsiString& key);
    AnsiString GetString(const AnsiString& key);
    // A new list (the caller's) of all keys, or of those starting with prefix (exactly).
    std::unique_ptr<TStringList> Keys() const;
    std::unique_ptr<TStringList> Keys(const AnsiString& prefix) const;

protected:
    TEntry* InitEntry(const void* key) override;
    void DoneEntry(TEntry*& entry) override;
    AnsiString EntryKey(const TEntry* entry) const override;

private:
    TStrHashEntry* Need(const AnsiString& key, bool* added);
    void PutPtr(TStrHashEntry* e, void* ptr);

    TPtrType ptrType_;
};

class TObjectHash : public TCustomStrHash {
public:
    ZV_CLASS(TObjectHash, TCustomStrHash)
    struct TObjEntry : TEntry {
        TObject* Obj = nullptr;
    };

    explicit TObjectHash(TStrHashOptions options = {}) : TCustomStrHash(options) {}
    ~TObjectHash() override { Clear(); }

    // A component's name, otherwise the address as "%p"; "" for nil.
    virtual AnsiString Obj2Key(const TObject* obj) const;
    // Stores the object under its key (replacing an earlier object of the same key).
    void AddObject(TObject* obj);
    TObject* FindObject(const AnsiString& key);

protected:
    TEntry* InitEntry(const void* key) override;
    void DoneEntry(TEntry*& entry) override;
    bool CmpKeys(const TEntry* entry, const void* key) override;
    AnsiString EntryKey(const TEntry* entry) const override;
};
