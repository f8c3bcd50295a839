/*
 * Computes aggregates such as sums, extremes, averages and joined lists over a series of rows.
 * TAggrList passes each row to its TAggrValue items and counts rows, while each item keeps its own
 * running total and number of values taken. The list owns its items, and SetOwner keeps the
 * membership and the item's back pointer in step. Reset starts a new series with the same items
 * and kinds.
 */
#include "core/zvUtilsAggr.h"

#include "core/zvUtils.h"

// ---- TAggrList --------------------------------------------------------------------------

TAggrList::~TAggrList() {
    // An item leaves the list as it is freed.
    while (items_.Count() > 0) delete GetItem(items_.Count() - 1);
}

// The row is counted after the items have handled it, so during Handle RowCount still excludes it.
void TAggrList::HandleRow() {
    for (Integer i = 0; i < items_.Count(); ++i) GetItem(i)->Handle();
    ++rowCount_;
}

void TAggrList::Reset() {
    rowCount_ = 0;
    for (Integer i = 0; i < items_.Count(); ++i) GetItem(i)->Reset();
}

// The shape depends on the item count: Null for none, the bare value for one, an array in item
// order for more.
Variant TAggrList::GetValue() const {
    Integer n = items_.Count();
    if (n == 0) return Null;
    if (n == 1) return GetItem(0)->GetValue();
    Variant a = VarArrayCreate({0, n - 1}, varVariant);
    for (Integer i = 0; i < n; ++i) VarArrayPut(a, GetItem(i)->GetValue(), {i});
    return a;
}

// ---- TAggrValue -------------------------------------------------------------------------

TAggrValue::TAggrValue(TAggrList* AOwner) : values_(new TStringList()) {
    SetOwner(AOwner);
}

TAggrValue::~TAggrValue() {
    // Leaving the list here is what lets the loop in ~TAggrList end.
    SetOwner(nullptr);
    delete values_;
}

void TAggrValue::SetOwner(TAggrList* List) {
    if (List == owner_) return;
    if (owner_) owner_->items_.Remove(this);
    // Cleared before the new list is joined, so a failing Add leaves no pointer to the old one.
    owner_ = nullptr;
    if (List) List->items_.Add(this);
    owner_ = List;
}

void TAggrValue::SetAggr(TAggregation A) {
    if (A == agUList) {
        values_->SetDuplicates(dupIgnore);
        values_->SetSorted(true);
        // Uniqueness lives in the sorted list alone; from here on the kind is a plain agList.
        A = agList;
    } else {
        // A later plain kind must not keep deduplicating.
        values_->SetSorted(false);
    }
    aggregation_ = A;
}

void TAggrValue::Reset() {
    values_->Clear();
    Accum = 0;
    Taken = 0;
}

Variant TAggrValue::GetValue() const {
    switch (aggregation_) {
        case agSum:
        case agMul:
            return Double(Accum);
        // Over the values taken: rows with a null value are not among them.
        case agMin:
        case agMax:
            if (Taken == 0) return Null;
            return Double(Accum);
        case agAvg:
            if (!owner_ || Taken == 0) return Null;
            // Divides by the values taken, not the rows: 2, null and 4 average to 3, while agCount
            // gives 3 rows.
            return Double(Accum / Taken);
        case agCount:
            if (!owner_) return Null;
            return owner_->RowCount();
        case agList:
        case agUList:
            return JoinToComma(values_);
        default:
            return Null;
    }
}

// Returns the line index for list kinds, otherwise -1. Null and empty values change nothing.
Integer TAggrValue::HandleValue(const Variant& Value) {
    if (VarIsNull(Value) || VarIsEmpty(Value)) return -1;
    Integer at = -1;
    switch (aggregation_) {
        case agSum:
        case agAvg:
            Accum += Extended(Value.AsDouble());
            break;
        case agMin:
        case agMax: {
            Extended v = Value.AsDouble();
            // The first value replaces the initial 0, which would otherwise win as the minimum of
            // positive values.
            if (Taken == 0)
                Accum = v;
            else if (aggregation_ == agMin ? Double(v) <= Double(Accum) : Double(v) > Double(Accum))
                Accum = v;
            break;
        }
        case agList:
        case agUList:
            at = values_->Add(VarToStr(Value));
            break;
        default:
            break;
    }
    ++Taken;
    return at;
}
