// zvDBUtils: CSV export and import, the field buffer and the field aggregates.
#include <cstring>
#include <memory>
#include <vector>

#include "core/zvErr.h"
#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "core/zvUtils.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"

// ---- TDBExport ---------------------------------------------------------------------------

TDBExport::TDBExport(TDataSet* DataSet, bool OwnsStream, TStream* Stream)
    : DataSet_(DataSet), Stream_(Stream), OwnsStream_(OwnsStream) {}

// The dataset is never freed here; only the stream can belong to the exporter, and only when
// OwnsStream was passed as true.
TDBExport::~TDBExport() {
    if (OwnsStream_) delete Stream_;
}

void TDBExport::CheckParams() const {
    if (!DataSet_ || !Stream_) throw ETyped("Неверные параметры"_a);
}

void TDBExport::Progress(Integer Rows) {
    if (OnProgress) OnProgress(DataSet_, Rows);
}

// ---- TCSVExport --------------------------------------------------------------------------

AnsiString TCSVExport::Filter() const {
    return "CSV files (*.csv)|*.csv|Text files (*.txt)|*.txt|" + TDBExport::Filter();
}

void TCSVExport::WriteStr(const AnsiString& S) {
    if (!S.empty()) Stream()->WriteBuffer(S.data(), Integer(S.size()));
}

// A negative Count rewinds and writes every row; a positive one starts at the current row. With
// the cursor on row 5 and Count 3, rows 5 to 7 are written and the cursor is left on row 8,
// because Next runs before the limit is tested.
Integer TCSVExport::DoExport(Integer Count) {
    CheckParams();
    TDataSet* ds = DataSet();
    if (Count < 0) ds->First();
    ds->DisableControls();
    // The guard keeps the disable and enable calls paired even when a field read or a stream write
    // raises midway.
    TScopeExit enable([&] { ds->EnableControls(); });
    if (Header) {
        TStringList names;
        for (Integer i = 0; i < ds->FieldCount(); ++i)
            names.Add(ds->Fields()->Fields(i)->FieldName());
        WriteStr(Strings2CSV(&names, Delimiter) + "\r\n");
    }
    Integer rows = 0;
    Integer remaining = Count;
    while (!ds->Eof()) {
        AnsiString line;
        for (Integer i = 0; i < ds->FieldCount(); ++i)
            CSVAdd(line, ds->Fields()->Fields(i)->Text(), Delimiter);
        WriteStr(line + "\r\n");
        ds->Next();
        ++rows;
        // Progress is reported on full batches only: 600 rows give calls at 256 and 512, and the
        // last 88 show only in the return value.
        if (rows % 256 == 0) Progress(rows);
        if (Count >= 0 && --remaining <= 0) break;
    }
    return rows;
}

namespace {

// Reads CSV text from a stream through a buffer that holds at least one whole line: a line
// that runs past the buffer's end is moved to its start before the next read, and the
// buffer doubles when such a line fills more than half of it. Lines have no length limit.
class TCsvReader {
public:
    TCsvReader(TStream* stream, char delimiter) : stream_(stream), delim_(delimiter), buf_(16384) {}

    // The values of the next line; False at the end of the text. A quote still open at the
    // end of the text raises.
    bool NextLine(std::vector<AnsiString>& values) {
        values.clear();
        // Each turn of the outer loop takes one line; the inner loop refills the buffer until
        // LineEnd can see all of that line. A refill may move or reallocate the buffer, so stop is
        // computed again after it.
        for (;;) {
            const char* stop = nullptr;
            for (;;) {
                bool open = false;
                stop = LineEnd(open);
                if (stop) break;
                if (done_) {
                    // Once the stream is exhausted no later read can supply the closing quote, so
                    // waiting for more data would never finish.
                    if (open) throw EParserError("Незакрытая кавычка в конце текста CSV"_a);
                    stop = buf_.data() + end_;
                    break;
                }
                Fill();
            }
            if (pos_ >= end_ && done_) return false;
            // The line is whole in the buffer, which ends with a NUL the reader stops at.
            const char saved = buf_[size_t(stop - buf_.data())];
            // The byte overwritten here is usually the first character of the next line, which is
            // why it is saved. The index stays in range because end_ never passes the buffer's
            // last byte.
            buf_[size_t(stop - buf_.data())] = '\0';
            const char* p = buf_.data() + pos_;
            AnsiString v;
            while (!CSVNext(p, delim_, &v)) values.push_back(v);
            // Without this restore the next line would begin with a NUL and its values would be
            // lost.
            buf_[size_t(stop - buf_.data())] = saved;
            pos_ = size_t(stop - buf_.data());
            // A line that yields no values, such as a blank one, is passed over rather than
            // returned, so callers never receive an empty row.
            if (!values.empty()) return true;
        }
    }

private:
    static bool Ctl(char c) { return static_cast<unsigned char>(c) < 32; }

    // The position after the next line end as CSVNext reads the text from pos_, or nil when
    // the buffer ends first (open: inside a quoted value).
    const char* LineEnd(bool& open) const {
        const char* p = buf_.data() + pos_;
        const char* end = buf_.data() + end_;
        open = false;
        // Each turn steps over one value: leading control characters, the quoted or plain text,
        // trailing control characters, then a delimiter. A newline ends the line only outside
        // quotes, so a quoted value may span several text lines.
        for (;;) {
            while (p < end && Ctl(*p))
                if (*p++ == '\n') return p;
            // Reaching the buffer's end closes the line only when the stream is exhausted, as with
            // a last line that has no newline; otherwise the line may go on in the next read.
            if (p >= end) return done_ ? end : nullptr;
            if (*p == '"') {
                ++p;
                for (;;) {
                    if (p >= end) {
                        open = true;
                        return nullptr;
                    }
                    if (*p == '"') {
                        // A quote in the last buffered byte may be the first half of a doubled
                        // one. If the text is "a""b" and the buffer stops after the second quote,
                        // deciding now would close the value too early, so more data is requested.
                        if (p + 1 >= end && !done_) {
                            open = true;
                            return nullptr;
                        }
                        if (p + 1 < end && p[1] == '"') {
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    ++p;
                }
            } else {
                while (p < end && !Ctl(*p) && *p != delim_) ++p;
                if (p >= end) return done_ ? end : nullptr;
            }
            while (p < end && Ctl(*p) && *p != '\r' && *p != '\n') ++p;
            if (p < end && *p == delim_) ++p;
        }
    }

    // Moves the unread tail to the start and reads behind it, keeping one byte for the NUL. In a
    // 16384-byte buffer a tail of 8000 leaves room for 8383 bytes; a tail of 9000 exceeds 8191, so
    // the buffer doubles first and room is 23767. Room is therefore never zero, and an empty read
    // really means the end of the text.
    void Fill() {
        const size_t rest = end_ - pos_;
        // The source and target ranges can overlap, which memcpy does not permit.
        if (pos_) std::memmove(buf_.data(), buf_.data() + pos_, rest);
        pos_ = 0;
        end_ = rest;
        if (rest > (buf_.size() - 1) / 2) buf_.resize(buf_.size() * 2);
        const Integer room = Integer(buf_.size() - 1 - end_);
        const Integer got = stream_->Read(buf_.data() + end_, room);
        if (got <= 0) {
            done_ = true;
        } else {
            // A NUL would end the reader's text early: it reads as another control character.
            for (Integer i = 0; i < got; ++i)
                if (buf_[end_ + size_t(i)] == '\0') buf_[end_ + size_t(i)] = '\x01';
            end_ += size_t(got);
        }
        buf_[end_] = '\0';
    }

    TStream* stream_;
    char delim_;
    // Unread text lies in the range from pos_ up to, but not including, end_; end_ is at most the
    // size minus one.
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool done_ = false;
};

}  // namespace

Integer TCSVExport::DoImport(Integer Count, Integer Skip) {
    CheckParams();
    TDataSet* ds = DataSet();
    TCsvReader reader(Stream(), Delimiter);
    std::vector<AnsiString> values;
    std::vector<TField*> columns;
    // Opened before the header is read: a closed dataset has no fields to name yet.
    if (!ds->Active()) ds->Open();
    if (Header) {
        if (!reader.NextLine(values)) return 0;
        for (const AnsiString& name : values) columns.push_back(ds->FindField(name));
    }
    // Skip counts lines after the header as the reader returns them, so blank lines do not use it
    // up.
    for (Integer i = 0; i < Skip; ++i)
        if (!reader.NextLine(values)) return 0;
    if (!Header)
        for (Integer i = 0; i < ds->FieldCount(); ++i) columns.push_back(ds->Fields()->Fields(i));
    Integer rows = 0;
    // Count is tested before the read, so reaching the limit does not consume another line from
    // the stream.
    while ((Count < 0 || rows < Count) && reader.NextLine(values)) {
        ds->Append();
        try {
            // Surplus values on a long line are ignored, and a short line leaves the remaining
            // fields unset.
            const size_t n = std::min(values.size(), columns.size());
            for (size_t i = 0; i < n; ++i)
                if (columns[i]) columns[i]->SetText(values[i]);
            ds->Post();
        } catch (...) {
            // Drops only the row being filled; rows posted before the failure stay in the dataset.
            ds->Cancel();
            throw;
        }
        ++rows;
        if (rows % 256 == 0) Progress(rows);
    }
    return rows;
}

AnsiString DataSet2CSV(TDataSet* DataSet, Integer Count) {
    TMemoryStream stream;
    // The stream is a local object, so ownership must be false or the exporter would delete stack
    // memory.
    TCSVExport e(DataSet, false, &stream);
    e.DoExport(Count);
    return AnsiString(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

Integer DataSet2CSV(TDataSet* DataSet, const AnsiString& FileName, Integer Count) {
    // The exporter owns the file stream, so the file is closed when e goes out of scope, also
    // after an exception.
    TCSVExport e(DataSet, true, new TFileStream(FileName, fmCreate));
    return e.DoExport(Count);
}

// ---- TFieldsBuf --------------------------------------------------------------------------

TFieldsBuf::TFieldsBuf(bool Sorted) : List_(new TStringList) {
    List_->SetDuplicates(dupAccept);
    List_->SetSorted(Sorted);
}

TFieldsBuf::~TFieldsBuf() {
    // The records hang on the list's object slots and must be deleted while the list still exists.
    Clear();
    delete List_;
}

TFieldBufRec* TFieldsBuf::GetFieldBuf(Integer Index) const {
    if (Index < 0 || Index >= List_->Count()) return nullptr;
    return reinterpret_cast<TFieldBufRec*>(List_->Objects(Index));
}

// A sorted buffer returns the existing record for a known name; an unsorted one adds a new record
// on every call, so names can repeat.
TFieldBufRec* TFieldsBuf::NewFieldBuf(const AnsiString& Name) {
    Integer at;
    if (List_->Sorted() && List_->Find(Name, at)) return GetFieldBuf(at);
    auto* rec = new TFieldBufRec;
    rec->Name = Name;
    try {
        List_->AddObject(Name, reinterpret_cast<TObject*>(rec));
    } catch (...) {
        delete rec;
        throw;
    }
    return rec;
}

void TFieldsBuf::AppendFields(TDataSet* DataSet, const AnsiString& FieldNames, TObject* Owner) {
    if (!DataSet) return;
    Integer pos = 1;
    while (pos <= Integer(FieldNames.size())) {
        AnsiString name = ExtractFieldName(FieldNames, pos);
        TField* f = name.empty() ? nullptr : DataSet->FindField(name);
        // Skipping a name is possible here because ExtractFieldName has already moved pos past it;
        // otherwise the loop would not advance.
        if (!f) continue;
        if (f->Lookup()) {
            f = Field2KeyField(f);
            if (!f) continue;
        }
        TFieldBufRec* rec = NewFieldBuf(f->FieldName());
        // An Index of -1 marks a fresh record. A field reached twice, for example through two
        // lookups sharing one key field, keeps its first Index and Owner.
        if (rec->Index == -1) {
            rec->Index = f->Index();
            rec->Owner = Owner;
        }
    }
}

void TFieldsBuf::CopyData(TDataSet* DataSet) {
    DataSet_ = DataSet;
    HasData = DataSet != nullptr;
    for (Integer i = 0; i < Count(); ++i) {
        TFieldBufRec* rec = GetFieldBuf(i);
        // Emptied before any test, so an excluded or out-of-range record cannot keep a value from
        // an earlier copy; CanPaste refuses empty values.
        rec->Value = Variant();
        if (!DataSet || rec->Excluded) continue;
        if (rec->Index >= 0 && rec->Index < DataSet->FieldCount())
            rec->Value = DataSet->Fields()->Fields(rec->Index)->Value();
    }
}

bool TFieldsBuf::CanPaste(TDataSet* DataSet, const TFieldBufRec* Rec) const {
    return DataSet && Rec && Rec->Index >= 0 && Rec->Index < DataSet->FieldCount() &&
           !VarIsEmpty(Rec->Value);
}

// The target is chosen by position, not by name: a record with Index 3 goes to field 3 of whatever
// dataset is given. A bad Index yields a null record, which CanPaste rejects.
bool TFieldsBuf::PasteField(TDataSet* DataSet, Integer Index) {
    TFieldBufRec* rec = GetFieldBuf(Index);
    if (!DataSet || !CanPaste(DataSet, rec)) return false;
    FieldSetWOEvent(DataSet->Fields()->Fields(rec->Index), rec->Value,
                    {svoCheckEq, svoNoValidate, svoNoChange});
    return true;
}

TFieldBufRec* TFieldsBuf::FindFieldBuf(const AnsiString& Name) const {
    Integer i = List_->IndexOf(Name);
    return i < 0 ? nullptr : GetFieldBuf(i);
}

Integer TFieldsBuf::IndexOfObject(const TObject* Owner) const {
    for (Integer i = 0; i < Count(); ++i)
        if (GetFieldBuf(i)->Owner == Owner) return i;
    return -1;
}

bool TFieldsBuf::Move(Integer From, Integer To) {
    if (From < 0 || From >= Count() || To < 0 || To >= Count()) return false;
    // A sorted list does not allow a chosen position. Sorting stays off afterwards, so NewFieldBuf
    // no longer finds existing names and adds duplicates.
    List_->SetSorted(false);
    List_->Move(From, To);
    return true;
}

void TFieldsBuf::Clear() {
    for (Integer i = 0; i < Count(); ++i) delete GetFieldBuf(i);
    List_->Clear();
    DataSet_ = nullptr;
}

// ---- TFieldAggrValue and TFieldLister ----------------------------------------------------

TFieldAggrValue::TFieldAggrValue(TFieldLister* Owner, TField* Field, TAggregation Aggregation)
    : TAggrValue(Owner), Field_(Field) {
    SetAggr(Aggregation);
}

void TFieldAggrValue::Reset() {
    TAggrValue::Reset();
}

void TFieldAggrValue::Handle() {
    if (!Field_) return;
    // The base's rule for every kind: a null field is skipped.
    switch (Aggregation()) {
        case agSum:
        case agAvg:
        case agMin:
        case agMax:
            if (!Field_->IsNull()) HandleValue(Variant(Double(Field_->AsFloat())));
            return;
        case agList:
        case agUList: {
            AnsiString text = Field_->Text();
            // Both tests are needed: an empty string that is not null is still listed, and so is a
            // null field that displays some text.
            if (text.empty() && Field_->IsNull()) return;
            Integer at = HandleValue(Variant(text));
            // The second field's integer is stored in the object slot itself. It is not a pointer
            // and must not be dereferenced or freed.
            if (Second_ && at >= 0)
                Values()->SetObjects(
                    at, reinterpret_cast<TObject*>(static_cast<NativeInt>(Second_->AsInteger())));
            return;
        }
        default:
            return;
    }
}

TFieldLister::TFieldLister(TDataSet* DataSet, const AnsiString& FieldSpec) : DataSet_(DataSet) {
    Add(FieldSpec);
}

TFieldAggrValue* TFieldLister::Add(TField* Field, TAggregation Aggregation) {
    return new TFieldAggrValue(this, Field, Aggregation);
}

// Parses an optional plus sign, a field name and an optional second name after a semicolon.
// "+City;Id" gives agUList over City with Id as the second field; an empty name, as in ";Id",
// selects the dataset's first field. FieldByName raises on an unknown name.
TFieldAggrValue* TFieldLister::Add(const AnsiString& FieldSpec) {
    if (!DataSet_ || FieldSpec.empty()) return nullptr;
    AnsiString spec = FieldSpec;
    TAggregation a = agList;
    if (spec[0] == '+') {
        a = agUList;
        spec.erase(0, 1);
    }
    size_t semi = spec.find(';');
    AnsiString name = Trim(spec.substr(0, semi));
    AnsiString second = semi == AnsiString::npos ? AnsiString() : Trim(spec.substr(semi + 1));
    TField* f = name.empty() ? (DataSet_->FieldCount() ? DataSet_->Fields()->Fields(0) : nullptr)
                             : DataSet_->FieldByName(name);
    TField* s = second.empty() ? nullptr : DataSet_->FieldByName(second);
    TFieldAggrValue* v = Add(f, a);
    v->SetSecond(s);
    return v;
}

bool TFieldLister::HandleBmk(TBookmark Bookmark, void* Data) {
    (void)Bookmark;
    (void)Data;
    HandleRow();
    return true;
}

Integer TFieldLister::ListRows(const AnsiString& Filter, Integer Count, TUpdateStatusSet Statuses) {
    if (!DataSet_ || this->Count() == 0) return 0;
    TDataSet* ds = DataSet_;
    TDataSetNotifyEvent calc = ds->OnCalcFields;
    if (this->Count() == 1) {
        TField* f = static_cast<TFieldAggrValue*>(GetItem(0))->Field();
        if (f && f->FieldKind() == fkData) ds->OnCalcFields = nullptr;
    }
    Variant stack;
    ds->DisableControls();
    // The filter, the calculation handler and the controls are put back on every exit, including
    // an exception in the scan.
    TScopeExit restore([&] {
        ds->EnableControls();
        if (!Filter.empty()) PopFilter(ds, stack);
        ds->OnCalcFields = calc;
    });
    if (!Filter.empty()) PushFilter(ds, stack, Filter, true);
    // Rewinding comes after the filter is pushed, so the scan starts at the first row that passes
    // it. With a non-negative Count the scan starts from the current row.
    if (Count < 0) ds->First();
    Integer handled = 0;
    // Count limits the rows handled, not the rows visited: rows whose status is not in Statuses
    // are stepped over without counting. An empty Statuses accepts every row.
    while (!ds->Eof() && (Count < 0 || handled < Count)) {
        if (Statuses.Empty() || Statuses.Contains(ds->UpdateStatus())) {
            HandleRow();
            ++handled;
        }
        ds->Next();
    }
    return RowCount();
}

AnsiString ListField(TDataSet* DataSet, const AnsiString& FieldSpec, Integer Count,
                     TUpdateStatusSet Statuses) {
    return ListField(DataSet, FieldSpec, AnsiString(), Count, Statuses);
}

AnsiString ListField(TDataSet* DataSet, const AnsiString& FieldSpec, const AnsiString& Filter,
                     Integer Count, TUpdateStatusSet Statuses) {
    TFieldLister lister(DataSet, FieldSpec);
    if (lister.ListRows(Filter, Count, Statuses) <= 0 || lister.Count() == 0) return AnsiString();
    // The values belong to the local lister, so they are joined into a string before it is
    // destroyed.
    return JoinToComma(lister.GetItem(0)->Values());
}

Integer ListField(TDataSet* DataSet, const AnsiString& FieldSpec, const AnsiString& Filter,
                  TStrings* List, Integer Count, TUpdateStatusSet Statuses) {
    TFieldLister lister(DataSet, FieldSpec);
    if (lister.Count() != 1) return 0;
    Integer n = lister.ListRows(Filter, Count, Statuses);
    // Values are appended to whatever List already holds, together with their object slots, so
    // second-field integers carry over. A null List leaves just the returned count.
    if (List) List->AddStrings(lister.GetItem(0)->Values());
    return n;
}
