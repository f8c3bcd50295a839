// Sectors: row enumerators and the walks over rows.
#include "relation/Parsers.h"
#include "relation/RowsEnum.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

TRelRowsEnum::TRelRowsEnum(TRelation* ARelation, TRecordFilter AMatch, Pointer ASkipRecord,
                           Integer AStatus)
    : Relation(ARelation), Skipped(ASkipRecord), Match(std::move(AMatch)) {
    SetStatus(AStatus);
    Reset();
}

TRelRowsEnum::TRelRowsEnum(TRelation* ARelation, Pointer ASkipRecord, Integer AStatus,
                           const AnsiString& Filter)
    : Relation(ARelation), Skipped(ASkipRecord) {
    if (!Filter.empty()) {
        Expression = ARelation->CreateExp(Filter, true);
        TExpressionList* e = Expression;
        Match = [e](Pointer Rec) { return e->TestRecord(Rec); };
    }
    SetStatus(AStatus);
    Reset();
}

TRelRowsEnum::~TRelRowsEnum() {
    delete Expression;
}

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

namespace {
// The general step: each record is checked through the relation, which may run callers' code.
[[gnu::noinline]] bool NextChecked(TRelRowsEnum* E, Integer Last, void*& Rec) {
    while (E->Position < Last) {
        ++E->Position;
        Pointer r = E->Relation->Get(E->Position);
        if (!E->SkipRecord(r)) {
            Rec = r;
            return true;
        }
    }
    Rec = nullptr;
    return false;
}
}  // namespace

bool TRelRowsEnum::Next(void*& Rec) {
    // The list may have shrunk since the span was fixed.
    Integer last = std::min<Integer>(LastIndex, Relation->Count() - 1);
    if (Position < -1 || StatusMask != 0 || Match ||
        (!AllRecords && !sectors_detail::PassesEveryRecord(Relation)))
        return NextChecked(this, last, Rec);
    // Nothing to call per record: the list cannot change during the scan.
    Pointer const* list = Relation->List();
    while (Position < last) {
        Pointer r = list[++Position];
        if (r != Skipped) {
            Rec = r;
            return true;
        }
    }
    Rec = nullptr;
    return false;
}

const void* sectors_detail::ComputeBaseCheckRecord() {
    TRelation probe;
    return VtableEntry(&probe, &TRelation::CheckRecord);
}

const void* sectors_detail::ComputeBaseCheckCalc() {
    TRelation probe;
    return VtableEntry(&probe, &TRelation::CheckCalcSectors);
}

ComPtr<IEnumPointer> TRelation::NewRowsEnum(Integer Status, Pointer SkipRecord,
                                            const AnsiString& Filter) {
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

Variant TSectorAggrValue::GetValue() const {
    switch (Aggregation()) {
        case agMin:
        case agMax:
            return Double(Accum);
        case agAvg:
            if (!Owner() || Owner()->RowCount() == 0) return Null;
            return Double(Accum / Owner()->RowCount());
        default:
            return TAggrValue::GetValue();
    }
}

void TSectorAggrValue::Handle() {
    if (!Sector) return;
    switch (Aggregation()) {
        case agSum:
        case agAvg:
            Accum += Sector->GetAsFloat();
            break;
        case agMin:
        case agMax: {
            if (!Owner()) break;
            Double v = Sector->GetAsFloat();
            if (Owner()->RowCount() == 0)
                Accum = v;
            else if (Aggregation() == agMin ? !(Double(Accum) < v) : Double(Accum) < v)
                Accum = v;
            break;
        }
        case agList:
        case agUList: {
            AnsiString text = Sector->GetAsString();
            if (text.empty() && Sector->IsNull()) break;
            Values()->Add(text);
            break;
        }
        default:
            break;
    }
}

TSectorLister::TSectorLister(TRelation* ARelation, const std::vector<AnsiString>& Names,
                             const std::vector<TAggregation>& Aggregations)
    : Relation(ARelation) {
    std::vector<TSector*> sectors;
    for (const AnsiString& name : Names) sectors.push_back(ARelation->SectorByName(name));
    for (size_t i = 0; i < sectors.size(); ++i)
        Add(sectors[i], i < Aggregations.size() ? Aggregations[i] : agList);
}

TSectorAggrValue* TSectorLister::Add(TSector* Sector, TAggregation Aggregation) {
    auto* v = new TSectorAggrValue(this, Sector);
    v->SetAggr(Aggregation);
    return v;
}

TSectorFiller::TSectorFiller(TRelation* ARelation, const std::vector<AnsiString>& Names,
                             TVarRecs AValues)
    : Relation(ARelation), Values(AValues.begin(), AValues.end()) {
    for (const AnsiString& name : Names) Sectors.push_back(ARelation->SectorByName(name));
}

void TSectorFiller::Handle() {
    ++Count;
    for (size_t i = 0; i < Sectors.size(); ++i) {
        if (i < Values.size())
            Sectors[i]->AssignValue(Values[i]);
        else
            Sectors[i]->Clear();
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

namespace {
const void* BaseGetAsFloatEntry() {
    static const void* const entry = [] {
        TSector probe(nullptr);
        return sectors_detail::VtableEntry(&probe, &TSector::GetAsFloat);
    }();
    return entry;
}

// One aggregate of the direct walk: a stored number read straight from its slot.
struct TDirectAggr {
    TSector* sector;
    TAggregation aggregation;
    Word dataType;
    Integer size;
    Integer ofs;
    Integer slot;
    Extended accum;
    Int64 isum;  // integer values of the direct walk, added to accum at its end
    bool sign;   // the sector reads sign-extended
};

// The value TSector::GetAsFloat gives for the slot at P.
inline double SlotFloat(const TDirectAggr& A, const Byte* P) {
    if (!(P[A.slot] & ssPresent)) return 0;
    switch (A.dataType) {
        case sdtInteger:
            return sectors_detail::RawInt(P, A.size, A.sign);
        case sdtFloat:
            return sectors_detail::At<double>(P);
        default:
            return double(sectors_detail::At<Int64>(P));
    }
}

// Adds one row; a nil row is the relation's current record, read as the sector reads it.
inline void AddRow(std::vector<TDirectAggr>& Aggrs, const Byte* Rec) {
    for (TDirectAggr& a : Aggrs)
        if (a.aggregation != agCount)
            a.accum += Rec ? SlotFloat(a, Rec + a.ofs) : a.sector->GetAsFloat();
}

// Adds the items' values of the list records [From, To) to the accumulator, in list order.
// Nil items are no rows (an enumerator skips them); Nils says whether there are any.
template <typename TAcc, typename TRead>
TAcc SumSlots(Pointer const* List, Integer From, Integer To, const TDirectAggr& A, TAcc Acc,
              bool Nils, TRead Read) {
    if (Nils) {
        for (Integer i = From; i < To; ++i)
            if (List[i]) {
                const Byte* p = static_cast<const Byte*>(List[i]) + A.ofs;
                Acc += (p[A.slot] & ssPresent) ? Read(p) : decltype(Read(p))(0);
            }
        return Acc;
    }
    for (Integer i = From; i < To; ++i) {
        const Byte* p = static_cast<const Byte*>(List[i]) + A.ofs;
        Acc += (p[A.slot] & ssPresent) ? Read(p) : decltype(Read(p))(0);
    }
    return Acc;
}

// Adds the list records [From, To) block by block: each accumulator stays in a register
// over a block whose records stay in the cache for the next item. Returns the rows added.
Integer AddRows(std::vector<TDirectAggr>& Aggrs, Pointer const* List, Integer From, Integer To) {
    constexpr Integer kBlock = 512;
    Integer rows = 0;
    for (Integer b = From; b < To; b += kBlock) {
        Integer e = To - b > kBlock ? b + kBlock : To;
        Integer present = 0;
        for (Integer i = b; i < e; ++i) present += List[i] != nullptr;
        rows += present;
        bool nils = present != e - b;
        for (TDirectAggr& a : Aggrs) {
            if (a.aggregation == agCount) continue;
            if (a.dataType == sdtFloat)
                a.accum = SumSlots(List, b, e, a, a.accum, nils,
                                   [](const Byte* p) { return sectors_detail::At<double>(p); });
            else if (a.dataType == sdtInt64)
                a.accum = SumSlots(List, b, e, a, a.accum, nils, [](const Byte* p) {
                    return double(sectors_detail::At<Int64>(p));
                });
            else if (a.size == 4)
                a.isum = SumSlots(List, b, e, a, a.isum, nils, [](const Byte* p) {
                    return Int64(sectors_detail::At<Integer>(p));
                });
            else
                a.isum = SumSlots(List, b, e, a, a.isum, nils, [&a](const Byte* p) {
                    return Int64(sectors_detail::RawInt(p, a.size, a.sign));
                });
        }
    }
    return rows;
}

// Integer values: every partial sum of fewer than 2^31 values below 2^31 is an integer
// below 2^62, which the Extended accumulator holds exactly; their exact sum is the same.
void TakeIntegerSums(std::vector<TDirectAggr>& Aggrs) {
    for (TDirectAggr& a : Aggrs)
        if (a.dataType == sdtInteger) a.accum += Extended(a.isum);
}

// The value TAggrValue::GetValue gives for the kinds the direct walk takes.
Variant DirectValue(const TDirectAggr& A, Integer Rows) {
    switch (A.aggregation) {
        case agSum:
            return Double(A.accum);
        case agAvg:
            if (Rows == 0) return Null;
            return Double(A.accum / Rows);
        default:
            return Rows;
    }
}
}  // namespace

Variant TRelation::ListValues(const std::vector<AnsiString>& Names,
                              const std::vector<TAggregation>& Aggregations, IEnumPointer* Enum) {
    TSectorLister lister(this, Names, Aggregations);
    // Sums, averages and counts of stored numbers whose reads nothing overrides are taken
    // straight from the slots, in the order and precision the items would take them.
    std::vector<TDirectAggr> direct;
    bool fast = lister.Count() > 0 && directSlots_;
    for (Integer i = 0; fast && i < lister.Count(); ++i) {
        TSector* s = static_cast<TSectorAggrValue*>(lister.GetItem(i))->Sector;
        TAggregation a = lister.GetItem(i)->Aggregation();
        Word t = s->DataType;
        fast = (a == agSum || a == agAvg || a == agCount) && s->Relation == this &&
               s->directData_ && s->Offset >= 0 &&
               (t == sdtInteger || t == sdtFloat || t == sdtInt64) &&
               sectors_detail::VtableEntry(s, &TSector::GetAsFloat) == BaseGetAsFloatEntry();
        if (fast) direct.push_back({s, a, t, s->Size, s->Offset, s->SlotSize, 0, 0, s->Signed});
    }
    if (!fast) {
        ListRows([&lister] { lister.HandleRow(); }, Enum);
        return lister.GetValue();
    }
    Integer rows = 0;
    if (!Enum && sectors_detail::PassesEveryRecord(this)) {
        // The range's records, none of them filtered out: nothing runs per record.
        Integer first = std::max<Integer>(GetFirstIndex(), 0),
                last = std::min<Integer>(GetLastIndex(), Count() - 1);
        if (first <= last) {
            rows = AddRows(direct, List(), first, last + 1);
            TakeIntegerSums(direct);
        }
    } else {
        ComPtr<IEnumPointer> own;
        if (!Enum) {
            own = ComPtr<IEnumPointer>(new TRelRowsEnum(this, TRecordFilter(), nullptr, 0));
            Enum = own.Get();
        }
        sectors_detail::TTempBufferScope restore(this, TempBuffer);
        void* rec = nullptr;
        while (Enum->Next(rec)) {
            TempBuffer = rec;
            ++rows;
            AddRow(direct, static_cast<const Byte*>(rec));
        }
    }
    if (direct.size() == 1) return DirectValue(direct[0], rows);
    Integer n = Integer(direct.size());
    Variant r = VarArrayCreate({0, n - 1}, varVariant);
    for (Integer i = 0; i < n; ++i) VarArrayPut(r, DirectValue(direct[size_t(i)], rows), {i});
    return r;
}

Integer TRelation::FillValues(const std::vector<AnsiString>& Names, TVarRecs Values,
                              IEnumPointer* Enum) {
    TSectorFiller filler(this, Names, Values);
    ListRows([&filler] { filler.Handle(); }, Enum);
    return filler.Count;
}
