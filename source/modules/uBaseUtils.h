// uBaseUtils: the plain routines through which hosts and containers connect, drive and
// disconnect any object implementing the module contracts; the module side's helpers (action
// lists, release of interface fields, closing data components); and TSysObject, the tuning
// object that exposes one component to the host's tuner.
//
// Host routines take any interface reference; a nil one (or one without the contract they
// need) makes them answer false, nil or Unassigned and call nothing. Actions go through
// IAxObject, else IAxActions. Failing contract calls raise in the caller; nothing here
// catches them except where a routine says so. No unit state besides the per-class table
// of interface-field releasers (filled by the module classes' units at load).
#pragma once

#include "modules/uBaseItf.h"
#include "platform/classes/Components.h"

// ---- host side ----------------------------------------------------------------------------

// Set_Parent, Set_Project, then action 2 when enabled; false without IAxObject.
bool ConnectItf(IUnknown* Obj, IUnknown* Project, IUnknown* Parent);
// Actions 5 and 3 when enabled, then Set_Project(nil) and Set_Parent(nil); false without
// IAxObject. The project and parent are cleared also when an action raises; the first
// error then passes on.
bool DisconnectItf(IUnknown* Obj);
// CanAction and, when it answers true, ExecAction; answers CanAction's answer. An 8-bit
// text in Params crosses as an OLE string.
bool DoAction(IUnknown* Obj, Integer Id, const Variant& Params, Variant& Result);
bool DoAction(IUnknown* Obj, Integer Id, const Variant& Params);
bool DoAction(IUnknown* Obj, Integer Id);
// DoAction's result; Unassigned when the action is not enabled.
Variant RetAction(IUnknown* Obj, Integer Id, const Variant& Params = Variant());
// The same, but an action that is not enabled raises "Действие (%d) не поддерживается объектом".
Variant MakeAction(IUnknown* Obj, Integer Id, const Variant& Params = Variant());
bool AxCanAction(IUnknown* Obj, Integer Id, const Variant& Params);
Variant AxExecAction(IUnknown* Obj, Integer Id, const Variant& Params);
bool DoActivate(IUnknown* Obj, const Variant& Params = Variant());
bool DoDeActivate(IUnknown* Obj, Integer Code);
bool DoPrimary(IUnknown* Obj, const Variant& Params = Variant());
// The reason why the module cannot close (action 100 answering a text), '' when it may.
AnsiString CanClosePage(IUnknown* Obj);
Variant AxGetProp(IUnknown* Obj, const Variant& Id);
void AxSetProp(IUnknown* Obj, const Variant& Id, const Variant& Value);
// IAxInfo.GetResult(Unassigned, Data), result dropped; whether IAxInfo was there.
bool DoGetResult(IUnknown* Obj, void* Data);
ComPtr<IUnknown> AxParentOf(IUnknown* Obj);
ComPtr<IUnknown> AxProjectOf(IUnknown* Obj);

// ---- module side --------------------------------------------------------------------------

// Adds the names of every table row whose id is in Ids (0..255), in table order.
void MapAxActions(TStrings* List, std::initializer_list<Integer> Ids);
// The lines of List, each ended by CR LF; with Flags 1 each line is "%s; id %d".
AnsiString DocActionsOf(const TStrings* List, Integer Flags);

// Releases the interface-reference fields one class declares itself.
using TAxFieldReleaser = void (*)(TObject* Obj);
// Registers the releaser of cls (a unit does it at load for each class it declares).
void RegisterAxFields(TClass cls, TAxFieldReleaser Releaser);
// The step for one class: its releaser, when it has one.
void AxFinRecord(TObject* Obj, TClass cls);
// Every class of Obj, the most derived first, up to the root.
void AxCleanup(TObject* Obj);

// Hands Project to Obj's ISysInit when both are given.
void PrjInitComp(IUnknown* Project, TComponent* Obj);
// Closes a dataset, a query manager's result dataset, and drops a local connection's server.
void CloseComp(TComponent* Comp);
// CloseComp on every owned component, first to last, starting again whenever a close made
// the number of owned components drop.
void CloseComps(TComponent* Owner);
// The IDispatch of a new "Log.LogObject"; Unassigned when it is not registered or fails.
Variant CreateDefLog();

// ---- the tuning object ---------------------------------------------------------------------

class TSysObject : public TInterfacedObject, public ISysObject {
public:
    ZV_CLASS(TSysObject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    TSysObject(TObject* Obj, IUnknown* Owner) : obj_(Obj), owner_(Owner) {}
    bool GetInterface(const TIID& iid, void** obj) override;

    // A field's "AttributeSet" and "ValidChars" (as text, ranges), else the published
    // property of that name, enumerations and sets as numbers; Unassigned on any error.
    Variant GetProp(const WideString& Name) override;
    // A field's "ValidChars" from text, else the published property; errors are swallowed.
    void SetProp(const WideString& Name, const Variant& Value) override;
    Pointer PtrData(const WideString& Name, Pointer Value) override;
    WordBool TestClass(const WideString& ClassName, Integer Exact) override;

    TObject* Object() const { return obj_; }

private:
    TObject* obj_;
    ComPtr<IUnknown> owner_;
};

// A published property by name with enumerations and sets as numbers (Booleans stay
// Booleans); raises for a name that no published property has.
Variant GetAxPropValue(TPersistent* Instance, const AnsiString& Name);
