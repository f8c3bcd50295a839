// The row enumerator of a relation: the records of a span that pass a status mask, the
// relation's filter and an optional match.
#pragma once

#include "platform/classes/Components.h"
#include "relation/Sectors.h"

class TRelRowsEnum : public TInterfacedObject, public IEnumPointer {
public:
    ZV_CLASS(TRelRowsEnum, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    TRelRowsEnum(TRelation* ARelation, TRecordFilter AMatch, Pointer ASkipRecord, Integer AStatus);
    // Compiles Filter (when not empty) over record buffers and matches with it.
    TRelRowsEnum(TRelation* ARelation, Pointer ASkipRecord, Integer AStatus, const AnsiString& Filter);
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
