// WinUtils: the object persistence record, the GlobalBind registry, Variant array elements
// and string lists to and from Variants.
#include "core/WinUtils.h"
#include "core/zvSys.h"
#include "core/zvUtils.h"
#include "platform/com/ClassObjects.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"

namespace {

// Slots in asking order. Unregistering empties a slot instead of erasing it, so the indices
// GlobalBind is walking never shift; RegGlobalBind refills the gaps.
std::vector<TObjBindEvent> gBinders;

// Writes the fields one at a time, low byte first, so the record depends neither on the host's
// byte order nor on the layout of TGUID. A D1 of 0x00000102 becomes 02 01 00 00.
void WriteGUID(TStream* stm, const TGUID& g) {
    Byte b[16];
    PutLE(b, g.D1, 4);
    PutLE(b + 4, g.D2, 2);
    PutLE(b + 6, g.D3, 2);
    for (int i = 0; i < 8; ++i) b[8 + i] = g.D4[i];
    stm->WriteBuffer(b, 16);
}

TGUID ReadGUID(TStream* stm) {
    Byte b[16];
    stm->ReadBuffer(b, 16);
    TGUID g;
    g.D1 = uint32_t(GetLE(b, 4));
    g.D2 = uint16_t(GetLE(b + 4, 2));
    g.D3 = uint16_t(GetLE(b + 6, 2));
    for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
    return g;
}

bool SaveIStream(IStream* source, TStream* stm, TStmOptions options) {
    Int64 length = IStreamSize(source);
    // The record's Size and length are 32-bit: a larger stream would be written with a
    // wrong count.
    if (length > MaxInt - 20) throw EWriteError(SWriteError);
    // No back-patching is needed, as the length is known beforehand. Ten bytes give a Size of 14,
    // or 30 with soID; the limit above leaves room for these 20 extra bytes in an Integer.
    if (options.Contains(soSize))
        StmWriteInteger(stm, Integer(length) + 4 + (options.Contains(soID) ? 16 : 0));
    if (options.Contains(soID)) WriteGUID(stm, IStream::IID());
    StmWriteIStream(stm, source, 0);
    return true;
}

}  // namespace

bool OleSaveToStm(IUnknown* obj, TStream* stm, TStmOptions options) {
    if (!obj) return false;
    // IPersistStream is asked first, so an object that is also an IStream is written by its own
    // Save and not copied as plain bytes.
    if (ComPtr<IPersistStream> persist = QueryTo<IPersistStream>(obj)) {
        Int64 sizePos = stm->Position();
        // Holds the place of Size, which is known only after Save, so stm must be able to seek
        // back. If Save fails, the -1 stays in the stream.
        if (options.Contains(soSize)) StmWriteInteger(stm, -1);
        if (options.Contains(soID)) {
            TCLSID clsid = GUID_NULL;
            // A failed call may have left something in clsid, so it is set to zero again.
            if (Failed(persist->GetClassID(&clsid))) clsid = GUID_NULL;
            WriteGUID(stm, clsid);
        }
        // soReference leaves stm with the caller: releasing the adapter does not free it.
        ComPtr<IStream> adapter(new TStreamAdapter(stm, soReference));
        // The false tells the object not to clear its dirty flag.
        OleCheck(persist->Save(adapter.Get(), false));
        if (options.Contains(soSize)) {
            Int64 end = stm->Position();
            // Size leaves out its own 4 bytes but counts the ClassID. From position 100, a ClassID
            // and a 40-byte body end at 160, which gives 56.
            Int64 size = end - sizePos - 4;
            if (size > MaxInt) throw EWriteError(SWriteError);
            stm->SetPosition(sizePos);
            StmWriteInteger(stm, Integer(size));
            // Back to the end of the record; otherwise the caller's next write would overwrite the
            // body.
            stm->SetPosition(end);
        }
        return true;
    }
    if (ComPtr<IStream> source = QueryTo<IStream>(obj))
        return SaveIStream(source.Get(), stm, options);
    return false;
}

// The options must be those the record was written with, since the record does not say which parts
// it has. The object is sought from the binder first, then from the class registry, and last as a
// plain stream.
ComPtr<IUnknown> OleLoadFromStm(TStream* stm, const TObjBindEvent& binder, TStmOptions options) {
    ComPtr<IUnknown> result;
    Int64 end = -1;
    TCLSID clsid = GUID_NULL;
    Integer size = -1;
    if (options.Contains(soSize)) {
        size = StmReadInteger(stm);
        if (size >= 0) {
            if (size > StmAvail(stm)) throw EReadError(SReadError);
            if (options.Contains(soID) && size < 16) throw EReadError(SReadError);
            // The position just past the record: with Size read up to position 104 and holding 56,
            // it is 160.
            end = stm->Position() + size;
        }
    }
    if (options.Contains(soID)) {
        clsid = ReadGUID(stm);
        // A negative size means "not given" and stays so; a given one now counts the body.
        if (options.Contains(soSize) && size >= 0) size -= 16;
    }
    // A given binder replaces the registry; GlobalBind is not asked after it declines.
    Integer answer =
        binder ? binder(size, clsid, stm, result) : GlobalBind(size, clsid, stm, result);
    if (answer < 1) {
        // Drops whatever a declining binder may have left in result.
        result = nullptr;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                      IUnknown::IID(), result.PutVoid());
        if (Failed(hr)) {
            result = nullptr;
            // SaveIStream's mark for an embedded stream, whose body starts with its own length.
            if (clsid == IStream::IID()) {
                // StmReadIStream checks the length against the bytes that remain first.
                ComPtr<IStream> data = StmReadIStream(stm);
                IStreamSeek(data.Get(), 0, STREAM_SEEK_SET);
                return ComPtr<IUnknown>(data.Get());
            }
            // The body has no length of its own here, so it can be taken only when Size was given.
            // By now size counts the body alone, 40 of the 56 above.
            if (options.Contains(soAsStream) && size >= 0) {
                ComPtr<IStream> data = StmReadIStreamData(stm, size);
                IStreamSeek(data.Get(), 0, STREAM_SEEK_SET);
                return ComPtr<IUnknown>(data.Get());
            }
            return nullptr;
        }
    }
    // Reached with 1 from a binder or with an object CoCreateInstance made; both are still empty.
    // An object without IPersistStream is returned as it is, unloaded.
    if (answer < 2 && result) {
        if (ComPtr<IPersistStream> persist = QueryTo<IPersistStream>(result)) {
            ComPtr<IStream> adapter(new TStreamAdapter(stm, soReference));
            OleCheck(persist->Load(adapter.Get()));
            // Ends at the record's end even if Load read less than the body. A binder that answers
            // 2 or more gets no such seek and has to leave stm in place itself.
            if (end >= 0) stm->SetPosition(end);
        }
    }
    return result;
}

Integer GlobalBind(Integer size, const TGUID& clsid, TStream* stm, ComPtr<IUnknown>& obj) {
    obj = nullptr;
    // By index, on a copy of each slot: a binder may register or unregister binders.
    for (size_t i = 0; i < gBinders.size(); ++i) {
        TObjBindEvent b = gBinders[i];
        if (!b) continue;
        obj = nullptr;
        // stm is not rewound between binders, so one that declines must leave it at the body for
        // the next.
        Integer r = b(size, clsid, stm, obj);
        if (r > 0) return r;
    }
    obj = nullptr;
    return 0;
}

// The binder can move forward: with slots empty, B, C, registering C again clears its slot and
// puts it in the first, giving C, B, empty.
void RegGlobalBind(const TObjBindEvent& binder) {
    if (!binder) return;
    UnRegGlobalBind(binder);
    for (TObjBindEvent& slot : gBinders)
        if (!slot) {
            slot = binder;
            return;
        }
    gBinders.push_back(binder);
}

void UnRegGlobalBind(const TObjBindEvent& binder) {
    for (TObjBindEvent& slot : gBinders)
        if (slot == binder) slot = TObjBindEvent();
}

// ---- Variant arrays and string lists

namespace {
void CheckArray(const Variant& v, Integer dimCount) {
    if (!VarIsArray(v)) throw Exception(SVarNotArray);
    if (VarArrayDimCount(v) != dimCount) throw Exception(SVarArrayBounds);
}
}  // namespace

Variant VArrayGet(const Variant& v, Integer dimCount, const Integer* indices) {
    CheckArray(v, dimCount);
    return VarArrayGet(v, indices, dimCount);
}

void VArrayPut(Variant& v, const Variant& value, Integer dimCount, const Integer* indices) {
    CheckArray(v, dimCount);
    TVarArray* a = VarArrayAsPSafeArray(v);
    Variant item = VarCopyInd(value);
    // An array element cannot hold 8-bit text: it travels as an OLE string.
    if (a->ElementType == varVariant && item.VType() == varString)
        item = Variant(WideOf(item.AsString()));
    VarArrayPut(v, item, indices, dimCount);
}

void Strings2IStrings(const TStrings* lines, IStrings* target) {
    if (!target) return;
    SafeCallCheck(target->Clear());
    // Tested only after Clear, so nil lines still empty the target.
    if (!lines) return;
    for (Integer i = 0; i < lines->Count(); ++i)
        SafeCallCheck(target->Add(Variant(WideOf(lines->Strings(i))), nullptr));
}

std::unique_ptr<TStringList> Var2Strings(const Variant& v) {
    auto lines = std::make_unique<TStringList>();
    // Resolves a by-reference Variant, so that the type tests below see the plain type.
    Variant value = VarCopyInd(v);
    TVarType t = value.VType();
    if (t == varOleStr || t == varString) {
        // Comma text splits at commas and honours quotes: a,"b c" gives the lines a and b c.
        lines->SetCommaText(value.AsString());
    } else if (t == varUnknown || t == varDispatch) {
        ComPtr<IStrings> items;
        // An object without IStrings leaves the list empty and raises nothing.
        if (VarSupports(value, IStrings::IID(), items.PutVoid())) {
            Integer count = 0;
            SafeCallCheck(items->Count(&count));
            for (Integer i = 0; i < count; ++i) {
                Variant item;
                SafeCallCheck(items->Get_Item(i, &item));
                lines->Add(VarToStr(item));
            }
        }
    } else if (VarIsArray(value)) {
        VarArray2Strings(value, lines.get());
    }
    return lines;
}

void WinUtils_Done() {
    gBinders.clear();
}
