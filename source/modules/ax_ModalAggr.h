// ax_ModalAggr: TaxModalAggr, a modal container whose client area hosts one child module at
// a time. Each child is an OLE-hosted module (TAxControlX) keyed by its class id and an id
// value; the container makes, initialises, connects, shows and runs children on demand and
// lets the host navigate among them (IAxContainer, IModalAggrForm, actions 103, 105, 120,
// 121 and 900 "AutoExec").
//
// Ids of children compare by value: the same number sent as a 16-bit or a 32-bit integer,
// or the same text as an 8-bit or an OLE string, finds the same child. A child whose
// creation or initialisation fails is forgotten and its control freed.
#pragma once

#include "modules/AxControl.h"
#include "modules/ax_BaseTemplate.h"
#include "modules/ax_ModalTemplate.h"

// A child of the container: the class id it was made for, its id value and its caption
// (asked once; '' = ask again). Its Tag is 1 once its primary action ran automatically.
class TAxControlX : public TAxControl {
public:
    ZV_CLASS(TAxControlX, TAxControl)
    using TAxControl::TAxControl;
    // The class ids are equal and the ids both omitted (Unassigned, Null or an error
    // variant) or equal by value.
    bool IsEqual(const TGUID& Guid, const Variant& Id) const;
    const Variant& Id() const { return id_; }
    void SetId(const Variant& v) { id_ = v; }
    // The child's "Caption" through IAxInfo, cached once not empty.
    AnsiString ChildCaption();
    // The hosted object's IUnknown (nil when none).
    ComPtr<IUnknown> Object() const;

private:
    AnsiString caption_;
    Variant id_;
};

// Whether v is the marker of an omitted id: Unassigned, Null or an error variant.
bool AxIdOmitted(const Variant& v);
// Two ids equal by value (see TAxControlX::IsEqual).
bool AxIdsEqual(const Variant& A, const Variant& B);

// The IModalForm methods of TaxModalTemplate, answered for a second IModalForm base.
#define ZV_MODAL_FORM_FORWARD(Base)                                            \
    ZV_AX_OBJECT_FORWARD(Base)                                                 \
    HRESULT ActivateInterfaceRaw(const Variant& v) override {                  \
        return Base::ActivateInterfaceRaw(v);                                  \
    }                                                                          \
    HRESULT DeactivateInterfaceRaw() override {                                \
        return Base::DeactivateInterfaceRaw();                                 \
    }                                                                          \
    HRESULT CanClosePageRaw(WideString* m, Integer mr, WordBool* c) override { \
        return Base::CanClosePageRaw(m, mr, c);                                \
    }                                                                          \
    HRESULT ShowRaw() override {                                               \
        return Base::ShowRaw();                                                \
    }                                                                          \
    HRESULT HideRaw() override {                                               \
        return Base::HideRaw();                                                \
    }                                                                          \
    HRESULT ShowModalRaw(Integer* mr) override {                               \
        return Base::ShowModalRaw(mr);                                         \
    }                                                                          \
    HRESULT CloseModalRaw(Integer mr) override {                               \
        return Base::CloseModalRaw(mr);                                        \
    }

class TaxModalAggr : public TaxModalTemplate, public IModalAggrForm, public IAxContainer {
public:
    ZV_COMPONENT(TaxModalAggr, TaxModalTemplate)
    explicit TaxModalAggr(TComponent* AOwner);
    ~TaxModalAggr() override;
    ZV_COMPONENT_IUNKNOWN
    ZV_MODAL_FORM_FORWARD(TaxModalTemplate)
    using TaxModalTemplate::Get_Parent;
    using TaxModalTemplate::Get_Project;
    using TaxModalTemplate::Set_Parent;
    using TaxModalTemplate::Set_Project;
    bool GetInterface(const TIID& IID, void** Obj) override;

    // ---- IModalAggrForm and IAxContainer
    HRESULT GetObjectGUIDRaw(TGUID* Guid) override;
    HRESULT SetObjectGUIDRaw(const TGUID& Guid) override;
    HRESULT GetCaptionRaw(WideString* Caption) override;
    HRESULT SetCaptionRaw(const WideString& Caption) override;
    HRESULT Get_AutoExecRaw(WordBool* Value) override;
    HRESULT Set_AutoExecRaw(WordBool Value) override;
    HRESULT CurrentObjectRaw(IUnknown** Obj) override;
    HRESULT CurrentObjectQueryInterfaceRaw(const TIID& IID, void** Obj, HRESULT* Res) override;
    HRESULT ObjectsCountRaw(Integer* Count) override;
    HRESULT GetObjectRaw(const Variant& Id, IUnknown** Obj) override;
    HRESULT CurrentIdRaw(Variant* Id) override;
    HRESULT NavigateRaw(const Variant& Id, IUnknown** Obj) override;

    // ---- the template's operations
    bool CanAction(Integer Id) override;
    Variant ExecAction(Integer Id, const Variant& Params) override;
    Variant GetResult(const Variant& Id, void* Data) override;
    void ExecPrimary() override;
    // Nothing for the project already held; else the template's, then UpdateAxProjItf.
    void Set_Project(IUnknown* Project) override;
    // The log line; every child's object disconnected; every child control freed.
    void CloseConnections() override;

    // ---- operations the container adds (virtual, in slot order)
    virtual TGUID GetObjectGUID();
    virtual void InternalSetId(const TGUID& Guid, const Variant& Id);
    virtual void InternalActivateObject(TAxControlX* /*Child*/, Integer /*Flags*/) {}
    virtual void InternalDeactivateObject(Integer /*Flags*/) {}
    // DoAction(Obj, 105, Value); not called by the container itself.
    virtual void SetObjectParam(IUnknown* Obj, const Variant& Value);
    virtual void UpdateAxProjItf(IUnknown* Project);
    virtual void UpdateForm(TAxControlX* Child);
    virtual void InitDoc(TAxControlX* Child);

    // InternalSetId(Guid, Param).
    void SetObjectGUID(const TGUID& Guid);
    AnsiString GetCaption() const { return Caption(); }
    // A non-empty text stays whatever child is shown; '' lets the caption follow the child.
    void SetCaption(const AnsiString& Text);
    bool AutoExec() const { return autoExec_; }
    void SetAutoExec(bool v) { autoExec_ = v; }
    bool CaptionFixed() const { return captionFixed_; }
    const Variant& Param() const { return param_; }
    const Variant& ObjectId() const { return objectId_; }
    TAxControlX* CurrentChild() const { return currentChild_; }
    // The current child, found or made (nil when the current class id is GUID_NULL).
    TAxControlX* GetAxControl();
    ComPtr<IUnknown> CurrentObject();
    Integer ObjectsCount() const;
    // The hosted children in creation order.
    std::vector<TAxControlX*> Children() const;
    // Unassigned or Null: the current object; a text: the first child of that class id;
    // anything else: the child at that position (from 0); nil when none.
    ComPtr<IUnknown> GetObject(const Variant& Id);
    // Unassigned with no current class id; the class id text; or [text, id].
    Variant CurrentId() const;
    ComPtr<IUnknown> Navigate(const Variant& Id);

protected:
    void DoShow() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    IUnknown* OwnUnknown() { return static_cast<IModalAggrForm*>(this); }
    TGUID objectGUID_ = GUID_NULL;
    Variant objectId_;
    TAxControlX* currentChild_ = nullptr;
    Variant param_;
    bool autoExec_ = true;
    bool captionFixed_ = false;
};
