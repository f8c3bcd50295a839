// REZA: the interface through which a host declares its object model to a compile-and-run
// component (TQuickCPU, unit QuickCPU) without knowing its class.
//
// ITypeFill is safecall: each method is a raw_ method (in the contract's order after
// IUnknown) answering an HRESULT, and a non-virtual caller-side wrapper that raises a failed
// HRESULT through SafeCallCheck. Texts cross as WideString and are converted to code page
// 1251 on the implementing side; Booleans cross as WordBool (true = -1). A method that fails
// leaves error information with the exception's message and answers its error code. The
// interface holds no state of its own; the implementer decides the lifetime (TQuickCPU is
// owned by its owner component and does not count references).
#pragma once

#include "platform/com/ErrorInfo.h"
#include "platform/variant/Variant.h"

struct ITypeFill : IUnknown {
    ZV_INTERFACE_IID("{9111056D-F54E-414F-B4B3-2B79DCF865CB}")
    // A type of the current module becomes current (see TQuickCPU::AddType).
    virtual HRESULT raw_AddType(const WideString& Name, Integer Id, Integer BaseType,
                                Integer DefaultMember) = 0;
    // A member of the current type becomes current (TQuickCPU::AddIdent with flags).
    virtual HRESULT raw_AddIdent(const WideString& Name, Integer Id, Integer Type,
                                 Integer Flags) = 0;
    virtual HRESULT raw_AddParam(const WideString& Name, Integer Type) = 0;
    virtual HRESULT raw_AddConst(const WideString& Name, const Variant& Value) = 0;
    virtual HRESULT raw_AddComment(const WideString& Text) = 0;
    // Answers Id 0 always.
    virtual HRESULT raw_FindType(const WideString& Name, Integer* Id) = 0;
    virtual HRESULT raw_FindIID(const TGUID& IID, WordBool CanCreate, Integer* Id) = 0;
    // Found: the type of that id became current.
    virtual HRESULT raw_EditType(Integer Id, WordBool* Found) = 0;

    void AddType(const WideString& Name, Integer Id, Integer BaseType, Integer DefaultMember) {
        SafeCallCheck(raw_AddType(Name, Id, BaseType, DefaultMember));
    }
    void AddIdent(const WideString& Name, Integer Id, Integer Type, Integer Flags) {
        SafeCallCheck(raw_AddIdent(Name, Id, Type, Flags));
    }
    void AddParam(const WideString& Name, Integer Type) { SafeCallCheck(raw_AddParam(Name, Type)); }
    void AddConst(const WideString& Name, const Variant& Value) {
        SafeCallCheck(raw_AddConst(Name, Value));
    }
    void AddComment(const WideString& Text) { SafeCallCheck(raw_AddComment(Text)); }
    Integer FindType(const WideString& Name) {
        Integer id = 0;
        SafeCallCheck(raw_FindType(Name, &id));
        return id;
    }
    Integer FindIID(const TGUID& IID, bool CanCreate) {
        Integer id = 0;
        SafeCallCheck(raw_FindIID(IID, CanCreate ? WordBool(-1) : WordBool(0), &id));
        return id;
    }
    bool EditType(Integer Id) {
        WordBool found = 0;
        SafeCallCheck(raw_EditType(Id, &found));
        return found != 0;
    }

protected:
    ~ITypeFill() = default;
};
