// Sectors: row enumerators and the walks over rows.
#include "relation/Parsers.h"
#include "relation/RowsEnum.h"
#include "relation/Sectors.h"

TRelRowsEnum::TRelRowsEnum(TRelation* ARelation, TRecordFilter AMatch, Pointer ASkipRecord, Integer AStatus)
    : Relation(ARelation), Skipped(ASkipRecord), Match(std::move(AMatch)) {
    SetStatus(AStatus);
    Reset();
}

TRelRowsEnum::TRelRowsEnum(TRelation* ARelation, Pointer ASkipRecord, Integer AStatus, const AnsiString& Filter)
    : Relation(ARelation), Skipped(ASkipRecord) {
    if (!Filter.empty()) {
        Expression = ARelation->CreateExp(Filter, true);
        TExpressionList* e = Expression;
        Match = [e](Pointer Rec) { return e->TestRecord(Rec); };
    }
    SetStatus(AStatus);
    Reset();
}

TRelRowsEnum::~TRelRowsEnum() { delete Expression; }

bool TRelRowsEnum::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IUnknown::IID() || IID == IEnumPointer::IID()) {
        IEnumPointer* p = this;
        p->AddRef();
        *Obj = p;
        return true;
    }
    return TInterfacedObject::GetInterface(IID, Obj);
}

void TRelRowsEnum::SetStatus(Integer AStatus) {
    Status = AStatus;
    AllRecords = (AStatus & 0x10) != 0;
    StatusMask = AStatus & 0xF;
    if (StatusMask == 0xF) StatusMask = 0;
    if (AllRecords) {
        FirstIndex = 0;
        LastIndex = Relation->Count() - 1;
    } else {
        FirstIndex = Relation->GetFirstIndex();
        LastIndex = Relation->GetLastIndex();
    }
}

bool TRelRowsEnum::SkipRecord(Pointer Rec) {
    if (Rec == Skipped) return true;
    if (StatusMask != 0 && (Relation->GetRecordStatus(Rec) & StatusMask) == 0) return true;
    if (!AllRecords && !Relation->CheckRecord(Rec)) return true;
    return Match && !Match(Rec);
}

bool TRelRowsEnum::Next(void*& Rec) {
    // The list may have shrunk since the span was fixed.
    Integer last = std::min<Integer>(LastIndex, Relation->Count() - 1);
    while (Position < last) {
        ++Position;
        Pointer r = Relation->Get(Position);
        if (!SkipRecord(r)) {
            Rec = r;
            return true;
        }
    }
    Rec = nullptr;
    return false;
}

ComPtr<IEnumPointer> TRelation::NewRowsEnum(Integer Status, Pointer SkipRecord, const AnsiString& Filter) {
    return ComPtr<IEnumPointer>(new TRelRowsEnum(this, SkipRecord, Status, Filter));
}

Integer TRelation::ListRows(const std::function<void()>& Proc, IEnumPointer* Enum) {
    ComPtr<IEnumPointer> own;
    if (!Enum) {
        own = ComPtr<IEnumPointer>(new TRelRowsEnum(this, TRecordFilter(), nullptr, 0));
        Enum = own.Get();
    }
    struct TRestore {
        TRelation* r;
        Pointer saved;
        ~TRestore() { r->TempBuffer = saved; }
    } restore{this, TempBuffer};
    Integer n = 0;
    void* rec = nullptr;
    while (Enum->Next(rec)) {
        TempBuffer = rec;
        ++n;
        if (Proc) Proc();
    }
    return n;
}

// ---- aggregates and fills over rows ------------------------------------------------------

void TSectorAggrValue::Handle() {
    if (!Sector) return;
    switch (Aggregation()) {
        case agSum:
        case agAvg: Accum += Sector->GetAsFloat(); break;
        case agMin:
        case agMax: {
            if (!Owner()) break;
            Double v = Sector->GetAsFloat();
            if (Owner()->RowCount() == 0) Accum = v;
            else if (Aggregation() == agMin ? !(Double(Accum) < v) : Double(Accum) < v) Accum = v;
            break;
        }
        case agList:
        case agUList: {
            AnsiString text = Sector->GetAsString();
            if (text.empty() && Sector->IsNull()) break;
            Values()->Add(text);
            break;
        }
        default: break;
    }
}

TSectorLister::TSectorLister(TRelation* ARelation, const std::vector<AnsiString>& Names,
                             const std::vector<TAggregation>& Aggregations)
    : Relation(ARelation) {
    std::vector<TSector*> sectors;
    for (const AnsiString& name : Names) sectors.push_back(ARelation->SectorByName(name));
    for (size_t i = 0; i < sectors.size(); ++i) Add(sectors[i], i < Aggregations.size() ? Aggregations[i] : agList);
}

TSectorAggrValue* TSectorLister::Add(TSector* Sector, TAggregation Aggregation) {
    auto* v = new TSectorAggrValue(this, Sector);
    v->SetAggr(Aggregation);
    return v;
}

TSectorFiller::TSectorFiller(TRelation* ARelation, const std::vector<AnsiString>& Names, TVarRecs AValues)
    : Relation(ARelation), Values(AValues.begin(), AValues.end()) {
    for (const AnsiString& name : Names) Sectors.push_back(ARelation->SectorByName(name));
}

void TSectorFiller::Handle() {
    ++Count;
    for (size_t i = 0; i < Sectors.size(); ++i) {
        if (i < Values.size()) Sectors[i]->AssignValue(Values[i]);
        else Sectors[i]->Clear();
    }
}

void TSectorFiller::HandleRecord(Pointer Rec) {
    struct TRestore {
        TRelation* r;
        ~TRestore() { r->TempBuffer = nullptr; }
    } restore{Relation};
    Relation->TempBuffer = Rec;
    Handle();
}

Variant TRelation::ListValues(const std::vector<AnsiString>& Names, const std::vector<TAggregation>& Aggregations,
                              IEnumPointer* Enum) {
    TSectorLister lister(this, Names, Aggregations);
    ListRows([&lister] { lister.HandleRow(); }, Enum);
    return lister.GetValue();
}

Integer TRelation::FillValues(const std::vector<AnsiString>& Names, TVarRecs Values, IEnumPointer* Enum) {
    TSectorFiller filler(this, Names, Values);
    ListRows([&filler] { filler.Handle(); }, Enum);
    return filler.Count;
}
