// Keyed search after every kind of change to the record list: searches that run often enough
// to use the key column must still find what a scan of the list in its order finds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "relation/Sectors.h"

namespace {

// 700 records, K from 0 to 499 (runs of equal keys), V = K / 4, ordered by K.
class KeyColumnFixture {
public:
    KeyColumnFixture() {
        k = rel.AddSector("K", sdtInteger);
        v = rel.AddSector("V", sdtFloat);
        rel.Open();
        // The records are added before the order is set, so SetOrder has to sort a list in random
        // order.
        Fill(rel, 0);
        rel.SetOrder("K");
    }
    void Fill(TRelation& r, int Shift) {
        // The fixed seed gives the same keys in each run, and Shift only moves them. 700 draws
        // from 500 possible keys must repeat some, which supplies the runs of equal keys.
        std::mt19937 rng(57);
        // Looked up by name because r may be a relation other than the fixture's own, as in the
        // load step.
        TSector* rk = r.SectorByName("K");
        TSector* rv = r.SectorByName("V");
        for (int i = 0; i < 700; ++i) {
            int key = int(rng() % 500) + Shift;
            r.Append();
            rk->SetAsInteger(key);
            // Quarters have an exact binary form, so later comparisons of V with == do not suffer
            // from rounding.
            rv->SetAsFloat(key / 4.0);
            r.Post();
        }
    }
    // Appends or inserts a record with key Key through the relation's edit.
    void Add(int Key) {
        // With an order set, Post moves the new record to the place of its key, so callers need
        // not sort afterwards.
        rel.Append();
        k->SetAsInteger(Key);
        v->SetAsFloat(Key / 4.0);
        rel.Post();
    }
    int KeyAt(Integer i) const { return k->GetBufInteger(rel.Get(i)); }
    double ValueAt(Integer i) const { return v->GetBufFloat(rel.Get(i)); }
    TRelation rel;
    TSector* k = nullptr;
    TSector* v = nullptr;
    // The searched sector (K or V) and whether the order is descending.
    bool byValue = false;
    // A step that calls SetOrder has to bring these two up to date, or the check of the list's
    // order in CheckSearches fails.
    bool desc = false;
};

// Searches each key from one below the smallest to one above the largest, each often enough
// for the search to build whatever it keeps, and checks every answer against a scan of the
// list between First and Last: found exactly when a record holds the key, on the leftmost one;
// when not found, on the place the key would take.
void CheckSearches(KeyColumnFixture& f, Integer Flags, const std::string& Step) {
    SCOPED_TRACE(Step);
    TRelation& rel = f.rel;
    bool whole = (Flags & sfWholeList) != 0;
    // With sfWholeList the bounds are the whole list and a range is ignored. An empty list gives
    // hi = -1, so the loops over records do not run.
    Integer lo = whole ? 0 : rel.GetFirstIndex(), hi = whole ? rel.Count() - 1 : rel.GetLastIndex();
    auto keyAt = [&](Integer i) { return f.byValue ? f.ValueAt(i) : double(f.KeyAt(i)); };
    // The premise: the list is in the order.
    for (Integer i = lo + 1; i <= hi; ++i)
        ASSERT_TRUE(f.desc ? keyAt(i - 1) >= keyAt(i) : keyAt(i - 1) <= keyAt(i)) << "at " << i;
    double least = 1e9, most = -1e9;
    for (Integer i = lo; i <= hi; ++i) {
        least = std::min(least, keyAt(i));
        most = std::max(most, keyAt(i));
    }
    // With nothing in the list a few keys around 0 are still searched, and none may be found.
    if (hi < lo) least = most = 0;
    // V holds K / 4, so steps of 0.25 reach each stored value as well as the gaps between them.
    const double step = f.byValue ? 0.25 : 1;
    // The second round repeats the keys after many searches have run, so what the search keeps is
    // used over the whole span of keys and not just its end.
    for (int round = 0; round < 2; ++round)
        for (double key = least - step; key <= most + step; key += step) {
            // The scan stops at the first record that does not come before the key, which gives
            // the leftmost of equal ones. In 10, 20, 20, 30 the key 20 gives place 1 and is held;
            // 15 also gives place 1 but is not held.
            Integer place = lo;
            while (place <= hi && (f.desc ? keyAt(place) > key : keyAt(place) < key)) ++place;
            bool holds = place <= hi && keyAt(place) == key;
            bool found = f.byValue ? rel.FindKey({key}, Flags) : rel.FindKey({int(key)}, Flags);
            ASSERT_EQ(found, holds) << "key " << key;
            // A key beyond the last record of the list has no record at its place, so only the
            // answer "not found" is checked then. Under a range the place may be the record just
            // after the range.
            if (found || place < rel.Count()) {
                ASSERT_EQ(rel.RecordIndex(), place) << "key " << key;
            }
        }
}

struct TStep {
    const char* name;
    // Changes the fixture's relation and must leave its list in the order that byValue and desc
    // describe.
    std::function<void(KeyColumnFixture&)> change;
};

TEST(RelationKeyColumn, SearchesAgreeWithTheListAfterEveryChange) {
    struct Case {
        const char* name;
        Integer flags;
        // The steps run one after another on the same fixture, so each starts from the list that
        // the one before it left.
        std::vector<TStep> steps;
    };
    const Case cases[] = {
        {"appends take their key place, below, inside and above the keys",
         sfWholeList,
         {{"below all", [](auto& f) { f.Add(-5); }},
          {"inside a run", [](auto& f) { f.Add(f.KeyAt(300)); }},
          {"above all", [](auto& f) { f.Add(900); }},
          {"into a gap",
           [](auto& f) {
               // Adds the smallest key from 0 up that no record holds, so the new record falls
               // between two runs instead of joining one.
               for (int key = 0; key < 500; ++key) {
                   bool held = false;
                   for (Integer i = 0; i < f.rel.Count() && !held; ++i) held = f.KeyAt(i) == key;
                   if (!held) return f.Add(key);
               }
           }}}},
        {"deletes at the front, the middle and the end",
         sfWholeList,
         {{"front", [](auto& f) { f.rel.DeleteRecord(0); }},
          {"middle", [](auto& f) { f.rel.DeleteRecord(f.rel.Count() / 2); }},
          {"end", [](auto& f) { f.rel.DeleteRecord(f.rel.Count() - 1); }},
          {"through the cursor",
           [](auto& f) {
               f.rel.SetRecordIndex(10);
               f.rel.Delete();
           }}}},
        {"edits move records; a cancelled edit moves none",
         sfWholeList,
         {{"first record to the top",
           [](auto& f) {
               f.rel.SetRecordIndex(0);
               f.rel.Edit();
               // 1000 is above the generated keys, so Post has to carry the record from the front
               // of the list to its end.
               f.k->SetAsInteger(1000);
               f.rel.Post();
           }},
          {"last record to the bottom",
           [](auto& f) {
               f.rel.SetRecordIndex(f.rel.Count() - 1);
               f.rel.Edit();
               f.k->SetAsInteger(-1000);
               f.rel.Post();
           }},
          {"cancelled",
           [](auto& f) {
               f.rel.SetRecordIndex(100);
               f.rel.Edit();
               f.k->SetAsInteger(-7);
               // Cancel has to bring back both the old key and the old place; -7 must not show up
               // in a search.
               f.rel.Cancel();
           }}}},
        {"keys changed in place with the order kept",
         sfWholeList,
         {{"every key raised by 3",
           [](auto& f) {
               // Writes straight into the records without Edit and Post, so the relation does not
               // place them again. Adding the same number to each keeps the order, yet keys
               // remembered from earlier searches are now wrong.
               for (Integer i = 0; i < f.rel.Count(); ++i)
                   f.k->SetBufInteger(f.rel.Get(i), f.KeyAt(i) + 3);
           }},
          {"the upper half raised by 1000",
           [](auto& f) {
               // Only the records from the middle on are raised, so neighbours stay in order and a
               // wide gap opens between the halves.
               for (Integer i = f.rel.Count() / 2; i < f.rel.Count(); ++i)
                   f.k->SetBufInteger(f.rel.Get(i), f.KeyAt(i) + 1000);
           }}}},
        {"moves and exchanges, then the order again",
         sfWholeList,
         {{"moved and re-sorted",
           [](auto& f) {
               // The base class move shifts entries without regard to the order, so the list is
               // out of order until the order is dropped and set again below.
               f.rel.TList::Move(0, f.rel.Count() - 1);
               f.rel.TList::Move(f.rel.Count() / 2, 3);
               f.rel.SetOrder("");
               f.rel.SetOrder("K");
           }},
          {"equal keys exchanged",
           [](auto& f) {
               // Swaps one pair of neighbours with the same key. The keys by position stay the
               // same while the records behind them change.
               for (Integer i = 1; i < f.rel.Count(); ++i)
                   if (f.KeyAt(i) == f.KeyAt(i - 1)) return f.rel.Exchange(i, i - 1);
           }}}},
        {"descending order and a number key",
         sfWholeList,
         {{"descending",
           [](auto& f) {
               f.rel.SetOrder("-K");
               f.desc = true;
           }},
          {"by V",
           [](auto& f) {
               f.rel.SetOrder("V");
               f.desc = false;
               f.byValue = true;
           }},
          {"V descending",
           [](auto& f) {
               // byValue is still true from the step before, so only the direction changes.
               f.rel.SetOrder("-V");
               f.desc = true;
           }}}},
        {"cleared, refilled and loaded with the same count",
         sfWholeList,
         {{"cleared and refilled shifted",
           [](auto& f) {
               f.rel.Clear();
               // The count is 700 again but the keys now run from 250 to 749, so the count alone
               // cannot show that the contents are new.
               f.Fill(f.rel, 250);
           }},
          {"loaded from another relation",
           [](auto& f) {
               TRelation other;
               other.AddSector("K", sdtInteger);
               other.AddSector("V", sdtFloat);
               other.Open();
               // This relation has no order, so the records are saved in random key order, again
               // 700 of them.
               f.Fill(other, -100);
               TMemoryStream m;
               other.SaveData(&m);
               m.SetPosition(0);
               ASSERT_TRUE(f.rel.LoadData(&m, 0));
               // The pointers are fetched again after the load, so the fixture does not lean on
               // sectors taken before it.
               f.k = f.rel.SectorByName("K");
               f.v = f.rel.SectorByName("V");
               f.rel.SetOrder("K");
           }},
          {"emptied", [](auto& f) { f.rel.Clear(); }}}},
        {"a range limits the search",
         0,
         {{"range 100 to 300", [](auto& f) { f.rel.SetRange({100}, {300}); }},
          {"record added inside the range", [](auto& f) { f.Add(200); }},
          {"range dropped", [](auto& f) { f.rel.ResetRange(); }}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyColumnFixture f;
        // The searches before the first step let the relation build its key column, so each change
        // meets one that is already in use.
        CheckSearches(f, c.flags, "before");
        for (const TStep& s : c.steps) {
            s.change(f);
            CheckSearches(f, c.flags, s.name);
        }
    }
}

TEST(RelationKeyColumn, CloneSearchesFollowTheSource) {
    KeyColumnFixture f;
    TRelation clone;
    clone.CloneFrom(&f.rel);
    // The clone is given its own order and has to keep it while records come and go in the source.
    clone.SetOrder("K");
    TSector* ck = clone.SectorByName("K");
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int round = 0; round < 2; ++round)
            for (int key = -1; key <= 1001; ++key) {
                Integer place = 0;
                while (place < clone.Count() && ck->GetBufInteger(clone.Get(place)) < key) ++place;
                bool holds = place < clone.Count() && ck->GetBufInteger(clone.Get(place)) == key;
                ASSERT_EQ(clone.FindKey({key}), holds) << "key " << key;
                if (holds) {
                    ASSERT_EQ(clone.RecordIndex(), place) << "key " << key;
                }
            }
    };
    check("cloned");
    f.Add(1000);
    check("the source grew");
    // Removing the first record shifts the others down by one, so a place remembered by the clone
    // would be off by one.
    f.rel.DeleteRecord(0);
    check("the source lost its first record");
    // The source is searched last, to show that its own answers agree with its list after the
    // clone's searches.
    CheckSearches(f, sfWholeList, "the source itself");
}

}  // namespace
