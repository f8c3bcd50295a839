// Sectors: the relation core: layout, record life, calculated sectors, name lookup.
#include <algorithm>
#include <cstdlib>

#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "relation/Parsers.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

using sectors_detail::TTempBufferScope;

namespace {
const char* const kNoSector = "Сектор с именем %s не найден"_z;
const char* const kBadSectorSize = "Недопустимый размер %d сектора %s"_z;
const char* const kLayoutTooLarge =
    "Размер записи отношения (%d) или вычисляемых секторов (%d) больше допустимого"_z;

// The vtable entries of a relation's value-access slots.
struct TValueAccessSlots {
    // Equality compares position by position, so the order of the entries means nothing by itself;
    // both sides have to be filled by ValueAccessSlotsOf.
    const void* entry[5];
    bool operator==(const TValueAccessSlots&) const = default;
};
// The entries come from the object's actual class, so a descendant that overrides one of the five
// methods yields a different pointer in that place.
TValueAccessSlots ValueAccessSlotsOf(const TRelation* r) {
    using sectors_detail::VtableEntry;
    return {{VtableEntry(r, &TRelation::GetSectorDataPtr), VtableEntry(r, &TRelation::ReadSector),
             VtableEntry(r, &TRelation::WriteSector), VtableEntry(r, &TRelation::ReadSectorStatus),
             VtableEntry(r, &TRelation::WriteSectorStatus)}};
}
}  // namespace

// ---- TCheckList ------------------------------------------------------------------------

Integer TCheckList::Add(Pointer Item) {
    // The item is already in the list when the notification goes out, so a handler can find it at
    // the index it is given. A nonzero lock_ silences the notification but not the change.
    Integer i = TList::Add(Item);
    if (lock_ == 0) CheckListOperation(Item, i, loInsert);
    return i;
}

void TCheckList::Insert(Integer Index, Pointer Item) {
    TList::Insert(Index, Item);
    if (lock_ == 0) CheckListOperation(Item, Index, loInsert);
}

// Unlike Add and Insert, this notifies before the change: while the handler runs, the item still
// stands at Index and the count is still the old one.
void TCheckList::Delete(Integer Index) {
    Pointer item = Get(Index);
    if (lock_ == 0) CheckListOperation(item, Index, loRemove);
    TList::Delete(Index);
}

// ---- TRelation: life -------------------------------------------------------------------

TRelation::TRelation(bool RefCounted) {
    // A counted relation starts with no holders; otherwise one reference is there from the start,
    // so balanced pairs of adding and releasing do not bring the count down to zero.
    RefCount = RefCounted ? 0 : 1;
}

TRelation::~TRelation() {
    // This has to come before the sectors are deleted, because releasing the records calls
    // DoneData of their indirect sectors. The streams may outlive the relation, so they are cut
    // off from it and from its record afterwards.
    TRelation::DoneRelation();
    for (TLongBufSectorStream* st : streams_) {
        st->relation_ = nullptr;
        st->record_ = nullptr;
    }
    streams_.clear();
    for (TSector* s : SectorItems) delete s;
    SectorItems.clear();
    delete filterExp_;
    filterExp_ = nullptr;
    delete filterCompare_;
    filterCompare_ = nullptr;
}

// Opening a relation that is already open drops its records first, then builds the layout anew
// from SectorItems.
void TRelation::Open() {
    DoneRelation();
    InitRelation();
}

void TRelation::Close() {
    DoneRelation();
}

// There is no check for an unchanged value: setting true on an open relation reopens it and so
// discards its records.
void TRelation::SetActive(bool Value) {
    if (Value)
        Open();
    else
        Close();
}

void TRelation::CheckListOperation(Pointer Item, Integer Index, TListOperation Operation) {
    if (OnListOperation) OnListOperation(this, Item, Index, Operation);
}

void TRelation::InitRelation() {
    if (CloneSource) {
        InitCloneLayout();
        return;
    }
    // The layout is summed in 64 bits first: a record or calculation buffer beyond the 32-bit
    // range is refused before anything changes.
    Int64 record = kRecordTailSize, calc = 0;
    // The extra byte for each sector is its status byte, which stands right behind the slot.
    for (TSector* s : SectorItems) (s->calculated_ ? calc : record) += Int64(s->SlotSize) + 1;
    if (record > INT32_MAX || calc > INT32_MAX)
        throw Exception(Format(kLayoutTooLarge, {record, calc}));
    LastID = 0;
    recordSize_ = 0;
    calcSize_ = 0;
    sectorCount_ = 0;
    indirectCount_ = 0;
    // Stored sectors first, calculated ones after, each group in the order added.
    std::stable_partition(SectorItems.begin(), SectorItems.end(),
                          [](TSector* s) { return !s->calculated_; });
    // Assigns the places. With stored sectors of slot sizes 4 and 8, the first gets offset 0 and
    // its status byte 4, the second offset 5 and status byte 13; idOffset_ becomes 14. Because of
    // the partition above, the stored sectors are exactly the first sectorCount_ items, and the
    // record loops in this code rely on that.
    for (TSector* s : SectorItems) {
        if (s->Indirect) ++indirectCount_;
        if (s->calculated_) {
            // The offset counts from the start of a calculation buffer, and the flag tells it
            // apart from an offset in the record. FreeCalcBuffers masks the flag off to get the
            // plain distance back.
            s->Offset = Integer(Cardinal(calcSize_) | kCalcOffsetFlag);
            calcSize_ += s->SlotSize + 1;
        } else {
            s->Offset = recordSize_;
            recordSize_ += s->SlotSize + 1;
            ++sectorCount_;
        }
    }
    // The tail follows the last stored sector: four bytes of record ID at idOffset_, then the
    // record's status byte at idOffset_ + 4.
    idOffset_ = recordSize_;
    recordSize_ += kRecordTailSize;
    walkIndirectOfs_ = -1;
    for (TSector* s : SectorItems)
        if (s->Indirect && !s->calculated_) {
            // Offset of the first stored indirect sector, or -1 if the layout has none.
            walkIndirectOfs_ = s->Offset;
            break;
        }
    if (calcSize_ > 0) {
        // Zeroed, so that indirect values in them start empty.
        calcMain_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        // All four buffers share one layout, so a calculated sector's offset is valid in whichever
        // of them is current.
        calcSearch_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        calcRangeStart_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        calcRangeEnd_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        if (!calcMain_ || !calcSearch_ || !calcRangeStart_ || !calcRangeEnd_) {
            // Some of the four may have been allocated already; FreeCalcBuffers skips the null
            // ones.
            FreeCalcBuffers();
            throw EOutOfMemory("Out of memory");
        }
    }
    calcCurrent_ = calcMain_;
    // SetReadKinds below reads directSlots_, so this has to be settled first.
    directSlots_ = KeepsValueAccess();
    // True as long as no descendant has overridden CheckRecord; the next flag tells the same of
    // CheckCalcSectors.
    keepsCheckRecord_ = sectors_detail::VtableEntry(this, &TRelation::CheckRecord) ==
                        sectors_detail::BaseCheckRecordEntry();
    keepsCalcCheck_ = sectors_detail::VtableEntry(this, &TRelation::CheckCalcSectors) ==
                      sectors_detail::BaseCheckCalcEntry();
    SetReadKinds(true);
    active_ = true;
    TempBuffer = nullptr;
    SetRecordIndex(0);
}

// A sector gets a direct kind only if it is stored, the five value-access methods are not
// overridden and its slot has exactly the size of the type read. An sdtInteger sector with a
// 2-byte slot stays General, since reading four bytes would run into its status byte and the next
// sector. With Open false, all sectors fall back to General.
void TRelation::SetReadKinds(bool Open) {
    using Kind = TSector::TReadKind;
    for (TSector* s : SectorItems) {
        Kind k = Kind::General;
        if (Open && directSlots_ && s->directData_ && !s->calculated_ && s->Offset >= 0) {
            if (s->DataType == sdtInteger && s->SlotSize == Integer(sizeof(Integer)))
                k = Kind::Int32;
            else if (s->DataType == sdtFloat && s->SlotSize == Integer(sizeof(double)))
                k = Kind::Float;
            else if (s->DataType == sdtCurrency && s->SlotSize == Integer(sizeof(Int64)))
                k = Kind::Currency;
            else if (s->DataType == sdtLongString && s->SlotSize == Integer(sizeof(Pointer)) &&
                     s->Is<TStrSector>())
                k = Kind::LongString;
        }
        s->readKind_ = k;
    }
}

void TRelation::FreeCalcBuffers() {
    for (Byte** buf : {&calcMain_, &calcSearch_, &calcRangeStart_, &calcRangeEnd_}) {
        if (*buf) {
            // Indirect values own data outside the buffer, which would be lost if the buffer were
            // freed first. Sectors with kNoOffset were added while the relation was open and have
            // no place in these buffers.
            for (TSector* s : SectorItems)
                if (s->calculated_ && s->Indirect && s->Offset != kNoOffset)
                    s->ReleaseSlot(*buf + (Cardinal(s->Offset) & ~kCalcOffsetFlag));
            std::free(*buf);
            *buf = nullptr;
        }
    }
    calcCurrent_ = nullptr;
    lastCalculated_ = nullptr;
}

// Takes the relation down while its layout is still in force: releasing a record needs the sector
// offsets, so recordSize_ and calcSize_ are reset at the end. Open calls it too, so it also has to
// work on a relation that is not open.
void TRelation::DoneRelation() {
    // No clone outlives the records it shares.
    DoneClones();
    active_ = false;
    Cancel();
    // The range records and those of saved views have this layout: they go with it.
    ResetRange();
    ReleaseViewRanges();
    RangeFirst = 0;
    RangeTail = 0;
    if (searchRecord_) {
        DoneRecord(searchRecord_);
        searchRecord_ = nullptr;
    }
    searchInUse_ = nullptr;
    TempBuffer = nullptr;
    editSource_ = nullptr;
    lastCalculated_ = nullptr;
    DropKeyColumn();
    {
        // The destructor lowers the counter again even if releasing a record throws.
        struct Taking {
            Integer& n;
            ~Taking() { --n; }
        } taking{++taking_};
        if (CloneSource) {
            // A clone never frees records: only its list reference goes.
            SetToIndex(nullptr);
        } else {
            for (Integer i = Count() - 1; i >= 0; --i) {
                Pointer rec = Get(i);
                // The list entry is emptied before the record is freed, so code reached from
                // DoneRecord finds null there and not a dying record.
                TList::Put(i, nullptr);
                DoneRecord(rec);
            }
            if (keepListCapacity_)
                TList::SetCount(0);
            else
                TList::Clear();
        }
    }
    if (TRelation* source = CloneSource) {
        // The own pointer is cleared first and the reference given up last: _Release may destroy
        // the source, so nothing may use it afterwards.
        CloneSource = nullptr;
        source->CloneNotify(this, false);
        source->_Release();
    }
    FreeCalcBuffers();
    SetReadKinds(false);
    TempBuffer = nullptr;
    // A size of 0 is what makes InitTempRecord refuse to create records on a closed relation.
    recordSize_ = 0;
    recordIndex_ = 0;
    calcSize_ = 0;
    status_ = lsEmpty;
}

// ---- sectors ---------------------------------------------------------------------------

TSector* TRelation::AddSector(const AnsiString& Name, Word DataType, Integer Size, Pointer Data,
                              TClass SectorClass) {
    // A null class and a size below 1 both mean the default for the type. The default is looked up
    // with the flags still in DataType.
    if (!SectorClass) SectorClass = DefaultSectorClass(DataType);
    if (Size < 1) Size = DefaultSectorSize(DataType);
    // This check and the class check run before anything is created, so a refusal leaves
    // SectorItems as it was.
    if (Size > kMaxSectorSize) throw Exception(Format(kBadSectorSize, {Size, Name}));
    if (!SectorClass->Create || !ClassInheritsFrom(SectorClass, TSector::StaticClass()))
        throw Exception("TRelation.AddSector: not a sector class");
    TSector* s = static_cast<TSector*>(SectorClass->Create(this));
    SectorItems.push_back(s);
    try {
        // The calculated flag moves into calculated_ and is stripped from DataType below, so that
        // comparisons with plain type codes such as sdtInteger work.
        if (DataType & sdtCalculatedFlag) {
            s->calculated_ = true;
            DataType = Word(DataType & ~sdtIndirectFlag);
        }
        // A sector added to an open relation has no place until the next Open.
        s->Offset = active_ ? kNoOffset : (s->calculated_ ? Integer(kCalcOffsetFlag) : 0);
        s->Name = Name;
        s->Size = Size;
        s->DataType = Word(DataType & ~sdtCalculatedFlag);
        s->Data = Data;
        s->InitSector();
    } catch (...) {
        // The half-made sector leaves the list before it is deleted, so that no dangling pointer
        // stays in SectorItems.
        SectorItems.pop_back();
        delete s;
        throw;
    }
    return s;
}

TSector* TRelation::AddSectorCopy(TSector* Sector, const AnsiString& Name) {
    Word code = Sector->DataType;
    // AddSector keeps the calculated flag outside DataType, so it is put back here; without it the
    // copy would become a stored sector.
    if (Sector->IsCalculated()) code = Word(code | sdtCalculatedFlag);
    return AddSector(Name.empty() ? Sector->Name : Name, code, Sector->Size, Sector->Data,
                     Sector->ClassType());
}

// Finds a sector by name, ignoring one leading '&', '+' or '-', and tries the aliases only if no
// sector matches. The search has side effects on the sector it finds. With the alias Price=Cost,
// looking for "-Price" goes on to "-Cost" and leaves '-' in the OrderPrefix of Cost.
Integer TRelation::FindSectorIndexDepth(const AnsiString& AName, Integer Depth) {
    AnsiString name = AName;
    char prefix = 0;
    if (!name.empty() && (name[0] == '&' || name[0] == '+' || name[0] == '-')) {
        prefix = name[0];
        name.erase(0, 1);
    }
    for (size_t i = 0; i < SectorItems.size(); ++i) {
        TSector* s = SectorItems[i];
        if (TextEqual(s->Name, name)) {
            // Written on each match, also without a prefix: a plain lookup resets an earlier
            // prefix to 0. The sort direction changes only while settingOrder_ is set, and then
            // '-' means descending and everything else ascending.
            s->OrderPrefix = prefix;
            if (settingOrder_) s->SetDesc(prefix == '-');
            return Integer(i);
        }
    }
    // An alias names a sector; a chain of aliases ends after as many steps as there are lines.
    if (Depth < Aliases.Count()) {
        for (Integer i = 0; i < Aliases.Count(); ++i) {
            if (TextEqual(Aliases.Names(i), name)) {
                AnsiString target = Aliases.ValueFromIndex(i);
                if (prefix) target.insert(target.begin(), prefix);
                return FindSectorIndexDepth(target, Depth + 1);
            }
        }
    }
    return -1;
}

Integer TRelation::FindSectorIndex(const AnsiString& Name) {
    return FindSectorIndexDepth(Name, 0);
}

// Returns null for an unknown name, where SectorByName throws. Both go through FindSectorIndex and
// so change OrderPrefix as it does.
TSector* TRelation::FindSector(const AnsiString& Name) {
    Integer i = FindSectorIndex(Name);
    return i < 0 ? nullptr : SectorItems[size_t(i)];
}

TSector* TRelation::SectorByName(const AnsiString& Name) {
    TSector* s = FindSector(Name);
    if (!s) throw Exception(Format(kNoSector, {Name}));
    return s;
}

TStream* TRelation::CreateBlobStream(TSector* Sector) {
    return new TLongBufSectorStream(Sector, GetRecord());
}

// ---- records ---------------------------------------------------------------------------

Integer TRelation::CompareRecordId(const void* Rec1, const void* Rec2) {
    // A null record compares equal to any other, so a result of 0 does not prove that the IDs
    // match.
    if (!Rec1 || !Rec2) return 0;
    Integer a = GetRecordID(Rec1), b = GetRecordID(Rec2);
    // Compared and not subtracted, since the difference of two IDs could overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

Integer TRelation::GetRecordID(const void* Rec) {
    if (!Rec) return -1;
    Integer id;
    // Status bytes make the offset odd at times: a single sector with a 4-byte slot puts the ID at
    // offset 5. Copying the bytes avoids an unaligned read.
    std::memcpy(&id, static_cast<const Byte*>(Rec) + idOffset_, 4);
    return id;
}

void TRelation::SetRecordID(Pointer Rec, Integer ID) {
    if (Rec) std::memcpy(static_cast<Byte*>(Rec) + idOffset_, &ID, 4);
}

Byte TRelation::GetRecordStatus(const void* Rec) {
    return Rec ? static_cast<const Byte*>(Rec)[idOffset_ + 4] : 0;
}

void TRelation::SetRecordStatus(Pointer Rec, Byte AStatus) {
    if (!Rec) return;
    Byte* r = static_cast<Byte*>(Rec);
    r[idOffset_ + 4] = AStatus;
    // A record marked as created starts without changes, so the ssModified bit is cleared in the
    // status byte of each stored sector; the other bits stay.
    if (AStatus == rsCreated)
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            r[s->Offset + s->SlotSize] &= Byte(~ssModified);
        }
}

Pointer TRelation::InitTempRecord() {
    if (recordSize_ <= 0)
        throw EInvalidOperation("TRelation.InitTempRecord: the relation is not open");
    // Zeroed memory means that no sector is present and that indirect slots hold no handles, so
    // DoneRecord can take the record at once. It has no ID yet.
    Pointer rec = std::calloc(1, size_t(recordSize_));
    if (!rec) throw EOutOfMemory("Out of memory");
    return rec;
}

Pointer TRelation::InitRecord() {
    Pointer rec = InitTempRecord();
    SetRecordID(rec, GetNextID());
    // Written directly: the fresh record is zeroed, so there are no ssModified bits for
    // SetRecordStatus to clear.
    static_cast<Byte*>(rec)[idOffset_ + 4] = rsCreated;
    return rec;
}

// Clears the pointers to Rec that the relation, its watchers and its streams hold. This matters
// even if nobody follows them: a new record may get the same address, and a stale lastCalculated_
// would then make CheckCalcBuffer take old values for its own.
void TRelation::ForgetRecord(Pointer Rec) {
    for (Pointer& w : watched_)
        if (w == Rec) w = nullptr;
    for (TLongBufSectorStream* st : streams_)
        if (st->record_ == Rec) st->record_ = nullptr;
    if (Rec == TempBuffer) TempBuffer = nullptr;
    if (Rec == editSource_) editSource_ = nullptr;
    if (Rec == lastCalculated_) lastCalculated_ = nullptr;
    if (Rec == searchInUse_) searchInUse_ = nullptr;
}

void TRelation::DoneRecord(Pointer Rec) {
    if (!Rec) return;
    // Has to come before the scope below, which puts back the TempBuffer it found: if that were
    // Rec, it would point to freed memory.
    ForgetRecord(Rec);
    if (indirectCount_ > 0) {
        TTempBufferScope scope(this, Rec);
        // Calculated values live in the calculation buffers, not in records.
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            if (s->Indirect) s->DoneData();
        }
    }
    std::free(Rec);
}

// With Full, the copy takes over the ID and status of Rec; otherwise it keeps its new ID and
// rsCreated. A new ID is drawn in both cases. If copying fails, the unfinished record is released
// before the exception goes on.
Pointer TRelation::CopyRecord(Pointer Rec, bool Full) {
    Pointer copy = InitRecord();
    try {
        MoveRecord(Rec, copy, Full);
    } catch (...) {
        DoneRecord(copy);
        throw;
    }
    return copy;
}

void TRelation::MoveRecord(Pointer Source, Pointer Dest, bool Full) {
    if (!Source || !Dest || Source == Dest) return;
    // Changes nothing yet; it is there to restore TempBuffer on the way out, since the code below
    // points it at Dest.
    TTempBufferScope scope(this, TempBuffer);
    struct MovingFlag {
        bool& flag;
        ~MovingFlag() { flag = false; }
    } movingFlag{moving_};
    // While this is set, WriteSector leaves the status bytes alone, so Dest keeps those copied
    // from Source and does not look edited.
    moving_ = true;
    if (indirectCount_ > 0) {
        TempBuffer = Dest;
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            // The old values of Dest have to go while their handles are still in its slots; the
            // copy below overwrites them.
            if (s->Indirect) s->DoneData();
        }
    }
    // The first idOffset_ bytes hold the slots with their status bytes; a full copy adds the tail
    // with the record's ID and status.
    std::memcpy(Dest, Source, size_t(Full ? recordSize_ : idOffset_));
    if (indirectCount_ > 0) {
        // Until each sector has made its own copy, Dest's slots hold Source's handles: a
        // failure in between must not let Dest release them.
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            if (s->Indirect)
                std::memset(static_cast<Byte*>(Dest) + s->Offset, 0, size_t(s->SlotSize));
        }
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            if (s->Indirect) s->MoveData(Source, Dest);
        }
    }
    // The main calculation buffer was filled from the old contents of Dest, so the next access has
    // to calculate again.
    if (Dest == lastCalculated_) lastCalculated_ = nullptr;
}

// Compares the stored sectors only: record ID, record status and calculated sectors play no part.
// Of the sector status just ssPresent counts, so an edited and an unedited record with the same
// values are equal. Two null records are not.
bool TRelation::IsEqualRecords(const void* Rec1, const void* Rec2) {
    if (!Rec1 || !Rec2) return false;
    const Byte* a = static_cast<const Byte*>(Rec1);
    const Byte* b = static_cast<const Byte*>(Rec2);
    for (Integer i = 0; i < sectorCount_; ++i) {
        TSector* s = SectorItems[size_t(i)];
        const Byte* va = a + s->Offset;
        const Byte* vb = b + s->Offset;
        bool pa = va[s->SlotSize] & ssPresent, pb = vb[s->SlotSize] & ssPresent;
        if (pa != pb) return false;
        switch (s->DataType) {
            case sdtString:
                // Stops at the terminating zero, so leftover bytes behind it make no difference;
                // Size limits the comparison for a text that fills its slot.
                if (strncmp(reinterpret_cast<const char*>(va), reinterpret_cast<const char*>(vb),
                            size_t(s->Size)) != 0)
                    return false;
                break;
            case sdtLongString:
            case sdtBlob: {
                Pointer ha, hb;
                std::memcpy(&ha, va, sizeof(ha));
                std::memcpy(&hb, vb, sizeof(hb));
                if (CompareLongStr(ha, hb, 0) != 0) return false;
                break;
            }
            case sdtVariant: {
                // Two copies of one value hold different references: compare the values.
                if (std::memcmp(va, vb, size_t(s->SlotSize)) == 0) break;
                Variant x, y;
                // x and y borrow the raw contents of the slots without taking references of their
                // own.
                std::memcpy(&x.Data(), va, sizeof(TVarData));
                std::memcpy(&y.Data(), vb, sizeof(TVarData));
                bool same = false;
                try {
                    // The types have to match too: an integer 1 and a floating-point 1.0 count as
                    // different. A comparison that throws an Exception also counts as different.
                    same = x.VType() == y.VType() && VarSameValue(x, y);
                } catch (const Exception&) {
                    same = false;
                }
                // The records still own these values. Marking the borrowed copies as empty keeps
                // the destructors of x and y from releasing them.
                x.Data().VType = varEmpty;
                y.Data().VType = varEmpty;
                if (!same) return false;
                break;
            }
            default:
                if (std::memcmp(va, vb, size_t(s->SlotSize)) != 0) return false;
                break;
        }
    }
    return true;
}

void TRelation::ResetRecordsId() {
    // Numbers the records by their place in the list, starting at 1: three records get 1, 2 and 3,
    // and LastID becomes 3.
    for (Integer i = 0; i < Count(); ++i) SetRecordID(Get(i), i + 1);
    LastID = Count();
}

// ---- value access ----------------------------------------------------------------------

bool TRelation::KeepsValueAccess() const {
    // The probe is a plain TRelation, so its entries are the base ones. They are taken once, on
    // the first call, and then compared with those of the object's actual class.
    static const TValueAccessSlots base = [] {
        TRelation probe;
        return ValueAccessSlotsOf(&probe);
    }();
    return ValueAccessSlotsOf(this) == base;
}

Byte* TRelation::GetSectorDataPtr(Pointer Rec, Integer AOffset) {
    // Without a record the address is resolved through SlotAddress. With one, the offset counts
    // from its start, and a negative offset has no place there.
    if (!Rec) return SlotAddress(AOffset);
    return AOffset < 0 ? nullptr : static_cast<Byte*>(Rec) + AOffset;
}

// ASize does double duty: it is the number of bytes copied and the distance to the status byte, so
// it has to be the sector's SlotSize. An absent value leaves Buffer untouched; a null Buffer
// merely asks whether a value is present.
bool TRelation::ReadSector(void* Buffer, Integer AOffset, Integer ASize) {
    Byte* p = SlotAddress(AOffset);
    if (!p) return false;
    bool present = (p[ASize] & ssPresent) != 0;
    if (present && Buffer) std::memcpy(Buffer, p, size_t(ASize));
    return present;
}

// A null Buffer clears the value: the slot is zeroed and marked ssModified. The result is then
// false although the slot was changed, so false does not always mean that nothing happened.
bool TRelation::WriteSector(const void* Buffer, Integer AOffset, Integer ASize) {
    Byte* p = SlotAddress(AOffset);
    if (!p) return false;
    if (!moving_) p[ASize] = Buffer ? ssWritten : ssModified;
    if (Buffer)
        std::memcpy(p, Buffer, size_t(ASize));
    else
        std::memset(p, 0, size_t(ASize));
    return Buffer != nullptr;
}

Byte TRelation::ReadSectorStatus(Integer AOffset, Integer ASize) {
    Byte* p = SlotAddress(AOffset);
    return p ? p[ASize] : 0;
}

void TRelation::WriteSectorStatus(Integer AOffset, Integer ASize, Byte AStatus) {
    if (Byte* p = SlotAddress(AOffset)) p[ASize] = AStatus;
}

// ---- calculated sectors ----------------------------------------------------------------

Byte* TRelation::CheckCalcBuffer() {
    // While the handler of OnCalcSectors runs, its reads and writes stay in the buffer already
    // chosen; choosing again could start another calculation.
    if (calculating_ && calcCurrent_) return calcCurrent_;
    Pointer rec = GetRecord();
    // Range, search and sort records have buffers of their own, which are taken as they are. Just
    // the main buffer is filled on demand, and it holds one record at a time: going back and forth
    // between two records calculates each time.
    if (rangeStartRecord_ && rec == rangeStartRecord_)
        calcCurrent_ = calcRangeStart_;
    else if (rangeEndRecord_ && rec == rangeEndRecord_)
        calcCurrent_ = calcRangeEnd_;
    else if (searchInUse_ && rec == searchInUse_)
        calcCurrent_ = calcSearch_;
    else if (Byte* entry = sortEntryCount_ ? SortBufferEntry(rec) : nullptr)
        calcCurrent_ = entry;
    else {
        calcCurrent_ = calcMain_;
        if (rec != lastCalculated_) {
            // The record counts as calculated only once its calculation has run through: after
            // a failure the buffer holds no record's values.
            lastCalculated_ = nullptr;
            CalculateSectors(nullptr);
            lastCalculated_ = rec;
        }
    }
    // Happens when there are no buffers, as with a closed relation or a layout without calculated
    // sectors.
    if (!calcCurrent_) throw EInvalidOperation("TRelation: no calculation buffer");
    return calcCurrent_;
}

// With Rec, the values go to the search buffer while TempBuffer points to Rec, and both pointers
// are put back afterwards. With null, the current record is calculated into the buffer already
// chosen, which stays current. A call made during a calculation does nothing.
void TRelation::CalculateSectors(Pointer Rec) {
    if (calculating_ || !OnCalcSectors) return;
    struct Restore {
        TRelation* r;
        Pointer saved;
        Byte* savedCalc;
        bool withRec;
        // Runs also when the handler throws; otherwise calculating_ would stay set and later
        // calculations would be skipped.
        ~Restore() {
            r->calculating_ = false;
            if (withRec) {
                r->TempBuffer = saved;
                r->calcCurrent_ = savedCalc;
            }
        }
    } restore{this, TempBuffer, calcCurrent_, Rec != nullptr};
    calculating_ = true;
    if (Rec) {
        TempBuffer = Rec;
        calcCurrent_ = calcSearch_;
    } else if (!calcCurrent_) {
        calcCurrent_ = calcMain_;
    }
    OnCalcSectors(this);
}

void TRelation::AssignCompareSectors(TCompareSectorsProc Proc) {
    OnCompareSectors = std::move(Proc);
    // Has to follow the assignment, so that the sectors set up their comparisons with the new
    // procedure in place.
    InitCompares();
}

void TRelation::InitCompares() {
    for (TSector* s : SectorItems) s->InitCompares();
}
