// Rows entering a static dataset: fetching from real Firebird queries, the pump list's
// pairings, the field map's items, completing, re-pumping and refreshing records.
#include <gtest/gtest.h>

#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"

namespace {

// "ID:NAME;..." of the data list in list order ("-" for a null NAME).
AnsiString ListRows(TStaticSet& ss, const char* Name = "NAME") {
    // Values are read through sectors straight from the record pointers, so listing the rows walks
    // the data list and does not move the set's cursor. The multi-refresh test relies on this when
    // it checks the current ID after a call.
    TSector* id = SectorOf(ss.FieldByName("ID"));
    TSector* name = SectorOf(ss.FieldByName(Name));
    AnsiString r;
    for (Integer i = 0; i < ss.DataList()->Count(); ++i) {
        Pointer rec = ss.DataList()->RecordAt(i);
        // The separator goes in front of every entry but the first. An empty r marks the first
        // one, which works because an entry holds at least its colon. Two rows, the second with a
        // null NAME, give "1:S1;2:-".
        r += (r.empty() ? "" : ";") + IntToStr(id->GetBufInteger(rec)) + ":" +
             (name->BufIsNull(rec) ? AnsiString("-") : name->GetBufString(rec));
    }
    return r;
}

// Builds table P anew for each test, so the database must not hold P yet. Row 1 fills every column
// and row 2 leaves most of them null. V runs 0.4, 0.6, -0.6, 0, 1, on both sides of 0.5 for the
// filter cases. Qm is declared after Fb and so is destroyed before the database it refers to.
struct TPumpFixture : ::testing::Test {
    TFbTestDb Fb{"pump.fdb"};
    std::unique_ptr<TFbTestManager> Qm;
    void SetUp() override {
        Fb.Db.ExecuteImmediate(
            "create table P (ID integer not null primary key, I smallint, N integer, F double "
            "precision, "
            "C numeric(15,2), S varchar(10), L varchar(60), D timestamp, B blob sub_type text, BIG "
            "bigint, "
            "V double precision, OTHER varchar(10))");
        Fb.Db.ExecuteImmediate(
            "insert into P values (1, -7, 5, 2.5, 12.34, 'abcdefghij', 'long text beyond "
            "thirty-two "
            "characters, really', '2024-02-29 13:45:10', 'blob text that is long', 9000000000, "
            "0.4, 'o1')");
        Fb.Db.ExecuteImmediate(
            "insert into P (ID, N, S, V, OTHER) values (2, null, 'ab', 0.6, 'o2')");
        Fb.Db.ExecuteImmediate("insert into P (ID, N, S, V, OTHER) values (3, 3, 'c', -0.6, 'o3')");
        Fb.Db.ExecuteImmediate("insert into P (ID, N, S, V, OTHER) values (4, 4, 'd', 0, 'o4')");
        Fb.Db.ExecuteImmediate("insert into P (ID, N, S, V, OTHER) values (5, 5, 'e', 1, 'o5')");
        // The fixture's own statements go to the database directly, not through the manager, so
        // Qm->Log holds only what a set sends.
        Qm = std::make_unique<TFbTestManager>(Fb.Db);
    }
};

TEST_F(TPumpFixture, OpenFetchesEveryPumpSectionWithDefaultFields) {
    TTestStaticSet ss(nullptr);
    ss.SetQueryManager(Qm.get());
    // Two bodies under one ident are pumped one after the other into the same set: IDs 1 and 2
    // from the first, ID 5 from the second. The set has no fields of its own, so they are made
    // from the source's definitions.
    ss.SQLScript()->SetText(
        "[PumpData]{select ID, I, N, F, C, S, L, D, B, BIG from P where ID <= 2 order by ID}"
        "{select ID, I, N, F, C, S, L, D, B, BIG from P where ID = 5}");
    ss.Open();
    // The first section opened the source once for the definitions and was pumped from there.
    ASSERT_EQ(Qm->Log.size(), 2u);
    // The source is shared through the manager, so it must be closed again once the last section
    // is pumped.
    EXPECT_FALSE(Qm->GetSource()->Active());
    EXPECT_EQ(ss.RecordCount(), 3);
    EXPECT_EQ(ss.FieldByName("ID")->DataType(), ftAutoInc);
    ss.First();
    EXPECT_EQ(ss.FieldByName("I")->AsInteger(), -7);
    EXPECT_EQ(ss.FieldByName("N")->AsInteger(), 5);
    EXPECT_DOUBLE_EQ(ss.FieldByName("F")->AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(ss.FieldByName("C")->AsFloat(), 12.34);
    EXPECT_EQ(ss.FieldByName("S")->AsString(), "abcdefghij");
    EXPECT_EQ(ss.FieldByName("L")->AsString(), "long text beyond thirty-two characters, really");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", ss.FieldByName("D")->AsDateTime()),
              "2024-02-29 13:45:10");
    // BLOB values are read through their sectors (the set's BLOB streams are its storage code's).
    EXPECT_EQ(SectorOf(ss.FieldByName("B"))->GetBufString(ss.GetDataBuffer()),
              "blob text that is long");
    // 9000000000 is above the 32-bit range, so a pump that went through a 32-bit integer would
    // show here.
    EXPECT_EQ(ss.FieldByName("BIG")->AsLargeInt(), 9000000000LL);
    // Pumped values are the stored state: unmodified, no value marked as written.
    EXPECT_EQ(ss.GetDataStatus(), rsCreated);
    EXPECT_FALSE(SectorOf(ss.FieldByName("N"))->GetBufStatus(ss.GetDataBuffer(), ssModified));
    // Row 2 has neither N nor B. Both the plain sector and the BLOB sector must report null, not 0
    // or an empty text.
    ss.Next();
    EXPECT_TRUE(ss.FieldByName("N")->IsNull());
    EXPECT_TRUE(SectorOf(ss.FieldByName("B"))->BufIsNull(ss.GetDataBuffer()));
    EXPECT_EQ(ss.FieldByName("S")->AsString(), "ab");
    ss.Next();
    EXPECT_EQ(ss.FieldByName("ID")->AsInteger(), 5);
}

// A [GroupData] section groups the pumped rows while the set opens.
// Opening with a query source: a lookup set reading through the same source opens first,
// and the set's own fields take the Origin of the source's fields.
TEST_F(TPumpFixture, OpenTakesOriginsAndOpensLookupSetsFirst) {
    // Must be set before the open, because the fields take their origins while the set opens. The
    // expected "P.ID" is this table name joined to the field name.
    static_cast<TFbSourceSet*>(Qm->GetSource())->OriginTable = "P";
    // Declared before ss, so it outlives the set whose lookup field points to it. The test never
    // opens it itself.
    TTestStaticSet others(nullptr);
    others.SetQueryManager(Qm.get());
    others.SQLScript()->SetText("[PumpData]{select ID, OTHER from P order by ID}");
    TTestStaticSet ss(nullptr);
    ss.SetQueryManager(Qm.get());
    ss.SQLScript()->SetText("[PumpData]{select ID, S from P where ID <= 3 order by ID}");
    AddField<TIntegerField>(ss, "ID");
    AddField<TStringField>(ss, "S", 10);
    TField* look = AddField<TStringField>(ss, "OTHERNAME", 10, fkLookup);
    // The lookup takes ID of the current row, finds the row of the other set with the same ID and
    // shows its OTHER. On the last row, ID 3, this gives "o3".
    look->SetLookupDataSet(&others);
    look->SetKeyFields("ID");
    look->SetLookupKeyFields("ID");
    look->SetLookupResultField("OTHER");
    // Without this check the later one could pass for a set that was already open.
    ASSERT_FALSE(others.Active());
    ss.Open();
    EXPECT_TRUE(others.Active());
    EXPECT_EQ(others.RecordCount(), 5);
    EXPECT_EQ(ss.FieldByName("ID")->Origin(), "P.ID");
    EXPECT_EQ(ss.FieldByName("S")->Origin(), "P.S");
    // The lookup field has no column in the source, so it must get no origin.
    EXPECT_EQ(look->Origin(), "");
    ASSERT_EQ(ss.RecordCount(), 3);
    ss.Last();
    EXPECT_EQ(look->AsString(), "o3");
}

// The non-null rows have N = 5, 3, 4, 5 for IDs 1, 3, 4, 5. Grouped by N, the two rows with 5
// become one with CNT 2 and TOTAL 1 + 5 = 6, and the others keep a count of 1.
TEST_F(TPumpFixture, GroupSectionGroupsAtOpen) {
    TTestStaticSet ss(nullptr);
    // The set has no ID field although the section selects ID: that column is there only to feed
    // SUM(ID).
    AddField<TIntegerField>(ss, "N");
    AddField<TIntegerField>(ss, "CNT");
    AddField<TIntegerField>(ss, "TOTAL");
    ss.SetQueryManager(Qm.get());
    ss.SQLScript()->SetText(
        "[PumpData]{select N, ID from P where N is not null}"
        "[GroupData]{KEYS=N; N=N; CNT=COUNT(*); TOTAL=SUM(ID)}");
    // The select has no order by, so the index is what makes the row order in the final comparison
    // predictable.
    ss.SetIndexFieldNames("N");
    ss.Open();
    EXPECT_TRUE(ss.Active());
    std::vector<std::string> rows;
    for (ss.First(); !ss.Eof(); ss.Next())
        rows.push_back(ss.FieldByName("N")->AsString() + ":" + ss.FieldByName("CNT")->AsString() +
                       ":" + ss.FieldByName("TOTAL")->AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"3:1:3", "4:1:4", "5:2:6"}));
}

// Persistent fields of other types and sizes than the source's.
struct TPairSet : TTestStaticSet {
    TPairSet() : TTestStaticSet(nullptr) {
        // The option is added to those already set. The test needs S to stay at its declared size
        // 4 although the source column is varchar(10).
        SetOptions(Options() << sdoKeepSize);
        AddField<TIntegerField>(*this, "ID");
        AddField<TIntegerField>(*this, "N");
        AddField<TIntegerField>(*this, "I");
        AddField<TFloatField>(*this, "F");
        AddField<TCurrencyField>(*this, "C");
        AddField<TStringField>(*this, "S", 4);
        AddField<TStringField>(*this, "L", 60);
        AddField<TDateTimeField>(*this, "D");
        AddField<TMemoField>(*this, "B");
        // BS, NS, SB and X have no source column of their own name. They are filled only because
        // the [MapData] lines name a source for each.
        AddField<TStringField>(*this, "BS", 8);
        AddField<TLargeintField>(*this, "BIG");
        AddField<TStringField>(*this, "NS", 20);
        AddField<TMemoField>(*this, "SB");
        AddField<TIntegerField>(*this, "X");
    }
};

TEST_F(TPumpFixture, EveryPairingKindWithTruncation) {
    TPairSet ss;
    ss.SetQueryManager(Qm.get());
    // A map line reads target=source, one per line. NS takes an integer as text, BS a BLOB as a
    // short string, SB a string as a memo, and X asks for a text in an integer, which has no
    // pairing.
    ss.SQLScript()->SetText(
        "[PumpData]{select ID, I, N, F, C, S, L, D, B, BIG from P order by ID}"
        "[MapData]{BS=B\r\nNS=N\r\nSB=S\r\nX=S}");
    ss.Open();
    ASSERT_EQ(ss.RecordCount(), 5);

    // The pump list of the same source, sector by sector.
    ASSERT_TRUE(Qm->OpenQuery("select ID, I, N, F, C, S, L, D, B, BIG from P order by ID"));
    TStringList map;
    map.SetText("BS=B\r\nNS=N\r\nSB=S\r\nX=S");
    // The list belongs to the caller, and the unique_ptr frees it. It is built from the fields of
    // the open source and must get the same map as the section, or the pairings would not be those
    // the set used.
    std::unique_ptr<TPumpList> list(ss.InitPumpList(Qm->GetSource(), &map));
    // Equal storage is copied raw, as for N, while a smallint into an integer (I) or a numeric
    // into a currency (C) goes by value and counts as converted. Strings use their own kind, with
    // Truncate set only where the source is longer: S is 10 into 4, L is 60 into 60.
    struct {
        const char* Sector;
        TPumpKind Kind;
        bool Converted, Truncate;
    } expected[] = {
        {"ID", pkRaw, false, false},    {"N", pkRaw, false, false},   {"I", pkValue, true, false},
        {"F", pkRaw, false, false},     {"C", pkValue, true, false},  {"S", pkSetData, false, true},
        {"L", pkSetData, false, false}, {"D", pkRaw, false, false},   {"B", pkBlob, false, false},
        {"BS", pkBlob, true, false},    {"BIG", pkRaw, false, false}, {"NS", pkValue, true, false},
        {"SB", pkValue, true, false},
    };
    // Has to stop the test on a mismatch, since the loop indexes expected by the size of the list.
    // There are 14 fields and 13 pairings.
    ASSERT_EQ(list->size(), std::size(expected));  // X (a text into an integer) is left out
    for (size_t i = 0; i < list->size(); ++i) {
        SCOPED_TRACE(expected[i].Sector);
        EXPECT_EQ((*list)[i]->Sector->Name, expected[i].Sector);
        EXPECT_EQ((*list)[i]->Kind, expected[i].Kind);
        EXPECT_EQ((*list)[i]->Converted, expected[i].Converted);
        EXPECT_EQ((*list)[i]->Truncate, expected[i].Truncate);
    }
    Qm->GetSource()->Close();

    ss.First();
    EXPECT_EQ(ss.FieldByName("I")->AsInteger(), -7);
    EXPECT_EQ(ss.FieldByName("C")->AsFloat(), 12.34);
    // Cut so that the text and its NUL fit the sector: 4 characters of a size-4 field.
    EXPECT_EQ(ss.FieldByName("S")->AsString(), "abcd");
    // A BLOB into a string sector: up to the sector size, the last character giving way to the NUL.
    EXPECT_EQ(ss.FieldByName("BS")->AsString(), "blob tex");
    EXPECT_EQ(ss.FieldByName("NS")->AsString(), "5");
    EXPECT_EQ(SectorOf(ss.FieldByName("SB"))->GetBufString(ss.GetDataBuffer()), "abcdefghij");
    // X got no pairing, so its sector was never written and still reads as null.
    EXPECT_TRUE(ss.FieldByName("X")->IsNull());
    EXPECT_EQ(SectorOf(ss.FieldByName("B"))->GetBufString(ss.GetDataBuffer()),
              "blob text that is long");
    ss.Next();
    // Shorter than the sector: kept whole; nulls stay null in converted pairs too.
    EXPECT_EQ(ss.FieldByName("S")->AsString(), "ab");
    EXPECT_TRUE(ss.FieldByName("NS")->IsNull());
    EXPECT_TRUE(ss.FieldByName("BS")->IsNull());
}

// A set of ID and NAME filled from a source dataset of its own.
struct TMapSet : TTestStaticSet {
    // Pairs of ID and status, in the order in which the pump hands records to the save list.
    std::vector<std::pair<Integer, Byte>> Cached;
    TMapSet() : TTestStaticSet(nullptr) {
        AddField<TIntegerField>(*this, "ID");
        AddField<TStringField>(*this, "NAME", 10);
        // Opened without a query manager, so the set starts empty and its rows come only from the
        // pump calls of the test.
        Open();
    }

protected:
    // Takes the place of the real save list: the inherited method is not called, so a record is
    // only noted here and no pending update is stored.
    void WriteRecordCache(Pointer Record, Byte Status) override {
        // The ID is read from the record passed in, which need not be the one under the cursor
        // during a pump.
        Cached.push_back({SectorOf(FieldByName("ID"))->GetBufInteger(Record), Status});
    }
};

// One pump call and its result. Map may be null for a pump without a map, Count is -1 when the
// argument sets no limit, and Rows has the format of ListRows.
struct TMapCase {
    const char* Name;
    const char* Map;  // comma text
    Integer Count;
    Integer StartRow;  // rows to skip on the source before a counted pump
    const char* Rows;
};

// The two ways to give a count start at different rows. With $count=2 in the map the source stands
// on row 4, yet rows 1 and 2 are pumped. With 2 as the argument the pump starts where the source
// stands, on row 3, and gives 3 and 4. $filter=V keeps V of 0.6, -0.6 and 1, which are IDs 2, 3
// and 5.
const TMapCase kMapCases[] = {
    {"no map: every row, fields by name", nullptr, -1, 0, "1:S1;2:S2;3:S3;4:S4;5:S5"},
    {"renamed", "NAME=OTHER", -1, 0, "1:o1;2:o2;3:o3;4:o4;5:o5"},
    {"$count from the first row", "$count=2", -1, 3, "1:S1;2:S2"},
    {"$count not a number: all", "$count=x", -1, 0, "1:S1;2:S2;3:S3;4:S4;5:S5"},
    {"a count from the current row", nullptr, 2, 2, "3:S3;4:S4"},
    {"a count of 0", nullptr, 0, 0, ""},
    {"$filter beyond 0.5 either way", "$filter=V", -1, 0, "2:S2;3:S3;5:S5"},
    {"$default=0 pumps only listed sectors", "$default=0,ID=ID", -1, 0, "1:-;2:-;3:-;4:-;5:-"},
    {"* names the default source", "ID=ID,*=OTHER", -1, 0, "1:o1;2:o2;3:o3;4:o4;5:o5"},
    {"* without a value acts as $default=0", "ID=ID,*=", -1, 0, "1:-;2:-;3:-;4:-;5:-"},
};

TEST_F(TPumpFixture, MapItems) {
    for (const TMapCase& c : kMapCases) {
        SCOPED_TRACE(c.Name);
        // A new set and source per case, so neither pumped rows nor a source position carry over
        // to the next one.
        TMapSet ss;
        TFbSourceSet src(Fb.Db);
        // NAME is computed as "S1", "S2" and so on, while OTHER holds "o1", "o2". The first letter
        // in a result therefore tells which column was pumped.
        src.Sql = "select ID, 'S' || ID as NAME, OTHER, V from P order by ID";
        src.Open();
        // The open source stands on row 1, so a StartRow of 2 leaves it on ID 3.
        for (Integer i = 0; i < c.StartRow; ++i) src.Next();
        // A null Map has to reach the call as nullptr. An AnsiString must not be built from it.
        if (c.Map)
            ss.PumpMappedData(&src, AnsiString(c.Map), c.Count, 0);
        else
            ss.PumpMappedData(&src, nullptr, c.Count, 0);
        EXPECT_EQ(ListRows(ss), c.Rows);
        // The pump source is known only while a pump runs. Left set, it would point to src after
        // src is destroyed at the end of this pass.
        EXPECT_EQ(ss.PumpSource(), nullptr);
    }
}

TEST_F(TPumpFixture, ComingRecordAndFilterBothDecide) {
    TMapSet ss;
    TFbSourceSet src(Fb.Db);
    src.Sql = "select ID, OTHER as NAME, V from P order by ID";
    src.Open();
    Integer asked = 0;
    // The filter passes IDs 2, 3 and 5, and this handler then refuses 3, which leaves 2 and 5. A
    // row needs the consent of both.
    ss.OnComingRecord = [&](TStaticSet*, TDataSet* Source) {
        ++asked;
        return Source->FieldByName("ID")->AsInteger() != 3;
    };
    std::vector<Integer> pumped;
    // Index and ID are packed into one number: 102 is index 1 with ID 2, and 205 is index 2 with
    // ID 5. Index thus starts at 1 and counts rows taken in, so the refused ID 3 uses up no
    // number, while Count is the 5 rows of the source.
    ss.OnPumpRecord = [&](TDataSet* Sender, Integer Index, Integer Count) {
        EXPECT_EQ(Count, 5);
        pumped.push_back(Index * 100 + Sender->FieldByName("ID")->AsInteger());
    };
    ss.PumpMappedData(&src, AnsiString("$filter=V"), -1, 0);
    EXPECT_EQ(ListRows(ss), "2:o2;5:o5");
    EXPECT_EQ(asked, 3);  // asked only for the rows the filter accepted
    EXPECT_EQ(pumped, (std::vector<Integer>{102, 205}));
    // The previous handler is back, also after a filter that does not compile.
    ASSERT_TRUE(bool(ss.OnComingRecord));
    // NOPE is not a field of the source, so the filter expression fails and the pump ends with an
    // exception. The handler must be put back on this path as well.
    EXPECT_ANY_THROW(ss.PumpMappedData(&src, AnsiString("$filter=NOPE > 1"), -1, 0));
    asked = 0;
    // With no map there is no filter in front, so the handler is asked about all five rows.
    ss.PumpMappedData(&src, nullptr, -1, 0);
    EXPECT_EQ(asked, 5);
    // A set never pumps itself.
    EXPECT_THROW(ss.PumpData(&ss, 0), EDatabaseError);
}

TEST_F(TPumpFixture, UpdateStatusEntersTheSaveList) {
    // The number given as update status is not the byte that is recorded: 1 becomes 4, 2 stays 2
    // and 3 becomes 8.
    struct {
        const char* Name;
        bool Cached;
        const char* Map;
        Integer UpdateStatus;
        Byte Expected;  // 0: nothing entered
    } cases[] = {
        {"argument 2: pending inserts", true, nullptr, 2, 2},
        {"$updatestatus=1: modified", true, "$updatestatus=1", 0, 4},
        {"$updatestatus=3: deleted", true, "$updatestatus=3", 0, 8},
        {"the argument wins over the map", true, "$updatestatus=3", 2, 2},
        {"empty: the rows' own status (unmodified here)", true, "$updatestatus=", 0, 0},
        {"without cached updates nothing", false, "$updatestatus=2", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMapSet ss;
        // Has to be switched before the pump, as it decides whether the pumped rows enter the save
        // list at all.
        ss.SetCachedUpdates(c.Cached);
        TFbSourceSet src(Fb.Db);
        src.Sql = "select ID, OTHER as NAME from P where ID <= 2 order by ID";
        src.Open();
        if (c.Map)
            ss.PumpMappedData(&src, AnsiString(c.Map), -1, c.UpdateStatus);
        else
            ss.PumpData(&src, c.UpdateStatus);
        // The rows arrive in every case. The update status affects only what is noted for saving.
        EXPECT_EQ(ss.DataList()->Count(), 2);
        if (c.Expected)
            EXPECT_EQ(ss.Cached,
                      (std::vector<std::pair<Integer, Byte>>{{1, c.Expected}, {2, c.Expected}}));
        else
            EXPECT_TRUE(ss.Cached.empty());
    }
}

// ---- refreshing ---------------------------------------------------------------------------

struct TRefreshFixture : ::testing::Test {
    TFbTestDb Fb{"refresh.fdb"};
    std::unique_ptr<TFbTestManager> Qm;
    // Declared last, so it is destroyed first, while the manager and the database it is linked to
    // still exist.
    TTestStaticSet Ss{nullptr};
    void SetUp() override {
        Fb.Db.ExecuteImmediate(
            "create table R (ID integer not null primary key, NAME varchar(10))");
        // One server-side block inserts 'n1' to 'n250'. The number is chosen so that batches of
        // 100 leave a partial last one of 50.
        Fb.Db.ExecuteImmediate(
            "execute block as declare i integer = 1; begin while (i <= 250) do begin "
            "insert into R values (:i, 'n' || :i); i = i + 1; end end");
        Qm = std::make_unique<TFbTestManager>(Fb.Db);
        Ss.SetQueryManager(Qm.get());
    }
    // Refresh is placed between the braces as it stands, so its own braces would have to balance.
    // The first literal is made an AnsiString because two char pointers cannot be added.
    void OpenWith(const char* Refresh) {
        Ss.SQLScript()->SetText(
            AnsiString("[PumpData]{select ID, NAME from R order by ID}[RefreshData]{") + Refresh +
            "}");
        Ss.Open();
    }
};

TEST_F(TRefreshFixture, MultiRefreshInBatchesDropsWhatTheServerLost) {
    Ss.SetOptions(Ss.Options() << sdoMultiRefresh);
    OpenWith("select ID, NAME from R where ID in @_MultiID");
    ASSERT_EQ(Ss.RecordCount(), 250);
    // A new row of the user's, never written: it stays as it is.
    Ss.Append();
    Ss.FieldByName("ID")->SetAsInteger(1000);
    Ss.FieldByName("NAME")->SetAsString("mine");
    Ss.Post();
    // The refresh goes by this status when it leaves the record out. ID 1000 is unknown to the
    // server, so asking for it would make the row look deleted there.
    Ss.SetDataStatus(usmInserted);
    for (Ss.First(); !Ss.Eof(); Ss.Next()) EXPECT_GT(Ss.RefreshMark(true), 0);
    EXPECT_EQ(Ss.RefreshMarkCount(), 251);
    Fb.Db.ExecuteImmediate("update R set NAME = 'm' || ID");
    // The deleted IDs lie on batch edges: 1 and 100 are the first and last of batch one, 101 is
    // the first of batch two and 250 the last of batch three. A slip of one at a boundary would
    // leave or lose one of them.
    Fb.Db.ExecuteImmediate("delete from R where ID in (1, 100, 101, 250)");
    // The cursor is put behind a row about to vanish. Dropping ID 1 shifts every position by one,
    // and the set must still stand on ID 2 afterwards.
    Ss.First();
    Ss.Next();  // on ID 2
    Qm->Log.clear();
    Ss.RefreshRecord(true);

    // Stops the test on another count, since the entries are indexed below. 250 IDs in batches of
    // 100 make three statements.
    ASSERT_EQ(Qm->Log.size(), 3u);
    // Counts the commas from " in (" onwards and adds one, so the comma in the select list does
    // not count. A list of 100 IDs has 99 commas.
    auto idsIn = [](const AnsiString& s) {
        const AnsiString list = s.substr(s.find(" in ("));
        return Integer(std::count(list.begin(), list.end(), ',')) + 1;
    };
    EXPECT_EQ(idsIn(Qm->Log[0]), 100);
    EXPECT_EQ(idsIn(Qm->Log[1]), 100);
    EXPECT_EQ(idsIn(Qm->Log[2]), 50);
    EXPECT_NE(Qm->Log[0].find("in (1,2,3,"), AnsiString::npos);
    EXPECT_NE(Qm->Log[2].find(",250)"), AnsiString::npos);
    // The marks and the macro that carried the IDs are used up by the refresh. If they stayed, the
    // next refresh would ask for the same records again.
    EXPECT_EQ(Ss.RefreshMarkCount(), 0);
    EXPECT_TRUE(Ss.Macroses()->Values("_MultiID").empty());
    // 250 rows from the server plus the user's own make 251, less the 4 deleted ones.
    EXPECT_EQ(Ss.RecordCount(), 247);
    const AnsiString rows = ListRows(Ss);
    EXPECT_EQ(rows.substr(0, 10), "2:m2;3:m3;");
    EXPECT_EQ(rows.find(";100:"), AnsiString::npos);
    EXPECT_NE(rows.find(";1000:mine"), AnsiString::npos);
    // Still on ID 2; every buffer shows a live record.
    EXPECT_EQ(Ss.FieldByName("ID")->AsInteger(), 2);
    Integer seen = 0;
    for (Ss.First(); !Ss.Eof(); Ss.Next()) ++seen;
    EXPECT_EQ(seen, 247);
}

// Without sdoMultiRefresh each marked record gets its own statement, with its ID bound through
// ~ID.
TEST_F(TRefreshFixture, MarkedRefreshOneByOneWithoutTheOption) {
    OpenWith("select ID, NAME from R where ID = ~ID");
    Ss.First();
    Ss.RefreshMark(true);
    Ss.Next();
    Ss.RefreshMark(true);
    // Takes the mark off ID 2 again. Only 1 and 3 stay marked, and the order of the log shows they
    // are handled in list order.
    Ss.RefreshMark(false);
    Ss.Next();
    Ss.RefreshMark(true);
    EXPECT_EQ(Ss.RefreshMarkCount(), 2);
    Fb.Db.ExecuteImmediate("update R set NAME = 'x' || ID");
    Fb.Db.ExecuteImmediate("delete from R where ID = 3");
    Qm->Log.clear();
    Ss.RefreshRecord(true);
    // A log entry is the statement with ? for each parameter, then a bar and the bound values.
    EXPECT_EQ(Qm->Log, (std::vector<AnsiString>{"select ID, NAME from R where ID = ? | 1",
                                                "select ID, NAME from R where ID = ? | 3"}));
    // ID 2 keeps "n2" although the server has 'x2', because it was not marked. ID 3 is gone from
    // the server and so from the set.
    EXPECT_EQ(ListRows(Ss).substr(0, 12), "1:x1;2:n2;4:");
}

TEST_F(TRefreshFixture, SingleRefresh) {
    OpenWith("select ID, NAME from R where ID = ~ID");
    Ss.First();
    Ss.Next();
    Fb.Db.ExecuteImmediate("update R set NAME = 'new' where ID = 2");
    Integer changed = 0;
    // Set only now, so the open and the moves before it are not counted. One refresh must report
    // exactly one change.
    Ss.OnDataChanged = [&](TDataSet*) { ++changed; };
    Ss.RefreshRecord(true);
    EXPECT_EQ(Ss.FieldByName("NAME")->AsString(), "new");
    // A refreshed record still counts as stored state. Were it marked modified, the server's own
    // values could be taken for an edit by the user.
    EXPECT_EQ(Ss.GetDataStatus(), rsCreated);
    EXPECT_EQ(changed, 1);
    // Gone on the server: gone from the set, the cursor on a live record.
    Fb.Db.ExecuteImmediate("delete from R where ID = 2");
    Ss.RefreshRecord(true);
    EXPECT_EQ(Ss.RecordCount(), 249);
    EXPECT_EQ(ListRows(Ss).substr(0, 10), "1:n1;3:n3;");
    EXPECT_FALSE(Ss.FieldByName("ID")->IsNull());
    // A pending insert is not asked for.
    Ss.Append();
    Ss.FieldByName("ID")->SetAsInteger(2000);
    Ss.Post();
    Ss.SetDataStatus(usmInserted);
    Qm->Log.clear();
    Ss.RefreshRecord(true);
    // An empty log proves that the pending insert was skipped before any statement was sent, and
    // the next check that its values were kept.
    EXPECT_TRUE(Qm->Log.empty());
    EXPECT_EQ(Ss.FieldByName("ID")->AsInteger(), 2000);
}

TEST_F(TRefreshFixture, AutoFetchAndRepump) {
    Ss.SetOptions(Ss.Options() << sdoAutoFetch);
    // The pump leaves NAME null on purpose. A name such as "n2" can then come only from
    // [RefreshData], and one with "!" only from [RepumpData].
    Ss.SQLScript()->SetText(
        "[PumpData]{select ID, cast(null as varchar(10)) as NAME from R where ID <= 3 order by ID}"
        "[RefreshData]{select ID, NAME from R where ID = ~ID}"
        "[RepumpData]{select ID, NAME || '!' as NAME from R where ID = ~ID}");
    Ss.Open();
    // Only the record read into the buffer at open was completed.
    EXPECT_EQ(ListRows(Ss), "1:n1;2:-;3:-");
    // The body is empty because moving the cursor is what counts: a move reads the record into a
    // buffer, and that triggers the completion.
    for (Ss.First(); !Ss.Eof(); Ss.Next()) {
    }
    // Each record read into a buffer was completed once.
    EXPECT_EQ(ListRows(Ss), "1:n1;2:n2;3:n3");
    const size_t sent = Qm->Log.size();
    // One pump statement and one refresh for each of the three records. ID 1 was completed at open
    // and is not asked for again by the loop.
    EXPECT_EQ(sent, 1u + 3u);
    Pointer rec = Ss.DataList()->RecordAt(1);
    // Bit 0x10 in the record's status says it has been fetched. With the bit set, FetchRecord
    // returns false and sends nothing.
    EXPECT_TRUE(Ss.DataList()->GetRecordStatus(rec) & 0x10);
    EXPECT_FALSE(Ss.FetchRecord(rec));
    // Walking back reads the records into buffers again, and the unchanged log size shows that
    // none is fetched twice.
    for (Ss.Last(); !Ss.Bof(); Ss.Prior()) {
    }
    EXPECT_EQ(Qm->Log.size(), sent);
    // Re-pump reads the written record again, without the fetched bit's shortcut.
    Ss.RepumpRecord(rec);
    // Only ID 2, the record handed over, has the "!" of the re-pump query. Its neighbours keep the
    // names from the refresh.
    EXPECT_EQ(ListRows(Ss), "1:n1;2:n2!;3:n3");
    EXPECT_EQ(Qm->Log.back(), "select ID, NAME || '!' as NAME from R where ID = ? | 2");
    EXPECT_FALSE(Qm->GetSource()->Active());
}

}  // namespace
