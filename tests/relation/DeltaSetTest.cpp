// The delta set base: record walking, the temporary pair, which buffer a field reads in
// each state, and the fields it copies from its source.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "StaticsTestSupport.h"
#include "relation/zvDeltaSet.h"

namespace {

// Buffers are Integer values; records come from a list of pairs.
class TIntDeltaSet : public TCustomDeltaSet {
public:
    using TCustomDeltaSet::TCustomDeltaSet;
    std::vector<TDeltaRec> Pairs;
    Integer GetRecordCount() const override { return HasTempRec() ? 1 : Integer(Pairs.size()); }

protected:
    bool GetRecData(const TDeltaRec& Rec, TField*, void* Buffer) const override {
        Pointer b = ChooseBuf(Rec);
        if (!b) return false;
        std::memcpy(Buffer, b, sizeof(Integer));
        return true;
    }
    TGetResult GetRec(Integer Index, TDeltaRec& Rec) override {
        if (HasTempRec()) return TCustomDeltaSet::GetRec(Index, Rec);
        if (Index < 0) return grBOF;
        if (Index >= Integer(Pairs.size())) return grEOF;
        Rec = Pairs[size_t(Index)];
        return grOK;
    }
};

struct TSource {
    TTestStaticSet ds{nullptr};
    TSource() {
        AddField<TIntegerField>(ds, "N");
        AddField<TIntegerField>(ds, "CALC", 0, fkCalculated);
        AddField<TIntegerField>(ds, "INTERNAL", 0, fkInternalCalc);
        ds.Open();
    }
};

std::string Read(TDataSet& d) {
    Variant nv = d.FieldByName("N")->AsVariant();
    Variant ov = d.FieldByName("N")->OldValue();
    return (VarIsNull(nv) ? std::string("-") : VarToStr(nv)) + "/" +
           (VarIsNull(ov) ? std::string("-") : VarToStr(ov));
}

}  // namespace

TEST(DeltaSet, CopiesDataAndInternalFieldsOnly) {
    TSource s;
    auto* d = new TIntDeltaSet(&s.ds);
    d->Open();
    EXPECT_NE(d->FindField("N"), nullptr);
    EXPECT_NE(d->FindField("INTERNAL"), nullptr);
    EXPECT_EQ(d->FindField("CALC"), nullptr);
    EXPECT_FALSE(d->CanModify());
    // Without records it is empty and at the end at once.
    EXPECT_TRUE(d->IsEmpty());
    EXPECT_TRUE(d->Eof());
    EXPECT_EQ(d->UpdateStatus(), usUnmodified);
}

TEST(DeltaSet, StatusDecidesTheBufferRead) {
    TSource s;
    auto* d = new TIntDeltaSet(&s.ds);
    Integer oldv[3] = {10, 20, 30}, newv[3] = {11, 21, 31};
    d->Pairs = {{&oldv[0], &newv[0], usModified, -1},
                {&oldv[1], &newv[1], usInserted, -1},
                {&oldv[2], &newv[2], usDeleted, -1}};
    d->Open();
    const char* expected[] = {"11/10", "21/-", "-/30"};
    for (const char* e : expected) {
        ASSERT_FALSE(d->Eof());
        EXPECT_EQ(Read(*d), e);
        d->Next();
    }
    EXPECT_TRUE(d->Eof());
    // Past the last record the cursor stays on it; prior from there walks back.
    d->Next();
    EXPECT_EQ(d->UpdateStatus(), usDeleted);
    d->Last();
    EXPECT_EQ(Read(*d), "-/30");
    d->Prior();
    EXPECT_EQ(Read(*d), "21/-");
    EXPECT_EQ(d->RecNo(), 2);
    d->First();
    EXPECT_EQ(d->RecNo(), 1);
    EXPECT_TRUE(d->Bof());
}

TEST(DeltaSet, TemporaryPair) {
    TSource s;
    auto* d = new TIntDeltaSet(&s.ds);
    Integer a = 5, b = 6;
    d->Pairs = {{&a, &a, usModified, -1}, {&a, &a, usModified, -1}};
    d->Open();
    EXPECT_EQ(d->RecordCount(), 2);
    d->InitTempRec(&a, &b);
    EXPECT_EQ(d->RecordCount(), 1);
    EXPECT_EQ(Read(*d), "6/5");
    EXPECT_EQ(d->UpdateStatus(), usUnmodified);
    d->Next();
    EXPECT_TRUE(d->Eof());
    EXPECT_EQ(Read(*d), "6/5");
    d->DoneTempRec();
    EXPECT_EQ(d->RecordCount(), 2);
    EXPECT_EQ(Read(*d), "5/5");
    // It cannot be edited.
    EXPECT_THROW(d->Edit(), EDatabaseError);
    EXPECT_EQ(d->State(), dsBrowse);
}
