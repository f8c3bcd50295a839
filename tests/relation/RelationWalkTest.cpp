// Walks, aggregates and keyed search over the direct slot paths: a class that overrides the
// record check or a typed getter is still asked, and the sums keep their precision.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "relation/RowsEnum.h"
#include "relation/Sectors.h"

namespace {

// Hides the records whose N is even.
class TOddRelation : public TRelation {
public:
    TSector* n = nullptr;
    bool CheckRecord(Pointer Rec) override {
        return n->GetBufInteger(Rec) % 2 != 0 && TRelation::CheckRecord(Rec);
    }
};

// Reads every value ten times as large.
class TTenfoldSector : public TSector {
public:
    static TObject* Make(const void* r) {
        return new TTenfoldSector(static_cast<TRelation*>(const_cast<void*>(r)));
    }
    ZV_CLASS_F(TTenfoldSector, TSector, &TTenfoldSector::Make)
    using TSector::TSector;
    double GetAsFloat() override { return TSector::GetAsFloat() * 10; }
    Integer GetAsInteger() override { return TSector::GetAsInteger() * 10; }
};

template <typename R>
void Fill(R& rel, TSector* n, TSector* t, int count) {
    for (int v = 1; v <= count; ++v) {
        Pointer rec = rel.InitRecord();
        n->SetBufInteger(rec, v);
        t->SetBufInteger(rec, v);
        rel.TList::Add(rec);
    }
}

std::vector<int> Enumerated(TRelation& rel, TSector* n, Integer status) {
    std::vector<int> out;
    ComPtr<IEnumPointer> e = rel.NewRowsEnum(status, nullptr, "");
    void* rec = nullptr;
    while (e->Next(rec)) out.push_back(n->GetBufInteger(rec));
    return out;
}

std::vector<int> Walked(TRelation& rel, TSector* n) {
    std::vector<int> out;
    for (rel.First(); !rel.Eof(); rel.Next()) out.push_back(n->GetAsInteger());
    return out;
}

TEST(RelationWalks, OverriddenCheckAndGettersAreAsked) {
    TOddRelation odd;
    odd.n = odd.AddSector("N", sdtInteger);
    TSector* t = odd.AddSector("T", sdtInteger, 4, nullptr, TTenfoldSector::StaticClass());
    odd.Open();
    Fill(odd, odd.n, t, 6);
    TRelation plain;
    TSector* pn = plain.AddSector("N", sdtInteger);
    TSector* pt = plain.AddSector("T", sdtInteger, 4, nullptr, TTenfoldSector::StaticClass());
    plain.Open();
    Fill(plain, pn, pt, 6);

    // The records the relation's own check lets through, and the whole list with bit 4.
    EXPECT_EQ(Enumerated(odd, odd.n, 0), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(Enumerated(odd, odd.n, 0x10), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Enumerated(plain, pn, 0), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Walked(odd, odd.n), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(Walked(plain, pn), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // A filter set later is seen by the next step of a walk that started without one.
    ComPtr<IEnumPointer> e = plain.NewRowsEnum(0, nullptr, "");
    void* rec = nullptr;
    ASSERT_TRUE(e->Next(rec));
    plain.SetFilter("N > 4");
    ASSERT_TRUE(e->Next(rec));
    EXPECT_EQ(pn->GetBufInteger(rec), 5);
    plain.SetFilter("");

    // The overridden getters: buffer reads and aggregates go through them.
    EXPECT_EQ(t->GetBufInteger(odd.Get(1)), 20);
    EXPECT_EQ(t->GetBufFloat(odd.Get(1)), 20.0);
    EXPECT_EQ(VarToStr(odd.ListValues({"N"}, {agSum}, nullptr)), "9");
    EXPECT_EQ(VarToStr(odd.ListValues({"T"}, {agSum}, nullptr)), "90");
    Variant both = plain.ListValues({"T", "N"}, {agSum, agCount}, nullptr);
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_EQ(VarToStr(VarArrayGet(both, {0})), "210");
    EXPECT_EQ(VarToStr(VarArrayGet(both, {1})), "6");

    // The keyed search over the sector's own compare and the compiled one find the same.
    for (TRelation* r : {static_cast<TRelation*>(&odd), &plain}) {
        r->SetOrder("-N");
        EXPECT_TRUE(r->FindKey({4}));
        EXPECT_EQ(r->FindSector("N")->GetAsInteger(), 4);
        EXPECT_FALSE(r->FindKey({7}));
        EXPECT_EQ(r->RecordIndex(), 0);
    }
}

// A filter of one comparison of a number against a literal is read straight from the record:
// each one lets through what a plain scan of the values does, at both edges of the literal,
// through an overridden getter, on a float sector, and with an unset value read as 0.
TEST(RelationWalks, ComparisonFiltersMatchAScan) {
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* f = rel.AddSector("F", sdtFloat);
    TSector* t = rel.AddSector("T", sdtInteger, 4, nullptr, TTenfoldSector::StaticClass());
    rel.Open();
    // N 1..6 (the record of 7 has no N), F = N / 2, T reads ten times N.
    for (int v = 1; v <= 7; ++v) {
        Pointer rec = rel.InitRecord();
        if (v < 7) n->SetBufInteger(rec, v);
        f->SetBufFloat(rec, v / 2.0);
        t->SetBufInteger(rec, v);
        rel.TList::Add(rec);
    }
    auto ids = [&](auto pass) {
        std::vector<int> out;
        for (int v = 1; v <= 7; ++v)
            if (pass(v < 7 ? v : 0, v / 2.0, 10 * v)) out.push_back(v);
        return out;
    };
    auto walked = [&] {
        std::vector<int> out;
        for (rel.First(); !rel.Eof(); rel.Next()) out.push_back(Integer(f->GetAsFloat() * 2));
        return out;
    };
    // Backwards from the last visible record, and forwards two visible records a step.
    auto walkedBack = [&] {
        std::vector<int> out;
        for (rel.Last(); !rel.Bof(); rel.Prior()) out.push_back(Integer(f->GetAsFloat() * 2));
        return std::vector<int>(out.rbegin(), out.rend());
    };
    auto walkedByTwo = [&] {
        std::vector<int> out;
        for (rel.First(); !rel.Eof(); rel.MoveBy(2)) {
            out.push_back(Integer(f->GetAsFloat() * 2));
            if (out.size() > 7) break;
        }
        return out;
    };
    auto everySecond = [](const std::vector<int>& v) {
        std::vector<int> out;
        for (size_t i = 0; i < v.size(); i += 2) out.push_back(v[i]);
        return out;
    };
    struct Case {
        const char* filter;
        std::function<bool(int n, double f, int t)> pass;
    };
    const Case cases[] = {
        {"N < 3", [](int n, double, int) { return n < 3; }},
        {"N <= 3", [](int n, double, int) { return n <= 3; }},
        {"N = 3", [](int n, double, int) { return n == 3; }},
        {"N <> 3", [](int n, double, int) { return n != 3; }},
        {"N >= 3", [](int n, double, int) { return n >= 3; }},
        {"N > 3", [](int n, double, int) { return n > 3; }},
        {"N < 1", [](int n, double, int) { return n < 1; }},
        {"N > 6", [](int n, double, int) { return n > 6; }},
        {"F >= 2.5", [](int, double f, int) { return f >= 2.5; }},
        {"F < 0.5", [](int, double f, int) { return f < 0.5; }},
        {"T > 40", [](int, double, int t) { return t > 40; }},
        {"T <= 10", [](int, double, int t) { return t <= 10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        rel.SetFilter(c.filter);
        EXPECT_EQ(walked(), ids(c.pass));
        EXPECT_EQ(walkedBack(), ids(c.pass));
        EXPECT_EQ(walkedByTwo(), everySecond(ids(c.pass)));
        // Inside the range of records 2 to 6 only.
        rel.RangeFirst = 1;
        rel.RangeTail = 1;
        std::vector<int> inRange;
        for (int v : ids(c.pass))
            if (v >= 2 && v <= 6) inRange.push_back(v);
        EXPECT_EQ(walked(), inRange);
        EXPECT_EQ(walkedBack(), inRange);
        rel.RangeFirst = rel.RangeTail = 0;
        // The same comparison evaluated as a whole expression.
        rel.SetFilter("(" + AnsiString(c.filter) + ") = 1");
        EXPECT_EQ(walked(), ids(c.pass));
    }
    // Back to no filter, and a filter of another shape after a comparison.
    rel.SetFilter("N > 5");
    rel.SetFilter("");
    EXPECT_EQ(walked(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    rel.SetFilter("N > 5");
    rel.SetFilter("N > 1 and N < 4");
    EXPECT_EQ(walked(), (std::vector<int>{2, 3}));
}

TEST(RelationWalks, NilListItemsAreNoRows) {
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    rel.Open();
    for (int v = 1; v <= 3; ++v) {
        Pointer rec = rel.InitRecord();
        n->SetBufInteger(rec, v);
        rel.TList::Add(rec);
        rel.TList::Add(nullptr);
    }
    EXPECT_EQ(Enumerated(rel, n, 0), (std::vector<int>{1, 2, 3}));
    Variant direct = rel.ListValues({"N", "N"}, {agSum, agCount}, nullptr);
    EXPECT_EQ(VarToStr(VarArrayGet(direct, {0})), "6");
    EXPECT_EQ(VarToStr(VarArrayGet(direct, {1})), "3");
    ComPtr<IEnumPointer> e = rel.NewRowsEnum(0, nullptr, "");
    Variant walked = rel.ListValues({"N", "N"}, {agSum, agCount}, e.Get());
    EXPECT_EQ(VarToStr(VarArrayGet(walked, {0})), "6");
    EXPECT_EQ(VarToStr(VarArrayGet(walked, {1})), "3");
}

TEST(RelationWalks, SumsKeepTheirPrecision) {
    struct Case {
        const char* name;
        Word type;
        std::vector<double> values;
    };
    const Case cases[] = {
        // Integers at the 32-bit edges: summed exactly, as the Extended accumulator sums them.
        {"large integers", sdtInteger, {2147483647.0, 2147483647.0, -2147483648.0, 2147483647.0}},
        // Ones after 1e16 vanish in a double sum, not in an Extended one.
        {"small numbers after a large one", sdtFloat, {1e16, 1, 1, 1}},
        {"negative and fractional", sdtFloat, {-0.1, 0.2, -0.3, 1e-20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRelation rel;
        TSector* s = rel.AddSector("V", c.type);
        rel.Open();
        Extended sum = 0;
        for (double v : c.values) {
            Pointer rec = rel.InitRecord();
            s->SetBufFloat(rec, v);
            rel.TList::Add(rec);
            sum += s->GetBufFloat(rec);
        }
        Variant r = rel.ListValues({"V", "V"}, {agSum, agAvg}, nullptr);
        EXPECT_EQ(Double(VarArrayGet(r, {0}).AsDouble()), Double(sum));
        EXPECT_EQ(Double(VarArrayGet(r, {1}).AsDouble()), Double(sum / Integer(c.values.size())));
        // The same through a caller's enumerator.
        ComPtr<IEnumPointer> e = rel.NewRowsEnum(0, nullptr, "");
        EXPECT_EQ(Double(rel.ListValues({"V"}, {agSum}, e.Get()).AsDouble()), Double(sum));
    }
}

}  // namespace
