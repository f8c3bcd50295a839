// The relation: layout, record life, editing, cursor, calculated sectors and comparison.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "relation/Sectors.h"

namespace {

TEST(RelationLayout, StoredFirstCalculatedApart) {
    TRelation rel;
    TSector* i = rel.AddSector("I", sdtInteger);
    TSector* f = rel.AddSector("F", sdtFloat | sdtCalculatedFlag);
    TSector* s = rel.AddSector("S", sdtString, 10);
    rel.Open();
    EXPECT_EQ(i->Offset, 0);
    EXPECT_EQ(s->Offset, 5);
    EXPECT_EQ(rel.IdOffset(), 16);
    EXPECT_EQ(rel.RecordSize(), 21);
    // The high bit marks a calculated sector and the remaining bits are its place in the separate
    // calculated area, here 0. The cast avoids comparing a negative Integer. The area itself is 8
    // + 1 = 9 bytes.
    EXPECT_EQ(Cardinal(f->Offset), 0x80000000u);
    EXPECT_EQ(rel.CalcSize(), 9);
    // The count covers stored sectors only, yet index 2 still reaches the calculated one: stored
    // sectors come first in index order, whatever the order of the AddSector calls.
    EXPECT_EQ(rel.SectorCount(), 2);
    EXPECT_EQ(rel.GetSector(1), s);
    EXPECT_EQ(rel.GetSector(2), f);
    EXPECT_TRUE(f->IsCalculated());
    EXPECT_FALSE(s->IsCalculated());

    rel.Append();
    rel.Post();
    EXPECT_EQ(rel.GetDataID(), 1);
    EXPECT_EQ(rel.GetDataStatus(), 1);
    // Reset drops the records and also restarts the ID counter, so the next appended record gets
    // ID 1 again instead of 2.
    rel.Reset();
    EXPECT_EQ(rel.Count(), 0);
    rel.Append();
    rel.Post();
    EXPECT_EQ(rel.GetDataID(), 1);

    // Added to an open relation, a sector has no place until the next Open.
    TSector* late = rel.AddSector("Late", sdtString, 300);
    // Writing to a sector without a place is ignored rather than an error, and the sector goes on
    // reading as null.
    late->SetAsString("x");
    EXPECT_TRUE(late->IsNull());
    rel.Open();
    // 16 is the first byte after S, where the record ID stood under the earlier layout. Offsets
    // must therefore not be kept across an Open.
    EXPECT_EQ(late->Offset, 16);
}

// Lookup ignores case, also for Cyrillic names, and follows aliases. A leading order prefix is not
// part of the name: it is stripped and stored in the OrderPrefix of the sector found, so a lookup
// also changes the sector's state.
TEST(RelationLayout, NameLookup) {
    TRelation rel;
    rel.AddSector("Сумма"_a, sdtCurrency);
    TSector* code = rel.AddSector("Code", sdtInteger);
    rel.Aliases.Add("Kod=code");
    // These two aliases point at each other. The lookup has to give up with -1 instead of
    // following the circle for ever.
    rel.Aliases.Add("Loop1=Loop2");
    rel.Aliases.Add("Loop2=Loop1");
    EXPECT_EQ(rel.FindSectorIndex("сумма"_a), 0);
    EXPECT_EQ(rel.FindSector("-CODE"), code);
    EXPECT_EQ(code->OrderPrefix, '-');
    EXPECT_EQ(rel.FindSector("&kod"), code);
    EXPECT_EQ(code->OrderPrefix, '&');
    EXPECT_EQ(rel.FindSectorIndex("Loop1"), -1);
    try {
        // The exception is caught by hand, not with EXPECT_THROW, because the message must carry
        // the name that was asked for.
        rel.SectorByName("Нет"_a);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Сектор с именем Нет не найден"_a);
    }
}

// Collects the list reports in the order they arrive. The handler captures this, so the object has
// to stay at its address for as long as the relation may report.
struct Ops {
    std::vector<std::tuple<TListOperation, Pointer, Integer>> log;
    void Attach(TRelation& rel) {
        rel.OnListOperation = [this](TRelation*, Pointer item, Integer index, TListOperation op) {
            log.emplace_back(op, item, index);
        };
    }
};

// A sector status has two bits: 1 says that a value is present, 2 that it was modified. A freshly
// posted value thus has 3, an untouched one 1, and a value cleared by an edit 2. The record status
// is a separate number, but setting it to 1 also clears the modified bit of the sectors.
TEST(RelationEdit, StatusBitsThroughEditPostCancel) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    TSector* b = rel.AddSector("B", sdtLongString);
    rel.Open();
    rel.Append();
    a->SetAsInteger(1);
    b->SetAsString("one");
    rel.Post();
    // The steps build on each other: each row gives the state after its own action applied to the
    // result of the rows before it. Moving or removing a row changes what the later ones must
    // expect.
    struct Step {
        const char* name;
        std::function<void()> act;
        Byte statusA, statusB, recordStatus;
        Integer a;
        const char* b;
    } steps[] = {
        {"after append", [] {}, 3, 3, 1, 1, "one"},
        {"record status 1 clears modified", [&] { rel.SetRecordStatus(rel.GetRecord(), 1); }, 1, 1,
         1, 1, "one"},
        {"edit and cancel leaves the record",
         [&] {
             rel.Edit();
             a->SetAsInteger(2);
             // Both changes go to the edit buffer, so Cancel can drop them and the record keeps
             // its values as well as its status bits.
             b->Clear();
             rel.Cancel();
         },
         1, 1, 1, 1, "one"},
        {"edit and post",
         [&] {
             rel.Edit();
             // Only B is written here, so after the post B goes from 1 to 3 while A stays at 1:
             // posting does not mark untouched sectors as modified.
             b->SetAsString("two");
             rel.Post();
         },
         1, 3, 1, 1, "two"},
        {"clear in an edit",
         [&] {
             rel.Edit();
             // Clearing takes away bit 1 and sets bit 2, so status 1 becomes 2. A null integer
             // then reads as 0. Record status 4 later leaves this 2 alone, and record status 1
             // turns it into 0.
             a->Clear();
             rel.Post();
         },
         2, 3, 1, 0, "two"},
        {"status 4 keeps bits", [&] { rel.SetRecordStatus(rel.GetRecord(), 4); }, 2, 3, 4, 0,
         "two"},
        {"status 1 again", [&] { rel.SetRecordStatus(rel.GetRecord(), 1); }, 0, 1, 1, 0, "two"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(rel.ReadSectorStatus(a->Offset, a->SlotSize), s.statusA);
        EXPECT_EQ(rel.ReadSectorStatus(b->Offset, b->SlotSize), s.statusB);
        EXPECT_EQ(rel.GetDataStatus(), s.recordStatus);
        EXPECT_EQ(a->GetAsInteger(), s.a);
        EXPECT_EQ(b->GetAsString(), s.b);
        // Editing, posting and changing the status all work on the same record, so its ID stays 1
        // through the whole table.
        EXPECT_EQ(rel.GetDataID(), 1);
    }
}

// Edit binds the edit buffer to the record it was called on. Post must write back there and not to
// the record under the cursor, which may have changed in between.
TEST(RelationEdit, PostWritesToTheEditedRecordAfterTheCursorMoved) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    TSector* s = rel.AddSector("S", sdtLongString);
    rel.Open();
    for (int i = 0; i < 3; ++i) rel.AppendRecord({i, "r" + std::to_string(i)});
    Ops ops;
    // Attached after the three appends, so that the log holds nothing but what the edit reports.
    ops.Attach(rel);
    rel.SetRecordIndex(0);
    // Posting writes into the same record memory, so this pointer can be used after Post to read
    // the result and to match the reported item.
    Pointer first = rel.GetRecord();
    rel.Edit();
    a->SetAsInteger(100);
    s->SetAsString("edited");
    rel.SetToRecord(2);  // the cursor moves while the edit is open
    rel.Post();
    // The Buf getters read the record they are given, independent of the cursor, which is now on
    // record 2.
    EXPECT_EQ(a->GetBufInteger(first), 100);
    EXPECT_EQ(s->GetBufString(first), "edited");
    EXPECT_EQ(a->GetBufInteger(rel.Get(2)), 2);
    EXPECT_EQ(rel.RecordIndex(), 2);
    ASSERT_EQ(ops.log.size(), 1u);
    // The report carries the index of the edited record, 0, and not the cursor's index, 2.
    EXPECT_EQ(ops.log[0], std::make_tuple(loChange, first, 0));

    // An edited record that leaves the list meanwhile: the edit is dropped.
    rel.SetRecordIndex(1);
    rel.Edit();
    a->SetAsInteger(-1);
    // The record under edit is deleted before the post. Post then has nowhere to write: it must
    // not touch the freed memory or bring the record back, and it still has to end the edit state.
    rel.DeleteRecord(1);
    rel.Post();
    EXPECT_EQ(rel.Count(), 2);
    EXPECT_EQ(rel.EditState(), 0);
}

// Reading another record's value makes the relation work on that record for a moment. If the
// accessor did not put the former buffer back, the next write would go to the wrong place: 11
// would miss the open edit of record 0.
TEST(RelationEdit, BufferAccessorsRestoreTempBuffer) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    rel.Open();
    rel.AppendRecord({1});
    rel.AppendRecord({2});
    rel.SetRecordIndex(0);
    rel.Edit();
    a->SetAsInteger(10);
    EXPECT_EQ(a->GetBufInteger(rel.Get(1)), 2);
    a->SetAsInteger(11);  // still the edit record, not the cursor's
    rel.Post();
    EXPECT_EQ(a->GetBufInteger(rel.Get(0)), 11);
    EXPECT_EQ(a->GetBufInteger(rel.Get(1)), 2);
}

// A new record is reported twice when it is posted, first as loInsert and then as loChange, both
// with its final index. Insert puts the record at the cursor and moves the rest down: with values
// 1 and 3 and the cursor on 3, the new 2 gets index 1 and 3 moves to index 2.
TEST(RelationEdit, NotificationsAndInsert) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    rel.Open();
    Ops ops;
    ops.Attach(rel);
    rel.AppendRecord({1});
    rel.AppendRecord({3});
    rel.SetRecordIndex(1);
    rel.Insert();
    a->SetAsInteger(2);
    rel.Post();
    EXPECT_EQ(rel.RecordIndex(), 1);
    EXPECT_EQ(a->GetAsInteger(), 2);
    EXPECT_EQ(a->GetBufInteger(rel.Get(2)), 3);
    // The record pointers are left out of the comparison, as only the order of the operations and
    // their indexes are fixed in advance.
    std::vector<std::pair<TListOperation, Integer>> got;
    for (auto& [op, item, index] : ops.log) got.emplace_back(op, index);
    std::vector<std::pair<TListOperation, Integer>> want{
        {loInsert, 0}, {loChange, 0}, {loInsert, 1}, {loChange, 1}, {loInsert, 1}, {loChange, 1}};
    EXPECT_EQ(got, want);
    ops.log.clear();
    // The lock silences the reports but not the work: the record with value 2 is gone after this
    // Delete, and the next Delete therefore removes value 3.
    rel.LockListOperation();
    rel.Delete();
    rel.UnlockListOperation();
    EXPECT_TRUE(ops.log.empty());
    rel.Delete();
    ASSERT_EQ(ops.log.size(), 1u);
    // A deletion is reported by loRemove alone, without a loChange.
    EXPECT_EQ(std::get<0>(ops.log[0]), loRemove);
}

// Four records 0..3; a filter hides the listed values.
struct Filtered : ::testing::Test {
    TRelation rel;
    TSector* a = nullptr;
    // The filter reads this list each time it is asked, so a test may change it at any moment.
    // Nothing tells the relation about the change, which is why the tests move the cursor
    // afterwards.
    std::vector<Integer> hidden;
    void SetUp() override {
        a = rel.AddSector("A", sdtInteger);
        rel.Open();
        for (int i = 0; i < 4; ++i) rel.AppendRecord({i});
        rel.OnFilter = [this](Pointer rec) {
            // The filter is asked about records other than the current one, so the value must be
            // read from the record passed in and not through the cursor.
            Integer v = a->GetBufInteger(rec);
            return std::find(hidden.begin(), hidden.end(), v) == hidden.end();
        };
    }
};

// Walks over the visible records only. Value 3 is hidden at first, so the walk ends on 2; later 1
// is hidden, so one step from 0 lands on 2.
TEST_F(Filtered, CursorWalk) {
    hidden = {3};
    rel.First();
    EXPECT_TRUE(rel.Bof());
    EXPECT_EQ(rel.Status(), lsBof);
    rel.Next();
    rel.Next();
    EXPECT_EQ(a->GetAsInteger(), 2);
    // With no visible record ahead, Next leaves the cursor where it is and only sets Eof. A loop
    // that ends on Eof relies on this.
    rel.Next();  // the last visible record stays current
    EXPECT_EQ(a->GetAsInteger(), 2);
    EXPECT_TRUE(rel.Eof());
    rel.Last();
    EXPECT_EQ(a->GetAsInteger(), 2);
    EXPECT_EQ(rel.Status(), lsEof);
    hidden = {1};
    rel.SetRecordIndex(0);
    rel.MoveBy(1);
    EXPECT_EQ(a->GetAsInteger(), 2);
    // GetRecordCount counts the visible records, here 0, 2 and 3, while Count elsewhere in these
    // tests includes the hidden ones.
    EXPECT_EQ(rel.GetRecordCount(), 3);
    // With everything hidden the relation counts as empty for the cursor, although the list still
    // holds four records.
    hidden = {0, 1, 2, 3};
    rel.First();
    EXPECT_EQ(rel.Status(), lsEmpty);
    EXPECT_TRUE(rel.Eof());
}

TEST_F(Filtered, SetRecordIndexClamps) {
    // The cursor is put on index 3 and the two last records then go away, which leaves the valid
    // indexes 0 and 1.
    rel.SetToRecord(3);
    rel.DeleteRecord(3);
    rel.DeleteRecord(2);
    // A shortcut for an unchanged index would leave the cursor outside the list. The index has to
    // be checked against the range anyway and is pulled back to 1, with status lsCurrent.
    rel.SetRecordIndex(3);  // unchanged index, now beyond the range
    EXPECT_EQ(rel.Status(), lsCurrent);
    EXPECT_EQ(rel.RecordIndex(), 1);
    // Asking for an index past either end also clamps, but here the status tells which end was
    // hit: lsEof for 5, lsBof for -2.
    rel.SetRecordIndex(5);
    EXPECT_EQ(rel.Status(), lsEof);
    rel.SetRecordIndex(-2);
    EXPECT_EQ(rel.Status(), lsBof);
    EXPECT_EQ(rel.RecordIndex(), 0);
}

// After the last record is deleted there is nothing at its index, so the cursor falls back from 3
// to 2. The status is lsCurrent, not lsEof: the fallback does not count as running off the end.
TEST_F(Filtered, DeleteLastMovesBack) {
    rel.Last();
    rel.Delete();
    EXPECT_EQ(rel.RecordIndex(), 2);
    EXPECT_EQ(a->GetAsInteger(), 2);
    EXPECT_EQ(rel.Status(), lsCurrent);
}

// Deleting the last visible record while the rest are filtered out ends empty, on a valid
// index, with Eof and Bof both true.
TEST_F(Filtered, DeleteLastVisibleEndsEmpty) {
    struct Row {
        const char* name;
        Integer visible;  // the one value not hidden
    } rows[] = {{"visible last", 3}, {"visible first", 0}, {"visible inside", 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Opening again discards the records left by the former row, so each row starts with four
        // new ones.
        rel.Open();
        for (int i = 0; i < 4; ++i) rel.AppendRecord({i});
        hidden.clear();
        for (Integer i = 0; i < 4; ++i)
            if (i != r.visible) hidden.push_back(i);
        // First skips the hidden records, so the cursor lands on the only visible one, which is at
        // index 3, 0 or 2 depending on the row.
        rel.First();
        ASSERT_EQ(a->GetAsInteger(), r.visible);
        rel.Delete();
        EXPECT_EQ(rel.Count(), 3);
        EXPECT_EQ(rel.Status(), lsEmpty);
        EXPECT_TRUE(rel.Eof());
        EXPECT_TRUE(rel.Bof());
        // Three hidden records remain, so the index can and must still point at one of them even
        // though the status is lsEmpty.
        EXPECT_TRUE(rel.RecordIndexValid());
        EXPECT_EQ(rel.GetRecordCount(), 0);
        // Because the index is valid, a read gives a hidden record's value instead of raising.
        // With no records at all the same read raises EListError.
        EXPECT_NO_THROW(a->GetAsInteger());
        // Showing the records again puts the cursor back on one.
        hidden.clear();
        rel.First();
        EXPECT_EQ(rel.Status(), lsBof);
        EXPECT_EQ(rel.GetRecordCount(), 3);
    }
}

// Clear(false) removes only what the filter shows. The hidden records 1 and 3 stay in list order,
// not in the order of the hidden list. Clear(true) ignores the filter and takes everything.
TEST_F(Filtered, ClearKeepsFilteredOut) {
    hidden = {3, 1};
    rel.Clear(false);
    ASSERT_EQ(rel.Count(), 2);
    EXPECT_EQ(a->GetBufInteger(rel.Get(0)), 1);
    EXPECT_EQ(a->GetBufInteger(rel.Get(1)), 3);
    rel.Clear(true);
    EXPECT_EQ(rel.Count(), 0);
    EXPECT_EQ(rel.Status(), lsEmpty);
    EXPECT_THROW(a->GetAsInteger(), EListError);
}

// A loInsert handler that deletes the posted record: the later reports never see it.
TEST(RelationEdit, InsertHandlerDeletesThePostedRecord) {
    struct Row {
        const char* name;
        std::function<void(TRelation&, TSector*)> add;
    } rows[] = {
        {"append and post",
         [](TRelation& r, TSector* a) {
             r.Append();
             a->SetAsInteger(9);
             r.Post();
         }},
        {"insert and post",
         [](TRelation& r, TSector* a) {
             // The new record goes in front of the others here, so its removal by the handler
             // shifts the remaining records, which does not happen in the two append rows.
             r.First();
             r.Insert();
             a->SetAsInteger(9);
             r.Post();
         }},
        {"append record", [](TRelation& r, TSector*) { EXPECT_EQ(r.AppendRecord({9}), -1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TRelation rel;
        TSector* a = rel.AddSector("A", sdtInteger);
        TSector* l = rel.AddSector("L", sdtLongString);
        rel.Open();
        rel.AppendRecord({1, "one"});
        rel.AppendRecord({2, "two"});
        std::vector<std::pair<TListOperation, Integer>> seen;
        // This handler changes the list from inside a report. The removal sends its own loRemove
        // while the loInsert report is still running, so the relation must check afterwards
        // whether the record still exists.
        rel.OnListOperation = [&](TRelation* r, Pointer item, Integer, TListOperation op) {
            // The value is read during loRemove too, which needs the record to be reported before
            // it is freed.
            seen.emplace_back(op, a->GetBufInteger(item));
            if (op == loInsert && a->GetBufInteger(item) == 9) r->Remove(item);
        };
        row.add(rel, a);
        // The usual loChange after loInsert is missing on purpose: by then the record is gone, and
        // a report would hand out a dangling pointer.
        std::vector<std::pair<TListOperation, Integer>> want{{loInsert, 9}, {loRemove, 9}};
        EXPECT_EQ(seen, want);
        EXPECT_EQ(rel.Count(), 2);
        EXPECT_EQ(rel.EditState(), esBrowse);
        EXPECT_TRUE(rel.RecordIndexValid());
        // The cursor has to end on one of the two old records, whose long strings must still be
        // readable.
        EXPECT_NE(a->GetAsInteger(), 9);
        EXPECT_FALSE(l->GetAsString().empty());
    }
}

// The platform list's own operations keep the record life cycle.
TEST(RelationRecords, ListOperationsKeepTheLifeCycle) {
    // Each row runs one operation on records 1, 2, 3 with an edit of the last one open. Clearing
    // reports from the last record to the first, a put over a record reports the removal and then
    // the insertion, and an exchange reports neither. Calls made through TList& report nothing,
    // except Clear, which behaves like the relation's own.
    struct Row {
        const char* name;
        std::function<void(TRelation&)> op;
        std::vector<Integer> left;  // values in list order afterwards
        std::vector<std::pair<TListOperation, Integer>> reported;
    } rows[] = {
        {"clear",
         [](TRelation& r) { r.Clear(); },
         {},
         {{loRemove, 3}, {loRemove, 2}, {loRemove, 1}}},
        {"remove", [](TRelation& r) { EXPECT_EQ(r.Remove(r.Get(1)), 1); }, {1, 3}, {{loRemove, 2}}},
        {"remove unknown", [](TRelation& r) { EXPECT_EQ(r.Remove(&r), -1); }, {1, 2, 3}, {}},
        {"put",
         [](TRelation& r) { r.Put(0, r.CopyRecord(r.Get(2), false)); },
         {3, 2, 3},
         {{loRemove, 1}, {loInsert, 3}}},
        {"put nil removes", [](TRelation& r) { r.Put(2, nullptr); }, {1, 2}, {{loRemove, 3}}},
        {"exchange", [](TRelation& r) { r.Exchange(0, 2); }, {3, 2, 1}, {}},
        {"clear through the list",
         [](TRelation& r) { static_cast<TList&>(r).Clear(); },
         {},
         {{loRemove, 3}, {loRemove, 2}, {loRemove, 1}}},
        {"base delete", [](TRelation& r) { static_cast<TList&>(r).Delete(0); }, {2, 3}, {}},
        {"base count", [](TRelation& r) { static_cast<TList&>(r).SetCount(1); }, {1}, {}},
        {"base put",
         [](TRelation& r) { static_cast<TList&>(r).Put(1, r.CopyRecord(r.Get(0), false)); },
         {1, 1, 3},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TRelation rel;
        TSector* a = rel.AddSector("A", sdtInteger);
        TSector* l = rel.AddSector("L", sdtLongString);
        rel.Open();
        // Each record gets a long string of its own, of 20, 40 or 60 characters, so that a record
        // freed twice, too early or not at all involves a separate buffer as well.
        for (Integer i = 1; i <= 3; ++i) rel.AppendRecord({i, AnsiString(size_t(i) * 20, 'x')});
        // A pending edit of the last record is posted first.
        rel.Last();
        rel.Edit();
        l->SetAsString("edited");
        std::vector<std::pair<TListOperation, Integer>> seen;
        rel.OnListOperation = [&](TRelation*, Pointer item, Integer, TListOperation op) {
            seen.emplace_back(op, a->GetBufInteger(item));
        };
        row.op(rel);
        // True for the names that start with "base". The row "clear through the list" is not among
        // them, since that call behaves like the relation's own Clear.
        bool base = std::string(row.name).rfind("base", 0) == 0;
        // A base operation leaves the edit pending; its record may be gone, and Post copes.
        rel.Post();
        std::vector<Integer> left;
        for (Integer i = 0; i < rel.Count(); ++i) left.push_back(a->GetBufInteger(rel.Get(i)));
        EXPECT_EQ(left, row.left);
        std::vector<std::pair<TListOperation, Integer>> reported;
        // The loChange reports come from posting the pending edit, which happens at different
        // moments in different rows, so they are left out of the comparison.
        for (auto& e : seen)
            if (e.first != loChange) reported.push_back(e);
        EXPECT_EQ(reported, row.reported);
        // In every row the edit must be over and the edit record forgotten, even where the edited
        // record has been removed, as with SetCount(1).
        EXPECT_EQ(rel.EditState(), esBrowse);
        EXPECT_EQ(rel.EditRecord(), nullptr);
        // The cursor is checked only after operations that went through the relation.
        if (!base) {
            if (rel.Count() == 0)
                EXPECT_EQ(rel.Status(), lsEmpty);
            else
                EXPECT_TRUE(rel.RecordIndexValid());
        }
        // Every record left is whole (the sanitizer sees a freed or leaked one).
        for (Integer i = 0; i < rel.Count(); ++i) EXPECT_FALSE(l->GetBufString(rel.Get(i)).empty());
    }
    // An extracted record belongs to the caller, who frees it.
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    TSector* l = rel.AddSector("L", sdtLongString);
    rel.Open();
    rel.AppendRecord({1, "one"});
    rel.AppendRecord({2, "two"});
    rel.SetRecordIndex(1);
    // An edit is left open on the very record that is about to be extracted, so Extract must also
    // cope with a pending edit.
    rel.Edit();
    Pointer rec = rel.Get(1);
    Integer removed = 0;
    rel.OnListOperation = [&](TRelation*, Pointer, Integer, TListOperation op) {
        // Adds 1 for a loRemove report and 0 for others, such as the loChange of a posted edit.
        removed += op == loRemove;
    };
    // Extract takes the record out of the list without freeing it, hands back the same pointer and
    // still reports a removal. A second call does not find the record in the list and returns nil.
    EXPECT_EQ(rel.Extract(rec), rec);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(rel.Count(), 1);
    EXPECT_EQ(rel.Extract(rec), nullptr);
    // The extracted record keeps its long string, as it was not released. The relation is still
    // needed to read it, because it knows the layout, and DoneRecord below has to come before the
    // relation is gone.
    EXPECT_EQ(l->GetBufString(rec), "two");
    EXPECT_EQ(a->GetAsInteger(), 1);
    rel.DoneRecord(rec);
}

// A calculation that raises leaves no record's values behind for the next reads.
TEST(RelationCalc, FailedCalculationIsNotKept) {
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* twice = rel.AddSector("T", sdtInteger | sdtCalculatedFlag);
    rel.Open();
    for (Integer i = 1; i <= 3; ++i) rel.AppendRecord({i});
    bool fail = true;
    // The value is written before the exception, so for N = 2 the calculated buffer already holds
    // 4 when the calculation fails. A later read must raise again and not return this 4.
    rel.OnCalcSectors = [&](TRelation*) {
        twice->SetAsInteger(n->GetAsInteger() * 2);
        if (fail && n->GetAsInteger() == 2) throw Exception("calc");
    };
    // Index 1 is read twice in a row to see that the second read calculates anew. The successful
    // reads around it check that a failure does not spoil other records, nor their values hide the
    // failure.
    struct Row {
        Integer index;
        bool raises;
        Integer value;
    } rows[] = {{0, false, 2}, {1, true, 0}, {1, true, 0}, {2, false, 6}, {1, true, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        rel.SetToRecord(r.index);
        if (r.raises) {
            EXPECT_THROW(twice->GetAsInteger(), Exception);
        } else {
            EXPECT_EQ(twice->GetAsInteger(), r.value);
        }
    }
    // The cursor is still on index 1 from the last row. The next read succeeds without moving the
    // cursor, so the failure itself is not remembered either.
    fail = false;
    EXPECT_EQ(twice->GetAsInteger(), 4);
    rel.SetToRecord(0);
    EXPECT_EQ(twice->GetAsInteger(), 2);
}

// Compare with a nil record during an edit reads the edit buffer throughout: stored value,
// null status and calculated values.
TEST(SectorCompare, NilRecordDuringAnEdit) {
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* twice = rel.AddSector("T", sdtInteger | sdtCalculatedFlag);
    TSector* s = rel.AddSector("S", sdtString, 8);
    rel.Open();
    rel.OnCalcSectors = [&](TRelation*) { twice->SetAsInteger(n->GetAsInteger() * 2); };
    rel.AppendRecord({});        // cursor record: all null
    rel.AppendRecord({3, "c"});  // the record compared with
    Pointer other = rel.Get(1);
    // With nulls lowest, reading the null cursor record instead of the edit buffer would give -1
    // where 1 is expected. This makes a mix-up of the two buffers visible.
    n->NullOrder = nulLow;
    s->NullOrder = nulLow;
    rel.SetToRecord(0);
    rel.Edit();
    n->SetAsInteger(10);
    s->SetAsString("d");
    auto sign = [](Integer v) { return (v > 0) - (v < 0); };
    // In the edit buffer N is 10 against 3, the calculated T is 20 against 6, and the text is "d"
    // against "c", so the nil side is greater in all three rows.
    struct Row {
        const char* name;
        TSector* sector;
        Integer nilFirst;
    } rows[] = {{"stored value and status", n, 1}, {"calculated value", twice, 1}, {"text", s, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(sign(r.sector->Compare(nullptr, other)), r.nilFirst);
        // Nil may stand on either side, and swapping the arguments must swap the sign.
        EXPECT_EQ(sign(r.sector->Compare(other, nullptr)), -r.nilFirst);
        EXPECT_EQ(sign(r.sector->CompareDataEx(nullptr, other, 0)), r.nilFirst);
    }
    rel.Cancel();
    EXPECT_EQ(sign(n->Compare(nullptr, other)), -1);  // the cursor record is null again
}

// Pointer sectors holding integers sort by the signed integer, stored and calculated alike.
TEST(SectorCompare, PointerSlotsSortSigned) {
    // Compared as unsigned, -1 would come after 1. Compared by subtraction, INT32_MIN minus
    // INT32_MAX would wrap to 1 and turn the order round. The rows cover both cases and equality.
    struct Row {
        Integer a, b, result;
    } rows[] = {{-1, 1, -1}, {1, -1, 1},  {INT32_MIN, INT32_MAX, -1},
                {-1, 0, -1}, {-5, -5, 0}, {0, 0, 0}};
    TRelation rel;
    TSector* p = rel.AddSector("P", sdtPointer);
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* c = rel.AddSector("C", sdtPointer | sdtCalculatedFlag);
    rel.Open();
    // The calculated sector takes its value from N, so one pair of records checks the stored and
    // the calculated pointer sector with the same numbers.
    rel.OnCalcSectors = [&](TRelation*) { c->SetAsInteger(n->GetAsInteger()); };
    auto sign = [](Integer v) { return (v > 0) - (v < 0); };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b));
        rel.Append();
        p->SetAsInteger(r.a);
        n->SetAsInteger(r.a);
        rel.Post();
        Pointer ra = rel.GetRecord();
        rel.Append();
        p->SetAsInteger(r.b);
        n->SetAsInteger(r.b);
        rel.Post();
        Pointer rb = rel.GetRecord();
        EXPECT_EQ(sign(p->Compare(ra, rb)), r.result);
        EXPECT_EQ(sign(c->Compare(ra, rb)), r.result);
        // The cursor is on the second record here, so the value of the first has to be calculated
        // for the record passed in.
        EXPECT_EQ(c->GetBufInteger(ra), r.a);
    }
}

// Fixed strings compare as zero-terminated texts: by number "007" equals "7".
TEST(SectorCompare, FixedStringsByNumber) {
    struct Row {
        const char* a;
        const char* b;
        Integer result;
    } rows[] = {{"007", "7", 0},  {"10", "9", 1},        {"9", "10", -1},
                {"007", "8", -1}, {"12345", "12345", 0}, {"1234x", "1234y", -1}};
    TRelation rel;
    // A size of 6 keeps five characters and a zero when set as a string, so "12345" is the longest
    // text that fits.
    TSector* f = rel.AddSector("F", sdtString, 6);
    rel.Open();
    // With this flag leading digits compare as numbers, so "10" comes after "9". When the numbers
    // are equal the text behind them decides, as with "1234x" and "1234y".
    f->NumberCompare = true;
    auto sign = [](Integer v) { return (v > 0) - (v < 0); };
    for (const Row& r : rows) {
        SCOPED_TRACE(AnsiString(r.a) + " " + r.b);
        rel.AppendRecord({r.a});
        Pointer ra = rel.GetRecord();
        rel.AppendRecord({r.b});
        Pointer rb = rel.GetRecord();
        EXPECT_EQ(sign(f->Compare(ra, rb)), r.result);
        EXPECT_EQ(sign(f->Compare(rb, ra)), -r.result);
    }
    // A text that fills all its bytes ends there.
    rel.Append();
    const char full[6] = {'1', '2', '3', '4', '5', '6'};
    // SetData copies the raw bytes, so the slot is full and holds no terminating zero. Reading and
    // comparing must stop at the sector size and not run on into what follows.
    f->SetData(full);
    rel.Post();
    Pointer rf = rel.GetRecord();
    rel.AppendRecord({"123456"});  // kept as 12345
    EXPECT_EQ(f->GetBufString(rf), "123456");
    // 123456 is greater than the shortened 12345. Both numbers would be wrong if the compare read
    // past the six bytes.
    EXPECT_EQ(sign(f->Compare(rf, rel.GetRecord())), 1);
}

// Equality looks at values and null status but not at the record ID, so a copy with its own ID
// equals its source until one value changes or is cleared.
TEST(RelationRecords, CopyMoveAndEquality) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    TSector* s = rel.AddSector("S", sdtString, 8);
    TSector* l = rel.AddSector("L", sdtLongString);
    TSector* v = rel.AddSector("V", sdtVariant);
    rel.Open();
    rel.AppendRecord({5, "abc", "long text", Variant(1.5)});
    Pointer rec = rel.GetRecord();
    // The copy is not added to the list. It belongs to the caller and has to be freed with
    // DoneRecord.
    Pointer copy = rel.CopyRecord(rec, false);
    EXPECT_NE(rel.GetRecordID(copy), rel.GetRecordID(rec));
    EXPECT_TRUE(rel.IsEqualRecords(copy, rec));
    l->SetBufString(copy, "other");
    EXPECT_FALSE(rel.IsEqualRecords(copy, rec));
    // The long string was copied and not shared, so writing to the copy leaves the source as it
    // was.
    EXPECT_EQ(l->GetBufString(rec), "long text");
    rel.MoveRecord(rec, copy, false);  // releases copy's old values
    EXPECT_TRUE(rel.IsEqualRecords(copy, rec));
    s->SetBufString(copy, "abd");
    EXPECT_FALSE(rel.IsEqualRecords(copy, rec));
    s->SetBufString(copy, "abc");
    // Clearing makes the sector null, and a null differs from the 5 in the source even though the
    // other values match again.
    a->BufClear(copy);
    EXPECT_FALSE(rel.IsEqualRecords(copy, rec));
    EXPECT_EQ(v->GetBufVariant(copy).AsDouble(), 1.5);
    rel.DoneRecord(copy);
    EXPECT_FALSE(rel.IsEqualRecords(nullptr, rec));

    rel.AppendRecord({6});
    rel.AppendRecord({7});
    // Renumbers the records from 1 in list order and sets LastID to the last number given, so the
    // third record has ID 3.
    rel.ResetRecordsId();
    EXPECT_EQ(rel.GetRecordID(rel.Get(2)), 3);
    EXPECT_EQ(rel.LastID, 3);
}

TEST(RelationCalc, CalculatedOncePerRecordAndSorted) {
    TRelation rel;
    TSector* price = rel.AddSector("Price", sdtCurrency);
    TSector* total = rel.AddSector("Total", sdtCurrency | sdtCalculatedFlag);
    // Size 6 leaves room for five characters: the text "n1,5xxxxxxxx" is cut to "n1,5x". The cut
    // applies to calculated strings as it does to stored ones.
    TSector* label = rel.AddSector("Label", sdtString | sdtCalculatedFlag, 6);
    int calls = 0;
    rel.OnCalcSectors = [&](TRelation*) {
        ++calls;
        total->SetAsCurrency(price->GetAsCurrency() * Currency(2));
        label->SetAsString("n" + price->GetAsString() + "xxxxxxxx");
    };
    rel.Open();
    rel.AppendRecord({Currency(1.5)});
    rel.AppendRecord({Currency(0.25)});
    rel.First();
    // Calculations made while the records were being added are not of interest, so the count
    // starts here.
    calls = 0;
    EXPECT_EQ(total->GetAsCurrency(), Currency(3));
    EXPECT_EQ(total->GetAsString(), "3");
    EXPECT_EQ(label->GetAsString(), "n1,5x");
    // Three reads on one record cost one calculation. Moving to another record makes the kept
    // values invalid, which brings the count to 2 on the next read.
    EXPECT_EQ(calls, 1);
    rel.Next();
    EXPECT_EQ(total->GetAsCurrency(), Currency(0.5));
    EXPECT_EQ(calls, 2);
    // Calculated values compare through the buffer getters.
    EXPECT_GT(total->Compare(rel.Get(0), rel.Get(1)), 0);
    // The direction belongs to the sector and is applied inside Compare. It turns the order of
    // Total but not that of Label.
    total->SetDesc(true);
    EXPECT_LT(total->Compare(rel.Get(0), rel.Get(1)), 0);
    EXPECT_LT(label->Compare(rel.Get(1), rel.Get(0)), 0);  // n0,25 before n1,5x
}

TEST(SectorCompare, NullOrder) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    rel.Open();
    rel.AppendRecord({});   // null
    rel.AppendRecord({5});  // present
    rel.AppendRecord({0});  // present zero
    Pointer nul = rel.Get(0), five = rel.Get(1), zero = rel.Get(2);
    // A null order of nulLow or nulHigh ranks null below or above all values, and a descending
    // sector reverses that as well. With nulNone a null compares as its zero value, so it equals a
    // present 0 and is below 5. Two nulls are equal in any case.
    struct Row {
        const char* name;
        TNullOrder order;
        bool desc;
        Pointer r1, r2;
        Integer sign;
    } rows[] = {
        {"low ascending: null first", nulLow, false, nul, five, -1},
        {"low descending: null last", nulLow, true, nul, five, 1},
        {"high ascending: null last", nulHigh, false, nul, five, 1},
        {"high descending: null first", nulHigh, true, nul, five, -1},
        {"none: null as zero", nulNone, false, nul, zero, 0},
        {"none: null below five", nulNone, false, nul, five, -1},
        {"two nulls", nulHigh, false, nul, nul, 0},
        {"descending values", nulLow, true, zero, five, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both settings are assigned in every row, so no row depends on what the one before it
        // left behind.
        a->NullOrder = r.order;
        a->SetDesc(r.desc);
        Integer got = a->Compare(r.r1, r.r2);
        EXPECT_EQ((got > 0) - (got < 0), r.sign);
    }
}

TEST(SectorCompare, RawComparesAndMatching) {
    TRelation rel;
    // An integer sector of two bytes holds unsigned values: -1 is stored as 65535, which is why it
    // sorts after 1.
    TSector* w = rel.AddSector("W", sdtInteger, 2);
    TSector* t = rel.AddSector("T", sdtString, 10);
    TSector* l = rel.AddSector("L", sdtLongString);
    TSector* m = rel.AddSector("M", sdtInteger);
    TSector* b = rel.AddSector("B", sdtBlob);
    rel.Open();
    t->NumberCompare = true;
    l->NumberCompare = true;
    // AppendRecord leaves the cursor on the new record, so GetRecord returns the record just
    // added.
    auto rec = [&](Integer wv, const char* tv, const char* lv, Integer mv, const char* bv) {
        rel.AppendRecord({wv, tv, lv, mv, bv});
        return rel.GetRecord();
    };
    Pointer r1 = rec(-1, "10", "007", 6, "");
    Pointer r2 = rec(1, "9", "7", 3, "a");
    // The temporary string behind c_str lives to the end of the full expression, and the record is
    // filled within it.
    Pointer r3 = rec(2, "10a", "Б"_a.c_str(), 4, "b");
    Pointer r4 = rec(3, "9b", "а"_a.c_str(), 0, "B");
    Pointer r5 = rec(4, "10b", "x", 0, "");
    auto sign = [](Integer v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(w->Compare(r1, r2)), 1);   // 65535 unsigned after 1
    EXPECT_EQ(sign(t->Compare(r1, r2)), 1);   // 10 after 9
    EXPECT_EQ(sign(t->Compare(r3, r4)), 1);   // 10a after 9b: the numbers decide
    EXPECT_EQ(sign(t->Compare(r3, r5)), -1);  // 10a before 10b by text
    // Unlike fixed strings, long strings are compared with their lengths, so equal numbers are not
    // yet equal texts: 3 characters come after 1.
    EXPECT_EQ(sign(l->Compare(r1, r2)), 1);   // 007 after 7 by length
    EXPECT_EQ(sign(l->Compare(r4, r3)), -1);  // а before Б without case
    EXPECT_EQ(sign(b->Compare(r1, r2)), -1);  // empty first
    EXPECT_EQ(sign(b->Compare(r3, r4)), 0);   // b = B without case
    // The default flags ignore case. With 0 the bytes are compared as they are, so "b" and "B"
    // differ.
    b->CompareFlags = 0;
    EXPECT_NE(sign(b->Compare(r3, r4)), 0);

    // Called for its side effect: the prefix & makes CompareDataEx test for common bits instead of
    // order. 6 is 110 and 3 is 011, which share bit 2 and give 0; 4 is 100 and shares nothing with
    // 3, which gives -1.
    rel.FindSectorIndex("&M");
    EXPECT_EQ(m->CompareDataEx(r1, r2, 0), 0);   // 6 and 3 share bit 2
    EXPECT_EQ(m->CompareDataEx(r3, r2, 0), -1);  // 4 and 3 do not
    // A lookup without a prefix resets the sector, so the values compare by order again and 6 is
    // above 3.
    rel.FindSectorIndex("M");
    EXPECT_EQ(sign(m->CompareDataEx(r1, r2, 0)), 1);
    // With 2 as the last argument the compare is a search: 0 means that the first text occurs in
    // the second, -1 that it does not.
    EXPECT_EQ(l->CompareDataEx(r2, r1, 2), 0);  // "7" occurs in "007"
    EXPECT_EQ(l->CompareDataEx(r5, r1, 2), -1);
    EXPECT_EQ(l->CompareDataEx(r4, r4, 1), 0);

    // An external compare replaces the sector's own, whatever its direction.
    w->SetDesc(true);
    rel.AssignCompareSectors([](TSector*, const void*, const void*) { return 42; });
    // The result 42 comes back unchanged even though W is descending. After the external compare
    // is taken away the sector's own order applies again: 65535 against 1 is 1, reversed to -1.
    EXPECT_EQ(w->SortCompare(r1, r2), 42);
    rel.AssignCompareSectors(nullptr);
    EXPECT_EQ(sign(w->SortCompare(r1, r2)), -1);
}

TEST(SectorCompare, NumberStrings) {
    struct Row {
        const char* name;
        const char* a;
        const char* b;
        // A length of -1 means that the text ends at its zero. Given lengths limit the digits
        // read, so "123" and "12" both count as 12 with length 2, and they also decide between
        // equal numbers: "007" with 3 is above "7" with 1.
        Integer l1, l2, result;
    } rows[] = {
        {"smaller number", "9", "10", -1, -1, -1},
        {"equal, zero-terminated", "007", "7", -1, -1, 0},
        {"equal, by length", "007", "7", 3, 1, 1},
        {"trailing text", "10a", "10b", -1, -1, -999},
        {"numbers decide despite text", "10a", "9b", -1, -1, 1},
        {"no digits", "a", "1", -1, -1, -999},
        {"too big", "99999999999", "1", -1, -1, -999},
        {"length cuts digits", "123", "12", 2, 2, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The value -999 says that the numbers do not settle the order: no digits, a number too
        // large, or equal numbers with text behind them. It is negative, so a caller has to test
        // for it before using the sign.
        EXPECT_EQ(CompareNumberStr(r.a, r.b, r.l1, r.l2), r.result);
    }
}

// A random edit sequence against a std::vector model.
TEST(RelationOracle, RandomEditSequence) {
    // What the model knows of one record. A null N is kept as hasN false with n 0, since the
    // relation reads a null integer as 0.
    struct Row {
        Integer id;
        bool hasN;
        Integer n;
        AnsiString s;
    };
    std::vector<Row> model;
    // The last ID given out. It grows with every Append and Insert, including those cancelled
    // later, so the IDs of the relation may have gaps and the model must have the same ones.
    Integer cursor = 0, nextId = 0;
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* s = rel.AddSector("S", sdtLongString);
    TSector* f = rel.AddSector("F", sdtString, 6);
    rel.Open();
    // A constant seed makes a run repeatable: a failing step number leads back to the same
    // sequence.
    std::mt19937 rng(20261227);
    auto text = [&] { return AnsiString(size_t(rng() % 12), char('a' + rng() % 26)); };
    // Writes the same random values to the relation and to the model row. The relation must have
    // an edit, insert or append open, because the values go through the current edit buffer.
    auto fill = [&](Row& r) {
        if (rng() % 5 == 0) {
            n->Clear();
            r.hasN = false;
            r.n = 0;
        } else {
            r.n = Integer(rng() % 1000) - 500;
            r.hasN = true;
            n->SetAsInteger(r.n);
        }
        r.s = text();
        s->SetAsString(r.s);
        f->SetAsString(r.s);
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        Integer count = Integer(model.size());
        switch (rng() % 9) {
            case 0: {  // append and post
                rel.Append();
                Row r{++nextId, false, 0, ""};
                fill(r);
                rel.Post();
                model.push_back(r);
                cursor = Integer(model.size()) - 1;
                break;
            }
            case 1: {  // insert at the cursor and post
                rel.Insert();
                Row r{++nextId, false, 0, ""};
                fill(r);
                rel.Post();
                // An insert keeps the cursor index, which now belongs to the new record. In an
                // empty list cursor and count are both 0, so the record is simply added at the
                // end.
                if (cursor < count)
                    model.insert(model.begin() + cursor, r);
                else {
                    model.push_back(r);
                    cursor = Integer(model.size()) - 1;
                }
                break;
            }
            case 2:  // edit and post, sometimes after the cursor moved
                if (count > 0) {
                    // The index is saved before the cursor may move, and the model row is changed
                    // at this place, because the post goes to the record where the edit began.
                    Integer at = cursor;
                    rel.Edit();
                    fill(model[size_t(at)]);
                    if (rng() % 2) {
                        cursor = Integer(rng() % size_t(count));
                        rel.SetToRecord(cursor);
                    }
                    rel.Post();
                }
                break;
            case 3:  // edit or append, then cancel
                // An empty list has nothing to edit, so it takes the append branch. A cancelled
                // append uses up an ID, a cancelled edit does not.
                if (rng() % 2 && count > 0)
                    rel.Edit();
                else {
                    rel.Append();
                    ++nextId;
                }
                {
                    // The values are written to the relation and thrown away. The model list and
                    // the cursor stay as they were, so the checks below show whether Cancel
                    // restored everything.
                    Row scratch;
                    fill(scratch);
                }
                rel.Cancel();
                break;
            case 4:  // delete
                if (count > 0 && rng() % 2) {
                    rel.Delete();
                    model.erase(model.begin() + cursor);
                    // Deleting the last record moves the cursor back by one; when the list becomes
                    // empty it is held at 0.
                    if (cursor >= Integer(model.size()))
                        cursor = std::max<Integer>(0, Integer(model.size()) - 1);
                }
                break;
            case 5:
                rel.Next();
                if (cursor + 1 < count) ++cursor;
                break;
            case 6:
                rel.Prior();
                if (cursor > 0) --cursor;
                break;
            case 7:
                if (rng() % 2) {
                    rel.First();
                    cursor = 0;
                } else {
                    rel.Last();
                    cursor = std::max<Integer>(0, count - 1);
                }
                break;
            case 8: {  // append a record from values
                // The members are set from left to right. The integer is always present here, so
                // hasN is true.
                Row r{++nextId, true, Integer(rng() % 100), text()};
                rel.AppendRecord({r.n, r.s, r.s});
                model.push_back(r);
                cursor = Integer(model.size()) - 1;
                break;
            }
        }
        ASSERT_EQ(rel.Count(), Integer(model.size()));
        // With no records the cursor index has no counterpart in the model and is not compared.
        if (!model.empty()) {
            ASSERT_EQ(rel.RecordIndex(), cursor);
        }
        // All records are compared after each step, not only the one touched, so damage to a
        // neighbour shows up at the step that caused it.
        for (size_t i = 0; i < model.size(); ++i) {
            Pointer rec = rel.Get(Integer(i));
            ASSERT_EQ(rel.GetRecordID(rec), model[i].id);
            ASSERT_EQ(n->BufIsNull(rec), !model[i].hasN);
            ASSERT_EQ(n->GetBufInteger(rec), model[i].n);
            ASSERT_EQ(s->GetBufString(rec), model[i].s);
            // F has size 6 and keeps five characters, while the texts are up to 11 long. S must
            // hold the full text at the same time.
            ASSERT_EQ(f->GetBufString(rec), model[i].s.substr(0, 5));
        }
    }
}

}  // namespace

namespace {

// A move that is not full copies only the sector values: the target keeps its ID 2 and status 8. A
// full move takes over the ID and status too, after which two records in the list share ID 1.
TEST(RelationRecords, MoveNotFullKeepsIdAndStatus) {
    TRelation rel;
    TSector* a = rel.AddSector("A", sdtInteger);
    TSector* l = rel.AddSector("L", sdtBlob);
    rel.Open();
    rel.AppendRecord({1, "first"});
    // The missing second value leaves L null in the target, so the move also has to create a
    // buffer that was not there before.
    rel.AppendRecord({2});
    Pointer src = rel.Get(0), dst = rel.Get(1);
    rel.SetRecordStatus(dst, 8);
    rel.MoveRecord(src, dst, false);
    EXPECT_EQ(rel.GetRecordID(dst), 2);
    EXPECT_EQ(rel.GetRecordStatus(dst), 8);
    EXPECT_EQ(a->GetBufInteger(dst), 1);
    EXPECT_EQ(l->GetBufString(dst), "first");
    l->SetBufString(src, "changed");  // each record owns its own buffer
    EXPECT_EQ(l->GetBufString(dst), "first");
    rel.MoveRecord(src, dst, true);
    EXPECT_EQ(rel.GetRecordID(dst), 1);
    EXPECT_EQ(rel.GetRecordStatus(dst), 1);
}

TEST(RelationCalc, CalculatedVariantValuesAreReleased) {
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* v = rel.AddSector("V", sdtVariant | sdtCalculatedFlag);
    rel.OnCalcSectors = [&](TRelation*) {
        // Each record gets a string of another length, 10, 20 or 30 characters, so a value kept
        // from the previous record would show in the size.
        v->SetAsVariant(Variant(AnsiString(size_t(n->GetAsInteger()), 'v')));
    };
    rel.Open();
    for (int i = 1; i <= 3; ++i) rel.AppendRecord({i * 10});
    rel.First();
    // Next on the last record sets Eof without leaving it, so the loop reads each record once and
    // then stops.
    while (!rel.Eof()) {
        EXPECT_EQ(v->GetAsString().size(), size_t(n->GetAsInteger()));
        rel.Next();
    }
    // The search buffer of a calculation on a given record.
    rel.CalculateSectors(rel.Get(0));
    rel.Close();  // the sanitizer build reports any reference left behind
}

TEST(SectorCompare, MapSectorOrder) {
    TRelation rel;
    // The cast holds because AddSector is given the class to create, and so returns a TMapSector.
    auto* m = static_cast<TMapSector*>(
        rel.AddSector("M", sdtInteger, 4, nullptr, TMapSector::StaticClass()));
    rel.Open();
    // The position in the map is the rank, so 30 comes before 10 although it is the larger number.
    // Values not in the map come before all listed ones and are ordered by value among themselves,
    // so 5 is before 20.
    m->OrderMap = {30, 10};
    for (Integer v : {10, 20, 30, 5}) rel.AppendRecord({v});
    auto sign = [](Integer x) { return (x > 0) - (x < 0); };
    EXPECT_EQ(sign(m->Compare(rel.Get(2), rel.Get(0))), -1);  // 30 ranks before 10
    EXPECT_EQ(sign(m->Compare(rel.Get(1), rel.Get(0))), -1);  // unlisted 20 before listed ones
    EXPECT_EQ(sign(m->Compare(rel.Get(3), rel.Get(1))), -1);
    // Descending turns the mapped order round, not the order of the plain values.
    m->SetDesc(true);
    EXPECT_EQ(sign(m->Compare(rel.Get(2), rel.Get(0))), 1);
}

}  // namespace

namespace {

// AggrVal combines a value with what the sector holds in the current record. On a null sector min,
// max and sum start with the value itself. Count ignores its argument, even a null, while sum
// skips nulls. The plain agNone assigns.
TEST(SectorAggregation, FoldsIntoTheCurrentRecord) {
    struct Step {
        TAggregation agg;
        Variant value;
    };
    struct Row {
        const char* name;
        Word code;
        // For strings the size includes the terminating zero, so a list cut at 4 keeps "abc", and
        // with size 3 the "c" no longer fits after "ab". Size 1 has room for nothing and leaves an
        // empty text, which is not null.
        Integer size;
        // Raw currency units are ten-thousandths: 1 is 0.0001 and 10000 is 1, so the currency row
        // adds up to exactly 1.0002. Text min compares by byte value, where "B" comes before "b".
        std::vector<Step> steps;
        const char* result;  // GetAsString; "<null>" for a null value
    } rows[] = {
        {"min on null takes the value", sdtInteger, 0, {{agMin, Variant(5)}}, "5"},
        {"min keeps the smaller",
         sdtInteger,
         0,
         {{agMin, Variant(5)}, {agMin, Variant(3)}, {agMin, Variant(4)}},
         "3"},
        {"max keeps the larger",
         sdtFloat,
         0,
         {{agMax, Variant(1.5)}, {agMax, Variant(2.5)}, {agMax, Variant(-1)}},
         "2,5"},
        {"count on null gives 1", sdtInteger, 0, {{agCount, Variant(9)}}, "1"},
        {"count twice", sdtInteger, 0, {{agCount, Null}, {agCount, Null}}, "2"},
        {"sum of floats", sdtFloat, 0, {{agSum, Variant(1.25)}, {agSum, Variant(2)}}, "3,25"},
        {"sum in currency",
         sdtCurrency,
         0,
         {{agSum, Variant::OfCurrencyRaw(1)},
          {agSum, Variant(0.0001)},
          {agSum, Variant::OfCurrencyRaw(10000)}},
         "1,0002"},
        {"sum skips null", sdtFloat, 0, {{agSum, Variant(1)}, {agSum, Null}}, "1"},
        {"mul", sdtFloat, 0, {{agNone, Variant(3)}, {agMul, Variant(2.5)}}, "7,5"},
        {"avg does nothing", sdtFloat, 0, {{agAvg, Variant(3)}}, "<null>"},
        {"list on fixed string",
         sdtString,
         10,
         {{agNone, Variant("ab")}, {agList, Variant("cd")}},
         "abcd"},
        {"list cut to the size",
         sdtString,
         4,
         {{agList, Variant("ab")}, {agList, Variant("cd")}},
         "abc"},
        {"list of numbers as text",
         sdtLongString,
         0,
         {{agList, Variant(1)}, {agList, Variant(2)}},
         "12"},
        {"sum of texts appends",
         sdtLongString,
         0,
         {{agSum, Variant("x")}, {agSum, Variant("y")}},
         "xy"},
        {"text min ordinal",
         sdtLongString,
         0,
         {{agMin, Variant("b")}, {agMin, Variant("B")}, {agMin, Variant("c")}},
         "B"},
        {"text max", sdtString, 8, {{agMax, Variant("b")}, {agMax, Variant("a")}}, "b"},
        {"blob list appends bytes",
         sdtBlob,
         0,
         {{agList, Variant("ab")}, {agList, Variant("c")}},
         "abc"},
        {"long list cut to the size",
         sdtLongString,
         4,
         {{agList, Variant("ab")}, {agList, Variant("cd")}},
         "abc"},
        {"long list when full",
         sdtLongString,
         3,
         {{agList, Variant("ab")}, {agList, Variant("c")}},
         "ab"},
        {"long list after an empty value",
         sdtLongString,
         0,
         {{agNone, Variant("")}, {agList, Variant("x")}},
         "x"},
        {"long list skips an empty text", sdtLongString, 0, {{agList, Variant("")}}, "<null>"},
        {"long list of size 1 keeps nothing", sdtLongString, 1, {{agList, Variant("a")}}, ""},
        {"date max", sdtDate, 0, {{agMax, Variant(45000.0)}, {agMax, Variant(45001.0)}}, "45001"},
        {"variant none", sdtVariant, 0, {{agNone, Variant("v")}}, "v"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs its own relation, since the type and size of the sector differ.
        TRelation rel;
        TSector* s = rel.AddSector("S", r.code, r.size);
        rel.Open();
        rel.Append();
        // The steps run inside one open append, so each of them works on the result left by the
        // step before.
        for (const Step& st : r.steps) s->AggrVal(st.agg, st.value);
        rel.Post();
        // The marker keeps a null apart from an empty text, which GetAsString alone would not
        // show.
        EXPECT_EQ(s->IsNull() ? AnsiString("<null>") : s->GetAsString(), AnsiString(r.result));
    }
}

// A relation and a sector class that override the value-access slots: every typed access
// must go through them, with the same values as the direct path.
class TLoggingRelation : public TRelation {
public:
    // Counters of the calls that pass through the overridden slots. The overrides then call the
    // base, so values and null status stay those of a plain relation.
    Integer reads = 0, writes = 0;
    bool ReadSector(void* Buffer, Integer AOffset, Integer ASize) override {
        ++reads;
        return TRelation::ReadSector(Buffer, AOffset, ASize);
    }
    bool WriteSector(const void* Buffer, Integer AOffset, Integer ASize) override {
        ++writes;
        return TRelation::WriteSector(Buffer, AOffset, ASize);
    }
};

class TLoggingSector : public TSector {
public:
    // The factory takes the relation as an untyped const pointer, so it is cast back to the type
    // that the sector constructor expects.
    static TObject* Make(const void* r) {
        return new TLoggingSector(static_cast<TRelation*>(const_cast<void*>(r)));
    }
    // Ties the factory to the class, so that AddSector can create this sector when given its
    // StaticClass().
    ZV_CLASS_F(TLoggingSector, TSector, &TLoggingSector::Make)
    using TSector::TSector;
    Integer gets = 0, sets = 0;
    bool GetData(void* Buffer) override {
        ++gets;
        return TSector::GetData(Buffer);
    }
    void SetData(const void* Buffer) override {
        ++sets;
        TSector::SetData(Buffer);
    }
};

// For each type a text is written, read back and cleared, and the counters must show that the
// overridden slots were used. A shortcut past them would return correct values and still fail
// here.
TEST(RelationValueAccess, OverriddenSlotsCarryEveryValue) {
    struct Case {
        const char* name;
        Word type;
        Integer size;
        const char* text;
    };
    const Case cases[] = {
        {"integer", sdtInteger, 0, "-7"},      {"word", sdtInteger, 2, "65535"},
        {"float", sdtFloat, 0, "2,5"},         {"currency", sdtCurrency, 0, "1,25"},
        {"int64", sdtInt64, 0, "-9"},          {"boolean", sdtBoolean, 0, "TRUE"},
        {"fixed string", sdtString, 4, "abc"}, {"long string", sdtLongString, 0, "long"},
        {"blob", sdtBlob, 0, "bytes"},         {"date", sdtDate, 0, "45000"},
        {"variant", sdtVariant, 0, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLoggingRelation rel;
        TSector* s = rel.AddSector("S", c.type, c.size);
        rel.Open();
        rel.Append();
        s->SetAsString(c.text);
        rel.Post();
        // Kept so that the writes made by Clear can be told apart from those made by setting and
        // posting the value.
        Integer writes = rel.writes;
        EXPECT_GT(writes, 0);
        EXPECT_EQ(s->GetAsString(), c.text);
        EXPECT_GT(rel.reads, 0);
        // No edit is open any more. Clear still takes effect on the record, and it too must pass
        // through WriteSector.
        s->Clear();
        EXPECT_TRUE(s->IsNull());
        EXPECT_GT(rel.writes, writes);
    }
    // A sector class of its own: its GetData and SetData see every typed access.
    TRelation rel;
    auto* s = static_cast<TLoggingSector*>(
        rel.AddSector("S", sdtInteger, 4, nullptr, TLoggingSector::StaticClass()));
    rel.Open();
    rel.Append();
    s->SetAsInteger(41);
    EXPECT_EQ(s->sets, 1);
    EXPECT_EQ(s->GetAsInteger(), 41);
    EXPECT_EQ(s->GetAsFloat(), 41.0);
    // One call for each of the two reads: the float getter converts the stored integer but still
    // fetches it through GetData.
    EXPECT_EQ(s->gets, 2);
    s->SetAsInteger(-1);
    // Widening to 64 bits must keep the sign; a value taken as unsigned would read as 4294967295.
    EXPECT_EQ(s->GetAsInt64(), -1);
    rel.Post();
    EXPECT_EQ(s->GetAsInteger(), -1);
}

// List aggregation appends to a long buffer in place: the value is copied a bounded number
// of times, not once per append.
TEST(SectorAggregation, ListAppendsInPlace) {
    for (Word code : {Word(sdtLongString), Word(sdtBlob)}) {
        SCOPED_TRACE(code);
        TRelation rel;
        // The size is well above the 20000 characters added, so nothing is cut and the length
        // checks below are exact.
        auto* s = static_cast<TStrSector*>(rel.AddSector("S", code, 100000));
        rel.Open();
        rel.Append();
        Integer moves = 0;
        Pointer last = nullptr;
        for (Integer i = 0; i < 20000; ++i) {
            s->AggrVal(agList, Variant(AnsiString(1, char('a' + i % 26))));
            Pointer h = s->GetHandle();
            // A changed handle means that the text has moved to another buffer. The first buffer
            // counts as a move as well.
            if (h != last) ++moves;
            last = h;
        }
        rel.Post();
        AnsiString text = s->GetAsString();
        ASSERT_EQ(text.size(), 20000u);
        EXPECT_EQ(text.substr(0, 3), "abc");
        // 19998 % 26 is 4 and 19999 % 26 is 5, so the text must end with "ef".
        EXPECT_EQ(text.substr(19998),
                  AnsiString(1, char('a' + 19998 % 26)) + char('a' + 19999 % 26));
        // A buffer that doubles when full reaches 20000 bytes in about 15 moves, while one
        // allocated anew for each append could move up to 20000 times. The limit leaves room for
        // other ways of growing.
        EXPECT_LT(moves, 64);
        // The data size of a long string includes its terminating zero; a blob has none.
        EXPECT_EQ(s->GetSectorDataSize(), code == sdtLongString ? 20001 : 20000);
    }
}

}  // namespace
