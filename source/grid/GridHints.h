// The grid's hint window and its incremental search line.
//
// TGridHintWindow asks its grid before a hint shows (the grid's ShowHint, a keyboard hint and
// OnHint decide). TGridIncrementalSearchBox searches one column as the user types: every
// text change looks for the next record of the column showing the text, from where the last
// match was found; Enter (F3) looks for the next match of the same text.
#pragma once

#include "controls/BrxCtrls.h"
#include "controls/ExtMenu.h"

class TCustomCoolGrid;
class TGridColumn;

class TGridHintWindow : public TCustomHintWindow {
public:
    ZV_COMPONENT(TGridHintWindow, TCustomHintWindow)
    explicit TGridHintWindow(TComponent* AOwner);
    bool CheckHint(const AnsiString& Hint) override;
    TCustomCoolGrid* Grid() const { return grid_; }

private:
    TCustomCoolGrid* grid_ = nullptr;
};

class TGridIncrementalSearchBox : public TIncrementalSearchBox {
public:
    ZV_COMPONENT(TGridIncrementalSearchBox, TIncrementalSearchBox)
    explicit TGridIncrementalSearchBox(TComponent* AOwner);
    void FindStr(const AnsiString& Text, bool Backspace) override;
    void KeyPress(char& Key) override;
    // Empties the text and starts a search of Column (nil: none) from Index.
    void ResetParams(TGridColumn* Column, Integer Index);
    // Shows the box over the column's title (its cell in the rotated view).
    void UpdatePosition();
    TGridColumn* Column() const { return column_; }
    Integer SearchIndex() const { return searchIndex_; }

private:
    TGridColumn* column_ = nullptr;
    Integer searchIndex_ = -1;
};
