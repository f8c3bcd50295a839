// The file storage: several sets in one compound file, read back by another tool and by
// fresh sets; the storage's open and close marks.
#include <gtest/gtest.h>

#include <cstdio>

#include "StaticsTestSupport.h"
#include "common/CompoundFiles.h"

namespace {

void Layout(TStaticSet& ds, const char* Name) {
    ds.SetName(Name);
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
}

std::vector<std::string> Rows(TStaticSet& ds) {
    std::vector<std::string> r;
    for (ds.First(); !ds.Eof(); ds.Next())
        r.push_back(ds.FieldByName("N")->AsString() + ":" + ds.FieldByName("NAME")->AsString());
    return r;
}

TEST(StaticsStorage, SeveralSetsInOneFile) {
    TTempDir dir;
    std::string path = dir.File("sets.stg");
    {
        TFileStorage storage(nullptr);
        storage.SetFileName(path);
        TTestStaticSet a(nullptr), b(nullptr);
        Layout(a, "Accounts");
        Layout(b, "Budget");
        b.SetFileName("budget.lines");
        a.SetFileStorage(&storage);
        b.SetFileStorage(&storage);
        EXPECT_EQ(storage.SetCount(), 2);
        a.Open();
        b.Open();
        for (Integer i = 1; i <= 3; ++i)
            a.AppendRecord({Variant(i), Variant("a" + std::to_string(i))});
        b.AppendRecord({Variant(7), Variant("b")});
        a.SetDataModified(true);
        EXPECT_TRUE(storage.IsModified());
        storage.SaveData();
        EXPECT_FALSE(storage.IsModified());
        a.Close();
        b.Close();
    }
    // Another tool sees one stream per set, named by the ident names, each a set stream
    // whose information block holds the key counter, no pending updates, the current ID.
    std::string out = RunTool(
        "/usr/bin/python3 -c \"import olefile,sys,struct\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for e in sorted(o.listdir()):\n"
        "  d=o.openstream(e).read()\n"
        "  print('/'.join(e), hex(struct.unpack('<I',d[:4])[0]), "
        "struct.unpack('<3i',d[36:48]))\n\" " +
        path);
    EXPECT_EQ(out,
              "Accounts 0x1717e25 (0, 0, 3)\n"
              "budget.lines 0x1717e25 (0, 0, 1)\n");
    // Fresh sets load their streams at open.
    TFileStorage storage(nullptr);
    storage.SetFileName(path);
    TTestStaticSet a(nullptr), b(nullptr), c(nullptr);
    Layout(a, "Accounts");
    Layout(b, "Budget");
    b.SetFileName("budget.lines");
    Layout(c, "Other");
    for (TStaticSet* s : {&a, &b, &c}) s->SetFileStorage(&storage);
    a.Open();
    b.Open();
    c.Open();
    EXPECT_EQ(Rows(a), (std::vector<std::string>{"1:a1", "2:a2", "3:a3"}));
    EXPECT_EQ(Rows(b), (std::vector<std::string>{"7:b"}));
    EXPECT_TRUE(Rows(c).empty());
    // Leaving the storage saves a modified set; clearing empties every set.
    c.AppendRecord({Variant(5), Variant("c")});
    c.SetDataModified(true);
    c.SetFileStorage(nullptr);
    EXPECT_EQ(storage.SetCount(), 2);
    storage.ClearData();
    EXPECT_EQ(a.RecordCount(), 0);
    storage.LoadData();
    EXPECT_EQ(a.RecordCount(), 3);
    EXPECT_NE(RunTool("/usr/bin/python3 -c \"import olefile,sys\n"
                      "print(olefile.OleFileIO(sys.argv[1]).exists('Other'))\" " +
                      path),
              "False\n");
}

TEST(StaticsStorage, CheckActiveMarks) {
    TTempDir dir;
    TFileStorage storage(nullptr);
    storage.SetFileName(dir.File("marks.stg"));
    TTestStaticSet ds(nullptr);
    Layout(ds, "Marks");
    ds.SetFileStorage(&storage);
    // Not active: the storage opens it and marks it; closing with the mark closes it.
    EXPECT_FALSE(storage.CheckActive(&ds, true));
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.EventCounter(evInternalUse), 1);
    EXPECT_FALSE(storage.CheckActive(&ds, false));
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.EventCounter(evInternalUse), 0);
    // Active already: only unmarked, and left open.
    ds.Open();
    EXPECT_TRUE(storage.CheckActive(&ds, true));
    EXPECT_TRUE(storage.CheckActive(&ds, false));
    EXPECT_TRUE(ds.Active());
    // A storage that goes first lets its sets go.
    {
        TFileStorage other(nullptr);
        other.SetFileName(dir.File("other.stg"));
        ds.SetFileStorage(&other);
        EXPECT_EQ(storage.SetCount(), 0);
    }
    EXPECT_EQ(ds.FileStorage(), nullptr);
}

}  // namespace
