// uBaseComObj: errors of calls into modules, plain module classes registered as COM classes
// (a factory whose COM object creates the module component and lends it its identity), and
// TActionDisp, the late-bound IDispatch whose members are a module's action names.
//
// Late-bound ids: 12000 is "xDoc" (the module's action list as text); the action with id N
// has id 12000 + N; lower ids belong to the inner object's own IDispatch.
//
// State: AxErrHandler, installed by the unit's start-up the first time it runs (a host may
// replace it; Done leaves it as it is).
#pragma once

#include "core/zvLog.h"
#include "modules/uBaseUtils.h"
#include "platform/com/ComServer.h"
#include "platform/com/ContainedObject.h"
#include "platform/com/Dispatch.h"

ZV_EXCEPTION(EAxException, Exception)

constexpr DISPID AxDispBase = 12000;

// Turns a failing HRESULT into an exception; the second argument is always 0 here.
using TAxErrHandler = void (*)(HRESULT Code, Integer Reserved);
extern TAxErrHandler AxErrHandler;
// The default: EAxException with the thread's error description, or "Ax call error code
// %.8x%s" of the code (as unsigned 32-bit hex) and CR LF + the message of the exception
// being handled, when there is one.
void DefaultAxErrHandler(HRESULT Code, Integer Reserved);
// A non-zero Code goes to AxErrHandler when one is set.
void CheckOleCall(HRESULT Code);
// CreateException() (the current exception as the thread's error information, for methods
// that are not safecall) is the platform's: platform/com/ErrorInfo.h.

// The factory of a plain module class: its COM object creates a component of ImplClass.
class TCompObjectFactory : public TComObjectFactory {
public:
    ZV_CLASS(TCompObjectFactory, TComObjectFactory)
    // Name and description come from the server's type library (member -1 of the class's
    // type information); a server without one, or a call failing, raises EOleSysError.
    TCompObjectFactory(TComServer* Server, TComponentClass ImplClass, const TCLSID& ClassID,
                       TThreadingModel ThreadingModel);
    // Logs "DAX Error: creating class %s: %s" (level 1) when creation raises; the error
    // passes on.
    TComObject* CreateComObject(IUnknown* Controller) override;
    TComponentClass ImplClass() const { return implClass_; }

private:
    struct TTypeDoc {
        AnsiString Name, Description;
    };
    // Asked before the factory joins the server, so a failure leaves nothing behind.
    static TTypeDoc LookUp(TComServer* Server, const TCLSID& ClassID);
    TCompObjectFactory(TComServer* Server, TComponentClass ImplClass, const TCLSID& ClassID,
                       TThreadingModel ThreadingModel, const TTypeDoc& Doc);
    TComponentClass implClass_;
};

// The COM object of a plain module: owns the component and lends it its IUnknown, so every
// interface obtained from the component counts on the plug. Its interface query asks the
// component first.
class TCompPlug : public TComObject {
public:
    ZV_CLASS(TCompPlug, TComObject)
    TCompPlug(TComObjectFactory* Factory, IUnknown* Controller) : TComObject(Factory, Controller) {}
    ~TCompPlug() override;
    void Initialize() override;
    bool GetInterface(const TIID& IID, void** Obj) override;
    TComponent* Component() const { return component_; }

private:
    TComponent* component_ = nullptr;
};

// A factory for a plain module class (joins Server).
TCompObjectFactory* RegisterSrv(TComServer* Server, TComponentClass ImplClass,
                                const TCLSID& ClassId, TThreadingModel ThreadingModel);

// The late-bound dispatcher of a page or modal module, contained in the module: reference
// counting and QueryInterface are its controller's (the module's IAxObject). It reads the
// module's ActionList (not owned) and hands everything that is not an action to the inner
// object's IDispatch (not counted: the module owns both).
class TActionDisp : public TContainedObject, public IDispatch {
public:
    ZV_CLASS(TActionDisp, TContainedObject)
    TActionDisp(IUnknown* Controller, const TStrings* ActionList, IUnknown* Inner);
    ZV_CONTAINED_IUNKNOWN_IMPL
    bool GetInterface(const TIID& IID, void** Obj) override;

    // 12000 + the id of the line SeekAction finds; negative when none.
    DISPID ActionId(const AnsiString& Name) const;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(const TIID& riid, const WideString* names, UINT cNames, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const TIID& riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override;

    void SetInner(IUnknown* Inner) { inner_ = Inner; }

private:
    ComPtr<IDispatch> InnerDispatch() const;
    const TStrings* actionList_;
    IUnknown* inner_;
};

void uBaseComObj_Init();
