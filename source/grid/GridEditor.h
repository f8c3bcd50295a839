// The grid's in-place editor: one button edit the grid owns, configured from the current
// column each time it is shown. It hands the grid's keys back to the grid, puts the data
// link into edit before a change and relays its buttons and lists to the column.
#pragma once

#include "controls/BtnEdit.h"
#include "grid/CoolGrid.h"

class TGridButtonEdit : public TCustomButtonEdit {
public:
    ZV_COMPONENT(TGridButtonEdit, TCustomButtonEdit)
    // Owner must be a TCustomCoolGrid.
    explicit TGridButtonEdit(TComponent* AOwner);

    TCustomCoolGrid* Grid() const { return grid_; }
    TGridColumn* Column() const { return column_; }
    void SetColumn(TGridColumn* Column);
    TField* GetField() const;
    bool IsLookup() const;
    // The text to store: '' while it is the mask's empty text.
    AnsiString ResultText();
    void CheckEditMask(AnsiString& Text);
    void ModifyDataLink();
    void DoOnEditing();
    TDataSource* LookupSource() const { return lookupSource_.get(); }

    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void CloseUp(bool Accept) override;

protected:
    TRect GetEditBounds() override;
    void DoUpDown() override;
    void CreatePopupList() override;
    bool UpdatePopupList() override;
    Variant GetPopupListValue() override;
    void SetPopupListValue(const Variant& Value) override;
    bool ValidateChar(char& Ch) override;
    bool HandleMessage(TMessage& Message) override;

private:
    TCustomCoolGrid* grid_;
    TGridColumn* column_ = nullptr;
    std::unique_ptr<TDataSource> lookupSource_;
    bool lookupList_ = false;  // the drop-down made is the lookup list
};
