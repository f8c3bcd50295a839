// The cached changes of a static set as the other parts of the set see them: group maps that
// set update statuses, the set stream with its cache list, the file storage after a commit
// or a forced write, the dataset adapter, and clearing, trimming and resetting the data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StaticsTestSupport.h"
#include "common/TestText.h"
#include "relation/StaticsEnum.h"
#include "relation/StaticsSave.h"

namespace {

// A set whose written changes are only counted: what ApplyUpdates hands to the sections.
class TWriteSet : public TTestStaticSet {
public:
    using TTestStaticSet::TTestStaticSet;
    std::vector<std::pair<Integer, Integer>> Written;  // (kind, N)

protected:
    TSectionRun RunUpdateSections(TSwapDataStatus Kind, Pointer Record) override {
        Written.emplace_back(Integer(Kind), SectorOf(FieldByName("N"))->GetBufInteger(Record));
        return {0, false};
    }
};

// "N:NAME" per visible record, in order.
std::vector<std::string> Rows(TStaticSet& ds) {
    std::vector<std::string> r;
    for (ds.First(); !ds.Eof(); ds.Next())
        r.push_back(ds.FieldByName("N")->AsString() + ":" + ds.FieldByName("NAME")->AsString());
    return r;
}

// Rows 1..4 stored and unchanged, then cached updates on.
void CachedRows(TStaticSet& ds) {
    FillRows(ds, 4);
    ds.SetDataModified(false);
    ds.SetCachedUpdates(true);
}

bool GoTo(TStaticSet& ds, Integer N) {
    return ds.Locate("N", Variant(N), {});
}

void Rename(TStaticSet& ds, Integer N, const char* Name) {
    ASSERT_TRUE(GoTo(ds, N));
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString(Name);
    ds.Post();
}

// One modification (2), one deletion (3), one insert (5).
void ThreeChanges(TStaticSet& ds) {
    Rename(ds, 2, "changed");
    ASSERT_TRUE(GoTo(ds, 3));
    ds.Delete();
    ds.AppendRecord({Variant(5), Variant("new")});
}

// (status, N) of every save-list entry, N read from its Pocket.
std::vector<std::pair<Integer, std::string>> Entries(TStaticSet& ds) {
    std::vector<std::pair<Integer, std::string>> r;
    TSaveList* s = ds.SaveList();
    TSector* name = ds.DataList()->SectorByName("NAME");
    for (Integer i = 0; i < s->Count(); ++i) {
        Pointer e = s->RecordAt(i);
        r.emplace_back(s->Status(e),
                       name->GetBufString(s->Pocket(e)) + (s->Skip(e) ? "/skip" : ""));
    }
    return r;
}

const std::vector<std::string> kFour = {"1:R1", "2:R2", "3:R3", "4:R4"};

}  // namespace

// ---- group maps --------------------------------------------------------------------------

TEST(StaticsWire, GroupUpdateStatusGoesToTheSaveListAndCancels) {
    TTestStaticSet src(nullptr);
    AddField<TStringField>(src, "K", 10);
    AddField<TIntegerField>(src, "G");
    src.Open();
    for (auto [k, g] : std::vector<std::pair<const char*, Integer>>{{"a", 1}, {"b", 2}, {"a", 3}})
        src.AppendRecord({Variant(k), Variant(g)});

    TTestStaticSet ds(nullptr);
    AddField<TStringField>(ds, "K", 10);
    AddField<TIntegerField>(ds, "S");
    ds.SetKeyFieldNames("K");
    ds.Open();
    ds.AppendRecord({Variant("a"), Variant(10)});
    ds.SetDataModified(false);
    ds.SetCachedUpdates(true);
    // -2: the new group "b" is inserted, the existing "a" modified.
    ds.GroupData(&src, "KEYS=K; S=SUM(G); $updatestatus=-2");
    EXPECT_EQ(ds.ChangeCount(-1), 2);
    EXPECT_EQ(ds.ChangeCount(usmInserted), 1);
    EXPECT_EQ(ds.ChangeCount(usmModified), 1);
    ASSERT_TRUE(ds.Locate("K", Variant("a"), {}));
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    EXPECT_NE(ds.FieldByName("S")->AsInteger(), 10);
    EXPECT_EQ(GetCacheValue(ds.FieldByName("S")).AsInteger(), 10);
    ASSERT_TRUE(ds.Locate("K", Variant("b"), {}));
    EXPECT_EQ(ds.UpdateStatus(), usInserted);

    ds.CancelUpdates();
    EXPECT_FALSE(ds.UpdatesPending());
    ASSERT_EQ(ds.RecordCount(), 1);
    ds.First();
    EXPECT_EQ(ds.FieldByName("K")->AsString(), "a");
    EXPECT_EQ(ds.FieldByName("S")->AsInteger(), 10);
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);

    // 2 for every group; then the source rows' own status (unmodified) drops the entries;
    // without cached updates nothing is recorded.
    ds.GroupData(&src, "KEYS=K; S=SUM(G); $updatestatus=2");
    EXPECT_EQ(ds.ChangeCount(usmInserted), 2);
    ds.GroupData(&src, "KEYS=K; S=SUM(G); $updatestatus=x");
    EXPECT_FALSE(ds.UpdatesPending());
    ds.SetCachedUpdates(false);
    ds.GroupData(&src, "KEYS=K; S=SUM(G); $updatestatus=2");
    EXPECT_FALSE(ds.UpdatesPending());
}

TEST(StaticsWire, GroupClearDropsTheChangesOfTheClearedRecords) {
    TTestStaticSet src(nullptr);
    AddField<TIntegerField>(src, "N");
    AddField<TStringField>(src, "NAME", 20);
    src.Open();
    src.AppendRecord({Variant(7), Variant("x")});
    TTestStaticSet ds(nullptr);
    CachedRows(ds);
    ds.SetKeyFieldNames("N");
    Rename(ds, 1, "changed");
    ASSERT_TRUE(GoTo(ds, 4));
    ds.Delete();
    ds.GroupData(&src, "CLEAR=1; KEYS=N; NAME=NAME");
    EXPECT_EQ(Rows(ds), (std::vector<std::string>{"7:x"}));
    // The modification went with its record; the deletion is still to be written.
    EXPECT_EQ(Entries(ds), (std::vector<std::pair<Integer, std::string>>{{usmDeleted, "R4"}}));
}

// ---- the set stream with cached changes ----------------------------------------------------

TEST(StaticsWire, StreamCarriesTheCachedChanges) {
    struct Case {
        const char* name;
        bool leaveDeleted;  // of the writer and the reader
    };
    for (const Case& c :
         {Case{"deleted records leave", false}, Case{"deleted records stay", true}}) {
        SCOPED_TRACE(c.name);
        const TStaticDataOptions leave{sdoLeaveDeletedRecords};
        TTestStaticSet a(nullptr);
        if (c.leaveDeleted) a.SetOptions(a.Options() + leave);
        CachedRows(a);
        ThreeChanges(a);
        a.SaveList()->SetSkip(a.SaveList()->EntryOf(a.DataList()->GetRecordID(a.GetDataBuffer())),
                              true);
        ASSERT_TRUE(GoTo(a, 4));
        const auto entries = Entries(a);
        ASSERT_EQ(entries,
                  (std::vector<std::pair<Integer, std::string>>{
                      {usmModified, "R2"}, {usmDeleted, "R3"}, {usmInserted, "new/skip"}}));
        TMemoryStream m;
        a.SaveToStream(&m, true);

        TTestStaticSet b(nullptr);
        if (c.leaveDeleted) b.SetOptions(b.Options() + leave);
        CachedRows(b);
        Rename(b, 1, "own change");
        m.SetPosition(0);
        b.LoadFromStream(&m, true);
        EXPECT_EQ(b.ChangeCount(-1), 3);
        EXPECT_EQ(Entries(b), entries);
        EXPECT_EQ(b.FieldByName("N")->AsInteger(), 4);  // the record current at the save
        EXPECT_EQ(Rows(b), (std::vector<std::string>{"1:R1", "2:changed", "4:R4", "5:new"}));
        EXPECT_EQ(b.DataList()->Count(), c.leaveDeleted ? 5 : 4);
        ASSERT_TRUE(GoTo(b, 2));
        EXPECT_EQ(b.UpdateStatus(), usModified);
        EXPECT_EQ(GetCacheValue(b.FieldByName("NAME")).AsString(), "R2");
        ASSERT_TRUE(GoTo(b, 5));
        EXPECT_EQ(b.UpdateStatus(), usInserted);
        EXPECT_TRUE(b.GetRecordSkiped());
        // The old values came along: cancelling gives the rows before the changes.
        b.CancelUpdates();
        EXPECT_FALSE(b.UpdatesPending());
        EXPECT_EQ(Rows(b), kFour);
    }
}

TEST(StaticsWire, DamagedStreamLeavesTheChangesAlone) {
    TTestStaticSet a(nullptr);
    CachedRows(a);
    ThreeChanges(a);
    TMemoryStream plain, full;
    a.SaveToStream(&plain, false);
    a.SaveToStream(&full, true);
    ASSERT_GT(full.Size(), plain.Size());
    const std::string bytes(static_cast<const char*>(full.Memory()), size_t(full.Size()));
    struct Case {
        const char* name;
        size_t size;
    };
    const size_t data = size_t(plain.Size());
    const Case cases[] = {
        {"cut inside the cache list", data + 10},
        {"cut at the end of the old values", bytes.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestStaticSet b(nullptr);
        CachedRows(b);
        Rename(b, 1, "own change");
        TMemoryStream cut;
        cut.WriteBuffer(bytes.data(), Integer(c.size));
        cut.SetPosition(0);
        EXPECT_ANY_THROW(b.LoadFromStream(&cut, true));
        EXPECT_EQ(Entries(b), (std::vector<std::pair<Integer, std::string>>{{usmModified, "R1"}}));
        EXPECT_EQ(Rows(b), (std::vector<std::string>{"1:own change", "2:R2", "3:R3", "4:R4"}));
        b.CancelUpdates();
        EXPECT_EQ(Rows(b), kFour);
    }
}

TEST(StaticsWire, StreamWithoutChangesCancelsTheOldOnes) {
    TTestStaticSet a(nullptr);
    CachedRows(a);
    ThreeChanges(a);
    TMemoryStream m;
    a.SaveToStream(&m, true);
    // Read without changes: rows as they stand, the set's own changes cancelled first.
    TTestStaticSet b(nullptr);
    CachedRows(b);
    Rename(b, 1, "own change");
    ASSERT_TRUE(GoTo(b, 4));
    b.Delete();
    m.SetPosition(0);
    b.LoadFromStream(&m, false);
    EXPECT_FALSE(b.UpdatesPending());
    EXPECT_EQ(Rows(b), (std::vector<std::string>{"1:R1", "2:changed", "4:R4", "5:new"}));
}

// ---- the file storage ------------------------------------------------------------------------

TEST(StaticsWire, CommitAndForcedWritesSaveTheStorage) {
    TTempDir dir;
    const std::string path = dir.File("wire.stg");
    auto stored = [&path] {
        TFileStorage storage(nullptr);
        storage.SetFileName(path);
        TTestStaticSet r(nullptr);
        r.SetName("Lines");
        AddField<TIntegerField>(r, "N");
        AddField<TStringField>(r, "NAME", 20);
        r.SetFileStorage(&storage);
        r.Open();
        std::vector<std::string> rows = Rows(r);
        r.SetFileStorage(nullptr);
        return rows;
    };
    TFileStorage storage(nullptr);
    storage.SetFileName(path);
    TWriteSet ds(nullptr);
    ds.SetName("Lines");
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    ds.SetFileStorage(&storage);
    ds.Open();
    ds.SetCachedUpdates(true);
    ds.AppendRecord({Variant(1), Variant("one")});
    ds.AppendRecord({Variant(2), Variant("two")});
    EXPECT_TRUE(stored().empty());
    ds.CommitUpdates();
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_EQ(stored(), (std::vector<std::string>{"1:one", "2:two"}));

    // Under sdoForceUpdates every post and delete saves the storage at once.
    ds.SetCachedUpdates(false);
    ds.SetOptions(ds.Options() + TStaticDataOptions{sdoForceUpdates});
    Rename(ds, 1, "first");
    EXPECT_EQ(stored(), (std::vector<std::string>{"1:first", "2:two"}));
    ASSERT_TRUE(GoTo(ds, 2));
    ds.Delete();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1:first"}));
    // Without it a post stays in memory until the set closes.
    ds.SetOptions(ds.Options() - TStaticDataOptions{sdoForceUpdates});
    Rename(ds, 1, "later");
    EXPECT_EQ(stored(), (std::vector<std::string>{"1:first"}));
    ds.Close();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1:later"}));

    // The storage's ClearData takes the cached changes with the rows, deletions included.
    ds.Open();
    ds.SetCachedUpdates(true);
    ds.AppendRecord({Variant(2), Variant("two")});
    ASSERT_TRUE(GoTo(ds, 1));
    ds.Delete();
    ASSERT_EQ(ds.ChangeCount(-1), 2);
    storage.ClearData();
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.CancelUpdates();
    EXPECT_EQ(ds.RecordCount(), 0);
}

// ---- the dataset adapter ---------------------------------------------------------------------

TEST(StaticsWire, AdapterWorksOnTheSaveList) {
    TWriteSet ds(nullptr);
    CachedRows(ds);
    TDSUtil* u = DsUtil(ds.ClassType());
    ASSERT_EQ(u, TSSUtil::Instance());
    EXPECT_FALSE(u->UpdatesPending(&ds));

    Rename(ds, 1, "x");
    ASSERT_TRUE(GoTo(ds, 3));
    ds.Delete();
    EXPECT_TRUE(u->UpdatesPending(&ds));
    u->CancelUpdates(&ds);
    EXPECT_FALSE(u->UpdatesPending(&ds));
    EXPECT_EQ(Rows(ds), kFour);

    // RevertRecord: only the active record's change.
    Rename(ds, 1, "x");
    Rename(ds, 2, "y");
    u->RevertRecord(&ds);
    EXPECT_EQ(Rows(ds), (std::vector<std::string>{"1:x", "2:R2", "3:R3", "4:R4"}));
    EXPECT_EQ(ds.ChangeCount(-1), 1);

    // ApplyUpdates writes every entry (no transaction: each is committed at once).
    ds.AppendRecord({Variant(5), Variant("new")});
    EXPECT_EQ(u->ApplyUpdates(&ds, 0), 0);
    EXPECT_EQ(ds.Written,
              (std::vector<std::pair<Integer, Integer>>{{swModifyData, 1}, {swInsertData, 5}}));
    EXPECT_FALSE(u->UpdatesPending(&ds));
    for (ds.First(); !ds.Eof(); ds.Next()) EXPECT_EQ(ds.UpdateStatus(), usUnmodified);

    // CommitUpdates takes the entries as written without writing them.
    Rename(ds, 4, "z");
    u->CommitUpdates(&ds);
    EXPECT_FALSE(u->UpdatesPending(&ds));
    EXPECT_EQ(ds.Written.size(), 2u);
    ASSERT_TRUE(GoTo(ds, 4));
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "z");
}

// ---- clearing, trimming, resetting -----------------------------------------------------------

TEST(StaticsWire, ClearTrimAndResetTakeTheirEntries) {
    {
        SCOPED_TRACE("Clear");
        TTestStaticSet ds(nullptr);
        CachedRows(ds);
        Rename(ds, 1, "x");
        ASSERT_TRUE(GoTo(ds, 3));
        ds.Delete();
        ds.Clear();
        EXPECT_EQ(ds.RecordCount(), 0);
        // The deletion, whose record had already left, stays to be written or cancelled.
        EXPECT_EQ(Entries(ds), (std::vector<std::pair<Integer, std::string>>{{usmDeleted, "R3"}}));
        ds.CancelUpdates();
        EXPECT_EQ(Rows(ds), (std::vector<std::string>{"3:R3"}));
    }
    {
        SCOPED_TRACE("ClearHide");
        TTestStaticSet ds(nullptr);
        CachedRows(ds);
        Rename(ds, 1, "x");
        Rename(ds, 2, "y");
        ds.SetFilter("N <> 2");
        ds.SetFiltered(true);
        ds.ClearHide();
        EXPECT_EQ(Entries(ds), (std::vector<std::pair<Integer, std::string>>{{usmModified, "R1"}}));
        ds.SetFiltered(false);
        EXPECT_EQ(Rows(ds), (std::vector<std::string>{"1:x", "3:R3", "4:R4"}));
    }
    {
        SCOPED_TRACE("Reset");
        TTestStaticSet ds(nullptr);
        CachedRows(ds);
        Rename(ds, 1, "x");
        ASSERT_TRUE(GoTo(ds, 3));
        ds.Delete();
        ds.Reset();
        EXPECT_FALSE(ds.UpdatesPending());
        EXPECT_EQ(ds.RecordCount(), 0);
        ds.AppendRecord({Variant(9), Variant("after")});
        EXPECT_EQ(Rows(ds), (std::vector<std::string>{"9:after"}));
    }
}

TEST(StaticsWire, ResetRecordsIdOnlyWithoutPendingChanges) {
    TTestStaticSet ds(nullptr);
    CachedRows(ds);
    EXPECT_NO_THROW(ds.ResetRecordsId());
    Rename(ds, 2, "x");
    ds.SetDataModified(false);
    EXPECT_THROW(ds.ResetRecordsId(), Exception);
    ds.CancelUpdates();
    ds.SetDataModified(false);
    EXPECT_NO_THROW(ds.ResetRecordsId());
    EXPECT_EQ(Rows(ds), kFour);
}
