// The static set's move to a record found by key, and the field reads of its OnFilterRecord
// event: the found record is shown as GotoBookmark shows it (window, calculated fields, the
// events a link hears), and the event reads what the set's GetFieldData reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "StaticsTestSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"

namespace {

// A set whose field data goes through a GetFieldData of its own class: the general path.
class TGeneralReadSet : public TTestStaticSet {
public:
    using TStaticSet::HasDirectSlots;
    using TTestStaticSet::TTestStaticSet;
    bool GetFieldData(TField* Field, void* Buffer) const override {
        return TStaticSet::GetFieldData(Field, Buffer);
    }
    using TStaticSet::GetFieldData;
};

class TDirectReadSet : public TTestStaticSet {
public:
    using TStaticSet::HasDirectSlots;
    using TTestStaticSet::TTestStaticSet;
};

// A link that writes down the data events it hears: B check-browse, C change, S scroll,
// R record change, ? any other.
class TEventLink : public TDataLink {
public:
    TEventLink(TDataSource* Source, Integer Count) {
        SetDataSource(Source);
        SetBufferCount(Count);
    }
    std::string Events;

protected:
    void DataEvent(TDataEvent Event, NativeInt Info) override {
        switch (Event) {
            case deCheckBrowseMode:
                Events += 'B';
                break;
            case deDataSetChange:
                Events += 'C';
                break;
            case deDataSetScroll:
                Events += 'S';
                break;
            case deRecordChange:
                Events += 'R';
                break;
            default:
                Events += '?';
                break;
        }
        TDataLink::DataEvent(Event, Info);
    }
};

// ---- the move to a found record ----------------------------------------------------------

// N = 10, 20, 20, 30, 40, 50, 60, 70 in the order of N; TWICE = 2 N, calculated; a link of
// Window rows; the scroll events counted.
struct TKeyedSet {
    TTestStaticSet ds{nullptr};
    TDataSource src{nullptr};
    std::unique_ptr<TEventLink> link;
    Integer before = 0, after = 0;
    explicit TKeyedSet(Integer Window) {
        AddField<TIntegerField>(ds, "N");
        AddField<TIntegerField>(ds, "ID");
        AddField<TIntegerField>(ds, "TWICE", 0, fkCalculated);
        ds.OnCalcFields = [this](TDataSet*) {
            ds.FieldByName("TWICE")->SetAsInteger(2 * ds.FieldByName("N")->AsInteger());
        };
        ds.Open();
        const Integer keys[] = {40, 20, 70, 10, 30, 60, 20, 50};
        for (Integer i = 0; i < 8; ++i) ds.AppendRecord({Variant(keys[i]), Variant(i + 1)});
        ds.SetIndexFieldNames("N");
        src.SetDataSet(&ds);
        link = std::make_unique<TEventLink>(&src, Window);
        ds.BeforeScroll = [this](TDataSet*) { ++before; };
        ds.AfterScroll = [this](TDataSet*) { ++after; };
    }
    ~TKeyedSet() { link.reset(); }

    struct TState {
        Integer n, id, twice, recNo;
        bool bof, eof;
        Integer linkRow;
        std::vector<Integer> window;
        bool operator==(const TState&) const = default;
    };
    TState State() {
        return {ds.FieldByName("N")->AsInteger(),
                ds.FieldByName("ID")->AsInteger(),
                ds.FieldByName("TWICE")->AsInteger(),
                ds.RecNo(),
                ds.Bof(),
                ds.Eof(),
                link->ActiveRecord(),
                WindowValues(ds, *link)};
    }
    void Clear() {
        link->Events.clear();
        before = after = 0;
    }
};

void PrintTo(const TKeyedSet::TState& s, std::ostream* os) {
    *os << "N " << s.n << " ID " << s.id << " TWICE " << s.twice << " RecNo " << s.recNo
        << (s.bof ? " Bof" : "") << (s.eof ? " Eof" : "") << " row " << s.linkRow << " window";
    for (Integer v : s.window) *os << ' ' << v;
}

TEST(StaticsFindKeyMove, FoundRecordShownAsGotoBookmarkShowsIt) {
    struct Case {
        const char* name;
        Integer key;
        bool found;
        Integer n, recNo;  // where the set stands after
        bool last;         // the set goes to its last record as Last puts it there
    };
    const Case cases[] = {
        {"below the smallest: the first", 5, false, 10, 1, false},
        {"the smallest", 10, true, 10, 1, false},
        {"the first of two equal keys", 20, true, 20, 2, false},
        {"missing between: the next", 25, false, 30, 4, false},
        {"inside", 40, true, 40, 5, false},
        {"the largest", 70, true, 70, 8, false},
        {"above the largest: the last", 75, false, 70, 8, true},
    };
    for (Integer window : {1, 5}) {
        for (bool fromFirst : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(window) +
                             (fromFirst ? ", from the first" : ", from the last"));
                TKeyedSet k(window);
                fromFirst ? k.ds.First() : k.ds.Last();
                k.Clear();
                EXPECT_EQ(k.ds.FindKey({c.key}), c.found);
                const TKeyedSet::TState found = k.State();
                EXPECT_EQ(found.n, c.n);
                EXPECT_EQ(found.twice, 2 * c.n);
                EXPECT_EQ(found.recNo, c.recNo);
                EXPECT_EQ(k.before, 1);
                EXPECT_EQ(k.after, 1);
                // The search's and the move's browse checks, then one change.
                EXPECT_EQ(k.link->Events, "BBC");
                // The same record reached through its bookmark (or by Last) from where the
                // search began.
                TBookmarkStr mark = k.ds.Bookmark();
                fromFirst ? k.ds.First() : k.ds.Last();
                k.Clear();
                c.last ? k.ds.Last() : k.ds.SetBookmark(mark);
                EXPECT_EQ(k.State(), found);
                EXPECT_EQ(found.eof, c.last);
                EXPECT_EQ(k.before, 1);
                EXPECT_EQ(k.after, 1);
                EXPECT_EQ(k.link->Events, "BC");
            }
        }
    }
}

TEST(StaticsFindKeyMove, CursorMovedByBeforeScrollIsPutBack) {
    TKeyedSet k(3);
    k.ds.Last();
    // The handler leaves the data list on the first record; the found one is shown.
    k.ds.BeforeScroll = [&k](TDataSet*) { k.ds.DataList()->SetRecordIndex(0); };
    EXPECT_TRUE(k.ds.FindKey({50}));
    EXPECT_EQ(k.State().n, 50);
    EXPECT_EQ(k.State().twice, 100);
    EXPECT_EQ(k.ds.RecNo(), 6);
    EXPECT_EQ(k.State().window, (std::vector<Integer>{40, 50, 60}));
}

TEST(StaticsFindKeyMove, HiddenRecordGoesToTheNearestVisible) {
    struct Case {
        const char* name;
        Integer key;
        Integer n;
    };
    // Visible: 20, 20, 30, 40 (the range); 30 filtered out as well in the second pass.
    const Case ranged[] = {
        {"below the range", 10, 20},
        {"the range's first", 20, 20},
        {"inside", 40, 40},
        {"above the range", 60, 40},
    };
    for (const Case& c : ranged) {
        SCOPED_TRACE(c.name);
        TKeyedSet k(1);
        k.ds.SetRange({20}, {40});
        k.ds.First();
        k.Clear();
        k.ds.FindKey({c.key});
        EXPECT_EQ(k.State().n, c.n);
        EXPECT_EQ(k.State().twice, 2 * c.n);
    }
    TKeyedSet k(1);
    k.ds.SetFilterText("N <> 30");
    k.ds.SetFiltered(true);
    k.ds.First();
    k.ds.FindKey({30});
    // The record with the key is hidden: the set shows the next visible one.
    EXPECT_EQ(k.State().n, 40);
    EXPECT_EQ(k.State().twice, 80);
    EXPECT_FALSE(k.ds.Eof());
}

// ---- the filter event's reads ------------------------------------------------------------

// Fields of every stored kind, rows with each type's edges and nulls, and a calculated field;
// the event writes down every field's value through each getter and its raw data.
template <class TSet>
struct TTypedRows {
    TSet ds{nullptr};
    std::vector<std::string> log;
    TTypedRows() {
        AddField<TIntegerField>(ds, "N");
        AddField<TSmallintField>(ds, "SM");
        AddField<TLargeintField>(ds, "L");
        AddField<TFloatField>(ds, "F");
        AddField<TBooleanField>(ds, "B");
        AddField<TDateTimeField>(ds, "D");
        AddField<TStringField>(ds, "T", 8);
        AddField<TIntegerField>(ds, "C", 0, fkCalculated);
        ds.OnCalcFields = [this](TDataSet*) {
            TField* n = ds.FieldByName("N");
            if (!n->IsNull()) ds.FieldByName("C")->SetAsInteger(n->AsInteger() / 2);
        };
        ds.Open();
        const Variant null = Null;
        const std::vector<std::vector<Variant>> rows = {
            {Variant(INT32_MIN), Variant(-32768), Variant(Int64(INT64_MIN)), Variant(-0.5),
             Variant(true), Variant(TDateTime(2.25)), Variant("a"), null},
            {Variant(-1), Variant(-1), Variant(Int64(-1)), Variant(0.0), Variant(false),
             Variant(TDateTime(0.0)), Variant(""), null},
            {Variant(0), Variant(0), Variant(Int64(0)), Variant(1e300), Variant(true), null,
             Variant("12345678"), null},
            {Variant(1), Variant(32767), Variant(Int64(INT64_MAX)), Variant(-1e-300), null,
             Variant(TDateTime(45000.5)), null, null},
            {Variant(INT32_MAX), null, null, null, Variant(false), Variant(TDateTime(-1.0)),
             Variant("z"), null},
            {null, Variant(7), Variant(Int64(7)), Variant(7.0), Variant(true),
             Variant(TDateTime(7.0)), Variant("seven"), null},
        };
        for (const auto& r : rows) {
            ds.Append();
            for (size_t i = 0; i < r.size(); ++i)
                if (!VarIsNull(r[i])) ds.Fields()->Fields(Integer(i))->SetAsVariant(r[i]);
            ds.Post();
        }
    }
    // Every field of the record being filtered, as each getter gives it.
    void Write() {
        std::string line;
        for (Integer i = 0; i < ds.FieldCount(); ++i) {
            TField* f = ds.Fields()->Fields(i);
            line += f->FieldName() + "=" + (f->IsNull() ? "null" : VarToStr(f->AsVariant()));
            line += " s:" + f->AsString();
            const TFieldType t = f->DataType();
            if ((t == ftInteger || t == ftSmallint || t == ftLargeint || t == ftFloat) &&
                !f->IsNull())
                line += " f:" + FloatToStr(f->AsFloat());
            // An integer's null reads as 0.
            if (t == ftInteger || t == ftSmallint) line += " i:" + std::to_string(f->AsInteger());
            std::vector<Byte> raw(size_t(f->DataSize()) + 8, 0xA5);
            bool has = f->GetData(raw.data());
            line += has ? " raw:" : " none:";
            for (Byte b : raw)
                line += "0123456789abcdef"[b >> 4], line += "0123456789abcdef"[b & 15];
            line += has == f->GetData(nullptr) ? "" : " (GetData without a buffer differs)";
            line += "; ";
        }
        log.push_back(line);
    }
};

TEST(StaticsFilterEventReads, EveryGetterReadsWhatGetFieldDataReads) {
    TTypedRows<TDirectReadSet> direct;
    TTypedRows<TGeneralReadSet> general;
    EXPECT_TRUE(direct.ds.HasDirectSlots());
    EXPECT_FALSE(general.ds.HasDirectSlots());
    auto filter = [](auto& rows) {
        rows.ds.SetOnFilterRecord([&rows](TDataSet*, bool& Accept) {
            rows.Write();
            Accept = rows.ds.FieldByName("B")->IsNull() || rows.ds.FieldByName("B")->AsBoolean();
        });
        rows.ds.SetFiltered(true);
    };
    filter(direct);
    filter(general);
    auto walk = [](auto& rows) {
        std::vector<Integer> v;
        for (rows.ds.First(); !rows.ds.Eof(); rows.ds.Next())
            v.push_back(rows.ds.FieldByName("N")->IsNull() ? -99
                                                           : rows.ds.FieldByName("N")->AsInteger());
        return v;
    };
    direct.log.clear();
    general.log.clear();
    const std::vector<Integer> shown = {INT32_MIN, 0, 1, -99};
    EXPECT_EQ(walk(direct), shown);
    EXPECT_EQ(walk(general), shown);
    ASSERT_FALSE(direct.log.empty());
    EXPECT_EQ(direct.log, general.log);
    // The first record's N and SM as the event read them.
    EXPECT_NE(direct.log[0].find("N=-2147483648"), std::string::npos) << direct.log[0];
    EXPECT_NE(direct.log[0].find("SM=-32768"), std::string::npos) << direct.log[0];
    // After the walk, browsing reads the active record again.
    direct.ds.Last();
    EXPECT_TRUE(direct.ds.FieldByName("N")->IsNull());
    EXPECT_EQ(direct.ds.FieldByName("SM")->AsInteger(), 7);
}

TEST(StaticsFilterEventReads, ReadsInsideTheEventFollowTheStateAndTheTemporaryRecord) {
    TDirectReadSet ds{nullptr};
    FillRows(ds, 6);
    TField* n = ds.FieldByName("N");
    Pointer third = ds.DataList()->RecordAt(2);
    std::vector<std::string> seen;
    bool nested = false;
    ds.SetOnFilterRecord([&](TDataSet*, bool& Accept) {
        Integer mine = n->AsInteger();
        std::string s = std::to_string(mine);
        if (mine == 2 && !nested) {
            nested = true;
            // A lookup reads other records under another state (and filters them with this
            // event); the event's record after it.
            s += " lookup " + VarToStr(ds.Lookup("NAME", Variant("R4"), "N"));
            s += " then " + std::to_string(n->AsInteger());
            // The temporary record shadows the one tested while it is in force.
            ds.InitTempBuffer(third, {});
            s += " temp " + std::to_string(n->AsInteger());
            ds.DoneTempBuffer({});
            s += " back " + std::to_string(n->AsInteger());
        }
        seen.push_back(s);
        Accept = mine % 2 == 0;
    });
    ds.SetFiltered(true);
    seen.clear();
    nested = false;
    std::vector<Integer> v;
    for (ds.First(); !ds.Eof(); ds.Next()) v.push_back(n->AsInteger());
    EXPECT_EQ(v, (std::vector<Integer>{2, 4, 6}));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "2 lookup 4 then 2 temp 3 back 2"), seen.end())
        << ::testing::PrintToString(seen);
    // The records the lookup filtered, each read as itself.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "4"), seen.end());
}

TEST(StaticsFilterEventReads, RecordDeletedByTheEventReadsAsNull) {
    TDirectReadSet ds{nullptr};
    FillRows(ds, 6);
    TField* n = ds.FieldByName("N");
    std::string seen;
    bool deleted = false;
    ds.SetOnFilterRecord([&](TDataSet*, bool& Accept) {
        Accept = true;
        if (deleted || n->AsInteger() != 3) return;
        // The record under test goes from the list: the event reads no freed record.
        deleted = true;
        ds.DataList()->DeleteRecord(2);
        seen = n->IsNull() ? "null" : std::to_string(n->AsInteger());
        Accept = false;
    });
    ds.SetFiltered(true);
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(seen, "null");
    ds.SetFiltered(false);
    ds.SetOnFilterRecord(nullptr);
    std::vector<Integer> v;
    for (ds.First(); !ds.Eof(); ds.Next()) v.push_back(n->AsInteger());
    EXPECT_EQ(v, (std::vector<Integer>{1, 2, 4, 5, 6}));
}

TEST(StaticsFilterEventReads, AnEventThatRaisesLeavesBrowsingReadsAlone) {
    TDirectReadSet ds{nullptr};
    FillRows(ds, 4);
    TField* n = ds.FieldByName("N");
    ds.SetOnFilterRecord([&](TDataSet*, bool& Accept) {
        if (n->AsInteger() == 3) throw Exception("stop");
        Accept = true;
    });
    ds.SetFiltered(true);
    EXPECT_THROW(for (ds.First(); !ds.Eof(); ds.Next()){}, Exception);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(n->AsInteger(), 2);
    ds.SetOnFilterRecord(nullptr);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(n->AsInteger(), 1);
    ds.Last();
    EXPECT_EQ(n->AsInteger(), 4);
}

}  // namespace
