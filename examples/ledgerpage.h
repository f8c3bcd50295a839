// The ledger's postings page: an application module the desk hosts in place. It holds the
// postings grid (two title levels, footers, a date, money and check column, filter lists and
// a grouped view), an inspector of the current posting, and the buttons it merges into the
// host's toolbar: the grouped view, the rotated record view and the update-state diamond
// over its cached postings.
// Its data reach the host's data server through the page's own local connection: the
// project the host hands over offers the server, and the page makes its query manager over
// it when the project arrives. The host asks for the buttons as the page's property
// "ToolButtons" (an IToolButtonList).
#pragma once

#include "modules/ax_BaseTemplateDB.h"
#include "platform/db/DataLinks.h"
#include "relation/Statics.h"

class TCoolGrid;
class TGridColumn;
class TObjectInspector;
class TButtonList;
class TPrjToolButton;
class TDiamondButton;
class TQueryManager;

class TLedgerPage : public TaxTemplateDB {
public:
    ZV_COMPONENT(TLedgerPage, TaxTemplateDB)
    explicit TLedgerPage(TComponent* AOwner);
    ~TLedgerPage() override;
    void CloseConnections() override;

    // The postings read and shown in the grid.
    void Open();
    // The grouped view on or off: the postings grouped (and ordered) by the debit account.
    void SetGrouped(bool Value);
    bool Grouped() const;
    // The record view rotated (one posting, its fields one a row) or back to the list.
    void SetRotated(bool Value);
    bool Rotated() const;
    // The footers' count and sum worked out again.
    void UpdateFooters();

    TStaticSet& Postings() { return *postings_; }
    TCoolGrid* Grid() const { return grid_; }
    TObjectInspector* Inspector() const { return inspector_; }
    TButtonList* Buttons() const { return buttons_; }
    TPrjToolButton* GroupButton() const { return groupButton_; }
    TPrjToolButton* RotateButton() const { return rotateButton_; }
    TDiamondButton* Diamond() const { return diamond_; }
    TQueryManager* QueryManager() const { return qm_; }
    TGridColumn* IdColumn() const { return idColumn_; }
    TGridColumn* DebitColumn() const { return debitColumn_; }
    TGridColumn* DayColumn() const { return dayColumn_; }
    TGridColumn* AmountColumn() const { return amountColumn_; }
    TGridColumn* CheckedColumn() const { return checkedColumn_; }

private:
    void ShowRecord();
    void MakeQueryManager();

    TStaticSet* postings_ = nullptr;
    TDataSource* source_ = nullptr;
    TQueryManager* qm_ = nullptr;
    TCoolGrid* grid_ = nullptr;
    TObjectInspector* inspector_ = nullptr;
    TButtonList* buttons_ = nullptr;
    TPrjToolButton* groupButton_ = nullptr;
    TPrjToolButton* rotateButton_ = nullptr;
    TDiamondButton* diamond_ = nullptr;
    TGridColumn* idColumn_ = nullptr;
    TGridColumn* debitColumn_ = nullptr;
    TGridColumn* dayColumn_ = nullptr;
    TGridColumn* amountColumn_ = nullptr;
    TGridColumn* checkedColumn_ = nullptr;
};

// The page's class id, registered with the desk's COM server.
extern const TCLSID LedgerPageClassId;
