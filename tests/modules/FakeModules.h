// Fake modules and hosts for the module framework's tests: objects that record every
// contract call they receive into a shared log.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "modules/ProjectX.h"
#include "modules/uBaseItf.h"
#include "platform/classes/Components.h"

using TCallLog = std::vector<std::string>;

// A module with the full IAxObject contract; enabled ids run, failing ids raise.
class TFakeAxModule : public TInterfacedObject, public IAxObject, public IAxInfo {
public:
    ZV_CLASS(TFakeAxModule, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    TFakeAxModule(TCallLog& log, std::set<Integer> enabled)
        : log_(log), enabled_(std::move(enabled)) {}
    bool GetInterface(const TIID& iid, void** obj) override {
        // The object has several interface bases at different addresses, so each id must go out as
        // a pointer cast to its own interface; storing a bare this in the void* would give callers
        // the wrong vtable. Ids not matched here are left to the base class.
        if (iid == IAxObject::IID()) return Give(static_cast<IAxObject*>(this), obj);
        if (iid == IAxInfo::IID()) return Give(static_cast<IAxInfo*>(this), obj);
        return TInterfacedObject::GetInterface(iid, obj);
    }
    HRESULT Get_ProjectRaw(IUnknown** p) override {
        *p = project.Get();
        // The caller receives a reference of its own and must release it. With no project set it
        // gets null and still S_OK.
        if (*p) (*p)->AddRef();
        return S_OK;
    }
    HRESULT Set_ProjectRaw(IUnknown* p) override {
        log_.push_back(p ? "Set_Project" : "Set_Project(nil)");
        project = p;
        return S_OK;
    }
    HRESULT Get_ParentRaw(IUnknown** p) override {
        *p = parent.Get();
        if (*p) (*p)->AddRef();
        return S_OK;
    }
    HRESULT Set_ParentRaw(IUnknown* p) override {
        log_.push_back(p ? "Set_Parent" : "Set_Parent(nil)");
        parent = p;
        return S_OK;
    }
    // Logs the question before answering, so disabled ids show up too. Id 5 gives "Can5" with
    // empty params and "Can5(w:abc)" with the wide string abc. The answer is -1 for an enabled id,
    // the Automation form of true, and 0 otherwise.
    HRESULT CanActionRaw(Integer id, const Variant& params, WordBool* e) override {
        log_.push_back("Can" + std::to_string(id) + Args(params));
        *e = enabled_.count(id) ? -1 : 0;
        return S_OK;
    }
    HRESULT ExecActionRaw(Integer id, const Variant& params, Variant* r) override {
        log_.push_back("Exec" + std::to_string(id) + Args(params));
        // The failed call is already in the log at this point, and *r is left untouched. A failing
        // id raises even if it also has an entry in answers. Without either, id 7 answers 70.
        if (failing.count(id)) return E_FAIL;
        *r = answers.count(id) ? answers[id] : Variant(id * 10);
        return S_OK;
    }
    HRESULT Get_PropRaw(const Variant& id, Variant* v) override {
        log_.push_back("Get_Prop " + id.AsString());
        *v = Variant("value");
        return S_OK;
    }
    HRESULT Set_PropRaw(const Variant& id, const Variant&) override {
        log_.push_back("Set_Prop " + id.AsString());
        return S_OK;
    }
    HRESULT GetResultRaw(const Variant&, void*, Variant* r) override {
        log_.push_back("GetResult");
        *r = Variant(1);
        return S_OK;
    }

    // Counted references: whatever was set stays alive until it is replaced, set to nil, or this
    // object goes.
    ComPtr<IUnknown> project, parent;
    std::set<Integer> failing;
    std::map<Integer, Variant> answers;

private:
    // Takes the pointer already cast to its interface, so the address stored in *obj is the right
    // one, and adds the reference that the caller will release.
    template <typename I>
    bool Give(I* p, void** obj) {
        *obj = p;
        p->AddRef();
        return true;
    }
    // Empty params add nothing to a log entry. The "w:" mark lets a test tell a wide string from
    // another variant type whose text reads the same.
    static std::string Args(const Variant& v) {
        if (v.IsEmpty()) return "";
        if (v.VType() == varOleStr) return "(w:" + v.AsString() + ")";
        return "(" + v.AsString() + ")";
    }
    // Held by reference, so the log must outlive the module.
    TCallLog& log_;
    std::set<Integer> enabled_;
};

// A module with the two action methods only.
class TFakeActionsOnly : public TInterfacedObject, public IAxActions {
public:
    ZV_CLASS(TFakeActionsOnly, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    TFakeActionsOnly(TCallLog& log, std::set<Integer> enabled)
        : log_(log), enabled_(std::move(enabled)) {}
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IAxActions::IID()) {
            *obj = static_cast<IAxActions*>(this);
            // The reference belongs to the caller, as with any successful interface query.
            AddRef();
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    HRESULT CanActionRaw(Integer id, const Variant&, WordBool* e) override {
        log_.push_back("Can" + std::to_string(id));
        *e = enabled_.count(id) ? -1 : 0;
        return S_OK;
    }
    // Answers the id itself, where TFakeAxModule answers ten times the id: 7 gives 7 here and 70
    // there. Params are neither logged nor used by either action method.
    HRESULT ExecActionRaw(Integer id, const Variant&, Variant* r) override {
        log_.push_back("Exec" + std::to_string(id));
        *r = Variant(id);
        return S_OK;
    }

private:
    TCallLog& log_;
    std::set<Integer> enabled_;
};

// An object with neither contract.
class TFakePlain : public TInterfacedObject, public IUnknown {
public:
    ZV_CLASS(TFakePlain, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
};

// The host's project: resources, tuner and shared menu, each call logged.
class TFakeProject : public TInterfacedObject,
                     public IResources,
                     public IObjTuner,
                     public IAxSharedMenu {
public:
    ZV_CLASS(TFakeProject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TFakeProject(TCallLog& log, WideString name = u"")
        : log_(log), name_(std::move(name)) {}
    // The with... flags are read on every query, so a test can add or withdraw a service between
    // two queries. A service switched off falls through to the base class like an unknown id.
    bool GetInterface(const TIID& iid, void** obj) override {
        void* p = nullptr;
        if (iid == IResources::IID() && withResources) p = static_cast<IResources*>(this);
        if (iid == IObjTuner::IID() && withTuner) p = static_cast<IObjTuner*>(this);
        // Both menu ids are answered with the same IAxSharedMenu pointer.
        if ((iid == IAxSharedMenu::IID() || iid == IAxMenu::IID()) && withMenu)
            p = static_cast<IAxSharedMenu*>(this);
        if (!p) return TInterfacedObject::GetInterface(iid, obj);
        *obj = p;
        AddRef();
        return true;
    }
    HRESULT ResourcesSlot1Raw() override { return E_NOTIMPL; }
    HRESULT GetInfoTextRaw(Integer index, WideString* text) override {
        *text = index == 0 ? name_ : WideString();
        return S_OK;
    }
    HRESULT TuneObject(ISysObject* obj, const Variant& params, Integer* result) override {
        // The void* is cast to TObject* without a check, so the tuned object must hand out a
        // pointer that was stored as a TObject*.
        void* target = obj->PtrData(u"", nullptr);
        log_.push_back("Tune " + ClassNameOf(static_cast<TObject*>(target)) +
                       (params.IsNull() ? " Null" : " ?"));
        // Runs after the "Tune" entry is written, so anything the callback logs follows it. An
        // empty onTune is skipped.
        if (onTune) onTune(obj);
        *result = 0;
        return S_OK;
    }
    HRESULT FindMenuRaw(Integer, Integer* h) override {
        *h = 0;
        return S_OK;
    }
    HRESULT MenuCommandRaw(Integer, Integer, WordBool* h) override {
        *h = 0;
        return S_OK;
    }
    HRESULT MergeMenuRaw(IAxMenu*, Integer* r) override {
        log_.push_back("MergeMenu");
        *r = 0;
        return S_OK;
    }
    HRESULT SharedMenuSlot4Raw() override { return E_NOTIMPL; }
    HRESULT RemoveMenuRaw(IAxMenu*, Integer* r) override {
        log_.push_back("RemoveMenu");
        *r = 0;
        return S_OK;
    }

    // By default the project offers resources only; tests switch on the tuner and the menu as they
    // need them.
    bool withResources = true, withTuner = false, withMenu = false;
    std::function<void(ISysObject*)> onTune;

private:
    TCallLog& log_;
    WideString name_;
};
