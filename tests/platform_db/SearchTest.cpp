/*
 * Checks the ways of finding a record in a data set: Locate and Lookup by key, filtering by a
 * handler, and returning through bookmarks. Most checks come in pairs, first the answer itself and
 * then where the cursor stands, since a search must not leave the data set on a different row from
 * the one it shows. The search and filter tests share four rows with Cyrillic names, so comparison
 * without case is tried beyond ASCII.
 */
#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

// NAME / CITY rows with Cyrillic text; CITY of the last row is null.
void FillPeople(TArrayDataSet& ds) {
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 20);
    ds.AddColumn("CITY", ftString, 20);
    ds.Open();
    ds.AppendRecord({Variant(1), Variant("Иванов"_a), Variant("Москва"_a)});
    ds.AppendRecord({Variant(2), Variant("иванова"_a), Variant("Тверь"_a)});
    ds.AppendRecord({Variant(3), Variant("Петров"_a), Variant("Москва"_a)});
    ds.AppendRecord({Variant(4), Variant("Ёлкин"_a), Variant()});
    // Appending leaves the cursor on the new row, so this puts it back on ID 1, where the tests
    // expect to begin.
    ds.First();
}

TEST(Search, LocateOptionsWithCyrillicText) {
    struct Case {
        const char* name;
        const char* fields;
        Variant key;
        TLocateOptions options;
        Integer foundId;  // 0: not found
    };
    // Without loPartialKey the whole value must match, so "иванов" finds row 1 and not the longer
    // name in row 2. With it the key must be a prefix: "ИВАНОВА" skips row 1, whose name is
    // shorter than the key, and finds row 2. Several fields are separated by semicolons and take
    // an array of keys in the same order.
    const Case cases[] = {
        {"exact", "NAME", Variant("Петров"_a), {}, 3},
        {"exact is case-sensitive", "NAME", Variant("ИВАНОВА"_a), {}, 0},
        {"without case", "NAME", Variant("ИВАНОВА"_a), {loCaseInsensitive}, 2},
        {"without case, whole value", "NAME", Variant("иванов"_a), {loCaseInsensitive}, 1},
        {"partial", "NAME", Variant("Ива"_a), {loPartialKey}, 1},
        {"partial is a prefix", "NAME", Variant("ванов"_a), {loPartialKey}, 0},
        {"partial without case",
         "NAME",
         Variant("ИВАНОВА"_a),
         {loPartialKey, loCaseInsensitive},
         2},
        {"yo without case", "NAME", Variant("ёлкин"_a), {loCaseInsensitive}, 4},
        {"empty partial key matches the first", "NAME", Variant(""), {loPartialKey}, 1},
        {"two fields", "CITY;NAME", VarArrayOf({Variant("Москва"_a), Variant("Петров"_a)}), {}, 3},
        {"two fields, none",
         "CITY;NAME",
         VarArrayOf({Variant("Тверь"_a), Variant("Петров"_a)}),
         {},
         0},
        {"null key finds a null value", "CITY", Null, {}, 4},
        {"integer key", "ID", Variant(2), {}, 2},
        {"integer key as text", "ID", Variant("3"), {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        FillPeople(ds);
        ds.Next();  // start on row 2 so that "not found" shows the cursor stays
        std::vector<std::string> log;
        ds.AfterScroll = [&](TDataSet*) { log.push_back("scroll"); };
        // The search covers rows before the cursor too: several cases find ID 1 while the cursor
        // starts on ID 2.
        bool found = ds.Locate(c.fields, c.key, c.options);
        EXPECT_EQ(found, c.foundId != 0);
        EXPECT_EQ(ds.Found(), found);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), found ? c.foundId : 2);
        // A hit scrolls once even when the match is row 2, where the cursor already stands. A miss
        // raises no scroll event.
        EXPECT_EQ(log.size(), found ? 1u : 0u);
        // The cursor still moves from where the dataset shows it.
        ds.Next();
        // A hit on ID 3 steps to 4, and a hit on 4 is already at the end and stays there. After a
        // miss the step goes from 2 to 3.
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), found ? std::min(c.foundId + 1, 4) : 3);
    }
}

TEST(Search, LookupDoesNotMove) {
    TArrayDataSet ds;
    FillPeople(ds);
    ds.Last();
    // Several result fields come back as an array in the order they were asked for.
    Variant v = ds.Lookup("NAME", Variant("Петров"_a), "ID;CITY");
    ASSERT_TRUE(VarIsArray(v));
    EXPECT_EQ(VarArrayGet(v, {0}).AsInteger(), 3);
    EXPECT_EQ(VarArrayGet(v, {1}).AsString(), "Москва"_a);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
    EXPECT_TRUE(VarIsNull(ds.Lookup("NAME", Variant("nobody"), "ID")));
    // Stepping back from 4 gives 3. Had the lookup left its position on the row it found, this
    // would give 2.
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    try {
        ds.Locate("NOPE", Variant(1), {});
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'NOPE' not found");
    }
}

TEST(Search, FilterRecordHidesRows) {
    TArrayDataSet ds;
    FillPeople(ds);
    // The handler runs for the record being tested, so the fields it reads through d are that
    // record's values and not those of the row last shown.
    ds.SetOnFilterRecord([](TDataSet* d, bool& accept) {
        accept = d->FieldByName("CITY")->AsString() == "Москва"_a;
    });
    ds.SetFiltered(true);
    ds.First();
    std::vector<Integer> ids;
    while (!ds.Eof()) {
        ids.push_back(ds.FieldByName("ID")->AsInteger());
        ds.Next();
    }
    EXPECT_EQ(ids, (std::vector<Integer>{1, 3}));
    // The count and Locate both respect the filter, so ID 2 exists but can't be reached until
    // filtering is switched off.
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_FALSE(ds.Locate("ID", Variant(2), {}));
    ds.SetFiltered(false);
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_TRUE(ds.Locate("ID", Variant(2), {}));
    ds.SetFilter("CITY = 'x'");
    EXPECT_EQ(ds.Filter(), "CITY = 'x'");
}

TEST(Bookmarks, GotoCompareAndDeleted) {
    TArrayDataSet ds;
    FillNumbered(ds, 6);
    // From row 1, one step reaches ID 2 and three more reach ID 5, which give b2 and b5 their
    // names.
    ds.MoveBy(1);
    TBookmark b2 = ds.GetBookmark();
    ds.MoveBy(3);
    TBookmark b5 = ds.GetBookmark();
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(ds.BookmarkSize(), 4);
    EXPECT_TRUE(ds.BookmarkValid(b2));
    EXPECT_EQ(ds.CompareBookmarks(b2, b5), -1);
    EXPECT_EQ(ds.CompareBookmarks(b5, b2), 1);
    EXPECT_EQ(ds.CompareBookmarks(b2, b2), 0);
    ds.GotoBookmark(b2);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    TBookmarkStr s = ds.Bookmark();
    EXPECT_EQ(s.size(), 4u);
    // Moving away first makes the return by string bookmark a real move.
    ds.Last();
    ds.SetBookmark(s);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    // Deleting the record leaves its bookmark invalid; going there fails and keeps the place.
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(b2));
    EXPECT_TRUE(ds.BookmarkValid(b5));
    try {
        ds.GotoBookmark(b2);
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SRecordNotFound);
    }
    // The bookmark follows its record, not a row number: ID 5 is now the fourth row and is still
    // found.
    ds.GotoBookmark(b5);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    // The caller releases what GetBookmark returned, even when the record behind it has been
    // deleted.
    ds.FreeBookmark(b2);
    ds.FreeBookmark(b5);
    EXPECT_FALSE(ds.BookmarkValid(nullptr));
    // No bookmark while inserting or on an empty set.
    ds.Insert();
    EXPECT_EQ(ds.GetBookmark(), nullptr);
    EXPECT_EQ(ds.Bookmark(), "");
    ds.Cancel();
    TArrayDataSet empty;
    empty.AddColumn("ID", ftInteger);
    empty.Open();
    EXPECT_EQ(empty.GetBookmark(), nullptr);
}

}  // namespace
