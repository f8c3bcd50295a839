// Statics: the set stream (rows, information block, cached changes), files, the BLOB stream
// and the file storage.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/os/FileSys.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/StaticsSave.h"

namespace {

// Compared with the first four bytes of a stream: a match sends the load to LoadOldData, anything
// else is read again from the start by LoadData.
constexpr Integer kLegacyMagic = 0x00717E25;
// Three int32 values: the key counter at offset 0, the flag word at 4 and the last scrolled record
// ID at 8.
constexpr Integer kInformationSize = 12;
const char* const kBadStream = "TStaticSet.LoadFromStream: the stream holds no data set";
const char* const kNoSaveList = "TStaticSet.LoadFromStream: cached changes need the save list";
const char* const kFilterAccess = "Cannot access field '%s' in a filter";

// A relation that lets go of records handed to another relation instead of freeing them.
class TKeepRelation : public TRelation {
public:
    ZV_CLASS(TKeepRelation, TRelation)
    std::unordered_set<Pointer> Kept;
    // Close has to run here: once the base destructor is reached, Kept is gone and a virtual call
    // no longer arrives at this DoneRecord, so kept records would be freed.
    ~TKeepRelation() override {
        try {
            Close();
        } catch (...) {
        }
    }
    // Nil stands for an entry emptied by TakeOver, and Kept names records that stay in the list
    // but belong to someone else. Neither is freed.
    void DoneRecord(Pointer Rec) override {
        if (!Rec || Kept.count(Rec)) return;
        TRelation::DoneRecord(Rec);
    }
    // Hands the list record at Index over to another owner: its entry becomes nil, so that
    // closing frees it no more.
    Pointer TakeOver(Integer Index) {
        // The list keeps its length, so a caller can go on taking records by index.
        Pointer rec = List()[Index];
        List()[Index] = nullptr;
        return rec;
    }
};

// The stored sectors of Source, laid out again in Dest (default classes), and Dest opened.
void CopyLayout(TRelation* Source, TRelation& Dest) {
    for (TSector* s : Source->SectorItems)
        if (!s->IsCalculated()) Dest.AddSector(s->Name, s->DataType, s->Size);
    Dest.Open();
}

// Saving and loading both pick these sectors by position (0 KeyID, 1 Index, 2 Status, 3 Skip), so
// the order is part of the stream format. Buffer and Pocket are memory addresses and are not
// stored; loading finds both again by record ID.
void CacheLayout(TRelation& Cache) {
    for (const char* name : {"KeyID", "Index", "Status", "Skip"})
        Cache.AddSector(name, sdtInteger, 4);
    Cache.Open();
}

// Low byte first on every host: 258 becomes 02 01 00 00, and -1 becomes four FF bytes.
void PutInt32(Byte* P, Integer V) {
    auto u = uint32_t(V);
    for (int i = 0; i < 4; ++i) P[i] = Byte(u >> (8 * i));
}

// Needs four readable bytes at P. Four FF bytes give -1 again, which LastScrolledID_ uses for "no
// record".
Integer GetInt32(const Byte* P) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(P[i]) << (8 * i);
    return Integer(u);
}

}  // namespace

// ---- the information block -------------------------------------------------------------------

bool TStaticSet::StoredModified() {
    // Cached changes count even after the rows were saved: SaveToStream clears DataModified_, but
    // the set stays modified here as long as the save list has entries.
    return DataModified_ || !StreamChanges().empty();
}

// The flag word tells that the save list has entries, not that the stream carries them: a save
// without changes sets it too. LoadFromStream therefore also tests whether bytes remain after the
// rows.
void TStaticSet::SaveInformation(std::vector<Byte>& Block) {
    Block.assign(size_t(kInformationSize), 0);
    PutInt32(Block.data(), KeyCounter_);
    PutInt32(Block.data() + 4, StreamChanges().empty() ? 0 : 1);
    PutInt32(Block.data() + 8, LastScrolledID_);
}

// A missing or short block changes nothing, so the caller must reset beforehand what should not
// survive. Bytes after the twelfth are ignored.
void TStaticSet::LoadInformation(const Byte* Block, Integer Size) {
    if (!Block || Size < kInformationSize) return;
    KeyCounter_ = GetInt32(Block);
    // Only the pending bit is taken from the flag word.
    StreamPending_ = (GetInt32(Block + 4) & 1) != 0;
    LastScrolledID_ = GetInt32(Block + 8);
}

AnsiString TStaticSet::GetIdentName() const {
    return FileName_.empty() ? Name() : FileName_;
}

// ---- the save list -------------------------------------------------------------------------

std::vector<TStaticSet::TStreamChange> TStaticSet::StreamChanges() {
    // A snapshot in save-list order. Buffer and Pocket are still the entry's own pointers, so the
    // result must not be used once the entries are freed. Without a save list it is empty.
    std::vector<TStreamChange> r;
    if (!SaveList_) return r;
    r.reserve(size_t(SaveList_->Count()));
    for (Integer i = 0; i < SaveList_->Count(); ++i) {
        Pointer e = SaveList_->RecordAt(i);
        TStreamChange c;
        c.KeyID = SaveList_->KeyID(e);
        c.Buffer = SaveList_->Buffer(e);
        c.Index = SaveList_->Index(e);
        c.Status = Byte(SaveList_->Status(e));
        c.Pocket = SaveList_->Pocket(e);
        c.Skip = SaveList_->Skip(e);
        r.push_back(c);
    }
    return r;
}

// The Pocket passes to the set with this call. LoadFromStream has by then told its temporary
// relation to keep its hands off it, so the failure paths here must free it themselves.
void TStaticSet::AddStreamChange(const TStreamChange& Change) {
    if (!SaveList_) {
        if (Change.Pocket && DataList_) DataList_->DoneRecord(Change.Pocket);
        throw Exception(kNoSaveList);
    }
    Pointer e;
    try {
        e = SaveList_->AddEntry(Change.KeyID);
    } catch (...) {
        DataList_->DoneRecord(Change.Pocket);
        throw;
    }
    SaveList_->SetBuffer(e, Change.Buffer);
    SaveList_->SetIndex(e, Change.Index);
    SaveList_->SetStatus(e, Change.Status);
    SaveList_->SetPocket(e, Change.Pocket);
    SaveList_->SetSkip(e, Change.Skip);
    // The live record carries the same status as its entry. A deleted record that left the data
    // list has no Buffer and nothing to mark.
    if (Change.Buffer) SetUpdateStatus(Change.Buffer, Change.Status);
}

// Has to run before the data list is cleared: the entries point at its records, and their Pockets
// are freed through it.
void TStaticSet::CancelStreamChanges() {
    CancelUpdates();
    // Entries that cancelling leaves (cached updates off meanwhile) go too: the rows they
    // belong to are replaced.
    if (SaveList_) SaveList_->Clear();
}

// ---- saving --------------------------------------------------------------------------------

void TStaticSet::SaveToStream(TStream* Stream, bool WithChanges) {
    // The stream holds the rows with the information block and then, if changes are wanted and
    // exist, the cache list followed by the old values. No mark separates the parts, so
    // LoadFromStream must read them in this very order.
    if (!IsCursorOpen() || !Stream) return;
    Pointer current = IsEmpty() ? nullptr : GetDataBuffer();
    // Set before SaveData, because the information block is built during that call and takes this
    // value. An empty set stores -1.
    LastScrolledID_ = current ? DataList_->GetRecordID(current) : -1;
    // The data list asks for the information block (SaveInformation, installed at open).
    DataList_->SaveData(Stream);
    std::vector<TStreamChange> changes =
        WithChanges ? StreamChanges() : std::vector<TStreamChange>();
    if (!changes.empty()) {
        TRelation cache;
        CacheLayout(cache);
        TKeepRelation old;
        CopyLayout(DataList_, old);
        TSector* c[4] = {cache.GetSector(0), cache.GetSector(1), cache.GetSector(2),
                         cache.GetSector(3)};
        for (const TStreamChange& e : changes) {
            Pointer rec = cache.InitRecord();
            cache.InsertRecord(rec, -1);
            // SetAsInteger takes no record, so TempBuffer names the row to fill.
            cache.TempBuffer = rec;
            c[0]->SetAsInteger(e.KeyID);
            c[1]->SetAsInteger(e.Index);
            c[2]->SetAsInteger(e.Status);
            c[3]->SetAsInteger(e.Skip ? 1 : 0);
            cache.TempBuffer = nullptr;
            // The Pocket itself goes into the old values, and stays its entry's.
            Pointer pocket = e.Pocket;
            if (pocket) {
                // Kept is told first: if the insert below fails, closing the temporary relation
                // must not free a Pocket that the save list still owns.
                old.Kept.insert(pocket);
            } else {
                // An entry without a Pocket gets a blank record under its KeyID. Loading pairs
                // both lists by that ID and drops a change whose old record is missing.
                pocket = old.InitRecord();
                old.SetRecordID(pocket, e.KeyID);
            }
            old.InsertRecord(pocket, -1);
        }
        cache.SaveData(Stream);
        old.SaveData(Stream);
    }
    // Only the row flag is cleared; entries left in the save list still make StoredModified true.
    DataModified_ = false;
}

// Writes the rows without the change lists, matching LoadFromFile, which does not ask for them
// either.
void TStaticSet::SaveToFile(const AnsiString& FileName) {
    if (FileName.empty()) return;
    TFileStream file(FileName, fmCreate);
    SaveToStream(&file, false);
}

// ---- loading -------------------------------------------------------------------------------

void TStaticSet::LoadFromStream(TStream* Stream, bool WithChanges) {
    // Works in two stages: the stream is read and checked in data, cache and old, and only then
    // are the set's rows and cached changes replaced. A bad stream thus raises while the old rows
    // are still in place.
    if (!IsCursorOpen() || !Stream) return;
    Int64 start = Stream->Position();
    // A stream with nothing in it holds nothing to load (a storage stream made just now).
    if (Stream->Size() - start <= 0) return;

    // Everything is read into temporaries first.
    TKeepRelation data;
    CopyLayout(DataList_, data);
    std::vector<Byte> info;
    // The block is only copied here. Its values reach the set through LoadInformation after the
    // rows have been replaced.
    data.OnSetInformation = [&info](TRelation*, const Byte* Block, Integer Size) {
        info.assign(Block, Block + (Size > 0 ? Size : 0));
    };
    Integer magic = 0;
    Integer got = Stream->Read(&magic, 4);
    // Fewer than four bytes read is not a legacy stream. A legacy load goes on behind the mark,
    // the other one returns to start, which need not be 0.
    bool legacy = got == 4 && magic == kLegacyMagic;
    if (legacy) {
        if (!data.LoadOldData(Stream, BlobPageSize_, WithChanges)) throw EReadError(kBadStream);
    } else {
        Stream->SetPosition(start);
        if (!data.LoadData(Stream, WithChanges ? 1 : 0)) throw EReadError(kBadStream);
    }
    bool pending = info.size() >= size_t(kInformationSize) && (GetInt32(info.data() + 4) & 1) != 0;

    TRelation cache;
    TKeepRelation old;
    std::vector<TStreamChange> changes;
    if (WithChanges && pending && !legacy && Stream->Position() < Stream->Size()) {
        CacheLayout(cache);
        if (!cache.LoadData(Stream, 1)) throw EReadError(kBadStream);
        CopyLayout(DataList_, old);
        if (!old.LoadData(Stream, 1)) throw EReadError(kBadStream);
        TSector* c[4] = {cache.GetSector(0), cache.GetSector(1), cache.GetSector(2),
                         cache.GetSector(3)};
        // Only the records the cache list names are looked up (the first of an ID counts).
        std::unordered_map<Integer, Pointer> records, pockets;
        records.reserve(size_t(cache.Count()));
        for (Integer i = 0; i < cache.Count(); ++i)
            records.emplace(c[0]->GetBufInteger(cache.RecordAt(i)), nullptr);
        for (Integer i = 0; i < data.Count() && !records.empty(); ++i) {
            Pointer rec = data.RecordAt(i);
            auto at = records.find(data.GetRecordID(rec));
            if (at != records.end() && !at->second) at->second = rec;
        }
        // emplace does not overwrite, so the first old record of an ID counts here as well.
        for (Integer i = 0; i < old.Count(); ++i)
            pockets.emplace(old.GetRecordID(old.RecordAt(i)), old.RecordAt(i));
        std::unordered_set<Integer> seen;
        for (Integer i = 0; i < cache.Count(); ++i) {
            Pointer row = cache.RecordAt(i);
            TStreamChange e;
            e.KeyID = c[0]->GetBufInteger(row);
            e.Index = c[1]->GetBufInteger(row);
            Integer status = c[2]->GetBufInteger(row);
            e.Skip = c[3]->GetBufInteger(row) != 0;
            // A damaged cache list: an unknown change or a second row for one record is
            // dropped, so that no record or Pocket gets two entries.
            if ((status != 2 && status != 4 && status != 8) || !seen.insert(e.KeyID).second)
                continue;
            e.Status = Byte(status);
            auto pocket = pockets.find(e.KeyID);
            if (pocket == pockets.end()) continue;
            // An insert or a change needs its live row. With status 4 and KeyID 7 but no row 7 the
            // change is dropped; with status 8 it is kept without a Buffer, unless deleted records
            // stay in the list, where the row must exist too.
            if (status != 8 || LeaveDeletedRecords()) {
                auto rec = records.find(e.KeyID);
                if (rec == records.end() || !rec->second) continue;
                e.Buffer = rec->second;
            }
            e.Pocket = pocket->second;
            pockets.erase(pocket);
            changes.push_back(e);
        }
    }
    // Tested before anything is replaced, so that a set which cannot hold the changes keeps what
    // it has.
    if (!changes.empty() && !StreamSaveListReady()) throw Exception(kNoSaveList);

    // The stream read: the set's rows and cached changes are replaced.
    CancelStreamChanges();
    // An open edit is given up, not posted, since its record goes with the Clear below.
    if (State() == dsEdit || State() == dsInsert) Cancel();
    DataList_->Clear();
    DataList_->SetCapacity(std::max(DataList_->Capacity(), data.Count()));
    // The records themselves move, not copies, so the Buffer pointers gathered in changes stay
    // valid.
    for (Integer i = 0; i < data.Count(); ++i) DataList_->InsertRecord(data.TakeOver(i), -1);
    // Without changes LastID never falls: 10 in the list and 7 in the stream leave 10. With
    // changes the stream's value is taken as it stands, here 7.
    DataList_->LastID = std::max(DataList_->LastID, data.LastID);
    if (WithChanges) DataList_->LastID = data.LastID;
    // Reset first, because LoadInformation leaves it alone when the block is missing or short.
    StreamPending_ = false;
    LoadInformation(info.data(), Integer(info.size()));
    for (const TStreamChange& e : changes) {
        // From here on the Pocket is no longer freed by the temporary relation. If AddStreamChange
        // raises, the Pockets of the changes still to come go with that relation.
        old.Kept.insert(e.Pocket);
        AddStreamChange(e);
    }
    // The rows were put in directly, so the current order and the filter are applied again before
    // the first row is chosen.
    if (DataList_->GetKeyCount() > 0) DataList_->SetOrder(DataList_->GetOrder());
    DataList_->UpdateFilter();
    DataList_->First();
    // The saved position returns only together with the changes. If its record is not found, the
    // first row stays current.
    if (WithChanges && LastScrolledID_ != -1) {
        Pointer rec;
        Integer at = DataList_->FindIDBuffer(LastScrolledID_, rec);
        if (at >= 0) DataList_->SetRecordIndex(at);
    }
    ResetRecordCaches();
    DataModified_ = false;
    // The cursor can be open while the set is not yet active, as during opening; then there are no
    // views to bring up to date. An exact resync needs a current record, so without one the plain
    // mode is used.
    if (Active()) {
        if (DataList_->Status() == lsCurrent)
            Resync(TResyncMode{rmExact});
        else
            Resync(TResyncMode{});
        DoOnDataChanged();
    }
}

// A file that does not exist is no error: the set keeps the rows it has. While it is read, others
// may read the file but not write it.
void TStaticSet::LoadFromFile(const AnsiString& FileName) {
    if (FileName.empty() || !FileExists(FileName)) return;
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file, false);
}

// ---- stored data at open and close -----------------------------------------------------------

void TStaticSet::LoadStoredData() {
    // A file storage with a file name comes before the set's own file, and SaveStoredData chooses
    // in the same order.
    if (FileStorage_ && !FileStorage_->FileName().empty())
        FileStorage_->LoadStaticSet(this, GetIdentName());
    else if (KeepDataInFile())
        LoadFromFile(FileName_);
}

// False tells the caller that no storage is in charge, so that the set's own file may be used.
bool TStaticSet::SaveToFileStorage() {
    if (!FileStorage_ || FileStorage_->FileName().empty()) return false;
    FileStorage_->SaveStaticSet(this, GetIdentName());
    return true;
}

void TStaticSet::SaveStoredData() {
    // Needs the cursor still open, so closing has to call it before the rows are let go.
    if (ComponentState().Contains(csDesigning) || !IsCursorOpen() || !StoredModified()) return;
    try {
        if (!SaveToFileStorage() && KeepDataInFile()) SaveToFile(FileName_);
    } catch (...) {
        // A set being destroyed cannot report the failure.
        if (!ComponentState().Contains(csDestroying)) throw;
    }
}

void TStaticSet::SetFileStorage(TFileStorage* Value) {
    if (FileStorage_ == Value) return;
    // Leaving may still save the set to the old storage. FileStorage_ itself is set by
    // RemoveStaticSet and InsertStaticSet, not here.
    if (FileStorage_) FileStorage_->RemoveStaticSet(this);
    if (Value) Value->InsertStaticSet(this);
}

// ---- BLOB fields -------------------------------------------------------------------------------

TStream* TStaticSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    // The caller owns the returned stream and must free it for a change to be reported, unless it
    // calls Close first.
    auto* blob = dynamic_cast<TBlobField*>(Field);
    if (!blob) throw EInvalidCast(SInvalidCast);
    return new TStaticBlobStream(blob, Mode);
}

void TStaticSet::SaveBlobToStream(TField* Field, TStream* Stream) {
    if (!Field || !Stream) return;
    std::unique_ptr<TStream> blob(CreateBlobStream(Field, bmRead));
    blob->SetPosition(0);
    // A count of 0 copies the whole source. The data goes in at Stream's current position.
    Stream->CopyFrom(blob.get(), 0);
}

// Without a data list, an active record or a sector for the field, the stream stays unopened: it
// reads and writes 0 bytes and raises nothing. Otherwise it is bound to the active record by its
// ID.
TStaticBlobStream::TStaticBlobStream(TBlobField* Field, TBlobStreamMode Mode)
    : Field_(Field), DataSet_(dynamic_cast<TStaticSet*>(Field->DataSet())), Mode_(Mode) {
    if (!DataSet_) throw EInvalidCast(SInvalidCast);
    if (DataSet_->State() == dsFilter)
        DatabaseErrorFmt(kFilterAccess, {Field->DisplayName()}, DataSet_);
    TRelation* rel = DataSet_->DataList_;
    if (!rel) return;
    Pointer saved = rel->TempBuffer;
    Pointer rec = nullptr;
    DataSet_->GetActiveRecBuf(rec);
    // Looking up the active record may move TempBuffer; it is put back so that opening a stream
    // does not redirect the caller's sector access.
    rel->TempBuffer = saved;
    TSector* sector = DataSet_->FieldSector(Field);
    if (!rec || !sector) return;
    RecordID_ = rel->GetRecordID(rec);
    Inner_ = std::make_unique<TLongBufSectorStream>(sector, rec);
    Opened_ = true;
    if (Mode == bmWrite) Inner_->SetSize(0);
}

// A destructor must not raise, so a failure in Close is lost here. Code that wants to see it calls
// Close itself.
TStaticBlobStream::~TStaticBlobStream() {
    try {
        Close();
    } catch (...) {
    }
}

// The set may have scrolled since the stream was opened. Comparing record IDs stops access to a
// value whose record is no longer the active one. Without a data list rec stays nil, and the test
// ends before rel is used.
void TStaticBlobStream::CheckCurrentRecord() const {
    TRelation* rel = DataSet_->DataList_;
    Pointer rec = nullptr;
    if (rel) {
        Pointer saved = rel->TempBuffer;
        DataSet_->GetActiveRecBuf(rec);
        rel->TempBuffer = saved;
    }
    if (!rec || rel->GetRecordID(rec) != RecordID_) throw Exception(SNotEditing);
}

void TStaticBlobStream::CheckEditMode() const {
    if (Mode_ == bmRead) DatabaseError(SNotEditing, DataSet_);
}

Integer TStaticBlobStream::Read(void* Buffer, Integer Count) {
    if (!Opened_) return 0;
    CheckCurrentRecord();
    return Inner_->Read(Buffer, Count);
}

Integer TStaticBlobStream::Write(const void* Buffer, Integer Count) {
    if (!Opened_) return 0;
    CheckCurrentRecord();
    CheckEditMode();
    // Set before the write, so that one failing halfway is still reported by Close.
    Modified_ = true;
    return Inner_->Write(Buffer, Count);
}

Int64 TStaticBlobStream::Seek(Int64 Offset, Word Origin) {
    if (!Opened_) return 0;
    CheckCurrentRecord();
    return Inner_->Seek(Offset, Origin);
}

void TStaticBlobStream::SetSize(Int64 NewSize) {
    if (!Opened_) return;
    CheckCurrentRecord();
    CheckEditMode();
    // Setting the size it already has is no change: 10 to 10 leaves Modified_ alone, 10 to 0 sets
    // it.
    if (Inner_->Size() != NewSize) Modified_ = true;
    Inner_->SetSize(NewSize);
}

// Opened_ is cleared first, so a second call, such as the destructor's after an explicit Close,
// does nothing. The inner stream moves to a local and is released even when the record check
// raises. Only a modified stream marks the set and the field and sends the field event.
void TStaticBlobStream::Close() {
    if (!Opened_) return;
    Opened_ = false;
    std::unique_ptr<TStream> inner = std::move(Inner_);
    if (!Modified_) return;
    Modified_ = false;
    CheckCurrentRecord();
    DataSet_->SetModified(true);
    if (!DataSet_->Calculating_) SetFieldModified(Field_, true);
    if (!DataSet_->EventDisabled(evFieldChange))
        DataSet_->DataEvent(deFieldChange, NativeInt(Field_));
}

// ---- the file storage
// ----------------------------------------------------------------------------

TFileStorage::~TFileStorage() {
    // Each round takes one set off the list, in the handler if saving fails, so the loop ends.
    while (!Sets_.empty()) {
        TStaticSet* set = Sets_.back();
        try {
            RemoveStaticSet(set);
        } catch (...) {
            // Saving failed: the set still leaves.
            if (!Sets_.empty() && Sets_.back() == set) Sets_.pop_back();
            set->FileStorage_ = nullptr;
        }
    }
}

// A set belongs to one storage at a time: it leaves the former one first, which may save it there.
// A set already listed is ignored.
void TFileStorage::InsertStaticSet(TStaticSet* Set) {
    if (!Set || std::find(Sets_.begin(), Sets_.end(), Set) != Sets_.end()) return;
    if (Set->FileStorage_ && Set->FileStorage_ != this) Set->FileStorage_->RemoveStaticSet(Set);
    Sets_.push_back(Set);
    Set->FileStorage_ = this;
    // Both sides ask for notice, so whichever is destroyed first is dropped by the other.
    Set->FreeNotification(this);
    FreeNotification(Set);
    // An active set takes over the stored rows at once; a closed one reads them when it opens.
    if (!FileName().empty() && Set->Active()) {
        LoadStaticSet(Set, Set->GetIdentName());
        Set->Refresh();
    }
}

void TFileStorage::RemoveStaticSet(TStaticSet* Set) {
    auto it = std::find(Sets_.begin(), Sets_.end(), Set);
    if (it == Sets_.end()) return;
    // Saved while it is still listed. If saving raises, the set stays in the list, and the
    // destructor relies on its own handler for that. A set marked 1 was opened by CheckActive and
    // is not saved here.
    if (!FileName().empty() && Set->Vacancy_[evInternalUse] != 1 && Set->IsCursorOpen() &&
        Set->StoredModified())
        SaveStaticSet(Set, Set->GetIdentName());
    // Searched again, since saving runs other code that may change Sets_ and make the iterator
    // invalid.
    Sets_.erase(std::find(Sets_.begin(), Sets_.end(), Set));
    Set->FileStorage_ = nullptr;
}

void TFileStorage::LoadStaticSet(TStaticSet* Set, const AnsiString& Name) {
    Open();
    // The storage is closed on a raise too. The stream is declared later and so freed earlier,
    // while the storage is still open.
    TScopeExit close([this] { Close(); });
    if (!Storage()) return;
    std::unique_ptr<TAxStream> stream(Storage()->CheckStream(Name));
    Set->LoadFromStream(stream.get(), false);
}

void TFileStorage::SaveStaticSet(TStaticSet* Set, const AnsiString& Name) {
    Open();
    TScopeExit close([this] { Close(); });
    // Tested before the stream is emptied: SaveToStream writes nothing for a closed set, and the
    // stored rows would be lost.
    if (!Storage() || !Set->IsCursorOpen()) return;
    std::unique_ptr<TAxStream> stream(Storage()->CheckStream(Name));
    // A shorter set replaces a longer one whole.
    stream->SetSize(0);
    Set->SaveToStream(stream.get(), false);
    Set->DataModified_ = false;
}

void TFileStorage::LoadData() {
    Open();
    TScopeExit close([this] { Close(); });
    // A copy, because loading and opening run handlers that may add or remove sets. Closed sets
    // are only opened, and opening reads their stored rows.
    std::vector<TStaticSet*> sets = Sets_;
    for (TStaticSet* set : sets) {
        if (set->Active()) {
            LoadStaticSet(set, set->GetIdentName());
            set->Refresh();
        } else {
            set->Open();
        }
    }
}

void TFileStorage::SaveData() {
    Open();
    TScopeExit close([this] { Close(); });
    std::vector<TStaticSet*> sets = Sets_;
    for (TStaticSet* set : sets) {
        // A set that CheckActive opened is closed again. The others are written whether or not
        // they are modified.
        if (set->Vacancy_[evInternalUse] == 1)
            CheckActive(set, false);
        else if (set->IsCursorOpen())
            SaveStaticSet(set, set->GetIdentName());
    }
}

void TFileStorage::ClearData() {
    for (TStaticSet* set : Sets_) {
        if (!set->Active()) continue;
        // The edit is cancelled and the save list emptied before the rows go, as both refer to
        // records of the data list. Nothing is written to the storage here.
        if (set->State() == dsEdit || set->State() == dsInsert) set->Cancel();
        // As a reset of the data list: the cached changes go too, deletions included.
        if (set->SaveList()) set->SaveList()->Clear();
        set->DataList()->Clear();
        set->ResetRecordCaches();
        set->Refresh();
    }
}

bool TFileStorage::IsModified() const {
    for (TStaticSet* set : Sets_)
        if (set->StoredModified()) return true;
    return false;
}

// The result tells whether the set was active on its own. A closed set gets mark 1, is opened and
// gives false; the later call with Opening false sees the 1, closes it and gives false again. A
// set that was already active gets 0, gives true both times and stays open. The mark changes
// before Open and Close, so code they run sees the new value.
bool TFileStorage::CheckActive(TStaticSet* Set, bool Opening) {
    Integer& mark = Set->Vacancy_[evInternalUse];
    if (Opening) {
        if (Set->Active()) {
            mark = 0;
            return true;
        }
        mark = 1;
        Set->Open();
        return false;
    }
    Integer was = mark;
    mark = 0;
    if (was == 1) {
        Set->Close();
        return false;
    }
    return true;
}

void TFileStorage::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomFileStorage::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Found by address alone, and the set is not saved: it is already being destroyed.
    auto it = std::find(Sets_.begin(), Sets_.end(), AComponent);
    if (it == Sets_.end()) return;
    auto* set = static_cast<TStaticSet*>(*it);
    Sets_.erase(it);
    if (set->FileStorage_ == this) set->FileStorage_ = nullptr;
}
