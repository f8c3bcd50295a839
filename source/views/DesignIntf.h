// The object behind a row's IProperty (internal to the grid's unit).
#pragma once

#include "views/Design.h"

// Presents one property row to callers as an IProperty, its only state being a plain pointer to
// that row. Reference counts do not govern its life: the object can outlast its row, and Row() is
// the checked way from one to the other. Objects whose rows are gone stay allocated until
// FreeRowInterfaces runs, so a caller still holding the interface gets an exception instead of
// touching freed memory.
class TPropertyIntf final : public IProperty {
public:
    explicit TPropertyIntf(TProperty* Row) : row_(Row) {}
    virtual ~TPropertyIntf() = default;
    // A copy would carry its own row_, which a change to the original's pointer would not reach.
    TPropertyIntf(const TPropertyIntf&) = delete;
    TPropertyIntf& operator=(const TPropertyIntf&) = delete;

    // The row; EInvalidOperation once the row is freed.
    TProperty* Row() const;

    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    // Counting is off: AddRef and Release both return 0 and change nothing, so a caller's last
    // Release does not delete the object.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    Integer Get_Index() override;
    void Set_Index(Integer Value) override;
    WideString Get_Name() override;
    void Set_Name(const WideString& Value) override;
    WideString Get_Value() override;
    void Set_Value(const WideString& Value) override;
    WordBool Get_Checked() override;
    void Set_Checked(WordBool Value) override;
    WideString Get_DefaultValue() override;
    void Set_DefaultValue(const WideString& Value) override;
    Integer Get_Tag() override;
    void Set_Tag(Integer Value) override;
    WordBool Get_Collapsed() override;
    void Set_Collapsed(WordBool Value) override;
    WordBool Get_ReadOnly() override;
    void Set_ReadOnly(WordBool Value) override;
    WordBool Get_Enabled() override;
    void Set_Enabled(WordBool Value) override;
    Integer Get_Level() override;
    void Set_Level(Integer Value) override;
    void ChangeFontStyle(WordBool ForValue, WordBool Include, Integer Styles) override;
    void ChangeFontColor(WordBool ForValue, Integer Color) override;
    Integer Get_EditStyle() override;
    void Set_EditStyle(Integer Value) override;
    Integer Get_ListIndex() override;
    WideString Get_ListValue() override;
    WideString Get_Tab() override;
    void Set_Tab(const WideString& Value) override;
    WordBool Get_Marked() override;
    void Set_Marked(WordBool Value) override;
    WordBool Get_Locked() override;
    void Set_Locked(WordBool Value) override;
    Integer Get_Data() override;
    void Set_Data(Integer Value) override;
    WideString Get_EditMask() override;
    void Set_EditMask(const WideString& Value) override;
    WideString Get_PickList() override;
    void Set_PickList(const WideString& Value) override;
    Integer Get_MultiCheckSet() override;
    void Set_MultiCheckSet(Integer Value) override;
    Integer Get_CheckState() override;
    void Set_CheckState(Integer Value) override;

private:
    friend class TProperty;
    // Not owned: the destructor leaves the row alone. TProperty is a friend and can change this
    // pointer directly.
    TProperty* row_;
};

// The interface objects of freed rows, freed when the unit ends.
void FreeRowInterfaces();
