// IMDTools: writer and reader of the IMD packet (layout in IMDTools.h).
#include "data/IMDTools.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "core/zvStm.h"
#include "core/zvUtils.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"

namespace {

using Int32 = std::int32_t;
// A packet that does not begin with these four bytes is read as a legacy one.
constexpr Byte kSignature[4] = {0x54, 0x52, 0x4E, 0xF1};
// Stands before each row of a current packet. The reader insists on it in version '2' alone;
// versions '0' and '1' take any byte but kEnd, which ends the rows.
constexpr Byte kRowStatus = 0x20;
constexpr Byte kEnd = 0xFF;
// Five Int32 values make the 20 bytes. A legacy field record is a length byte, 32 name bytes, the
// type at offset 33 and a two-byte size at offset 34, which makes 36.
constexpr Integer kLegacyHeader = 20;
constexpr Integer kLegacyField = 36;
constexpr Integer kLegacyNameMax = 32;
constexpr Integer kLegacyMaxFields = 1000;
constexpr Integer kRepeatMin = 8;  // texts this long or shorter are always written in full
// These three bits lie above the low byte, the part of the attributes that UnPackMappedData hands
// to FieldSetAttr, so they never reach a field.
constexpr Word kAttrRepeats = 1 << 13;
constexpr Word kAttrExtra2 = 1 << 14;
constexpr Word kAttrExtra1 = 1 << 15;

bool IsBlobType(Integer t) {
    return (t >= ftBlob && t <= ftTypedBinary) || t == ftOraBlob || t == ftOraClob;
}

AnsiString DataError(const AnsiString& detail) {
    return "Неверные данные в потоке IMD: "_a + detail;
}
[[noreturn]] void BadLegacy() {
    DatabaseError("Некорректный формат пакета IMD"_a);
}
[[noreturn]] [[gnu::noinline]] void EndOfStream() {
    DatabaseError(DataError("неожиданный конец потока"_a));
}

// ---- writing --------------------------------------------------------------------------------

template <typename T>
void Put(TStream* s, T v) {
    // Writes the value's memory image, so the packet takes the byte order of the machine. TIn::Get
    // and TBlock::Get read it back the same way.
    s->WriteBuffer(&v, Integer(sizeof v));
}
void PutBytes(TStream* s, const AnsiString& b) {
    if (!b.empty()) s->WriteBuffer(b.data(), Integer(b.size()));
}

AnsiString BlobBytes(TField* f) {
    std::unique_ptr<TStream> bs(f->DataSet()->CreateBlobStream(f, bmRead));
    AnsiString r(size_t(bs->Size()), '\0');
    bs->SetPosition(0);
    if (!r.empty()) bs->ReadBuffer(r.data(), Integer(r.size()));
    return r;
}

// One packet column while writing. Size is the byte count the packet declares, and Prev is the
// last text written in full for the column, against which repeats are tested.
struct TOut {
    TField* Field;
    Integer DataType;
    Integer Size;
    AnsiString Prev;
    bool HasPrev = false;
};

// Chooses the columns and fills names in step with the result: names[i] belongs to out[i]. A field
// whose mapped name is empty is left out, as are Variant and interface fields, which have no bytes
// to store.
std::vector<TOut> OutFields(TDataSet* ds, const TStrings* map, Word flags,
                            std::vector<AnsiString>& names) {
    std::vector<TOut> out;
    for (Integer i = 0; i < ds->Fields()->Count(); ++i) {
        TField* f = ds->Fields()->Fields(i);
        TFieldType t = f->DataType();
        if (t == ftVariant || t == ftInterface || t == ftIDispatch) continue;
        if ((flags & imdFlagNoCalc) && (f->Calculated() || f->Lookup())) continue;
        AnsiString name = SeekMap(map, f->FieldName(), "");
        if (name.empty()) continue;
        // A BCD column travels as the raw Int64 of a Currency, so 8 bytes are declared whatever
        // the field's own size.
        out.push_back({f, Integer(t), t == ftBCD ? 8 : f->DataSize(), {}, false});
        names.push_back(name);
    }
    return out;
}

// PackLegacy calls this for blobs and strings, with repeats off and after testing for null. Rows
// of the current format go through AppendValue, which tests for null itself.
void WriteValue(TDataSet* ds, TOut& o, bool repeats, TStream* s) {
    TField* f = o.Field;
    if (f->IsBlob()) {
        AnsiString b = BlobBytes(f);
        Put<Int32>(s, Int32(b.size()));
        PutBytes(s, b);
    } else if (o.DataType == ftString) {
        AnsiString v = f->AsString();
        (void)ds;
        if (repeats && o.HasPrev && Integer(v.size()) > kRepeatMin && v == o.Prev) {
            Put<Int32>(s, -1);
            return;
        }
        o.Prev = v;
        o.HasPrev = true;
        Put<Int32>(s, Int32(v.size()));
        PutBytes(s, v);
    } else if (o.DataType == ftBCD) {
        Put<Int64>(s, f->AsCurrency().Raw());
    } else {
        std::vector<char> buf(size_t(o.Size) + 1);
        f->GetData(buf.data());
        s->WriteBuffer(buf.data(), o.Size);
    }
}

// One row's bytes, reused from row to row.
class TRowBuf {
public:
    // Keeps the storage, so once the longest row has been met no further row allocates.
    void Clear() { n_ = 0; }
    // Makes room for k more bytes and answers where they go.
    char* Grow(size_t k) {
        // b_.size() is the capacity and n_ the used part. With 100 bytes held, 90 used and 30
        // wanted, it grows to max(200, 120) = 200. Growing may move the bytes, so a pointer from
        // an earlier Grow or Data call must not be used afterwards.
        if (n_ + k > b_.size()) b_.resize(std::max(b_.size() * 2, n_ + k));
        char* p = b_.data() + n_;
        n_ += k;
        return p;
    }
    void Drop(size_t k) { n_ -= k; }
    void Add(const void* p, size_t k) {
        if (k) std::memcpy(Grow(k), p, k);
    }
    char* Data() { return b_.data(); }
    size_t Size() const { return n_; }

private:
    std::vector<char> b_;
    size_t n_ = 0;
};

template <typename T>
void Append(TRowBuf& row, T v) {
    row.Add(&v, sizeof v);
}

// Appends the field's value to the row in the current format; false when the field is null.
bool AppendValue(TOut& o, bool repeats, TRowBuf& row) {
    TField* f = o.Field;
    if (f->IsBlob()) {
        if (f->IsNull()) return false;
        AnsiString b = BlobBytes(f);
        Append<Int32>(row, Int32(b.size()));
        row.Add(b.data(), b.size());
    } else if (o.DataType == ftString) {
        AnsiString v;
        // For exactly TStringField, one GetValue call answers both the null test and the text.
        // Descendants take the general way through IsNull and AsString.
        if (f->ClassType() == TStringField::StaticClass()) {
            if (!static_cast<TStringField*>(f)->GetValue(v)) return false;
        } else {
            if (f->IsNull()) return false;
            v = f->AsString();
        }
        // A repeated text of 20 bytes costs 4 bytes instead of 24. A null returns before this
        // point and leaves Prev alone, so a text can repeat across null rows; ReadRowTo likewise
        // changes its previous value just for texts that are present.
        if (repeats && o.HasPrev && Integer(v.size()) > kRepeatMin && v == o.Prev) {
            Append<Int32>(row, -1);
            return true;
        }
        Append<Int32>(row, Int32(v.size()));
        row.Add(v.data(), v.size());
        o.Prev = std::move(v);
        o.HasPrev = true;
    } else if (o.DataType == ftBCD) {
        if (f->IsNull()) return false;
        Append<Int64>(row, f->AsCurrency().Raw());
    } else {
        // The native bytes go straight into the row, with one spare byte for the field.
        if (!f->GetData(row.Grow(size_t(o.Size) + 1))) {
            row.Drop(size_t(o.Size) + 1);
            return false;
        }
        row.Drop(1);
    }
    return true;
}

// Writes a zeroed header, the field records and the rows, then goes back to fill in the header,
// since the end position is known just then. The stream must therefore allow seeking and
// overwriting.
Integer PackLegacy(TDataSet* ds, TStream* s, const TStrings* map) {
    Int64 start = s->Position();
    std::vector<char> zero(kLegacyHeader, 0);
    s->WriteBuffer(zero.data(), kLegacyHeader);
    std::vector<TOut> out;
    for (Integer i = 0; i < ds->Fields()->Count(); ++i) {
        TField* f = ds->Fields()->Fields(i);
        AnsiString name = SeekMap(map, f->FieldName(), "");
        if (name.empty()) continue;
        if (f->DataSize() > 65535) DatabaseError(SInvalidFieldSize);
        if (Integer(name.size()) > kLegacyNameMax)
            DatabaseError(
                Format("Имя поля \"%s\" длиннее %d символов: в старый формат IMD его не записать"_a,
                       {name, kLegacyNameMax}));
        // Zeroed first, so the name is padded up to the type byte.
        char rec[kLegacyField] = {};
        rec[0] = char(name.size());
        std::memcpy(rec + 1, name.data(), name.size());
        rec[33] = char(f->DataType());
        // A string stores its Size without the terminator; ReadLegacyFields adds the 1 back to
        // match the current format.
        Word size = Word(f->DataType() == ftString ? f->Size() : f->DataSize());
        std::memcpy(rec + 34, &size, 2);
        s->WriteBuffer(rec, kLegacyField);
        out.push_back({f, Integer(f->DataType()), f->DataSize(), {}, false});
    }
    Int64 first = s->Position();
    Integer rows = 0;
    if (ds->Active()) {
        // Rounds up to whole bytes: 9 fields take (9 + 7) / 8 = 2. Field index 8 then sets the
        // lowest bit of the second byte. A set bit means that a value follows.
        const size_t nb = (out.size() + 7) / 8;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            std::vector<Byte> bits(nb, 0);
            for (size_t i = 0; i < out.size(); ++i)
                if (!out[i].Field->IsNull()) bits[i / 8] |= Byte(1 << (i % 8));
            if (nb) s->WriteBuffer(bits.data(), Integer(nb));
            for (size_t i = 0; i < out.size(); ++i) {
                TOut& o = out[i];
                if (o.Field->IsNull()) continue;
                // Blobs and strings need a count before their bytes. Everything else, BCD
                // included, goes out as the field's own native bytes.
                if (o.Field->IsBlob() || o.DataType == ftString)
                    WriteValue(ds, o, false, s);
                else {
                    std::vector<char> buf(size_t(o.Size) + 1);
                    o.Field->GetData(buf.data());
                    s->WriteBuffer(buf.data(), o.Size);
                }
            }
            ++rows;
        }
    }
    Int64 end = s->Position();
    s->SetPosition(start);
    Put<Int32>(s, Int32(ds->Active() ? ds->RecordCount() : 0));
    Put<Int32>(s, Int32(out.size()));
    // Both positions are absolute in the stream. The reader compares them with its own start, so a
    // legacy packet must be read from the same position at which it was written. Three fields
    // written at 0 put the first row at 20 + 3 * 36 = 128.
    Put<Int32>(s, Int32(first));
    Put<Int32>(s, Int32(end));
    Put<Int32>(s, 0);
    s->SetPosition(end);
    return rows;
}

// ---- reading --------------------------------------------------------------------------------

// Reads with every count checked against the bytes left.
class TIn {
public:
    // The size is taken once, so the stream must not change length while this reader is in use.
    explicit TIn(TStream* s) : S_(s), End_(s->Size()) {}
    Int64 Left() { return End_ - S_->Position(); }
    Int64 Pos() { return S_->Position(); }
    void Need(Int64 n) {
        if (n < 0 || n > Left()) DatabaseError(DataError("неожиданный конец потока"_a));
    }
    void Bytes(void* p, Integer n) {
        Need(n);
        if (n) S_->ReadBuffer(p, n);
    }
    AnsiString Text(Int64 n) {
        // Needed before the allocation: a damaged count raises here instead of asking for that
        // much memory.
        Need(n);
        AnsiString r(size_t(n), '\0');
        if (n) S_->ReadBuffer(r.data(), Integer(n));
        return r;
    }
    template <typename T>
    T Get() {
        T v{};
        Bytes(&v, Integer(sizeof v));
        return v;
    }
    void Skip(Int64 n) {
        Need(n);
        S_->Seek(n, soFromCurrent);
    }
    TStream* Stream() { return S_; }
    // A string field's value in the previous row.
    void SetPrev(TIMDFieldRec& r, size_t, AnsiString&& v) { r.Prev = std::move(v); }
    // The text lives in the field record and not in the reader, so it survives
    // TTransporter::ReadRowAt making a new TIn for each row.
    AnsiString Prev(const TIMDFieldRec& r, size_t) { return r.Prev; }

private:
    TStream* S_;
    Int64 End_;
};

// The same reads over bytes in memory, which stood at stream position Start; values are
// views of the bytes.
class TBlock {
public:
    TBlock(const char* p, Int64 n, Int64 start, size_t fields)
        : P_(p), N_(n), Start_(start), Prevs_(fields) {}
    Int64 Left() const { return N_ - Off_; }
    Int64 Pos() const { return Start_ + Off_; }
    // UnPackMappedData uses this to put the stream where reading stopped, after success and after
    // a failure. Off_ moves just once Need has passed, so it never goes beyond the block.
    Int64 Used() const { return Off_; }
    void Need(Int64 n) const {
        if (n < 0 || n > Left()) EndOfStream();
    }
    void Bytes(void* p, Integer n) {
        Need(n);
        if (n) std::memcpy(p, P_ + Off_, size_t(n));
        Off_ += n;
    }
    // The view points into the caller's memory, which must outlive it and every copy of it, those
    // kept in Prevs_ included.
    std::string_view Text(Int64 n) {
        Need(n);
        std::string_view r(P_ + Off_, size_t(n));
        Off_ += n;
        return r;
    }
    template <typename T>
    T Get() {
        T v{};
        Bytes(&v, Integer(sizeof v));
        return v;
    }
    void Skip(Int64 n) {
        Need(n);
        Off_ += n;
    }
    void SetPrev(TIMDFieldRec&, size_t i, std::string_view v) { Prevs_[i] = v; }
    std::string_view Prev(const TIMDFieldRec&, size_t i) const { return Prevs_[i]; }

private:
    const char* P_;
    Int64 N_;
    Int64 Start_;
    Int64 Off_ = 0;
    std::vector<std::string_view> Prevs_;
};

// Where a row's value lies in the block (At -1: the field is null).
struct TCell {
    Int64 At = -1;
    Int64 Len = 0;
};

// Checks one field record of either format before any size in it is used. A string's Size counts
// the terminator and so is at least 1; a BCD must be the 8-byte currency; other fixed types go up
// to 16,777,216 bytes. A blob's Size is not looked at, because each blob value carries its own
// count.
void CheckFieldRec(const TIMDFieldRec& r) {
    const Integer t = r.DataType;
    bool ok = t > ftUnknown && t < FieldTypeCount && t != ftVariant && t != ftInterface &&
              t != ftIDispatch && !r.Name.empty();
    if (ok && !IsBlobType(t)) {
        if (t == ftString)
            ok = r.Size >= 1;
        else if (t == ftBCD)
            ok = r.Size == 8;
        else
            ok = r.Size > 0 && r.Size <= (1 << 24);
    }
    if (!ok) DatabaseError(DataError(Format("неверное описание поля \"%s\""_a, {r.Name})));
}

void ReadCurrentFields(TIn& in, TIMDHeader& h) {
    Word n = in.Get<Word>();
    for (Integer i = 0; i < n; ++i) {
        TIMDFieldRec r;
        r.DataType = in.Get<Byte>();
        r.Attributes = in.Get<Word>();
        r.Size = in.Get<Int32>();
        r.Name = in.Text(in.Get<Byte>());
        // The top two attribute bits say whether these texts are there. They must be read even if
        // nobody wants them, and in this order, or the next field record would start at the wrong
        // byte.
        if (r.Attributes & kAttrExtra1) r.Extra1 = in.Text(in.Get<Int32>());
        if (r.Attributes & kAttrExtra2) r.Extra2 = in.Text(in.Get<Int32>());
        CheckFieldRec(r);
        h.Fields.push_back(std::move(r));
    }
}

void ReadLegacyFields(TIn& in, TIMDHeader& h, Int64 start) {
    if (in.Left() < kLegacyHeader) BadLegacy();
    // Declarators in one statement are evaluated left to right, so the four reads follow the order
    // in the header.
    Int32 rows = in.Get<Int32>(), count = in.Get<Int32>(), first = in.Get<Int32>(),
          end = in.Get<Int32>();
    // The fifth value is not used but has to be passed over to reach the field records.
    in.Get<Int32>();
    if (rows < 0 || count < 0 || count > kLegacyMaxFields || first < kLegacyHeader || end < first)
        BadLegacy();
    // The records must fill the space between header and first row exactly: with start 0 and two
    // fields, first has to be 92.
    if (Int64(first) != start + kLegacyHeader + Int64(count) * kLegacyField) BadLegacy();
    if (Int64(end) > in.Pos() + in.Left()) BadLegacy();
    if (count == 0 && end != first) BadLegacy();  // rows without fields take no bytes
    for (Integer i = 0; i < count; ++i) {
        Byte rec[kLegacyField];
        if (in.Left() < kLegacyField) BadLegacy();
        in.Bytes(rec, kLegacyField);
        TIMDFieldRec r;
        if (rec[0] > kLegacyNameMax) BadLegacy();
        r.Name.assign(reinterpret_cast<const char*>(rec + 1), rec[0]);
        r.DataType = rec[33];
        Word size;
        std::memcpy(&size, rec + 34, 2);
        r.Size = size;
        if (r.DataType == 0 || r.DataType > 35) BadLegacy();
        // The current format counts the terminator in a string's Size. A legacy size of 10 becomes
        // 11, and the length test in ReadRowTo then allows 10 bytes.
        if (r.DataType == ftString) ++r.Size;
        CheckFieldRec(r);
        h.Fields.push_back(std::move(r));
    }
    h.FirstRow = first;
    h.EndRow = end;
    // Tells ReadRowTo that rows have no status byte and end at EndRow.
    h.Version = '-';
}

// Reads the signature, the field list and the parameter block (into Params) and leaves the
// stream at the first row; false for a legacy packet, which has no parameters.
bool ReadPacketHeader(TIn& in, TIMDHeader& h, TParams* params) {
    const Int64 start = in.Pos();
    in.Bytes(h.Signature, 4);
    h.Version = in.Get<char>();
    if (std::memcmp(h.Signature, kSignature, 4) != 0) {
        // The five bytes already taken belong to the legacy header's first two numbers, so reading
        // starts over from the packet's start.
        in.Stream()->SetPosition(start);
        ReadLegacyFields(in, h, start);
        in.Stream()->SetPosition(h.FirstRow);
        return false;
    }
    if (h.Version < '0' || h.Version > '2')
        DatabaseError(
            Format("Не поддерживаемая версия формата IMD: получено \"%s\", поддерживается: %s"_a,
                   {AnsiString(1, h.Version), AnsiString("0..2")}));
    ReadCurrentFields(in, h);
    // Read whether or not the caller wants parameters, because the first row begins right after
    // them.
    StmReadParams(in.Stream(), params);
    h.FirstRow = in.Pos();
    // The end of a current packet is unknown until kEnd is met; ReadRowTo then sets EndRow to the
    // position after that byte.
    h.EndRow = std::numeric_limits<Int64>::max();
    return true;
}

// Dates and times are checked here: the dataset refuses a bad one only when it is set,
// after the rows before it.
void CheckValue(const TIMDFieldRec& r, const char* v) {
    if (r.DataType != ftDate && r.DataType != ftTime && r.DataType != ftDateTime) return;
    // Time 0 and day DateDelta are valid in themselves, so for a date or a time alone just the
    // half loaded from the packet can fail the conversion.
    TTimeStamp ts{0, DateDelta};
    try {
        if (r.DataType == ftDate) {
            std::memcpy(&ts.Date, v, 4);
            if (ts.Date < 1 || ts.Date > MaxNativeDay) throw EConvertError("");
        } else if (r.DataType == ftTime) {
            std::memcpy(&ts.Time, v, 4);
        } else {
            double ms;
            std::memcpy(&ms, v, 8);
            ts = NativeMSecsToTimeStamp(ms);
        }
        TimeStampToDateTime(ts);
    } catch (const EConvertError&) {
        DatabaseError(DataError(Format("неверное значение поля \"%s\""_a, {r.Name})));
    }
}

// One row: Sink(i, value, at) gets each field's value in order, at being the stream
// position of the value (of a blob's count). Without KeepBlobs a blob's bytes are skipped
// and its value is empty. False when the rows end.
template <typename In, typename Sink>
bool ReadRowTo(In& in, TIMDHeader& h, bool keepBlobs, Sink&& sink) {
    // bits[0] takes the status and the bitmap starts at bits[1]. The stack buffer covers 63 bitmap
    // bytes, which is 504 fields; from 505 on the vector is used.
    const size_t n = h.Fields.size(), nb = (n + 7) / 8;
    Byte small[64] = {};
    std::vector<Byte> big;
    if (nb + 1 > sizeof small) big.assign(nb + 1, 0);
    Byte* const bits = big.empty() ? small : big.data();
    if (h.Version == '-') {
        // Legacy rows have no end mark, so the position decides. The bitmap must still fit before
        // EndRow.
        if (in.Pos() >= h.EndRow) return false;
        if (Int64(nb) > h.EndRow - in.Pos()) BadLegacy();
        in.Bytes(bits + 1, Integer(nb));
    } else {
        if (in.Left() <= 0) DatabaseError(DataError("неожиданный конец потока"_a));
        bits[0] = in.template Get<Byte>();
        if (bits[0] == kEnd) {
            h.EndRow = in.Pos();
            return false;
        }
        if (in.Left() < Int64(nb))
            DatabaseError(DataError(Format("ошибка чтения статуса: получено %d, ожидается %d"_a,
                                           {Integer(bits[0]), 255})));
        in.Bytes(bits + 1, Integer(nb));
        if (h.Version == '2' && bits[0] != kRowStatus)
            DatabaseError(DataError(Format("ошибка чтения статуса: получено %d, ожидается %d"_a,
                                           {Integer(bits[0]), 32})));
    }
    for (size_t i = 0; i < n; ++i) {
        // A clear bit means null: no bytes follow and the sink is not called, so it must start
        // from a state that already means null.
        if (!(bits[1 + i / 8] & (1 << (i % 8)))) continue;
        TIMDFieldRec& r = h.Fields[i];
        const Int64 at = in.Pos();
        if (IsBlobType(r.DataType)) {
            Int32 c = in.template Get<Int32>();
            if (c < 0 || c > in.Left())
                DatabaseError(DataError(Format("ошибка чтения поля \"%s\""_a, {r.Name})));
            if (keepBlobs) {
                sink(i, in.Text(c), at);
            } else {
                in.Skip(c);
                // Makes an empty value of whatever type In::Text answers, an AnsiString for TIn or
                // a string_view for TBlock.
                sink(i, decltype(in.Text(0))(), at);
            }
        } else if (r.DataType == ftString) {
            Int32 l = in.template Get<Int32>();
            // -1 stands for a repeat just in versions '1' and '2'; elsewhere it fails the range
            // test below. Size counts the terminator, so Size 11 allows lengths 0 to 10.
            const bool repeat = l == -1 && (h.Version == '1' || h.Version == '2');
            if (!repeat && (l < 0 || l >= r.Size))
                DatabaseError(DataError(Format(
                    "ошибка чтения строки\r\nпрочитанный размер: %d, допустимый размер: %d, поле: \"%s\"\r\nпозиция: %d"_a,
                    {Integer(l), r.Size - 1, r.Name, Integer(at)})));
            // The first row has no previous value: it repeats an empty text.
            if (!repeat) in.SetPrev(r, i, in.Text(l));
            sink(i, in.Prev(r, i), at);
        } else {
            auto v = in.Text(r.Size);
            CheckValue(r, v.data());
            sink(i, std::move(v), at);
        }
    }
    return true;
}

// The rows: per row one cell per packet field, at the end of cells; Place(value) answers
// where the value's bytes are kept. Answers the number of rows.
template <typename In, typename Place>
size_t ReadRows(In& in, TIMDHeader& h, std::vector<TCell>& cells, Place&& place) {
    const size_t n = h.Fields.size();
    size_t rows = 0;
    for (;;) {
        const size_t first = cells.size();
        // Adds n cells with At -1 before the row is read, so fields the sink is not called for
        // stay null. The cell of field i in row k is cells[k * n + i]. The cells added for the
        // attempt that finds the end are removed again.
        cells.resize(first + n);
        if (!ReadRowTo(in, h, true, [&](size_t i, auto&& v, Int64) {
                TCell& c = cells[first + i];
                c.At = place(v);
                c.Len = Int64(v.size());
            })) {
            cells.resize(first);
            return rows;
        }
        // With no fields the cells stay empty, so this count is the one trace of the rows.
        ++rows;
    }
}

// Expects the dataset to be in an edit state and size to be the value's full length. The fixed
// types take their byte count from the field, which Fits or FitsNew has matched to the packet
// beforehand.
void Store(TField* f, Integer type, const char* v, size_t size) {
    if (f->IsBlob()) {
        std::unique_ptr<TStream> bs(f->DataSet()->CreateBlobStream(f, bmWrite));
        if (size) bs->WriteBuffer(v, Integer(size));
    } else if (type == ftString) {
        f->SetAsString(AnsiString(v, size));
    } else if (type == ftBCD) {
        Int64 raw;
        // Copied because v may stand at any address in the rows' bytes, with no alignment for an
        // Int64.
        std::memcpy(&raw, v, 8);
        f->SetAsCurrency(Currency::FromRaw(raw));
    } else {
        f->SetData(v);
    }
}

// A packet field may go into f when the value keeps its meaning there: blobs into blobs,
// texts into text fields, currencies into numeric fields; other types need the same type
// and the same byte count.
bool Fits(const TIMDFieldRec& r, const TField* f) {
    const TFieldType ft = f->DataType();
    if (IsBlobType(r.DataType)) return f->IsBlob();
    if (r.DataType == ftString)
        return ft == ftString || ft == ftFixedChar || ft == ftWideString || f->IsBlob();
    if (r.DataType == ftBCD)
        return ft == ftBCD || ft == ftCurrency || ft == ftFloat || ft == ftInteger ||
               ft == ftSmallint || ft == ftLargeint || ft == ftWord;
    // SetData takes the bytes as they are, so type and byte count both have to match exactly.
    return Integer(ft) == r.DataType && f->DataSize() == r.Size;
}

// The Size of a field made for the packet field.
Integer NewFieldSize(const TIMDFieldRec& r) {
    // Turns the packet's byte count back into a field Size: a string of 11 bytes gives 10, a
    // VarBytes of 12 gives 10, a wide string of 42 gives 42 / 2 - 1 = 20.
    const TFieldType t = TFieldType(r.DataType);
    if (t == ftString) return r.Size - 1;
    if (t == ftBytes) return r.Size;
    if (t == ftVarBytes) return r.Size - 2;
    if (t == ftWideString) return r.Size / 2 - 1;
    if (t == ftBCD) return 4;  // a currency keeps four decimals
    return 0;
}

// A field made for the packet field takes its values as they are: its byte count must be
// the packet's.
bool FitsNew(const TIMDFieldRec& r) {
    const TFieldType t = TFieldType(r.DataType);
    if (IsBlobType(t) || t == ftString || t == ftBCD) return true;
    // The Size is worked out and turned into a byte count again, and both must agree. A VarBytes
    // of 1 byte gives Size -1 and is refused before NativeDataSize is asked.
    return NewFieldSize(r) >= 0 && NativeDataSize(t, NewFieldSize(r)) == r.Size;
}

TField* NewField(TDataSet* ds, const TIMDFieldRec& r, const AnsiString& name) {
    const TFieldType t = TFieldType(r.DataType);
    const Integer size = NewFieldSize(r);
    TFieldClass cls = ds->GetFieldClass(t);
    if (!cls) DatabaseError(DataError(Format("неверное описание поля \"%s\""_a, {r.Name})));
    // Adds the definition as well as the field, since a client dataset creates its storage from
    // these later in UnPackMappedData.
    ds->FieldDefs()->Add(name, t, size, false);
    TField* f = static_cast<TField*>(CreateComponent(cls, ds));
    try {
        f->SetFieldName(name);
        f->SetSize(size);
        f->SetDataSet(ds);
    } catch (...) {
        // A field that could not be set up is removed at once and does not linger among the
        // dataset's components.
        delete f;
        throw;
    }
    return f;
}

}  // namespace

// Writes the signature, version, field records, parameters, rows and end byte in one pass, without
// going back, and answers the number of rows written. The walk moves the dataset's cursor;
// controls are disabled meanwhile. With imdFlagLegacy everything after the setup is left to
// PackLegacy.
Integer PackMappedData(TDataSet* DataSet, TStream* Stream, const AnsiString& Map, Word Flags) {
    const AnsiString who = "PackMappedData: ";
    if (!DataSet) DatabaseError(who + "Передан пустой (nil) набор данных"_a);
    if (!Stream) DatabaseError(who + "Передан пустой (nil) поток с данными"_a);
    std::unique_ptr<TStringList> map = CommaMap(Map);
    DataSet->DisableControls();
    TDataSetNotifyEvent calc = DataSet->OnCalcFields;
    if (Flags & imdFlagNoCalc) DataSet->OnCalcFields = nullptr;
    // Puts the handler back before the controls come on again, also when a write or a field
    // raises.
    TScopeExit restore([&] {
        if (Flags & imdFlagNoCalc) DataSet->OnCalcFields = calc;
        DataSet->EnableControls();
    });
    if (Flags & imdFlagLegacy) return PackLegacy(DataSet, Stream, map.get());

    std::vector<AnsiString> names;
    std::vector<TOut> out = OutFields(DataSet, map.get(), Flags, names);
    if (out.size() > 0xFFFF) DatabaseError(SInvalidFieldSize);
    // imdFlagV2 wins when both version flags are set. Versions '1' and '2' both allow repeated
    // texts.
    const char version = (Flags & imdFlagV2) ? '2' : (Flags & imdFlagV1) ? '1' : '0';
    const bool repeats = version != '0';
    Stream->WriteBuffer(kSignature, 4);
    Put<char>(Stream, version);
    Put<Word>(Stream, Word(out.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        Word attrs = 0;
        if (Flags & imdFlagAttrs) attrs = FieldGetAttr(out[i].Field);
        // Marks the column in its attributes, but ReadRowTo goes by the version and not by this
        // bit.
        if ((Flags & imdFlagV1) && out[i].DataType == ftString) attrs |= kAttrRepeats;
        Put<Byte>(Stream, Byte(out[i].DataType));
        Put<Word>(Stream, attrs);
        Put<Int32>(Stream, out[i].Size);
        if (names[i].size() > 255) DatabaseError(SInvalidFieldSize);
        Put<Byte>(Stream, Byte(names[i].size()));
        PutBytes(Stream, names[i]);
    }
    TParams* params = nullptr;
    if (Flags & imdFlagParams) {
        TDSUtil* u = DsUtil(DataSet->ClassType());
        if (u) params = u->GetParams(DataSet);
    }
    // Called even with no parameters, because the reader expects the block in every current
    // packet.
    StmWriteParams(params, Stream);
    Integer rows = 0;
    if (DataSet->Active()) {
        const size_t nb = (out.size() + 7) / 8;
        TRowBuf row;
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            // The status and the bitmap first; a value's bit is set once it is known.
            row.Clear();
            // head is good just until AppendValue grows the row and perhaps moves it, so the bits
            // below are set through a fresh row.Data().
            char* head = row.Grow(1 + nb);
            head[0] = char(kRowStatus);
            std::memset(head + 1, 0, nb);
            for (size_t i = 0; i < out.size(); ++i)
                if (AppendValue(out[i], repeats, row)) row.Data()[1 + i / 8] |= char(1 << (i % 8));
            Stream->WriteBuffer(row.Data(), Integer(row.Size()));
            ++rows;
        }
    }
    // Written for a closed dataset too: the reader then meets the end where the first row would
    // be.
    Put<Byte>(Stream, kEnd);
    return rows;
}

Integer PackData(TDataSet* DataSet, TStream* Stream) {
    return PackMappedData(DataSet, Stream, "", 11);
}

// Works in three stages: read the whole packet, compare its fields with the dataset, then change
// the dataset. Errors in the first two leave the dataset's rows and fields untouched. Keep new
// checks above BeginBatch for that reason.
void UnPackMappedData(TStream* Stream, TDataSet* DataSet, Word Flags, const AnsiString& Map) {
    const AnsiString who = "UnPackMappedData: ";
    if (!Stream) DatabaseError(who + "Передан пустой (nil) поток с данными"_a);
    if (!DataSet) DatabaseError(who + "Передан пустой (nil) набор данных"_a);
    TIn in(Stream);
    if (in.Left() < 9) DatabaseError(who + "В потоке не достаточно места для заголовка"_a);
    std::unique_ptr<TStringList> map = CommaMap(Map);

    // The whole packet is read first: a damaged one changes nothing.
    TIMDHeader h;
    // The packet's parameters go to a local list first and reach the dataset after all checks, if
    // they are wanted.
    h.Flags = Flags;
    TParams read;
    const bool hasParams = ReadPacketHeader(in, h, &read);
    // The values are kept as places in Bytes, a copy of the rows' bytes that the dataset's
    // handlers cannot change. A memory stream's rows are read from its memory.
    AnsiString bytes;
    std::vector<TCell> cells;
    size_t rowCount = 0;
    auto* ms = dynamic_cast<TCustomMemoryStream*>(Stream);
    if (ms && ms->Memory()) {
        const Int64 start = in.Pos(), size = Stream->Size();
        // A position beyond the end is clamped, and the block is then empty rather than of
        // negative length.
        const char* mem =
            static_cast<const char*>(ms->Memory()) + std::clamp<Int64>(start, 0, size);
        TBlock block(mem, std::max<Int64>(size - start, 0), start, h.Fields.size());
        try {
            // Each cell keeps an offset from mem. A repeated text is a view of its earlier bytes,
            // so its cell names that same place and nothing is stored twice. The stream branch
            // below appends a repeated text again.
            rowCount = ReadRows(block, h, cells, [&](std::string_view v) {
                // A repeat in the first row is an empty text with no bytes.
                return v.data() ? Int64(v.data() - mem) : Int64(0);
            });
        } catch (...) {
            // The block never moves the stream, so its position is set by hand, here and after
            // success, to where reading stopped.
            Stream->SetPosition(start + block.Used());
            throw;
        }
        Stream->SetPosition(start + block.Used());
        // Copies from mem on, so the offsets taken above hold unchanged in bytes.
        bytes.assign(mem, size_t(block.Used()));
    } else {
        rowCount = ReadRows(in, h, cells, [&](const AnsiString& v) {
            const Int64 at = Int64(bytes.size());
            bytes += v;
            return at;
        });
    }
    // bytes must not change from here on, or base and every cell offset would point at stale
    // memory.
    const char* const base = bytes.data();

    // A dataset without fields has nothing to match against, so fields are made from the packet
    // even when the caller did not ask.
    if (DataSet->Fields()->Count() == 0) Flags |= imdFlagRecreate;
    std::vector<AnsiString> names;
    for (const TIMDFieldRec& r : h.Fields) names.push_back(SeekMap(map.get(), r.Name, ""));
    if (Flags & imdFlagRecreate) {
        // Tested for all fields before the dataset is closed below, since NewField would find a
        // mismatch too late.
        for (size_t i = 0; i < h.Fields.size(); ++i)
            if (!names[i].empty() && !FitsNew(h.Fields[i]))
                DatabaseError(
                    DataError(Format("неверное описание поля \"%s\""_a, {h.Fields[i].Name})));
    } else {
        for (size_t i = 0; i < h.Fields.size(); ++i) {
            if (names[i].empty()) continue;
            TField* f = DataSet->FindField(names[i]);
            if (!f) {
                // Field stays null for a skipped column, and the row loop passes over its values.
                if (Flags & imdFlagSkipMissing) continue;
                DatabaseErrorFmt(SFieldNotFound, {names[i]}, DataSet);
            }
            if (!Fits(h.Fields[i], f))
                DatabaseError(DataError(
                    Format("поле \"%s\" пакета не подходит по типу или размеру полю \"%s\""_a,
                           {h.Fields[i].Name, f->FieldName()})));
            h.Fields[i].Field = f;
        }
    }

    TDSUtil* util = DsUtil(DataSet->ClassType());
    Variant batch;
    if (util) batch = util->BeginBatch(DataSet, true);
    // Ends the batch on every way out, including a failure while rows are being stored.
    TScopeExit endBatch([&] {
        if (util) util->EndBatch(DataSet, batch);
    });
    if (Flags & imdFlagRecreate) {
        DataSet->Close();
        DataSet->FieldDefs()->Clear();
        DataSet->Fields()->Clear();
        for (size_t i = 0; i < h.Fields.size(); ++i)
            if (!names[i].empty()) {
                TField* f = NewField(DataSet, h.Fields[i], names[i]);
                h.Fields[i].Field = f;
            }
    }
    // Comes before the dataset is opened, so opening already sees the packet's parameters.
    if (hasParams && (Flags & imdFlagParams) && util) {
        if (TParams* p = util->GetParams(DataSet)) p->Assign(&read);
    }
    if (!DataSet->Active()) {
        // A client dataset without a provider holds its rows itself.
        if (auto* cds = dynamic_cast<TClientDataSet*>(DataSet); cds && cds->ProviderName().empty())
            cds->CreateDataSet();
        else
            DataSet->Open();
    }
    const size_t n = h.Fields.size();
    for (size_t k = 0; k < rowCount; ++k) {
        // The n cells of row k start at k * n: with 3 fields, row 2 begins at cell 6.
        const TCell* row = cells.data() + k * n;
        DataSet->Append();
        try {
            for (size_t i = 0; i < n; ++i)
                if (h.Fields[i].Field && row[i].At >= 0)
                    Store(h.Fields[i].Field, h.Fields[i].DataType, base + row[i].At,
                          size_t(row[i].Len));
            DataSet->Post();
        } catch (...) {
            // Drops the row that failed and leaves the insert state; rows posted earlier stay in
            // the dataset.
            DataSet->Cancel();
            throw;
        }
    }
    // The packet's attributes go on once the rows are in: a read-only or required field
    // would refuse them.
    if ((Flags & imdFlagRecreate) && (Flags & imdFlagAttrs))
        for (const TIMDFieldRec& r : h.Fields)
            if (r.Field) FieldSetAttr(r.Field, Byte(r.Attributes & 0xFF));
}

void UnPackMappedData(TStream* Stream, TDataSet* DataSet, bool Recreate, const AnsiString& Map) {
    UnPackMappedData(Stream, DataSet, Word(imdFlagParams | (Recreate ? imdFlagRecreate : 0)), Map);
}

void UnpackData(TStream* Stream, TDataSet* DataSet, bool Recreate) {
    UnPackMappedData(Stream, DataSet, Recreate, "");
}

// Reads the caller's memory without copying it. Keep can hold the owner of that memory for the
// stream's lifetime; without it, the caller must keep the memory until the stream is gone.
TSharedStream::TSharedStream(const void* Memory, Integer Size, Integer Position,
                             std::shared_ptr<const void> Keep)
    : Keep_(std::move(Keep)) {
    SetPointer(const_cast<void*>(Memory), Memory && Size > 0 ? Size : 0);
    SetPosition(Position);
}

// Takes nothing and answers 0, which is what lets the constructor cast const away from the
// caller's memory.
Integer TSharedStream::Write(const void* buffer, Integer count) {
    (void)buffer;
    (void)count;
    return 0;
}

// ---- TTransporter ---------------------------------------------------------------------------

namespace {

// Limits one unpacked row to 67,108,864 bytes, so the sum of slots in InternalOpen still fits an
// Integer.
constexpr Integer kMaxRowBuffer = 1 << 26;

TIMDRec* RecOf(char* Buffer) {
    return reinterpret_cast<TIMDRec*>(Buffer);
}

// A blob's slot holds the stream position of its count, not its bytes. Other slots take at least 8
// bytes, and one more byte after each slot tells whether there is a value.
Integer SlotSize(const TIMDFieldRec& r) {
    return IsBlobType(r.DataType) ? Integer(sizeof(Int64)) : std::max(r.Size, 8);
}

}  // namespace

TTransporter::TTransporter(TComponent* AOwner) : TDataSet(AOwner), Params_(new TParams()) {}

TTransporter::TTransporter(TComponent* AOwner, TStream* Stream, bool Owns) : TTransporter(AOwner) {
    // The delegated constructor has finished by now, so if opening raises, the destructor still
    // runs and frees the parameters and an owned stream.
    OpenStream(Stream, Owns);
}

TTransporter::TTransporter(TComponent* AOwner, const ComPtr<IStream>& Stream)
    : TTransporter(AOwner) {
    // The wrapper is made here and so is owned. A null interface passes on a null stream, for
    // which InternalOpen raises.
    OpenStream(Stream ? new TAxStream(Stream) : nullptr, true);
}

TTransporter::~TTransporter() {
    Destroying();
    // Closed here while the object is still a TTransporter; from the base destructor the virtual
    // InternalClose would no longer be reached.
    Close();
    FreeStream();
    delete Params_;
}

// Resets both members so that it can be called again: InternalClose, OpenStream and the destructor
// all do.
void TTransporter::FreeStream() {
    if (OwnsStream_) delete Stream_;
    Stream_ = nullptr;
    OwnsStream_ = false;
}

void TTransporter::OpenStream(TStream* Stream, bool Owns) {
    // Closing and freeing come before the new stream is stored, because InternalClose frees
    // whatever Stream_ holds at that moment.
    Close();
    FreeStream();
    Stream_ = Stream;
    OwnsStream_ = Owns && Stream;
    Open();
}

void TTransporter::SetParams(const TParams* Params) {
    if (!Params)
        Params_->Clear();
    else
        Params_->Assign(Params);
}

TFieldClass TTransporter::GetFieldClass(TFieldType FieldType) const {
    switch (FieldType) {
        case ftString:
            return TLongStringField::StaticClass();
        case ftBoolean:
            return TBoolField::StaticClass();
        case ftBCD:
            return TCurrField::StaticClass();
        default:
            return TDataSet::GetFieldClass(FieldType);
    }
}

void TTransporter::InternalInitFieldDefs() {
    FieldDefs()->Clear();
    // The definitions follow the packet's order, which GetFieldData relies on when it takes field
    // number n as Header_.Fields[n - 1].
    for (const TIMDFieldRec& r : Header_.Fields) {
        FieldDefs()->Add(r.Name, TFieldType(r.DataType), NewFieldSize(r), false);
        TFieldDef* d = FieldDefs()->Items(FieldDefs()->Count() - 1);
        TFieldAttributes a;
        if (r.Attributes & fatReadOnly) a << faReadonly;
        if (r.Attributes & fatFixed) a << faFixed;
        d->SetAttributes(a);
    }
}

// Reads just the header and lays out the row buffer; rows stay in the stream and are read when
// asked for. The layout must be known before any record buffer is allocated, as AllocRecordBuffer
// uses RowSize_.
void TTransporter::InternalOpen() {
    if (!Stream_) DatabaseError("Передан пустой (nil) поток с данными"_a, this);
    Header_ = TIMDHeader();
    Offsets_.clear();
    RowSize_ = 0;
    TIn in(Stream_);
    // Too few bytes for a header open as a dataset without fields, where UnPackMappedData raises.
    if (in.Left() < 9) {
        Params_->Clear();
    } else {
        TParams read;
        if (ReadPacketHeader(in, Header_, &read))
            Params_->Assign(&read);
        else
            Params_->Clear();
        Int64 size = 0;
        for (const TIMDFieldRec& r : Header_.Fields) {
            if (!FitsNew(r))
                DatabaseError(DataError(Format("неверное описание поля \"%s\""_a, {r.Name})));
            Offsets_.push_back(Integer(size));
            // An integer of 4 bytes at offset 0 takes 8 + 1 = 9, a string of Size 11 at offset 9
            // takes 11 + 1 = 12, and the row is 21 bytes.
            size += SlotSize(r) + 1;
            if (size > kMaxRowBuffer)
                DatabaseError(DataError(Format("неверное описание поля \"%s\""_a, {r.Name})));
        }
        RowSize_ = Integer(size);
    }
    InternalInitFieldDefs();
    DestroyFields();
    CreateFields();
    BindFields(true);
    Cur_ = Header_.FirstRow;
    Prev_ = Next_ = -1;
    // -1 means that the texts kept for repeats belong to no known position, so the first read
    // starts them afresh.
    ReadEnd_ = -1;
    Status_ = Empty() ? ssEmpty : ssBof;
    Open_ = true;
}

void TTransporter::InternalClose() {
    BindFields(false);
    DestroyFields();
    Header_ = TIMDHeader();
    Offsets_.clear();
    RowSize_ = 0;
    Open_ = false;
    // The stream goes with the close. Opening again needs a new one through OpenStream, or
    // InternalOpen raises.
    FreeStream();
}

void TTransporter::InternalHandleException() {}

char* TTransporter::AllocRecordBuffer() {
    // One block holds the TIMDRec and the row right behind it. Row points into the same block, so
    // one delete[] frees both, and the buffer must not be copied as bare bytes without setting Row
    // anew.
    const size_t size = sizeof(TIMDRec) + size_t(RowSize_);
    char* b = new char[size];
    std::memset(b, 0, size);
    TIMDRec* r = RecOf(b);
    r->Prev = r->Next = -1;
    r->Row = b + sizeof(TIMDRec);
    return b;
}

void TTransporter::FreeRecordBuffer(char*& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
}

// Reads the row that starts at Pos into Row, or just passes over it when Row is null, and leaves
// the start of the following row in Next_. False means that the rows end at Pos.
bool TTransporter::ReadRowAt(Int64 Pos, char* Row) {
    const bool repeats = Header_.Version == '1' || Header_.Version == '2';
    if (repeats && Pos != ReadEnd_) {
        // The repeat values belong to the rows before Pos: walk to it from the first row.
        for (TIMDFieldRec& r : Header_.Fields) r.Prev.clear();
        ReadEnd_ = Header_.FirstRow;
        // Each inner call has Pos equal to ReadEnd_, so it reads one row and walks no further.
        // Reading forward never gets here; any jump costs a walk from the first row.
        while (ReadEnd_ < Pos)
            if (!ReadRowAt(ReadEnd_, nullptr)) return false;
        if (ReadEnd_ != Pos) DatabaseError(DataError("неверная позиция строки"_a));
    }
    Stream_->SetPosition(Pos);
    TIn in(Stream_);
    // Zero in the byte after a slot means null, so fields the row does not mention need no further
    // work.
    if (Row) std::memset(Row, 0, size_t(RowSize_));
    const bool read = ReadRowTo(in, Header_, false, [&](size_t i, AnsiString&& v, Int64 at) {
        if (!Row) return;
        const TIMDFieldRec& r = Header_.Fields[i];
        char* slot = Row + Offsets_[i];
        if (IsBlobType(r.DataType))
            std::memcpy(slot, &at, sizeof at);
        else
            std::memcpy(slot, v.data(), std::min(v.size(), size_t(SlotSize(r))));
        slot[SlotSize(r)] = 1;
    });
    // The repeat texts are now right for the row that starts here. After the end they are treated
    // as unknown, so the next read walks again.
    ReadEnd_ = read ? in.Pos() : -1;
    if (read) Next_ = in.Pos();
    return read;
}

// A null Rec moves over the row without storing it. Otherwise the record also keeps the three
// positions, from which InternalSetToRecord can return to it without reading.
bool TTransporter::ReadCurRecord(TIMDRec* Rec) {
    if (Cur_ >= Header_.EndRow) {
        Next_ = -1;
        return false;
    }
    if (Rec) {
        Rec->Prev = Prev_;
        Rec->Pos = Cur_;
    }
    if (!ReadRowAt(Cur_, Rec ? Rec->Row : nullptr)) {
        // Past the last row nothing follows: a later read forward stays at the end, and the
        // row before is still the last one.
        Next_ = -1;
        return false;
    }
    if (Rec) Rec->Next = Next_;
    return true;
}

void TTransporter::ReadNextRecord(TIMDRec* Rec) {
    if (Empty()) {
        Status_ = ssEmpty;
        return;
    }
    // After InternalFirst, Next_ is -1, so the first call reads Cur_ itself. With rows at 100 and
    // 120, that call delivers 100 and sets Next_ to 120; the next one moves Prev_ to 100 and Cur_
    // to 120.
    if (Next_ >= 0) {
        Prev_ = Cur_;
        Cur_ = Next_;
    }
    Status_ = ReadCurRecord(Rec) ? ssCurrent : ssEof;
}

void TTransporter::ReadPrevRecord(TIMDRec* Rec) {
    if (Empty()) {
        Status_ = ssEmpty;
        return;
    }
    if (Prev_ < 0 || Prev_ < Header_.FirstRow) {
        Status_ = ssBof;
        return;
    }
    // Rows differ in length and hold no link back, so the row before the target is found by
    // walking from the first one. The loop ends with Cur_ at the target and Prev_ one row earlier,
    // or -1 when the target is the first row, and the next step back then reports the beginning.
    const Int64 target = Prev_;
    Prev_ = Next_ = -1;
    Cur_ = Header_.FirstRow;
    while (Cur_ < target) {
        if (!ReadCurRecord(nullptr)) break;
        Prev_ = Cur_;
        Cur_ = Next_;
    }
    if (Cur_ == target && ReadCurRecord(Rec)) {
        Status_ = ssCurrent;
        return;
    }
    InternalFirst();
}

// Buffer must come from AllocRecordBuffer. The two moving modes translate Status_ into the result,
// while gmCurrent reads the row at Cur_ again and raises for a missing one just when DoCheck is
// set.
TGetResult TTransporter::GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) {
    TIMDRec* rec = RecOf(Buffer);
    switch (GetMode) {
        case gmNext:
            ReadNextRecord(rec);
            return Status_ == ssEof || Status_ == ssEmpty ? grEOF : grOK;
        case gmPrior:
            ReadPrevRecord(rec);
            return Status_ == ssBof || Status_ == ssEmpty ? grBOF : grOK;
        case gmCurrent:
            if (!Empty() && ReadCurRecord(rec)) return grOK;
            if (DoCheck) DatabaseError(SRecordNotFound, this);
            return grError;
    }
    return grError;
}

void TTransporter::InternalFirst() {
    // With Next_ at -1 the next forward read delivers the first row instead of stepping past it.
    Prev_ = Next_ = -1;
    Cur_ = Header_.FirstRow;
    Status_ = ssBof;
}

void TTransporter::InternalLast() {
    // The last row can be found just by reading up to the end. The walk leaves Prev_ on it, so a
    // following gmPrior delivers it.
    do ReadNextRecord(nullptr);
    while (Status_ == ssCurrent);
    Status_ = ssEof;
}

void TTransporter::InternalSetToRecord(char* Buffer) {
    const TIMDRec* rec = RecOf(Buffer);
    Prev_ = rec->Prev;
    Cur_ = rec->Pos;
    Next_ = rec->Next;
    Status_ = ssCurrent;
}

char* TTransporter::ActiveRec() const {
    // While calculated fields are worked out, values come from the row being calculated, which
    // need not be the active one.
    if (State() == dsCalcFields) return CalcBuffer();
    if (!Active() || IsEmpty()) return nullptr;
    return ActiveBuffer();
}

bool TTransporter::GetFieldData(TField* Field, void* Buffer) const {
    const Integer no = Field->FieldNo();
    // Field numbers start at 1; a field without a packet column falls outside the range and reads
    // as null.
    if (no < 1 || size_t(no) > Header_.Fields.size() || Empty()) return false;
    char* b = ActiveRec();
    if (!b) return false;
    const TIMDFieldRec& r = Header_.Fields[size_t(no - 1)];
    const char* slot = RecOf(b)->Row + Offsets_[size_t(no - 1)];
    if (!slot[SlotSize(r)]) return false;
    // A null Buffer asks just whether there is a value. For a blob the 8-byte stream position is
    // copied, otherwise the packet's Size, which can be less than the slot.
    if (Buffer) std::memcpy(Buffer, slot, size_t(IsBlobType(r.DataType) ? SlotSize(r) : r.Size));
    return true;
}

// A BCD field of 8 bytes holds a raw Currency on both sides, so its bytes pass unchanged. Other
// types take the base class's conversion.
void TTransporter::DataConvert(const TField* Field, const void* Source, void* Dest,
                               bool ToNative) const {
    if (Field->DataType() == ftBCD && Field->DataSize() == 8) {
        std::memcpy(Dest, Source, 8);
        return;
    }
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

// Answers a separate copy of the blob that the caller must free, whatever the mode; writing to it
// does not reach the packet. A null field or value gives an empty stream.
TStream* TTransporter::CreateBlobStream(TField* Field, TBlobStreamMode) {
    auto* out = new TMemoryStream();
    try {
        Int64 at = 0;
        if (Field && Field->IsBlob() && GetFieldData(Field, &at)) {
            const Int64 saved = Stream_->Position();
            // Puts the position back also when the count is damaged and the read raises.
            TScopeExit restore([&] { Stream_->SetPosition(saved); });
            Stream_->SetPosition(at);
            TIn in(Stream_);
            Int32 c = in.Get<Int32>();
            if (c < 0 || c > in.Left())
                DatabaseError(
                    DataError(Format("ошибка чтения поля \"%s\""_a, {Field->FieldName()})));
            AnsiString bytes = in.Text(c);
            if (!bytes.empty()) out->WriteBuffer(bytes.data(), Integer(bytes.size()));
        }
        out->SetPosition(0);
    } catch (...) {
        delete out;
        throw;
    }
    return out;
}
