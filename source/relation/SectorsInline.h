// Sectors, internal: the slot helpers and the inline hot paths of value access, for the
// unit's own sources (and descendants that reach slots the same way). Not part of the
// public entry relation/Sectors.h.
//
// A typed read or write of a stored sector is one copy between the caller and the record
// slot. It goes straight to the slot while neither the sector's GetData/SetData nor any of
// the relation's value-access slots (GetSectorDataPtr, ReadSector, WriteSector,
// ReadSectorStatus, WriteSectorStatus) is overridden; otherwise it goes through them.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/rtl/VtableEntries.h"
#include "relation/Sectors.h"

namespace sectors_detail {

// Sets the relation's TempBuffer for a scope and puts the former value back.
class TTempBufferScope {
public:
    TTempBufferScope(TRelation* Relation, Pointer Rec)
        : relation_(Relation), saved_(Relation->TempBuffer) {
        Relation->TempBuffer = Rec;
    }
    ~TTempBufferScope() { relation_->TempBuffer = saved_; }
    TTempBufferScope(const TTempBufferScope&) = delete;
    TTempBufferScope& operator=(const TTempBufferScope&) = delete;

private:
    TRelation* relation_;
    Pointer saved_;
};

// The vtable entry that an object's class holds for a virtual member function.
template <typename C, typename F>
const void* VtableEntry(const C* Object, F C::*Member) {
    return VtableEntryIn(VtableOf(Object), Member);
}

// A value of type T read from unaligned bytes.
template <typename T>
inline T At(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// The long-buffer handle (or pointer) held by a slot.
inline Pointer HandleAt(const void* slot) {
    return At<Pointer>(slot);
}

// The stored bytes of an integer sector of the given size, zero-extended.
inline Integer RawInt(const Byte* p, Integer size, bool sign = false) {
    switch (size) {
        case 1:
            return sign ? Integer(int8_t(p[0])) : p[0];
        case 2:
            return sign ? Integer(At<int16_t>(p)) : At<Word>(p);
        case 3: {
            Integer v = Integer(p[0] | (p[1] << 8) | (p[2] << 16));
            return sign && (v & 0x800000) ? v - 0x1000000 : v;
        }
        default:
            return At<Integer>(p);
    }
}

}  // namespace sectors_detail

// Keeps the first Keep bytes of the long buffer P and appends Count bytes of Source after them,
// growing the block with room to spare so that a run of appends stays linear.
void AppendLongBuf(Pointer& P, Integer Keep, const void* Source, Integer Count);

// ---- the relation's slot helpers -------------------------------------------------------

// The address of a value slot in the current record or calculation buffer; nil for no place.
inline Byte* TRelation::SlotAddress(Integer AOffset) {
    if (AOffset >= 0) return static_cast<Byte*>(GetRecord()) + AOffset;
    if (AOffset == kNoOffset) return nullptr;
    return CheckCalcBuffer() + (Cardinal(AOffset) & ~kCalcOffsetFlag);
}

// The slot of a value about to be written in place: status 3 is set (unless moving).
inline Byte* TRelation::WriteSlot(Integer AOffset, Integer ASize) {
    Byte* p = SlotAddress(AOffset);
    if (p && !moving_) p[ASize] = ssWritten;
    return p;
}

// The slot of a present value, or nil.
inline Byte* TRelation::PresentSlot(Integer AOffset, Integer ASize) {
    Byte* p = SlotAddress(AOffset);
    return p && (p[ASize] & ssPresent) ? p : nullptr;
}

// ---- walks ------------------------------------------------------------------------------

namespace sectors_detail {
// TRelation's own vtable entry of CheckRecord.
const void* ComputeBaseCheckRecord();
inline const void* BaseCheckRecordEntry() {
    static const void* const entry = ComputeBaseCheckRecord();
    return entry;
}
// TRelation's own vtable entry of CheckCalcSectors.
const void* ComputeBaseCheckCalc();
inline const void* BaseCheckCalcEntry() {
    static const void* const entry = ComputeBaseCheckCalc();
    return entry;
}

// Whether every list record passes Relation's CheckRecord, so that a walk need not call it:
// its class keeps TRelation's and no filter (status mask, expression, OnFilter, cache) is set.
inline bool PassesEveryRecord(TRelation* Relation) {
    return !Relation->GetFiltered() && !Relation->FilterCacheValid() &&
           VtableEntry(Relation, &TRelation::CheckRecord) == BaseCheckRecordEntry();
}
}  // namespace sectors_detail

// ---- the sector's hot paths ------------------------------------------------------------

// The common case inline: a stored sector read from TempBuffer or the cursor's list record.
inline Byte* TSector::Present() {
    Integer ofs = Offset;
    TRelation* r = Relation;
    if (ofs >= 0 && directData_ && r->directSlots_) {
        Byte* rec = static_cast<Byte*>(r->TempBuffer);
        Integer at = r->recordIndex_;
        if (!rec && Cardinal(at) < Cardinal(r->Count())) rec = static_cast<Byte*>(r->List()[at]);
        if (rec) {
            Byte* p = rec + ofs;
            return (p[SlotSize] & ssPresent) ? p : nullptr;
        }
    }
    return PresentSlow();
}

inline const Byte* TSector::DirectRecord() const {
    const TRelation* r = Relation;
    if (r->TempBuffer) return static_cast<const Byte*>(r->TempBuffer);
    Integer at = r->recordIndex_;
    return Cardinal(at) < Cardinal(r->Count()) ? static_cast<const Byte*>(r->List()[at]) : nullptr;
}

inline void TSector::PutValue(const void* Src, size_t N) {
    size_t slot = size_t(SlotSize);
    size_t n = N < slot ? N : slot;
    if (directData_ && Relation->directSlots_) {
        if (Byte* p = Relation->WriteSlot(Offset, SlotSize)) {
            std::memcpy(p, Src, n);
            if (slot > n) std::memset(p + n, 0, slot - n);
        }
        return;
    }
    PutValueSlow(Src, n);
}

inline Byte* TSector::SlotOf() {
    if (directData_ && Relation->directSlots_) return Relation->SlotAddress(Offset);
    return Relation->GetSectorDataPtr(nullptr, Offset);
}
