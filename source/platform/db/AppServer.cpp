/*
 * Carries packets and parameters between a client dataset and its server within one process.
 * PacketVariant wraps a packet as an interface reference and PacketOf finds the same object again
 * through QueryInterface, so no rows are copied on the way. PackageParams turns a parameter
 * collection into nested four-item arrays, and UnpackParams writes such arrays back into a
 * collection. The unpacking and the owner data functions read nested arrays in place through
 * VariantElements and fall back on VarArrayGet for the layouts it answers with nullptr.
 */
#include "platform/db/AppServer.h"

#include <cstring>

#include "platform/db/Params.h"
#include "platform/rtl/Locale.h"

// Both ids answer with the IDataPacket base, so a request for IUnknown and one for IDataPacket get
// the same pointer, with a reference added for the caller.
bool TPacket::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IUnknown::IID() || IID == IDataPacket::IID()) {
        IDataPacket* p = this;
        p->AddRef();
        *Obj = p;
        return true;
    }
    return TInterfacedObject::GetInterface(IID, Obj);
}

Integer TPacket::FieldIndex(const AnsiString& Name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (AnsiCompareText(Fields[i].Name, Name) == 0) return Integer(i);
    return -1;
}

// The cast goes by way of IDataPacket, so the IUnknown stored is the one GetInterface answers
// with.
Variant PacketVariant(TPacket* Packet) {
    ComPtr<IDataPacket> p(static_cast<IDataPacket*>(Packet));
    return Variant(static_cast<IUnknown*>(p.Get()));
}

// The result is borrowed: it lasts only as long as Data or another reference holds the packet. The
// type test comes first, so Null or a string gives nullptr without AsUnknown being asked.
TPacket* PacketOf(const Variant& Data, TPacketKind Kind) {
    if (VarType(Data) != varUnknown && VarType(Data) != varDispatch) return nullptr;
    IUnknown* u = Data.AsUnknown();
    if (!u) return nullptr;
    IDataPacket* p = nullptr;
    if (u->QueryInterface(IDataPacket::IID(), reinterpret_cast<void**>(&p)) != S_OK || !p)
        return nullptr;
    TPacket& packet = p->Packet();
    p->Release();  // the Variant keeps the packet alive
    return packet.Kind == Kind ? &packet : nullptr;
}

namespace {

Variant BytesOf(const AnsiString& s) {
    // Three bytes give the bounds 0 to 2; an empty string gives 0 to -1, an array without
    // elements, whose data is then not locked.
    Variant a = VarArrayCreate({0, Integer(s.size()) - 1}, varByte);
    if (!s.empty()) {
        void* p = VarArrayLock(a);
        std::memcpy(p, s.data(), s.size());
        VarArrayUnlock(a);
    }
    return a;
}

// Accepts any low bound. Byte elements are copied as one block, other element types give one char
// per item, and an array of several dimensions gives an empty string.
AnsiString StringOfBytes(const Variant& a) {
    if (VarArrayDimCount(a) != 1) return AnsiString();
    Integer lo = VarArrayLowBound(a, 1), hi = VarArrayHighBound(a, 1);
    AnsiString s;
    if ((VarType(a) & varTypeMask) == varByte) {
        s.resize(size_t(hi - lo + 1));
        if (!s.empty()) {
            const void* p = VarArrayLock(a);
            std::memcpy(s.data(), p, s.size());
            VarArrayUnlock(a);
        }
        return s;
    }
    for (Integer i = lo; i <= hi; ++i) s += char(VarArrayGet(a, {i}).AsInteger());
    return s;
}

// Here i counts from 0 whatever the low bound is: with bounds 1 to 4, i = 0 reads index 1.
Variant Element(const Variant& a, Integer i) {
    Integer lo = VarArrayLowBound(a, 1);
    return VarArrayGet(a, {lo + i});
}

}  // namespace

Variant PackageParams(const TParams* Params, TSet<TParamType> Types) {
    auto taken = [&](const TParam* p) { return Types.Empty() || Types.Contains(p->ParamType()); };
    Integer count = 0;
    if (Params)
        for (Integer i = 0; i < Params->Count(); ++i) count += taken(Params->Items(i)) ? 1 : 0;
    // A nil Params also ends here with a count of 0, so the second loop may use Params without a
    // test. That loop applies the same filter, which keeps items within the count allocated.
    if (count == 0) return Null;
    Variant* items = nullptr;
    Variant r = VariantArray(count, items);
    for (Integer i = 0; i < Params->Count(); ++i) {
        const TParam* p = Params->Items(i);
        if (!taken(p)) continue;
        Variant v = p->Value();
        if (IsBlobType(p->DataType()) && VarType(v) == varString) v = BytesOf(v.AsString());
        *items++ = ParamPacketItem(p->Name(), std::move(v), p->DataType(), p->ParamType());
    }
    return r;
}

// Elements take effect one after another: when a malformed one raises, the parameters before it
// are already updated.
void UnpackParams(const Variant& Source, TParams* Dest) {
    if (!Dest || !VarIsArray(Source) || VarArrayDimCount(Source) != 1) return;
    Integer n = VarArrayHighBound(Source, 1) - VarArrayLowBound(Source, 1) + 1;
    Integer inPlace = 0;
    const Variant* items = VariantElements(Source, inPlace);
    for (Integer i = 0; i < n; ++i) {
        Variant held;
        // held owns the copy when the element can't be read in place, so it must live as long as
        // e.
        const Variant& e = items ? items[i] : (held = Element(Source, i));
        if (!VarIsArray(e) || VarArrayDimCount(e) != 1 ||
            VarArrayHighBound(e, 1) - VarArrayLowBound(e, 1) + 1 < 4)
            DatabaseError("Invalid parameter packet");
        Integer fields = 0;
        const Variant* f = VariantElements(e, fields);
        AnsiString name = (f ? f[0] : Element(e, 0)).AsString();
        Variant value = f ? f[1] : Element(e, 1);
        Integer type = (f ? f[2] : Element(e, 2)).AsInteger();
        Integer ptype = (f ? f[3] : Element(e, 3)).AsInteger();
        // The ordinals come from the packet, so they are checked before they are cast to the
        // enumerations.
        if (type < 0 || type >= FieldTypeCount || ptype < 0 || ptype > Integer(ptResult))
            DatabaseError("Invalid parameter packet");
        TParam* p = name.empty() ? nullptr : Dest->FindParam(name);
        // A nameless element adds a parameter without a search. One that is found keeps its
        // parameter type, and its data type too unless that is ftUnknown.
        if (!p) p = Dest->CreateParam(TFieldType(type), name, TParamType(ptype));
        if (p->DataType() == ftUnknown) p->SetDataType(TFieldType(type));
        if (VarIsArray(value) && IsBlobType(TFieldType(type)))
            value = Variant(StringOfBytes(value));
        p->SetValue(value);
    }
}

namespace {

// The pair of Pairs whose item 0 equals Name without case, read in place where Pairs is an
// array of Variants; its index from the low bound, or -1.
Integer OwnerDataPair(const Variant& Pairs, const AnsiString& Name) {
    if (!VarIsArray(Pairs) || VarArrayDimCount(Pairs) != 1) return -1;
    Integer count = 0;
    const Variant* pairs = VariantElements(Pairs, count);
    const Integer lo = VarArrayLowBound(Pairs, 1), hi = VarArrayHighBound(Pairs, 1);
    for (Integer i = lo; i <= hi; ++i) {
        Variant held;
        const Variant& pair = pairs ? pairs[i - lo] : (held = VarArrayGet(Pairs, {i}));
        // An item that is not a pair is skipped, not reported, so the search goes on behind it.
        if (!VarIsArray(pair) || VarArrayDimCount(pair) != 1) continue;
        Integer plo = VarArrayLowBound(pair, 1);
        if (VarArrayHighBound(pair, 1) < plo + 1) continue;
        Integer n = 0;
        const Variant* items = VariantElements(pair, n);
        const AnsiString name = VarToStr(items ? items[0] : VarArrayGet(pair, {plo}));
        if (name == Name || AnsiCompareText(name, Name) == 0) return i - lo;
    }
    return -1;
}

}  // namespace

Variant OwnerDataGet(const Variant& Pairs, const AnsiString& Name) {
    const Integer k = OwnerDataPair(Pairs, Name);
    if (k < 0) return Variant();
    // k counts from 0 and fits the direct pointer; VarArrayGet needs the low bound added, so k = 2
    // with low bound 1 reads index 3.
    const Integer i = VarArrayLowBound(Pairs, 1) + k;
    Integer count = 0;
    const Variant* pairs = VariantElements(Pairs, count);
    Variant held;
    const Variant& pair = pairs ? pairs[k] : (held = VarArrayGet(Pairs, {i}));
    Integer n = 0;
    if (const Variant* items = VariantElements(pair, n)) return items[1];
    return VarArrayGet(pair, {VarArrayLowBound(pair, 1) + 1});
}

bool OwnerDataSet(Variant& Pairs, const AnsiString& Name, const Variant& Value) {
    const Integer k = OwnerDataPair(Pairs, Name);
    if (k < 0) return false;
    const Integer i = VarArrayLowBound(Pairs, 1) + k;
    Integer count = 0;
    Variant* pairs = VariantElements(Pairs, count);
    Integer n = 0;
    if (pairs)
        if (Variant* items = VariantElements(pairs[k], n)) {
            items[1] = Value;
            return true;
        }
    // VarArrayGet hands out a copy, so the changed pair has to be put back into Pairs.
    Variant pair = VarArrayGet(Pairs, {i});
    VarArrayPut(pair, Value, {VarArrayLowBound(pair, 1) + 1});
    VarArrayPut(Pairs, pair, {i});
    return true;
}

// The pointer leads into A's own data and must not be used once A changes or goes.
const Variant* VariantElements(const Variant& A, Integer& Count) {
    Count = 0;
    const TVarArray* d = VarArrayAsPSafeArray(A);
    if (!d || d->DimCount != 1 || d->ElementType != varVariant || d->Bounds.size() != 1 ||
        d->Bounds[0].ElementCount <= 0 || !d->Data)
        return nullptr;
    Count = d->Bounds[0].ElementCount;
    return static_cast<const Variant*>(d->Data);
}

Variant* VariantElements(Variant& A, Integer& Count) {
    return const_cast<Variant*>(VariantElements(static_cast<const Variant&>(A), Count));
}

Variant VariantArray(Integer Count, Variant*& Elements) {
    // The bounds' list is kept: one allocation fewer for each of the many small arrays.
    thread_local std::vector<Integer> bounds{0, 0};
    bounds[1] = Count - 1;
    Variant r = VarArrayCreate(bounds, varVariant);
    Integer n = 0;
    Elements = VariantElements(r, n);
    return r;
}

Variant VarArrayOfMoved(std::vector<Variant>&& Items) {
    Variant* d = nullptr;
    Variant r = VariantArray(Integer(Items.size()), d);
    // Without items d is nullptr, but then the loop does not run.
    for (size_t i = 0; i < Items.size(); ++i) d[i] = std::move(Items[i]);
    Items.clear();
    return r;
}

Variant ParamPacketItem(const AnsiString& Name, Variant&& Value, TFieldType DataType,
                        TParamType ParamType) {
    Variant* d = nullptr;
    Variant r = VariantArray(4, d);
    d[0] = Variant(Name);
    d[1] = std::move(Value);
    d[2] = Variant(Integer(DataType));
    d[3] = Variant(Integer(ParamType));
    return r;
}
