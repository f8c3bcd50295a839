// zvListsX: the interfaces between the record-list framework of zvLists and the caller
// that owns the records.
//
// The methods after IUnknown's answer their results directly (no HRESULT); the order of
// the declarations is the slot order hosts implement.
#pragma once

#include "platform/rtl/ComBase.h"

class Variant;

struct IRowFilter : IUnknown {
    ZV_INTERFACE_IID("{F4CFD3DB-B8E2-44E7-93DE-21864954CC8C}")
    virtual bool Accept(Pointer Rec) = 0;
};

struct IRowHandler : IUnknown {
    ZV_INTERFACE_IID("{9FBF33D9-D4F5-4184-A6CB-9B02ECD309E4}")
    virtual Integer CompareField(Pointer Rec1, Pointer Rec2, Integer Field) = 0;
    virtual void SetFieldValue(Pointer Rec, Integer Field, const Variant& Value) = 0;
    // Held for the slot; the framework never calls it.
    virtual void Reserved() {}
    // Adds one use of Rec; a result above 0 means the record may be shared.
    virtual Integer UseRecord(Pointer Rec) = 0;
    // Releases one use of Rec.
    virtual void DoneRecord(Pointer Rec) = 0;
    // A new record of that kind, with one use.
    virtual Pointer InitRecord(Integer Kind) = 0;
    // The kind to pass to InitRecord for a copy of Rec.
    virtual Integer RecordKind(Pointer Rec) = 0;
    virtual void CopyRecord(Pointer Source, Pointer Dest, Integer Flags) = 0;
    virtual void CreateFilter(const AnsiString& Text, ComPtr<IRowFilter>& Filter) = 0;
    virtual Integer FieldCount() = 0;
};
