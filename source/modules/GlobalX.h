// GlobalX: the contracts that hosts, containers and modules share at the project level, the
// class ids of the host's own classes, the page record, and the helpers that ask the host
// which product it is.
//
// Contract methods are COM methods returning HRESULT (the virtual ...Raw form); the plain
// name beside each is the caller's wrapper that raises a failure through SafeCallErrorProc.
// Booleans cross as WordBool (true = -1), strings as WideString. No unit state.
#pragma once

#include "core/zvIntf.h"
#include "platform/com/ErrorInfo.h"
#include "platform/variant/Variant.h"

// The base contract of every module: project and parent, numbered actions.
struct IAxObject : IUnknown {
    ZV_INTERFACE_IID("{A3CCB44D-C4C4-4727-B698-FF20357C9BEB}")
    virtual HRESULT Get_ProjectRaw(IUnknown** Project) = 0;
    virtual HRESULT Set_ProjectRaw(IUnknown* Project) = 0;
    virtual HRESULT Get_ParentRaw(IUnknown** Parent) = 0;
    virtual HRESULT Set_ParentRaw(IUnknown* Parent) = 0;
    virtual HRESULT CanActionRaw(Integer ActionId, const Variant& Params, WordBool* Enabled) = 0;
    virtual HRESULT ExecActionRaw(Integer ActionId, const Variant& Params, Variant* Result) = 0;

    ComPtr<IUnknown> Get_Project() {
        IUnknown* p = nullptr;
        SafeCallCheck(Get_ProjectRaw(&p));
        return ComPtr<IUnknown>::Attach(p);
    }
    void Set_Project(IUnknown* Project) { SafeCallCheck(Set_ProjectRaw(Project)); }
    ComPtr<IUnknown> Get_Parent() {
        IUnknown* p = nullptr;
        SafeCallCheck(Get_ParentRaw(&p));
        return ComPtr<IUnknown>::Attach(p);
    }
    void Set_Parent(IUnknown* Parent) { SafeCallCheck(Set_ParentRaw(Parent)); }
    bool CanAction(Integer ActionId, const Variant& Params) {
        WordBool e = 0;
        SafeCallCheck(CanActionRaw(ActionId, Params, &e));
        return e != 0;
    }
    Variant ExecAction(Integer ActionId, const Variant& Params) {
        Variant r;
        SafeCallCheck(ExecActionRaw(ActionId, Params, &r));
        return r;
    }
};

// Host contracts declared for their IIDs; the library calls none of their own methods.
#define ZV_AX_CONTRACT(Name, Parent, Iid) \
    struct Name : Parent {                \
        ZV_INTERFACE_IID(Iid)             \
    };

ZV_AX_CONTRACT(ISection, IAxObject, "{42B90ECD-0EBB-4D40-89FB-383403C15B75}")
ZV_AX_CONTRACT(IDynamicInterfaceManager, IAxObject, "{E8829D18-9324-402F-ACC5-C73C92395964}")
ZV_AX_CONTRACT(IConfigurator, IAxObject, "{CB234E00-19D8-11D4-A489-0000E8D9CBDB}")
ZV_AX_CONTRACT(ILogin, IAxObject, "{DB26F0AC-A0EA-4F67-AB0A-BD5E56C48661}")
ZV_AX_CONTRACT(IAxChangePage, IUnknown, "{6871426E-62E0-4B02-B16D-99AE2F140FCD}")

// The host's resources; text 0 is the product name.
struct IResources : IUnknown {
    ZV_INTERFACE_IID("{F16B8C45-E02F-4DB5-A3BF-58017D57FE31}")
    // Slot 1 belongs to the host; the library never calls it.
    virtual HRESULT ResourcesSlot1Raw() = 0;
    virtual HRESULT GetInfoTextRaw(Integer Index, WideString* Text) = 0;
    WideString GetInfoText(Integer Index) {
        WideString t;
        SafeCallCheck(GetInfoTextRaw(Index, &t));
        return t;
    }
};

inline constexpr TCLSID Class_Module = MakeGUID("{32DC1182-9DF4-11D4-92DE-000021EEE7D4}");
inline constexpr TCLSID Class_Section = MakeGUID("{32DC1183-9DF4-11D4-92DE-000021EEE7D4}");
inline constexpr TCLSID Class_DynamicInterfaceManager =
    MakeGUID("{32DC1181-9DF4-11D4-92DE-000021EEE7D4}");
inline constexpr TCLSID Class_Configurator = MakeGUID("{32DC1184-9DF4-11D4-92DE-000021EEE7D4}");
inline constexpr TCLSID Class_Login = MakeGUID("{32DC1185-9DF4-11D4-92DE-000021EEE7D4}");

// A page's description for hosts. Only Id and the managed members are the library's; the
// rest of the 64 bytes of the original record is the host's (kept as Reserved).
struct TAxPageInfo {
    Integer Id = -1;
    ComPtr<IUnknown> Itf1;
    ComPtr<IUnknown> Itf2;
    Variant Value1;
    Variant Value2;
    Integer Reserved[4] = {};
};

// The text of IResources.GetInfoText(0), '' when Project lacks IResources.
AnsiString GetProjectName(IUnknown* Project);
// The product name equals "Тарвел" / "ОДХ" without case.
bool IsTarvel(IUnknown* Project);
bool IsODX(IUnknown* Project);
// 0 "ОДХ", 1 "Тарвел", 2 "Тарвел+ОДХ", anything else "Неизвестен".
AnsiString ProjectNameOf(Integer Kind);
// Releases the managed members and sets Id to -1.
void InitAxPageInfo(TAxPageInfo& Info);
