// The typed getters' direct reads (stored 32-bit integers, doubles, currencies and long
// strings read straight from the current record) against the checked path, which a relation
// overriding its value access always takes: after every kind of cursor move and mutation both
// must read the same values and raise the same errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "relation/Sectors.h"

namespace {

// The checked path: a relation whose value access is its own (it calls TRelation's).
class TCheckedRelation : public TRelation {
public:
    bool ReadSector(void* Buffer, Integer AOffset, Integer ASize) override {
        return TRelation::ReadSector(Buffer, AOffset, ASize);
    }
};

// A sector's read kind (0 is the checked path), read through a derived class's access.
struct TKindPeek : TSector {
    static int Of(const TSector* s) { return int(s->*(&TKindPeek::readKind_)); }
};

const char* const kNames[] = {"I", "W", "D", "C", "L", "F"};

void AddSectors(TRelation& rel) {
    rel.AddSector("I", sdtInteger);     // direct
    rel.AddSector("W", sdtInteger, 2);  // a 2-byte integer: checked
    rel.AddSector("D", sdtFloat);       // direct
    rel.AddSector("C", sdtCurrency);    // direct
    rel.AddSector("L", sdtLongString);  // direct
    rel.AddSector("F", sdtString, 8);   // a fixed string: checked
}

struct Values {
    Integer i, w;
    double d;
    Int64 c;
    AnsiString l, f;
};

AnsiString Text(size_t n, char first) {
    AnsiString t(n, ' ');
    for (size_t k = 0; k < n; ++k) t[k] = char(first + k % 26);
    return t;
}

// The records every relation starts with: each edge of each type, and one all null.
std::vector<Values> Rows() {
    AnsiString inner("a\0b", 3);
    return {
        {INT32_MIN, 0, -9e14, INT64_MIN, "", ""},
        {INT32_MAX, 65535, 9e14, INT64_MAX, "x", "abcdefg"},
        {0, 1, 0.5, 1, Text(15, 'a'), "1"},
        {-1, 2, -2.5, -1, Text(16, 'b'), "-7"},
        {12, 3, DBL_MIN, 5000, Text(1000, 'c'), "12"},
        {7, 4, 2.5, -15000, inner, ""},
    };
}

void Write(TRelation& rel, const Values& v) {
    rel.FindSector("I")->SetAsInteger(v.i);
    rel.FindSector("W")->SetAsInteger(v.w);
    rel.FindSector("D")->SetAsFloat(v.d);
    rel.FindSector("C")->SetAsCurrency(Currency::FromRaw(v.c));
    rel.FindSector("L")->SetAsString(v.l);
    rel.FindSector("F")->SetAsString(v.f);
}

void Fill(TRelation& rel) {
    AddSectors(rel);
    rel.Open();
    for (const Values& v : Rows()) {
        rel.Append();
        Write(rel, v);
        rel.Post();
    }
    rel.Append();  // a record with every value null
    rel.Post();
}

template <typename F>
std::string Try(F f) {
    try {
        return f();
    } catch (const Exception& e) {
        return "raises " + e.ClassName();
    }
}

// Every getter of every sector on the current record, as text.
std::vector<std::string> Reading(TRelation& rel) {
    std::vector<std::string> out;
    for (const char* name : kNames) {
        TSector* s = rel.FindSector(name);
        if (!s) {
            out.push_back(std::string("no ") + name);
            continue;
        }
        out.push_back(Try([&] { return std::to_string(s->GetAsInteger()); }));
        out.push_back(Try([&] { return std::to_string(s->GetAsInt64()); }));
        out.push_back(Try([&] {
            char b[40];
            std::snprintf(b, sizeof b, "%.17g", s->GetAsFloat());
            return std::string(b);
        }));
        out.push_back(Try([&] { return std::to_string(s->GetAsCurrency().Raw()); }));
        out.push_back(Try([&] { return s->GetAsString(); }));
        out.push_back(Try([&] { return std::string(s->IsNull() ? "null" : "set"); }));
    }
    return out;
}

// The readings of both relations at every cursor position of their lists and with no
// cursor record, in one list.
std::vector<std::string> EveryRecord(TRelation& rel) {
    std::vector<std::string> out = Reading(rel);
    if (rel.TempBuffer || rel.EditRecord()) return out;
    Integer at = rel.RecordIndex();
    for (Integer k = 0; k < rel.Count(); ++k) {
        rel.SetRecordIndex(k);
        auto r = Reading(rel);
        out.insert(out.end(), r.begin(), r.end());
    }
    if (rel.Count() > 0) rel.SetRecordIndex(at);
    return out;
}

TEST(RelationDirectRead, OpenSetsTheKindsAndCloseClearsThem) {
    TRelation direct;
    TCheckedRelation checked;
    Fill(direct);
    Fill(checked);
    const int open[] = {1, 0, 2, 3, 4, 0};  // Int32, checked, Float, Currency, LongString
    for (size_t k = 0; k < std::size(kNames); ++k) {
        SCOPED_TRACE(kNames[k]);
        EXPECT_EQ(TKindPeek::Of(direct.FindSector(kNames[k])), open[k]);
        EXPECT_EQ(TKindPeek::Of(checked.FindSector(kNames[k])), 0);
    }
    // A sector added to the open relation has no place until the next Open: checked.
    TSector* late = direct.AddSector("X", sdtInteger);
    EXPECT_EQ(TKindPeek::Of(late), 0);
    EXPECT_EQ(late->GetAsInteger(), 0);
    direct.Close();
    for (const char* name : kNames) EXPECT_EQ(TKindPeek::Of(direct.FindSector(name)), 0);
    direct.Open();
    EXPECT_EQ(TKindPeek::Of(late), 1);
    // A calculated integer is never read directly.
    TRelation calc;
    TSector* c = calc.AddSector("C", sdtInteger | sdtCalculatedFlag);
    calc.Open();
    EXPECT_EQ(TKindPeek::Of(c), 0);
}

TEST(RelationDirectRead, ReadsAsTheCheckedPathAfterEveryChange) {
    struct Case {
        const char* name;
        std::function<void(TRelation&)> act;
    };
    const Case cases[] = {
        {"first record", [](TRelation& r) { r.First(); }},
        {"last record", [](TRelation& r) { r.Last(); }},
        {"past the last",
         [](TRelation& r) {
             r.Last();
             r.Next();
         }},
        {"before the first",
         [](TRelation& r) {
             r.First();
             r.Prior();
         }},
        {"cursor index past the end", [](TRelation& r) { r.SetRecordIndex(r.Count()); }},
        {"cursor index -1", [](TRelation& r) { r.SetRecordIndex(-1); }},
        {"TempBuffer on another record",
         [](TRelation& r) {
             r.SetRecordIndex(0);
             r.TempBuffer = r.Get(2);
         }},
        {"editing, values changed",
         [](TRelation& r) {
             r.SetRecordIndex(1);
             r.Edit();
             Write(r, Rows()[0]);
         }},
        {"edit posted",
         [](TRelation& r) {
             r.SetRecordIndex(4);
             r.Edit();
             Write(r, Rows()[1]);
             r.Post();
         }},
        {"edit cancelled",
         [](TRelation& r) {
             r.SetRecordIndex(2);
             r.Edit();
             Write(r, Rows()[0]);
             r.Cancel();
         }},
        {"appending, nothing written", [](TRelation& r) { r.Append(); }},
        {"append cancelled",
         [](TRelation& r) {
             r.Append();
             Write(r, Rows()[1]);
             r.Cancel();
         }},
        {"inserted at the front",
         [](TRelation& r) {
             r.SetRecordIndex(0);
             r.Insert();
             Write(r, Rows()[4]);
             r.Post();
         }},
        {"first record deleted",
         [](TRelation& r) {
             r.First();
             r.Delete();
         }},
        {"last record deleted",
         [](TRelation& r) {
             r.Last();
             r.Delete();
         }},
        {"records exchanged under the cursor",
         [](TRelation& r) {
             r.SetRecordIndex(0);
             r.Exchange(0, r.Count() - 1);
         }},
        {"sorted by the long string", [](TRelation& r) { r.SetOrder("L"); }},
        {"value cleared",
         [](TRelation& r) {
             r.SetRecordIndex(1);
             r.Edit();
             for (const char* name : kNames) r.FindSector(name)->Clear();
             r.Post();
         }},
        {"present bits cleared, the bytes kept",
         [](TRelation& r) {
             r.SetRecordIndex(1);
             for (const char* name : kNames) r.FindSector(name)->SetStatus(ssPresent, false);
         }},
        {"emptied", [](TRelation& r) { r.Clear(); }},
        {"closed", [](TRelation& r) { r.Close(); }},
        {"reopened and refilled",
         [](TRelation& r) {
             r.Open();
             r.Append();
             Write(r, Rows()[1]);
             r.Post();
         }},
        {"saved and loaded",
         [](TRelation& r) {
             TMemoryStream m;
             r.SaveData(&m);
             m.SetPosition(0);
             r.LoadData(&m, 0);
             r.SetRecordIndex(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRelation direct;
        TCheckedRelation checked;
        Fill(direct);
        Fill(checked);
        c.act(direct);
        c.act(checked);
        EXPECT_EQ(EveryRecord(direct), EveryRecord(checked));
        direct.TempBuffer = nullptr;
        checked.TempBuffer = nullptr;
    }
}

// A clone reads the source's records through sectors of its own: directly, as the source's
// checked path reads them.
TEST(RelationDirectRead, CloneReadsAsItsSource) {
    TCheckedRelation source;
    Fill(source);
    TRelation clone;
    clone.CloneFrom(&source);
    EXPECT_EQ(TKindPeek::Of(clone.FindSector("L")), 4);
    for (Integer k : {Integer(0), source.Count() - 1}) {
        SCOPED_TRACE(k);
        source.SetRecordIndex(k);
        clone.SetRecordIndex(k);
        EXPECT_EQ(Reading(clone), Reading(source));
    }
    // A record appended to the source is seen by the clone at the list's end.
    source.Append();
    Write(source, Rows()[0]);
    source.Post();
    clone.SetRecordIndex(source.Count() - 1);
    source.SetRecordIndex(source.Count() - 1);
    EXPECT_EQ(Reading(clone), Reading(source));
}

// A class overriding CheckCalcSectors hears of every record a walk visits (the walk skips
// the call only for TRelation's own, which does nothing), hidden ones included.
class TCalcCheckRelation : public TRelation {
public:
    std::vector<Integer> seen;
    void CheckCalcSectors() override { seen.push_back(RecordIndex()); }
};

TEST(RelationWalkCalcCheck, OverriddenCheckSeesEveryRecordWalked) {
    struct Case {
        const char* name;
        const char* filter;
        Integer count, visible;
    };
    const Case cases[] = {{"no filter", "", 40, 40},
                          {"the first half hidden", "I >= 20", 40, 20},
                          {"the last half hidden", "I < 20", 40, 20},
                          {"one record", "", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCalcCheckRelation rel;
        rel.AddSector("I", sdtInteger);
        rel.Open();
        for (Integer k = 0; k < c.count; ++k) rel.AppendRecord({k});
        if (*c.filter) rel.SetFilter(c.filter);
        rel.seen.clear();
        Integer visible = 0;
        for (rel.First(); !rel.Eof(); rel.Next()) {
            // The record the cursor stands on was the last one heard of.
            ASSERT_FALSE(rel.seen.empty());
            EXPECT_EQ(rel.seen.back(), rel.RecordIndex());
            ++visible;
        }
        EXPECT_EQ(visible, c.visible);
        // Every record of the list was heard of, hidden ones too.
        std::set<Integer> heard(rel.seen.begin(), rel.seen.end());
        EXPECT_EQ(Integer(heard.size()), c.count);
        EXPECT_EQ(*heard.begin(), 0);
        EXPECT_EQ(*heard.rbegin(), c.count - 1);
    }
}

}  // namespace
