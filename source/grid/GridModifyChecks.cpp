// The modify checks every editing path asks: the view mode, the modify lock, the host's
// OnModifyQuery per column or field, and finally the dataset's own CanModify.
#include "grid/CoolGrid.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/ScopeExit.h"

void TCustomCoolGrid::DoCanModify(TObject* Obj, TModifyFlag Flag, bool& CanModify) {
    if (viewMode_) {
        CanModify = false;
        return;
    }
    if (CanModify && modifyLock_.Contains(Flag)) CanModify = false;
    auto askColumn = [this, Flag](TGridColumn* Column, bool& Answer) {
        if (GetMultiAssignMode()) {
            Answer = (Column->MultiAssignFlags & 4) != 0 && Flag == mfEdit;
            return;
        }
        if (!OnModifyQuery) return;
        SetTempCol(Column);
        TScopeExit back([this] { SetTempCol(); });
        OnModifyQuery(this, Flag, Answer);
    };
    if (auto* column = dynamic_cast<TGridColumn*>(Obj)) {
        askColumn(column, CanModify);
    } else if (auto* field = dynamic_cast<TField*>(Obj)) {
        TCoolGridColumns* cols = GetActiveColumns();
        bool bound = false, any = false;
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            if (c->Field() != field) continue;
            bound = true;
            bool answer = CanModify;
            askColumn(c, answer);
            if (answer) {
                any = true;
                break;
            }
        }
        if (bound) CanModify = any;
    } else if (!Obj) {
        if (OnModifyQuery) {
            const bool noColumn = modifyCheck_ == mcRowNoCol;
            if (noColumn) SetTempCol(nullptr);
            TScopeExit back([this, noColumn] {
                if (noColumn) SetTempCol();
            });
            OnModifyQuery(this, Flag, CanModify);
        }
    }
    TDataSet* ds = GetActiveDataSet();
    if (CanModify) CanModify = ds && ds->Active() && ds->CanModify();
}

bool TCustomCoolGrid::CanModify(TModifyFlag Flag) {
    bool answer = !readOnly_;
    DoCanModify(nullptr, Flag, answer);
    return answer;
}

bool TCustomCoolGrid::CanModifyColumn(TGridColumn* Column, TModifyFlag Flag) {
    bool answer = Column ? !Column->ReadOnly() : false;
    DoCanModify(Column, Flag, answer);
    return answer;
}

bool TCustomCoolGrid::CanModifyField(TField* Field, TModifyFlag Flag) {
    bool answer = Field ? Field->CanModify() : false;
    DoCanModify(Field, Flag, answer);
    return answer;
}

bool TCustomCoolGrid::CanInsertRecord() {
    return CanModify(mfInsert);
}

bool TCustomCoolGrid::CanDeleteRecord() {
    return CanModify(mfDelete);
}
