// Helpers of the static dataset tests: a set whose protected parts the tests reach, field
// builders, a recording data link and a set filled with numbered rows.
#pragma once

#include <string>
#include <vector>

#include "data/zvDBUtils.h"
#include "platform/db/DataLinks.h"
#include "relation/Statics.h"

class TTestStaticSet : public TStaticSet {
public:
    using TStaticSet::Buffers;
    using TStaticSet::GetIsIndexField;
    using TStaticSet::InitFieldDefsFrom;
    using TStaticSet::TempBuffer;
    using TStaticSet::TStaticSet;
};

template <class F>
F* AddField(TStaticSet& ds, const char* Name, Integer Size = 0, TFieldKind Kind = fkData) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetFieldKind(Kind);
    f->SetDataSet(&ds);
    return f;
}

// A data link of a given window size that records what it hears.
class TWindowLink : public TDataLink {
public:
    explicit TWindowLink(TDataSource* Source, Integer Count) {
        SetDataSource(Source);
        SetBufferCount(Count);
    }
    Integer Changes = 0;

protected:
    void DataSetChanged() override { ++Changes; }
    void DataSetScrolled(Integer) override {}
};

// N (integer), NAME (string 20); rows N = 1..Count, NAME "R<n>".
inline void FillRows(TStaticSet& ds, Integer Count) {
    if (!ds.FindField("N")) {
        AddField<TIntegerField>(ds, "N");
        AddField<TStringField>(ds, "NAME", 20);
    }
    ds.Open();
    for (Integer i = 1; i <= Count; ++i)
        ds.AppendRecord({Variant(i), Variant("R" + std::to_string(i))});
    ds.First();
}

// The N values of the dataset buffers a link shows, top to bottom.
inline std::vector<Integer> WindowValues(TTestStaticSet& ds, const TDataLink& link) {
    std::vector<Integer> v;
    TSector* n = SectorOf(ds.FieldByName("N"));
    for (Integer i = 0; i < link.RecordCount(); ++i) {
        Pointer rec = TStaticSet::Header(ds.Buffers(link.FirstRecord() + i))->Record;
        v.push_back(rec ? n->GetBufInteger(rec) : -1);
    }
    return v;
}

// The N values of the data list in list order.
inline std::vector<Integer> ListValues(TStaticSet& ds) {
    std::vector<Integer> v;
    TSector* n = SectorOf(ds.FieldByName("N"));
    for (Integer i = 0; i < ds.DataList()->Count(); ++i)
        v.push_back(n->GetBufInteger(ds.DataList()->RecordAt(i)));
    return v;
}
