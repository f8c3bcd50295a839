// The lookup list: the records of a lookup dataset (through ListSource) in rows showing
// ListField, the row whose KeyField equals KeyValue marked; and TPopupDataList, the same
// list as the drop-down of a lookup editor.
//
// The rows are the list link's record buffers (RowCount of them): row i is buffer i of the
// link's window. Choosing a row (a click, a drag over the rows, the arrow, page and
// Home/End keys) moves the lookup dataset there and makes that record's key the KeyValue,
// then runs OnClick. Setting KeyValue moves the lookup dataset to the record with that key
// (to its first record when there is none). ListField may name several fields separated by
// ";": they are shown side by side, each but the last DisplayWidth characters wide, and
// ListFieldIndex picks the one SelectedItem answers. Without ListField the key is shown.
//
// The drop-down is a bordered tool window that does not take the activation; it answers
// its mouse-up through OnMouseUp (after choosing the row under the pointer), where its
// editor closes it: accepting when the point is inside the list's client area.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DataLinks.h"
#include "platform/gui/Controls.h"
#include "platform/variant/Variant.h"

class TDataSet;
class TField;

class TDBLookupListBox : public TCustomControl {
public:
    ZV_COMPONENT(TDBLookupListBox, TCustomControl)
    ZV_MESSAGES(TDBLookupListBox, TCustomControl)
    explicit TDBLookupListBox(TComponent* AOwner);
    ~TDBLookupListBox() override;

    TDataSource* ListSource() const;
    void SetListSource(TDataSource* Value);
    const AnsiString& KeyField() const { return keyFieldName_; }
    void SetKeyField(const AnsiString& Value);
    const AnsiString& ListField() const { return listFieldName_; }
    void SetListField(const AnsiString& Value);
    int ListFieldIndex() const { return listFieldIndex_; }
    void SetListFieldIndex(int Value);
    const Variant& KeyValue() const { return keyValue_; }
    void SetKeyValue(const Variant& Value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value) { readOnly_ = Value; }
    // Rows shown (1 to 100): the height follows.
    int RowCount() const { return rowCount_; }
    void SetRowCount(int Value);
    // The list-field text of the lookup dataset's record after KeyValue was set: the key's
    // record, or the first one when no record has the key ("" without a list).
    const AnsiString& SelectedItem() const { return selectedItem_; }
    // The list has its dataset open and its key field found.
    bool ListActive() const { return listActive_; }
    TField* KeyFieldObject() const { return keyField_; }
    TField* ListFieldObject() const { return listField_; }

    // The rows now: how many show records, the list text of one, the row of the lookup
    // dataset's current record, and the row whose key equals KeyValue (-1 when none shows).
    int RecordCount() const { return recordCount_; }
    AnsiString RowText(int Row) const;
    int RecordIndex() const { return recordIndex_; }
    int KeyRow() const;
    int ItemHeight() const;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void WMGetDlgCode(TMessage& Message);
    void WMCancelMode(TMessage& Message);
    void WMSetFocus(TMessage& Message);  // and WM_KILLFOCUS
    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void FontChanged() override;
    virtual int BorderSize() const;
    bool popup_ = false;

private:
    class TListLink;
    friend class TListLink;
    void ListLinkActiveChanged();
    void ListLinkDataChanged();
    void KeyValueChanged();
    bool LocateKey();
    void SelectCurrent();
    void SelectItemAt(int X, int Y);
    void SelectKeyValue(const Variant& Value);
    void StopTracking();
    void UpdateBufferCount();
    bool CanModify() const { return listActive_ && !readOnly_; }

    std::unique_ptr<TListLink> listLink_;
    AnsiString keyFieldName_, listFieldName_, selectedItem_;
    int listFieldIndex_ = 0, rowCount_ = 7, recordIndex_ = 0, recordCount_ = 0;
    Variant keyValue_;
    TField* keyField_ = nullptr;
    TField* listField_ = nullptr;
    std::vector<TField*> listFields_;
    bool listActive_ = false, readOnly_ = false, keySelected_ = false, tracking_ = false,
         lockPosition_ = false;
};

class TPopupDataList : public TDBLookupListBox {
public:
    ZV_COMPONENT(TPopupDataList, TDBLookupListBox)
    ZV_MESSAGES(TPopupDataList, TDBLookupListBox)
    explicit TPopupDataList(TComponent* AOwner);

protected:
    void CreateParams(TCreateParams& Params) override;
    void WMMouseActivate(TMessage& Message);
    int BorderSize() const override;
};
