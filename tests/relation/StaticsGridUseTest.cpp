// What the grid and its bookmark list take of relations and static sets: pointer sectors
// that hold whole 64-bit addresses, the static set's sequencing answers, and expression
// comparisons of numbers with number texts.
#include <gtest/gtest.h>

#include <memory>

#include "StaticsTestSupport.h"
#include "relation/Parsers.h"
#include "relation/Sectors.h"

namespace {

TEST(GridUse, PointerSectorHoldsWholeAddresses) {
    TRelation rel;
    TSector* p = rel.AddSector("P", sdtPointer);
    TSector* n = rel.AddSector("N", sdtInteger);
    rel.Open();
    EXPECT_EQ(p->GetSectorDataSize(), Integer(sizeof(Pointer)));
    // An address above 4 GB must come back whole.
    const auto high = reinterpret_cast<Pointer>(uintptr_t(0x7FFF12345678ull));
    rel.Append();
    p->SetAsPointer(high);
    n->SetAsInteger(-1);
    rel.Post();
    rel.First();
    EXPECT_EQ(p->GetAsPointer(), high);
    EXPECT_EQ(p->GetBufPointer(rel.GetRecord()), high);
    EXPECT_EQ(n->GetAsInteger(), -1);  // the neighbour is not overwritten
}

TEST(GridUse, StaticSetSequencing) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 5);
    EXPECT_TRUE(ds.IsSequenced());
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.RecNo(), 1);
    ds.MoveBy(3);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 5);
}

TEST(GridUse, RoundedNumberEqualsNumberText) {
    TRelation rel;
    TSector* f = rel.AddSector("F", sdtFloat);
    rel.Open();
    rel.Append();
    f->SetAsFloat(1.50004);
    rel.Post();
    rel.First();
    std::unique_ptr<TExpressionList> yes(rel.CreateExp("Round(F, 4)=\"1.5\"", false));
    std::unique_ptr<TExpressionList> no(rel.CreateExp("Round(F, 4)=\"1.50\"", false));
    std::unique_ptr<TExpressionList> other(rel.CreateExp("Round(F, 4)=\"1.6\"", false));
    EXPECT_TRUE(yes->Test());
    EXPECT_TRUE(no->Test());  // compared as numbers, not as texts
    EXPECT_FALSE(other->Test());
}

}  // namespace
