// ParamsObjectInspector: the report-parameter grid. Its rows (TParamsProperty) carry a
// parameter constant (ParamGroup, ParamIndex, ParamKind) unique within the grid, turn their
// shown value into a result text through the pick list, keep themselves in a row stream
// (the binary property list of BinFiler.h, with the grid as root, so events are kept by the
// names of the grid's published methods), and hand their values to a host session one row
// at a time. Each row also answers IParamsProperty; that interface lives as long as its row.
#pragma once

#include <functional>

#include "platform/classes/BinFiler.h"
#include "views/Design.h"
#include "views/Uparamsproperty.h"

class TParamsProperty;
class TParamsObjectInspector;

enum TResultData { rdDefault, rdIndexOf, rdObjectOf };

// The module contracts have their own TOnGetResult; this unit's is written qualified.
namespace ParamsObjectInspector {
using TOnGetResult = std::function<void(TParamsProperty* Sender, AnsiString& Result)>;
}
using TOnCreateSessionValue =
    std::function<void(TParamsProperty* Sender, IUnknown* unk, Integer Session)>;
using TOnGetQueryStr =
    std::function<void(TObject* Sender, AnsiString& Select, AnsiString& SelectFrom,
                       AnsiString& RefStr, AnsiString& GroupBy)>;
using TProgress = std::function<void(TObject* Sender, Integer Value, Integer Max)>;

// The buffer of the row stream's writer and reader.
constexpr Integer kItemStreamBuffer = 1024;

// A binary writer and reader of one collection item's property list.
class TItemWriter : public TBinaryWriter {
public:
    using TBinaryWriter::TBinaryWriter;
    // List begin, the item's properties, list end; nothing for nil.
    void WriteItem(TCollectionItem* Item);
};

class TItemReader : public TBinaryReader {
public:
    using TBinaryReader::TBinaryReader;
    // List begin, properties up to the end of the list, list end; nothing for nil.
    void ReadItem(TCollectionItem* Item);
};

class TParamsProperty : public TProperty, public IParamsProperty {
public:
    ZV_COLLECTION_ITEM(TParamsProperty, TProperty)
    ZV_PUBLISHED()
    using TProperty::TProperty;

    // ---- new virtual slots, in order ----
    virtual void SavetoStream(TStream* Stream);
    // Inside the collection's update bracket; bad bytes raise the platform's stream errors
    // and the bracket is closed.
    virtual void LoadFromStream(TStream* Stream);

    TParamsObjectInspector* GetInspector() const;
    // The result of the shown value (each item of a check list), then OnGetResult.
    AnsiString GetResult();
    AnsiString ResultValue(const AnsiString& Text, TResultData Data) const;
    void GetQueryStr(AnsiString& Select, AnsiString& SelectFrom, AnsiString& RefStr,
                     AnsiString& GroupBy);
    void CreateSessionValue(IUnknown* unk, Integer Session);

    Integer ParamGroup() const { return paramGroup_; }
    void SetParamGroup(Integer Value);
    Integer ParamIndex() const { return paramIndex_; }
    void SetParamIndex(Integer Value);
    Integer ParamKind() const { return paramKind_; }
    void SetParamKind(Integer Value);
    Integer IntegerValue() const { return integerValue_; }
    void SetIntegerValue(Integer Value) { integerValue_ = Value; }
    TResultData ResultData() const { return resultData_; }
    void SetResultData(TResultData Value) { resultData_ = Value; }
    bool GetIndexOf() const { return resultData_ == rdIndexOf; }
    void SetIndexOf(bool Value) { resultData_ = Value ? rdIndexOf : rdDefault; }
    bool IsGroupCaption() const { return isGroupCaption_; }
    void SetIsGroupCaption(bool Value) { isGroupCaption_ = Value; }
    const AnsiString& AssignedField() const { return assignedField_; }
    void SetAssignedField(const AnsiString& Value) { assignedField_ = Value; }
    const AnsiString& AssignedTable() const { return assignedTable_; }
    void SetAssignedTable(const AnsiString& Value) { assignedTable_ = Value; }

    ParamsObjectInspector::TOnGetResult OnGetResult;
    TOnCreateSessionValue OnCreateSessionValue;
    TOnGetQueryStr OnGetQueryStr;

    // ---- IUnknown (uncounted), IProperty through the row's own interface object ----
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    IParamsProperty* GetIParamsProperty() { return this; }
    Integer Get_Index() override { return Intf()->Get_Index(); }
    void Set_Index(Integer Value) override { Intf()->Set_Index(Value); }
    WideString Get_Name() override { return Intf()->Get_Name(); }
    void Set_Name(const WideString& Value) override { Intf()->Set_Name(Value); }
    WideString Get_Value() override { return Intf()->Get_Value(); }
    void Set_Value(const WideString& Value) override { Intf()->Set_Value(Value); }
    WordBool Get_Checked() override { return Intf()->Get_Checked(); }
    void Set_Checked(WordBool Value) override { Intf()->Set_Checked(Value); }
    WideString Get_DefaultValue() override { return Intf()->Get_DefaultValue(); }
    void Set_DefaultValue(const WideString& Value) override { Intf()->Set_DefaultValue(Value); }
    Integer Get_Tag() override { return Intf()->Get_Tag(); }
    void Set_Tag(Integer Value) override { Intf()->Set_Tag(Value); }
    WordBool Get_Collapsed() override { return Intf()->Get_Collapsed(); }
    void Set_Collapsed(WordBool Value) override { Intf()->Set_Collapsed(Value); }
    WordBool Get_ReadOnly() override { return Intf()->Get_ReadOnly(); }
    void Set_ReadOnly(WordBool Value) override { Intf()->Set_ReadOnly(Value); }
    WordBool Get_Enabled() override { return Intf()->Get_Enabled(); }
    void Set_Enabled(WordBool Value) override { Intf()->Set_Enabled(Value); }
    Integer Get_Level() override { return Intf()->Get_Level(); }
    void Set_Level(Integer Value) override { Intf()->Set_Level(Value); }
    void ChangeFontStyle(WordBool ForValue, WordBool Include, Integer Styles) override {
        Intf()->ChangeFontStyle(ForValue, Include, Styles);
    }
    void ChangeFontColor(WordBool ForValue, Integer Color) override {
        Intf()->ChangeFontColor(ForValue, Color);
    }
    Integer Get_EditStyle() override { return Intf()->Get_EditStyle(); }
    void Set_EditStyle(Integer Value) override { Intf()->Set_EditStyle(Value); }
    Integer Get_ListIndex() override { return Intf()->Get_ListIndex(); }
    WideString Get_ListValue() override { return Intf()->Get_ListValue(); }
    WideString Get_Tab() override { return Intf()->Get_Tab(); }
    void Set_Tab(const WideString& Value) override { Intf()->Set_Tab(Value); }
    WordBool Get_Marked() override { return Intf()->Get_Marked(); }
    void Set_Marked(WordBool Value) override { Intf()->Set_Marked(Value); }
    WordBool Get_Locked() override { return Intf()->Get_Locked(); }
    void Set_Locked(WordBool Value) override { Intf()->Set_Locked(Value); }
    Integer Get_Data() override { return Intf()->Get_Data(); }
    void Set_Data(Integer Value) override { Intf()->Set_Data(Value); }
    WideString Get_EditMask() override { return Intf()->Get_EditMask(); }
    void Set_EditMask(const WideString& Value) override { Intf()->Set_EditMask(Value); }
    WideString Get_PickList() override { return Intf()->Get_PickList(); }
    void Set_PickList(const WideString& Value) override { Intf()->Set_PickList(Value); }
    Integer Get_MultiCheckSet() override { return Intf()->Get_MultiCheckSet(); }
    void Set_MultiCheckSet(Integer Value) override { Intf()->Set_MultiCheckSet(Value); }
    Integer Get_CheckState() override { return Intf()->Get_CheckState(); }
    void Set_CheckState(Integer Value) override { Intf()->Set_CheckState(Value); }

    // ---- IParamsProperty ----
    void SaveToOleStream(IStream* Stream) override;
    void LoadFromOleStream(IStream* Stream) override;
    WideString Get_Result() override;
    void Set_UseIndexOf(bool Value) override { SetIndexOf(Value); }
    bool Get_UseIndexOf() override { return GetIndexOf(); }
    void Set_ParamGroup(Integer Value) override { SetParamGroup(Value); }
    Integer Get_ParamGroup() override { return paramGroup_; }
    void Set_ParamIndex(Integer Value) override { SetParamIndex(Value); }
    Integer Get_ParamIndex() override { return paramIndex_; }
    void Set_ParamKind(Integer Value) override { SetParamKind(Value); }
    Integer Get_ParamKind() override { return paramKind_; }
    void Set_IntegerValue(Integer Value) override { integerValue_ = Value; }
    Integer Get_IntegerValue() override { return integerValue_; }
    void Set_IsGroupCaption(bool Value) override { isGroupCaption_ = Value; }
    bool Get_IsGroupCaption() override { return isGroupCaption_; }
    void Set_AssignedField(const WideString& Value) override;
    WideString Get_AssignedField() override;
    void Set_AssignedTable(const WideString& Value) override;
    WideString Get_AssignedTable() override;

private:
    IProperty* Intf() const { return GetIProperty(); }
    // Whether the grid lets the row take the constant (G, I, K).
    bool CanSetConst(Integer Group, Integer Index, Integer Kind);
    Integer paramGroup_ = 0;
    Integer paramIndex_ = 0;
    Integer paramKind_ = 0;
    Integer integerValue_ = 0;
    TResultData resultData_ = rdDefault;
    bool isGroupCaption_ = false;
    AnsiString assignedField_;
    AnsiString assignedTable_;
};

class TParamsObjectInspector : public TObjectInspector {
public:
    ZV_COMPONENT(TParamsObjectInspector, TObjectInspector)
    ZV_PUBLISHED()
    explicit TParamsObjectInspector(TComponent* AOwner);

    TProperties* CreateProperties() override;
    TParamsProperty* Items(Integer Index) const;
    // True for an unassigned constant (group and index 0), with ioDuplicateTab, outside
    // design mode and while reading; else when no other row holds the constant, or when the
    // user answers Yes to the duplicate question.
    bool CanSetParamConst(Integer ParamGroup, Integer ParamIndex, Integer RowIndex,
                          Integer ParamKind);
    // Every row that is not Disabled, in order: SessionProgress(index, Count), then the
    // row's CreateSessionValue.
    void CreateSession(IUnknown* unk, Integer Session);
    TProgress SessionProgress;
};
