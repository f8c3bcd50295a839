// The rotated one-record view: each column of the user's grid becomes a row of a small card
// set, shown by a title column and a value column that forward to the user's columns, kept
// in step with the user's dataset by a view link.
#pragma once

#include <memory>
#include <vector>

#include "grid/BevelColumn.h"
#include "platform/db/DataLinks.h"

class TCustomCoolGrid;
class TStaticSet;

// The caption of the card row.
class TTitleColumn : public TBevelColumn {
public:
    ZV_COMPONENT(TTitleColumn, TBevelColumn)
    explicit TTitleColumn(TComponent* AOwner) : TBevelColumn(AOwner) {}
    // The user column of the current card row (the value column's edit column).
    TGridColumn* RowColumn();
    TMultiCheckState GetCheckState() override;
    void SetCheckState(TMultiCheckState State) override;
    AnsiString GetText(TCoolTextFlags Flags) override;
    Integer DrawCheckBox(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) override;
    void CheckDrawInfo(PCellDrawInfo Info) override;
    Integer DrawCollapsed(TCanvas* Canvas, HDC DC, PCellDrawInfo Info, const TRect& Rect) override;
    Integer DrawSpace(TCanvas* Canvas, HDC DC, PCellDrawInfo Info, const TRect& Rect) override;
};

// The value of the card row: forwards to the user column the row stands for.
class TValueColumn : public TBevelColumn {
public:
    ZV_COMPONENT(TValueColumn, TBevelColumn)
    explicit TValueColumn(TComponent* AOwner) : TBevelColumn(AOwner) {}
    Integer GetWidth() const override;
    TMultiCheckState GetCheckState() override;
    void SetCheckState(TMultiCheckState State) override;
    AnsiString GetText(TCoolTextFlags Flags) override;
    void SetText(const AnsiString& Text, TCoolTextFlags Flags) override;
    void CheckDrawInfo(PCellDrawInfo Info) override;
    void CheckHintInfo(PCellHintInfo Info) override;
    TGridColumn* GetEditColumn() override;
};

// Keeps the card in step with the user's dataset.
class TViewDataLink : public TDataLink {
public:
    ZV_CLASS(TViewDataLink, TDataLink)
    explicit TViewDataLink(TCustomCoolGrid* Grid) : grid_(Grid) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(Integer Distance) override;
    void EditingChanged() override;
    void FocusControl(TField** Field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;

private:
    bool Windowed() const;
    TCustomCoolGrid* grid_;
};

// What the grid keeps for the rotated view (made on first entry, freed by FreeViewInfo).
struct TPlaneViewInfo {
    std::unique_ptr<TStaticSet> CardSet;
    TCoolGridColumns* CardColumns = nullptr;  // owned here while the user's columns show
    std::unique_ptr<TDataSource> CardSource;
    std::unique_ptr<TViewDataLink> ViewLink;
    TDataSource* SavedSource = nullptr;
    TCoolGridColumns* SavedColumns = nullptr;  // the grid's own while the card shows
    Integer SavedSelectedIndex = -1, SavedLeftCol = 0, SavedTitleSize = 0;
    bool SavedTitles = false, SavedBottomTitles = false;
    // The bookmarks of the records edited together (empty for a single record).
    std::vector<TBookmark> MultiList;
    ~TPlaneViewInfo();
};
