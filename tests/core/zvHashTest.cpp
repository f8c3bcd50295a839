/*
 * Checks THash, a table that keeps a text and a pointer under a string key, and TObjectHash, which
 * derives the key from an object. The tests cover the growth of the buckets and the cap on it, the
 * options that decide which spellings count as one key, and the release of stored pointers
 * according to the pointer type. The order in which keys are listed is not relied on, so longer
 * lists are sorted before comparing. A run of random operations holds the table against a standard
 * map after each step.
 */
#include <algorithm>
#include <random>
#include <unordered_map>

#include "core/zvHash.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Locale.h"

namespace {

// Keeps the order in which Keys() lists them. CaseOptions compares the result just for tables with
// one key, so that order does not matter there.
std::vector<AnsiString> KeysOf(const THash& h) {
    auto list = h.Keys();
    std::vector<AnsiString> out;
    for (Integer i = 0; i < list->Count(); ++i) out.push_back(list->Strings(i));
    return out;
}

TEST(Hash, BucketsDoubleAtOneEntryPerBucket) {
    THash h;
    EXPECT_EQ(h.GetRootSize(), 8);
    for (int i = 0; i < 8; ++i) h.SetString("k" + std::to_string(i), "v");
    EXPECT_EQ(h.GetRootSize(), 8);
    // Eight entries in eight buckets are still one per bucket; the ninth exceeds that and doubles
    // the table to 16.
    h.SetString("k8", "v");
    EXPECT_EQ(h.GetRootSize(), 16);
    // Growth spreads the entries anew, so each key is looked up again to show that none was lost.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(h.GetString("k" + std::to_string(i)), "v") << i;

    THash capped;
    capped.SetRootMax(8);
    // With the buckets held at 8, a hundred keys share them at 12.5 per bucket on average and must
    // still be found.
    for (int i = 0; i < 100; ++i) capped.SetString(std::to_string(i), "x");
    EXPECT_EQ(capped.GetRootSize(), 8);
    EXPECT_EQ(capped.Count(), 100);
    EXPECT_TRUE(capped.KeyExists("57"));
    capped.SetRootMax(2);  // below the current count: the current count
    EXPECT_EQ(capped.RootMax(), 8);
    // -5 reads back as -1, the value the next test uses for no limit.
    capped.SetRootMax(-5);
    EXPECT_EQ(capped.RootMax(), -1);
}

// A cap above the starting 8: the table doubles up to the largest power of two within the
// cap and no further; every key stays reachable.
TEST(Hash, RootMaxAboveTheStartStopsTheDoubling) {
    struct Case {
        const char* name;
        // The cap need not be a power of two: under 31 the step from 16 to 32 is refused, while 33
        // allows 32 but not 64.
        Integer rootMax;
        int keys;
        Integer size;
    } cases[] = {
        {"cap 16, 8 keys: no growth yet", 16, 8, 8},
        {"cap 16, 9 keys: grows to the cap", 16, 9, 16},
        {"cap 16, 17 keys: stays at the cap", 16, 17, 16},
        {"cap 32, 32 keys", 32, 32, 32},
        {"cap 32, 33 keys: stays at the cap", 32, 33, 32},
        {"cap 31, 17 keys: 32 would pass the cap", 31, 17, 16},
        {"cap 33, 100 keys: 64 would pass the cap", 33, 100, 32},
        {"unlimited, 33 keys", -1, 33, 64},
    };
    for (const Case& c : cases) {
        THash h;
        // Set while the table is empty and has 8 buckets, because a cap below the current size
        // would be raised to that size.
        h.SetRootMax(c.rootMax);
        for (int i = 0; i < c.keys; ++i) h.SetString("k" + std::to_string(i), std::to_string(i));
        EXPECT_EQ(h.GetRootSize(), c.size) << c.name;
        EXPECT_EQ(h.RootMax(), c.rootMax) << c.name;
        EXPECT_EQ(h.Count(), c.keys) << c.name;
        for (int i = 0; i < c.keys; ++i)
            EXPECT_EQ(h.GetString("k" + std::to_string(i)), std::to_string(i)) << c.name;
    }
    // SetRootSize under a cap: a doubling that passes the cap does not happen at all.
    struct SizeCase {
        const char* name;
        // Room for 33 means 64 buckets, past the cap of 32, so the request is dropped as a whole
        // and the size stays 8 instead of stopping at 32.
        Integer rootMax, asked, size;
    } sizes[] = {
        {"asked the cap", 32, 32, 32},
        {"asked one above the cap", 32, 33, 8},
        {"asked below the cap", 32, 9, 16},
    };
    for (const SizeCase& c : sizes) {
        THash h;
        h.SetRootMax(c.rootMax);
        h.SetRootSize(c.asked);
        EXPECT_EQ(h.GetRootSize(), c.size) << c.name;
    }
}

TEST(Hash, RootSizeGrowsByTheSmallestDoubling) {
    struct Case {
        // A request below the current size does not shrink the table, so 4 leaves 8. 65 is just
        // past 64 and takes 128.
        Integer asked;
        Integer size;
    } cases[] = {{4, 8}, {8, 8}, {9, 16}, {64, 64}, {65, 128}, {100, 128}};
    for (const Case& c : cases) {
        THash h;
        h.SetRootSize(c.asked);
        EXPECT_EQ(h.GetRootSize(), c.size) << c.asked;
    }
}

TEST(Hash, CaseOptions) {
    struct Case {
        const char* name;
        TStrHashOptions options;
        Integer count;
        // Empty means that the listed keys are not compared.
        std::vector<AnsiString> keys;
    } cases[] = {
        {"exact", {}, 2, {}},
        {"text", {soText}, 1, {"Abc"}},
        {"text, stored upper", {soText, soUpper}, 1, {"ABC"}},
        {"stored upper alone: found by the upper-case form", {soUpper}, 1, {"ABC"}},
    };
    for (const Case& c : cases) {
        THash h(c.options);
        h.SetString("Abc", "1");
        // Under soText this finds the entry made by "Abc": the value becomes 2, but the key keeps
        // its first spelling. With soUpper the stored key is ABC from the start, and without
        // options a second entry appears.
        h.SetString("ABC", "2");
        EXPECT_EQ(h.Count(), c.count) << c.name;
        EXPECT_EQ(h.GetString("ABC"), "2") << c.name;
        if (!c.keys.empty()) {
            EXPECT_EQ(KeysOf(h), c.keys) << c.name;
        }
    }
    THash upper({soText, soUpper});
    upper.SetString("abcd", "1");
    upper.SetString("xyz", "2");
    EXPECT_EQ(upper.Keys("AB")->Count(), 1);
    // The prefix is compared as given with the stored upper-case keys, so "ab" matches nothing,
    // although GetString below accepts mixed case.
    EXPECT_EQ(upper.Keys("ab")->Count(), 0);
    EXPECT_EQ(upper.GetString("AbCd"), "1");
    // Ё lies outside the unbroken run А..Я in Unicode and in code page 1251, so folding letters by
    // a fixed offset would miss it.
    THash cyr({soText});
    cyr.SetString("Ёлка"_a, "1");
    EXPECT_EQ(cyr.GetString("ЁЛКА"_a), "1");
    EXPECT_EQ(cyr.GetString("ёлка"_a), "1");
}

TEST(Hash, ValuesPointersAndAbsentKeys) {
    THash h;
    int a = 1, b = 2;
    // True reports a new key, false a replaced entry.
    EXPECT_TRUE(h.SetStringObject("k", "v", &a));
    EXPECT_FALSE(h.SetStringObject("k", "w", &b));
    AnsiString value = "x";
    void* ptr = &a;
    h.GetStringObject("k", value, ptr);
    EXPECT_EQ(value, "w");
    EXPECT_EQ(ptr, &b);
    // Both variables still hold the last result, "w" and &b. An absent key has to clear them, or
    // the caller would take old content for a hit.
    h.GetStringObject("none", value, ptr);
    EXPECT_EQ(value, "");
    EXPECT_EQ(ptr, nullptr);
    EXPECT_EQ(h.GetObject("none"), nullptr);
    // Creates the entry with an empty text, so GetString on it looks the same as on an absent key;
    // KeyExists tells them apart.
    h.SetObject("p", &a);
    EXPECT_EQ(h.GetObject("p"), &a);
    EXPECT_EQ(h.GetString("p"), "");
    h.DeleteKey("p");
    EXPECT_FALSE(h.KeyExists("p"));
    h.DeleteKey("p");  // absent: nothing
    EXPECT_EQ(h.Count(), 1);
}

// Raises the test's counter when constructed and lowers it when destroyed, which shows the moment
// the table frees an object.
class TTracked : public TObject {
public:
    ZV_CLASS(TTracked, TObject)
    explicit TTracked(int* alive) : alive_(alive) { ++*alive_; }
    ~TTracked() override { --*alive_; }

private:
    int* alive_;
};

TEST(Hash, OwnershipByPointerType) {
    int alive = 0;
    {
        // The inner block ends the life of the table before the counter is read again.
        THash owning({}, ptObj);
        owning.SetObject("a", new TTracked(&alive));
        owning.SetObject("b", new TTracked(&alive));
        EXPECT_EQ(alive, 2);
        owning.DeleteKey("a");
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);  // destroying the table freed the rest
    TTracked kept(&alive);
    {
        // With ptNone the table leaves its pointers alone, which it must here, as kept lives on
        // the stack. The 1 counted afterwards is kept itself.
        THash plain({}, ptNone);
        plain.SetObject("k", &kept);
    }
    EXPECT_EQ(alive, 1);
    {
        THash mem({}, ptMem);
        mem.SetObject("m", std::malloc(64));  // freed with the entry (checked by the sanitizer)
    }
}

struct TCounted : IUnknown {
    HRESULT QueryInterface(const TIID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    // Starts at 1 for the test's own reference. Release does not delete at 0, because the objects
    // live on the stack.
    int refs = 1;
};

TEST(Hash, InterfaceReferencesAreCounted) {
    TCounted one, two;
    {
        THash h({}, ptUnk);
        // Converted to IUnknown* first, because the table takes pointers of unrelated types and
        // has to count references through exactly this one.
        h.SetObject("k", static_cast<IUnknown*>(&one));
        EXPECT_EQ(one.refs, 2);
        h.SetObject("k", static_cast<IUnknown*>(&two));  // the replaced reference is released
        EXPECT_EQ(one.refs, 1);
        EXPECT_EQ(two.refs, 2);
    }
    EXPECT_EQ(two.refs, 1);
}

// Keys(prefix) at the edges of a prefix: the whole key, one character more, the empty text.
TEST(Hash, KeysByPrefixEdges) {
    THash h;
    // Without options the table is case-sensitive, so AB and ab are separate keys.
    for (const char* k : {"AB", "ABC", "ABD", "B", "ab"}) h.SetString(k, "v");
    struct Case {
        const char* prefix;
        std::vector<AnsiString> keys;
    } cases[] = {
        {"", {"AB", "ABC", "ABD", "B", "ab"}},
        {"AB", {"AB", "ABC", "ABD"}},
        {"ABC", {"ABC"}},
        {"ABCD", {}},
        {"B", {"B"}},
        {"ab", {"ab"}},
        {"C", {}},
    };
    for (const Case& c : cases) {
        auto list = h.Keys(c.prefix);
        std::vector<AnsiString> got;
        for (Integer i = 0; i < list->Count(); ++i) got.push_back(list->Strings(i));
        // Sorted because the listing order is not fixed; the expected lists are already written in
        // sorted order, upper case before lower.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.keys) << "prefix '" << c.prefix << "'";
    }
    EXPECT_EQ(h.Count(), 5);
}

// Random operations on a case-insensitive table against a map keyed by the upper-case form.
TEST(Hash, MatchesAMapOracle) {
    // A fixed seed makes a failure come back at the same step.
    std::mt19937 rng(12345);
    // The eight letters fold to six, and keys have one to four of them, so at most 6 + 36 + 216 +
    // 1296 = 1554 keys differ. In 5000 steps many operations therefore meet a key that is already
    // there.
    const std::vector<AnsiString> alphabet = {"а"_a, "Б"_a, "ё"_a, "Ё"_a, "Я"_a, "z", "Z", "1"};
    THash h({soText});
    std::unordered_map<std::string, std::string> oracle;
    for (int step = 0; step < 5000; ++step) {
        AnsiString key;
        for (int n = 1 + int(rng() % 4); n > 0; --n) key += alphabet[rng() % alphabet.size()];
        AnsiString folded = AnsiUpperCase(key);
        switch (rng() % 3) {
            case 0: {
                AnsiString value = std::to_string(step);
                bool added = h.SetStringObject(key, value, nullptr);
                // Has to come before the oracle stores the key, or the count would be 1 for new
                // and old keys alike.
                EXPECT_EQ(added, oracle.count(folded) == 0) << step;
                oracle[folded] = value;
                break;
            }
            case 1:
                h.DeleteKey(key);
                oracle.erase(folded);
                break;
            default: {
                auto it = oracle.find(folded);
                EXPECT_EQ(h.KeyExists(key), it != oracle.end()) << step;
                EXPECT_EQ(h.GetString(key), it != oracle.end() ? it->second : "") << step;
            }
        }
        // Stops at the first difference in size, since later steps would only carry it on.
        ASSERT_EQ(size_t(h.Count()), oracle.size()) << step;
    }
    EXPECT_EQ(h.Keys()->Count(), Integer(oracle.size()));
}

TEST(ObjectHash, ComponentsByNameOthersByAddress) {
    TComponent owner(nullptr);
    // Belongs to owner, which frees it.
    TComponent* a = new TComponent(&owner);
    a->SetName("Same");
    TComponent other(nullptr);
    other.SetName("Same");
    TObject plain;
    TObjectHash h({soText});
    h.AddObject(a);
    h.AddObject(&other);  // same name: one entry, the later object
    h.AddObject(&plain);
    // Three objects, two keys: the shared name and the address of plain.
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.FindObject("same"), &other);
    // A plain object has no name, so its key is a text made from its address, and FindObject
    // accepts that text like a name.
    AnsiString addressKey = h.Obj2Key(&plain);
    EXPECT_FALSE(addressKey.empty());
    EXPECT_EQ(h.FindObject(addressKey), &plain);
    EXPECT_EQ(h.Obj2Key(nullptr), "");
    EXPECT_EQ(h.FindObject("missing"), nullptr);

    // Keys in upper case: a component is found by its name in any case.
    for (TStrHashOptions options : {TStrHashOptions{soText, soUpper}, TStrHashOptions{soUpper}}) {
        TObjectHash upper(options);
        upper.AddObject(&other);
        // Adding the same object again replaces its entry instead of making a second one.
        upper.AddObject(&other);
        EXPECT_EQ(upper.Count(), 1);
        EXPECT_EQ(upper.FindObject("SAME"), &other);
        EXPECT_EQ(upper.FindObject("same"), &other);
    }
}

}  // namespace
