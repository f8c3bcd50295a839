// Group maps: items and aggregates of GroupData over a small source, GroupSelfData, the map
// splitter and the key pairing check.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "StaticsTestSupport.h"

namespace {

struct TSrcRow {
    const char* K;
    Integer G;
    Variant V;  // Null allowed
    const char* Name;
};

// Source: K string(10), G integer, V float, NAME string(20).
void FillSource(TStaticSet& src, const std::vector<TSrcRow>& rows) {
    AddField<TStringField>(src, "K", 10);
    AddField<TIntegerField>(src, "G");
    AddField<TFloatField>(src, "V");
    AddField<TStringField>(src, "NAME", 20);
    src.Open();
    for (const TSrcRow& r : rows)
        src.AppendRecord({Variant(r.K), Variant(r.G), r.V, Variant(r.Name)});
}

const std::vector<TSrcRow> kRows = {
    {"a", 1, Variant(1.0), "x"}, {"b", 2, Variant(10.0), "y"}, {"a", 3, Variant(2.0), "X"},
    {"a", 4, Null, "z"},         {"b", 5, Variant(20.0), "y"}, {"a", 6, Variant(6.0), "x"},
};

// Target: K string(10), plus the named float fields and a string LST(60).
void OpenTarget(TStaticSet& ds, std::initializer_list<const char*> Floats) {
    AddField<TStringField>(ds, "K", 10);
    for (const char* f : Floats) AddField<TFloatField>(ds, f);
    AddField<TStringField>(ds, "LST", 60);
    ds.Open();
}

// "K=value" per record in list order, for the named sector.
std::vector<std::string> Rows(TStaticSet& ds, const char* Name) {
    std::vector<std::string> r;
    TSector* k = ds.DataList()->SectorByName("K");
    TSector* s = ds.DataList()->SectorByName(Name);
    for (Integer i = 0; i < ds.DataList()->Count(); ++i) {
        Pointer rec = ds.DataList()->RecordAt(i);
        std::string v = s->BufIsNull(rec) ? "null" : s->GetBufString(rec);
        r.push_back(k->GetBufString(rec) + "=" + v);
    }
    return r;
}

TEST(StaticsGroup, AggregatesPerKey) {
    struct Case {
        const char* name;
        const char* map;
        const char* sector;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"sum skips nulls", "KEYS=K; S=SUM(V)", "S", {"a=9", "b=30"}},
        {"min", "KEYS=K; S=MIN(V)", "S", {"a=1", "b=10"}},
        {"max", "KEYS=K; S=MAX(V)", "S", {"a=6", "b=20"}},
        {"mul", "KEYS=K; S=MUL(V)", "S", {"a=12", "b=200"}},
        {"count of a field counts values", "KEYS=K; S=COUNT(V)", "S", {"a=3", "b=2"}},
        {"count of star counts rows", "KEYS=K; S=COUNT(*)", "S", {"a=4", "b=2"}},
        // The true average of the non-null values: a (1, 2, 6) = 3, b = 15.
        {"avg alone is the true average", "KEYS=K; S=AVG(V)", "S", {"a=3", "b=15"}},
        // With a COUNT of rows: (average * (count - 1) + value) / count, the count raised
        // for every row (a: 1, then 1.5, a null row, then (1.5 * 3 + 6) / 4).
        {"avg with count of rows", "KEYS=K; C=COUNT(*); S=AVG(V)", "S", {"a=2,625", "b=15"}},
        {"list with the default delimiter",
         "KEYS=K; LST=LIST(NAME)",
         "LST",
         {"a=x,X,z,x", "b=y,y"}},
        {"list with a delimiter",
         "KEYS=K; LST=LIST(NAME, \"; \")",
         "LST",
         {"a=x; X; z; x", "b=y; y"}},
        {"list with a quote in the delimiter",
         "KEYS=K; LST=LIST(NAME, \"\"\"\")",
         "LST",
         {"a=x\"X\"z\"x", "b=y\"y"}},
        // Unique: compared without case over whole items, in the order of first appearance.
        {"list unique", "KEYS=K; LST=LIST(NAME, \"/\", 1)", "LST", {"a=x/z", "b=y"}},
        {"list unique true", "KEYS=K; LST=LIST(NAME, \"/\", TRUE)", "LST", {"a=x/z", "b=y"}},
        {"a quoted semicolon stays in its item",
         "KEYS=K; LST=LIST(NAME, \";\")",
         "LST",
         {"a=x;X;z;x", "b=y;y"}},
        {"ulist", "KEYS=K; LST=ULIST(NAME)", "LST", {"a=x,z", "b=y"}},
        {"expression", "KEYS=K; S=SUM(G * 10)", "S", {"a=140", "b=70"}},
        // A plain value: the last row's value; a null clears it.
        {"plain value follows the last row", "KEYS=K; S=V", "S", {"a=6", "b=20"}},
        // a: 1, 2, then the null row clears it; later rows are not updated.
        {"plain null clears", "KEYS=K; UPDATE=G < 5; S=V", "S", {"a=null", "b=10"}},
        {"dest reads the record being filled",
         "KEYS=K; C=COUNT(*); S=dest.C * 100",
         "S",
         {"a=400", "b=200"}},
        {"text suffix", "KEYS=K; LST=LIST(NAME.text, \"\")", "LST", {"a=xXzx", "b=yy"}},
        {"null test", "KEYS=K; S=SUM(V IS NULL)", "S", {"a=1", "b=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestStaticSet src(nullptr), ds(nullptr);
        FillSource(src, kRows);
        OpenTarget(ds, {"S", "C"});
        ds.GroupData(&src, c.map);
        EXPECT_EQ(Rows(ds, c.sector), c.rows);
        EXPECT_EQ(ds.RecordCount(), Integer(c.rows.size()));
        EXPECT_EQ(ds.DataList()->GetOrder(), "K");
    }
}

TEST(StaticsGroup, ItemsOfTheMap) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // K values already in the set
        const char* map;
        std::vector<std::string> rows;  // K=S
    };
    const Case cases[] = {
        {"no grouping copies every row",
         {},
         "KEYS=*; S=V",
         {"a=1", "b=10", "a=2", "a=null", "b=20", "a=6"}},
        {"empty keys fold into one record", {}, "KEYS=; S=SUM(G)", {"a=21"}},
        {"empty keys update every record",
         {"p", "q"},
         "KEYS=; DEFAULT=0; S=SUM(G)",
         {"p=21", "q=21"}},
        // Unmapped sectors that are source fields are copied on every row, keys included.
        {"the default list follows each row", {"p", "q"}, "KEYS=; S=SUM(G)", {"a=21", "a=21"}},
        {"insert never true updates only", {"a"}, "KEYS=K; INSERT=0; S=SUM(G)", {"a=14"}},
        {"insert by the row", {}, "KEYS=K; INSERT=G > 1; S=SUM(G)", {"a=13", "b=7"}},
        {"update by the record", {}, "KEYS=K; UPDATE=dest.S < 4; S=SUM(G)", {"a=4", "b=7"}},
        {"existing groups join", {"a", "c"}, "KEYS=K; S=SUM(G)", {"a=14", "b=7", "c=null"}},
        {"clear removes what was there", {"a", "c"}, "CLEAR=1; KEYS=K; S=SUM(G)", {"a=14", "b=7"}},
        {"order is ignored", {}, "ORDER=whatever; KEYS=K; S=COUNT(*)", {"a=4", "b=2"}},
        {"keys with commas and blanks", {}, "KEYS= K , ; S=COUNT(*)", {"a=4", "b=2"}},
        {"descending key", {}, "KEYS=-K; S=COUNT(*)", {"b=2", "a=4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestStaticSet src(nullptr), ds(nullptr);
        FillSource(src, kRows);
        OpenTarget(ds, {"S"});
        for (const std::string& k : c.before) ds.AppendRecord({Variant(k.c_str())});
        ds.GroupData(&src, c.map);
        EXPECT_EQ(Rows(ds, "S"), c.rows);
    }
}

TEST(StaticsGroup, DefaultListAndFilter) {
    TTestStaticSet src(nullptr), ds(nullptr);
    FillSource(src, kRows);
    AddField<TStringField>(ds, "K", 10);
    AddField<TIntegerField>(ds, "G");
    AddField<TStringField>(ds, "NAME", 20);
    ds.Open();
    // G and NAME are filled by name, but only from rows whose G is above 3.
    ds.GroupData(&src, "KEYS=K; K=K; DEFAULT=G > 3");
    EXPECT_EQ(Rows(ds, "G"), (std::vector<std::string>{"a=6", "b=5"}));
    EXPECT_EQ(Rows(ds, "NAME"), (std::vector<std::string>{"a=x", "b=y"}));
    // FILTER becomes the relation's filter text.
    ds.GroupData(&src, "KEYS=K; K=K; DEFAULT=0; FILTER=G > 5");
    EXPECT_EQ(ds.DataList()->GetFilter(), "G > 5");
    EXPECT_EQ(ds.RecordCount(), 1);
    // A set does not group into itself.
    EXPECT_THROW(ds.GroupData(&ds, "KEYS=*; G=G"), EDatabaseError);
    EXPECT_EQ(ds.DataList()->Count(), 2);
}

TEST(StaticsGroup, ManyNewKeysEndInKeyOrder) {
    // New groups arrive out of order among records that were there before.
    TTestStaticSet src(nullptr), ds(nullptr);
    AddField<TIntegerField>(src, "K");
    AddField<TIntegerField>(src, "V");
    src.Open();
    for (Integer i = 0; i < 2000; ++i) src.AppendRecord({Variant((i * 7919) % 1000), Variant(1)});
    AddField<TIntegerField>(ds, "K");
    AddField<TIntegerField>(ds, "V");
    ds.Open();
    for (Integer k : {-5, 500, 2000}) ds.AppendRecord({Variant(k), Variant(100)});
    ds.GroupData(&src, "KEYS=K; V=SUM(V)");
    TRelation* rel = ds.DataList();
    ASSERT_EQ(rel->Count(), 1002);
    TSector* k = rel->SectorByName("K");
    TSector* v = rel->SectorByName("V");
    for (Integer i = 1; i < rel->Count(); ++i)
        ASSERT_LT(k->GetBufInteger(rel->RecordAt(i - 1)), k->GetBufInteger(rel->RecordAt(i)));
    EXPECT_EQ(k->GetBufInteger(rel->RecordAt(0)), -5);
    EXPECT_EQ(v->GetBufInteger(rel->RecordAt(0)), 100);
    EXPECT_EQ(k->GetBufInteger(rel->RecordAt(501)), 500);
    EXPECT_EQ(v->GetBufInteger(rel->RecordAt(501)), 102);
    EXPECT_EQ(k->GetBufInteger(rel->RecordAt(1001)), 2000);
    EXPECT_EQ(v->GetBufInteger(rel->RecordAt(1)), 2);
    // The set reads the result through its buffers.
    ds.First();
    EXPECT_EQ(ds.FieldByName("K")->AsInteger(), -5);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("K")->AsInteger(), 2000);
}

TEST(StaticsGroup, KeysEqualWithoutCaseShareTheirGroup) {
    // "a" and "A" are one key of a caseless key sector, whatever order the rows come in; the
    // key copied from the last row of the group stays.
    const std::vector<TSrcRow> rows = {
        {"a", 1, Variant(1.0), "x"}, {"A", 2, Variant(2.0), "y"}, {"b", 3, Variant(3.0), "z"},
        {"a", 4, Variant(4.0), "w"}, {"B", 5, Variant(5.0), "v"}, {"A", 6, Variant(6.0), "u"},
    };
    TTestStaticSet src(nullptr), ds(nullptr);
    FillSource(src, rows);
    OpenTarget(ds, {"S"});
    ds.GroupData(&src, "KEYS=K; S=SUM(G); LST=LIST(NAME)");
    EXPECT_EQ(Rows(ds, "S"), (std::vector<std::string>{"A=13", "B=8"}));
    EXPECT_EQ(Rows(ds, "LST"), (std::vector<std::string>{"A=x,y,w,u", "B=z,v"}));
}

TEST(StaticsGroup, KeyPairingAndErrors) {
    struct Case {
        const char* name;
        const char* map;
        const char* message;  // expected substring; nullptr: no error
    };
    const Case cases[] = {
        {"key without a source", "KEYS=X; S=SUM(G)", "Ключевое поле \"X\" не имеет пары"},
        {"open quote", "KEYS=K; S=SUM(G); LST='abc", "ExtractGroupMap: Незаконченная строка"},
        {"unknown source field", "KEYS=K; S=SUM(NOPE)", "NOPE"},
        {"unknown target sector", "KEYS=K; NOPE=G", "NOPE"},
        // An unpaired key sector leaves the keys: the rest still groups.
        {"unpaired key dropped", "KEYS=K;X; X=", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestStaticSet src(nullptr), ds(nullptr);
        FillSource(src, kRows);
        AddField<TStringField>(ds, "K", 10);
        AddField<TFloatField>(ds, "S");
        AddField<TStringField>(ds, "X", 10);
        AddField<TStringField>(ds, "LST", 60);
        ds.Open();
        if (!c.message) {
            ds.GroupData(&src, c.map);
            EXPECT_EQ(ds.DataList()->GetOrder(), "K");
            EXPECT_EQ(ds.RecordCount(), 2);
            continue;
        }
        try {
            ds.GroupData(&src, c.map);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.Message()).find(AnsiFromUtf8(c.message)), std::string::npos)
                << e.Message();
        }
        // The set is still usable and the source released.
        EXPECT_EQ(ds.GroupSource(), nullptr);
        EXPECT_EQ(ds.DataList()->TempBuffer, nullptr);
    }
}

TEST(StaticsGroup, ExtractGroupMapItems) {
    AnsiString text = " A = 1 ;B='x;y'; C=\"p;'q\" ;;D";
    Integer pos = 1;
    std::vector<std::string> items;
    while (pos <= Integer(text.size())) items.push_back(ExtractGroupMap(text, pos));
    EXPECT_EQ(items, (std::vector<std::string>{"A = 1", "B='x;y'", "C=\"p;'q\"", "", "D"}));
    AnsiString open = "A=\"x;y";
    pos = 1;
    EXPECT_THROW(ExtractGroupMap(open, pos), Exception);
}

TEST(StaticsGroup, UpdateStatusGoesToTheSaveList) {
    // The save list is the cached-update code's: the seam records what the map asks.
    class TStatusSet : public TTestStaticSet {
    public:
        using TTestStaticSet::TTestStaticSet;
        std::vector<std::pair<std::string, Integer>> Calls;

    protected:
        void GroupChangeUpdateStatus(Pointer Record, TUpdateStatus Status) override {
            TSector* k = DataList()->SectorByName("K");
            Calls.emplace_back(k->GetBufString(Record), Integer(Status));
        }
    };
    struct Case {
        const char* value;
        std::vector<std::pair<std::string, Integer>> calls;
    };
    // Rows: a (new), b (new), a, a, b, a; the key is copied before the status is set
    // only for a new record's later rows, so the name shows "" for a new record.
    const Case cases[] = {
        {"0", {}},
        {"2", {{"", 2}, {"", 2}, {"a", 2}, {"a", 2}, {"b", 2}, {"a", 2}}},
        {"-2", {{"", 2}, {"", 2}, {"a", 1}, {"a", 1}, {"b", 1}, {"a", 1}}},
        // Above 3 or not a number: the source row's own status (unmodified here).
        {"7", {{"", 0}, {"", 0}, {"a", 0}, {"a", 0}, {"b", 0}, {"a", 0}}},
        {"x", {{"", 0}, {"", 0}, {"a", 0}, {"a", 0}, {"b", 0}, {"a", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TTestStaticSet src(nullptr);
        TStatusSet ds(nullptr);
        FillSource(src, kRows);
        OpenTarget(ds, {"S"});
        ds.SetCachedUpdates(true);
        ds.GroupData(&src, AnsiString("KEYS=K; S=SUM(G); $updatestatus=") + c.value);
        EXPECT_EQ(ds.Calls, c.calls);
        ds.Calls.clear();
        ds.SetCachedUpdates(false);
        ds.GroupData(&src, AnsiString("KEYS=K; S=SUM(G); $updatestatus=") + c.value);
        EXPECT_TRUE(ds.Calls.empty());
    }
    // CLEAR goes through the set's Clear: the buffers let go of the records, and the set
    // shows the new groups.
    TTestStaticSet src(nullptr);
    TStatusSet ds(nullptr);
    FillSource(src, kRows);
    OpenTarget(ds, {"S"});
    for (const char* k : {"p", "q", "r"}) ds.AppendRecord({Variant(k)});
    ds.Last();
    EXPECT_EQ(ds.FieldByName("K")->AsString(), "r");
    ds.GroupData(&src, "CLEAR=1; KEYS=K; S=SUM(G)");
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("K")->AsString(), "a");
    ds.Last();
    EXPECT_EQ(ds.FieldByName("S")->AsInteger(), 7);
}

TEST(StaticsGroup, SelfData) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    AddField<TFloatField>(ds, "D");
    AddField<TStringField>(ds, "T", 20);
    ds.SetIndexFieldNames("D");
    ds.Open();
    for (Integer i = 1; i <= 4; ++i) ds.AppendRecord({Variant(i), Null, Variant("r")});
    ds.DataList()->SetOrder("D");
    // D from an expression, T from another sector (a number written as text).
    ds.GroupSelfData("D = 10 - N * 2; T = N");
    std::vector<std::string> got;
    TRelation* rel = ds.DataList();
    for (Integer i = 0; i < rel->Count(); ++i) {
        Pointer rec = rel->RecordAt(i);
        got.push_back(rel->SectorByName("N")->GetBufString(rec) + ":" +
                      rel->SectorByName("D")->GetBufString(rec) + ":" +
                      rel->SectorByName("T")->GetBufString(rec));
    }
    // A key of the order changed: the set is sorted again.
    EXPECT_EQ(got, (std::vector<std::string>{"4:2:4", "3:4:3", "2:6:2", "1:8:1"}));
    // A filter limits the records.
    ds.GroupSelfData("FILTER=N > 2; T = 'v'");
    got.clear();
    for (Integer i = 0; i < rel->Count(); ++i)
        got.push_back(rel->SectorByName("T")->GetBufString(rel->RecordAt(i)));
    EXPECT_EQ(got, (std::vector<std::string>{"v", "v", "2", "1"}));
}

}  // namespace
