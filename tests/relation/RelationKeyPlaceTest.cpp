// Every way of adding or changing a record keeps the list in key order, under a range or
// not: after each step the list, the range and the keyed and scanning searches are checked
// against an oracle of (ID, key) pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "StaticsTestSupport.h"
#include "relation/Sectors.h"
#include "relation/StaticsSave.h"

namespace {

enum TPath { pAppendPost, pInsertPost, pAppendRecord, pInsertRecord, pEditPost };
const char* PathName(TPath p) {
    const char* names[] = {"Append+Post", "Insert+Post", "AppendRecord", "InsertRecord",
                           "Edit+Post"};
    return names[p];
}

// The keys 10..50 to start with; each step adds New (or changes the first record keyed Old to
// New). The range is [20, 40]: the steps enter it, leave it before and after, stay in it and
// make equal keys; a record outside it is not reached by an edit under the range.
struct TStep {
    Integer Old, New;
};
const TStep kSteps[] = {{30, 35}, {20, 5}, {40, 35}, {35, 25}, {25, 45}, {10, 60}};
constexpr Integer kLow = 20, kHigh = 40;

// (ID, key) in list order.
using TOracle = std::vector<std::pair<Integer, Integer>>;

void Sort(TOracle& o) {
    std::sort(o.begin(), o.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
}

TOracle InRange(const TOracle& o) {
    TOracle r;
    for (const auto& e : o)
        if (e.second >= kLow && e.second <= kHigh) r.push_back(e);
    return r;
}

// Applies one step to the oracle the way an unordered list places records; the ordered
// list is the same records sorted. Insert goes before Cursor (a list index); an edit changes
// the record of ID NewId.
void Apply(TOracle& o, TPath Path, const TStep& s, Integer NewId, Integer Cursor) {
    switch (Path) {
        case pEditPost:
            for (auto& e : o)
                if (e.first == NewId) e.second = s.New;
            break;
        case pInsertPost:
        case pInsertRecord:
            o.insert(o.begin() + Cursor, {NewId, s.New});
            break;
        default:
            o.push_back({NewId, s.New});
            break;
    }
}

TOracle RelationList(TRelation& rel, TSector* n, Integer First, Integer Last) {
    TOracle o;
    for (Integer i = First; i <= Last; ++i) {
        Pointer r = rel.RecordAt(i);
        o.push_back({rel.GetRecordID(r), n->GetBufInteger(r)});
    }
    return o;
}

}  // namespace

TEST(RelationKeyPlace, EveryPathKeepsTheOrder) {
    const TPath paths[] = {pAppendPost, pInsertPost, pAppendRecord, pEditPost};
    for (TPath path : paths)
        for (Integer mode = 0; mode < 3; ++mode) {  // 0 unordered, 1 ordered, 2 ordered and ranged
            const bool ordered = mode > 0, ranged = mode == 2;
            SCOPED_TRACE(std::string(PathName(path)) + (ordered ? ", ordered" : ", unordered") +
                         (ranged ? ", ranged" : ""));
            TRelation rel;
            TSector* n = rel.AddSector("N", sdtInteger);
            rel.Open();
            TOracle oracle;
            for (Integer k : {40, 10, 50, 20, 30}) {  // out of order on purpose
                rel.AppendRecord({Variant(k)});
                oracle.push_back({rel.GetDataID(), k});
            }
            if (ordered) {
                rel.SetOrder("N");
                Sort(oracle);
            }
            if (ranged) rel.SetRange({Variant(kLow)}, {Variant(kHigh)});
            Integer nextId = 6;
            for (const TStep& s : kSteps) {
                SCOPED_TRACE("step " + std::to_string(s.Old) + " -> " + std::to_string(s.New));
                if (path == pEditPost && ranged && (s.Old < kLow || s.Old > kHigh)) continue;
                Integer cursor = rel.GetFirstIndex() + 1;
                Integer id = path == pEditPost ? 0 : nextId++;
                switch (path) {
                    case pAppendPost:
                    case pInsertPost:
                        rel.SetRecordIndex(cursor);
                        path == pAppendPost ? rel.Append() : rel.Insert();
                        n->SetAsInteger(s.New);
                        rel.Post();
                        break;
                    case pAppendRecord:
                        rel.AppendRecord({Variant(s.New)});
                        break;
                    default:
                        ASSERT_TRUE(rel.Locate("N", Variant(s.Old), 0));
                        id = rel.GetDataID();
                        rel.Edit();
                        n->SetAsInteger(s.New);
                        rel.Post();
                        break;
                }
                Apply(oracle, path, s, id, cursor);
                if (ordered) Sort(oracle);
                EXPECT_EQ(RelationList(rel, n, 0, rel.Count() - 1), oracle);
                const TOracle visible = ranged ? InRange(oracle) : oracle;
                EXPECT_EQ(RelationList(rel, n, rel.GetFirstIndex(), rel.GetLastIndex()), visible);
                EXPECT_EQ(rel.GetRecordCount(), Integer(visible.size()));
                // The changed record is the current one while it is visible.
                if (!ranged || (s.New >= kLow && s.New <= kHigh)) {
                    EXPECT_EQ(rel.GetDataID(), id);
                }
                for (const auto& e : visible) {
                    if (ordered) {
                        EXPECT_TRUE(rel.FindKey({Variant(e.second)}, 0)) << e.second;
                        EXPECT_EQ(n->GetAsInteger(), e.second);
                    }
                    EXPECT_TRUE(rel.Locate("N", Variant(e.second), 0)) << e.second;
                }
            }
        }
}

TEST(RelationKeyPlace, CloneRefusesNewRecordsAsInsertRecordDoes) {
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    rel.Open();
    rel.AppendRecord({Variant(1)});
    TRelation clone;
    clone.CloneFrom(&rel);
    auto message = [](const std::function<void()>& F) {
        try {
            F();
        } catch (const Exception& e) {
            return e.Message();
        }
        return AnsiString("no error");
    };
    Pointer spare = rel.InitRecord();
    const AnsiString refused = message([&] { clone.InsertRecord(spare, -1); });
    rel.DoneRecord(spare);
    EXPECT_NE(refused, "no error");
    EXPECT_EQ(message([&] { clone.DeleteRecord(0); }), refused);
    EXPECT_EQ(message([&] { clone.Append(); }), refused);
    EXPECT_EQ(message([&] { clone.Insert(); }), refused);
    EXPECT_EQ(message([&] { clone.AppendRecord({Variant(2)}); }), refused);
    clone.Post();  // no edit was begun
    EXPECT_EQ(clone.Count(), 1);
    EXPECT_EQ(rel.Count(), 1);
    // Editing a source's record through the clone stays allowed.
    clone.First();
    clone.Edit();
    clone.GetSector(0)->SetAsInteger(7);
    clone.Post();
    rel.First();
    EXPECT_EQ(n->GetAsInteger(), 7);
}

TEST(StaticsKeyPlace, EveryPathKeepsTheOrder) {
    const TPath paths[] = {pAppendPost, pInsertPost, pAppendRecord, pInsertRecord, pEditPost};
    for (TPath path : paths)
        for (Integer mode = 0; mode < 3; ++mode) {
            const bool ordered = mode > 0, ranged = mode == 2;
            SCOPED_TRACE(std::string(PathName(path)) + (ordered ? ", ordered" : ", unordered") +
                         (ranged ? ", ranged" : ""));
            TTestStaticSet ds(nullptr);
            AddField<TIntegerField>(ds, "N");
            ds.Open();
            TOracle oracle;
            for (Integer k : {40, 10, 50, 20, 30}) {
                ds.AppendRecord({Variant(k)});
                oracle.push_back({ds.DataList()->GetDataID(), k});
            }
            if (ordered) {
                ds.SetIndexFieldNames("N");
                Sort(oracle);
            }
            if (ranged) ds.SetRange({Variant(kLow)}, {Variant(kHigh)});
            // Every change is recorded for its own record.
            ds.SetCachedUpdates(true);
            std::vector<std::pair<Integer, Integer>> changed;  // (ID, status)
            TDataList* list = ds.DataList();
            TSector* n = SectorOf(ds.FieldByName("N"));
            for (const TStep& s : kSteps) {
                SCOPED_TRACE("step " + std::to_string(s.Old) + " -> " + std::to_string(s.New));
                if (path == pEditPost && ranged && (s.Old < kLow || s.Old > kHigh)) continue;
                // The cursor on the second visible record: an insert goes before it.
                ds.First();
                ds.Next();
                Integer cursor = list->IndexOf(ds.GetDataBuffer());
                Integer id = 0;
                switch (path) {
                    case pAppendPost:
                    case pInsertPost:
                        path == pAppendPost ? ds.Append() : ds.Insert();
                        ds.FieldByName("N")->SetAsInteger(s.New);
                        ds.Post();
                        break;
                    case pAppendRecord:
                        ds.AppendRecord({Variant(s.New)});
                        break;
                    case pInsertRecord:
                        ds.InsertRecord({Variant(s.New)});
                        break;
                    default:
                        ASSERT_TRUE(ds.Locate("N", Variant(s.Old), {}));
                        id = list->GetRecordID(ds.GetDataBuffer());
                        ds.Edit();
                        ds.FieldByName("N")->SetAsInteger(s.New);
                        ds.Post();
                        break;
                }
                // A new record's ID: the one the oracle does not know yet.
                if (path != pEditPost)
                    for (Integer i = 0; i < list->Count(); ++i) {
                        Integer rid = list->GetRecordID(list->RecordAt(i));
                        if (std::none_of(oracle.begin(), oracle.end(),
                                         [rid](const auto& e) { return e.first == rid; }))
                            id = rid;
                    }
                if (std::none_of(changed.begin(), changed.end(),
                                 [id](const auto& c) { return c.first == id; }))
                    changed.push_back({id, path == pEditPost ? usmModified : usmInserted});
                std::sort(changed.begin(), changed.end());
                std::vector<std::pair<Integer, Integer>> statuses;
                for (Integer i = 0; i < list->Count(); ++i) {
                    Pointer r = list->RecordAt(i);
                    if ((list->GetRecordStatus(r) & 0x0F) != usmUnmodified)
                        statuses.push_back({list->GetRecordID(r), list->GetRecordStatus(r) & 0x0F});
                }
                std::sort(statuses.begin(), statuses.end());
                EXPECT_EQ(statuses, changed);
                EXPECT_EQ(ds.SaveList()->Count(), Integer(changed.size()));
                // An unordered append lands at the end, an unordered insert before the cursor.
                Apply(oracle, path, s, id, cursor);
                if (ordered) Sort(oracle);
                EXPECT_EQ(RelationList(*list, n, 0, list->Count() - 1), oracle);
                const TOracle visible = ranged ? InRange(oracle) : oracle;
                TOracle walked;
                for (ds.First(); !ds.Eof(); ds.Next())
                    walked.push_back(
                        {list->GetRecordID(ds.GetDataBuffer()), ds.FieldByName("N")->AsInteger()});
                EXPECT_EQ(walked, visible);
                EXPECT_EQ(ds.RecordCount(), Integer(visible.size()));
                for (const auto& e : visible) {
                    if (ordered) {
                        EXPECT_TRUE(ds.FindKey({Variant(e.second)})) << e.second;
                        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), e.second);
                    }
                    EXPECT_TRUE(ds.Locate("N", Variant(e.second), {})) << e.second;
                }
            }
        }
}
