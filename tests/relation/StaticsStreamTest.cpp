// The set stream: golden streams built by hand from the stream layout (with and without
// changes, legacy), damaged streams, files, the information block and the BLOB stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "StaticsTestSupport.h"
#include "platform/classes/Streams.h"

namespace {

// ---- a byte builder for streams written by hand --------------------------------------------

struct TBytes {
    std::string b;
    TBytes& i32(Integer v) {
        for (int i = 0; i < 4; ++i) b += char(uint32_t(v) >> (8 * i));
        return *this;
    }
    TBytes& u16(Word v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
        return *this;
    }
    TBytes& u8(Byte v) {
        b += char(v);
        return *this;
    }
    TBytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
    // A fixed field of n bytes: the text, then zeros.
    TBytes& fixed(const std::string& s, size_t n) {
        std::string f = s;
        f.resize(n, '\0');
        b += f;
        return *this;
    }
};

struct TSectorSpec {
    const char* Name;
    Integer Size;
    Word Type;
    Word Flags;
};

// One stored value: a fixed text, an integer, or a long string (VarData); null = absent.
struct TValue {
    enum { kInt, kText, kLong } Kind;
    Integer Int = 0;
    std::string Text;
    bool Null = false;
};
TValue I(Integer v) {
    return {TValue::kInt, v, {}, false};
}
TValue S(const std::string& v) {
    return {TValue::kText, 0, v, false};
}
TValue L(const std::string& v) {
    return {TValue::kLong, 0, v, false};
}
TValue NullOf(decltype(TValue::kInt) k) {
    return {k, 0, {}, true};
}

struct TRecordSpec {
    Integer ID;
    Byte Status;
    std::vector<TValue> Values;
};

// A relation stream of the relation file format: header, Information, SectorInfo,
// ConstData and, with long strings, VarData. Slots on the wire: Size bytes, 4 for a long
// string (its handle, written as 0).
std::string RelationStream(Integer LastID, const std::string& Info,
                           const std::vector<TSectorSpec>& Sectors,
                           const std::vector<TRecordSpec>& Records) {
    TBytes t;
    t.i32(0x01717E25).i32(16).i32(0x30000).i32(0x30000).i32(LastID);
    t.i32(Integer(4 + Info.size())).i32(1).i32(0).i32(Integer(Info.size())).raw(Info);
    Integer infoSize = 4;
    for (const auto& s : Sectors) infoSize += 16 + Integer(std::strlen(s.Name));
    t.i32(infoSize).i32(2).i32(4).i32(Integer(Sectors.size()));
    Integer recSize = 5;
    bool hasLong = false;
    for (const auto& s : Sectors) {
        t.i32(Integer(std::strlen(s.Name)))
            .raw(s.Name)
            .i32(12)
            .i32(s.Size)
            .u16(s.Type)
            .u16(s.Flags);
        bool isLong = (s.Type & 0x4000) != 0;
        hasLong = hasLong || isLong;
        recSize += (isLong ? 4 : s.Size) + 1;
    }
    t.i32(8 + Integer(Records.size()) * recSize)
        .i32(3)
        .i32(8)
        .i32(Integer(Records.size()))
        .i32(recSize);
    for (const auto& r : Records) {
        for (size_t i = 0; i < Sectors.size(); ++i) {
            const TValue& v = r.Values[i];
            if (Sectors[i].Type & 0x4000)
                t.i32(0);
            else if (v.Kind == TValue::kInt)
                t.i32(v.Null ? 0 : v.Int);
            else
                t.fixed(v.Null ? "" : v.Text, size_t(Sectors[i].Size));
            t.u8(v.Null ? 0 : 1);
        }
        t.i32(r.ID).u8(r.Status);
    }
    if (hasLong) {
        TBytes var;
        for (const auto& r : Records)
            for (size_t i = 0; i < Sectors.size(); ++i) {
                if (!(Sectors[i].Type & 0x4000)) continue;
                const TValue& v = r.Values[i];
                if (v.Null)
                    var.i32(0);
                else
                    var.i32(Integer(v.Text.size() + 1)).raw(v.Text).u8(0);
            }
        t.i32(Integer(var.b.size())).i32(4).i32(0).raw(var.b);
    }
    return t.b;
}

std::string Info(Integer KeyCounter, Integer Flags, Integer CurrentID) {
    return TBytes().i32(KeyCounter).i32(Flags).i32(CurrentID).b;
}

// The set's layout: N integer, NAME string(20), MEMO string(40) (a long string).
const std::vector<TSectorSpec> kSectors = {
    {"N", 4, 3, 0}, {"NAME", 21, 0x100, 2}, {"MEMO", 41, 0x4100, 2}};
const std::vector<TSectorSpec> kCacheSectors = {
    {"KeyID", 4, 3, 0}, {"Index", 4, 3, 0}, {"Status", 4, 3, 0}, {"Skip", 4, 3, 0}};

// A set whose save list is a plain vector: what the stream code reads and writes.
class TChangeSet : public TTestStaticSet {
public:
    using TTestStaticSet::TTestStaticSet;
    std::vector<TStreamChange> Changes;
    ~TChangeSet() override { DropChanges(); }
    void DropChanges() {
        for (auto& c : Changes)
            if (c.Pocket && DataList()) DataList()->DoneRecord(c.Pocket);
        Changes.clear();
    }
    // Enters the current record's former copy as a change.
    void AddChange(Byte Status, bool Skip = false) {
        Pointer rec = GetDataBuffer();
        Changes.push_back({DataList()->GetRecordID(rec), Status == 8 ? nullptr : rec,
                           GetRecordIndex(), Status, DataList()->CopyRecord(rec, true), Skip});
    }
    Integer Cancels = 0;

protected:
    std::vector<TStreamChange> StreamChanges() override { return Changes; }
    void AddStreamChange(const TStreamChange& Change) override { Changes.push_back(Change); }
    void CancelStreamChanges() override {
        ++Cancels;
        DropChanges();
    }
    bool StreamSaveListReady() const override { return true; }
    void InternalClose() override {
        DropChanges();
        TTestStaticSet::InternalClose();
    }
};

void OpenLayout(TStaticSet& ds) {
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    AddField<TStringField>(ds, "MEMO", 40);
    ds.Open();
}

// "id:N:NAME:MEMO" per record in list order (null shown as "-").
std::vector<std::string> Dump(TStaticSet& ds) {
    std::vector<std::string> r;
    TRelation* rel = ds.DataList();
    for (Integer i = 0; i < rel->Count(); ++i) {
        Pointer rec = rel->RecordAt(i);
        std::string line = std::to_string(rel->GetRecordID(rec));
        for (const char* n : {"N", "NAME", "MEMO"}) {
            TSector* s = rel->SectorByName(n);
            line += ":" + (s->BufIsNull(rec) ? std::string("-") : s->GetBufString(rec));
        }
        r.push_back(line);
    }
    return r;
}

TMemoryStream* StreamOf(const std::string& Bytes) {
    auto* m = new TMemoryStream();
    if (!Bytes.empty()) m->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
    m->SetPosition(0);
    return m;
}

const std::string kPlain = RelationStream(
    6, Info(7, 0, 6), kSectors,
    {{5, 1, {I(10), S("one"), L("long one")}}, {6, 1, {I(20), S("two"), NullOf(TValue::kLong)}}});

// Three changed records 11 (inserted), 12 (modified), 13 unchanged; the cache list holds
// 11, 12 (skipped), a deletion of 14, and 99 whose records are missing.
std::string WithChanges(const std::string& CacheRows = {}) {
    std::string s = RelationStream(13, Info(42, 1, 12), kSectors,
                                   {{11, 2, {I(1), S("new"), L("inserted")}},
                                    {12, 4, {I(2), S("changed"), NullOf(TValue::kLong)}},
                                    {13, 1, {I(3), S("same"), L("memo")}}});
    s += RelationStream(4, Info(0, 0, 0).substr(0, 0), kCacheSectors,
                        {{1, 1, {I(11), I(0), I(2), I(0)}},
                         {2, 1, {I(12), I(1), I(4), I(1)}},
                         {3, 1, {I(14), I(3), I(8), I(0)}},
                         {4, 1, {I(99), I(0), I(4), I(0)}}});
    s += CacheRows;
    s += RelationStream(14, "", kSectors,
                        {{11, 2, {I(1), S("new"), L("inserted")}},
                         {12, 1, {I(2), S("before"), L("old memo")}},
                         {14, 1, {I(4), S("gone"), NullOf(TValue::kLong)}}});
    return s;
}

TEST(StaticsStream, GoldenWithoutChanges) {
    for (bool withChanges : {false, true}) {
        SCOPED_TRACE(withChanges);
        TChangeSet ds(nullptr);
        OpenLayout(ds);
        ds.AppendRecord({Variant(99), Variant("old")});
        std::unique_ptr<TMemoryStream> m(StreamOf(kPlain));
        ds.LoadFromStream(m.get(), withChanges);
        // Without changes the IDs are renumbered; with them they are kept.
        EXPECT_EQ(Dump(ds), withChanges
                                ? (std::vector<std::string>{"5:10:one:long one", "6:20:two:-"})
                                : (std::vector<std::string>{"1:10:one:long one", "2:20:two:-"}));
        EXPECT_EQ(ds.KeyCounter(), 7);
        EXPECT_EQ(ds.LastScrolledID(), 6);
        EXPECT_EQ(ds.DataList()->LastID, withChanges ? 6 : 2);
        EXPECT_TRUE(ds.Changes.empty());
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), withChanges ? 20 : 10);
    }
}

TEST(StaticsStream, GoldenWithChanges) {
    TChangeSet ds(nullptr);
    OpenLayout(ds);
    std::unique_ptr<TMemoryStream> m(StreamOf(WithChanges()));
    ds.LoadFromStream(m.get(), true);
    EXPECT_EQ(Dump(ds),
              (std::vector<std::string>{"11:1:new:inserted", "12:2:changed:-", "13:3:same:memo"}));
    EXPECT_EQ(ds.KeyCounter(), 42);
    EXPECT_EQ(ds.DataList()->LastID, 13);
    // 99 has no records: dropped. The deletion has no data record.
    ASSERT_EQ(ds.Changes.size(), 3u);
    struct Want {
        Integer KeyID, Index, Status;
        bool Skip, HasBuffer;
        const char* PocketName;
    };
    const Want want[] = {{11, 0, 2, false, true, "new"},
                         {12, 1, 4, true, true, "before"},
                         {14, 3, 8, false, false, "gone"}};
    TSector* name = ds.DataList()->SectorByName("NAME");
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& c = ds.Changes[i];
        EXPECT_EQ(c.KeyID, want[i].KeyID);
        EXPECT_EQ(c.Index, want[i].Index);
        EXPECT_EQ(c.Status, want[i].Status);
        EXPECT_EQ(c.Skip, want[i].Skip);
        EXPECT_EQ(c.Buffer != nullptr, want[i].HasBuffer);
        if (c.Buffer) {
            EXPECT_EQ(ds.DataList()->GetRecordID(c.Buffer), c.KeyID);
        }
        ASSERT_NE(c.Pocket, nullptr);
        EXPECT_EQ(name->GetBufString(c.Pocket), want[i].PocketName);
        EXPECT_EQ(ds.DataList()->GetRecordID(c.Pocket), c.KeyID);
    }
    EXPECT_EQ(ds.DataList()->SectorByName("MEMO")->GetBufString(ds.Changes[1].Pocket), "old memo");
    // The cursor is back on the record that was current.
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
    // The same stream read without changes keeps no changes and renumbers.
    TChangeSet plain(nullptr);
    OpenLayout(plain);
    m->SetPosition(0);
    plain.LoadFromStream(m.get(), false);
    EXPECT_EQ(Dump(plain),
              (std::vector<std::string>{"1:1:new:inserted", "2:2:changed:-", "3:3:same:memo"}));
    EXPECT_TRUE(plain.Changes.empty());
}

TEST(StaticsStream, GoldenLegacy) {
    // 0x00717E25, then the legacy relation: 128-byte header (its information block starts
    // with the set's 12 bytes), records of Size + 1 bytes per sector (a long string as a
    // fixed zero-terminated text of Size bytes), ID, status.
    TBytes t;
    t.i32(0x00717E25).i32(128).i32(2).i32(74).i32(8);
    t.raw(Info(4, 0, 2)).fixed("", 116 - 12);
    t.i32(5).u8(1).fixed("first", 21).u8(1).fixed("memo one", 41).u8(1).i32(3).u8(1);
    t.i32(6).u8(1).fixed("", 21).u8(0).fixed("", 41).u8(0).i32(4).u8(1);
    for (bool withChanges : {false, true}) {
        SCOPED_TRACE(withChanges);
        TChangeSet ds(nullptr);
        OpenLayout(ds);
        std::unique_ptr<TMemoryStream> m(StreamOf(t.b));
        ds.LoadFromStream(m.get(), withChanges);
        EXPECT_EQ(Dump(ds), withChanges
                                ? (std::vector<std::string>{"3:5:first:memo one", "4:6:-:-"})
                                : (std::vector<std::string>{"9:5:first:memo one", "10:6:-:-"}));
        // The legacy reader keeps the stored ID counter; new IDs follow it.
        EXPECT_EQ(ds.DataList()->LastID, 10);
        EXPECT_EQ(ds.KeyCounter(), 4);
    }
}

TEST(StaticsStream, SaveMatchesTheLayout) {
    // What the writer produces reads back the same, and carries the information block.
    TChangeSet ds(nullptr);
    OpenLayout(ds);
    ds.SetKeyCounter(9);
    ds.AppendRecord({Variant(1), Variant("a"), Variant("memo a")});
    ds.AppendRecord({Variant(2), Variant("b")});
    ds.AppendRecord({Variant(3), Variant("c"), Variant("memo c")});
    ds.First();
    ds.Next();
    ds.AddChange(4, true);
    TMemoryStream m;
    ds.SaveToStream(&m, true);
    EXPECT_EQ(ds.LastScrolledID(), 2);
    EXPECT_FALSE(ds.DataModified());
    std::string bytes(size_t(m.Size()), '\0');
    m.SetPosition(0);
    m.ReadBuffer(bytes.data(), Integer(bytes.size()));
    // The information section follows the 20-byte header: label, N = 12, the block.
    EXPECT_EQ(bytes.substr(20, 16), TBytes().i32(16).i32(1).i32(0).i32(12).b);
    EXPECT_EQ(bytes.substr(36, 12), Info(9, 1, 2));
    TChangeSet back(nullptr);
    OpenLayout(back);
    m.SetPosition(0);
    back.LoadFromStream(&m, true);
    EXPECT_EQ(Dump(back), Dump(ds));
    ASSERT_EQ(back.Changes.size(), 1u);
    EXPECT_EQ(back.Changes[0].KeyID, 2);
    EXPECT_EQ(back.Changes[0].Status, 4);
    EXPECT_TRUE(back.Changes[0].Skip);
    EXPECT_EQ(back.FieldByName("N")->AsInteger(), 2);
    // Without changes written, a pending flag finds no cache list: nothing more is read.
    TMemoryStream m2;
    ds.SaveToStream(&m2, false);
    TChangeSet back2(nullptr);
    OpenLayout(back2);
    m2.SetPosition(0);
    back2.LoadFromStream(&m2, true);
    EXPECT_EQ(Dump(back2), Dump(ds));
    EXPECT_TRUE(back2.Changes.empty());
    // With changes asked but none pending there is no cache list.
    ds.DropChanges();
    TMemoryStream m3;
    ds.SaveToStream(&m3, true);
    EXPECT_EQ(m3.Size(), m2.Size());
}

TEST(StaticsStream, DamagedStreamsLoseNothing) {
    const std::string good = WithChanges();
    std::string badCount = kPlain;
    // ConstData's record count (after the header, Information and SectorInfo).
    size_t constAt = kPlain.find(TBytes().i32(3).i32(8).b) + 8;
    std::memcpy(badCount.data() + constAt, "\xFF\xFF\xFF\x7F", 4);
    std::string oneMore = kPlain;
    Integer stored = 0;
    std::memcpy(&stored, kPlain.data() + constAt, 4);
    ++stored;
    std::memcpy(oneMore.data() + constAt, &stored, 4);
    std::string badRecSize = kPlain;
    std::memcpy(badRecSize.data() + constAt + 4, "\x10\x00\x00\x00", 4);
    std::string otherLayout = kPlain;
    otherLayout.replace(otherLayout.find("NAME"), 4, "NOPE");
    std::string badVarLength = kPlain;
    size_t varAt = kPlain.find(TBytes().i32(4).i32(0).b) + 8;
    std::memcpy(badVarLength.data() + varAt, "\xF0\xFF\xFF\x7F", 4);
    struct Case {
        const char* name;
        std::string bytes;
        bool withChanges;
    };
    const Case cases[] = {
        {"bad magic", "XXXX" + kPlain.substr(4), false},
        {"header only", kPlain.substr(0, 20), false},
        {"cut in the information", kPlain.substr(0, 30), false},
        {"cut in the sector info", kPlain.substr(0, 60), false},
        {"cut in the records", kPlain.substr(0, kPlain.size() - 30), false},
        {"cut in the long values", kPlain.substr(0, kPlain.size() - 3), false},
        {"huge record count", badCount, false},
        {"one record more than stored", oneMore, false},
        {"the last byte missing", kPlain.substr(0, kPlain.size() - 1), false},
        {"wrong record size", badRecSize, false},
        {"another layout", otherLayout, false},
        {"huge long value", badVarLength, false},
        {"legacy header cut", TBytes().i32(0x00717E25).i32(128).i32(1).b, false},
        {"legacy bad header size", TBytes().i32(0x00717E25).i32(64).fixed("", 200).b, false},
        {"cut in the cache list", good.substr(0, good.find("KeyID") + 20), true},
        {"cut in the old values", good.substr(0, good.size() - 10), true},
        {"the last byte of the changes missing", good.substr(0, good.size() - 1), true},
        {"old values missing", good.substr(0, good.rfind(TBytes().i32(0x01717E25).b)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChangeSet ds(nullptr);
        OpenLayout(ds);
        ds.SetKeyCounter(3);
        ds.AppendRecord({Variant(7), Variant("keep"), Variant("kept memo")});
        ds.AddChange(2);
        std::vector<std::string> before = Dump(ds);
        std::unique_ptr<TMemoryStream> m(StreamOf(c.bytes));
        EXPECT_THROW(ds.LoadFromStream(m.get(), c.withChanges), Exception);
        EXPECT_EQ(Dump(ds), before);
        EXPECT_EQ(ds.Changes.size(), 1u);
        EXPECT_EQ(ds.Cancels, 0);
        EXPECT_EQ(ds.KeyCounter(), 3);
        EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "keep");
    }
    // An empty stream holds nothing to load.
    TChangeSet ds(nullptr);
    OpenLayout(ds);
    ds.AppendRecord({Variant(7)});
    TMemoryStream empty;
    ds.LoadFromStream(&empty, false);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(StaticsStream, ChangesGoToTheSaveList) {
    // A plain set: the changes become its save-list entries, with their Pockets.
    TTestStaticSet ds(nullptr);
    OpenLayout(ds);
    ds.SetCachedUpdates(true);
    ds.AppendRecord({Variant(7)});
    std::unique_ptr<TMemoryStream> m(StreamOf(WithChanges()));
    ds.LoadFromStream(m.get(), true);
    EXPECT_EQ(ds.ChangeCount(-1), 3);
    EXPECT_EQ(ds.ChangeCount(usmInserted | usmModified | usmDeleted), 3);
    ds.First();
    EXPECT_EQ(ds.UpdateStatus(), usInserted);
    ds.Next();
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    EXPECT_TRUE(ds.GetRecordSkiped());
    EXPECT_EQ(GetCacheValue(ds.FieldByName("NAME")).AsString(), "before");
    // Cancelling: the insert goes, the modification and the deletion come back.
    ds.CancelUpdates();
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_EQ(Dump(ds),
              (std::vector<std::string>{"12:2:before:old memo", "13:3:same:memo", "14:4:gone:-"}));
    m->SetPosition(0);
    ds.LoadFromStream(m.get(), false);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_FALSE(ds.UpdatesPending());
}

TEST(StaticsStream, FilesAndIdentName) {
    TTempDir dir;
    std::string path = dir.File("set.dat");
    TTestStaticSet ds(nullptr);
    ds.SetName("Ledger");
    EXPECT_EQ(ds.GetIdentName(), "Ledger");
    OpenLayout(ds);
    ds.AppendRecord({Variant(1), Variant("x")});
    ds.SaveToFile("");
    ds.SaveToFile(path);
    TTestStaticSet back(nullptr);
    OpenLayout(back);
    back.LoadFromFile(dir.File("missing.dat"));
    EXPECT_EQ(back.RecordCount(), 0);
    back.LoadFromFile(path);
    EXPECT_EQ(Dump(back), Dump(ds));
    // sdoKeepDataInFile: loaded at open, saved at close when modified.
    TTestStaticSet kept(nullptr);
    kept.SetFileName(path);
    EXPECT_EQ(kept.GetIdentName(), path);
    kept.SetOptions({sdoUseCalcFields, sdoKeepDataInFile});
    OpenLayout(kept);
    EXPECT_EQ(kept.RecordCount(), 1);
    kept.AppendRecord({Variant(2), Variant("y")});
    kept.SetDataModified(true);
    kept.Close();
    TTestStaticSet again(nullptr);
    OpenLayout(again);
    again.LoadFromFile(path);
    EXPECT_EQ(again.RecordCount(), 2);
}

TEST(StaticsStream, BlobStream) {
    TTestStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    auto* memo = AddField<TMemoField>(ds, "M");
    ds.Open();
    ds.AppendRecord({Variant(1), Variant("first text")});
    ds.AppendRecord({Variant(2)});
    ds.First();
    // Reading.
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(memo, bmRead));
        std::string b(size_t(s->Size()), '\0');
        s->ReadBuffer(b.data(), Integer(b.size()));
        EXPECT_EQ(b, "first text");
        // Writing to a read stream: the not-in-edit-mode error.
        EXPECT_THROW(s->Write("x", 1), EDatabaseError);
        // The set moved: every operation refuses.
        ds.Next();
        EXPECT_THROW(s->Seek(0, soFromBeginning), Exception);
        EXPECT_THROW(s->Read(b.data(), 1), Exception);
    }
    // Writing in edit mode; a write stream starts empty; closing reports the change.
    ds.First();
    ds.Edit();
    {
        auto* s = static_cast<TStaticBlobStream*>(ds.CreateBlobStream(memo, bmWrite));
        std::unique_ptr<TStream> own(s);
        EXPECT_EQ(s->Size(), 0);
        s->WriteBuffer("new", 3);
        s->Close();
        EXPECT_FALSE(s->Opened());
    }
    EXPECT_TRUE(FieldModified(memo));
    ds.Post();
    EXPECT_EQ(ds.FieldByName("M")->AsString(), "new");
    // A modified stream whose record went: the explicit close raises, the destructor not.
    ds.Edit();
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(memo, bmReadWrite));
        s->WriteBuffer("zz", 2);
        ds.Cancel();
        ds.Last();
        EXPECT_THROW(static_cast<TStaticBlobStream*>(s.get())->Close(), Exception);
    }
    {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(memo, bmReadWrite));
        ds.First();
        ds.Edit();
        EXPECT_NO_THROW(s.reset());
        ds.Cancel();
    }
    // Not a BLOB field: the invalid-cast error.
    EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("N"), bmRead), EInvalidCast);
    TMemoryStream out;
    ds.SaveBlobToStream(memo, &out);
    EXPECT_EQ(out.Size(), 3);
    ds.SaveBlobToStream(nullptr, &out);
    ds.SaveBlobToStream(memo, nullptr);
    EXPECT_EQ(out.Size(), 3);
}

}  // namespace
