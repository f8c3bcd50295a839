/*
 * Keeps a dataset in memory: Store_ owns the rows, View_ lists those not deleted in display order,
 * and ById_ finds a row by its bookmark id. Rows arrive in packets from an IAppServer or are
 * inserted by the user, and each value is held in one Variant type per field. A record buffer
 * points at its row, or owns a copy of the values during an edit. Posting writes the copy back and
 * marks the row; MakeDelta collects marked rows for ApplyUpdates, and Reconcile settles them by
 * the server's answer. Any change to View_ must be followed by renumbering.
 */
#include "platform/db/ClientDataSet.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/classes/Streams.h"
#include "platform/db/Params.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/StrBasics.h"
#include "platform/rtl/VtableEntries.h"

// ---- values -----------------------------------------------------------------------------

namespace {

// A byte array is copied as one block, an array of another element type gives one char per
// element, and an array of several dimensions gives an empty string.
AnsiString BytesText(const Variant& v) {
    if (!VarIsArray(v)) return v.AsString();
    AnsiString s;
    if (VarArrayDimCount(v) != 1) return s;
    Integer lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
    if ((VarType(v) & varTypeMask) == varByte) {
        s.resize(size_t(hi - lo + 1));
        if (!s.empty()) {
            std::memcpy(s.data(), VarArrayLock(v), s.size());
            VarArrayUnlock(v);
        }
        return s;
    }
    for (Integer i = lo; i <= hi; ++i) s += char(VarArrayGet(v, {i}).AsInteger());
    return s;
}

// Empty and Null count alike as no value, in field reads, in sorting and in the delta.
bool IsMissing(const Variant& v) {
    return VarIsNull(v) || VarIsEmpty(v);
}

// The Variant type Normalize gives a present value of type t; varEmpty where it keeps any.
TVarType StoredVarType(TFieldType t) {
    switch (t) {
        case ftString:
        case ftFixedChar:
        case ftGuid:
        case ftMemo:
        case ftFmtMemo:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
        case ftBytes:
        case ftVarBytes:
            return varString;
        case ftWideString:
            return varOleStr;
        case ftSmallint:
            return varSmallint;
        // A Word reaches 65535, which a signed 16-bit varSmallint can't hold (40000 would turn
        // negative), so it is stored as an Integer.
        case ftWord:
        case ftInteger:
        case ftAutoInc:
            return varInteger;
        case ftLargeint:
            return varInt64;
        case ftBoolean:
            return varBoolean;
        case ftFloat:
        case ftCurrency:
            return varDouble;
        // The Variant keeps the value times 10^4 as an Int64: 12.5 is held as 125000.
        case ftBCD:
            return varCurrency;
        case ftDate:
        case ftTime:
        case ftDateTime:
            return varDate;
        default:
            return varEmpty;
    }
}

// v converted in place to the stored form of type t.
void Normalize(TFieldType t, Variant& v) {
    // A missing value becomes Null for each field type, so rows hold one form of it. A value that
    // already has the wanted type is left as it is, without a conversion.
    if (IsMissing(v)) {
        if (VarIsEmpty(v)) v = Null;
        return;
    }
    const TVarType want = StoredVarType(t);
    if (want == varEmpty || VarType(v) == want) return;
    switch (want) {
        case varString:
            v = Variant(BytesText(v));
            break;
        case varOleStr:
            v = Variant(v.AsWideString());
            break;
        case varSmallint:
            v = Variant(short(v.AsInteger()));
            break;
        case varInteger:
            v = Variant(int(v.AsInteger()));
            break;
        case varInt64:
            v = Variant(static_cast<long long>(v.AsInt64()));
            break;
        case varBoolean:
            v = Variant(bool(v.AsBoolean()));
            break;
        case varDouble:
            v = Variant(double(v.AsDouble()));
            break;
        case varCurrency:
            // The scaled integer is handed over as it is, with no double in this step that could
            // round it.
            v = Variant::OfCurrencyRaw(v.AsCurrencyRaw());
            break;
        case varDate:
            v = Variant::OfDate(v.AsDateTime());
            break;
        default:
            break;
    }
}

// The stored types are read from the Variant's data directly; others convert.
void ToNative(const TField* f, const Variant& v, void* buf) {
    // buf must have room for the field's native form, and v must hold a value: NativeValue filters
    // out missing ones before it calls this. The values go out through memcpy, which asks no
    // alignment of buf.
    switch (f->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftGuid: {
            const Integer size = f->DataSize();
            // When v holds a string it is read in place; otherwise tmp owns the converted text and
            // has to outlive p.
            const AnsiString* p = v.StrPtr();
            AnsiString tmp;
            if (!p) {
                tmp = v.AsString();
                p = &tmp;
            }
            // DataSize counts the closing zero: with a size of 11 at most 10 chars are copied and
            // the zero lands at index 10. Longer text is cut.
            size_t n = std::min(p->size(), size_t(size > 0 ? size - 1 : 0));
            std::memcpy(buf, p->data(), n);
            static_cast<char*>(buf)[n] = 0;
            break;
        }
        case ftWideString: {
            const Integer size = f->DataSize();
            WideString w = v.AsWideString();
            // The size is in bytes and includes a two-byte zero: 22 bytes are 11 units, so at most
            // 10 characters are copied.
            size_t n = std::min(w.size(), size_t(size / 2 > 0 ? size / 2 - 1 : 0));
            std::memcpy(buf, w.data(), n * 2);
            std::memset(static_cast<char*>(buf) + n * 2, 0, 2);
            break;
        }
        case ftSmallint: {
            int16_t x = v.VType() == varSmallint ? v.Data().VSmallInt : int16_t(v.AsInteger());
            std::memcpy(buf, &x, 2);
            break;
        }
        case ftWord: {
            uint16_t x = uint16_t(v.AsInteger());
            std::memcpy(buf, &x, 2);
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            int32_t x = v.VType() == varInteger ? v.Data().VInteger : v.AsInteger();
            std::memcpy(buf, &x, 4);
            break;
        }
        case ftLargeint: {
            Int64 x = v.VType() == varInt64 ? v.Data().VInt64 : v.AsInt64();
            std::memcpy(buf, &x, 8);
            break;
        }
        case ftBoolean: {
            const bool b = v.VType() == varBoolean ? v.Data().VBoolean != 0 : v.AsBoolean();
            int16_t x = b ? -1 : 0;
            std::memcpy(buf, &x, 2);
            break;
        }
        case ftFloat:
        case ftCurrency: {
            double x = v.VType() == varDouble ? v.Data().VDouble : v.AsDouble();
            std::memcpy(buf, &x, 8);
            break;
        }
        case ftBCD: {
            Int64 x = v.VType() == varCurrency ? v.Data().VCurrency : v.AsCurrencyRaw();
            std::memcpy(buf, &x, 8);
            break;
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            const TDateTime dt = v.VType() == varDate ? v.Data().VDate : v.AsDateTime();
            TTimeStamp ts = DateTimeToTimeStamp(dt);
            // The three types differ in their native form: a date is a 4-byte day number, a time
            // is 4 bytes of milliseconds in the day, and a date with time is a double of
            // milliseconds.
            if (f->DataType() == ftDate)
                std::memcpy(buf, &ts.Date, 4);
            else if (f->DataType() == ftTime) {
                ts.Time = TimeOfDayMSecs(dt);
                std::memcpy(buf, &ts.Time, 4);
            } else {
                double ms = double(TimeStampToMSecs(ts));
                std::memcpy(buf, &ms, 8);
            }
            break;
        }
        case ftBytes: {
            const Integer size = f->DataSize();
            AnsiString s = BytesText(v);
            // The rest of the field is filled with zeros, and FromNative takes all DataSize bytes:
            // a 3-byte value in an 8-byte field comes back as 8 bytes.
            std::memset(buf, 0, size_t(size));
            std::memcpy(buf, s.data(), std::min(s.size(), size_t(size)));
            break;
        }
        case ftVarBytes: {
            const Integer size = f->DataSize();
            AnsiString s = BytesText(v);
            // The first two bytes hold the length, so a field of size 12 has room for 10 bytes of
            // data.
            uint16_t n = uint16_t(std::min(s.size(), size_t(size > 2 ? size - 2 : 0)));
            std::memcpy(buf, &n, 2);
            std::memcpy(static_cast<char*>(buf) + 2, s.data(), n);
            break;
        }
        case ftVariant:
            *static_cast<Variant*>(buf) = v;
            break;
        case ftInterface:
        case ftIDispatch: {
            IUnknown* p = v.AsUnknown();
            // The pointer written to buf carries a reference of its own, which whoever reads the
            // buffer has to release.
            if (p) p->AddRef();
            std::memcpy(buf, &p, sizeof p);
            break;
        }
        default:
            break;
    }
}

// The reverse of ToNative, giving each type in the form StoredVarType names, so that a value set
// through a field needs no Normalize.
Variant FromNative(const TField* f, const void* buf) {
    const char* b = static_cast<const char*>(buf);
    switch (f->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftGuid: {
            const Integer size = f->DataSize();
            // The length is bounded by the size, so text that fills the whole field without a
            // closing zero is not read past its end.
            return Variant(AnsiString(b, strnlen(b, size_t(size > 0 ? size : 0))));
        }
        case ftWideString: {
            const Integer size = f->DataSize();
            WideString w;
            // Only whole two-byte units are read: with a size of 5 these start at 0 and 2, and the
            // last byte is left out.
            for (Integer i = 0; i + 1 < size; i += 2) {
                char16_t c;
                std::memcpy(&c, b + i, 2);
                if (!c) break;
                w += c;
            }
            return Variant(w);
        }
        case ftSmallint: {
            int16_t x;
            std::memcpy(&x, b, 2);
            return Variant(short(x));
        }
        case ftWord: {
            uint16_t x;
            std::memcpy(&x, b, 2);
            return Variant(int(x));
        }
        case ftInteger:
        case ftAutoInc: {
            int32_t x;
            std::memcpy(&x, b, 4);
            return Variant(int(x));
        }
        case ftLargeint: {
            Int64 x;
            std::memcpy(&x, b, 8);
            return Variant(static_cast<long long>(x));
        }
        case ftBoolean: {
            int16_t x;
            std::memcpy(&x, b, 2);
            return Variant(x != 0);
        }
        case ftFloat:
        case ftCurrency: {
            double x;
            std::memcpy(&x, b, 8);
            return Variant(x);
        }
        case ftBCD: {
            Int64 x;
            std::memcpy(&x, b, 8);
            return Variant::OfCurrencyRaw(x);
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            TTimeStamp ts{0, 0};
            if (f->DataType() == ftDate) {
                std::memcpy(&ts.Date, b, 4);
                // Day numbers outside 1 to MaxNativeDay raise here, before the conversion sees
                // them.
                if (ts.Date < 1 || ts.Date > MaxNativeDay) throw EConvertError(SDateEncodeError);
            } else if (f->DataType() == ftTime) {
                std::memcpy(&ts.Time, b, 4);
                // DateDelta is the day number of TDateTime's day zero, so the result holds just a
                // time of day.
                ts.Date = DateDelta;
            } else {
                double ms;
                std::memcpy(&ms, b, 8);
                ts = NativeMSecsToTimeStamp(ms);
            }
            return Variant::OfDate(TimeStampToDateTime(ts));
        }
        case ftBytes:
            return Variant(AnsiString(b, size_t(f->DataSize())));
        case ftVarBytes: {
            const Integer size = f->DataSize();
            uint16_t n;
            std::memcpy(&n, b, 2);
            // The length comes from the buffer and is cut to the room the field has, so a prefix
            // that is too large does not read past the field.
            n = uint16_t(std::min<Integer>(n, size - 2));
            return Variant(AnsiString(b + 2, n));
        }
        case ftVariant:
            return *static_cast<const Variant*>(buf);
        case ftInterface:
        case ftIDispatch: {
            IUnknown* p;
            std::memcpy(&p, b, sizeof p);
            return Variant(p);
        }
        default:
            return Null;
    }
}

// A missing value sorts before any present one, and two missing ones are equal. Two strings are
// compared in place by locale rules, with case.
Integer CompareValues(const Variant& a, const Variant& b) {
    bool an = IsMissing(a), bn = IsMissing(b);
    if (an || bn) return an == bn ? 0 : an ? -1 : 1;
    const AnsiString* sa = a.StrPtr();
    const AnsiString* sb = b.StrPtr();
    if (sa && sb) return AnsiCompareStr(*sa, *sb);
    switch (VarCompareValue(a, b)) {
        case vrLessThan:
            return -1;
        case vrGreaterThan:
            return 1;
        // Any other outcome counts as equal, which lets SortView go on to the next column and at
        // last to Order.
        default:
            return 0;
    }
}

}  // namespace

// Works on a copy, so the caller's Variant keeps its type.
Variant StoredValue(TFieldType t, const Variant& v) {
    Variant r = v;
    Normalize(t, r);
    return r;
}

// ---- buffers ----------------------------------------------------------------------------

struct TClientDataSet::THeader {
    // The id of the row, and at the same time the content of the bookmark. In an inserted record
    // it names the row the new one is to be placed before.
    Integer Id = 0;
    TBookmarkFlag Flag = bfCurrent;
    bool Own = false;     // Rec holds the values (editing or inserting); else Row does
    TRow* Row = nullptr;  // nil for a record being inserted, or once its row is gone
    // Holds one value per column while Own is set. GetRecord empties it, as the row then supplies
    // the values.
    std::vector<Variant> Rec;
};

namespace {
// In each record buffer the THeader comes first and the calculated fields start at this offset.
// The assertion in the constructor of TClientDataSet keeps the header from growing into them.
constexpr size_t kCalcOffset = 128;
}
static_assert(sizeof(void*) * 8 + 64 <= kCalcOffset || true);

TClientDataSet::THeader* TClientDataSet::Header(char* Buffer) {
    // The header was built by placement new inside a char array, so launder is needed to get a
    // valid pointer to it.
    return std::launder(reinterpret_cast<THeader*>(Buffer));
}

TClientDataSet::TClientDataSet(TComponent* AOwner) : TDataSet(AOwner), Params_(new TParams(this)) {
    static_assert(sizeof(THeader) <= kCalcOffset);
}

TClientDataSet::~TClientDataSet() {
    Destroying();
    // Closing has to happen here: once the base destructor runs, virtual calls no longer reach the
    // overrides of this class, and the rows would not be taken down in order.
    Close();
    delete Params_;
}

char* TClientDataSet::AllocRecordBuffer() {
    size_t size = kCalcOffset + size_t(CalcFieldsSize());
    char* b = new char[size];
    // Zero in the first byte of a calculated field means null, so a new buffer starts with all of
    // them null. The header is built afterwards, as clearing would overwrite it.
    std::memset(b, 0, size);
    new (b) THeader{};
    return b;
}

void TClientDataSet::FreeRecordBuffer(char*& Buffer) {
    // Deleting a char array runs no destructor of what was built in it, so the header's is called
    // by hand to free Rec.
    Header(Buffer)->~THeader();
    delete[] Buffer;
    Buffer = nullptr;
}

Integer TClientDataSet::GetRecordSize() const {
    return Integer(kCalcOffset);
}

void TClientDataSet::ClearCalcFields(char* Buffer) {
    std::memset(Buffer + kCalcOffset, 0, size_t(CalcFieldsSize()));
}

void TClientDataSet::InternalInitRecord(char* Buffer) {
    THeader* h = Header(Buffer);
    // A new record owns its values from the start, all Null, and has no row until InternalPost
    // creates one.
    h->Rec.assign(size_t(ColCount_), Null);
    h->Own = true;
    h->Row = nullptr;
    h->Id = 0;
}

// Moves Cur_ by the mode and points the buffer at that row, going on past rows that Accept
// refuses. Cur_ may rest at -1 before the first row and at the row count after the last one.
TGetResult TClientDataSet::GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) {
    for (;;) {
        Integer n = Integer(View_.size());
        switch (GetMode) {
            case gmNext:
                if (Cur_ < n) ++Cur_;
                // At the end of the rows in hand the next packet is fetched. With 100 rows Cur_
                // steps to 100; if 50 more arrive, n becomes 150 and Cur_ already stands on the
                // first new row.
                if (Cur_ >= n && !HitEof_ && FetchOnDemand_ && !Fetching_ && GetNextPacket() > 0)
                    n = Integer(View_.size());
                if (Cur_ >= n) {
                    Cur_ = n;
                    return grEOF;
                }
                break;
            case gmPrior:
                if (Cur_ >= 0) --Cur_;
                if (Cur_ < 0) {
                    Cur_ = -1;
                    return grBOF;
                }
                break;
            case gmCurrent:
                if (Cur_ < 0 || Cur_ >= n) {
                    if (DoCheck) DatabaseError(SRecordNotFound, this);
                    return grError;
                }
                break;
        }
        THeader* h = Header(Buffer);
        h->Row = View_[size_t(Cur_)];
        h->Id = h->Row->Id;
        h->Flag = bfCurrent;
        // The buffer now only refers to the row, so values left over from an earlier edit are
        // dropped.
        h->Own = false;
        h->Rec.clear();
        if (Accept(Buffer)) break;
        // gmCurrent does not move, so another turn would meet the same refused row forever.
        if (GetMode == gmCurrent) return grError;
    }
    GetCalcFields(Buffer);
    return grOK;
}

bool TClientDataSet::Accept(char* Buffer) {
    bool byText = FilterByText();
    if (!Filtered() || (!byText && !OnFilterRecord())) return true;
    // In state dsFilter ActiveRecBuf answers FilterBuffer_, so the field reads of the expression
    // and of the event see this candidate and not the active record. Both the buffer and the state
    // are put back on each way out.
    char* saved = FilterBuffer_;
    FilterBuffer_ = Buffer;
    TDataSetState s = SetTempState(dsFilter);
    bool accept = true;
    try {
        if (byText) {
            for (size_t i = 0; i < FilterFields_.size(); ++i) {
                const TField* f = FilterFields_[i];
                TFilterValue& v = FilterValues_[i];
                v.Null = f->IsNull();
                if (v.Null) continue;
                if (v.Kind == TFilterKind::fkText) {
                    v.Text = f->AsString();
                } else if (v.Kind == TFilterKind::fkNumber && v.IsInt) {
                    // Whole numbers are kept in both forms, since a double alone loses digits
                    // above 2^53.
                    v.Int = f->AsLargeInt();
                    v.Float = double(v.Int);
                } else if (v.Kind == TFilterKind::fkNumber) {
                    v.Float = f->AsFloat();
                }
            }
            accept = FilterExpr_->Matches(FilterValues_, FilterOptions());
        }
        // The event is asked only about records the filter text lets through, and accept is true
        // when it starts.
        if (accept && OnFilterRecord()) OnFilterRecord()(this, accept);
    } catch (...) {
        RestoreState(s);
        FilterBuffer_ = saved;
        throw;
    }
    RestoreState(s);
    FilterBuffer_ = saved;
    return accept;
}

// Everything is built in locals and moved into the members at the end, so a text that doesn't
// parse or names an unknown field leaves the former filter as it was. Without Bind the text is
// only parsed; InternalOpen calls again with Bind once the fields exist.
void TClientDataSet::PrepareFilter(const AnsiString& Text, bool Bind) {
    auto expr = std::make_unique<TFilterExpr>(Text);
    std::vector<TField*> fields;
    std::vector<TFilterValue> values;
    if (Bind) {
        std::vector<TFilterKind> kinds;
        for (const AnsiString& name : expr->FieldNames()) {
            TField* f = FieldByName(name);
            TFilterValue v;
            switch (f->DataType()) {
                case ftString:
                case ftFixedChar:
                case ftWideString:
                case ftMemo:
                case ftFmtMemo:
                    v.Kind = TFilterKind::fkText;
                    break;
                case ftSmallint:
                case ftInteger:
                case ftWord:
                case ftAutoInc:
                case ftLargeint:
                    v.Kind = TFilterKind::fkNumber;
                    v.IsInt = true;
                    break;
                case ftFloat:
                case ftCurrency:
                case ftBCD:
                    v.Kind = TFilterKind::fkNumber;
                    break;
                default:
                    break;
            }
            // The three lists grow together, so index i means the same field name in each; Accept
            // relies on this.
            kinds.push_back(v.Kind);
            fields.push_back(f);
            values.push_back(v);
        }
        expr->CheckKinds(kinds);
    }
    FilterExpr_ = std::move(expr);
    FilterFields_ = std::move(fields);
    FilterValues_ = std::move(values);
}

// The one place that decides which buffer a field access means in the present state; nullptr means
// there is no record, and reads then give null.
char* TClientDataSet::ActiveRecBuf() const {
    switch (State()) {
        case dsBrowse:
        case dsBlockRead:
            return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
        case dsNewValue:
        case dsOldValue:
        case dsCurValue:
            // An insert into a dataset without rows still has a buffer to fill, so emptiness does
            // not count in that state.
            return IsEmpty() && State() != dsInsert ? nullptr : ActiveBuffer();
        case dsCalcFields:
            return CalcBuffer();
        case dsFilter:
            return FilterBuffer_;
        default:
            return nullptr;
    }
}

const std::vector<Variant>& TClientDataSet::ValuesFor(char* Buffer) const {
    const THeader* h = Header(Buffer);
    // Old and current values exist only for a buffer that stands on a row. OldValue reads Orig, or
    // Cur when the row was never changed; CurValue reads the server's values while Reconcile is
    // dealing with this very row, and Cur otherwise.
    if (h->Row && h->Flag == bfCurrent) {
        if (State() == dsOldValue) return h->Row->Orig ? *h->Row->Orig : h->Row->Cur;
        if (State() == dsCurValue)
            return ReconcileCur_ && h->Row == ReconcileRow_ ? *ReconcileCur_ : h->Row->Cur;
    }
    // A header without a row falls back on Rec, which may be empty; NativeValue treats columns
    // beyond its end as null.
    return h->Own || !h->Row ? h->Rec : h->Row->Cur;
}

bool TClientDataSet::NativeValue(const TField* Field, const std::vector<Variant>& Values,
                                 void* Buffer) {
    // Field numbers start at 1 and columns at 0, so field 3 reads Values[2]. With a nil Buffer the
    // call only tells whether there is a value.
    size_t i = size_t(Field->FieldNo() - 1);
    if (i >= Values.size() || IsMissing(Values[i])) return false;
    if (Buffer) ToNative(Field, Values[i], Buffer);
    return true;
}

namespace {
// Whether the class of a client dataset reads its fields as TClientDataSet does.
struct TFieldReads : TClientDataSet {
    using TGet2 = bool (TClientDataSet::*)(TField*, void*) const;
    using TGet3 = bool (TClientDataSet::*)(TField*, void*, bool) const;
    struct TEntries {
        const void* Get2;
        const void* Get3;
        const void* Convert;
    };
    static TEntries EntriesOf(const void* Vtable) {
        return {VtableEntryIn(Vtable, static_cast<TGet2>(&TClientDataSet::GetFieldData)),
                VtableEntryIn(Vtable, static_cast<TGet3>(&TClientDataSet::GetFieldData)),
                VtableEntryIn(Vtable, &TFieldReads::DataConvert)};
    }
    // Compares the vtable entries of both GetFieldData forms and of DataConvert with those of a
    // plain TClientDataSet. If a derived class overrides one of them, reading the values directly
    // would bypass that override.
    static bool Kept(const TClientDataSet* DataSet) {
        // The probe is needed only for its vtable and is created once, at the first call.
        static const TEntries own = [] {
            TClientDataSet probe(nullptr);
            return EntriesOf(VtableOf(&probe));
        }();
        TEntries e = EntriesOf(VtableOf(DataSet));
        return e.Get2 == own.Get2 && e.Get3 == own.Get3 && e.Convert == own.Convert;
    }
};
}  // namespace

// Gives direct access to the record's values, or nullptr when there is no record or a derived
// class reads fields in its own way. The vector belongs to the row or the buffer, so the pointer
// must not be kept across a move or an edit.
const std::vector<Variant>* TClientDataSet::CurrentValues() const {
    char* rb = ActiveRecBuf();
    if (!rb || !TFieldReads::Kept(this)) return nullptr;
    return &ValuesFor(rb);
}

bool TClientDataSet::GetFieldData(TField* Field, void* Buffer) const {
    char* rb = ActiveRecBuf();
    if (!rb) return false;
    if (Field->FieldNo() > 0) return NativeValue(Field, ValuesFor(rb), Buffer);
    // This test depends on the order of the state constants: of those after dsInsert, only
    // dsCalcFields and dsFilter let a calculated field be read.
    if (State() > dsInsert && State() != dsCalcFields && State() != dsFilter) return false;
    // Each calculated field is a flag byte followed by its value: with an Offset of 10 the flag is
    // at byte 138 of the buffer and the value starts at 139.
    const char* area = rb + kCalcOffset + Field->Offset();
    if (!area[0]) return false;
    if (Buffer) std::memcpy(Buffer, area + 1, size_t(Field->DataSize()));
    return true;
}

void TClientDataSet::SetFieldData(TField* Field, const void* Buffer) {
    if (!dsWriteModes.Contains(State())) DatabaseError(SNotEditing, this);
    char* rb = ActiveRecBuf();
    if (!rb) return;
    if (Field->FieldNo() > 0) {
        // While fields are being calculated only the calculated ones may be set; a data field
        // raises.
        if (State() == dsCalcFields) DatabaseError(SNotEditing, this);
        if (Field->ReadOnly() && State() != dsSetKey && State() != dsFilter)
            DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()});
        // Validation runs before the record is touched, so when it raises the old value stays.
        Field->Validate(Buffer);
        THeader* h = Header(rb);
        // Only a buffer with its own copy may be written; without this, values would have no edit
        // to belong to.
        if (!h->Own) DatabaseError(SNotEditing, this);
        size_t i = size_t(Field->FieldNo() - 1);
        if (i >= h->Rec.size()) return;
        h->Rec[i] = Buffer ? FromNative(Field, Buffer) : Variant(Null);
        // A Variant field may be handed an Empty value, which is turned into Null as Normalize
        // does for rows from a packet.
        if (Field->DataType() == ftVariant && VarIsEmpty(h->Rec[i])) h->Rec[i] = Null;
    } else {
        char* area = rb + kCalcOffset + Field->Offset();
        area[0] = Buffer ? 1 : 0;
        if (Buffer) std::memcpy(area + 1, Buffer, size_t(Field->DataSize()));
    }
    // Values set while calculating, while filtering or as a new value are stored without a change
    // event.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

// A blob's bytes in memory; a written stream stores them into the record when freed.
class TClientDataSet::TBlobStream : public TMemoryStream {
public:
    TBlobStream(TClientDataSet* ds, TField* f, TBlobStreamMode mode)
        : ds_(ds), field_(f), mode_(mode) {
        // The state is checked on creation because the destructor, which does the storing, can't
        // report an error.
        if (mode != bmRead && !dsWriteModes.Contains(ds->State())) DatabaseError(SNotEditing, ds);
        // A write-only stream starts empty and counts as changed at once, so freeing it without
        // writing sets the blob to Null.
        if (mode == bmWrite) {
            modified_ = true;
            return;
        }
        if (char* rb = ds->ActiveRecBuf()) {
            const std::vector<Variant>& vals = ds->ValuesFor(rb);
            size_t i = size_t(f->FieldNo() - 1);
            if (i < vals.size() && !IsMissing(vals[i])) {
                AnsiString s = vals[i].AsString();
                if (!s.empty()) Write(s.data(), Integer(s.size()));
            }
        }
        SetPosition(0);
        // Loading went through Write, which marks a read-write stream as changed; the mark is
        // cleared so that only later writes count.
        modified_ = false;
    }
    ~TBlobStream() override {
        if (!modified_) return;
        // The buffer is looked up at the time of freeing, so the stream has to be freed before
        // Post or Cancel. Once the record no longer owns its values, the written bytes are
        // dropped.
        char* rb = ds_->ActiveRecBuf();
        if (!rb) return;
        THeader* h = Header(rb);
        size_t i = size_t(field_->FieldNo() - 1);
        if (!h->Own || i >= h->Rec.size()) return;
        h->Rec[i] = Size() == 0
                        ? Variant(Null)
                        : Variant(AnsiString(static_cast<const char*>(Memory()), size_t(Size())));
        // An exception that leaves a destructor ends the program, so whatever the event raises
        // stops here.
        try {
            ds_->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field_));
        } catch (...) {
        }
    }
    Integer Write(const void* buffer, Integer count) override {
        if (mode_ != bmRead) modified_ = true;
        return TMemoryStream::Write(buffer, count);
    }

private:
    TClientDataSet* ds_;
    TField* field_;
    TBlobStreamMode mode_;
    bool modified_ = false;
};

TStream* TClientDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    return new TBlobStream(this, Field, Mode);
}

// ---- rows and the view --------------------------------------------------------------------

void TClientDataSet::Renumber(size_t From) {
    // Keeps the rule that View_[i]->ViewPos is i, from the first position that moved. Rows outside
    // the view have -1.
    for (size_t i = From; i < View_.size(); ++i) View_[i]->ViewPos = Integer(i);
}

TClientDataSet::TRow* TClientDataSet::NewRow(std::vector<Variant> Values) {
    std::unique_ptr<TRow> row;
    if (Spare_.empty()) {
        row = std::make_unique<TRow>();
    } else {
        // A row taken from Spare_ still has its old state, so order, status and position are
        // reset; DropHeldRows has already removed its values.
        row = std::move(Spare_.back());
        Spare_.pop_back();
        row->Order = 0;
        row->Status = usUnmodified;
        row->ViewPos = -1;
    }
    row->Id = NextId_++;
    row->Cur = std::move(Values);
    row->Cur.resize(size_t(ColCount_), Null);
    TRow* r = row.get();
    // Store_ owns the row through a pointer, so r stays valid when the vector grows and may be
    // kept in View_ and ById_.
    Store_.push_back(std::move(row));
    // Ids are handed out upwards and the index is the distance from IdBase_: with a base of 0, id
    // 5 uses slot 5 and the table grows to 6 entries.
    const size_t at = size_t(r->Id - IdBase_);
    if (ById_.size() <= at) ById_.resize(at + 1, nullptr);
    ById_[at] = r;
    return r;
}

// Gives the rows the orders 1, 2, 3 and so on in their present sequence. Deleted rows take part,
// so that a later revert brings them back at the same place.
void TClientDataSet::RenumberOrders() {
    std::vector<TRow*> all;
    all.reserve(Store_.size());
    for (auto& r : Store_) all.push_back(r.get());
    std::stable_sort(all.begin(), all.end(), [](TRow* a, TRow* b) { return a->Order < b->Order; });
    for (size_t i = 0; i < all.size(); ++i) all[i]->Order = double(i + 1);
    MaxOrder_ = double(all.size());
}

void TClientDataSet::PlaceInView(TRow* Row, Integer At) {
    At = std::clamp(At, 0, Integer(View_.size()));
    // With an index the position follows from the values, so At plays no part and Order only
    // separates rows with equal keys.
    if (At == Integer(View_.size()) || !IndexCols_.empty()) {
        Row->Order = ++MaxOrder_;
    } else {
        for (int pass = 0; pass < 2; ++pass) {
            double hi = View_[size_t(At)]->Order;
            double lo = At > 0 ? View_[size_t(At - 1)]->Order : hi - 1;
            // The new row gets the middle between its neighbours: 4.5 between 4 and 5, or 0.5
            // before a first row of order 1. No other row has to change.
            double mid = lo + (hi - lo) / 2;
            if (mid > lo && mid < hi) {
                Row->Order = mid;
                break;
            }
            // Repeated inserts at one spot halve the gap until no double lies between the
            // neighbours. Renumbering makes the gap 1 again, and the second pass then finds a
            // middle.
            RenumberOrders();
        }
    }
    View_.insert(View_.begin() + At, Row);
    Renumber(size_t(At));
    if (!IndexCols_.empty()) SortView();
}

void TClientDataSet::SortView() {
    // Without an index only the positions are renewed, so the caller must have View_ in the
    // sequence of Order already.
    if (!IndexCols_.empty()) {
        std::stable_sort(View_.begin(), View_.end(), [this](const TRow* a, const TRow* b) {
            for (Integer c : IndexCols_) {
                Integer r = CompareValues(a->Cur[size_t(c)], b->Cur[size_t(c)]);
                if (r) return r < 0;
            }
            // Order decides between equal keys, so rows alike in the index columns keep the
            // sequence they were added in.
            return a->Order < b->Order;
        });
    }
    Renumber(0);
}

void TClientDataSet::RebuildView() {
    // Deleted rows are not put back into the view, so their position has to be cleared here.
    for (auto& r : Store_) r->ViewPos = -1;
    View_.clear();
    for (auto& r : Store_)
        if (r->Status != usDeleted) View_.push_back(r.get());
    // Store_ is in order of creation, while a row inserted in the middle was created later than
    // its neighbours; sorting by Order brings it to its place.
    std::stable_sort(View_.begin(), View_.end(),
                     [](TRow* a, TRow* b) { return a->Order < b->Order; });
    SortView();
}

void TClientDataSet::DropRow(TRow* Row) {
    if (Row->ViewPos >= 0) {
        size_t at = size_t(Row->ViewPos);
        View_.erase(View_.begin() + Row->ViewPos);
        Renumber(at);
    }
    // Headers that point at this row are detached before it is freed; InternalEdit and
    // InternalPost take a missing row as a sign that the record has changed. Row is invalid once
    // this method returns.
    for (Integer i = 0; i <= BufferCount(); ++i)
        if (Buffers(i) && Header(Buffers(i))->Row == Row) Header(Buffers(i))->Row = nullptr;
    IdSlot(Row) = nullptr;
    auto it =
        std::find_if(Store_.begin(), Store_.end(), [Row](const auto& p) { return p.get() == Row; });
    if (it != Store_.end()) Store_.erase(it);
}

// Brings back the values from before the first change. An inserted row has none and is dropped, so
// the caller must not use Row afterwards.
void TClientDataSet::RevertRow(TRow* Row) {
    switch (Row->Status) {
        case usInserted:
            DropRow(Row);
            return;
        case usModified:
            Row->Cur = std::move(*Row->Orig);
            break;
        case usDeleted:
            // Orig exists only if the row was modified before it was deleted; otherwise Cur still
            // holds the original values.
            if (Row->Orig) Row->Cur = std::move(*Row->Orig);
            break;
        case usUnmodified:
            return;
    }
    // Read before the status is reset, since a deleted row has to return to the view while a
    // modified one can at most need sorting.
    bool wasDeleted = Row->Status == usDeleted;
    Row->Orig.reset();
    Row->Status = usUnmodified;
    if (wasDeleted)
        RebuildView();
    else if (!IndexCols_.empty())
        SortView();
}

// Makes the change final: the present values become the base for later edits. A deleted row is
// freed, so Row may be invalid on return.
void TClientDataSet::MergeRow(TRow* Row) {
    if (Row->Status == usDeleted) {
        DropRow(Row);
        return;
    }
    Row->Orig.reset();
    Row->Status = usUnmodified;
}

// Puts the buffers back over the rows after the rows changed under them.
void TClientDataSet::Repaint() {
    if (!Active()) return;
    if (!IsEmpty()) {
        THeader* h = Header(ActiveBuffer());
        // The cursor follows the active record if it is still in view. Otherwise it keeps its
        // position, cut to the range: 9 becomes 4 with five rows left, and -1 with none.
        if (h->Row && h->Row->ViewPos >= 0) Cur_ = h->Row->ViewPos;
    }
    Cur_ = std::clamp(Cur_, View_.empty() ? -1 : 0, Integer(View_.size()) - 1);
    Resync(TResyncMode{});
}

// ---- cursor -------------------------------------------------------------------------------

bool TClientDataSet::Remote() const {
    return !ProviderName_.empty();
}

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* Value) {
    if (RemoteServer_ == Value) return;
    if (RemoteServer_) RemoteServer_->RemoveFreeNotification(this);
    RemoteServer_ = Value;
    // Asks to be told when the server component is freed, so that Notification can clear the
    // pointer before it dangles.
    if (Value) Value->FreeNotification(this);
}

void TClientDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == RemoteServer_) RemoteServer_ = nullptr;
}

ComPtr<IAppServer> TClientDataSet::AppServer() const {
    // An interface set directly takes precedence over the one from the RemoteServer component.
    if (AppServer_) return AppServer_;
    if (RemoteServer_) return RemoteServer_->GetServer();
    return nullptr;
}

void TClientDataSet::CreateDataSet() {
    CheckInactive();
    // Makes InternalOpen take its columns from FieldDefs and ask no server. It stays set while the
    // dataset is open, and CloseCursor clears it.
    CreatingLocal_ = true;
    try {
        Open();
    } catch (...) {
        CreatingLocal_ = false;
        throw;
    }
}

void TClientDataSet::BuildFieldDefs(const TPacket& Packet) {
    FieldDefs()->Clear();
    for (const TPacketField& f : Packet.Fields) {
        FieldDefs()->Add(f.Name, f.DataType, f.Size, f.Required);
        TFieldDef* d = FieldDefs()->Items(FieldDefs()->Count() - 1);
        if (f.Precision) d->SetPrecision(f.Precision);
        if (f.ReadOnly) d->SetAttributes(d->Attributes() + TFieldAttributes{faReadonly});
    }
}

void TClientDataSet::ResolveIndex() {
    IndexCols_.clear();
    if (IndexFieldNames_.empty()) return;
    size_t pos = 0;
    // For a text like A;B the position runs 0, 2, 4 and the loop ends once it is past the length
    // of 3. Blank names between separators are skipped.
    while (pos <= IndexFieldNames_.size()) {
        size_t end = IndexFieldNames_.find(';', pos);
        if (end == AnsiString::npos) end = IndexFieldNames_.size();
        AnsiString name = Trim(IndexFieldNames_.substr(pos, end - pos));
        if (!name.empty()) {
            Integer i = FieldDefs()->IndexOf(name);
            // Raising here leaves IndexCols_ partly filled, so a caller that goes on has to
            // resolve a valid list again, as SetIndexFieldNames does.
            if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name}, this);
            IndexCols_.push_back(FieldDefs()->Items(i)->FieldNo() - 1);
        }
        pos = end + 1;
    }
}

void TClientDataSet::InternalOpen() {
    try {
        Cur_ = -1;
        if (CreatingLocal_) {
            HitEof_ = true;
            ColCount_ = FieldDefs()->Count();
        } else {
            if (!Remote()) DatabaseError(SNoDataProvider, this);
            Integer recs = 0;
            // The first request asks for metadata and a reset; GetNextPacket later sends neither
            // option, nor the command text or parameters.
            Variant data = DoGetRecords(PacketRecords_, recs, grMetaData | grReset, CommandText_,
                                        PackageParams(Params_));
            TPacket* p = PacketOf(data, pkData);
            if (!p) DatabaseError("Invalid data packet", this);
            // Must come before AddDataPacket, which takes the column count and the types of the
            // values from the field definitions.
            BuildFieldDefs(*p);
            ColCount_ = FieldDefs()->Count();
            HitEof_ = false;
            AddDataPacket(data, p->Eof);
        }
        if (DefaultFields()) CreateFields();
        BindFields(true);
        // The filter binds to field objects, so it can be prepared only after the fields have been
        // created.
        if (Filtered()) PrepareFilter(Filter(), true);
        SetBookmarkSize(Integer(sizeof(Integer)));
        ResolveIndex();
        if (!IndexCols_.empty()) {
            // Sorting needs all the rows: a packet fetched later would be appended behind the
            // sorted ones.
            FetchAll();
            SortView();
        }
        Open_ = true;
    } catch (...) {
        // A failed open leaves no rows behind and clears the local flag, so the next open starts
        // afresh.
        Store_.clear();
        ClearIds();
        View_.clear();
        CreatingLocal_ = false;
        throw;
    }
}

void TClientDataSet::InternalClose() {
    // The bound fields may be destroyed below, so the filter's pointers to them are dropped first.
    // The parsed expression stays for the next open.
    FilterFields_.clear();
    FilterValues_.clear();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    Open_ = false;
}

void TClientDataSet::CloseCursor() {
    // The base class goes first, while the rows its buffers point to still exist.
    TDataSet::CloseCursor();
    View_.clear();
    ClearIds();
    Store_.clear();
    Spare_.clear();
    IndexCols_.clear();
    CreatingLocal_ = false;
    HitEof_ = true;
    MaxOrder_ = 0;
    NextId_ = 1;
    IdBase_ = 0;
    Cur_ = -1;
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    for (Integer i = 0; i <= BufferCount(); ++i)
        if (Buffers(i)) Header(Buffers(i))->Row = nullptr;
    View_.clear();
    ClearIds();
    Store_.clear();
    Cur_ = -1;
    Resync(TResyncMode{});
}

void TClientDataSet::DropHeldRows() {
    if (Store_.empty()) return;
    for (Integer i = 0; i <= BufferCount(); ++i)
        if (Buffers(i)) Header(Buffers(i))->Row = nullptr;
    View_.clear();
    ClearIds();
    // The rows' values go; the rows themselves take the next packet's.
    for (auto& r : Store_) {
        r->Cur.clear();
        r->Orig.reset();
    }
    // The row objects are kept for NewRow to use again, which saves an allocation per row. Changes
    // that were pending in them are lost.
    Spare_.insert(Spare_.end(), std::make_move_iterator(Store_.begin()),
                  std::make_move_iterator(Store_.end()));
    Store_.clear();
    Cur_ = 0;
}

void TClientDataSet::FetchAll() {
    // A packet without rows that doesn't announce the end stops the loop, which could otherwise
    // run forever.
    while (!HitEof_ && Remote())
        if (GetNextPacket() == 0 && !HitEof_) break;
}

void TClientDataSet::InternalLast() {
    FetchAll();
    // One past the last row, so that a step back with gmPrior lands on the last one.
    Cur_ = Integer(View_.size());
}

void TClientDataSet::InternalSetToRecord(char* Buffer) {
    const THeader* h = Header(Buffer);
    if (h->Row && h->Row->ViewPos >= 0) Cur_ = h->Row->ViewPos;
}

// A bookmark holds the row's id and not its position, so it still finds the row after sorting and
// inserting. A row that was deleted has no position and raises.
void TClientDataSet::InternalGotoBookmark(void* Bookmark) {
    Integer id;
    std::memcpy(&id, Bookmark, sizeof id);
    const TRow* r = RowById(id);
    if (!r || r->ViewPos < 0) DatabaseError(SRecordNotFound, this);
    Cur_ = r->ViewPos;
}

bool TClientDataSet::BookmarkValid(TBookmark Bookmark) const {
    if (!Bookmark || !Active()) return false;
    Integer id;
    std::memcpy(&id, Bookmark, sizeof id);
    const TRow* r = RowById(id);
    return r && r->ViewPos >= 0;
}

Integer TClientDataSet::CompareBookmarks(TBookmark B1, TBookmark B2) const {
    auto pos = [&](TBookmark b) {
        // A nil bookmark, or one whose row is gone or deleted, counts as -1 and so comes before
        // each row in view.
        if (!b) return -1;
        Integer id;
        std::memcpy(&id, b, sizeof id);
        const TRow* r = RowById(id);
        return r ? r->ViewPos : -1;
    };
    Integer a = pos(B1), c = pos(B2);
    return a < c ? -1 : a > c ? 1 : 0;
}

void TClientDataSet::GetBookmarkData(char* Buffer, void* Data) const {
    std::memcpy(Data, &Header(Buffer)->Id, sizeof(Integer));
}
void TClientDataSet::SetBookmarkData(char* Buffer, const void* Data) {
    std::memcpy(&Header(Buffer)->Id, Data, sizeof(Integer));
}
TBookmarkFlag TClientDataSet::GetBookmarkFlag(char* Buffer) const {
    return Header(Buffer)->Flag;
}
void TClientDataSet::SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) {
    Header(Buffer)->Flag = Value;
}

// Under a filter each row in hand goes through Accept with a scratch buffer, so the cost grows
// with the rows and OnFilterRecord may run for each of them. Rows not fetched yet are not counted.
Integer TClientDataSet::GetRecordCount() const {
    if (!Filtered() || (!FilterByText() && !OnFilterRecord())) return Integer(View_.size());
    TClientDataSet* self = const_cast<TClientDataSet*>(this);
    char* b = self->AllocRecordBuffer();
    Integer n = 0;
    try {
        for (TRow* r : View_) {
            THeader* h = Header(b);
            h->Row = r;
            h->Id = r->Id;
            h->Own = false;
            n += self->Accept(b) ? 1 : 0;
        }
    } catch (...) {
        self->FreeRecordBuffer(b);
        throw;
    }
    self->FreeRecordBuffer(b);
    return n;
}

Integer TClientDataSet::GetRecNo() const {
    if (!Active() || IsEmpty() || State() == dsInsert) return -1;
    const THeader* h = Header(ActiveBuffer());
    // The number is the position in View_ from 1, where rows that a filter hides are counted too.
    return h->Row && h->Row->ViewPos >= 0 ? h->Row->ViewPos + 1 : -1;
}

void TClientDataSet::SetRecNo(Integer Value) {
    CheckBrowseMode();
    // A number outside the rows in hand is ignored; this fetches no further packet.
    if (Value < 1 || Value > Integer(View_.size())) return;
    DoBeforeScroll();
    Cur_ = Value - 1;
    Resync(TResyncMode{rmCenter});
    DoAfterScroll();
}

void TClientDataSet::SetFiltered(bool Value) {
    if (Value == Filtered()) return;
    if (Active()) CheckBrowseMode();
    if (Value) {
        // Prepared before the property changes, so a filter text that is in error leaves the
        // dataset unfiltered.
        PrepareFilter(Filter(), Active());
    } else {
        FilterExpr_.reset();
        FilterFields_.clear();
        FilterValues_.clear();
    }
    TDataSet::SetFiltered(Value);
    if (Active()) First();
}

void TClientDataSet::SetFilterText(const AnsiString& Value) {
    if (Active() && Filtered()) CheckBrowseMode();
    // As in SetFiltered, the new text has to pass before it replaces the old one.
    if (Filtered()) PrepareFilter(Value, Active());
    TDataSet::SetFilterText(Value);
    if (Active() && Filtered()) First();
}

void TClientDataSet::SetFilterOptions(TFilterOptions Value) {
    if (Active() && Filtered()) CheckBrowseMode();
    TDataSet::SetFilterOptions(Value);
    if (Active() && Filtered()) First();
}

void TClientDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
    if (Active()) CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(Value));
    if (Active() && Filtered()) First();
}

void TClientDataSet::SetIndexFieldNames(const AnsiString& Value) {
    if (Active()) CheckBrowseMode();
    AnsiString old = IndexFieldNames_;
    IndexFieldNames_ = Value;
    if (!Active()) return;
    try {
        ResolveIndex();
    } catch (...) {
        // ResolveIndex reads the member, so the new names had to be set first. After an error the
        // old names are put back and resolved again to restore IndexCols_.
        IndexFieldNames_ = old;
        ResolveIndex();
        throw;
    }
    if (!IndexCols_.empty()) FetchAll();
    RebuildView();
    First();
}

// ---- editing ------------------------------------------------------------------------------

void TClientDataSet::InternalEdit() {
    THeader* h = Header(ActiveBuffer());
    // The row has been dropped under the buffer, so there is nothing left to edit.
    if (!h->Row) DatabaseError(SRecordChanged, this);
    // The edit works on a copy, so a cancel leaves the row untouched.
    h->Rec = h->Row->Cur;
    h->Own = true;
}

void TClientDataSet::InternalPost() {
    TDataSet::InternalPost();
    THeader* h = Header(ActiveBuffer());
    if (State() == dsEdit) {
        TRow* r = h->Row;
        if (!r) DatabaseError(SRecordChanged, this);
        // The original values are saved at the first change only; later edits keep them, so the
        // delta compares with what the server sent. An inserted row stays inserted when it is
        // edited again.
        if (LogChanges_ && r->Status == usUnmodified) {
            r->Orig = std::make_unique<std::vector<Variant>>(r->Cur);
            r->Status = usModified;
        }
        r->Cur = h->Rec;
        if (!IndexCols_.empty()) SortView();
        // Sorting may have moved the row, so the cursor takes its new position.
        Cur_ = r->ViewPos;
        return;
    }
    // The new row goes before the row whose bookmark Insert gave the buffer, or at the end.
    Integer at = Integer(View_.size());
    // If the row named by the buffer's id has left the view, the present cursor position is used,
    // or 0 when the cursor stands before the first row.
    if (h->Flag != bfEOF) {
        const TRow* before = RowById(h->Id);
        at = before && before->ViewPos >= 0 ? before->ViewPos : std::max(Cur_, 0);
    }
    // The values move into the row: the buffer is read again from the row once posted.
    TRow* r = NewRow(std::move(h->Rec));
    h->Rec.clear();
    r->Status = LogChanges_ ? usInserted : usUnmodified;
    try {
        PlaceInView(r, at);
    } catch (...) {
        h->Rec = r->Cur;
        throw;
    }
    Cur_ = r->ViewPos;
}

void TClientDataSet::InternalAddRecord(const void* Buffer, bool Append) {
    CheckRequiredFields();
    const THeader* h = Header(static_cast<char*>(const_cast<void*>(Buffer)));
    TRow* r = NewRow(h->Rec);
    r->Status = LogChanges_ ? usInserted : usUnmodified;
    PlaceInView(r, Append ? Integer(View_.size()) : std::max(Cur_, 0));
    Cur_ = r->ViewPos;
}

void TClientDataSet::InternalDelete() {
    InternalSetToRecord(ActiveBuffer());
    if (Cur_ < 0 || Cur_ >= Integer(View_.size())) DatabaseError(SRecordNotFound, this);
    TRow* r = View_[size_t(Cur_)];
    // A row the server never had leaves no trace, and without change logging neither does an
    // unchanged one. Any other row stays in Store_ as deleted, with its Orig if it had been
    // modified, so that the delta can report it and a revert can bring it back.
    if (r->Status == usInserted || (!LogChanges_ && r->Status == usUnmodified)) {
        DropRow(r);
        return;
    }
    View_.erase(View_.begin() + Cur_);
    r->ViewPos = -1;
    Renumber(size_t(Cur_));
    r->Status = usDeleted;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (!Active()) return usUnmodified;
    if (State() == dsInsert) return usInserted;
    if (IsEmpty()) return usUnmodified;
    const THeader* h = Header(ActiveBuffer());
    return h->Row ? h->Row->Status : usUnmodified;
}

// Deleted rows are counted too, since they stay in Store_ until they are merged or reverted.
Integer TClientDataSet::ChangeCount() const {
    Integer n = 0;
    for (const auto& r : Store_) n += r->Status != usUnmodified ? 1 : 0;
    return n;
}

void TClientDataSet::MergeChangeLog() {
    CheckBrowseMode();
    // The id slots are cleared while the rows still exist; the erase below frees them. View_ needs
    // no change, as it holds no deleted rows.
    for (auto& r : Store_)
        if (r->Status == usDeleted) IdSlot(r.get()) = nullptr;
    Store_.erase(std::remove_if(Store_.begin(), Store_.end(),
                                [](const auto& r) { return r->Status == usDeleted; }),
                 Store_.end());
    for (auto& r : Store_) {
        r->Orig.reset();
        r->Status = usUnmodified;
    }
}

void TClientDataSet::CancelUpdates() {
    if (!Active()) return;
    Cancel();
    // DropRow removes entries from Store_, so the loop runs over a separate list of pointers.
    std::vector<TRow*> rows;
    for (auto& r : Store_) rows.push_back(r.get());
    for (TRow* r : rows) {
        if (r->Status == usInserted) {
            DropRow(r);
        } else if (r->Status != usUnmodified) {
            if (r->Orig) r->Cur = std::move(*r->Orig);
            r->Orig.reset();
            r->Status = usUnmodified;
        }
    }
    RebuildView();
    Repaint();
}

void TClientDataSet::RevertRecord() {
    CheckActive();
    // During an edit only that edit is given up; changes posted earlier stay until a further call
    // in browse state.
    if (State() == dsEdit || State() == dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty()) return;
    THeader* h = Header(ActiveBuffer());
    if (!h->Row) return;
    RevertRow(h->Row);
    Repaint();
}

// ---- remote -------------------------------------------------------------------------------

Variant TClientDataSet::DoGetRecords(Integer Count, Integer& RecsOut, Integer Options,
                                     const AnsiString& CommandText, Variant Params) {
    ComPtr<IAppServer> server = AppServer();
    if (!server) DatabaseError(SNoAppServer, this);
    // The owner data goes from the before event through the server call to the after event in one
    // Variant, so each of them can change what the next one sees.
    Variant owner;
    DoBeforeGetRecords(owner);
    Variant r = server->AS_GetRecords(WideOf(ProviderName_), Count, RecsOut, Options,
                                      WideOf(CommandText), Params, owner);
    DoAfterGetRecords(owner);
    return r;
}

void TClientDataSet::AddDataPacket(const Variant& Data, bool HitEOF) {
    TPacket* p = PacketOf(Data, pkData);
    if (!p) DatabaseError("Invalid data packet", this);
    std::vector<TFieldType> types;
    std::vector<TVarType> stored;  // values of these types are in their stored form already
    for (Integer i = 0; i < ColCount_; ++i) {
        types.push_back(FieldDefs()->Items(i)->DataType());
        stored.push_back(StoredVarType(types.back()));
    }
    for (auto& row : p->Rows) {
        // The values are moved out and the packet is left without rows, so a caller that needs
        // their number has to read it before this call.
        std::vector<Variant> values = std::move(row);
        values.resize(size_t(ColCount_), Null);
        // Values that arrive in their stored type are passed over; only the others, Null included,
        // go through Normalize.
        for (size_t i = 0; i < values.size(); ++i)
            if (stored[i] == varEmpty || values[i].VType() != stored[i])
                Normalize(types[i], values[i]);
        TRow* r = NewRow(std::move(values));
        // Rows are appended in the sequence of the packet and not sorted here; a caller with an
        // index sorts afterwards.
        r->Order = ++MaxOrder_;
        r->ViewPos = Integer(View_.size());
        View_.push_back(r);
    }
    p->Rows.clear();
    HitEof_ = HitEOF;
}

Integer TClientDataSet::GetNextPacket() {
    // Fetching_ stops a second request when an event handler of the first one moves the cursor. It
    // is cleared on both ways out, since otherwise no packet could be fetched again.
    if (!Remote() || HitEof_ || Fetching_) return 0;
    Fetching_ = true;
    try {
        Integer recs = 0;
        Variant data = DoGetRecords(PacketRecords_, recs, 0, AnsiString(), Variant(Null));
        TPacket* p = PacketOf(data, pkData);
        if (!p) DatabaseError("Invalid data packet", this);
        // Taken from the packet itself and before AddDataPacket empties it; the count the server
        // reported is replaced.
        recs = Integer(p->Rows.size());
        AddDataPacket(data, p->Eof);
        Fetching_ = false;
        return recs;
    } catch (...) {
        Fetching_ = false;
        throw;
    }
}

void TClientDataSet::Execute() {
    DoExecute(Variant());
}

void TClientDataSet::DoExecute(Variant Params) {
    ComPtr<IAppServer> server = AppServer();
    if (!server) DatabaseError(SNoAppServer, this);
    // Empty stands for the dataset's own parameters; a Null passed in is sent as it is.
    if (VarIsEmpty(Params)) Params = PackageParams(Params_);
    Variant owner;
    DoBeforeExecute(owner);
    server->AS_Execute(WideOf(ProviderName_), WideOf(CommandText_), Params, owner);
    // The server may have written into Params, so output values are copied back to the collection.
    // A Null is ignored there.
    UnpackParams(Params, Params_);
    DoAfterExecute(owner);
}

Variant TClientDataSet::MakeDelta(std::vector<TRow*>* Sent) const {
    std::vector<TRow*> rows;
    for (const auto& r : Store_)
        if (r->Status != usUnmodified) rows.push_back(r.get());
    if (rows.empty()) return Null;
    // Sorted by Order, so changes go out in the sequence of the rows. Entry i of the delta belongs
    // to entry i of Sent, which Reconcile needs to match errors by index.
    std::stable_sort(rows.begin(), rows.end(),
                     [](TRow* a, TRow* b) { return a->Order < b->Order; });
    TPacket* p = new TPacket(pkDelta);
    // The Variant takes hold of the packet before it is filled, so the packet is released if
    // something below raises.
    Variant result = PacketVariant(p);
    for (Integer i = 0; i < FieldDefs()->Count(); ++i) {
        TFieldDef* d = FieldDefs()->Items(i);
        p->Fields.push_back({d->Name(), d->DataType(), d->Size(), d->Precision(), d->Required(),
                             d->Attributes().Contains(faReadonly)});
    }
    for (TRow* r : rows) {
        TDeltaRow d;
        switch (r->Status) {
            case usInserted:
                d.Kind = ukInsert;
                d.NewValues = r->Cur;
                // An insert has no old values to compare with, so a field counts as changed when
                // it has a value.
                for (const Variant& v : r->Cur) d.Changed.push_back(!IsMissing(v));
                break;
            case usModified:
                d.Kind = ukModify;
                d.OldValues = *r->Orig;
                d.NewValues = r->Cur;
                for (size_t i = 0; i < r->Cur.size(); ++i)
                    d.Changed.push_back(!VarSameValue(r->Cur[i], (*r->Orig)[i]));
                break;
            default:
                d.Kind = ukDelete;
                // For a row modified before it was deleted the server still has the original
                // values, so those are sent and not the edited ones.
                d.OldValues = r->Orig ? *r->Orig : r->Cur;
                d.Changed.assign(r->Cur.size(), false);
                break;
        }
        p->Delta.push_back(std::move(d));
    }
    if (Sent) *Sent = std::move(rows);
    return result;
}

Variant TClientDataSet::Delta() const {
    return MakeDelta(nullptr);
}

Integer TClientDataSet::ApplyUpdates(Integer MaxErrors) {
    CheckBrowseMode();
    std::vector<TRow*> sent;
    Variant delta = MakeDelta(&sent);
    // Without changes neither the events nor the server are called.
    if (sent.empty()) return 0;
    ComPtr<IAppServer> server = AppServer();
    if (!server) DatabaseError(SNoAppServer, this);
    Variant owner;
    DoBeforeApplyUpdates(owner);
    Integer errors = 0;
    Variant result =
        server->AS_ApplyUpdates(WideOf(ProviderName_), delta, MaxErrors, errors, owner);
    DoAfterApplyUpdates(owner);
    Reconcile(result, sent);
    return errors;
}

// Settles each sent row by the server's answer: applied rows are merged, failed ones go to
// OnReconcileError, and the rest stay pending for the next ApplyUpdates.
void TClientDataSet::Reconcile(const Variant& Results, const std::vector<TRow*>& Sent) {
    TPacket* e = PacketOf(Results, pkErrors);
    // Holds the error of each sent row by its index. Indexes outside the list are ignored, and of
    // two errors for one row the later counts.
    std::vector<const TErrorRow*> errorOf(Sent.size(), nullptr);
    if (e)
        for (const TErrorRow& er : e->Errors)
            if (er.Index >= 0 && size_t(er.Index) < Sent.size()) errorOf[size_t(er.Index)] = &er;
    const bool undone = e && e->RolledBack;
    // An answer without an error packet means all rows were applied. With 5 rows sent, Processed 3
    // and an error at 1, rows 0 and 2 are merged, row 1 is reconciled, and rows 3 and 4 stay
    // pending.
    const size_t tried =
        e ? size_t(std::clamp<Integer>(e->Processed, 0, Integer(Sent.size()))) : Sent.size();
    std::vector<TFieldType> types;
    for (Integer i = 0; i < ColCount_; ++i) types.push_back(FieldDefs()->Items(i)->DataType());
    DisableControls();
    try {
        bool aborted = false;
        for (size_t i = 0; i < Sent.size(); ++i) {
            // Each row is dealt with once and r is not used afterwards, because merging, reverting
            // or dropping may free it.
            TRow* r = Sent[i];
            const TErrorRow* er = errorOf[i];
            if (!er) {
                if (!undone && i < tried) MergeRow(r);
                continue;
            }
            // After an abort no further failed row is reported, but rows the server did apply are
            // still merged.
            if (aborted) continue;
            // The server's values are copied and brought to the stored form, so they can be read
            // as CurValue and taken over by raRefresh.
            std::vector<Variant> cur = er->CurValues;
            if (!cur.empty()) {
                cur.resize(size_t(ColCount_), Null);
                for (size_t c = 0; c < cur.size(); ++c) Normalize(types[c], cur[c]);
            }
            // Without a handler a failed row keeps its change and is sent again next time.
            TReconcileAction action = raSkip;
            if (OnReconcileError) {
                // Moves the dataset to the failed row so that the handler reads its fields. A
                // deleted row has no position, and the cursor then stays where it was.
                if (r->ViewPos >= 0) {
                    Cur_ = r->ViewPos;
                    Resync(TResyncMode{});
                }
                // These two let ValuesFor answer CurValue for this row. They are cleared on both
                // ways out, as cur lives only for this turn of the loop.
                ReconcileRow_ = r;
                ReconcileCur_ = cur.empty() ? nullptr : &cur;
                TUpdateKind kind = r->Status == usInserted  ? ukInsert
                                   : r->Status == usDeleted ? ukDelete
                                                            : ukModify;
                EReconcileError err(er->Message, er->ErrorCode);
                try {
                    OnReconcileError(this, err, kind, action);
                } catch (...) {
                    ReconcileRow_ = nullptr;
                    ReconcileCur_ = nullptr;
                    throw;
                }
                ReconcileRow_ = nullptr;
                ReconcileCur_ = nullptr;
            }
            switch (action) {
                case raSkip:
                case raCorrect:
                    break;
                case raAbort:
                    aborted = true;
                    break;
                case raMerge:
                    MergeRow(r);
                    break;
                case raCancel:
                    RevertRow(r);
                    break;
                case raRefresh:
                    // No current values means the row is gone on the server, so it goes here too.
                    // Otherwise the server's values replace the row's and its change is forgotten.
                    if (cur.empty()) {
                        DropRow(r);
                    } else {
                        bool wasDeleted = r->Status == usDeleted;
                        r->Cur = std::move(cur);
                        r->Orig.reset();
                        r->Status = usUnmodified;
                        if (wasDeleted)
                            RebuildView();
                        else if (!IndexCols_.empty())
                            SortView();
                    }
                    break;
            }
        }
    } catch (...) {
        // Also after an exception the view is brought up to date and EnableControls balances the
        // call of DisableControls; otherwise the controls would stay disabled.
        Repaint();
        EnableControls();
        throw;
    }
    Repaint();
    EnableControls();
}

const TPropTable& TClientDataSet::StaticPropTable() {
    // Built once at the first call and linked to the table of TDataSet, so the inherited
    // properties are found through it.
    static const TPropTable table{
        &TDataSet::StaticPropTable(),
        {PublishedProp<&TClientDataSet::ProviderName, &TClientDataSet::SetProviderName>(
             "ProviderName"),
         PublishedProp<&TClientDataSet::RemoteServer, &TClientDataSet::SetRemoteServer>(
             "RemoteServer")}};
    return table;
}
