// The COM faces of sectors and relations: the contract's slot order, typed access with text
// conversions, buffer access, reference counting on the relation, BLOB streams over IStream
// and errors crossing as error results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/ComStream.h"
#include "platform/rtl/CodePage.h"
#include "relation/Sectors.h"
#include "relation/SectorsX.h"

namespace {

// The vtable slot of a virtual member (Itanium C++ ABI: 1 + byte offset of the entry).
template <typename C, typename F>
long SlotOf(F C::*Member) {
    // A pointer to a virtual member is two words here, the function part and the adjustment of
    // this. With 8-byte pointers the fourth entry lies at byte 24, so ptr is 25 and (25 - 1) / 8
    // gives slot 3.
    struct {
        std::ptrdiff_t ptr, adj;
    } rep;
    // Stops the build where member pointers have another size, since the copy below would then
    // read a wrong layout.
    static_assert(sizeof(Member) == sizeof(rep));
    std::memcpy(&rep, &Member, sizeof(rep));
    return long((rep.ptr - 1) / long(sizeof(void*)));
}

TEST(SectorFaces, InterfacesKeepTheirIdsAndSlotOrder) {
    EXPECT_EQ(GUIDToString(ISector::IID()), "{A8547217-58B7-4729-A58A-F540944B6FD0}");
    EXPECT_EQ(GUIDToString(IRelation::IID()), "{C1D638CA-7FA0-4422-A9E8-5CCB49995853}");
    // Slot numbers after the three of IUnknown, as binary callers address them.
    struct Slot {
        // Only labels a failed check, so that it tells which method moved.
        const char* name;
        long slot;
        long expected;
    };
    // A sample is enough to catch a shift: a method added or removed ahead of a listed one changes
    // that one's slot. The expected value keeps the 3 of IUnknown apart from the zero-based place
    // within the interface.
    const Slot slots[] = {
        {"ISector.Get_AsInteger", SlotOf(&ISector::raw_Get_AsInteger), 3 + 0},
        {"ISector.Set_AsVariant", SlotOf(&ISector::raw_Set_AsVariant), 3 + 9},
        {"ISector.Get_BufInteger", SlotOf(&ISector::raw_Get_BufInteger), 3 + 10},
        {"ISector.Set_BufVariant", SlotOf(&ISector::raw_Set_BufVariant), 3 + 19},
        {"ISector.Get_Relation", SlotOf(&ISector::raw_Get_Relation), 3 + 20},
        {"ISector._BufClear", SlotOf(&ISector::raw_BufClear), 3 + 24},
        {"ISector.LoadFromStream", SlotOf(&ISector::raw_LoadFromStream), 3 + 28},
        {"ISector.Set_BufInt64", SlotOf(&ISector::raw_Set_BufInt64), 3 + 33},
        {"ISector._GetSectorData", SlotOf(&ISector::raw_GetSectorData), 3 + 35},
        {"IRelation._InitRecord", SlotOf(&IRelation::raw_InitRecord), 3 + 0},
        {"IRelation._Insert", SlotOf(&IRelation::raw_Insert), 3 + 6},
        {"IRelation._Last", SlotOf(&IRelation::raw_Last), 3 + 15},
        {"IRelation._Locate", SlotOf(&IRelation::raw_Locate), 3 + 16},
        {"IRelation.Get_Sector", SlotOf(&IRelation::raw_Get_Sector), 3 + 20},
        {"IRelation._FindSector", SlotOf(&IRelation::raw_FindSector), 3 + 24},
        {"IRelation._FindKey", SlotOf(&IRelation::raw_FindKey), 3 + 27},
        {"IRelation._RestoreRange", SlotOf(&IRelation::raw_RestoreRange), 3 + 32},
        {"IRelation.Get_DataBuffer", SlotOf(&IRelation::raw_Get_DataBuffer), 3 + 33},
    };
    for (const Slot& s : slots) EXPECT_EQ(s.slot, s.expected) << s.name;
}

// A relation with one sector of each kind the faces convert, and two records.
class FaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The order of these calls fixes the zero-based sector indexes that tests rely on: Q is 6
        // and X, the last, is 7.
        rel.AddSector("I", sdtInteger);
        rel.AddSector("F", sdtFloat);
        rel.AddSector("S", sdtString, 20);
        rel.AddSector("L", sdtLongString, 100);
        rel.AddSector("B", sdtBoolean);
        rel.AddSector("V", sdtVariant);
        rel.AddSector("Q", sdtInt64);
        rel.AddSector("X", sdtBlob);
        rel.Open();
        for (int i : {1, 2}) {
            rel.Append();
            rel.SectorByName("I")->SetAsInteger(i);
            rel.Post();
        }
        // Tests start on the record with I = 1; Post would otherwise leave the cursor at the
        // appended one.
        rel.First();
        face = &rel;
    }
    // Each call takes a new reference, which a caller that doesn't keep it drops at the end of the
    // statement.
    ComPtr<ISector> Sector(const char* name) { return face->SectorByName(WideOf(name)); }
    // Held by value and made without counting, so releasing sector faces never tries to delete it.
    TRelation rel;
    IRelation* face = nullptr;
};

TEST_F(FaceFixture, TypedAccessConvertsTextsAndVariants) {
    const WideString cyr = WideFromUtf8("Ёлка и щи");
    // The lowest 32-bit value is written as a difference because 2147483648 doesn't fit an int
    // literal.
    Sector("I")->Set_AsInteger(-2147483647 - 1);
    Sector("F")->Set_AsFloat(2.5);
    Sector("S")->Set_AsString(cyr);
    Sector("B")->Set_AsBoolean(true);
    Sector("Q")->Set_AsInt64(INT64_MAX);
    Sector("V")->Set_AsVariant(Variant(AnsiString("abc")));

    // Values written through the faces are read back from the relation itself as well, so two
    // conversions that cancel each other out can't hide a wrong stored value.
    EXPECT_EQ(rel.SectorByName("I")->GetAsInteger(), -2147483647 - 1);
    EXPECT_EQ(rel.SectorByName("S")->GetAsString(), "Ёлка и щи"_a);
    EXPECT_EQ(Sector("S")->Get_AsString(), cyr);
    EXPECT_DOUBLE_EQ(Sector("F")->Get_AsFloat(), 2.5);
    EXPECT_TRUE(Sector("B")->Get_AsBoolean());
    EXPECT_EQ(Sector("Q")->Get_AsInt64(), INT64_MAX);
    // An 8-bit string crosses as an OLE string.
    Variant v = Sector("V")->Get_AsVariant();
    EXPECT_EQ(VarType(v), varOleStr);
    EXPECT_EQ(VarToStr(v), "abc");
    // A fixed string up to its first zero; a long string over its stored length.
    Sector("L")->Set_AsString(WideOf("abc"));
    EXPECT_EQ(Sector("L")->Get_AsString().size(), 3u);
    EXPECT_EQ(Sector("S")->Get_Size(), 20);
    EXPECT_EQ(Sector("X")->Get_DataType(), 24593);
    EXPECT_EQ(Sector("Q")->Get_Index(), 6);
    EXPECT_EQ(Sector("L")->Get_Name(), WideOf("L"));
    Sector("S")->Clear();
    EXPECT_TRUE(Sector("S")->IsNull());
    EXPECT_TRUE(rel.SectorByName("S")->IsNull());
}

TEST_F(FaceFixture, BufferMethodsWorkOnTheGivenRecordAndPutTempBufferBack) {
    // Record indexes start at 0, so this is the record with I = 2, while the cursor stays on the
    // first.
    Pointer second = rel.Get(1);
    // Two starting states are needed: a method that merely set TempBuffer to null at the end would
    // pass the first and fail the second.
    for (Pointer before : {Pointer(nullptr), rel.Get(0)}) {
        SCOPED_TRACE(before ? "inside a walk" : "no temp buffer");
        rel.TempBuffer = before;
        ComPtr<ISector> s = Sector("S");
        s->Set_BufString(second, WideOf("two"));
        EXPECT_EQ(s->Get_BufString(second), WideOf("two"));
        // The current record holds 1 here, so reading 2 shows that the given buffer was used.
        EXPECT_EQ(Sector("I")->Get_BufInteger(second), 2);
        Sector("Q")->Set_BufInt64(second, -5);
        EXPECT_EQ(Sector("Q")->Get_BufInt64(second), -5);
        EXPECT_FALSE(s->BufIsNull(second));
        EXPECT_EQ(rel.TempBuffer, before);
        // Also lets the next pass start with S null again in this record.
        s->BufClear(second);
        EXPECT_TRUE(s->BufIsNull(second));
        EXPECT_EQ(rel.TempBuffer, before);
    }
    // The last pass leaves TempBuffer on the first record; it is dropped so that the checks below
    // go through the cursor.
    rel.TempBuffer = nullptr;
    // The current record (the first) was never written.
    EXPECT_TRUE(rel.SectorByName("S")->IsNull());
    EXPECT_EQ(rel.SectorByName("Q")->GetAsInt64(), 0);
}

TEST_F(FaceFixture, RelationMethodsNavigateEditAndSearch) {
    EXPECT_EQ(face->Get_Count(), 2);
    EXPECT_EQ(face->Get_SectorCount(), 8);
    EXPECT_EQ(face->Get_Item(1), rel.Get(1));
    face->Last();
    EXPECT_EQ(face->Get_DataID(), 2);
    EXPECT_EQ(face->Get_DataBuffer(), rel.Get(1));
    face->Append();
    Sector("I")->Set_AsInteger(3);
    face->Post();
    EXPECT_EQ(face->Get_RecordCount(), 3);
    face->Set_Order(WideOf("-I"));
    EXPECT_EQ(face->Get_Order(), WideOf("-I"));
    // FindKey gets a value but no sector name: the sector comes from the order, which therefore
    // has to be set first. A hit also moves the cursor, as the next read shows.
    EXPECT_TRUE(face->FindKey(Variant(Integer(2))));
    EXPECT_EQ(Sector("I")->Get_AsInteger(), 2);
    EXPECT_FALSE(face->FindKey(Variant(Integer(9))));
    // Locate names its sector itself and doesn't depend on the order.
    EXPECT_TRUE(face->Locate(WideOf("I"), Variant(Integer(1)), 0));
    EXPECT_EQ(face->Get_DataID(), 1);
    face->First();
    EXPECT_TRUE(face->Bof());
    face->Delete();
    EXPECT_EQ(face->Get_Count(), 2);
    // An unknown name gives null here, whereas SectorByName raises an error for it.
    EXPECT_TRUE(face->FindSector(WideOf("nope")) == nullptr);
}

TEST_F(FaceFixture, FindDataSearchesTheWholeListPastRangeAndFilter) {
    rel.SetStatusFilter(0x80);  // no record passes
    Pointer rec = nullptr;
    Integer index = 0;
    rel._FindData("I", Variant(Integer(2)), rec, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(rec, rel.Get(1));
    // rec and index still hold the previous hit, so this also shows that a miss overwrites both.
    rel._FindData("I", Variant(Integer(7)), rec, index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(rel.TempBuffer, nullptr);
}

TEST_F(FaceFixture, RangesFromVariantKeyLists) {
    for (int i : {3, 4, 5}) {
        rel.Append();
        rel.SectorByName("I")->SetAsInteger(i);
        rel.Post();
    }
    // The range bounds carry values without sector names, so the order must be in place to tell
    // which sector they apply to.
    face->Set_Order(WideOf("I"));
    struct Case {
        const char* name;
        int from, to;
        int count;
    };
    // Both bounds are included: 2 to 4 keeps 2, 3 and 4, which makes 3. The case "both edges"
    // follows a narrower range, so its 5 also shows that a new range replaces the old one instead
    // of narrowing it.
    const Case cases[] = {
        {"inside", 2, 4, 3},
        {"both edges", 1, 5, 5},
        {"one value", 3, 3, 1},
        {"empty", 6, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face->SetRange(Variant(Integer(c.from)), Variant(Integer(c.to)));
        EXPECT_EQ(face->Get_RecordCount(), c.count);
        EXPECT_EQ(rel.TempBuffer, nullptr);
        // Separate bound records even for a scope.
        EXPECT_NE(rel.RangeStartRecord(), rel.RangeEndRecord());
    }
    // A scope is a range with the same value at both ends, which leaves the single record with I =
    // 4. Saving has to precede the reset, and the count then goes 1, 5, 1.
    EXPECT_EQ(face->SetScope(Variant(Integer(4))), 1);
    face->SaveRange();
    face->ResetRange();
    EXPECT_EQ(face->Get_RecordCount(), 5);
    face->RestoreRange();
    EXPECT_EQ(face->Get_RecordCount(), 1);
    // Too many values: the range is dropped and the error crosses.
    Variant two = VarArrayCreate({0, 1}, varVariant);
    VarArrayPut(two, Variant(Integer(1)), {0});
    VarArrayPut(two, Variant(Integer(2)), {1});
    // The restored scope is still active before this call, so the count of 5 below shows that the
    // failure removed it.
    EXPECT_THROW(face->SetRange(two, two), EOleException);
    EXPECT_FALSE(rel.IsRanged());
    EXPECT_EQ(face->Get_RecordCount(), 5);
    EXPECT_EQ(rel.TempBuffer, nullptr);
}

TEST_F(FaceFixture, ErrorsCrossAsErrorResultsWithTheirMessages) {
    // Caught by hand because the message text is checked too, not just the type.
    try {
        face->SectorByName(WideOf("nope"));
        FAIL() << "no error";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "Сектор с именем nope не найден"_a);
    }
    // Valid indexes are 0 and 1 for the two records and 0 to 7 for the eight sectors; the checks
    // sit right at those limits.
    EXPECT_THROW(face->Get_Item(2), EOleException);
    EXPECT_THROW(face->Get_Item(-1), EOleException);
    EXPECT_THROW(face->Get_Sector(8), EOleException);
    EXPECT_NO_THROW(face->Get_Sector(7));
    // A raw call answers the failure instead of raising.
    ISector* raw = nullptr;
    EXPECT_TRUE(Failed(face->raw_SectorByName(WideOf("nope"), &raw)));
}

TEST(SectorFaces, SectorReferencesKeepTheirRelationAlive) {
    // Static because a local struct can't use an automatic variable of the enclosing function. It
    // is set to zero again below since it outlives one run of the test.
    static int freed = 0;
    struct TCounted : TRelation {
        TCounted() : TRelation(true) {}
        ~TCounted() override { ++freed; }
    };
    freed = 0;
    ComPtr<ISector> s;
    {
        ComPtr<IRelation> r(new TCounted);
        auto* rel = static_cast<TCounted*>(r.Get());
        rel->AddSector("A", sdtInteger);
        rel->Open();
        s = r->Get_Sector(0);
        // One reference belongs to r and one is held on behalf of the sector face in s; back adds
        // the third below.
        EXPECT_EQ(rel->RefCount, 2);
        ComPtr<IRelation> back = s->Get_Relation();
        EXPECT_EQ(back.Get(), r.Get());
        EXPECT_EQ(rel->RefCount, 3);
    }
    // Leaving the block released back and r, so the count fell from 3 to 1 and only s keeps the
    // relation.
    EXPECT_EQ(freed, 0);
    s = nullptr;
    EXPECT_EQ(freed, 1);

    // A relation made without counting is never freed by releases.
    TRelation plain;
    // This relation lives on the stack, so a release that deleted it would be fatal.
    plain.AddSector("A", sdtInteger);
    plain.Open();
    { ComPtr<ISector> t = static_cast<IRelation&>(plain).Get_Sector(0); }
    EXPECT_EQ(plain.RefCount, 1);
}

// An IStream over a memory block that can be told to fail a call or to read short.
class TFaultyStream : public TObject, public TInterfacedObjectBase, public IStream {
public:
    std::vector<Byte> data;
    // Must not exceed data.size(), because Read subtracts it from the size without a sign.
    size_t pos = 0;
    // The fail flags return an error before data or pos change; the short flags report S_OK with
    // one byte less than possible.
    bool failSeek = false, failRead = false, failWrite = false, shortRead = false,
         shortWrite = false;

    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<TFaultyStream, IStream, ISequentialStream>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT Read(void* pv, ULONG cb, ULONG* got) override {
        if (failRead) return STG_E_READFAULT;
        // At the end of the data this gives 0 bytes with S_OK, so a caller learns of it only
        // through the count.
        size_t n = std::min<size_t>(cb, data.size() - pos);
        // The check of n keeps 0 from wrapping to a huge size.
        if (shortRead && n) --n;
        std::memcpy(pv, data.data() + pos, n);
        pos += n;
        if (got) *got = ULONG(n);
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* put) override {
        if (failWrite) return STG_E_WRITEFAULT;
        ULONG n = shortWrite && cb ? cb - 1 : cb;
        // Grows only when the write passes the end; bytes inside the block are overwritten in
        // place.
        if (pos + n > data.size()) data.resize(pos + n);
        std::memcpy(data.data() + pos, pv, n);
        pos += n;
        if (put) *put = n;
        return S_OK;
    }
    HRESULT Seek(Int64 move, DWORD origin, UInt64* at) override {
        if (failSeek) return STG_E_INVALIDFUNCTION;
        // An origin other than the first two counts from the end.
        Int64 base = origin == STREAM_SEEK_SET   ? 0
                     : origin == STREAM_SEEK_CUR ? Int64(pos)
                                                 : Int64(data.size());
        pos = size_t(base + move);
        if (at) *at = pos;
        return S_OK;
    }
    // The remaining calls refuse, so loading and saving can't rely on them; Commit succeeds
    // because Write has already stored the bytes.
    HRESULT SetSize(UInt64) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, UInt64, UInt64*, UInt64*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(UInt64, UInt64, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(UInt64, UInt64, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

TEST_F(FaceFixture, BlobStreamsLoadTheWholeStreamAndSaveAtThePosition) {
    // The zeros inside and at the end would shorten the value if it were handled as text.
    const std::vector<Byte> bytes = {'a', 0, 'b', 0xFF, 0};
    ComPtr<TFaultyStream> in(new TFaultyStream);
    in->data = bytes;
    in->pos = 3;  // loading starts from position 0 whatever the position
    Sector("X")->LoadFromStream(in.Get());
    EXPECT_EQ(rel.SectorByName("X")->GetSectorDataSize(), 5);

    ComPtr<TFaultyStream> out(new TFaultyStream);
    out->data = {'h', 'd'};
    out->pos = 2;
    // The five bytes must land after the two already there, giving seven.
    Sector("X")->SaveToStream(out.Get());
    std::vector<Byte> expected = {'h', 'd'};
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(out->data, expected);

    // An empty stream makes the value null; a null value writes nothing.
    ComPtr<TFaultyStream> empty(new TFaultyStream);
    Sector("X")->LoadFromStream(empty.Get());
    EXPECT_TRUE(rel.SectorByName("X")->IsNull());
    Sector("X")->SaveToStream(empty.Get());
    EXPECT_TRUE(empty->data.empty());

    // Other sectors ignore streams.
    rel.SectorByName("S")->SetAsString("keep");
    Sector("S")->LoadFromStream(in.Get());
    Sector("S")->SaveToStream(empty.Get());
    EXPECT_EQ(rel.SectorByName("S")->GetAsString(), "keep");
    EXPECT_TRUE(empty->data.empty());
}

TEST_F(FaceFixture, FailingStreamCallsAreErrorsAndLeaveTheValue) {
    ComPtr<TFaultyStream> good(new TFaultyStream);
    good->data = {1, 2, 3};
    Sector("X")->LoadFromStream(good.Get());
    struct Case {
        const char* name;
        // Selects the one flag to set, so a single loop covers all the faults.
        bool TFaultyStream::*fault;
        bool load;
    };
    const Case cases[] = {
        {"seek fails on load", &TFaultyStream::failSeek, true},
        {"read fails", &TFaultyStream::failRead, true},
        {"short read", &TFaultyStream::shortRead, true},
        {"write fails", &TFaultyStream::failWrite, false},
        {"short write", &TFaultyStream::shortWrite, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<TFaultyStream> s(new TFaultyStream);
        // A short read delivers three of these four bytes, the same length as the stored value.
        // The size alone wouldn't reveal an overwrite, so the bytes are compared too.
        s->data = {9, 9, 9, 9};
        s.Get()->*c.fault = true;
        if (c.load)
            EXPECT_THROW(Sector("X")->LoadFromStream(s.Get()), EOleException);
        else
            EXPECT_THROW(Sector("X")->SaveToStream(s.Get()), EOleException);
        std::vector<Byte> now(3);
        // An assertion that ends the test, because the copy below goes into a buffer of exactly
        // three bytes.
        ASSERT_EQ(rel.SectorByName("X")->GetSectorDataSize(), 3);
        rel.SectorByName("X")->GetSectorData(now.data());
        EXPECT_EQ(now, (std::vector<Byte>{1, 2, 3}));
    }
}

}  // namespace
