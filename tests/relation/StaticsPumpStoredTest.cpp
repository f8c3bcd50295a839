// The pump from the library's client datasets (the data server over a real embedded database):
// items read straight from the stored values of the dataset's row against the same rows read
// field by field through GetData (a dataset class that overrides GetFieldData takes that
// path), over every field type the pump handles, nulls, empty, maximal and cut texts, 1251
// text, zero bytes inside texts and rows across packets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/LocalConnection.h"
#include "data/MidasQMan.h"
#include "platform/db/ClientDataSet.h"
#include "platform/server/DataServer.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"

namespace {

const char kSelect[] =
    "SELECT ID, SM, I, BI, DB, FL, C, C4, W, D, T, TS, B, CH, S, L, BL, BB FROM P ORDER BY ID";
// Rows past the special ones, so that the rows arrive in several packets.
constexpr Integer kGenerated = 2500;

// A client dataset whose override of GetFieldData keeps the base's answer: the pump reads
// its fields one by one through GetData.
class TFieldByFieldCDS : public TCDSExt {
public:
    using TCDSExt::TCDSExt;
    bool GetFieldData(TField* Field, void* Buffer) const override {
        return TCDSExt::GetFieldData(Field, Buffer);
    }
    using TCDSExt::GetFieldData;
};

struct TPumpStoredFixture : ::testing::Test {
    TFbTestDb Fb{"stored.fdb"};
    ComPtr<IAppServer> Server;
    void SetUp() override {
        Fb.Db.ExecuteImmediate(
            "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, SM SMALLINT, I INTEGER, BI BIGINT, "
            "DB DOUBLE PRECISION, FL FLOAT, C NUMERIC(18,2), C4 NUMERIC(9,4), W NUMERIC(18,6), "
            "D DATE, T TIME, TS TIMESTAMP, B BOOLEAN, CH CHAR(5), S VARCHAR(10), L VARCHAR(60), "
            "BL BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY)");
        const char* rows[] = {
            // every value null
            "1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL, NULL, NULL",
            // the lowest values, empty texts
            "2, -32768, -2147483648, -9223372036854775807, -1.7976931348623157e308, -3.4e38, "
            "-92233720368547.75, -99999.9999, -999999999999.999999, DATE '0001-01-01', "
            "TIME '00:00:00', TIMESTAMP '0001-01-01 00:00:00', FALSE, '', '', '', '', x''",
            // the highest values, texts of the columns' whole length
            "3, 32767, 2147483647, 9223372036854775807, 1.7976931348623157e308, 3.4e38, "
            "92233720368547.75, 99999.9999, 999999999999.999999, DATE '9999-12-31', "
            "TIME '23:59:59.999', TIMESTAMP '9999-12-31 23:59:59.999', TRUE, 'abcde', "
            "'0123456789', '012345678901234567890123456789012345678901234567890123456789', "
            "'a blob text', x'00FF'",
            // zero byte inside the texts
            "4, 0, 0, 0, 0, 0, 0, 0, 0, DATE '2000-02-29', TIME '12:00:00', "
            "TIMESTAMP '2000-02-29 12:00:00', FALSE, 'a' || ASCII_CHAR(0) || 'b', "
            "'ab' || ASCII_CHAR(0) || 'cd', 'long' || ASCII_CHAR(0) || 'tail', "
            "'x' || ASCII_CHAR(0) || 'y', x'00'",
            // single characters and spaces
            "5, -1, -1, -1, -0.5, 0.25, -0.01, 0.0001, 0.000001, DATE '1899-12-30', "
            "TIME '00:00:00.0001', TIMESTAMP '1899-12-30 00:00:00', TRUE, 'x', ' ', ' x ', ' ', "
            "x'20'",
        };
        for (const char* r : rows)
            Fb.Db.ExecuteImmediate(AnsiString("INSERT INTO P VALUES (") + r + ")");
        // 1251 text, near the columns' length.
        Fb.Db.ExecuteImmediate(
            "INSERT INTO P (ID, CH, S, L, BL) VALUES (6, 'Ёжик', 'Съешь ещё', "
            "'Съешь же ещё этих мягких французских булок, да выпей же чаю', 'Ёё')"_a);
        Fb.Db.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 10; BEGIN WHILE (I < " +
            std::to_string(10 + kGenerated) +
            ") DO BEGIN INSERT INTO P (ID, SM, I, BI, DB, FL, C, C4, W, D, T, TS, B, CH, S, L) "
            "VALUES (:I, IIF(MOD(:I, 7) = 0, NULL, MOD(:I, 300) - 150), :I * 3, :I * 100000, "
            ":I / 7.0, :I / 3.0, :I * 1.25, :I / 8.0, :I / 9.0, "
            "DATEADD(MOD(:I, 5000) DAY TO DATE '1990-01-01'), "
            "DATEADD(MOD(:I, 86400) SECOND TO TIME '00:00:00'), "
            "DATEADD(:I MINUTE TO TIMESTAMP '2020-01-01 00:00:00'), MOD(:I, 2) = 0, "
            "IIF(MOD(:I, 11) = 0, NULL, 'c' || MOD(:I, 100)), 'n' || :I, "
            "IIF(MOD(:I, 13) = 0, '', 'a longer text of row number ' || :I)); "
            "I = I + 1; END END");
        Server = ComPtr<IAppServer>(new TSqlAppServer([&] {
            TFbConnectParams p;
            p.Database = Fb.Dir.File("stored.fdb");
            return p;
        }()));
    }
    void TearDown() override { Server = nullptr; }

    template <class C>
    std::unique_ptr<C> OpenSource(const char* Sql = kSelect) {
        auto c = std::make_unique<C>(nullptr);
        c->SetAppServer(Server);
        c->SetProviderName("PUMP");
        c->SetCommandText(Sql);
        c->SetUniDirectional(true);
        c->SetPacketRecords(1000);
        c->Open();
        return c;
    }
};

// The set's sectors made from the source's fields.
void DefaultFields(TTestStaticSet& Ss, TDataSet* Source) {
    Ss.SetOptions({sdoDefaultFields});
    Ss.InitFieldDefsFrom(Source->FieldDefs(), nullptr);
}

// Fields of other sizes and types than the source's: texts cut into short, fixed and long
// sectors, a long sector longer than the column, an integer into a float.
void CutFields(TTestStaticSet& Ss, TDataSet*) {
    Ss.SetOptions(Ss.Options() << sdoKeepSize);
    AddField<TIntegerField>(Ss, "ID");
    AddField<TStringField>(Ss, "CH", 2);
    AddField<TStringField>(Ss, "S", 4);
    AddField<TStringField>(Ss, "L", 20);
    AddField<TStringField>(Ss, "LL", 40);
    AddField<TStringField>(Ss, "LX", 80);
    AddField<TFloatField>(Ss, "IF");
    AddField<TLargeintField>(Ss, "BI");
    AddField<TCurrencyField>(Ss, "C");
    AddField<TFloatField>(Ss, "DB");
}
const char kCutMap[] = "LL=L,LX=L,IF=I";

// What the set holds: per record its status and per sector its present byte and value (the
// slot's bytes for fixed sectors, the text for long strings and BLOBs), then what the fields
// show walking the set.
std::vector<std::string> Contents(TStaticSet& Ss) {
    std::vector<std::string> out;
    TDataList* list = Ss.DataList();
    for (Integer i = 0; i < list->Count(); ++i) {
        Pointer rec = list->RecordAt(i);
        std::string line = "status " + std::to_string(list->GetRecordStatus(rec));
        for (TSector* s : list->SectorItems) {
            if (s->IsCalculated()) continue;
            line += " | " + s->Name + ":";
            if (s->BufIsNull(rec)) {
                line += "null";
            } else if (s->DataType == sdtLongString || s->DataType == sdtBlob) {
                AnsiString t = s->GetBufString(rec);
                line += "text " + std::to_string(t.size()) + " " + t;
            } else {
                const auto* p = static_cast<const unsigned char*>(rec) + s->Offset;
                for (Integer b = 0; b <= s->SlotSize; ++b) line += std::to_string(p[b]) + ".";
            }
        }
        out.push_back(line);
    }
    for (Ss.First(); !Ss.Eof(); Ss.Next()) {
        std::string line = "row";
        for (Integer f = 0; f < Ss.FieldCount(); ++f) {
            TField* fd = Ss.Fields()->Fields(f);
            line += " | " + fd->FieldName() + "=" + (fd->IsNull() ? "null" : fd->AsString());
        }
        out.push_back(line);
    }
    return out;
}

// Items of the pump list that read the row's stored values.
size_t StoredItems(TStaticSet& Ss, TDataSet* Source, const char* Map) {
    TStringList map;
    map.SetCommaText(Map ? Map : "");
    std::unique_ptr<TPumpList> list(Ss.InitPumpList(Source, Map ? &map : nullptr));
    size_t n = 0;
    for (const auto& info : *list) n += info->Stored ? 1 : 0;
    return n;
}

struct TPumpCase {
    const char* Name;
    void (*Fields)(TTestStaticSet&, TDataSet*);
    const char* Map;
    size_t Stored;  // items that take the stored values: every raw copy and text from a buffer
};

const TPumpCase kPumpCases[] = {
    // BL and BB are BLOBs and take their stream; the rest reads the stored values.
    {"the source's own fields", DefaultFields, nullptr, 16},
    // IF and C take a Variant (an integer and a BCD into floats); CH (a CHAR into a field
    // of another size) is not paired; the rest are raw copies and cut or long texts.
    {"cut, long and converted sectors", CutFields, kCutMap, 7},
};

}  // namespace

TEST_F(TPumpStoredFixture, StoredValuesGiveWhatGetDataGives) {
    for (const TPumpCase& c : kPumpCases) {
        SCOPED_TRACE(c.Name);
        auto fast = OpenSource<TCDSExt>();
        auto general = OpenSource<TFieldByFieldCDS>();
        TTestStaticSet a(nullptr), b(nullptr);
        c.Fields(a, fast.get());
        c.Fields(b, general.get());
        a.Open();
        b.Open();
        EXPECT_EQ(StoredItems(a, fast.get(), c.Map), c.Stored);
        EXPECT_EQ(StoredItems(b, general.get(), c.Map), 0u);
        if (c.Map) {
            a.PumpMappedData(fast.get(), AnsiString(c.Map), -1, 0);
            b.PumpMappedData(general.get(), AnsiString(c.Map), -1, 0);
        } else {
            a.PumpMappedData(fast.get(), nullptr, -1, 0);
            b.PumpMappedData(general.get(), nullptr, -1, 0);
        }
        ASSERT_EQ(a.RecordCount(), 6 + kGenerated);
        ASSERT_EQ(b.RecordCount(), 6 + kGenerated);
        const std::vector<std::string> got = Contents(a), want = Contents(b);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i;
        // Both ends of the set and the record order.
        a.First();
        EXPECT_TRUE(a.Bof());
        EXPECT_EQ(a.FieldByName("ID")->AsInteger(), 1);
        EXPECT_EQ(a.UpdateStatus(), usUnmodified);
        a.Last();
        EXPECT_TRUE(a.Eof());
        EXPECT_EQ(a.FieldByName("ID")->AsInteger(), 9 + kGenerated);
        EXPECT_FALSE(a.Modified());
    }
}

// What the pumped texts hold, read back: zero bytes end a text, cut texts keep the field's
// size, 1251 passes unchanged.
TEST_F(TPumpStoredFixture, TextsAsTheSetShowsThem) {
    auto src = OpenSource<TCDSExt>("SELECT ID, CH, S, L, I FROM P WHERE ID <= 6 ORDER BY ID");
    TTestStaticSet ss(nullptr);
    CutFields(ss, src.get());
    ss.Open();
    ss.PumpMappedData(src.get(), AnsiString(kCutMap), -1, 0);
    ASSERT_EQ(ss.RecordCount(), 6);
    const struct {
        Integer Id;
        bool Null;
        AnsiString S, L, LL, LX;
    } want[] = {
        {1, true, "", "", "", ""},
        {2, false, "", "", "", ""},
        {3, false, "0123", "01234567890123456789", "0123456789012345678901234567890123456789",
         "012345678901234567890123456789012345678901234567890123456789"},
        {4, false, "ab", "long", "long", "long"},
        {5, false, " ", " x ", " x ", " x "},
        {6, false, "Съеш"_a, "Съешь же ещё этих мя"_a, "Съешь же ещё этих мягких французских бул"_a,
         "Съешь же ещё этих мягких французских булок, да выпей же чаю"_a},
    };
    ss.First();
    for (const auto& w : want) {
        SCOPED_TRACE(w.Id);
        ASSERT_FALSE(ss.Eof());
        EXPECT_EQ(ss.FieldByName("ID")->AsInteger(), w.Id);
        const std::pair<const char*, const AnsiString*> texts[] = {
            {"S", &w.S}, {"L", &w.L}, {"LL", &w.LL}, {"LX", &w.LX}};
        for (const auto& [name, text] : texts) {
            TField* f = ss.FieldByName(name);
            if (w.Null)
                EXPECT_TRUE(f->IsNull()) << name;
            else
                EXPECT_EQ(f->AsString(), *text) << name;
        }
        ss.Next();
    }
}

// The set opened through the query manager of the data server (the library's own route)
// holds what the general path gives.
TEST_F(TPumpStoredFixture, OpenThroughTheQueryManager) {
    TMidasQueryManager qm(nullptr);
    qm.SetAppServer(Server);
    TTestStaticSet a(nullptr);
    a.SetQueryManager(&qm);
    a.SQLScript()->SetText(AnsiString("[PumpData]{") + kSelect + "}");
    a.Open();
    auto general = OpenSource<TFieldByFieldCDS>();
    TTestStaticSet b(nullptr);
    DefaultFields(b, general.get());
    b.Open();
    b.PumpMappedData(general.get(), nullptr, -1, 0);
    ASSERT_EQ(a.RecordCount(), 6 + kGenerated);
    EXPECT_EQ(Contents(a), Contents(b));
}

// A client dataset that keeps only the packet last received: the rows of earlier packets
// leave (their bookmarks with them), the rows held keep theirs, across many packets.
TEST_F(TPumpStoredFixture, UniDirectionalDropsEarlierPackets) {
    auto cds = OpenSource<TCDSExt>("SELECT ID FROM P WHERE ID >= 10 ORDER BY ID");
    cds->SetPacketRecords(1000);
    TField* id = cds->FieldByName("ID");
    cds->SetCachedUpdates(true);  // edits stay here
    std::vector<TBookmark> marks;
    Integer rows = 0;
    for (cds->First(); !cds->Eof(); cds->Next()) {
        ++rows;
        SCOPED_TRACE(rows);
        // The rows of a new packet as read, also where the previous packet's rows were
        // edited: no change, the old value is the value.
        ASSERT_EQ(id->AsInteger(), 9 + rows);
        ASSERT_EQ(cds->UpdateStatus(), usUnmodified);
        ASSERT_EQ(id->OldValue().AsInteger(), 9 + rows);
        // The first and last row of each packet are marked; the last ones edited.
        if (rows % 1000 == 1 || rows % 1000 == 0) marks.push_back(cds->GetBookmark());
        if (rows % 1000 == 0 || rows % 1000 == 999) {
            cds->Edit();
            id->SetAsInteger(-rows);
            cds->Post();
            ASSERT_EQ(cds->UpdateStatus(), usModified);
            ASSERT_EQ(id->AsInteger(), -rows);
        }
    }
    EXPECT_EQ(cds->ChangeCount(), 0);  // the last packet has 500 rows: none edited
    ASSERT_EQ(rows, kGenerated);
    // The last packet holds rows 2001..2500: marks of earlier packets are gone.
    ASSERT_EQ(marks.size(), 5u);
    for (size_t i = 0; i + 1 < marks.size(); ++i) EXPECT_FALSE(cds->BookmarkValid(marks[i])) << i;
    ASSERT_TRUE(cds->BookmarkValid(marks.back()));
    cds->GotoBookmark(marks.back());
    EXPECT_EQ(id->AsInteger(), 10 + 2000);
    cds->Last();
    TBookmark last = cds->GetBookmark();
    EXPECT_EQ(id->AsInteger(), 9 + kGenerated);
    EXPECT_EQ(cds->CompareBookmarks(marks.back(), last), -1);
    EXPECT_EQ(cds->RecordCount(), 500);
    // Emptied, the held rows' marks go too; rows added afterwards get marks of their own.
    cds->EmptyDataSet();
    EXPECT_FALSE(cds->BookmarkValid(last));
    cds->Append();
    id->SetAsInteger(-1);
    cds->Post();
    TBookmark added = cds->GetBookmark();
    EXPECT_TRUE(cds->BookmarkValid(added));
    EXPECT_FALSE(cds->BookmarkValid(last));
    EXPECT_EQ(cds->RecordCount(), 1);
    for (TBookmark m : marks) cds->FreeBookmark(m);
    cds->FreeBookmark(last);
    cds->FreeBookmark(added);
}
