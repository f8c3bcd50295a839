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
    TField* GetMappedField(Integer Index) const;
    Integer MappedCount() const { return Integer(fieldMap_.size()); }
    bool IsModified() const { return modified_; }
    bool InUpdateData() const { return inUpdateData_; }
    Integer LimitHigh() const { return limitHigh_; }
    Integer LimitLow() const { return limitLow_; }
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
    std::vector<TField*> fieldMap_;
    bool modified_ = false;
    bool inUpdateData_ = false;
    Integer limitHigh_ = 0;
    Integer limitLow_ = 0;
};
