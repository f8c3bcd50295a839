// Sectors: clones, relations that show another relation's records with their own cursor,
// range, filter and, when needed, their own order.
#include <algorithm>
#include <cstdlib>

#include "platform/rtl/CodePage.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

namespace {
// Lets one relation present another's records without owning them. CloneFrom attaches it to the
// relation that holds the records, and InitCloneLayout copies the sector layout so that both read
// the same record bytes. The pointer list is shared through SetToIndex until AllocIndex gives the
// clone a private copy. The owner lists its clones in clones_, DoneClones closes them, and
// SourceRemoved drops a removed record from a clone. While a private list is emptied or shortened,
// taking_ is raised, because the records belong to the source.
const char* const kCloneNotOpen = "Источник копии отношения не открыт"_z;
}  // namespace

Integer TRelation::_Release() {
    // The count is copied to n because RefCount no longer exists once the object has deleted
    // itself.
    Integer n = --RefCount;
    if (n == 0) delete this;
    return n;
}

void TRelation::CloneFrom(TRelation* Source) {
    // DoneRelation runs before the source is checked, so an exception for a closed source leaves
    // this relation already shut down.
    DoneRelation();
    // Every clone refers to a relation that owns its records.
    if (Source && Source->CloneSource) Source = Source->CloneSource;
    if (Source == this) Source = nullptr;
    if (Source && !Source->Active()) throw Exception(kCloneNotOpen);
    CloneSource = Source;
    if (Source) {
        // The reference keeps the record owner alive while CloneSource points at it; the
        // registration lets the owner reach this clone later.
        Source->_AddRef();
        Source->CloneNotify(this, true);
        OnCalcSectors = Source->OnCalcSectors;
    }
    InitRelation();
}

// Adding a listed clone or removing an unlisted one changes nothing, so a repeated call does no
// harm.
void TRelation::CloneNotify(TRelation* Clone, bool Add) {
    auto it = std::find(clones_.begin(), clones_.end(), Clone);
    if (Add) {
        if (it == clones_.end()) clones_.push_back(Clone);
    } else if (it != clones_.end()) {
        clones_.erase(it);
    }
    // Swapping with an empty vector gives the storage back, which erase alone does not do.
    if (clones_.empty()) std::vector<TRelation*>().swap(clones_);
}

void TRelation::DoneClones() {
    while (!clones_.empty()) {
        TRelation* c = clones_.back();
        c->DoneRelation();
        // DoneRelation unregisters the clone; a clone that did not is taken off here.
        if (!clones_.empty() && clones_.back() == c) clones_.pop_back();
    }
}

void TRelation::AllocIndex() {
    if (!CloneSource || !SharesStore()) return;
    // The pointers are saved first, because List() no longer leads to the source's list once
    // sharing ends.
    std::vector<Pointer> copy(List(), List() + Count());
    ShareStore(nullptr);
    TList::SetCount(Integer(copy.size()));
    std::copy(copy.begin(), copy.end(), List());
}

void TRelation::SetToIndex(TRelation* Source) {
    if (Source && SharesStore() && Source->List() == List() && Source->Count() == Count()) return;
    if (!SharesStore()) {
        // An own copy holds record pointers only: drop them without freeing a record.
        ++taking_;
        struct Taking {
            Integer& n;
            ~Taking() { --n; }
        } taking{taking_};
        TList::SetCount(0);
        TList::SetCapacity(0);
    }
    ShareStore(Source);
}

void TRelation::SourceRemoved(Pointer Rec) {
    if (!Rec) return;
    ForgetRecord(Rec);
    if (Rec == editRecord_) editRecord_ = nullptr;
    if (SharesStore()) return;
    Integer i = IndexOf(Rec);
    if (i < 0) return;
    ++taking_;
    struct Taking {
        Integer& n;
        ~Taking() { --n; }
    } taking{taking_};
    TList::Delete(i);
    // The cursor follows its record: with the cursor at 5, removing index 2 moves it to 4. If the
    // last of four records is removed under a cursor at 3, it steps back to 2; an emptied list
    // leaves it at 0.
    if (recordIndex_ > i || recordIndex_ >= Count())
        recordIndex_ = std::max<Integer>(recordIndex_ - 1, 0);
}

void TRelation::InitCloneLayout() {
    TRelation* src = CloneSource;
    bool keysDropped = false;
    // Surplus sectors go, and with them the key list.
    while (SectorItems.size() > src->SectorItems.size()) {
        delete SectorItems.back();
        SectorItems.pop_back();
        keysDropped = true;
    }
    for (size_t i = 0; i < src->SectorItems.size(); ++i) {
        TSector* from = src->SectorItems[i];
        if (i < SectorItems.size() && SectorItems[i]->ClassType() != from->ClassType()) {
            delete SectorItems[i];
            SectorItems.erase(SectorItems.begin() + Integer(i));
            keysDropped = true;
        }
        if (i >= SectorItems.size()) {
            TSector* s = static_cast<TSector*>(from->ClassType()->Create(this));
            SectorItems.insert(SectorItems.begin() + Integer(i), s);
        }
        TSector* s = SectorItems[i];
        if (s->Name != from->Name || s->DataType != from->DataType) keysDropped = true;
    }
    // Keys points into SectorItems, so it must not outlive a deleted sector. It is cleared before
    // the next loop, which consults it.
    if (keysDropped) Keys.clear();
    for (size_t i = 0; i < src->SectorItems.size(); ++i) {
        TSector* from = src->SectorItems[i];
        TSector* s = SectorItems[i];
        s->Name = from->Name;
        s->Size = from->Size;
        s->DataType = from->DataType;
        s->Data = from->Data;
        s->calculated_ = from->calculated_;
        s->InitSector();
        // The layout is taken over after InitSector so that the source's values stand: the clone
        // reads the source's records and must find each value at the same place.
        s->Offset = from->Offset;
        s->SlotSize = from->SlotSize;
        s->Indirect = from->Indirect;
        // A sector among the clone's own keys keeps its direction and compare settings; the others
        // follow the source.
        if (std::find(Keys.begin(), Keys.end(), s) == Keys.end()) {
            s->Desc = from->Desc;
            s->CompareFlags = from->CompareFlags;
            s->NumberCompare = from->NumberCompare;
            s->NullOrder = from->NullOrder;
        }
    }
    LastID = 0;
    recordSize_ = src->recordSize_;
    idOffset_ = src->idOffset_;
    calcSize_ = src->calcSize_;
    sectorCount_ = src->sectorCount_;
    indirectCount_ = src->indirectCount_;
    walkIndirectOfs_ = src->walkIndirectOfs_;
    if (calcSize_ > 0) {
        // Calculated values live outside the shared records, so the clone gets zeroed buffers of
        // its own. If one allocation fails, all are freed before the exception.
        calcMain_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        calcSearch_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        calcRangeStart_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        calcRangeEnd_ = static_cast<Byte*>(std::calloc(1, size_t(calcSize_)));
        if (!calcMain_ || !calcSearch_ || !calcRangeStart_ || !calcRangeEnd_) {
            FreeCalcBuffers();
            throw EOutOfMemory("Out of memory");
        }
    }
    calcCurrent_ = calcMain_;
    directSlots_ = KeepsValueAccess();
    // Each flag is true when the object's virtual table still holds the base method, that is, when
    // its class does not override the check.
    keepsCheckRecord_ = sectors_detail::VtableEntry(this, &TRelation::CheckRecord) ==
                        sectors_detail::BaseCheckRecordEntry();
    keepsCalcCheck_ = sectors_detail::VtableEntry(this, &TRelation::CheckCalcSectors) ==
                      sectors_detail::BaseCheckCalcEntry();
    SetReadKinds(true);
    active_ = true;
    TempBuffer = nullptr;
    SetToIndex(src);
    recordIndex_ = src->recordIndex_;
    // The order is set before the position, since ordering can change which index a record has.
    SetOrder(GetOrder());
    SetRecordIndex(src->RecordIndex());
}
