// The parameter stream: the binary form of a TParams that query managers send across COM
// and that IMD packets carry as their parameter block. Little-endian, nothing padded:
//
//   Count      u16    number of parameters that follow (the writer refuses 65 536 or more)
//   then per parameter, in collection order:
//   DataType   u8     TFieldType ordinal (the type the value implies for ftUnknown)
//   ParamType  u8     TParamType ordinal
//   Size       i32    value bytes that follow; 0 (or below) = null, no value bytes
//   Name       u8 L, then L bytes (a short string record)
//   Value      Size bytes, by DataType:
//     ftBlob, ftGraphic, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftOraBlob
//                     the raw bytes (an IStream value: the whole stream's content)
//     ftString, ftMemo, ftFixedChar
//                     the text's bytes and one NUL (Size = length + 1)
//     every other     the parameter's binary form (TParam::GetData): ftSmallint i16,
//                     ftWord u16, ftInteger/ftAutoInc i32, ftBoolean i16 (0 / -1),
//                     ftFloat/ftCurrency f64, ftDate i32 day number (01.01.0001 = 1),
//                     ftTime i32 ms since midnight, ftDateTime f64 day number * 86 400 000
//                     + ms, ftBCD the 34-byte TBcd, ftBytes/ftVarBytes the bytes
//   A reader also takes an 8-byte ftBCD value as a Currency (int64 amount * 10 000).
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/zvStm.h"
#include "core/zvUtilsStm.h"
#include "data/zvDBUtils.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

constexpr Integer kMaxParams = 65535;

bool IsText(TFieldType t) {
    return t == ftString || t == ftMemo || t == ftFixedChar;
}

[[noreturn]] void Damaged() {
    throw EReadError(SReadError);
}

void WriteSize(TStream* Stream, Int64 Size) {
    if (Size > std::numeric_limits<Integer>::max()) throw EWriteError(SWriteError);
    Integer n = Integer(Size);
    Stream->WriteBuffer(&n, 4);
}

// An IStream held by a blob value, or nil.
ComPtr<IStream> StreamOf(const Variant& v) {
    const TVarType t = v.VType();
    if (t != varUnknown && t != varDispatch) return nullptr;
    return QueryTo<IStream>(v.AsUnknown());
}

void WriteParam(TStream* Stream, const TParam* p) {
    const TFieldType t = p->EffectiveType();
    const Byte head[2] = {Byte(t), Byte(p->ParamType())};
    Stream->WriteBuffer(head, 2);
    if (p->IsNull()) {
        WriteSize(Stream, 0);
        StmWriteShortString(Stream, p->Name());
        return;
    }
    if (IsRawBlobType(t)) {
        if (ComPtr<IStream> is = StreamOf(p->Value())) {
            TAxStream source(is);
            const Int64 start = source.Position();
            TScopeExit restore([&] { source.SetPosition(start); });
            const Int64 size = source.Size();
            WriteSize(Stream, size);
            StmWriteShortString(Stream, p->Name());
            source.SetPosition(0);
            if (size > 0) Stream->CopyFrom(&source, size);
            return;
        }
        const AnsiString bytes = p->AsString();
        WriteSize(Stream, Int64(bytes.size()));
        StmWriteShortString(Stream, p->Name());
        Stream->WriteBuffer(bytes.data(), Integer(bytes.size()));
        return;
    }
    if (IsText(t)) {
        const AnsiString text = p->AsString();
        WriteSize(Stream, Int64(text.size()) + 1);
        StmWriteShortString(Stream, p->Name());
        Stream->WriteBuffer(text.c_str(), Integer(text.size()) + 1);
        return;
    }
    const Integer size = p->GetDataSize();
    std::vector<char> buffer(size_t(size > 0 ? size : 0));
    if (size > 0) p->GetData(buffer.data());
    WriteSize(Stream, size);
    StmWriteShortString(Stream, p->Name());
    if (size > 0) Stream->WriteBuffer(buffer.data(), size);
}

// Reads the parameters into Into (empty); raises at the first damage.
void ReadParams(TStream* Stream, TParams* Into) {
    if (StmAvail(Stream) < 2) return;
    uint16_t count;
    Stream->ReadBuffer(&count, 2);
    std::vector<char> buffer(sizeof(TBcd));
    for (Integer i = 0; i < Integer(count); ++i) {
        Byte head[6];
        Stream->ReadBuffer(head, 6);
        if (head[0] >= FieldTypeCount || head[1] > ptResult) Damaged();
        Integer size;
        std::memcpy(&size, head + 2, 4);
        Byte len;
        Stream->ReadBuffer(&len, 1);
        if (StmAvail(Stream) < len) Damaged();
        AnsiString name(len, '\0');
        Stream->ReadBuffer(name.data(), len);
        TParam* p = Into->CreateParam(TFieldType(head[0]), name, TParamType(head[1]));
        if (size <= 0) continue;
        if (StmAvail(Stream) < size) Damaged();
        if (IsRawBlobType(p->DataType())) {
            AnsiString bytes(size_t(size), '\0');
            Stream->ReadBuffer(bytes.data(), size);
            p->SetValue(Variant(std::move(bytes)));
            continue;
        }
        if (size_t(size) > buffer.size()) buffer.resize(size_t(size));
        Stream->ReadBuffer(buffer.data(), size);
        SetParamData(p, buffer.data(), size);
    }
}

}  // namespace

TStream* StmWriteParams(const TParams* Params, TStream* Stream) {
    const Integer count = Params ? Params->Count() : 0;
    if (count > kMaxParams) throw EWriteError(SWriteError);
    // A name is a short string: one longer than 255 bytes would be cut. Refused before
    // anything is written.
    for (Integer i = 0; i < count; ++i)
        if (Params->Items(i)->Name().size() > 255) throw EWriteError(SWriteError);
    std::unique_ptr<TStream> made;
    if (!Stream) {
        made = std::make_unique<TMemoryStream>();
        Stream = made.get();
    }
    const uint16_t n = uint16_t(count);
    Stream->WriteBuffer(&n, 2);
    for (Integer i = 0; i < count; ++i) WriteParam(Stream, Params->Items(i));
    made.release();
    return Stream;
}

TParams* StmReadParams(TStream* Stream, TParams* Params) {
    std::unique_ptr<TParams> made;
    TParams* target = Params;
    if (!target) {
        made = std::make_unique<TParams>();
        target = made.get();
    }
    TParams read;
    if (Stream) ReadParams(Stream, &read);
    target->BeginUpdate();
    TScopeExit end([&] { target->EndUpdate(); });
    target->Clear();
    while (read.Count() > 0) read.Items(0)->SetCollection(target);
    made.release();
    return target;
}
