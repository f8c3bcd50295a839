/*
 * Keeps child modules inside a modal form and decides which one is current. objectGUID_ and
 * objectId_ say which child is wanted, and currentChild_ remembers the control that was found for
 * them. Requests for the current object go through GetAxControl, which returns the remembered
 * child, finds a matching one, or makes and initialises a new one. InternalSetId changes the
 * wanted pair and forgets the remembered child first, so navigation always repeats that search.
 * The Raw methods wrap the same operations for COM callers.
 */
#include "modules/ax_ModalAggr.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"

// ---- ids

namespace {
enum class TIdKind { Omitted, Integer, Float, Text, Other };

// Groups variant types so ids can be compared across storage sizes. Types not listed, such as
// Boolean, fall into Other.
TIdKind KindOf(const Variant& v) {
    switch (v.VType()) {
        case varEmpty:
        case varNull:
        case varError:
            return TIdKind::Omitted;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return TIdKind::Integer;
        case varSingle:
        case varDouble:
        case varCurrency:
            return TIdKind::Float;
        case varString:
        case varOleStr:
            return TIdKind::Text;
        default:
            return TIdKind::Other;
    }
}
}  // namespace

bool AxIdOmitted(const Variant& v) {
    return KindOf(v) == TIdKind::Omitted;
}

// An omitted id equals only another omitted id, whichever of the three markers each uses. A number
// and a text never match: 5 against "5" have different kinds and types, so the answer is false. A
// conversion that throws also counts as not equal.
bool AxIdsEqual(const Variant& A, const Variant& B) {
    const TIdKind a = KindOf(A), b = KindOf(B);
    if (a == TIdKind::Omitted || b == TIdKind::Omitted) return a == b;
    try {
        // Two integers are compared as Int64 because a double would merge large neighbours:
        // 9007199254740992 and 9007199254740993 become the same double. Only a mix with a float
        // goes through AsDouble, so 2 equals 2.0.
        if (a == TIdKind::Integer && b == TIdKind::Integer) return A.AsInt64() == B.AsInt64();
        if ((a == TIdKind::Integer || a == TIdKind::Float) &&
            (b == TIdKind::Integer || b == TIdKind::Float))
            return A.AsDouble() == B.AsDouble();
        if (a == TIdKind::Text && b == TIdKind::Text) return A.AsString() == B.AsString();
        if (A.VType() != B.VType()) return false;
        return VarSameValue(A, B);
    } catch (const Exception&) {
        return false;
    }
}

// ---- the child control

bool TAxControlX::IsEqual(const TGUID& Guid, const Variant& Id) const {
    return ClassId() == Guid && AxIdsEqual(id_, Id);
}

AnsiString TAxControlX::ChildCaption() {
    if (caption_.empty()) {
        ComPtr<IUnknown> info;
        if (AxSupports(IAxInfo::IID(), info)) {
            // A module without a caption (its read fails) shows none.
            try {
                auto* ax = static_cast<IAxInfo*>(info.Get());
                caption_ = ax->Get_Prop(Variant(WideString(u"Caption"))).AsString();
            } catch (const Exception&) {
                caption_.clear();
            }
        }
    }
    return caption_;
}

ComPtr<IUnknown> TAxControlX::Object() const {
    return ComPtr<IUnknown>(OleObject());
}

// ---- the container

TaxModalAggr::TaxModalAggr(TComponent* AOwner) : TaxModalTemplate(AOwner) {
    // Action 103 is already in the list from the template's constructor; ExecAction only handles
    // it differently here.
    MapAxActions(ActionList(), {105, 120, 121});
    ActionList()->AddObject("AutoExec", ActionIdObject(axAutoExec));
    ActionList()->AddObject("АвтоЗапуск"_z, ActionIdObject(axAutoExec));
}

TaxModalAggr::~TaxModalAggr() {
    // The children are destroyed here, while this class's Notification override and fields still
    // exist. In the template's destructor this part of the object would already be gone.
    currentChild_ = nullptr;
    DestroyComponents();
}

// IAxObject, IAxPage and IModalForm are left to the template, which answers with its own
// IModalForm base. This class inherits a second one through IModalAggrForm.
bool TaxModalAggr::GetInterface(const TIID& IID, void** Obj) {
    void* p = nullptr;
    if (IID == IModalAggrForm::IID())
        p = static_cast<IModalAggrForm*>(this);
    else if (IID == IAxContainer::IID())
        p = static_cast<IAxContainer*>(this);
    if (p) {
        *Obj = p;
        return true;
    }
    return TaxModalTemplate::GetInterface(IID, Obj);
}

// ---- contract methods

HRESULT TaxModalAggr::GetObjectGUIDRaw(TGUID* Guid) {
    return SafeCallBody(this, [&] { *Guid = GetObjectGUID(); });
}

HRESULT TaxModalAggr::SetObjectGUIDRaw(const TGUID& Guid) {
    return SafeCallBody(this, [&] { SetObjectGUID(Guid); });
}

HRESULT TaxModalAggr::GetCaptionRaw(WideString* Text) {
    return SafeCallBody(this, [&] { *Text = WideOf(GetCaption()); });
}

HRESULT TaxModalAggr::SetCaptionRaw(const WideString& Text) {
    return SafeCallBody(this, [&] { SetCaption(AnsiOf(Text)); });
}

HRESULT TaxModalAggr::Get_AutoExecRaw(WordBool* Value) {
    return SafeCallBody(this, [&] { *Value = autoExec_ ? -1 : 0; });
}

HRESULT TaxModalAggr::Set_AutoExecRaw(WordBool Value) {
    return SafeCallBody(this, [&] { autoExec_ = Value != 0; });
}

// The output is cleared before the body runs, so a failing call leaves a null pointer. Detach
// hands the reference to the caller, who must release it.
HRESULT TaxModalAggr::CurrentObjectRaw(IUnknown** Obj) {
    if (Obj) *Obj = nullptr;
    return SafeCallBody(this, [&] { *Obj = CurrentObject().Detach(); });
}

HRESULT TaxModalAggr::CurrentObjectQueryInterfaceRaw(const TIID& IID, void** Obj, HRESULT* Res) {
    if (Obj) *Obj = nullptr;
    return SafeCallBody(this, [&] {
        // The outcome of the query goes into Res, S_FALSE meaning there is no current object. The
        // method's own HRESULT tells only whether the body threw.
        ComPtr<IUnknown> current = CurrentObject();
        *Res = current ? current->QueryInterface(IID, Obj) : S_FALSE;
    });
}

HRESULT TaxModalAggr::ObjectsCountRaw(Integer* Count) {
    return SafeCallBody(this, [&] { *Count = ObjectsCount(); });
}

HRESULT TaxModalAggr::GetObjectRaw(const Variant& Id, IUnknown** Obj) {
    if (Obj) *Obj = nullptr;
    return SafeCallBody(this, [&] { *Obj = GetObject(Id).Detach(); });
}

HRESULT TaxModalAggr::CurrentIdRaw(Variant* Id) {
    return SafeCallBody(this, [&] { *Id = CurrentId(); });
}

HRESULT TaxModalAggr::NavigateRaw(const Variant& Id, IUnknown** Obj) {
    if (Obj) *Obj = nullptr;
    return SafeCallBody(this, [&] { *Obj = Navigate(Id).Detach(); });
}

// ---- actions

bool TaxModalAggr::CanAction(Integer Id) {
    if (Id == 105 || Id == 120 || Id == 121 || Id == axAutoExec) return true;
    return TaxModalTemplate::CanAction(Id);
}

Variant TaxModalAggr::ExecAction(Integer Id, const Variant& Params) {
    switch (Id) {
        // Handled here so that the container's SetCaption runs and updates captionFixed_. With ''
        // the returned text is the current child's caption, if a child is shown.
        case 103:
            if (AxGiven(Params)) SetCaption(Params.AsString());
            return Variant(WideOf(Caption()));
        case 105:
            // Storing the value does not change the current child. It becomes the id at the next
            // SetObjectGUID: 105 with 7, then Navigate with a class id text, selects the child of
            // that class with id 7.
            if (AxGiven(Params)) param_ = Params;
            return param_;
        case 120:
            return Variant(GetObject(Params));
        case 121:
            return Variant(Navigate(Params));
        case axAutoExec:
            if (AxGiven(Params)) autoExec_ = Params.AsBoolean();
            return Variant(autoExec_);
        default:
            return TaxModalTemplate::ExecAction(Id, Params);
    }
}

// The current child answers first, and may be created by this call. Only Unassigned passes the
// question on to the template's event; a Null from the child is returned as its answer.
Variant TaxModalAggr::GetResult(const Variant& Id, void* Data) {
    ComPtr<IAxInfo> info = QueryTo<IAxInfo>(CurrentObject());
    if (info) {
        Variant r = info->GetResult(Id, Data);
        if (!r.IsEmpty()) return r;
    }
    return TaxModalTemplate::GetResult(Id, Data);
}

void TaxModalAggr::ExecPrimary() {
    TaxModalTemplate::ExecPrimary();
    ::DoPrimary(CurrentObject().Get());
}

void TaxModalAggr::Set_Project(IUnknown* Project) {
    if (Project == Get_Project().Get()) return;
    // The project must be stored before the children are updated, because InitDoc reads it through
    // Get_Project when navigation makes a new child.
    TaxModalTemplate::Set_Project(Project);
    UpdateAxProjItf(Project);
}

void TaxModalAggr::CloseConnections() {
    TaxModalTemplate::CloseConnections();
    // All children are disconnected before the first is freed, and the list is read again for the
    // deletion, so controls that went away meanwhile are not deleted twice. objectGUID_ and
    // objectId_ stay, so a later request for the current object makes a new child.
    std::vector<TAxControlX*> children = Children();
    for (TAxControlX* c : children)
        if (ComPtr<IUnknown> obj = c->Object()) DisconnectItf(obj.Get());
    currentChild_ = nullptr;
    for (TAxControlX* c : Children()) delete c;
}

// ---- children

std::vector<TAxControlX*> TaxModalAggr::Children() const {
    std::vector<TAxControlX*> r;
    for (Integer i = 0; i < ComponentCount(); ++i)
        if (auto* c = As<TAxControlX>(Components(i))) r.push_back(c);
    return r;
}

Integer TaxModalAggr::ObjectsCount() const {
    return Integer(Children().size());
}

TGUID TaxModalAggr::GetObjectGUID() {
    return objectGUID_;
}

void TaxModalAggr::SetObjectGUID(const TGUID& Guid) {
    InternalSetId(Guid, param_);
}

void TaxModalAggr::SetCaption(const AnsiString& Text) {
    TaxModalTemplate::SetCaption(Text);
    // UpdateForm then applies the flag at once: after '' a shown child's caption replaces the
    // empty text. Without a current child it does nothing.
    captionFixed_ = !Caption().empty();
    UpdateForm(currentChild_);
}

TAxControlX* TaxModalAggr::GetAxControl() {
    if (currentChild_) return currentChild_;
    if (objectGUID_ == GUID_NULL) return nullptr;
    // The search also hides the children that do not match, so the previous child disappears when
    // another is selected.
    for (TAxControlX* c : Children()) {
        if (c->IsEqual(objectGUID_, objectId_))
            currentChild_ = c;
        else
            c->SetVisible(false);
    }
    if (!currentChild_) {
        LogFmt("Создаем\\инициализируем объект: %s\\%s"_z,
               {GUIDToString(objectGUID_),
                AxIdOmitted(objectId_) ? AnsiString() : objectId_.AsString()});
        auto* child = new TAxControlX(this, objectGUID_);
        // A child that cannot be made ready is not kept: the next request makes a new one.
        try {
            // Set before initialisation so that a module asking for the current object during
            // InitDoc gets this child instead of causing a second one to be made.
            currentChild_ = child;
            child->SetId(objectId_);
            InitDoc(child);
            ComPtr<IUnknown> info;
            if (child->AxSupports(IAxInfo::IID(), info)) {
                // A module without the property (its read fails) keeps the form's size.
                Variant size;
                try {
                    size =
                        static_cast<IAxInfo*>(info.Get())->Get_Prop(Variant(WideString(u"AxSize")));
                } catch (const Exception&) {
                }
                if (VarIsArray(size)) {
                    // The first two elements are width and height, counted from the array's own
                    // lower bound: [640, 480] gives a form 640 wide and 480 high.
                    const Integer lo = VarArrayLowBound(size, 1);
                    SetWidth(VarArrayGet(size, {lo}).AsInteger());
                    SetHeight(VarArrayGet(size, {lo + 1}).AsInteger());
                }
            }
            child->SetParent(this);
            child->SetAlign(alClient);
        } catch (...) {
            // Cleared before the delete, so code reached during destruction does not get the dying
            // control as the current child.
            currentChild_ = nullptr;
            delete child;
            throw;
        }
    }
    UpdateForm(currentChild_);
    return currentChild_;
}

void TaxModalAggr::InitDoc(TAxControlX* Child) {
    ComPtr<IAxInit> init = QueryTo<IAxInit>(Get_Project());
    // With no project, or one lacking IAxInit, the child is neither initialised nor connected
    // here. UpdateAxProjItf connects existing children when a project arrives.
    if (!init) return;
    InternalActivateObject(Child, Integer(0x80000000));
    // Keeps activation and deactivation paired even when InitObject or ConnectItf throws.
    TScopeExit done([this] { InternalDeactivateObject(Integer(0x80000000)); });
    ComPtr<IUnknown> obj = Child->Object();
    const Variant key = VarArrayOf({Variant(WideOf(GUIDToString(Child->ClassId()))), Child->Id()});
    init->InitObject(obj.Get(), key, 0xFFFF00);
    ConnectItf(obj.Get(), Get_Project().Get(), OwnUnknown());
}

void TaxModalAggr::UpdateForm(TAxControlX* Child) {
    if (!Child) return;
    objectId_ = Child->Id();
    Child->SetVisible(true);
    // A hidden container records its active control without focusing it.
    if (Child->CanFocus())
        SetActiveControl(Child);
    else
        SetActiveControlDirect(Child);
    Child->BringToFront();
    Child->SetTabStop(true);
    if (!captionFixed_) TaxModalTemplate::SetCaption(Child->ChildCaption());
}

void TaxModalAggr::InternalSetId(const TGUID& Guid, const Variant& Id) {
    // Without this GetAxControl would return the old child at once and ignore the new pair.
    currentChild_ = nullptr;
    objectGUID_ = Guid;
    objectId_ = Id;
    try {
        GetAxControl();
    } catch (...) {
        // After a failure nothing is selected, so later requests return nil instead of trying the
        // same failing module again. The caller still gets the exception.
        objectGUID_ = GUID_NULL;
        objectId_ = Variant();
        throw;
    }
}

void TaxModalAggr::SetObjectParam(IUnknown* Obj, const Variant& Value) {
    DoAction(Obj, 105, Value);
}

void TaxModalAggr::UpdateAxProjItf(IUnknown* Project) {
    std::vector<TAxControlX*> children = Children();
    if (!Project) {
        for (TAxControlX* c : children)
            if (ComPtr<IUnknown> obj = c->Object()) DisconnectItf(obj.Get());
        return;
    }
    for (TAxControlX* c : children)
        if (ComPtr<IUnknown> obj = c->Object()) ConnectItf(obj.Get(), Project, OwnUnknown());
    // Null selects the current pair again, which shows its child or makes it now that a project is
    // present. With no class id set, nothing is created.
    Navigate(Null);
}

ComPtr<IUnknown> TaxModalAggr::CurrentObject() {
    TAxControlX* c = GetAxControl();
    return c ? c->Object() : nullptr;
}

ComPtr<IUnknown> TaxModalAggr::GetObject(const Variant& Id) {
    if (!AxGiven(Id)) return CurrentObject();
    // A text looks at the class id only, so with several children of one class the earliest
    // created is returned whatever its id. This lookup never creates a child or changes the
    // current one.
    if (Id.VType() == varOleStr) {
        const TGUID g = StringToGUID(Id.AsString());
        for (TAxControlX* c : Children())
            if (c->ClassId() == g) return c->Object();
        return nullptr;
    }
    const std::vector<TAxControlX*> children = Children();
    // The position is compared by value, so 1 as a 16-bit integer or as 1.0 both find the second
    // child.
    for (size_t i = 0; i < children.size(); ++i)
        if (AxIdsEqual(Variant(Integer(i)), Id)) return children[i]->Object();
    return nullptr;
}

Variant TaxModalAggr::CurrentId() const {
    if (objectGUID_ == GUID_NULL) return Variant();
    const Variant text(WideOf(GUIDToString(objectGUID_)));
    if (AxIdOmitted(objectId_)) return text;
    return VarArrayOf({text, objectId_});
}

// An array [class id text, id] names both parts, a text takes its id from param_, and an omitted
// value selects the current pair again.
ComPtr<IUnknown> TaxModalAggr::Navigate(const Variant& Id) {
    if (VarIsArray(Id)) {
        const Integer lo = VarArrayLowBound(Id, 1);
        InternalSetId(StringToGUID(VarArrayGet(Id, {lo}).AsString()), VarArrayGet(Id, {lo + 1}));
    } else if (AxGiven(Id)) {
        SetObjectGUID(StringToGUID(Id.AsString()));
    } else {
        InternalSetId(objectGUID_, objectId_);
    }
    return CurrentObject();
}

void TaxModalAggr::DoShow() {
    TaxModalTemplate::DoShow();
    TAxControlX* c = GetAxControl();
    if (c && autoExec_ && c->Tag() == 0) {
        // Marked before the call, so a repeated show, even one during the primary action or after
        // it failed, does not run it again for this child.
        c->SetTag(1);
        ::DoPrimary(c->Object().Get());
    }
}

void TaxModalAggr::Notification(TComponent* AComponent, TOperation Operation) {
    TaxModalTemplate::Notification(AComponent, Operation);
    // A child freed from elsewhere must not stay behind as a dangling current child.
    if (Operation == opRemove && AComponent == currentChild_) currentChild_ = nullptr;
}
