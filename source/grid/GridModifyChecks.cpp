// The modify checks every editing path of the grid asks, and the record commands that post
// and cancel: the view mode, the modify lock, the host's OnModifyQuery per column or row,
// and the dataset's own CanModify.
#include "grid/CoolGrid.h"
#include "platform/rtl/ScopeExit.h"

void TCustomCoolGrid::DoCanModify(TObject* Obj, TModifyFlag Flag, bool& CanModify) {
    if (viewMode_) {
        CanModify = false;
        return;
    }
    if (CanModify && modifyLock_.Contains(Flag)) CanModify = false;
    auto askColumn = [&](TGridColumn* Column, bool& Answer) {
        if (GetMultiAssignMode()) {
            Answer = (Column->MultiAssignFlags & 4) != 0 && Flag == mfEdit;
        } else if (OnModifyQuery) {
            // The host sees the column as the current one while it answers.
            TGridColumn* saved = tempCol_;
            SetTempCol(Column);
            TScopeExit restore([&] {
                SetTempCol();
                tempCol_ = saved;
            });
            OnModifyQuery(this, Flag, Answer);
        }
    };
    if (auto* column = dynamic_cast<TGridColumn*>(Obj)) {
        askColumn(column, CanModify);
    } else if (auto* field = dynamic_cast<TField*>(Obj)) {
        // The columns bound to the field answer in turn; the first yes stands.
        TCoolGridColumns* cols = GetActiveColumns();
        bool bound = false, any = false;
        for (Integer i = 0; i < cols->GetCount() && !any; ++i) {
            TGridColumn* c = cols->GetColumn(i);
            if (c->Field() != field) continue;
            bound = true;
            bool answer = CanModify;
            askColumn(c, answer);
            any = answer;
        }
        if (bound) CanModify = any;
    } else if (!Obj && OnModifyQuery) {
        TGridColumn* saved = tempCol_;
        const bool hide = modifyCheck_ == mcRowNoCol;
        if (hide) SetTempCol(nullptr);
        TScopeExit restore([&] {
            if (!hide) return;
            SetTempCol();
            tempCol_ = saved;
        });
        OnModifyQuery(this, Flag, CanModify);
    }
    if (CanModify) {
        TDataSet* ds = GetActiveDataSet();
        CanModify = ds && ds->Active() && ds->CanModify();
    }
}

bool TCustomCoolGrid::CanModify(TModifyFlag Flag) {
    bool can = !readOnly_;
    DoCanModify(nullptr, Flag, can);
    return can;
}

bool TCustomCoolGrid::CanModifyColumn(TGridColumn* Column, TModifyFlag Flag) {
    if (!Column) return false;
    bool can = !Column->ReadOnly();
    DoCanModify(Column, Flag, can);
    return can;
}

bool TCustomCoolGrid::CanModifyField(TField* Field, TModifyFlag Flag) {
    if (!Field) return false;
    bool can = Field->CanModify();
    DoCanModify(Field, Flag, can);
    return can;
}

bool TCustomCoolGrid::CanInsertRecord() {
    return CanModify(mfInsert);
}

bool TCustomCoolGrid::CanDeleteRecord() {
    return CanModify(mfDelete);
}

void TCustomCoolGrid::PostRecord() {
    TDataSet* ds = GetActiveDataSet();
    if (ds && dsEditModes.Contains(ds->State())) ds->Post();
}

void TCustomCoolGrid::CancelRecord() {
    if (TDataSet* ds = GetDataSet(); ds && ds->Active()) ds->Cancel();
    if (TDataSet* ds = GetActiveDataSet(); ds && ds->Active()) ds->Cancel();
}
