/*
 * Offers a string list to automation clients and copies such a list back. The adapter exposes the
 * same operations twice, as named members registered in its constructor for Invoke and as vtable
 * methods; both act directly on the list and keep no copy. GetOleStrings wraps a list, while
 * SetOleStrings reads through the interface alone, so its source need not be an adapter.
 */
#include "platform/com/OleStrings.h"

#include "platform/rtl/CodePage.h"

namespace {
constexpr DISPID kCount = 1;
constexpr DISPID kItem = 2;
constexpr DISPID kClear = 4;
constexpr DISPID kAdd = 5;
}  // namespace

TStringsAdapter::TStringsAdapter(TStrings* strings) : strings_(strings) {
    AddMember("Count", kCount, [this](TDispCall&) { return Variant(strings_->Count()); });
    AddMember("Item", kItem,
              [this](TDispCall& c) {
                  // Checked first, since the lambda would otherwise read an argument the caller
                  // did not pass.
                  if (c.Count() < 1)
                      throw EOleSysError(SysErrorMessage(DISP_E_BADPARAMCOUNT),
                                         DISP_E_BADPARAMCOUNT);
                  return ItemAt(c.Arg(0).AsInteger());
              },
              {"Index"});
    AddMember("Clear", kClear, [this](TDispCall&) {
        strings_->Clear();
        return Variant();
    });
    AddMember("Add", kAdd,
              [this](TDispCall& c) {
                  if (c.Count() < 1)
                      throw EOleSysError(SysErrorMessage(DISP_E_BADPARAMCOUNT),
                                         DISP_E_BADPARAMCOUNT);
                  return Variant(strings_->Add(VarToStr(c.Arg(0))));
              },
              {"Item"});
}

bool TStringsAdapter::GetInterface(const TIID& iid, void** obj) {
    if (iid == IStrings::IID()) {
        // The conversion selects the IStrings base. Storing this itself would give the address of
        // the first base, whose vtable is a different one. The added reference belongs to the
        // caller.
        IStrings* p = this;
        p->AddRef();
        *obj = p;
        return true;
    }
    return TDispatchObject::GetInterface(iid, obj);
}

Variant TStringsAdapter::ItemAt(Integer index) const {
    return Variant(WideOf(strings_->Strings(index)));
}

HRESULT TStringsAdapter::Count(Integer* count) {
    if (!count) return E_POINTER;
    *count = strings_->Count();
    return S_OK;
}

HRESULT TStringsAdapter::Get_Item(Integer index, Variant* item) {
    if (!item) return E_POINTER;
    return SafeCallBody(this, [&] { *item = ItemAt(index); });
}

HRESULT TStringsAdapter::Clear() {
    return SafeCallBody(this, [&] { strings_->Clear(); });
}

HRESULT TStringsAdapter::Add(const Variant& item, Integer* index) {
    return SafeCallBody(this, [&] {
        Integer i = strings_->Add(VarToStr(item));
        if (index) *index = i;
    });
}

ComPtr<IStrings> GetOleStrings(TStrings* Strings) {
    return ComPtr<IStrings>(new TStringsAdapter(Strings));
}

HRESULT SetOleStrings(TStrings* Strings, IStrings* OleStrings) {
    if (!OleStrings || !Strings) return E_FAIL;
    Integer count = 0;
    if (HRESULT hr = OleStrings->Count(&count); Failed(hr)) return hr;
    // Items are gathered before the list is touched, so a failure halfway leaves Strings as it
    // was, and an adapter over Strings itself can still be read.
    std::vector<AnsiString> items;
    for (Integer i = 0; i < count; ++i) {
        Variant v;
        if (HRESULT hr = OleStrings->Get_Item(i, &v); Failed(hr)) return hr;
        items.push_back(v.AsString());
    }
    Strings->BeginUpdate();
    Strings->Clear();
    for (const AnsiString& s : items) Strings->Add(s);
    Strings->EndUpdate();
    return S_OK;
}
