// Helpers shared by the data-access tests: a filled array dataset and a data link that
// records what it hears.
#pragma once

#include <string>
#include <vector>

#include "ArrayDataSet.h"
#include "platform/db/DataLinks.h"

// ID integer, NAME string(20), AMOUNT float; rows ID = 1..n, NAME "N<id>", AMOUNT id * 1.5.
inline void FillNumbered(TArrayDataSet& ds, Integer n) {
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 20);
    ds.AddColumn("AMOUNT", ftFloat);
    ds.Open();
    ds.DisableControls();
    for (Integer i = 1; i <= n; ++i)
        ds.AppendRecord({Variant(i), Variant("N" + std::to_string(i)), Variant(i * 1.5)});
    ds.EnableControls();
    ds.First();
}

// A link that logs its calls ("changed", "scrolled 1", "editing", "active", "layout",
// "record", "update", "check").
class TLogLink : public TDataLink {
public:
    std::vector<std::string> Log;
    using TDataLink::SetFirstRecord;

protected:
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void CheckBrowseMode() override { Log.push_back("check"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    void DataSetScrolled(Integer Distance) override {
        Log.push_back("scrolled " + std::to_string(Distance));
    }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "browsing"); }
    void LayoutChanged() override { Log.push_back("layout"); }
    void RecordChanged(TField* Field) override {
        Log.push_back(Field ? "record " + Field->FieldName() : "record");
    }
    void UpdateData() override { Log.push_back("update"); }
};

// The row ids the dataset buffers show through a link's window, top to bottom.
inline std::vector<Integer> WindowIds(TArrayDataSet& ds, const TDataLink& link) {
    std::vector<Integer> ids;
    for (Integer i = 0; i < link.RecordCount(); ++i)
        ids.push_back(TArrayDataSet::Header(ds.Buffers(link.FirstRecord() + i))->Id);
    return ids;
}

inline std::string Join(const std::vector<std::string>& v) {
    std::string r;
    for (const std::string& s : v) r += (r.empty() ? "" : ",") + s;
    return r;
}
