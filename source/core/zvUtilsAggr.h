// zvUtils, row-by-row aggregates. A TAggrList owns its TAggrValue items; the list is reset,
// fed one row at a time (HandleRow calls every item's Handle, then counts the row) and read
// with GetValue. A descendant of TAggrValue reads the current row's value from its own
// source (a field, a sector) in Handle and adds it with HandleValue. No unit state.
//
// Results by kind (the row count is the owner's RowCount):
//   agNone                 Null
//   agSum, agMin, agMax    Accum as a double (agMul: Accum too, which stays 0)
//   agAvg                  Accum / row count; Null without an owner or rows
//   agCount                the row count as an integer; Null without an owner
//   agList, agUList        the texts as one comma text (JoinToComma); agUList sorted and
//                          without duplicates
#pragma once

#include "core/zvSysStr.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Strings.h"
#include "platform/variant/Variant.h"

class TAggrValue;

class TAggrList : public TObject {
public:
    ZV_CLASS(TAggrList, TObject)
    TAggrList() = default;
    TAggrList(const TAggrList&) = delete;
    TAggrList& operator=(const TAggrList&) = delete;
    ~TAggrList() override;  // frees the items, last first

    Integer Count() const { return items_.Count(); }
    TAggrValue* GetItem(Integer Index) const { return static_cast<TAggrValue*>(items_.Get(Index)); }
    Integer RowCount() const { return rowCount_; }

    virtual void HandleRow();
    void Reset();
    // Null without items, the single item's value, else an array 0..Count-1 of the values.
    Variant GetValue() const;

private:
    friend class TAggrValue;
    TList items_;
    Integer rowCount_ = 0;
};

class TAggrValue : public TObject {
public:
    ZV_CLASS(TAggrValue, TObject)
    explicit TAggrValue(TAggrList* Owner);
    TAggrValue(const TAggrValue&) = delete;
    TAggrValue& operator=(const TAggrValue&) = delete;
    ~TAggrValue() override;

    TAggrList* Owner() const { return owner_; }
    // Leaves the old owner's list (without being freed) and joins the new one's.
    void SetOwner(TAggrList* List);
    TAggregation Aggregation() const { return aggregation_; }
    // agUList sorts Values without duplicates and is kept as agList.
    void SetAggr(TAggregation A);
    TStringList* Values() const { return values_; }
    Extended Accum = 0;

    virtual Variant GetValue() const;
    virtual void Reset();
    // Adds the current row's value (the descendant reads it).
    virtual void Handle() = 0;

protected:
    // Adds one row's value by the kind's rule; answers the index of the line added to
    // Values (agList), or -1. A null (or empty) value is skipped by every kind: it neither
    // counts as 0 nor becomes the first minimum or maximum.
    Integer HandleValue(const Variant& Value);
    // The values HandleValue took since the last Reset (nulls not counted).
    Integer Taken = 0;

private:
    TAggrList* owner_ = nullptr;
    TStringList* values_;
    TAggregation aggregation_ = agNone;
};
