// uBaseItf: the contracts of modules and containers, the numbered action table with its
// English and Russian names, the rules by which an action is found by name, and the unit's
// resource strings.
//
// Action names carry an optional signature: "(...)" lists parameters ("[...]" optional), ":"
// and a type give the result type, ":=" marks a property. A name matches a row when it is the
// row's text up to a ' ', '(', ':' or ';' (IsEqualAction). Contract methods follow GlobalX's
// convention (...Raw returns the HRESULT; the plain name raises). No unit state.
#pragma once

#include <functional>

#include "modules/GlobalX.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"

// Named properties and results of a module.
struct IAxInfo : IUnknown {
    ZV_INTERFACE_IID("{53A99671-0066-417B-810D-ED4ACD98024A}")
    virtual HRESULT Get_PropRaw(const Variant& Id, Variant* Value) = 0;
    virtual HRESULT Set_PropRaw(const Variant& Id, const Variant& Value) = 0;
    virtual HRESULT GetResultRaw(const Variant& Id, void* Data, Variant* Result) = 0;
    Variant Get_Prop(const Variant& Id) {
        Variant v;
        SafeCallCheck(Get_PropRaw(Id, &v));
        return v;
    }
    void Set_Prop(const Variant& Id, const Variant& Value) {
        SafeCallCheck(Set_PropRaw(Id, Value));
    }
    Variant GetResult(const Variant& Id, void* Data) {
        Variant v;
        SafeCallCheck(GetResultRaw(Id, Data, &v));
        return v;
    }
};

// The two action methods alone, for objects without IAxObject.
struct IAxActions : IUnknown {
    ZV_INTERFACE_IID("{2636A619-95CB-4793-98BB-D42CA48E8C8B}")
    virtual HRESULT CanActionRaw(Integer ActionId, const Variant& Params, WordBool* Enabled) = 0;
    virtual HRESULT ExecActionRaw(Integer ActionId, const Variant& Params, Variant* Result) = 0;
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

struct IAxPage : IAxObject {
    ZV_INTERFACE_IID("{7505C849-C866-4550-B572-94DFCF228F55}")
    virtual HRESULT ActivateInterfaceRaw(const Variant& Params) = 0;
    virtual HRESULT DeactivateInterfaceRaw() = 0;
    virtual HRESULT CanClosePageRaw(WideString* Msg, Integer ModalResult, WordBool* CanClose) = 0;
};

struct IModalForm : IAxPage {
    ZV_INTERFACE_IID("{E43770BF-71FF-435C-9CC6-77AE6DA37F2D}")
    virtual HRESULT ShowRaw() = 0;
    virtual HRESULT HideRaw() = 0;
    virtual HRESULT ShowModalRaw(Integer* ModalResult) = 0;
    virtual HRESULT CloseModalRaw(Integer ModalResult) = 0;
    Integer ShowModal() {
        Integer r = 0;
        SafeCallCheck(ShowModalRaw(&r));
        return r;
    }
};

struct IModalAggrForm : IModalForm {
    ZV_INTERFACE_IID("{6C8C9053-78E1-4930-90EE-6359ACFD5952}")
    virtual HRESULT GetObjectGUIDRaw(TGUID* Guid) = 0;
    virtual HRESULT SetObjectGUIDRaw(const TGUID& Guid) = 0;
    virtual HRESULT GetCaptionRaw(WideString* Caption) = 0;
    virtual HRESULT SetCaptionRaw(const WideString& Caption) = 0;
    virtual HRESULT Get_AutoExecRaw(WordBool* Value) = 0;
    virtual HRESULT Set_AutoExecRaw(WordBool Value) = 0;
    virtual HRESULT CurrentObjectRaw(IUnknown** Obj) = 0;
    virtual HRESULT CurrentObjectQueryInterfaceRaw(const TIID& IID, void** Obj, HRESULT* Res) = 0;
    virtual HRESULT ObjectsCountRaw(Integer* Count) = 0;
    virtual HRESULT GetObjectRaw(const Variant& Id, IUnknown** Obj) = 0;
};

struct IAxContainer : IUnknown {
    ZV_INTERFACE_IID("{E647A323-28E9-4AB8-8A4D-4EF6F7590341}")
    virtual HRESULT ObjectsCountRaw(Integer* Count) = 0;
    virtual HRESULT GetObjectRaw(const Variant& Id, IUnknown** Obj) = 0;
    virtual HRESULT CurrentIdRaw(Variant* Id) = 0;
    virtual HRESULT NavigateRaw(const Variant& Id, IUnknown** Obj) = 0;
};

struct IAxReport : IUnknown {
    ZV_INTERFACE_IID("{EB0B1648-34EC-48D7-982D-CD3A72D2FE2F}")
    virtual HRESULT Get_ViewObjectIdRaw(WideString* Id) = 0;
    virtual HRESULT Set_ViewObjectItfRaw(IUnknown* Obj) = 0;
    virtual HRESULT ActivateInterfaceRaw(const Variant& Params) = 0;
};

ZV_AX_CONTRACT(IAxDataForm, IUnknown, "{EB05507C-3A95-44BD-994C-A325B75BD797}")
ZV_AX_CONTRACT(IDataBaseConnect, IUnknown, "{A5CD182B-7A40-4F20-823E-1DE7D25094A6}")
ZV_AX_CONTRACT(IAxGrant, IUnknown, "{900B96EE-072D-4C9A-A4A2-2662666F0568}")
ZV_AX_CONTRACT(IAxUserNotify, IUnknown, "{E5851715-2D88-432C-BF11-1BF08C5D9F55}")

// Rights of a module.
struct IAxAccess : IUnknown {
    ZV_INTERFACE_IID("{CB933735-73AE-45E4-8001-C71E12C55BF1}")
    virtual HRESULT Get_DefAccessRaw(WideString* Text) = 0;
    virtual HRESULT Set_AccessTextRaw(const WideString& Text) = 0;
    virtual HRESULT Get_AccessTextRaw(WideString* Text) = 0;
    virtual HRESULT ResetAccessRaw() = 0;
    virtual HRESULT CanAccessRaw(const WideString& Right, WordBool* Granted) = 0;
    virtual HRESULT IsAdminRaw(WordBool* Admin) = 0;
    bool CanAccess(const WideString& Right) {
        WordBool g = 0;
        SafeCallCheck(CanAccessRaw(Right, &g));
        return g != 0;
    }
};

// A module's menu: Id -1 asks for the menu's own handle; Kind 0 command id, 1 menu handle,
// 2 shortcut.
struct IAxMenu : IUnknown {
    ZV_INTERFACE_IID("{69561FCE-5984-432C-9320-B97662927CD9}")
    virtual HRESULT FindMenuRaw(Integer Id, Integer* Handle) = 0;
    virtual HRESULT MenuCommandRaw(Integer Value, Integer Kind, WordBool* Handled) = 0;
    Integer FindMenu(Integer Id) {
        Integer h = 0;
        SafeCallCheck(FindMenuRaw(Id, &h));
        return h;
    }
    bool MenuCommand(Integer Value, Integer Kind) {
        WordBool h = 0;
        SafeCallCheck(MenuCommandRaw(Value, Kind, &h));
        return h != 0;
    }
};

// Events of the module classes.
using TOnGetResult = std::function<Variant(TObject* Sender, const Variant& Id, void* Data)>;
using TOnGetAxProperty = std::function<bool(TObject* Sender, const Variant& Id, Variant& Value)>;
using TOnSetAxProperty =
    std::function<bool(TObject* Sender, const Variant& Id, const Variant& Value)>;

// One row of the action table.
struct TAxActionRow {
    Integer Id;
    const char* Name;  // 1251
};
extern const TAxActionRow AxActionsMap[40];
constexpr Integer AxActionsMapCount = 40;

// Action ids the module classes carry without a row in the table.
constexpr Integer axMenuCommand = 20;
constexpr Integer axInplaceParams = 108;
constexpr Integer axShowModal = 800;
constexpr Integer axAutoExec = 900;

extern const char* const dkTypeNames[3];

inline constexpr TResString _err_FunctionNotImpl{65520, "Функция %s не поддерживается [%s]"_z};
inline constexpr TResString _err_NoAction{65521, "Действие (%d) не поддерживается объектом"_z};
inline constexpr TResString _err_Close{65522, "Невозможно закрыть страницу"_z};
inline constexpr TResString _SnavHints{
    65523,
    "\"Первая запись\",\"Предыдущая запись\",\"Следующая запись\",\"Последняя запись\","
    "\"Вставить новую запись\",\"Удалить текущую запись\",\"Редактировать текущую запись\","
    "\"Фиксировать изменения\",\"Отменить изменения\",\"Обновить данные\""_z};

// S up to, not including, its first ' ', '(', ':' or ';'.
AnsiString ExtractActionName(const AnsiString& S);
// The shorter text is the start of the longer one (without case, by the user's locale) and
// the longer one ends there or goes on with ' ', '(', ':' or ';'.
bool IsEqualAction(const AnsiString& A, const AnsiString& B);
// The index of the line matching Name, -1 when none. A sorted list is searched by its own
// order: an exact hit, else the lines from the insertion point on that start with Name are
// tried in turn (another name may sort between the bare name and its row). Any other list
// is scanned from the top, the first match winning.
Integer SeekAction(const TStrings* List, const AnsiString& Name);

// An action id kept as a list line's object.
inline TObject* ActionIdObject(Integer Id) {
    return reinterpret_cast<TObject*>(intptr_t(Id));
}
inline Integer ActionIdOf(const TStrings* List, Integer Index) {
    return Integer(reinterpret_cast<intptr_t>(List->Objects(Index)));
}
