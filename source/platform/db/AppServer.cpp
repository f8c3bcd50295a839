#include "platform/db/AppServer.h"

#include <cstring>

#include "platform/db/Params.h"
#include "platform/rtl/Locale.h"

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

Variant PacketVariant(TPacket* Packet) {
    ComPtr<IDataPacket> p(static_cast<IDataPacket*>(Packet));
    return Variant(static_cast<IUnknown*>(p.Get()));
}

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
    Variant a = VarArrayCreate({0, Integer(s.size()) - 1}, varByte);
    if (!s.empty()) {
        void* p = VarArrayLock(a);
        std::memcpy(p, s.data(), s.size());
        VarArrayUnlock(a);
    }
    return a;
}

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

Variant Element(const Variant& a, Integer i) {
    Integer lo = VarArrayLowBound(a, 1);
    return VarArrayGet(a, {lo + i});
}

}  // namespace

Variant PackageParams(const TParams* Params, TSet<TParamType> Types) {
    std::vector<Variant> items;
    if (Params)
        for (Integer i = 0; i < Params->Count(); ++i) {
            const TParam* p = Params->Items(i);
            if (!Types.Empty() && !Types.Contains(p->ParamType())) continue;
            Variant v = p->Value();
            if (IsBlobType(p->DataType()) && VarType(v) == varString) v = BytesOf(v.AsString());
            items.push_back(VarArrayOf({Variant(p->Name()), v, Variant(Integer(p->DataType())),
                                        Variant(Integer(p->ParamType()))}));
        }
    if (items.empty()) return Null;
    return VarArrayOf(items);
}

void UnpackParams(const Variant& Source, TParams* Dest) {
    if (!Dest || !VarIsArray(Source) || VarArrayDimCount(Source) != 1) return;
    Integer n = VarArrayHighBound(Source, 1) - VarArrayLowBound(Source, 1) + 1;
    for (Integer i = 0; i < n; ++i) {
        Variant e = Element(Source, i);
        if (!VarIsArray(e) || VarArrayDimCount(e) != 1 ||
            VarArrayHighBound(e, 1) - VarArrayLowBound(e, 1) + 1 < 4)
            DatabaseError("Invalid parameter packet");
        AnsiString name = Element(e, 0).AsString();
        Variant value = Element(e, 1);
        Integer type = Element(e, 2).AsInteger();
        Integer ptype = Element(e, 3).AsInteger();
        if (type < 0 || type >= FieldTypeCount || ptype < 0 || ptype > Integer(ptResult))
            DatabaseError("Invalid parameter packet");
        TParam* p = name.empty() ? nullptr : Dest->FindParam(name);
        if (!p) p = Dest->CreateParam(TFieldType(type), name, TParamType(ptype));
        if (p->DataType() == ftUnknown) p->SetDataType(TFieldType(type));
        if (VarIsArray(value) && IsBlobType(TFieldType(type)))
            value = Variant(StringOfBytes(value));
        p->SetValue(value);
    }
}

Variant OwnerDataGet(const Variant& Pairs, const AnsiString& Name) {
    if (!VarIsArray(Pairs) || VarArrayDimCount(Pairs) != 1) return Variant();
    for (Integer i = VarArrayLowBound(Pairs, 1); i <= VarArrayHighBound(Pairs, 1); ++i) {
        Variant pair = VarArrayGet(Pairs, {i});
        if (!VarIsArray(pair) || VarArrayDimCount(pair) != 1) continue;
        Integer lo = VarArrayLowBound(pair, 1);
        if (VarArrayHighBound(pair, 1) < lo + 1) continue;
        if (AnsiCompareText(VarToStr(VarArrayGet(pair, {lo})), Name) == 0)
            return VarArrayGet(pair, {lo + 1});
    }
    return Variant();
}

bool OwnerDataSet(Variant& Pairs, const AnsiString& Name, const Variant& Value) {
    if (!VarIsArray(Pairs) || VarArrayDimCount(Pairs) != 1) return false;
    for (Integer i = VarArrayLowBound(Pairs, 1); i <= VarArrayHighBound(Pairs, 1); ++i) {
        Variant pair = VarArrayGet(Pairs, {i});
        if (!VarIsArray(pair) || VarArrayDimCount(pair) != 1) continue;
        Integer lo = VarArrayLowBound(pair, 1);
        if (VarArrayHighBound(pair, 1) < lo + 1) continue;
        if (AnsiCompareText(VarToStr(VarArrayGet(pair, {lo})), Name) == 0) {
            VarArrayPut(pair, Value, {lo + 1});
            VarArrayPut(Pairs, pair, {i});
            return true;
        }
    }
    return false;
}
