// TTransporter: the rows of an IMD packet read straight from a stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/zvStm.h"
#include "data/IMDTools.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataLinks.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"

namespace {

// ID integer, NAME string(30), NOTE memo, SUM BCD; row i (from 1) has the name "name
// repeated long text" for the first three rows (so version 1 repeats it), NOTE null on even
// rows, SUM i * 1.25.
void Make(TClientDataSet& cds, Integer rows) {
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("NAME", ftString, 30);
    cds.FieldDefs()->Add("NOTE", ftMemo);
    cds.FieldDefs()->Add("SUM", ftBCD, 4);
    cds.CreateDataSet();
    for (Integer i = 1; i <= rows; ++i) {
        const AnsiString name =
            i <= 3 ? AnsiString("a long repeated name") : "Имя "_a + std::to_string(i);
        const Variant note = i % 2 ? Variant("note " + std::to_string(i)) : Variant(TVarNullTag{});
        cds.AppendRecord(
            {Variant(i), Variant(name), note, Variant::OfCurrencyRaw(Int64(i) * 12500)});
    }
}

TMemoryStream* Packet(TDataSet& ds, Word flags) {
    auto* s = new TMemoryStream();
    PackMappedData(&ds, s, "", flags);
    s->SetPosition(0);
    return s;
}

std::string Row(TDataSet& t) {
    std::string r = t.FieldByName("ID")->AsString() + "|" + t.FieldByName("NAME")->AsString() + "|";
    TField* note = t.FieldByName("NOTE");
    std::unique_ptr<TStream> b(t.CreateBlobStream(note, bmRead));
    std::string bytes(size_t(b->Size()), '\0');
    if (!bytes.empty()) b->ReadBuffer(bytes.data(), Integer(bytes.size()));
    r += note->IsNull() ? std::string("~") : bytes;
    return r + "|" + std::to_string(t.FieldByName("SUM")->AsCurrency().Raw());
}

std::string Expected(Integer i) {
    const std::string name = i <= 3 ? "a long repeated name" : "Имя "_a + std::to_string(i);
    const std::string note = i % 2 ? "note " + std::to_string(i) : "~";
    return std::to_string(i) + "|" + name + "|" + note + "|" + std::to_string(Int64(i) * 12500);
}

}  // namespace

// Each packet version, read forward, backward by re-walking, and forward again.
TEST(Transporter, NavigationPerVersion) {
    const struct {
        const char* name;
        Word flags;
        char ver;
    } cases[] = {
        {"version 0", 0, '0'}, {"version 1", imdFlagV1, '1'}, {"version 2", imdFlagV2, '2'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet src;
        Make(src, 5);
        TTransporter t(nullptr, Packet(src, c.flags), true);
        EXPECT_EQ(t.Ver(), c.ver);
        EXPECT_EQ(t.FormatId(), "TRN\xF1");
        EXPECT_FALSE(t.CanModify());
        EXPECT_EQ(t.RecordCount(), -1);
        ASSERT_EQ(t.FieldCount(), 4);
        EXPECT_TRUE(t.FieldByName("NAME")->Is<TLongStringField>());
        EXPECT_TRUE(t.FieldByName("SUM")->Is<TCurrField>());
        std::vector<std::string> rows;
        for (t.First(); !t.Eof(); t.Next()) rows.push_back(Row(t));
        ASSERT_EQ(rows.size(), 5u);
        for (Integer i = 1; i <= 5; ++i) EXPECT_EQ(rows[size_t(i - 1)], Expected(i));
        // Backward from the last row: each Prior walks again from the first row.
        std::vector<std::string> back;
        for (t.Last(); !t.Bof(); t.Prior()) back.insert(back.begin(), Row(t));
        EXPECT_EQ(back, rows);
        // Prior on the first row reports the beginning of data and stays there.
        t.First();
        t.Prior();
        EXPECT_TRUE(t.Bof());
        EXPECT_EQ(Row(t), Expected(1));
        // Prior from the third row gives the second.
        t.First();
        t.Next();
        t.Next();
        EXPECT_EQ(Row(t), Expected(3));
        t.Prior();
        EXPECT_EQ(Row(t), Expected(2));
        t.Next();
        t.Next();
        EXPECT_EQ(Row(t), Expected(4));
        EXPECT_EQ(t.Status(), ssCurrent);
    }
}

TEST(Transporter, NullsBlobsAndRawData) {
    TClientDataSet src;
    Make(src, 2);
    TTransporter t(nullptr, Packet(src, 0), true);
    t.First();
    t.Next();  // row 2: NOTE is null
    TField* note = t.FieldByName("NOTE");
    EXPECT_TRUE(note->IsNull());
    EXPECT_FALSE(t.GetFieldData(note, nullptr));
    std::unique_ptr<TStream> b(t.CreateBlobStream(note, bmRead));
    EXPECT_EQ(b->Size(), 0);
    // A currency keeps its 8 bytes.
    Int64 raw = 0;
    ASSERT_TRUE(t.GetFieldData(t.FieldByName("SUM"), &raw));
    EXPECT_EQ(raw, 25000);
    EXPECT_DOUBLE_EQ(t.FieldByName("SUM")->AsFloat(), 2.5);
    // Field number 0 is no packet field.
    TIntegerField calc(nullptr);
    EXPECT_FALSE(t.GetFieldData(&calc, nullptr));
}

TEST(Transporter, ShortStreamOpensEmpty) {
    for (const std::string& bytes : {std::string(), std::string("TRN\xF1"
                                                                "0\0\0\0",
                                                                8)}) {
        SCOPED_TRACE(bytes.size());
        auto* s = new TMemoryStream();
        if (!bytes.empty()) s->WriteBuffer(bytes.data(), Integer(bytes.size()));
        s->SetPosition(0);
        TTransporter t(nullptr, s, true);
        EXPECT_TRUE(t.Active());
        EXPECT_EQ(t.FieldCount(), 0);
        EXPECT_TRUE(t.Bof());
        EXPECT_TRUE(t.Eof());
        EXPECT_EQ(t.Status(), ssEmpty);
    }
    // Nine bytes are a header: a packet of no fields and no rows.
    auto* s = new TMemoryStream();
    s->WriteBuffer(
        "TRN\xF1"
        "0\0\0\0\0\xFF",
        10);
    s->SetPosition(0);
    TTransporter t(nullptr, s, true);
    EXPECT_TRUE(t.Eof());
}

TEST(Transporter, ParamsLegacyAndIStream) {
    TClientDataSet src;
    Make(src, 3);
    src.Params()->CreateParam(ftInteger, "YEAR", ptInput)->SetValue(Variant(2024));
    // The parameter block of a packet written with flag 2.
    TTransporter t(nullptr, Packet(src, imdFlagParams), true);
    ASSERT_EQ(t.Params()->Count(), 1);
    EXPECT_EQ(t.Params()->ParamByName("YEAR")->AsInteger(), 2024);
    t.SetParams(nullptr);
    EXPECT_EQ(t.Params()->Count(), 0);

    // A legacy packet: its rows, no parameters.
    TTransporter legacy(nullptr, Packet(src, imdFlagLegacy), true);
    EXPECT_EQ(legacy.Ver(), '-');
    std::vector<std::string> rows;
    for (legacy.First(); !legacy.Eof(); legacy.Next()) rows.push_back(Row(legacy));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], Expected(3));
    legacy.Prior();
    EXPECT_EQ(Row(legacy), Expected(2));

    // Over an IStream: the transporter owns the platform stream over it.
    TAutoStream auto_;
    PackMappedData(&src, &auto_, "", imdFlagV1);
    auto_.SetPosition(0);
    TTransporter viaCom(nullptr, auto_.Stream());
    viaCom.Last();
    EXPECT_EQ(Row(viaCom), Expected(3));
}

// A row cut short raises when it is reached; the rows before it read.
TEST(Transporter, DamagedRowRaisesWhenReached) {
    TClientDataSet src;
    Make(src, 3);
    std::unique_ptr<TMemoryStream> full(Packet(src, 0));
    auto* cut = new TMemoryStream();
    cut->WriteBuffer(full->Memory(), Integer(full->Size() - 6));
    cut->SetPosition(0);
    TTransporter t(nullptr, cut, true);
    t.First();
    EXPECT_EQ(Row(t), Expected(1));
    t.Next();
    EXPECT_EQ(Row(t), Expected(2));
    EXPECT_THROW(t.Next(), EDatabaseError);
}

TEST(Transporter, NoStreamRaises) {
    TTransporter t(nullptr);
    try {
        t.OpenStream(nullptr, false);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("Передан пустой (nil) поток с данными"_a), AnsiString::npos);
    }
    EXPECT_FALSE(t.Active());
}

// With a window of several records a row is read again out of order; a repeated text still
// takes the value of the row before it, not of the row read last.
TEST(Transporter, RepeatReadOutOfOrder) {
    TClientDataSet src;
    Make(src, 5);
    TTransporter t(nullptr, Packet(src, imdFlagV1), true);
    TDataSource source(nullptr);
    source.SetDataSet(&t);
    TDataLink link;
    link.SetBufferCount(2);
    link.SetDataSource(&source);
    t.First();
    t.Next();
    t.Next();
    t.Next();  // the window holds rows 3 and 4; row 4 was read last
    t.Prior();
    EXPECT_EQ(Row(t), Expected(3));
    t.Refresh();  // reads row 3 again
    EXPECT_EQ(Row(t), Expected(3));
    t.Next();
    EXPECT_EQ(Row(t), Expected(4));
    link.SetDataSource(nullptr);
}
