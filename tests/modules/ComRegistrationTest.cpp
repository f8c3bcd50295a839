// Errors of calls into modules, the placeholder type library, plain module classes lending
// their identity, and the registry keys of page modules.
#include "FakeModules.h"
#include "RecordingLog.h"
#include "modules/ax_Base.h"
#include "modules/uBaseComObj.h"
#include "modules/uTypeLibPlug.h"
#include "platform/os/Registry.h"
#include "platform/rtl/CodePage.h"

namespace {

AnsiString MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EAxException& e) {
        return e.Message();
    } catch (const Exception& e) {
        return "other: " + e.Message();
    }
    return "no exception";
}

TEST(AxErrors, CheckOleCall) {
    ASSERT_EQ(AxErrHandler, &DefaultAxErrHandler);
    EXPECT_EQ(MessageOf([] { CheckOleCall(0); }), "no exception");
    EXPECT_EQ(MessageOf([] { CheckOleCall(S_FALSE); }), "Ax call error code 00000001");
    EXPECT_EQ(MessageOf([] { CheckOleCall(E_FAIL); }), "Ax call error code 80004005");
    EXPECT_EQ(MessageOf([] { CheckOleCall(E_UNEXPECTED); }), "Ax call error code 8000FFFF");
    // Inside a handler the handled exception's message follows on a line of its own.
    EXPECT_EQ(MessageOf([] {
                  try {
                      throw Exception("outer");
                  } catch (const Exception&) {
                      CheckOleCall(E_FAIL);
                  }
              }),
              "Ax call error code 80004005\r\nouter");
}

TEST(AxErrors, ErrorInformationWins) {
    try {
        throw Exception("описание"_a);
    } catch (const Exception&) {
        CreateException();
    }
    EXPECT_EQ(MessageOf([] { CheckOleCall(E_FAIL); }), "описание"_a);
    // The information is taken: the next failure has none.
    EXPECT_EQ(MessageOf([] { CheckOleCall(E_FAIL); }), "Ax call error code 80004005");
}

TEST(AxErrors, ReplacedHandler) {
    TAxErrHandler saved = AxErrHandler;
    static HRESULT seen = 0;
    AxErrHandler = [](HRESULT code, Integer) { seen = code; };
    CheckOleCall(E_ABORT);
    EXPECT_EQ(seen, E_ABORT);
    AxErrHandler = nullptr;
    EXPECT_NO_THROW(CheckOleCall(E_FAIL));
    AxErrHandler = saved;
}

TEST(TypeLibPlug, Answers) {
    ComPtr<TTypeLibPlug> lib(new TTypeLibPlug);
    EXPECT_EQ(lib->GetTypeInfoCount(), 0u);
    const TGUID g = MakeGUID("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    ITypeInfo* raw = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(g, &raw), S_OK);
    ComPtr<ITypeInfo> info = ComPtr<ITypeInfo>::Attach(raw);
    WideString name, doc = u"x";
    EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(AnsiOf(name), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_TRUE(doc.empty());
    EXPECT_EQ(info->GetDocumentation(1, &name, &doc, nullptr, nullptr), E_FAIL);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IDispatch::IID());
    EXPECT_EQ(attr->cImplTypes, 1);
    EXPECT_EQ(attr->cFuncs, 0);
    info->ReleaseTypeAttr(attr);
    HREFTYPE ref = 9;
    EXPECT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    EXPECT_EQ(ref, 0u);
    Integer flags = 0;
    EXPECT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, 1);
    ITypeInfo* same = nullptr;
    EXPECT_EQ(info->GetRefTypeInfo(0, &same), S_OK);
    EXPECT_EQ(same, info.Get());
    same->Release();
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(lib->GetTypeInfo(0, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    ITypeComp* comp = reinterpret_cast<ITypeComp*>(1);
    EXPECT_EQ(info->GetTypeComp(&comp), E_FAIL);
    EXPECT_EQ(comp, nullptr);
}

// ---- plain module classes

bool gModuleAlive = false;

class TPlainModule : public TComponent, public IAxInfo {
public:
    ZV_COMPONENT(TPlainModule, TComponent)
    explicit TPlainModule(TComponent* owner) : TComponent(owner) { gModuleAlive = true; }
    ~TPlainModule() override { gModuleAlive = false; }
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IAxInfo::IID()) {
            *obj = static_cast<IAxInfo*>(this);
            return true;
        }
        return TComponent::GetInterface(iid, obj);
    }
    HRESULT Get_PropRaw(const Variant&, Variant* v) override {
        *v = Variant(7);
        return S_OK;
    }
    HRESULT Set_PropRaw(const Variant&, const Variant&) override { return S_OK; }
    HRESULT GetResultRaw(const Variant&, void*, Variant*) override { return E_NOTIMPL; }
};

TEST(PlainModules, NeedTheServersTypeLibrary) {
    TComServer server;
    EXPECT_THROW(RegisterSrv(&server, TPlainModule::StaticClass(), CreateGUID(), tmApartment),
                 EOleSysError);
    EXPECT_EQ(server.FactoryCount(), 0);
}

TEST(PlainModules, PlugLendsItsIdentity) {
    TComServer server;
    server.SetTypeLib(ComPtr<ITypeLib>(new TTypeLibPlug).Get());
    const TCLSID id = CreateGUID();
    TCompObjectFactory* f = RegisterSrv(&server, TPlainModule::StaticClass(), id, tmApartment);
    EXPECT_EQ(f->ClassName(), GUIDToString(id));
    EXPECT_EQ(f->Description(), "");
    EXPECT_EQ(f->Instancing(), ciMultiInstance);

    ComPtr<IUnknown> unk;
    ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IUnknown::IID(), unk.PutVoid()),
              S_OK);
    EXPECT_TRUE(gModuleAlive);
    ComPtr<IAxInfo> info = QueryTo<IAxInfo>(unk);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Get_Prop(Variant("x")).AsInteger(), 7);
    // The component's interface leads back to the plug's identity.
    ComPtr<IUnknown> back = QueryTo<IUnknown>(info);
    EXPECT_EQ(back.Get(), unk.Get());
    unk = nullptr;
    back = nullptr;
    EXPECT_TRUE(gModuleAlive);  // the IAxInfo reference keeps the plug
    info = nullptr;
    EXPECT_FALSE(gModuleAlive);
}

// ---- page registration

class TRegPage : public TaxBaseForm {
public:
    ZV_COMPONENT(TRegPage, TaxBaseForm)
    explicit TRegPage(TComponent* owner) : TaxBaseForm(owner) {}
};

class TRegistryFixture : public ::testing::Test {
protected:
    void SetUp() override { SetRegStoreFolder(AnsiString(dir_.Path().string())); }
    void TearDown() override {
        SetRegWriteRefused(HKEY_LOCAL_MACHINE, false);
        SetRegWriteRefused(HKEY_CLASSES_ROOT, false);
        SetRegStoreFolder("");
    }
    static bool KeyExists(const AnsiString& key) {
        HKEY h = nullptr;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }
    static bool ValueExists(const AnsiString& key, const char* name) {
        HKEY h = nullptr;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        bool found = RegQueryValueEx(h, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(h);
        return found;
    }
    TTempDir dir_;
};

TEST_F(TRegistryFixture, PageKeysTable) {
    struct Row {
        const char* name;
        const char* file;
        bool inproc;
        TThreadingModel model;
        const char* serverName;
        const char* serverKey;
        const char* storedFile;
        const char* threading;  // nullptr: no value
        bool progId;
    };
    const Row rows[] = {
        {"library with a space", "/opt/my app/libmod.so", true, tmApartment, "Zv", "InprocServer32",
         "\"/opt/my app/libmod.so\"", "Apartment", true},
        {"library single-threaded", "/opt/mod/libmod.so", true, tmSingle, "Zv", "InprocServer32",
         "/opt/mod/libmod.so", nullptr, true},
        {"library free", "/opt/mod/libmod.so", true, tmFree, "", "InprocServer32",
         "/opt/mod/libmod.so", "Free", false},
        {"library both", "/m/l.so", true, tmBoth, "Zv", "InprocServer32", "/m/l.so", "Both", true},
        {"program", "/opt/my app/host", false, tmApartment, "Zv", "LocalServer32",
         "\"/opt/my app/host\"", nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TComServer server;
        server.SetServerFileName(r.file);
        server.SetIsInprocServer(r.inproc);
        server.SetServerName(r.serverName);
        const TCLSID id = CreateGUID();
        TActiveFormFactoryEx* f = RegisterAxBase(&server, TRegPage::StaticClass(), id, r.model);
        f->SetDescription("Test page");
        const AnsiString g = GUIDToString(id);
        const AnsiString classKey = "CLSID\\" + g;
        server.UpdateRegistry(true);
        EXPECT_EQ(GetRegStringValue(classKey, ""), "Test page");
        EXPECT_EQ(GetRegStringValue(classKey + "\\" + r.serverKey, ""), r.storedFile);
        if (r.threading) {
            EXPECT_EQ(GetRegStringValue(classKey + "\\" + r.serverKey, "ThreadingModel"),
                      r.threading);
        } else {
            EXPECT_FALSE(ValueExists(classKey + "\\" + r.serverKey, "ThreadingModel"));
        }
        // None of the platform's control keys.
        EXPECT_FALSE(KeyExists(classKey + "\\Control"));
        EXPECT_FALSE(KeyExists(classKey + "\\ToolboxBitmap32"));
        const AnsiString p = f->ProgID();
        EXPECT_EQ(p.empty(), !r.progId);
        if (r.progId) {
            EXPECT_EQ(p, AnsiString(r.serverName) + ".RegPage");
            EXPECT_EQ(GetRegStringValue(p, ""), "Test page");
            EXPECT_EQ(GetRegStringValue(p + "\\Clsid", ""), g);
            EXPECT_EQ(GetRegStringValue(classKey + "\\ProgID", ""), p);
        }
        server.UpdateRegistry(false);
        EXPECT_FALSE(KeyExists(classKey));
        if (r.progId) {
            EXPECT_FALSE(KeyExists(p));
        }
    }
}

TEST_F(TRegistryFixture, UnregisterKeepsAProgIDTakenByAnotherClass) {
    TComServer server;
    server.SetServerFileName("/m/l.so");
    server.SetServerName("Zv");
    const TCLSID mine = CreateGUID();
    TActiveFormFactoryEx* f = RegisterAxBase(&server, TRegPage::StaticClass(), mine, tmApartment);
    server.UpdateRegistry(true);
    // Another server registered the same ProgID for its class afterwards.
    const AnsiString other = GUIDToString(CreateGUID());
    CreateRegKey(f->ProgID() + "\\Clsid", "", other);
    server.UpdateRegistry(false);
    EXPECT_FALSE(KeyExists("CLSID\\" + GUIDToString(mine)));
    EXPECT_EQ(GetRegStringValue(f->ProgID() + "\\Clsid", ""), other);
}

TEST_F(TRegistryFixture, RefusedMachineWrite) {
    TComServer server;
    server.SetServerFileName("/m/l.so");
    server.SetServerName("Zv");
    const TCLSID id = CreateGUID();
    RegisterAxBase(&server, TRegPage::StaticClass(), id, tmApartment);
    SetRegWriteRefused(HKEY_LOCAL_MACHINE, true);
    EXPECT_TRUE(RegWriteRefused(HKEY_CLASSES_ROOT));
    EXPECT_FALSE(RegWriteRefused(HKEY_CURRENT_USER));
    EXPECT_THROW(server.UpdateRegistry(true), EOleRegistrationError);
    EXPECT_FALSE(KeyExists("CLSID\\" + GUIDToString(id)));
    SetRegWriteRefused(HKEY_LOCAL_MACHINE, false);
    EXPECT_NO_THROW(server.UpdateRegistry(true));
    EXPECT_TRUE(KeyExists("CLSID\\" + GUIDToString(id)));
}

TEST_F(TRegistryFixture, DefaultLogWithoutItsClass) {
    EXPECT_TRUE(CreateDefLog().IsEmpty());
}

TEST(PageCreation, ThroughTheFactory) {
    TComServer server;
    const TCLSID id = CreateGUID();
    RegisterAxBase(&server, TRegPage::StaticClass(), id, tmApartment);
    ComPtr<IAxObject> ax;
    ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IAxObject::IID(), ax.PutVoid()),
              S_OK);
    EXPECT_TRUE(ax->CanAction(0, Variant()));
    ComPtr<IAxInfo> info = QueryTo<IAxInfo>(ax);
    ASSERT_TRUE(info);
    ComPtr<IDispatch> disp = QueryTo<IDispatch>(ax);
    ASSERT_TRUE(disp);
    WideString name = u"xdoc";
    DISPID did = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &did), S_OK);
    EXPECT_EQ(did, 12000);
    // Without members of its own the control leaves unknown names unanswered.
    name = u"Unknown";
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &did), DISP_E_BADINDEX);
}

class TFailingPage : public TaxBaseForm {
public:
    ZV_COMPONENT(TFailingPage, TaxBaseForm)
    explicit TFailingPage(TComponent* owner) : TaxBaseForm(owner) { throw Exception("no data"); }
};

TEST(PageCreation, FailureIsLogged) {
    TLogCapture log;
    TComServer server;
    const TCLSID id = CreateGUID();
    RegisterAxBase(&server, TFailingPage::StaticClass(), id, tmApartment);
    ComPtr<IUnknown> unk;
    EXPECT_TRUE(Failed(
        CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IUnknown::IID(), unk.PutVoid())));
    EXPECT_FALSE(unk);
    EXPECT_TRUE(log.Contains("DAX Error: creating class " + GUIDToString(id) + ": no data"));
}

}  // namespace
