/*
 * Drives module objects from the host side and gives modules their helpers for action lists,
 * clean-up and tuning. A host routine queries the object for the contract it needs and answers
 * quietly when that is absent; most actions run through DoAction, which asks CanAction before
 * ExecAction. ConnectItf sets parent and project before Init, and DisconnectItf undoes this in
 * reverse. RegisterAxFields fills a mutex-guarded map of releasers by class, which AxCleanup
 * consults for each class of an object up to the root.
 */
#include "modules/uBaseUtils.h"

#include <map>
#include <mutex>

#include "core/zvCom.h"
#include "core/zvSysFile.h"
#include "core/zvSysStr.h"
#include "data/LocalConnection.h"
#include "data/QueryMan.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"

namespace {

// The object's action methods: IAxObject first, IAxActions otherwise.
struct TActionsOf {
    // At most one of these is set. The two methods below use Acts unchecked when Obj is nil, so
    // callers must test the struct as a bool first.
    ComPtr<IAxObject> Obj;
    ComPtr<IAxActions> Acts;
    explicit TActionsOf(IUnknown* unk) {
        if (!unk) return;
        Obj = QueryTo<IAxObject>(unk);
        if (!Obj) Acts = QueryTo<IAxActions>(unk);
    }
    explicit operator bool() const { return Obj || Acts; }
    bool CanAction(Integer id, const Variant& params) {
        return Obj ? Obj->CanAction(id, params) : Acts->CanAction(id, params);
    }
    Variant ExecAction(Integer id, const Variant& params) {
        return Obj ? Obj->ExecAction(id, params) : Acts->ExecAction(id, params);
    }
};

// 8-bit text crosses as an OLE string.
Variant OleParams(const Variant& v) {
    if (v.VType() == varString) return Variant(v.AsWideString());
    return v;
}

}  // namespace

bool DoAction(IUnknown* Obj, Integer Id, const Variant& Params, Variant& Result) {
    // Cleared before anything can fail, so a false answer leaves Unassigned, which RetAction
    // relies on. Params must not be the same Variant as Result, or it is emptied before it is
    // read.
    Result = Variant();
    TActionsOf acts(Obj);
    if (!acts) return false;
    const Variant params = OleParams(Params);
    // A refused action and an object without action methods both answer false; the caller cannot
    // tell them apart.
    if (!acts.CanAction(Id, params)) return false;
    Result = acts.ExecAction(Id, params);
    return true;
}

bool DoAction(IUnknown* Obj, Integer Id, const Variant& Params) {
    Variant r;
    return DoAction(Obj, Id, Params, r);
}

bool DoAction(IUnknown* Obj, Integer Id) {
    return DoAction(Obj, Id, Variant());
}

bool ConnectItf(IUnknown* Obj, IUnknown* Project, IUnknown* Parent) {
    ComPtr<IAxObject> ax = QueryTo<IAxObject>(Obj);
    if (!ax) return false;
    // Parent and project go in first so that Init can already use them. The answer of action 2 is
    // ignored: an object that refuses Init still counts as connected.
    ax->Set_Parent(Parent);
    ax->Set_Project(Project);
    DoAction(Obj, 2);
    return true;
}

bool DisconnectItf(IUnknown* Obj) {
    ComPtr<IAxObject> ax = QueryTo<IAxObject>(Obj);
    if (!ax) return false;
    // A module that raised in DeActivate or Done must still let go of its project and
    // parent, or it keeps them (and they keep it) for ever.
    std::unique_ptr<Exception> failed;
    // Runs one step and keeps a clone of the first error, since the caught exception ends with its
    // handler. If actions 5 and 3 both raise, the caller sees the error of action 5.
    auto step = [&](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            if (!failed) failed.reset(e.Clone());
        }
    };
    // Both actions run while the module still has its project and parent.
    step([&] { DoAction(Obj, 5); });
    step([&] { DoAction(Obj, 3); });
    step([&] { ax->Set_Project(nullptr); });
    step([&] { ax->Set_Parent(nullptr); });
    if (failed) failed->Raise();
    return true;
}

// Unassigned may mean a refused action or one that returned nothing; use MakeAction where the
// difference matters.
Variant RetAction(IUnknown* Obj, Integer Id, const Variant& Params) {
    Variant r;
    DoAction(Obj, Id, Params, r);
    return r;
}

Variant MakeAction(IUnknown* Obj, Integer Id, const Variant& Params) {
    Variant r;
    if (!DoAction(Obj, Id, Params, r)) throw Exception(Format(_err_NoAction, {Id}));
    return r;
}

bool AxCanAction(IUnknown* Obj, Integer Id, const Variant& Params) {
    TActionsOf acts(Obj);
    return acts ? acts.CanAction(Id, OleParams(Params)) : false;
}

// Unlike DoAction, this does not ask CanAction first; that is left to the caller.
Variant AxExecAction(IUnknown* Obj, Integer Id, const Variant& Params) {
    TActionsOf acts(Obj);
    return acts ? acts.ExecAction(Id, OleParams(Params)) : Variant();
}

bool DoActivate(IUnknown* Obj, const Variant& Params) {
    return DoAction(Obj, 4, Params);
}
bool DoDeActivate(IUnknown* Obj, Integer Code) {
    return DoAction(Obj, 5, Variant(Code));
}
bool DoPrimary(IUnknown* Obj, const Variant& Params) {
    return DoAction(Obj, 1, Params);
}

AnsiString CanClosePage(IUnknown* Obj) {
    Variant r;
    // Only an OLE string counts as a reason. A refused action or a result of another type gives
    // '', which reads as permission to close.
    if (DoAction(Obj, 100, Variant(), r) && r.VType() == varOleStr) return r.AsString();
    return AnsiString();
}

Variant AxGetProp(IUnknown* Obj, const Variant& Id) {
    ComPtr<IAxInfo> info = QueryTo<IAxInfo>(Obj);
    return info ? info->Get_Prop(Id) : Variant();
}

void AxSetProp(IUnknown* Obj, const Variant& Id, const Variant& Value) {
    if (ComPtr<IAxInfo> info = QueryTo<IAxInfo>(Obj)) info->Set_Prop(Id, Value);
}

bool DoGetResult(IUnknown* Obj, void* Data) {
    ComPtr<IAxInfo> info = QueryTo<IAxInfo>(Obj);
    if (!info) return false;
    info->GetResult(Variant(), Data);
    return true;
}

ComPtr<IUnknown> AxParentOf(IUnknown* Obj) {
    ComPtr<IAxObject> ax = QueryTo<IAxObject>(Obj);
    return ax ? ax->Get_Parent() : nullptr;
}

ComPtr<IUnknown> AxProjectOf(IUnknown* Obj) {
    ComPtr<IAxObject> ax = QueryTo<IAxObject>(Obj);
    return ax ? ax->Get_Project() : nullptr;
}

// ---- module side

void MapAxActions(TStrings* List, std::initializer_list<Integer> Ids) {
    // Walking the table outside and Ids inside gives table order, and the break keeps a repeated
    // id from adding a row twice. Ids {5, 1} add both DoPrimary rows, then both DeActivate rows;
    // 800 fails the range test, and 20 has no row and adds nothing.
    for (const TAxActionRow& row : AxActionsMap)
        for (Integer id : Ids)
            if (id == row.Id && id >= 0 && id <= 255) {
                List->AddObject(row.Name, ActionIdObject(row.Id));
                break;
            }
}

AnsiString DocActionsOf(const TStrings* List, Integer Flags) {
    AnsiString text;
    for (Integer i = 0; i < List->Count(); ++i) {
        // Refresh with id 6 becomes "Refresh; id 6". The ';' ends a name for IsEqualAction, so
        // such a line can still be matched by its name.
        if (Flags == 1)
            text += Format("%s; id %d", {List->Strings(i), ActionIdOf(List, i)});
        else
            text += List->Strings(i);
        text += "\r\n";
    }
    return text;
}

namespace {
std::mutex gReleasersLock;
// The map is built on first use, so units that register during static initialization find it ready
// whatever their order. Callers must hold gReleasersLock.
std::map<TClass, TAxFieldReleaser>& Releasers() {
    static std::map<TClass, TAxFieldReleaser> m;
    return m;
}
}  // namespace

void RegisterAxFields(TClass cls, TAxFieldReleaser Releaser) {
    std::lock_guard<std::mutex> g(gReleasersLock);
    Releasers()[cls] = Releaser;
}

void AxFinRecord(TObject* Obj, TClass cls) {
    TAxFieldReleaser r = nullptr;
    {
        // The lock covers the lookup only. A releaser may drop the last reference to another
        // object whose teardown comes back here, and std::mutex cannot be locked twice by one
        // thread.
        std::lock_guard<std::mutex> g(gReleasersLock);
        auto it = Releasers().find(cls);
        if (it != Releasers().end()) r = it->second;
    }
    if (r) r(Obj);
}

void AxCleanup(TObject* Obj) {
    if (!Obj) return;
    for (TClass c = Obj->ClassType(); c; c = c->Parent) AxFinRecord(Obj, c);
}

void PrjInitComp(IUnknown* Project, TComponent* Obj) {
    if (!Project || !Obj) return;
    ISysInit* init = nullptr;
    // A component's interfaces are not counted (its owner frees it).
    if (Obj->GetInterface(ISysInit::IID(), reinterpret_cast<void**>(&init)) && init)
        init->InitProject(Project);
}

void CloseComp(TComponent* Comp) {
    if (auto* ds = As<TDataSet>(Comp)) ds->Close();
    if (auto* qm = As<TQueryManager>(Comp))
        if (TDataSet* src = qm->GetSource()) src->Close();
    if (auto* lc = As<TLocalConnection>(Comp)) lc->Done();
}

void CloseComps(TComponent* Owner) {
    if (!Owner) return;
    // Closing one component may free others and shift the indexes. With A, B and C, if closing A
    // frees B, C moves to index 1 and the scan restarts at A, so CloseComp must bear being
    // repeated on the same component.
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (Integer i = 0; i < Owner->ComponentCount(); ++i) {
            const Integer before = Owner->ComponentCount();
            CloseComp(Owner->Components(i));
            if (Owner->ComponentCount() < before) {
                dropped = true;
                break;
            }
        }
    }
}

Variant CreateDefLog() {
    try {
        ComPtr<IDispatch> disp;
        CreateOleObj("Log.LogObject", disp);
        return disp ? Variant::OfDispatch(disp.Get()) : Variant();
    } catch (const Exception&) {
        return Variant();
    }
}

// ---- TSysObject

bool TSysObject::GetInterface(const TIID& iid, void** obj) {
    // One pointer answers both ids, which holds only while the method table of ISysObject begins
    // with that of ISysProps.
    if (iid == ISysObject::IID() || iid == ISysProps::IID()) {
        *obj = static_cast<ISysObject*>(this);
        AddRef();
        return true;
    }
    return TInterfacedObject::GetInterface(iid, obj);
}

Variant GetAxPropValue(TPersistent* Instance, const AnsiString& Name) {
    const TPropInfo* info = Instance ? GetPropInfo(Instance, Name) : nullptr;
    if (!info) throw EPropertyError(Format(SUnknownProperty, {Name}));
    // A Boolean is recognized by its shape: two values, the first named exactly "False". Any other
    // two-valued enumeration comes back as 0 or 1.
    const bool isBool = info->Kind == tkEnumeration && info->EnumCount == 2 && info->EnumNames &&
                        AnsiString(info->EnumNames[0]) == "False";
    if ((info->Kind == tkEnumeration && !isBool) || info->Kind == tkSet)
        return Variant(Integer(GetOrdProp(Instance, *info)));
    if (isBool) return Variant(GetOrdProp(Instance, *info) != 0);
    return GetPropValue(Instance, *info);
}

namespace {
TCharSet CharSetOf(const TFieldChars& chars) {
    TCharSet s;
    // The counter is wider than a byte so that it can pass 255 and end the loop.
    for (unsigned c = 0; c < 256; ++c)
        if (chars[c]) s.Include(char(c));
    return s;
}
TFieldChars FieldCharsOf(const TCharSet& set) {
    TFieldChars chars;
    for (unsigned c = 0; c < 256; ++c)
        if (set.Contains(char(c))) chars.set(c);
    return chars;
}
}  // namespace

Variant TSysObject::GetProp(const WideString& Name) {
    try {
        const AnsiString name = AnsiOf(Name);
        if (auto* field = As<TField>(obj_)) {
            if (AnsiSameText(name, "AttributeSet")) return Variant(field->AttributeSet());
            if (AnsiSameText(name, "ValidChars"))
                return Variant(CharSet2Str(CharSetOf(field->ValidChars()), 1));
        }
        // An object that is not a TPersistent becomes nil here; GetAxPropValue then raises and the
        // handler below answers Unassigned.
        return GetAxPropValue(dynamic_cast<TPersistent*>(obj_), name);
    } catch (...) {
        return Variant();
    }
}

void TSysObject::SetProp(const WideString& Name, const Variant& Value) {
    try {
        const AnsiString name = AnsiOf(Name);
        auto* field = As<TField>(obj_);
        // Only ValidChars is special when writing. Its text uses the same format argument, 1, as
        // in GetProp; change both together.
        if (field && AnsiSameText(name, "ValidChars")) {
            field->SetValidChars(FieldCharsOf(Str2CharSet(Value.AsString(), 1)));
            return;
        }
        auto* p = dynamic_cast<TPersistent*>(obj_);
        if (p) SetPropValue(p, name, Value);
    } catch (...) {
        // A tuner naming a property the object lacks changes nothing.
    }
}

Pointer TSysObject::PtrData(const WideString& Name, Pointer Value) {
    if (!Name.empty()) return nullptr;
    // An empty Name with a nil Value just reads the object; otherwise the object is replaced and
    // the old one is not freed. Value must be a TObject pointer, since the cast from an untyped
    // pointer adjusts nothing.
    if (Value) obj_ = static_cast<TObject*>(Value);
    return obj_;
}

WordBool TSysObject::TestClass(const WideString& ClassName, Integer Exact) {
    if (!obj_) return 0;
    const AnsiString name = AnsiOf(ClassName);
    // True is -1, the COM convention for a WordBool, so callers should test for non-zero rather
    // than for 1.
    if (Exact != 0) return AnsiSameText(obj_->ClassName(), name) ? -1 : 0;
    return ClassIs(obj_->ClassType(), name) ? -1 : 0;
}
