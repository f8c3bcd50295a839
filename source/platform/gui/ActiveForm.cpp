#include "platform/gui/ActiveForm.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Numbers.h"

TActiveForm::TActiveForm(TComponent* AOwner) : TCustomForm(AOwner) {}

void TActiveForm::SetParentWindow(HWND Value) {
    if (parentWindow_ == Value) return;
    parentWindow_ = Value;
    if (HandleAllocated()) RecreateWnd();
}

void TActiveForm::CreateParams(TCreateParams& Params) {
    TCustomForm::CreateParams(Params);
    if (parentWindow_) {
        Params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        Params.ExStyle = 0;
        Params.WndParent = parentWindow_;
    }
}

// ---- the control

TActiveFormControl::~TActiveFormControl() {
    if (form_) {
        form_->SetVCLComObject(nullptr);
        delete form_;
    }
}

void TActiveFormControl::Initialize() {
    auto* f = static_cast<TActiveFormFactory*>(Factory());
    TComponent* c = CreateComponent(f->FormClass(), nullptr);
    form_ = As<TCustomForm>(c);
    if (!form_) {
        delete c;
        throw EOleError("ActiveForm class is not a form");
    }
    form_->SetVCLComObject(static_cast<ISupportErrorInfo*>(this));
    TComObject::Initialize();
}

bool TActiveFormControl::GetInterface(const TIID& IID, void** Obj) {
    if (TComObject::GetInterface(IID, Obj)) return true;
    // The form's interfaces are uncounted; the reference goes to the control.
    if (form_ && IID != IUnknown::IID() && form_->GetInterface(IID, Obj) && *Obj) {
        static_cast<IUnknown*>(*Obj)->AddRef();
        return true;
    }
    return false;
}

// ---- the factory

namespace {
AnsiString FormClassName(TComponentClass cls) {
    AnsiString n = cls ? cls->Name : "";
    if (!n.empty() && (n[0] == 'T' || n[0] == 't')) n.erase(0, 1);
    return n;
}
}  // namespace

TActiveFormFactory::TActiveFormFactory(TComServer* Server, TCreateControl ControlClass,
                                       TComponentClass FormClass, const TCLSID& ClassID,
                                       Integer ToolboxBitmapID, const AnsiString& LicStr,
                                       Integer MiscStatus, TThreadingModel ThreadingModel)
    : TComObjectFactory(Server, std::move(ControlClass), ClassID, FormClassName(FormClass),
                        AnsiString(), ciMultiInstance, ThreadingModel),
      formClass_(FormClass),
      toolboxBitmapId_(ToolboxBitmapID),
      licStr_(LicStr),
      miscStatus_(MiscStatus) {
    if (ITypeLib* lib = Server ? Server->TypeLib() : nullptr) {
        ITypeInfo* raw = nullptr;
        if (lib->GetTypeInfoOfGuid(ClassID, &raw) == S_OK && raw) {
            ComPtr<ITypeInfo> info = ComPtr<ITypeInfo>::Attach(raw);
            WideString name, doc;
            if (info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr) == S_OK) {
                SetClassName(AnsiOf(name));
                SetDescription(AnsiOf(doc));
            }
        }
    }
}

void TActiveFormFactory::UpdateRegistry(bool Register) {
    const AnsiString classKey = "CLSID\\" + GUIDToString(ClassID());
    if (Register) {
        TComObjectFactory::UpdateRegistry(true);
        if (Instancing() == ciInternal) return;
        CreateRegKey(classKey + "\\Control", "", "");
        CreateRegKey(classKey + "\\MiscStatus", "", "0");
        CreateRegKey(classKey + "\\MiscStatus\\1", "", IntToStr(miscStatus_));
        CreateRegKey(classKey + "\\ToolboxBitmap32", "",
                     ComServer()->ServerFileName() + "," + IntToStr(toolboxBitmapId_));
    } else {
        TComObjectFactory::UpdateRegistry(false);
    }
}
