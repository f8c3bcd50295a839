// IAppServer, the packets that cross it, and the packing of parameters.
//
// IAppServer has the platform's method order after IDispatch (AS_ApplyUpdates,
// AS_GetRecords, AS_DataRequest, AS_GetProviderNames, AS_GetParams, AS_RowRequest,
// AS_Execute); every method is safecall: raw_... answer an HRESULT, the wrappers raise.
//
// Packets are in-process objects held in a Variant (varUnknown) and found again with
// PacketOf: a data packet (field metadata, rows of Variants with Null for a missing value,
// and whether the rows reach the end), a delta (per changed row its kind, original and new
// values and which fields changed) and an error packet (per failed delta row its position,
// message, error code and the server's current values). Blob values travel as String.
//
// Parameters travel as a packed array: a Variant array (0..n-1) with one element per
// parameter, itself an array of name, value, type ordinal and parameter-type ordinal; a
// blob value as a byte array. No parameters pack to Null.
#pragma once

#include <vector>

#include "platform/classes/Components.h"
#include "platform/com/Dispatch.h"
#include "platform/db/DBCommon.h"
#include "platform/variant/Variant.h"

class TParams;

// The records-request options (bits).
constexpr Integer grMetaData = 0x01;
constexpr Integer grReset = 0x02;

struct IAppServer : IDispatch {
    ZV_INTERFACE_IID("{1AEFCC20-7A24-11D2-98B0-C69BEB4B5B6D}")
    virtual HRESULT raw_AS_ApplyUpdates(const WideString& ProviderName, const Variant& Delta,
                                        Integer MaxErrors, Integer* ErrorCount, Variant* OwnerData,
                                        Variant* Result) = 0;
    virtual HRESULT raw_AS_GetRecords(const WideString& ProviderName, Integer Count,
                                      Integer* RecsOut, Integer Options,
                                      const WideString& CommandText, Variant* Params,
                                      Variant* OwnerData, Variant* Result) = 0;
    virtual HRESULT raw_AS_DataRequest(const WideString& ProviderName, const Variant& Data,
                                       Variant* Result) = 0;
    virtual HRESULT raw_AS_GetProviderNames(Variant* Result) = 0;
    virtual HRESULT raw_AS_GetParams(const WideString& ProviderName, Variant* OwnerData,
                                     Variant* Result) = 0;
    virtual HRESULT raw_AS_RowRequest(const WideString& ProviderName, const Variant& Row,
                                      Integer RequestType, Variant* OwnerData, Variant* Result) = 0;
    virtual HRESULT raw_AS_Execute(const WideString& ProviderName, const WideString& CommandText,
                                   Variant* Params, Variant* OwnerData) = 0;

    Variant AS_ApplyUpdates(const WideString& ProviderName, const Variant& Delta, Integer MaxErrors,
                            Integer& ErrorCount, Variant& OwnerData) {
        Variant r;
        SafeCallCheck(
            raw_AS_ApplyUpdates(ProviderName, Delta, MaxErrors, &ErrorCount, &OwnerData, &r));
        return r;
    }
    Variant AS_GetRecords(const WideString& ProviderName, Integer Count, Integer& RecsOut,
                          Integer Options, const WideString& CommandText, Variant& Params,
                          Variant& OwnerData) {
        Variant r;
        SafeCallCheck(raw_AS_GetRecords(ProviderName, Count, &RecsOut, Options, CommandText,
                                        &Params, &OwnerData, &r));
        return r;
    }
    Variant AS_DataRequest(const WideString& ProviderName, const Variant& Data) {
        Variant r;
        SafeCallCheck(raw_AS_DataRequest(ProviderName, Data, &r));
        return r;
    }
    Variant AS_GetProviderNames() {
        Variant r;
        SafeCallCheck(raw_AS_GetProviderNames(&r));
        return r;
    }
    Variant AS_GetParams(const WideString& ProviderName, Variant& OwnerData) {
        Variant r;
        SafeCallCheck(raw_AS_GetParams(ProviderName, &OwnerData, &r));
        return r;
    }
    Variant AS_RowRequest(const WideString& ProviderName, const Variant& Row, Integer RequestType,
                          Variant& OwnerData) {
        Variant r;
        SafeCallCheck(raw_AS_RowRequest(ProviderName, Row, RequestType, &OwnerData, &r));
        return r;
    }
    void AS_Execute(const WideString& ProviderName, const WideString& CommandText, Variant& Params,
                    Variant& OwnerData) {
        SafeCallCheck(raw_AS_Execute(ProviderName, CommandText, &Params, &OwnerData));
    }
};

// IDispatch for an IAppServer implementation that is only called through its vtable: no
// type information, no names (DISP_E_UNKNOWNNAME), no late-bound calls.
#define ZV_APPSERVER_NO_DISPATCH                                                              \
    HRESULT GetTypeInfoCount(UINT* n) override {                                              \
        if (n) *n = 0;                                                                        \
        return S_OK;                                                                          \
    }                                                                                         \
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** p) override {                                 \
        if (p) *p = nullptr;                                                                  \
        return E_NOTIMPL;                                                                     \
    }                                                                                         \
    HRESULT GetIDsOfNames(const TIID&, const WideString*, UINT, LCID, DISPID*) override {     \
        return DISP_E_UNKNOWNNAME;                                                            \
    }                                                                                         \
    HRESULT Invoke(DISPID, const TIID&, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) \
        override {                                                                            \
        return DISP_E_MEMBERNOTFOUND;                                                         \
    }

// ---- packets --------------------------------------------------------------------------

struct TPacketField {
    AnsiString Name;
    TFieldType DataType = ftUnknown;
    Integer Size = 0;
    Integer Precision = 0;
    bool Required = false;
    bool ReadOnly = false;
};

struct TDeltaRow {
    TUpdateKind Kind = ukModify;
    std::vector<Variant> OldValues;  // empty for an insert
    std::vector<Variant> NewValues;  // empty for a delete
    std::vector<bool> Changed;       // per field: the new value differs from the old
};

struct TErrorRow {
    Integer Index = 0;  // the delta row
    AnsiString Message;
    Integer ErrorCode = 0;
    std::vector<Variant> CurValues;  // the row as the server has it now; empty when gone
};

enum TPacketKind : Byte { pkData, pkDelta, pkErrors };

struct IDataPacket : IUnknown {
    ZV_INTERFACE_IID("{5C0E7E21-31A2-4C8B-9E0B-7A1D2F6C4B10}")
    virtual struct TPacket& Packet() = 0;
};

struct TPacket : TInterfacedObject, IDataPacket {
    ZV_CLASS(TPacket, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TPacket(TPacketKind k) : Kind(k) {}
    TPacket& Packet() override { return *this; }
    bool GetInterface(const TIID& IID, void** Obj) override;

    TPacketKind Kind;
    std::vector<TPacketField> Fields;
    // data packet
    std::vector<std::vector<Variant>> Rows;
    bool Eof = false;
    // delta
    std::vector<TDeltaRow> Delta;
    // error packet
    std::vector<TErrorRow> Errors;
    // The delta rows the server tried, from the first; the rest were not applied.
    Integer Processed = 0;
    // The server undid the whole apply (too many errors): no delta row took effect.
    bool RolledBack = false;

    Integer FieldIndex(const AnsiString& Name) const;
};

// The packet as a Variant holding a reference.
Variant PacketVariant(TPacket* Packet);
// The packet a Variant holds; nil when it holds none (or a packet of another kind).
TPacket* PacketOf(const Variant& Data, TPacketKind Kind);

// ---- parameters and owner data -----------------------------------------------------------

// The packed array of the parameters whose type is in Types (all when Types is empty), in
// collection order; Null when there is none.
Variant PackageParams(const TParams* Params, TSet<TParamType> Types = {});
// Fills Params from a packed array: each element updates the parameter of its name (without
// case) or adds one. A Variant that is not an array is ignored; a malformed element raises.
void UnpackParams(const Variant& Source, TParams* Dest);

// Item 1 of the first pair of Pairs whose item 0 equals Name without case; Unassigned when
// none or Pairs is no array.
Variant OwnerDataGet(const Variant& Pairs, const AnsiString& Name);
// Sets item 1 of that pair; false when none.
bool OwnerDataSet(Variant& Pairs, const AnsiString& Name, const Variant& Value);

// The elements of a one-dimensional array of Variants, where they are: packets nest arrays,
// and VarArrayGet copies a nested array whole. nullptr (Count 0) for an empty array and for
// anything else (another element type, more dimensions, no array), which callers read
// through VarArrayGet.
const Variant* VariantElements(const Variant& A, Integer& Count);
Variant* VariantElements(Variant& A, Integer& Count);
// A one-dimensional array of Variants from 0 holding Items, moved in (VarArrayOf copies each
// element, a nested array whole).
Variant VarArrayOfMoved(std::vector<Variant>&& Items);
// A one-dimensional array of Count Empty Variants from 0; Elements gets its first element
// (nullptr for none), for the caller to fill in place.
Variant VariantArray(Integer Count, Variant*& Elements);
// An item of a parameter packet: the name, the value (moved in), the field type and the
// parameter type.
Variant ParamPacketItem(const AnsiString& Name, Variant&& Value, TFieldType DataType,
                        TParamType ParamType);
