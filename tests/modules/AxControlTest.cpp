// The OLE control site: the calls a hosted object receives for creation, activation,
// deactivation and destruction, failed creation, UI activation handed between two sites,
// coordinates, misc status, ambient properties, change notices, reflected messages and
// accelerators, and a site kept by its object after the control is gone.
#include "FakeOleObject.h"
#include "common/UiFixture.h"
#include "modules/AxControl.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Menus.h"

namespace {

const TCLSID kFakeClass = MakeGUID("{5A0C2E61-7B3D-4C1E-9F20-AA55AA55AA01}");

struct AxControlTest : TUiFixture {
    std::vector<std::string> log;
    TForm* form = nullptr;
    void SetUp() override {
        TUiFixture::SetUp();
        form = NewForm(10, 10, 400, 300);
    }
    TFakeOleObject* NewObject(DWORD misc = 0) {
        auto* o = new TFakeOleObject(log);
        o->misc = misc;
        return o;
    }
    TAxControl* Place(IUnknown* obj, int x = 8, int y = 6) {
        TAxControl* c = new TAxControl(form, obj);
        c->SetParent(form);
        c->SetBounds(x, y, c->Width(), c->Height());
        return c;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> r;
        r.swap(log);
        return r;
    }
};

using Lines = std::vector<std::string>;

TEST_F(AxControlTest, CreateActivateDeactivateDestroyInOrder) {
    ComPtr<TFakeOleObject> obj = NewObject();
    bool alive = true;
    obj->alive = &alive;
    TAxControl* c = new TAxControl(form, static_cast<IOleObject*>(obj.Get()));
    EXPECT_EQ(Take(), (Lines{"GetMiscStatus", "GetExtent"}));
    EXPECT_EQ(c->Width(), 96);
    EXPECT_EQ(c->Height(), 48);
    EXPECT_TRUE(c->TabStop());

    c->SetParent(form);
    c->SetLeft(8);
    c->SetTop(6);
    // No IOleControl yet: the new parent makes the site the client site, no ambient notice.
    EXPECT_EQ(Take(), (Lines{"GetClientSite", "SetClientSite"}));

    form->Show();
    c->HandleNeeded();
    const std::string amb = "OnAmbientPropertyChange " + std::to_string(DISPID_UNKNOWN);
    EXPECT_EQ(Take(), (Lines{"GetClientSite", "InitNew", amb, "SetExtent 2540x1270", "DoVerb -5",
                             "CanInPlaceActivate", "OnInPlaceActivate",
                             "GetWindowContext 8,6,104,54 frame hwnd",
                             // the form's only control takes the focus: UI activation
                             "DoVerb -4"}));
    // The object's window became the control's handle, hooked in front of its procedure.
    ASSERT_NE(obj->wnd, nullptr);
    EXPECT_EQ(c->Handle(), obj->wnd);
    EXPECT_EQ(TWinControl::FromHandle(obj->wnd), c);
    EXPECT_EQ(GetParent(obj->wnd), form->Handle());
    EXPECT_NE(c->InPlaceObject(), nullptr);
    EXPECT_NE(c->InPlaceActiveObject(), nullptr);

    // A message to the window reaches the object's own procedure through the control's.
    obj->windowMessages.clear();
    SendMessage(obj->wnd, WM_USER + 7, 0, 0);
    EXPECT_EQ(obj->windowMessages, (std::vector<UINT>{WM_USER + 7}));

    // Window destruction gives the window back and closes the object.
    HWND w = obj->wnd;
    c->DestroyHandle();
    EXPECT_FALSE(c->HandleAllocated());
    EXPECT_EQ(TWinControl::FromHandle(w), nullptr);
    Lines closed = Take();
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed.front(), "Close 1");
    EXPECT_EQ(c->InPlaceObject(), nullptr);

    // Activated again, then the control goes.
    c->HandleNeeded();
    EXPECT_NE(c->InPlaceObject(), nullptr);
    Take();
    TFakeOleObject* raw = obj.Get();
    obj = nullptr;  // the control holds the last references now
    delete c;
    (void)raw;
    Lines gone = log;
    ASSERT_GE(gone.size(), 3u);
    EXPECT_EQ(gone.front(), "Close 1");
    EXPECT_EQ(gone.back(), "SetClientSite(nil)");
    EXPECT_FALSE(alive);
}

TEST_F(AxControlTest, FailedCreationLeavesNothingBehind) {
    // Not registered: the class id cannot be created.
    int before = form->ComponentCount();
    EXPECT_THROW(new TAxControl(form, kFakeClass), EOleSysError);
    EXPECT_EQ(form->ComponentCount(), before);

    // Registered, but the object refuses its extent: the error passes on, the object is let
    // go and the site it was given answers E_UNEXPECTED from then on.
    bool alive = true;
    TFakeOleObject* kept = nullptr;
    ComPtr<IOleClientSite> keptSite;
    DWORD cookie = 0;
    ComPtr<TSimpleClassFactory> factory = new TSimpleClassFactory([&]() -> IUnknown* {
        kept = NewObject(OLEMISC_SETCLIENTSITEFIRST);
        kept->alive = &alive;
        kept->failExtent = E_ACCESSDENIED;
        return static_cast<IOleObject*>(kept);
    });
    ASSERT_EQ(CoRegisterClassObject(kFakeClass, static_cast<IClassFactory*>(factory.Get()),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    try {
        new TAxControl(form, kFakeClass);
        ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
    }
    CoRevokeClassObject(cookie);
    EXPECT_EQ(Take(), (Lines{"GetMiscStatus", "SetClientSite", "GetExtent"}));
    EXPECT_EQ(form->ComponentCount(), before);
    // The object holds the site; nothing else holds the object.
    EXPECT_FALSE(alive);
}

TEST_F(AxControlTest, ObjectKeepingTheSiteMeetsAnInertSite) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    form->Show();
    c->HandleNeeded();
    ComPtr<IOleInPlaceSite> site = QueryTo<IOleInPlaceSite>(obj->site);
    ComPtr<IOleControlSite> control = QueryTo<IOleControlSite>(obj->site);
    ComPtr<IPropertyNotifySink> sink = QueryTo<IPropertyNotifySink>(obj->site);
    ASSERT_TRUE(site && control && sink);
    delete c;
    EXPECT_EQ(obj->site, nullptr);
    HWND w = nullptr;
    EXPECT_EQ(site->GetWindow(&w), E_UNEXPECTED);
    EXPECT_EQ(site->OnUIActivate(), E_UNEXPECTED);
    EXPECT_EQ(site->OnInPlaceActivate(), E_UNEXPECTED);
    POINTL h{2540, 2540};
    POINTF f;
    EXPECT_EQ(control->TransformCoords(&h, &f, XFORMCOORDS_HIMETRICTOCONTAINER), E_UNEXPECTED);
    EXPECT_EQ(sink->OnChanged(DISPID_BACKCOLOR), E_UNEXPECTED);
}

TEST_F(AxControlTest, MiscStatusShapesTheControl) {
    struct Row {
        DWORD misc;
        bool tabStop, acceptsControls, visible;
        int width, height;
        Lines creation;
    };
    const Row rows[] = {
        {0, true, false, true, 96, 48, {"GetMiscStatus", "GetExtent"}},
        {OLEMISC_ACTSLIKELABEL, false, false, true, 96, 48, {"GetMiscStatus", "GetExtent"}},
        {OLEMISC_NOUIACTIVATE, false, false, true, 96, 48, {"GetMiscStatus", "GetExtent"}},
        {OLEMISC_SIMPLEFRAME, true, true, true, 96, 48, {"GetMiscStatus", "GetExtent"}},
        {OLEMISC_SETCLIENTSITEFIRST,
         true,
         false,
         true,
         96,
         48,
         {"GetMiscStatus", "SetClientSite", "GetExtent"}},
        {OLEMISC_INVISIBLEATRUNTIME, true, false, false, 32, 32, {"GetMiscStatus", "GetExtent"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.misc);
        ComPtr<TFakeOleObject> obj = NewObject(r.misc);
        TAxControl* c = new TAxControl(form, static_cast<IOleObject*>(obj.Get()));
        EXPECT_EQ(Take(), r.creation);
        EXPECT_EQ(c->TabStop(), r.tabStop);
        EXPECT_EQ(c->ControlStyle().Contains(csAcceptsControls), r.acceptsControls);
        EXPECT_TRUE(c->ControlStyle().Contains(csDoubleClicks));
        EXPECT_TRUE(c->ControlStyle().Contains(csNoStdEvents));
        EXPECT_FALSE(c->ControlStyle().Contains(csClickEvents));
        EXPECT_EQ(c->Visible(), r.visible);
        EXPECT_EQ(c->Width(), r.width);
        EXPECT_EQ(c->Height(), r.height);
        delete c;
        Take();
    }
}

TEST_F(AxControlTest, InvisibleObjectKeepsItsSizeAndIsPaintedBySite) {
    ComPtr<TFakeOleObject> obj = NewObject(OLEMISC_INVISIBLEATRUNTIME);
    obj->extent = {254, 254};  // 9.6 pixels (rounded to 10): smaller than the cap
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    EXPECT_EQ(c->Width(), 10);
    c->SetBounds(20, 30, 200, 100);
    EXPECT_EQ(c->Left(), 20);
    EXPECT_EQ(c->Width(), 10);
    EXPECT_EQ(c->Height(), 10);
    c->SetVisible(true);
    form->Show();
    c->HandleNeeded();
    // An ordinary window, no in-place activation.
    EXPECT_EQ(obj->wnd, nullptr);
    EXPECT_FALSE(c->WindowAdopted());
    Take();
    c->Repaint();
    EXPECT_EQ(Take(), (Lines{"Draw"}));
    EXPECT_EQ(obj->drawn, (RECT{0, 0, 10, 10}));
}

TEST_F(AxControlTest, ResizingSetsTheExtentOrKeepsTheOldSize) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = new TAxControl(form, static_cast<IOleObject*>(obj.Get()));
    // Before the control is created the size is the control's alone.
    Take();
    c->SetBounds(8, 6, 120, 60);
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(c->Width(), 120);
    c->SetParent(form);
    form->Show();
    c->HandleNeeded();
    EXPECT_EQ(obj->extent.cx, 3175);  // 120 pixels
    Take();
    c->SetBounds(8, 6, 192, 96);
    EXPECT_EQ(Take(), (Lines{"SetExtent 5080x2540"}));
    EXPECT_EQ(c->Width(), 192);
    RECT r;
    GetWindowRect(obj->wnd, &r);
    EXPECT_EQ(r.Right - r.Left, 192);
    obj->refuseExtent = true;
    c->SetBounds(30, 40, 50, 50);
    EXPECT_EQ(c->Left(), 30);
    EXPECT_EQ(c->Width(), 192);
    EXPECT_EQ(c->Height(), 96);
}

TEST_F(AxControlTest, TransformCoords) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    ComPtr<IOleControlSite> site = QueryTo<IOleControlSite>(c->Site());
    ASSERT_TRUE(site);
    struct Row {
        int hx, hy;
        float cx, cy;
        bool toContainer;
    };
    const Row rows[] = {
        {2540, 2540, 96, 96, true},    {0, 0, 0, 0, true},           {26, 13, 1, 0, true},
        {-2540, 5080, -96, 192, true}, {2540, 5080, 96, 192, false}, {26, 53, 1, 2, false},
        {13, 0, 0.5f, 0, false},
    };
    for (const Row& r : rows) {
        POINTL h{r.toContainer ? r.hx : 0, r.toContainer ? r.hy : 0};
        POINTF f{r.toContainer ? 0 : r.cx, r.toContainer ? 0 : r.cy};
        ASSERT_EQ(site->TransformCoords(&h, &f,
                                        r.toContainer ? XFORMCOORDS_HIMETRICTOCONTAINER
                                                      : XFORMCOORDS_CONTAINERTOHIMETRIC),
                  S_OK);
        EXPECT_EQ(h.x, r.hx) << r.hx;
        EXPECT_EQ(h.y, r.hy) << r.hy;
        EXPECT_FLOAT_EQ(f.x, r.cx) << r.hx;
        EXPECT_FLOAT_EQ(f.y, r.cy) << r.hy;
    }
}

TEST_F(AxControlTest, AmbientProperties) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    c->SetColor(TColor(0x123456));
    c->Font()->SetColor(TColor(0x00FF00));
    ComPtr<IDispatch> amb = QueryTo<IDispatch>(c->Site());
    ASSERT_TRUE(amb);
    struct Row {
        DISPID id;
        HRESULT hr;
        Variant value;
    };
    const Row rows[] = {
        {DISPID_AMBIENT_BACKCOLOR, S_OK, Variant(Integer(0x123456))},
        {DISPID_AMBIENT_DISPLAYNAME, S_OK, Variant()},
        {DISPID_AMBIENT_FONT, S_OK, Variant()},
        {DISPID_AMBIENT_FORECOLOR, S_OK, Variant(Integer(0x00FF00))},
        {DISPID_AMBIENT_LOCALEID, S_OK, Variant(Integer(LOCALE_RUSSIAN))},
        {DISPID_AMBIENT_MESSAGEREFLECT, S_OK, Variant(true)},
        {DISPID_AMBIENT_SCALEUNITS, DISP_E_MEMBERNOTFOUND, Variant()},
        {DISPID_AMBIENT_TEXTALIGN, DISP_E_MEMBERNOTFOUND, Variant()},
        {DISPID_AMBIENT_USERMODE, S_OK, Variant(true)},
        {DISPID_AMBIENT_UIDEAD, S_OK, Variant(false)},
        {DISPID_AMBIENT_SHOWGRABHANDLES, S_OK, Variant(false)},
        {DISPID_AMBIENT_SHOWHATCHING, S_OK, Variant(false)},
        {DISPID_AMBIENT_DISPLAYASDEFAULT, DISP_E_MEMBERNOTFOUND, Variant()},
        {DISPID_AMBIENT_SUPPORTSMNEMONICS, S_OK, Variant(true)},
        {DISPID_AMBIENT_AUTOCLIP, S_OK, Variant(true)},
        {-700, DISP_E_MEMBERNOTFOUND, Variant()},
        {-716, DISP_E_MEMBERNOTFOUND, Variant()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        DISPPARAMS none;
        Variant v;
        EXPECT_EQ(amb->Invoke(r.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr),
                  r.hr);
        EXPECT_EQ(v.VType(), r.value.VType());
        if (!r.value.IsEmpty()) {
            EXPECT_TRUE(v == r.value);
        }
        // A method call, or a read without a result variable, finds no member.
        Variant m;
        EXPECT_EQ(amb->Invoke(r.id, IID_NULL, 0, DISPATCH_METHOD, &none, &m, nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(
            amb->Invoke(r.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
    }
}

TEST_F(AxControlTest, ChangeNoticesTakeTheObjectsValues) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    ComPtr<IPropertyNotifySink> sink = QueryTo<IPropertyNotifySink>(c->Site());
    ASSERT_TRUE(sink);
    c->SetColor(TColor(0x0000FF));
    obj->props[DISPID_BACKCOLOR] = Variant(Integer(0x00C0C0));
    obj->props[DISPID_ENABLED] = Variant(false);
    EXPECT_EQ(sink->OnChanged(DISPID_BACKCOLOR), S_OK);
    EXPECT_EQ(c->Color(), TColor(0x00C0C0));
    EXPECT_EQ(sink->OnChanged(DISPID_ENABLED), S_OK);
    EXPECT_FALSE(c->Enabled());
    obj->props[DISPID_ENABLED] = Variant(true);
    sink->OnChanged(DISPID_ENABLED);
    EXPECT_TRUE(c->Enabled());
    // A value the object does not give, or one that does not convert, changes nothing and
    // the notice still succeeds.
    obj->props.erase(DISPID_BACKCOLOR);
    obj->props[DISPID_ENABLED] = Variant("not a Boolean");
    EXPECT_EQ(sink->OnChanged(DISPID_BACKCOLOR), S_OK);
    EXPECT_EQ(sink->OnChanged(DISPID_ENABLED), S_OK);
    EXPECT_EQ(c->Color(), TColor(0x00C0C0));
    EXPECT_TRUE(c->Enabled());
    EXPECT_EQ(sink->OnRequestEdit(DISPID_BACKCOLOR), S_OK);
}

TEST_F(AxControlTest, UIActivationIsHandedBetweenTwoSites) {
    ComPtr<TFakeOleObject> a = NewObject(), b = NewObject();
    TAxControl* ca = Place(static_cast<IOleObject*>(a.Get()), 0, 0);
    TAxControl* cb = Place(static_cast<IOleObject*>(b.Get()), 150, 0);
    form->Show();
    ca->HandleNeeded();
    cb->HandleNeeded();
    Application->ProcessMessages();
    // The form's first control took the focus, and with it UI activation.
    EXPECT_EQ(form->ActiveOleControl(), ca);
    Take();
    // Asking again while active changes nothing.
    ca->Perform(CM_UIACTIVATE, 0, 0);
    EXPECT_TRUE(Take().empty());
    cb->Perform(CM_UIACTIVATE, 0, 0);
    EXPECT_EQ(form->ActiveOleControl(), cb);
    // The second object's activation asked the first to leave UI activation.
    EXPECT_EQ(Take(), (Lines{"DoVerb -4", "UIDeactivate"}));
    cb->Perform(CM_UIDEACTIVATE, 0, 0);
    EXPECT_EQ(form->ActiveOleControl(), nullptr);
    EXPECT_EQ(Take(), (Lines{"UIDeactivate"}));
    // A control that is not the active one ignores the request.
    ca->Perform(CM_UIDEACTIVATE, 0, 0);
    EXPECT_TRUE(Take().empty());
    // Focus moving into an object's window asks for UI activation.
    cb->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(form->ActiveOleControl(), cb);
    EXPECT_EQ(Take(), (Lines{"DoVerb -4"}));
    // A control that goes while UI-active leaves no record behind.
    cb->Perform(CM_UIACTIVATE, 0, 0);
    delete cb;
    EXPECT_EQ(form->ActiveOleControl(), nullptr);
}

TEST_F(AxControlTest, ReflectedNotificationsAndKeys) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    form->Show();
    c->HandleNeeded();
    // A child's notification reflected to the control reaches the object in the OLE range.
    obj->windowMessages.clear();
    c->Perform(CN_BASE + WM_COMMAND, 1, 0);
    c->Perform(CN_BASE + WM_USER - 1, 0, 0);
    c->Perform(CN_BASE + WM_USER, 0, 0);  // past the reflected range: not turned
    EXPECT_EQ(obj->windowMessages, (std::vector<UINT>{OCM_BASE + WM_COMMAND, OCM_BASE + WM_USER - 1,
                                                      CN_BASE + WM_USER}));

    // The nine reflected key messages go to the object's TranslateAccelerator first.
    for (UINT k = WM_KEYFIRST; k <= WM_KEYLAST; ++k) {
        obj->translated.clear();
        obj->acceptKeys = (k % 2) == 0;
        LRESULT r = c->Perform(CN_BASE + k, 'A', 0x1E0001);
        ASSERT_EQ(obj->translated.size(), 1u) << k;
        EXPECT_EQ(obj->translated[0].message, k);
        EXPECT_EQ(obj->translated[0].wParam, WPARAM('A'));
        EXPECT_EQ(obj->translated[0].lParam, LPARAM(0x1E0001));
        EXPECT_EQ(obj->translated[0].hwnd, obj->wnd);
        EXPECT_EQ(obj->translated[0].pt.X, 0x115DE1F1);
        if (obj->acceptKeys) {
            EXPECT_EQ(r, 1) << k;
        }
    }
    obj->translated.clear();
    c->Perform(CN_BASE + WM_KEYLAST + 1, 0, 0);
    c->Perform(CN_BASE + WM_KEYFIRST - 1, 0, 0);
    EXPECT_TRUE(obj->translated.empty());
}

TEST_F(AxControlTest, MnemonicsAndAmbientChanges) {
    ComPtr<TFakeOleObject> obj = NewObject();
    obj->accels = {{FVIRTKEY | FALT, 'N', 1}, {FVIRTKEY, VK_F5, 2}};
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    form->Show();
    c->HandleNeeded();
    Take();
    struct Row {
        WORD key;
        LPARAM data;
        bool eaten;
    };
    const Row rows[] = {
        {'N', 0x20000000, true},    {'N', 0, false},          {VK_F5, 0, true},
        {VK_F5, 0x20000000, false}, {'M', 0x20000000, false},
    };
    for (const Row& r : rows) {
        LRESULT res = c->Perform(CM_DIALOGKEY, r.key, r.data);
        EXPECT_EQ(res != 0, r.eaten) << r.key;
        EXPECT_EQ(Take(), r.eaten ? Lines{"OnMnemonic " + std::to_string(r.key)} : Lines{})
            << r.key;
    }
    // A parent's colour and font changes reach the object as ambient changes.
    form->SetColor(TColor(0x102030));
    EXPECT_EQ(Take(),
              (Lines{"OnAmbientPropertyChange " + std::to_string(DISPID_AMBIENT_BACKCOLOR)}));
    form->Font()->SetSize(form->Font()->Size() + 2);
    EXPECT_EQ(Take(),
              (Lines{"OnAmbientPropertyChange " + std::to_string(DISPID_AMBIENT_FONT),
                     "OnAmbientPropertyChange " + std::to_string(DISPID_AMBIENT_FORECOLOR)}));
    c->SetParentColor(false);
    form->SetColor(TColor(0x405060));
    EXPECT_TRUE(Take().empty());
}

TEST_F(AxControlTest, SiteWindowsAndFrame) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = new TAxControl(form, static_cast<IOleObject*>(obj.Get()));
    ComPtr<IOleInPlaceSite> site = QueryTo<IOleInPlaceSite>(c->Site());
    ComPtr<IOleInPlaceFrame> frame = QueryTo<IOleInPlaceFrame>(c->Site());
    ASSERT_TRUE(site && frame);
    HWND w = nullptr;
    EXPECT_EQ(site->GetWindow(&w), E_FAIL);  // no parent yet
    TPanel* panel = AddControl<TPanel>(form, "Panel1", 0, 0, 200, 200);
    c->SetParent(panel);
    EXPECT_EQ(site->GetWindow(&w), S_OK);
    EXPECT_EQ(w, panel->Handle());
    EXPECT_EQ(frame->GetWindow(&w), S_OK);
    EXPECT_EQ(w, form->Handle());
    RECT r{};
    EXPECT_EQ(frame->GetBorder(&r), INPLACE_E_NOTOOLSPACE);
    EXPECT_EQ(frame->RequestBorderSpace(&r), INPLACE_E_NOTOOLSPACE);
    EXPECT_EQ(frame->SetBorderSpace(&r), E_NOTIMPL);
    EXPECT_EQ(frame->TranslateAccelerator(nullptr, 0), S_FALSE);
    ComPtr<IOleClientSite> client = QueryTo<IOleClientSite>(c->Site());
    IMoniker* mk = reinterpret_cast<IMoniker*>(1);
    EXPECT_EQ(client->GetMoniker(0, 0, &mk), E_NOTIMPL);
    EXPECT_EQ(mk, nullptr);
    IOleContainer* cont = reinterpret_cast<IOleContainer*>(1);
    EXPECT_EQ(client->GetContainer(&cont), E_NOINTERFACE);
    EXPECT_EQ(cont, nullptr);
    EXPECT_EQ(client->RequestNewObjectLayout(), E_NOTIMPL);
    // The control answers the site's interfaces and no others.
    void* p = nullptr;
    EXPECT_EQ(c->QueryInterface(ISimpleFrameSite::IID(), &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(c->QueryInterface(IOleObject::IID(), &p), E_NOINTERFACE);

    // The shared menu's items are all removed.
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 1, "a");
    AppendMenu(m, MF_STRING, 2, "b");
    AppendMenu(m, MF_STRING, 3, "c");
    EXPECT_EQ(frame->RemoveMenus(m), S_OK);
    EXPECT_EQ(GetMenuItemCount(m), 0);
    DestroyMenu(m);

    // The position changes the object asks for are passed to it.
    form->Show();
    c->HandleNeeded();
    Take();
    RECT pos{5, 7, 50, 50};
    EXPECT_EQ(site->OnPosRectChange(&pos), S_OK);
    EXPECT_EQ(Take(), (Lines{"SetObjectRects 5,7"}));
}

TEST_F(AxControlTest, WrappersAndSupports) {
    EXPECT_EQ(GetInplaceControl(form, nullptr), nullptr);
    // An object without IOleObject gives no control.
    ComPtr<TSimpleClassFactory> plain = new TSimpleClassFactory(nullptr);
    EXPECT_EQ(GetInplaceControl(form, static_cast<IClassFactory*>(plain.Get())), nullptr);
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = GetInplaceControl(form, static_cast<IOleObject*>(obj.Get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassId(), GUID_NULL);
    ComPtr<IUnknown> i;
    EXPECT_FALSE(AxSupports(nullptr, IOleControl::IID(), i));
    EXPECT_TRUE(AxSupports(c, IOleControl::IID(), i));
    EXPECT_TRUE(i);
    EXPECT_FALSE(AxSupports(c, IOleClientSite::IID(), i));
    EXPECT_FALSE(i);
    // GetOleObject creates the control (without a window) and answers the object's IDispatch.
    Take();
    c->SetParent(form);
    Take();
    Variant d = c->GetOleObject();
    EXPECT_EQ(d.VType(), varDispatch);
    EXPECT_EQ(Take(), (Lines{"GetClientSite", "InitNew",
                             "OnAmbientPropertyChange " + std::to_string(DISPID_UNKNOWN),
                             "SetExtent 2540x1270"}));
    EXPECT_FALSE(c->HandleAllocated());
}

}  // namespace

namespace {

TEST_F(AxControlTest, DocumentWindowActivationInsideAnMDIChild) {
    ComPtr<TFakeOleObject> obj = NewObject();
    TAxControl* c = Place(static_cast<IOleObject*>(obj.Get()));
    form->Show();
    c->HandleNeeded();
    Take();
    // On an ordinary form the message is not the object's.
    c->Perform(CM_DOCWINDOWACTIVATE, 1, 0);
    EXPECT_EQ(Take(), Lines{});
    form->SetFormStyle(fsMDIChild);
    c->Perform(CM_DOCWINDOWACTIVATE, 1, 0);
    c->Perform(CM_DOCWINDOWACTIVATE, 0, 0);
    EXPECT_EQ(Take(), (Lines{"OnDocWindowActivate 1", "OnDocWindowActivate 0"}));
}

}  // namespace
