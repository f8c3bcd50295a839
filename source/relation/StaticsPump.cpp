// Statics: fetching rows through the query source, pumping rows of any dataset into the
// data list, completing, re-reading and refreshing records.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/zvErr.h"
#include "core/zvSysStr.h"
#include "data/zvDBUtils.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DBCommon.h"
#include "platform/rtl/Numbers.h"
#include "relation/Statics.h"
#include "relation/uSqlGen.h"

namespace {

// Moves rows from datasets into the set's data list. For a fetch or refresh, THookSwap puts a
// callback into the query source's AfterOpen, ProcessSQLIdent runs the statement, and the callback
// pumps the opened rows. InitPumpList matches source fields to sectors once per pump, and
// PumpRawRecord then uses that list for one record at a time, with the data list's TempBuffer
// naming the record being written. The callback receives just the dataset, so its target travels
// in members: PumpRecord_ for one record, BatchList_ for a batch taken from RefreshMarks_. These
// must be set before the statement runs.
constexpr Byte kFetchedBit = 0x10;
// Both the number of marked records read by one statement and the number of numbered "_MultiID"
// macros set for it, 0 to 99. The two must stay equal, or a batch could hold records without a
// macro.
constexpr Integer kRefreshBatch = 100;

// The source's open hook replaced for one fetch, refresh or re-pump; restored and the
// source closed afterwards in every case.
class THookSwap {
public:
    // The previous ownership flag is saved rather than assumed false, so that swaps can nest.
    THookSwap(TDataSet* Source, TDataSetNotifyEvent Hook, bool& Owned)
        : source_(Source), saved_(std::move(Source->AfterOpen)), owned_(Owned), savedOwned_(Owned) {
        source_->AfterOpen = std::move(Hook);
        owned_ = true;
    }
    // The old hook goes back before the source is closed. An error from Close is swallowed because
    // a destructor may run while another exception is unwinding, and a second one would end the
    // program.
    ~THookSwap() {
        source_->AfterOpen = std::move(saved_);
        owned_ = savedOwned_;
        try {
            source_->Close();
        } catch (...) {
        }
    }
    THookSwap(const THookSwap&) = delete;
    THookSwap& operator=(const THookSwap&) = delete;

private:
    TDataSet* source_;
    TDataSetNotifyEvent saved_;
    bool& owned_;
    bool savedOwned_;
};

// The row test of a "$filter" line: the expression over the source's fields by name.
class TRecordTest {
public:
    TRecordTest(TDataSet* Source, const AnsiString& Text) : source_(Source) {
        list_.reset(CreateExpressionList(Text, TExpBindEvent::Of<&TRecordTest::Bind>(this)));
    }
    // Without an expression the row passes. Otherwise the result must be a number or boolean more
    // than 0.5 away from zero: 1 and -1 accept, 0 and 0.3 reject, and a text result rejects.
    bool Accept() {
        if (!list_) return true;
        TValRec v = CalcExpressionList(list_.get(), TExpEvent::Of<&TRecordTest::Eval>(this));
        return (v.ValType == vtNumber || v.ValType == vtBool) && std::fabs(v.Number) > 0.5;
    }

private:
    // Runs while the expression is compiled: the field is looked up once and its pointer kept in
    // the value, so Eval needs no lookup per row. Text fields are typed as characters here, before
    // a value has been read. An unknown name raises.
    void Bind(TValRec& Value, const AnsiString& Ident) {
        TField* f = source_->FieldByName(Ident);
        Value.Data = f;
        if (f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftMemo ||
            f->DataType() == ftFixedChar)
            Value.ValType = vtChars;
    }
    void Eval(TValRec& Value) {
        auto* f = static_cast<TField*>(Value.Data);
        if (f) Var2ValRec(f->AsVariant(), Value);
    }
    TDataSet* source_;
    std::unique_ptr<TExpressionList> list_;
};

// Turns the ordinals of TUpdateStatus (1 modified, 2 inserted, 3 deleted) into the status codes
// that WriteRecordCache is given. The two numberings differ: 1 becomes 4, 2 stays 2 and 3 becomes
// 8. Other values give 0.
Byte SaveListStatus(Integer UpdateStatus) {
    switch (UpdateStatus) {
        case 1:
            return 4;
        case 2:
            return 2;
        case 3:
            return 8;
        default:
            return 0;
    }
}

// Types whose values InitPumpList may convert to a sector of another numeric type or to text.
// ftDate and ftTime are not among them, so such a field is pumped only when its size equals the
// sector's.
bool IsNumericFieldType(TFieldType t) {
    switch (t) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftBoolean:
        case ftFloat:
        case ftBCD:
        case ftDateTime:
        case ftLargeint:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- fetching -----------------------------------------------------------------------------

void TStaticSet::FetchData() {
    if (TDataSet* source = GetQuerySource()) {
        {
            // The inner block ends the swap, restoring the hook and closing the source, before the
            // roFetch event is raised.
            THookSwap swap(
                source, [this](TDataSet* ds) { PumpQueryData(ds); }, SourceHookOwned_);
            ProcessSQLIdent(swPumpData, nullptr, true);
        }
        DoAfterOperation(roFetch);
    }
    // Sorting comes after the rows are in. IndexFieldNames_ takes precedence; without it the
    // list's own order is applied once more, so that the new rows are placed by it.
    if (DataList_ && (!IndexFieldNames_.empty() || DataList_->GetKeyCount() > 0))
        DataList_->SetOrder(IndexFieldNames_.empty() ? DataList_->GetOrder() : IndexFieldNames_);
}

// Runs from the source's AfterOpen during a fetch. A group section for the current run index takes
// over completely: if CanProcessSection refuses it, the rows are not pumped by the map instead.
void TStaticSet::PumpQueryData(TDataSet* Source) {
    const Integer index = RunIndex_;
    if (SQLList()->IdentRec(SwapDataIdents[swGroupData], index)) {
        AnsiString text = LookupSql(swGroupData, index);
        if (CanProcessSection(swGroupData, index, text, nullptr)) GroupData(Source, text);
        return;
    }
    TStringList map;
    map.SetText(LookupSql(swMapData, index));
    PumpMappedData(Source, &map, -1, 0);
}

// ---- pumping ------------------------------------------------------------------------------

void TStaticSet::PumpMappedData(TDataSet* Source, const AnsiString& Map, Integer Count,
                                Integer UpdateStatus) {
    TStringList map;
    // The text form holds the map's lines separated by commas: "ID=KEY,NAME=TITLE" fills sector ID
    // from field KEY and sector NAME from field TITLE.
    map.SetCommaText(Map);
    PumpMappedData(Source, &map, Count, UpdateStatus);
}

void TStaticSet::PumpMappedData(TDataSet* Source, const TStrings* Map, Integer Count,
                                Integer UpdateStatus) {
    if (!IsCursorOpen() || !Source || !Source->Active()) return;
    if (Source == this) DatabaseError(SCircularDataLink, this);
    // A copy is used because InitPumpList may delete the map's first line, and the caller's map
    // must stay as it was.
    TStringList map;
    if (Map) map.Assign(Map);

    struct TCleanup {
        TStaticSet* Set;
        TComingRecordEvent Coming;
        bool Installed = false;
        ~TCleanup() {
            if (Installed) Set->OnComingRecord = std::move(Coming);
            Set->PumpSource_ = nullptr;
        }
    } cleanup{this, nullptr};
    PumpSource_ = Source;
    std::unique_ptr<TPumpList> list(InitPumpList(Source, Map ? &map : nullptr));
    if (list->empty()) return;

    DoBeforeOperation(roPump);
    // Counting the source's rows can be costly, so it is done only when an event will receive the
    // total.
    const Integer total = OnPumpRecord ? Source->RecordCount() : 0;
    TDSUtil* util = DsUtil(Source->ClassType());
    Variant batch = util ? util->BeginBatch(Source, false) : Variant();
    DataList_->LockListOperation();
    ResetRecordCaches();
    try {
        // An open count pumps from the first row, also when the map's "$count" limits it.
        const bool fromFirst = Count == -1;
        // Decides whether pumped records also get save entries: none, entries with the given
        // UpdateStatus, or entries with the status of the source row itself. A status passed by
        // the caller wins over the map's line, and without cached updates the mode stays smNone.
        enum {
            smNone,
            smWrite,
            smOwn
        } mode = UpdateStatus != 0 && CachedUpdates_ ? smWrite : smNone;
        std::unique_ptr<TRecordTest> test;
        if (Map) {
            Integer i = map.IndexOfName("$count");
            // The map's limit counts only when the caller gave none. A text that is not a number
            // leaves the count open.
            if (Count == -1 && i >= 0 && !TryStrToInt(Trim(map.ValueFromIndex(i)), Count))
                Count = -1;
            // "$updatestatus=" with no value selects the source row's own status. With
            // "$updatestatus=3" each record added is written with SaveListStatus(3), which is 8. A
            // zero or a text that is not a number leaves the mode at smNone.
            i = map.IndexOfName("$updatestatus");
            if (mode == smNone && CachedUpdates_ && i >= 0) {
                AnsiString v = Trim(map.ValueFromIndex(i));
                if (v.empty()) {
                    mode = smOwn;
                } else {
                    Integer n = UpdateStatus;
                    if (TryStrToInt(v, n)) UpdateStatus = n;
                    if (UpdateStatus != 0) mode = smWrite;
                }
            }
            i = map.IndexOfName("$filter");
            if (i >= 0) {
                test = std::make_unique<TRecordTest>(Source, map.ValueFromIndex(i));
                cleanup.Coming = OnComingRecord;
                cleanup.Installed = true;
                // The previous event is kept and called after the filter, so it sees just the rows
                // that passed.
                TComingRecordEvent previous = OnComingRecord;
                TRecordTest* t = test.get();
                OnComingRecord = [t, previous](TStaticSet* Sender, TDataSet* Src) {
                    return t->Accept() && (!previous || previous(Sender, Src));
                };
            }
        }
        // With an explicit count, pumping starts at the source's current row instead.
        if (fromFirst) Source->First();
        if (Count == -1) Count = MaxInt;
        Integer n = 0;
        while (!Source->Eof() && Count > 0) {
            // The count limits rows read, not rows added: with 10 and four rows refused, six
            // records are added.
            --Count;
            if (!OnComingRecord || OnComingRecord(this, Source)) {
                Pointer rec = DataList_->InitRecord();
                DataList_->Add(rec);
                PumpRawRecord(rec, *list);
                SetPumpedStatus(rec, false);
                if (mode == smWrite && UpdateStatus != 0)
                    WriteRecordCache(rec, SaveListStatus(UpdateStatus));
                else if (mode == smOwn && Source->UpdateStatus() != usUnmodified)
                    WriteRecordCache(rec, SaveListStatus(Integer(Source->UpdateStatus())));
                ++n;
                if (OnPumpRecord) {
                    // The event works on the new record through the temporary buffer, which must
                    // be released on the raising path too, before the outer handler runs.
                    InitTempBuffer(rec, {});
                    try {
                        OnPumpRecord(this, n, total);
                    } catch (...) {
                        DoneTempBuffer({});
                        throw;
                    }
                    DoneTempBuffer({});
                }
            }
            Source->Next();
        }
    } catch (...) {
        // The raising path makes the same closing calls as the normal one: unlock, end of batch,
        // TempBuffer cleared, after-event. Records added before the error stay in the list.
        DataList_->UnlockListOperation();
        if (util) util->EndBatch(Source, batch);
        DataList_->TempBuffer = nullptr;
        DoAfterOperation(roPump);
        throw;
    }
    DataList_->UnlockListOperation();
    if (util) util->EndBatch(Source, batch);
    DataList_->TempBuffer = nullptr;
    DoAfterOperation(roPump);
    ResetRecordCaches();
    if (Source != GetQuerySource() && Active() && State() == dsBrowse) Refresh();
}

// Chooses one source field per stored sector and the way to copy it. The name comes from the
// sector's own map line, else from the "*" line, else from the sector's name. A sector without a
// matching field or a workable type pair is skipped silently. The caller owns the returned list,
// whose items point at the fields and sectors, so it must not outlive either.
TPumpList* TStaticSet::InitPumpList(TDataSet* Source, TStrings* Map) {
    auto list = std::make_unique<TPumpList>();
    // A client dataset that reads its fields as the base class does (and has rows).
    auto* stored = dynamic_cast<TClientDataSet*>(Source);
    if (stored && !stored->CurrentValues()) stored = nullptr;
    bool useDefault = true;
    AnsiString defaultName;
    bool star = false;
    // Recognised only as the first line. It switches off matching by equal names, leaving the
    // sectors named in the map and those covered by a "*" line.
    if (Map && Map->Count() > 0 && TextEqual(Trim(Map->Strings(0)), "$default=0")) {
        Map->Delete(0);
        useDefault = false;
    }
    if (Map) {
        Integer i = Map->IndexOfName("*");
        if (i >= 0) {
            defaultName = Trim(Map->ValueFromIndex(i));
            star = !defaultName.empty();
            // A "*" line without a value has the same effect as "$default=0".
            if (!star) useDefault = false;
        }
    }
    for (TSector* s : DataList_->SectorItems) {
        if (s->IsCalculated()) continue;
        Integer line = Map ? Map->IndexOfName(s->Name) : -1;
        // A sector's own line counts even when its value is blank: "NAME=" keeps NAME out of the
        // pump although a "*" line is present.
        AnsiString name = line >= 0    ? Trim(Map->ValueFromIndex(line))
                          : star       ? defaultName
                          : useDefault ? s->Name
                                       : AnsiString();
        if (name.empty()) continue;
        TField* f = Source->FindField(name);
        if (!f) continue;
        const TFieldType ft = f->DataType();
        const Word base = s->GetBaseType();
        const bool blobField = f->IsBlob();
        // "identical" means that the field's bytes can go to the sector as they are; "converted"
        // means a detour through a variant or text. If neither holds, the pair is skipped.
        bool identical = false, converted = false;
        if (blobField && s->DataType == sdtBlob) {
            identical = true;
        } else if (ft == ftString && base == sdtString) {
            // String lengths may differ here; the Truncate flag below takes care of a sector that
            // is shorter than the field.
            identical = true;
        } else if (!blobField && f->DataSize() == s->Size) {
            switch (ft) {
                case ftSmallint:
                    identical = base == sdtInteger || base == sdtBoolean;
                    break;
                case ftInteger:
                    identical = base == sdtInteger;
                    break;
                case ftFloat:
                    identical = base == sdtFloat;
                    break;
                case ftBCD:
                    identical = base == sdtCurrency;
                    break;
                case ftDateTime:
                    identical = base == sdtDateTime;
                    break;
                case ftLargeint:
                    identical = base == sdtInt64;
                    break;
                // An equal size is not enough for these types: they may hold counted references,
                // and a plain byte copy would not count the new one. They take the variant path
                // below.
                case ftVariant:
                case ftInterface:
                case ftIDispatch:
                    break;
                default:
                    identical = true;
                    break;
            }
        }
        if (!identical) {
            if (IsNumericFieldType(ft))
                converted = base == sdtInteger || base == sdtFloat || base == sdtCurrency ||
                            base == sdtInt64 || base == sdtString || base == sdtByteArray;
            else if (ft == ftString && !blobField)
                converted = s->DataType == sdtBlob;
            else if (ft == ftWideString || blobField)
                converted = base == sdtString;
            else if (ft == ftVariant)
                converted = base == sdtVariant;
            else if (ft == ftInterface || ft == ftIDispatch)
                converted = base == sdtVariant || base == sdtInterface;
        }
        if (!identical && !converted) continue;
        auto info = std::make_unique<TPumpInfo>();
        info->Offset = s->Offset;
        info->Size = s->Size;
        info->Field = f;
        info->Sector = s;
        info->Converted = converted;
        // For a 20-character string DataSize() is 21 with the closing zero. A sector of size 11 is
        // smaller, so the text is cut to 10 characters plus the zero.
        info->Truncate =
            (ft == ftString || ft == ftWideString) && base == sdtString && s->Size < f->DataSize();
        auto* sf = dynamic_cast<TStringField*>(f);
        info->Transliterate = sf && sf->Transliterate();
        // Blobs need a stream. Long strings and cut strings go through a zeroed buffer. Other
        // identical pairs are copied raw, and the rest go by value. pkRaw and pkRaw2 differ in the
        // native-format flag passed to GetData.
        if (blobField)
            info->Kind = pkBlob;
        else if (identical && (s->DataType == sdtLongString || info->Truncate))
            info->Kind = pkSetData;
        else if (identical)
            info->Kind = base == sdtCurrency ? pkRaw2 : pkRaw;
        else
            info->Kind = pkValue;
        // Room for the field's data and for a whole slot, so that a short value is padded.
        if (info->Kind == pkSetData || info->Kind == pkRaw || info->Kind == pkRaw2)
            info->Buffer.assign(size_t(std::max({f->DataSize(), s->SlotSize, s->Size}) + 1), 0);
        // A client dataset's own data field: its stored value is read straight from the row
        // (the same bytes GetData gives, without the dataset's per-field lookup).
        if (stored && f->DataSet() == Source && f->FieldNo() > 0 && f->FieldKind() == fkData &&
            StoredReadable(*info))
            info->Stored = stored;
        list->push_back(std::move(info));
    }
    // Ownership leaves the smart pointer here; the callers put the result straight into one of
    // their own.
    return list.release();
}

void TStaticSet::PumpRawRecord(Pointer Record, const TPumpList& List) {
    // Sectors write into the record that TempBuffer names. The old value is put back on both
    // paths, since a pump can run while another record is set there.
    Pointer saved = DataList_->TempBuffer;
    DataList_->TempBuffer = Record;
    try {
        // The source row's stored values, when its items may read them directly.
        const std::vector<Variant>* row = nullptr;
        // The items with Stored set were all given the same client dataset, so the first one
        // supplies the row for the others. The row is asked for anew for each record, because it
        // belongs to the source's current position. If there is none, those items take the general
        // path.
        for (const auto& info : List)
            if (info->Stored) {
                row = info->Stored->CurrentValues();
                break;
            }
        for (const auto& info : List) {
            if (row && info->Stored)
                PumpStoredItem(*info, *row);
            else
                PumpRawItem(Record, *info);
        }
    } catch (...) {
        DataList_->TempBuffer = saved;
        throw;
    }
    DataList_->TempBuffer = saved;
}

// The items whose general path reads the field's native bytes and nothing else: raw copies
// (the external form of a non-date field is its native form) and text set from a buffer.
bool TStaticSet::StoredReadable(const TPumpInfo& Info) {
    const TFieldType ft = Info.Field->DataType();
    const bool date = ft == ftDate || ft == ftTime || ft == ftDateTime;
    switch (Info.Kind) {
        case pkRaw:
            return true;
        case pkRaw2:
            return !date;
        case pkSetData:
            return true;
        default:
            return false;
    }
}

// PumpRawItem for an item of a client dataset's row (TempBuffer is the record): the same
// bytes reach the sector, read from the row's stored value instead of through GetData.
void TStaticSet::PumpStoredItem(TPumpInfo& Info, const std::vector<Variant>& Row) {
    TSector* s = Info.Sector;
    TField* f = Info.Field;
    char* buf = Info.Buffer.data();
    if (Info.Kind != pkSetData) {
        if (TClientDataSet::NativeValue(f, Row, buf))
            s->SetData(buf);
        else
            s->Clear();
        return;
    }
    // A long string is set from the stored text cut where the buffer would cut it (the
    // field's size, a zero byte, the sector's size), without a copy when nothing is cut.
    const size_t at = size_t(f->FieldNo() - 1);
    const AnsiString* text = at < Row.size() ? Row[at].StrPtr() : nullptr;
    const TFieldType ft = f->DataType();
    if (text && s->DataType == sdtLongString &&
        (ft == ftString || ft == ftFixedChar || ft == ftGuid)) {
        // The cuts follow one another. For 16 characters, a DataSize() of 21 and a sector size of
        // 11, the length goes from 16 to min(16,20)=16 and then to min(16,10)=10; a zero byte
        // within those 10 shortens it further.
        size_t keep = std::min(text->size(), size_t(std::max(0, f->DataSize() - 1)));
        if (Info.Truncate && s->Size > 0) keep = std::min(keep, size_t(s->Size - 1));
        keep = ::strnlen(text->data(), keep);
        if (keep == text->size())
            s->SetAsString(*text);
        else
            s->SetAsString(AnsiString(text->data(), keep));
        return;
    }
    // The buffer is reused from row to row; without zeroing, the tail of a longer earlier text
    // could follow a shorter one.
    std::memset(buf, 0, Info.Buffer.size());
    if (!TClientDataSet::NativeValue(f, Row, buf)) {
        s->Clear();
        return;
    }
    if (Info.Truncate && s->Size > 0) buf[s->Size - 1] = 0;
    if (s->DataType == sdtLongString)
        s->SetAsString(AnsiString(buf));
    else
        s->SetData(buf);
}

void TStaticSet::PumpRawItem(Pointer Record, TPumpInfo& Info) {
    Pointer saved = DataList_->TempBuffer;
    // Set here as well as in PumpRawRecord, so that a single item can be pumped on its own. The
    // guard puts the old value back also when a conversion raises.
    DataList_->TempBuffer = Record;
    struct TBack {
        TDataList* L;
        Pointer P;
        ~TBack() { L->TempBuffer = P; }
    } back{DataList_, saved};
    TSector* s = Info.Sector;
    TField* f = Info.Field;
    switch (Info.Kind) {
        case pkValue:
            if (f->IsNull()) {
                s->Clear();
            } else if (Info.Truncate) {
                AnsiString t = f->AsString();
                // One place of the sector's size is kept for the closing zero: size 11 holds 10
                // characters. The lower bound of 0 covers a sector of size 0.
                if (Integer(t.size()) > s->Size - 1) t.resize(size_t(std::max(0, s->Size - 1)));
                s->SetAsString(t);
            } else {
                s->SetAsVariant(f->AsVariant());
            }
            break;
        case pkSetData: {
            char* buf = Info.Buffer.data();
            std::memset(buf, 0, Info.Buffer.size());
            // A false result means that the field is null, and the sector is then cleared rather
            // than given an empty text.
            if (!f->GetData(buf, true)) {
                s->Clear();
                break;
            }
            if (Info.Truncate && s->Size > 0) buf[s->Size - 1] = 0;
            if (s->DataType == sdtLongString)
                s->SetAsString(AnsiString(buf));
            else
                s->SetData(buf);
            break;
        }
        case pkBlob: {
            std::unique_ptr<TStream> st(f->DataSet()->CreateBlobStream(f, bmRead));
            AnsiString bytes;
            if (st) {
                Int64 size = st->Size();
                // A blob going into a string sector is read no further than will fit: for a sector
                // of size 256 and a blob of 1000 bytes, 255 are read. Going through c_str() later
                // also ends the text at its first zero byte. A blob sector receives the bytes
                // whole, zeros included.
                if (Info.Converted && size > Int64(s->Size) - 1)
                    size = std::max<Int64>(0, Int64(s->Size) - 1);
                bytes.resize(size_t(size));
                if (size > 0) st->ReadBuffer(bytes.data(), Integer(size));
            }
            // An empty blob and a missing stream both leave the sector cleared.
            if (bytes.empty())
                s->Clear();
            else if (Info.Converted)
                s->SetAsString(AnsiString(bytes.c_str()));
            else
                s->SetSectorDataSize(bytes.data(), Integer(bytes.size()));
            break;
        }
        case pkRaw:
        case pkRaw2: {
            char* buf = Info.Buffer.data();
            if (f->GetData(buf, Info.Kind == pkRaw))
                s->SetData(buf);
            else
                s->Clear();
            break;
        }
    }
}

void TStaticSet::SetPumpedStatus(Pointer Record, bool Fetched) {
    // The values as read are the stored state: no value counts as modified.
    Byte st = DataList_->GetRecordStatus(Record);
    DataList_->SetRecordStatus(Record, rsCreated);
    // The low four bits are the record's change status and the rest are flags. Both survive,
    // except that an empty status becomes rsCreated. The fetched bit can be added here but is not
    // removed: a record that has it keeps it when Fetched is false.
    Byte keep = Byte(st & ~0x0F) | (st & 0x0F ? (st & 0x0F) : rsCreated);
    if (Fetched) keep |= kFetchedBit;
    if (keep != rsCreated) DataList_->SetRecordStatus(Record, keep);
}

// ---- completing and re-reading records ----------------------------------------------------

bool TStaticSet::FetchRecord(Pointer Record) {
    TDataSet* source = GetQuerySource();
    if (!Record || !DataList_ || !source || (DataList_->GetRecordStatus(Record) & kFetchedBit))
        return false;
    PumpOneRecord(source, swRefreshData, Record);
    DataList_->SetRecordStatus(Record, Byte(DataList_->GetRecordStatus(Record) | kFetchedBit));
    return true;
}

// Runs from AfterOpen for the record that PumpOneRecord put into PumpRecord_. The row the source
// stands on after opening is used, and an empty result leaves the record's values untouched.
void TStaticSet::FetchQueryData(TDataSet* Source) {
    if (!PumpRecord_ || Source->IsEmpty()) return;
    std::unique_ptr<TPumpList> list(InitPumpList(Source, nullptr));
    PumpRawRecord(PumpRecord_, *list);
    SetPumpedStatus(PumpRecord_, false);
    InitTempBuffer(PumpRecord_, {});
    try {
        DoAfterOperation(roRefresh);
    } catch (...) {
        DoneTempBuffer({});
        throw;
    }
    DoneTempBuffer({});
}

// Reads the record through its own section and, unlike FetchRecord, neither tests nor sets the
// fetched bit, so it can be repeated.
void TStaticSet::RepumpRecord(Pointer Record) {
    TDataSet* source = GetQuerySource();
    if (!Record || !IsCursorOpen() || !source) return;
    PumpOneRecord(source, swRepumpData, Record);
}

void TStaticSet::PumpOneRecord(TDataSet* Source, TSwapDataStatus Section, Pointer Record) {
    // The previous target is kept because pumping one record may raise events that pump another.
    // The target must be set before ProcessSQLIdent, whose opening of the source triggers the
    // callback.
    Pointer saved = PumpRecord_;
    PumpRecord_ = Record;
    try {
        THookSwap swap(
            Source, [this](TDataSet* ds) { FetchQueryData(ds); }, SourceHookOwned_);
        ProcessSQLIdent(Section, Record, true);
    } catch (...) {
        PumpRecord_ = saved;
        throw;
    }
    PumpRecord_ = saved;
}

// ---- refreshing -----------------------------------------------------------------------------

Integer TStaticSet::RefreshMark(bool Mark) {
    Pointer rec = Active() && !IsEmpty() ? Header(ActiveBuffer())->Record : nullptr;
    if (rec) {
        auto it = std::find(RefreshMarks_.begin(), RefreshMarks_.end(), rec);
        if (Mark && it == RefreshMarks_.end()) RefreshMarks_.push_back(rec);
        if (!Mark && it != RefreshMarks_.end()) RefreshMarks_.erase(it);
    }
    return Integer(RefreshMarks_.size());
}

// Moves the list's current record to its place in the order after its values have changed. The
// caller must first put the list's cursor on that record. The set's own sort comes before the
// index fields, and with neither the record stays where it is.
void TStaticSet::AjustCurrentRecord() {
    if (!DataList_) return;
    if (Sorted_) {
        auto compare = [this](const void* Rec1, const void* Rec2) {
            return SortedCompare(Rec1, Rec2);
        };
        DataList_->AjustCurrentRecord(TRecordCompare::OfCallable(compare));
    } else if (!IndexFieldNames_.empty()) {
        DataList_->AjustCurrentRecord(TRecordCompare::Of<&TRelation::CompareRecords>(DataList_));
    }
}

// With All false, the calculated fields of the active record are worked out again and the server
// is not asked. With All true, the record or the marked records are read again through the query
// source.
void TStaticSet::RefreshRecord(bool All) {
    if (!Active() || IsEmpty()) return;
    if (!All) {
        char* b = ActiveBuffer();
        const Integer keep = DataList_->RecordIndex();
        const TRelationStatus status = DataList_->Status();
        // The list's cursor is moved to the record of the active buffer for the calculation, then
        // put back with its old status so that navigation is not affected.
        DataList_->SetCursor(Header(b)->Index, lsCurrent);
        ClearCalcFields(b);
        GetCalcFields(b);
        DataList_->SetCursor(keep, status);
        DataEvent(deRecordChange, 0);
    } else {
        if (Options_.Contains(sdoMultiRefresh) || !RefreshMarks_.empty())
            MarkedRefresh();
        else
            SingleRefresh();
        ResetRecordCaches();
        if (State() == dsBrowse) Refresh();
        DoOnDataScrolled();
    }
    DoOnDataChanged();
}

void TStaticSet::SingleRefresh() {
    SetDesignInfo(0);
    TDataSet* source = GetQuerySource();
    if (!source) return;
    Pointer rec = Header(ActiveBuffer())->Record;
    // A pending insert is not on the server yet: nothing to read it from.
    if (!rec || (DataList_->GetRecordStatus(rec) & 0x0F) == usmInserted) return;
    TBookmark bm = GetBookmark();
    struct TBack {
        TStaticSet* Set;
        TBookmark Bm;
        ~TBack() {
            try {
                TBookmark b = Bm;
                // The refresh may have removed the record. Its bookmark is then replaced by one
                // for the row that is now current, and the old one is freed at once, leaving a
                // single bookmark to free at the end.
                if (!Set->BookmarkValid(b)) {
                    Set->FreeBookmark(b);
                    Bm = b = Set->GetBookmark();
                }
                if (Set->BookmarkValid(b)) Set->GotoBookmark(b);
            } catch (...) {
            }
            Set->FreeBookmark(Bm);
        }
    } back{this, bm};
    // Declared after the bookmark guard, so it is destroyed first: the source is closed and its
    // hook restored before the set moves back to its row.
    THookSwap swap(
        source, [this](TDataSet* ds) { RefreshQueryData(ds); }, SourceHookOwned_);
    ProcessSQLIdent(swRefreshData, nullptr, true);
}

// Runs from AfterOpen for the active record. An empty result means that the server no longer has
// the row, and the record is removed; otherwise the row's values overwrite it.
void TStaticSet::RefreshQueryData(TDataSet* Source) {
    char* b = ActiveBuffer();
    Pointer rec = b ? Header(b)->Record : nullptr;
    if (!rec) return;
    DropRecordCache(rec);
    if (Source->IsEmpty() && !IsEmpty()) {
        DoneRecord(rec, true, true);
    } else {
        std::unique_ptr<TPumpList> list(InitPumpList(Source, nullptr));
        PumpRawRecord(rec, *list);
        SetPumpedStatus(rec, Options_.Contains(sdoAutoFetch));
        // AjustCurrentRecord acts on the list's current record, so the cursor has to be on the
        // refreshed one first.
        DataList_->SetRecordIndex(Header(b)->Index);
        DoAfterOperation(roRefresh);
        AjustCurrentRecord();
    }
    DataList_->CheckRange();
}

// Reads the marked records again, in batches with sdoMultiRefresh and one by one without it. With
// no marks it does what SingleRefresh does. The marks are cleared at the end, also when there is
// no source; if a statement raises they stay.
void TStaticSet::MarkedRefresh() {
    if (RefreshMarks_.empty()) {
        SingleRefresh();
        return;
    }
    TDataSet* source = GetQuerySource();
    if (source) {
        TSector* idSector = FieldSector(FieldByName("ID"));
        const bool multi = Options_.Contains(sdoMultiRefresh);
        // With 250 marks the batches hold 100, 100 and 50 records; without the option each holds
        // one.
        const size_t step = multi ? size_t(kRefreshBatch) : 1;
        // Pending inserts are not on the server: they keep their values.
        std::vector<Pointer> marks;
        for (Pointer r : RefreshMarks_)
            if ((DataList_->GetRecordStatus(r) & 0x0F) != usmInserted) marks.push_back(r);
        TBookmark bm = GetBookmark();
        struct TBack {
            TStaticSet* Set;
            TBookmark Bm;
            ~TBack() {
                Set->Macroses()->BeginUpdate();
                // Counts down because deleting a macro shifts those after it. The prefix covers
                // "_MultiID" itself and the numbered ones.
                for (Integer i = Set->Macroses()->Count() - 1; i >= 0; --i)
                    if (Set->Macroses()->Names(i).compare(0, 8, "_MultiID") == 0)
                        Set->Macroses()->Delete(i);
                Set->Macroses()->EndUpdate();
                try {
                    if (Set->BookmarkValid(Bm)) Set->GotoBookmark(Bm);
                } catch (...) {
                }
                Set->FreeBookmark(Bm);
                Set->BatchList_.clear();
            }
        } back{this, bm};
        THookSwap swap(
            source, [this](TDataSet* ds) { MultiRefreshQueryData(ds); }, SourceHookOwned_);
        for (size_t from = 0; from < marks.size(); from += step) {
            BatchList_.clear();
            for (size_t i = from; i < std::min(marks.size(), from + step); ++i)
                // A record freed by an earlier batch left the marks.
                if (std::find(RefreshMarks_.begin(), RefreshMarks_.end(), marks[i]) !=
                    RefreshMarks_.end())
                    BatchList_.push_back(marks[i]);
            if (BatchList_.empty()) continue;
            // The IDs are the records' integers, written as numbers; the generator's form
            // binds each of them ("_MultiID0".."_MultiID99", the first repeated in the rest).
            AnsiString ids;
            for (size_t i = 0; i < BatchList_.size(); ++i)
                ids += (i ? "," : "") + IntToStr(idSector->GetBufInteger(BatchList_[i]));
            // For the IDs 5, 8 and 13 this gives "(5,8,13)", while "_MultiID0" to "_MultiID2" get
            // 5, 8 and 13 and the remaining 97 get 5. Repeating a value in a list of IDs selects
            // no additional rows.
            SetMacro("_MultiID", "(" + ids + ")");
            for (Integer i = 0; i < kRefreshBatch; ++i) {
                Pointer r = BatchList_[size_t(i) < BatchList_.size() ? size_t(i) : 0];
                SetMacro(MultiIdMacro(i), IntToStr(idSector->GetBufInteger(r)));
            }
            // A statement for several records has no single record to take values from, so none is
            // passed; otherwise the batch's one record is.
            ProcessSQLIdent(swRefreshData, multi ? nullptr : BatchList_[0], true);
            // Closed between batches so that the next statement opens the source afresh and
            // AfterOpen runs again.
            source->Close();
        }
    }
    ClearRefreshList();
}

// Runs from AfterOpen for the batch in BatchList_. Rows are matched to records by ID, as the
// server may return them in another order, and a served record leaves the batch. What remains at
// the end was not returned and is removed from the set.
void TStaticSet::MultiRefreshQueryData(TDataSet* Source) {
    TSector* idSector = FieldSector(FieldByName("ID"));
    TField* idField = Source->FindField("ID");
    const Integer keep = DataList_->RecordIndex();
    std::unique_ptr<TPumpList> list(InitPumpList(Source, nullptr));
    Source->First();
    while (!Source->Eof() && !BatchList_.empty()) {
        auto it = BatchList_.end();
        // Refreshing one record at a time therefore works without an ID column in the result.
        if (BatchList_.size() == 1)
            it = BatchList_.begin();
        else if (idField && !idField->IsNull()) {
            const Integer id = idField->AsInteger();
            it = std::find_if(BatchList_.begin(), BatchList_.end(),
                              [&](Pointer r) { return idSector->GetBufInteger(r) == id; });
        }
        if (it != BatchList_.end()) {
            Pointer rec = *it;
            BatchList_.erase(it);
            DropRecordCache(rec);
            PumpRawRecord(rec, *list);
            SetPumpedStatus(rec, true);
            InitTempBuffer(rec, {tfCalc});
            try {
                DoAfterOperation(roRefresh);
            } catch (...) {
                DoneTempBuffer({});
                throw;
            }
            DoneTempBuffer({});
            // The index is looked up for each record, because placing the earlier ones in order
            // may have moved it.
            Integer at = DataList_->IndexOf(rec);
            if (at >= 0) {
                DataList_->SetRecordIndex(at);
                AjustCurrentRecord();
            }
        }
        Source->Next();
    }
    // What the server no longer returns leaves the set (and the save list) first.
    std::vector<Pointer> gone;
    // The rest is moved to a local list, so the loop does not depend on BatchList_ while records
    // are being removed.
    gone.swap(BatchList_);
    for (Pointer rec : gone) DoneRecord(rec, true, true);
    // The old position is an index, not a record. After removals it may lie beyond the end, and
    // then the cursor is left where it is.
    if (DataList_->RecordIndexValid(keep)) DataList_->SetRecordIndex(keep);
    DataList_->CheckRange();
}
