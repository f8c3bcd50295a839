// The grid's data window: the data link that connects the grid to its data source and
// turns data events into grid reactions, and keeps the field map hosts may set up.
#pragma once

#include <vector>

#include "platform/db/DataLinks.h"

class TCustomCoolGrid;
class TField;

class TGridDataLink : public TDataLink {
public:
    ZV_CLASS(TGridDataLink, TDataLink)
    explicit TGridDataLink(TCustomCoolGrid* Grid);
    ~TGridDataLink() override;

    void Modified();
    void Reset();
    bool AddMapping(const AnsiString& FieldName);
    void ClearMapping();
    // The field of map entry Index (nil out of range) and its index in the dataset's fields
    // (-1 out of range).
    TField* GetMappedField(Integer Index) const;
    Integer GetMappedIndex(Integer Index) const;
    Integer MappedCount() const { return Integer(fieldMap_.size()); }
    bool DefaultFields() const;
    // The window offered to hosts: LimitHigh lowers the buffer count by N, LimitLow also
    // moves the first record up by N.
    void LimitHigh(Integer N);
    void LimitLow(Integer N);
    void SetFirstRecordIndex(Integer Value) { SetFirstRecord(Value); }
    bool IsModified() const { return modified_; }
    bool InUpdateData() const { return inUpdateData_; }
    TCustomCoolGrid* Grid() const { return grid_; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(Integer Distance) override;
    void LayoutChanged() override;
    void FocusControl(TField** Field) override;
    void EditingChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;

private:
    TCustomCoolGrid* grid_;
    std::vector<Integer> fieldMap_;  // indexes into the dataset's fields
    bool modified_ = false;
    bool inUpdateData_ = false;
};
