// List boxes: TListBox (rows of strings with objects, one selected row) and TCheckListBox (a
// check box before each row).
//
// Rows are the font's height + 2 pixels. A click selects the row under it (OnClick); a double
// click also calls OnDblClick; Up, Down, Home and End move the selection. In a check list box a
// click on a row's box, or Space, switches its check and calls OnClickCheck.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Strings.h"
#include "platform/gui/Controls.h"

class TCustomListBox : public TCustomControl {
public:
    ZV_COMPONENT(TCustomListBox, TCustomControl)
    ZV_MESSAGES(TCustomListBox, TCustomControl)
    explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;
    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* v) { items_->Assign(v); }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int v);
    int ItemHeight() const;
    int TopIndex() const { return topIndex_; }
    // The row under a client point (-1: none).
    int ItemAtPos(TPoint Pos, bool Existing) const;
    TRect ItemRect(int Index) const;

protected:
    void Paint() override;
    virtual void DrawRow(int Index, const TRect& R);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void WMGetDlgCode(TMessage& Message);
    void ItemsChanged();

private:
    std::unique_ptr<TStringList> items_;
    int itemIndex_ = -1, topIndex_ = 0;
};

class TListBox : public TCustomListBox {
public:
    ZV_COMPONENT(TListBox, TCustomListBox)
    explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

class TCheckListBox : public TCustomListBox {
public:
    ZV_COMPONENT(TCheckListBox, TCustomListBox)
    explicit TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
    bool Checked(int Index) const;
    void SetChecked(int Index, bool v);
    TNotifyEvent OnClickCheck;

protected:
    virtual void ClickCheck();
    void DrawRow(int Index, const TRect& R) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(Word& Key, TShiftState Shift) override;

private:
    void Toggle(int Index);
    mutable std::vector<bool> checked_;  // follows the rows' count
};
