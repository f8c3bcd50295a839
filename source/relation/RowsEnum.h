// The row enumerator of a relation: the records of a span that pass a status mask, the
// relation's filter and an optional match.
#pragma once

#include "core/zvUtilsAggr.h"
#include "platform/classes/Components.h"
#include "relation/Sectors.h"

class TRelRowsEnum : public TInterfacedObject, public IEnumPointer {
public:
    ZV_CLASS(TRelRowsEnum, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    TRelRowsEnum(TRelation* ARelation, TRecordFilter AMatch, Pointer ASkipRecord, Integer AStatus);
    // Compiles Filter (when not empty) over record buffers and matches with it.
    TRelRowsEnum(TRelation* ARelation, Pointer ASkipRecord, Integer AStatus,
                 const AnsiString& Filter);
    ~TRelRowsEnum() override;

    bool GetInterface(const TIID& IID, void** Obj) override;

    // Bit 4: every list record, the relation's filter ignored; the low four bits: the record
    // status mask (all four set: no mask). Fixes the span at this moment.
    virtual void SetStatus(Integer AStatus);
    bool SkipRecord(Pointer Rec);
    bool Next(void*& Rec) override;
    void Reset() override { Position = FirstIndex - 1; }

    TRelation* Relation;
    Integer FirstIndex = 0;
    Integer LastIndex = -1;
    Integer Position = -1;
    Integer Status = 0;
    Integer StatusMask = 0;
    Pointer Skipped = nullptr;
    bool AllRecords = false;
    TExpressionList* Expression = nullptr;
    TRecordFilter Match;
};

// The aggregate of one sector, read on the relation's current record.
class TSectorAggrValue : public TAggrValue {
public:
    ZV_CLASS(TSectorAggrValue, TAggrValue)
    TSectorAggrValue(TAggrList* AOwner, TSector* ASector) : TAggrValue(AOwner), Sector(ASector) {}
    void Handle() override;
    // Over every row: a null sector value counts as 0 in sums, averages, minima and maxima.
    Variant GetValue() const override;
    TSector* Sector;
};

class TSectorLister : public TAggrList {
public:
    ZV_CLASS(TSectorLister, TAggrList)
    // Unknown names raise before anything is added.
    TSectorLister(TRelation* ARelation, const std::vector<AnsiString>& Names,
                  const std::vector<TAggregation>& Aggregations);
    TSectorAggrValue* Add(TSector* Sector, TAggregation Aggregation);
    TRelation* Relation;
};

class TSectorFiller : public TObject {
public:
    ZV_CLASS(TSectorFiller, TObject)
    // Unknown names raise. The values are copied; texts they point to stay the caller's.
    TSectorFiller(TRelation* ARelation, const std::vector<AnsiString>& Names, TVarRecs AValues);
    virtual void Handle();
    virtual void HandleRecord(Pointer Rec);
    TRelation* Relation;
    std::vector<TSector*> Sectors;
    std::vector<TVarRec> Values;
    Integer Count = 0;
};
