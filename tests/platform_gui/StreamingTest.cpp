/*
 * Writes component trees as text with ComponentToText, reads them back with TextToComponent or a
 * TReader, and compares values, references, events and error messages. The small classes at the
 * top supply what the streaming code has to tell apart: binary and other defined properties,
 * published methods, and collections whose items hold references and events. The reader makes
 * children by class name, so SetUp registers the classes before a test body runs. Two global logs,
 * gSeen and gCalls, record what constructors saw and which handlers ran; SetUp empties them, and a
 * test that compares them midway empties them again itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/classes/Filer.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/StrBasics.h"

namespace {

// What a child saw of its form when it was made.
std::vector<std::string> gSeen;

// A control that can hold others and logs, from its constructor, the caption and loading state of
// the form that owns it. With another kind of owner, or none, it logs nothing.
class TStreamPanel : public TCustomControl {
public:
    ZV_COMPONENT(TStreamPanel, TCustomControl)
    explicit TStreamPanel(TComponent* AOwner) : TCustomControl(AOwner) {
        // Marks the panel as a container, which the tests use it as: Inner sits in Outer, and P2
        // in P1.
        controlStyle_ << csAcceptsControls;
        if (auto* f = dynamic_cast<TCustomForm*>(AOwner))
            gSeen.push_back(std::string(f->Caption().c_str()) + "/" +
                            (f->ComponentState().Contains(csLoading) ? "loading" : "not loading"));
    }
    // Data kept through a binary defined property.
    std::string Blob;
    // Adds two properties that exist in the text without being published: Blob, read and written
    // as bytes, and OldLeft, which can be read but is not written.
    void DefineProperties(TFiler* Filer) override {
        TCustomControl::DefineProperties(Filer);
        // The last argument says whether there is anything to write, so a panel with an empty Blob
        // has no Blob line in its text.
        Filer->DefineBinaryProperty(
            "Blob",
            [this](TStream& s) {
                // The stream holds just this property's bytes, so its size is the length of the
                // data. The string is resized first to give ReadBuffer room.
                Blob.resize(size_t(s.Size()));
                if (!Blob.empty()) s.ReadBuffer(Blob.data(), Integer(Blob.size()));
            },
            [this](TStream& s) {
                if (!Blob.empty()) s.WriteBuffer(Blob.data(), Integer(Blob.size()));
            },
            !Blob.empty());
        // An old property read and dropped.
        Filer->DefineProperty(
            "OldLeft", [](TReader& r) { r.ReadInteger(); }, nullptr, false);
    }
};

// A form with published methods, the targets of its events.
std::vector<std::string> gCalls;

// The root whose methods the events in the text name. FormCreate and OpenClick have the same
// parameters and can stand in for each other; FormCloseQuery has different ones, which the tests
// use to provoke a refused binding.
class TMethodsForm : public TForm {
public:
    ZV_COMPONENT(TMethodsForm, TForm)
    ZV_PUBLISHED_METHODS()
    explicit TMethodsForm(TComponent* AOwner) : TForm(AOwner) {}
    void FormCreate(TObject* Sender) { gCalls.push_back("FormCreate:" + NameOf(Sender)); }
    void OpenClick(TObject* Sender) { gCalls.push_back("OpenClick:" + NameOf(Sender)); }
    // Answers through its reference parameter, so a test can see that the argument really passes
    // through a bound event and back.
    void FormCloseQuery(TObject*, bool& CanClose) {
        gCalls.push_back("FormCloseQuery");
        CanClose = false;
    }

private:
    // A null sender and one that is not a component both give "?", since dynamic_cast yields null
    // for either.
    static std::string NameOf(TObject* o) {
        auto* c = dynamic_cast<TComponent*>(o);
        return c ? std::string(c->Name().c_str()) : std::string("?");
    }
};

// Chains to TForm's table, so a lookup that fails here can go on to the ancestor. The strings are
// the names that stand in the text; a new handler has to be listed here with its name before a
// text can refer to it. The table is built once, at the first call.
const TMethodTable& TMethodsForm::StaticMethodTable() {
    static const TMethodTable t{&TForm::StaticMethodTable(),
                                {PublishedMethod<&TMethodsForm::FormCreate>("FormCreate"),
                                 PublishedMethod<&TMethodsForm::OpenClick>("OpenClick"),
                                 PublishedMethod<&TMethodsForm::FormCloseQuery>("FormCloseQuery")}};
    return t;
}

// Adds no methods of its own. It gives a descendant a class name different from its ancestor's,
// while OpenClick and the others are still found through TMethodsForm.
class TDerivedForm : public TMethodsForm {
public:
    ZV_COMPONENT(TDerivedForm, TMethodsForm)
    explicit TDerivedForm(TComponent* AOwner) : TMethodsForm(AOwner) {}
};

// A collection item with a value of each kind the writer treats apart: text, number, a
// reference to a component of the form and an event.
class TStreamColumn : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TStreamColumn, TCollectionItem)
    ZV_PUBLISHED()
    explicit TStreamColumn(TCollection* C) : TCollectionItem(C) {}
    AnsiString Caption() const { return caption_; }
    void SetCaption(AnsiString v) { caption_ = std::move(v); }
    int Width() const { return width_; }
    void SetWidth(int v) { width_ = v; }
    TComponent* Link() const { return link_; }
    void SetLink(TComponent* v) { link_ = v; }
    TNotifyEvent OnClick;

private:
    AnsiString caption_;
    // Must equal the default of 64 given in StaticPropTable. A value equal to that default is left
    // out of the text, so a column made with another width would come back changed.
    int width_ = 64;
    // A plain pointer to a component the column does not own. It may be filled in after the item
    // itself is read, when the named component exists.
    TComponent* link_ = nullptr;
};

// Width carries a default, and an item at 64 has no Width line. Caption, Link and OnClick are left
// out when empty, so an untouched column is written as a bare "item" and "end".
const TPropTable& TStreamColumn::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TStreamColumn::Caption, &TStreamColumn::SetCaption>("Caption"),
         PublishedProp<&TStreamColumn::Width, &TStreamColumn::SetWidth>("Width", 64),
         PublishedProp<&TStreamColumn::Link, &TStreamColumn::SetLink>("Link"),
         PublishedEvent<&TStreamColumn::OnClick>("OnClick")}};
    return t;
}

// A non-visual component that keeps a collection.
class TStreamList : public TComponent {
public:
    ZV_COMPONENT(TStreamList, TComponent)
    ZV_PUBLISHED()
    explicit TStreamList(TComponent* AOwner)
        : TComponent(AOwner),
          columns_(this, TStreamColumn::StaticClass()),
          extras_(this, TStreamColumn::StaticClass()) {}
    // The getter is const, as the property table uses it, yet its callers must be able to add and
    // clear items, hence the cast.
    TOwnedCollection* Columns() const { return const_cast<TOwnedCollection*>(&columns_); }
    // The cast holds because both collections are constructed with TStreamColumn as their item
    // class.
    TStreamColumn* Column(int i) const { return static_cast<TStreamColumn*>(columns_.Items(i)); }
    TStreamColumn* Add() { return static_cast<TStreamColumn*>(columns_.Add()); }
    // A second collection kept through a defined property.
    TOwnedCollection& Extras() { return extras_; }
    void DefineProperties(TFiler* Filer) override {
        TComponent::DefineProperties(Filer);
        // Sends a second collection through the reader's and writer's list calls instead of the
        // property table. It is written when it has at least one item.
        Filer->DefineProperty(
            "Extras", [this](TReader& r) { r.ReadCollection(&extras_); },
            [this](TWriter& w) { w.WriteCollection(&extras_); }, extras_.Count() > 0);
    }

private:
    TOwnedCollection columns_;
    TOwnedCollection extras_;
};

// There is no setter: the list owns its collection, and reading fills that same object rather than
// putting another in its place.
const TPropTable& TStreamList::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {PublishedProp<&TStreamList::Columns, nullptr>("Columns")}};
    return t;
}

// Binds an event of c to the published method of its form.
void Bind(TPersistent* c, const char* Event, TComponent* Form, const char* Method) {
    // Event must name a published event of c, because the result of GetPropInfo is dereferenced
    // unchecked. The bound value pairs the method's table entry with the object it runs on;
    // SetMethodProp throws EPropertyError if the parameters or the object's class do not fit.
    SetMethodProp(c, *GetPropInfo(c, Event), TBoundMethod{Form->MethodAddress(Method), Form});
}

struct TStreamingTest : TUiFixture {
    void SetUp() override {
        TUiFixture::SetUp();
        // Runs before each test, which is allowed because registering the same class again is
        // accepted. A class left out would make the reader stop with "Class ... not found".
        RegisterClasses({TForm::StaticClass(), TStreamPanel::StaticClass(),
                         TMethodsForm::StaticClass(), TDerivedForm::StaticClass(),
                         TStreamList::StaticClass(), TDataModule::StaticClass(),
                         TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
        // The logs are globals and would otherwise carry entries over from the test before.
        gCalls.clear();
        gSeen.clear();
    }
};

TEST_F(TStreamingTest, AFormWithNestedControlsRoundTrips) {
    auto* form = new TMethodsForm(Application);
    form->SetName("MainForm");
    form->SetCaption("Главная 'форма'"_z);
    form->SetBorderStyle(bsDialog);
    form->SetKeyPreview(true);
    form->Font()->SetName("Arial");
    auto* outer = new TStreamPanel(form);
    outer->SetName("Outer");
    outer->SetParent(form);
    outer->SetBounds(5, 6, 200, 100);
    outer->SetAnchors(TAnchors{akLeft, akRight});
    // The length is given because the data starts with a zero byte, at which a string made from a
    // plain literal would end, leaving it empty.
    outer->Blob = std::string("\x00\x01\xFF", 3);
    auto* inner = new TStreamPanel(form);
    inner->SetName("Inner");
    inner->SetParent(outer);
    inner->SetAlign(alClient);
    inner->SetHint("line1\r\nline2");
    auto* second = new TStreamPanel(form);
    second->SetName("Second");
    second->SetParent(form);
    second->SetEnabled(false);
    auto* menu = new TPopupMenu(form);
    menu->SetName("Menu");
    auto* item = new TMenuItem(form);
    item->SetName("Item1");
    item->SetCaption("&Open");
    item->SetShortCut(ShortCut('O', false, true, false));
    menu->Items()->Add(item);
    outer->SetPopupMenu(menu);
    // OnCreate is bound after the form was constructed, so FormCreate does not run for this form.
    // The one call found in the log further down comes from the copy.
    Bind(form, "OnCreate", form, "FormCreate");
    Bind(item, "OnClick", form, "OpenClick");
    AnsiString text = ComponentToText(form);
    // The layout of the text, in part: the root's properties and events come before its
    // children, children in GetChildren order (components without a parent first).
    EXPECT_EQ(text.find("object MainForm: TMethodsForm\n"), 0u) << text;
    EXPECT_NE(text.find("  OnCreate = FormCreate\n"), AnsiString::npos) << text;
    // Six spaces, two for each level: Menu is a child of the form, Item1 a child of Menu, and this
    // is a property of Item1.
    EXPECT_NE(text.find("      OnClick = OpenClick\n"), AnsiString::npos) << text;
    // Quotes inside a string are doubled, so the value ends in three of them: two for the quote
    // itself and one that closes the string.
    EXPECT_NE(text.find(AnsiString("  Caption = '") + "Главная ''форма'''"_z + "\n"),
              AnsiString::npos)
        << text;
    EXPECT_NE(text.find("  BorderStyle = bsDialog\n"), AnsiString::npos) << text;
    // The font is an object of the form and not a component, so its properties are written with a
    // dotted path instead of as a child object.
    EXPECT_NE(text.find("  Font.Name = 'Arial'\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("    Anchors = [akLeft,akRight]\n"), AnsiString::npos) << text;
    // The three bytes 00, 01 and FF, two hexadecimal digits each.
    EXPECT_NE(text.find("    Blob = {0001FF}\n"), AnsiString::npos) << text;
    // Characters that cannot stand in a quoted string are written by code between the quoted
    // parts: CR is #13 and LF is #10.
    EXPECT_NE(text.find("      Hint = 'line1'#13#10'line2'\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("    PopupMenu = Menu\n"), AnsiString::npos) << text;
    EXPECT_LT(text.find("OnCreate = FormCreate"), text.find("object Menu: TPopupMenu"));
    EXPECT_LT(text.find("object Menu: TPopupMenu"), text.find("object Outer:"));
    EXPECT_LT(text.find("object Inner:"), text.find("object Second:"));
    EXPECT_EQ(text.find("OldLeft"), AnsiString::npos);

    // Read into a new form: same tree, same values, events bound to the new form's methods
    // by name. (Names are unique in the application, which owns both forms.)
    form->SetName("Original");
    auto* copy = new TMethodsForm(Application);
    // The three panels made above have logged themselves too. Clearing the log here makes the
    // three entries checked below those of the copy's panels.
    gSeen.clear();
    TextToComponent(text, copy);
    EXPECT_EQ(copy->Name(), "MainForm");
    EXPECT_EQ(copy->Caption(), "Главная 'форма'"_z);
    EXPECT_EQ(copy->BorderStyle(), bsDialog);
    EXPECT_TRUE(copy->KeyPreview());
    EXPECT_EQ(copy->Font()->Name(), "Arial");
    // The form's OnCreate, read by name, ran when the form was loaded.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"FormCreate:MainForm"}));
    // The form's own properties were set, and it was loading, when its children were made.
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0], std::string("Главная 'форма'"_z) + "/loading");
    auto* o = dynamic_cast<TStreamPanel*>(copy->FindComponent("Outer"));
    auto* i = dynamic_cast<TStreamPanel*>(copy->FindComponent("Inner"));
    auto* s = dynamic_cast<TStreamPanel*>(copy->FindComponent("Second"));
    auto* m = dynamic_cast<TPopupMenu*>(copy->FindComponent("Menu"));
    ASSERT_TRUE(o && i && s && m);
    EXPECT_EQ(o->Parent(), copy);
    EXPECT_EQ(i->Parent(), o);
    // Left 5 and top 6 with a size of 200 by 100 give right 205 and bottom 106.
    EXPECT_EQ(o->BoundsRect(), (TRect{5, 6, 205, 106}));
    EXPECT_EQ(o->Anchors(), (TAnchors{akLeft, akRight}));
    EXPECT_EQ(o->Blob, std::string("\x00\x01\xFF", 3));
    EXPECT_EQ(i->Align(), alClient);
    EXPECT_EQ(i->Hint(), "line1\r\nline2");
    EXPECT_FALSE(s->Enabled());
    // The reference is resolved by name within the copy, so it leads to the copy's menu and not to
    // the one of the form that was written.
    EXPECT_EQ(o->PopupMenu(), m);
    ASSERT_EQ(m->Items()->Count(), 1);
    EXPECT_EQ(m->Items()->Items(0)->Caption(), "&Open");
    EXPECT_EQ(m->Items()->Items(0)->ShortCut(), ShortCut('O', false, true, false));
    ASSERT_TRUE(m->Items()->Items(0)->OnClick);
    // Fired by hand to show that the event is bound to a method that can run, with the item as its
    // sender.
    m->Items()->Items(0)->OnClick(m->Items()->Items(0));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"FormCreate:MainForm", "OpenClick:Item1"}));
    EXPECT_FALSE(copy->ComponentState().Contains(csLoading));
    EXPECT_FALSE(i->ComponentState().Contains(csLoading));
    // Written again, the copy gives the same text.
    EXPECT_EQ(ComponentToText(copy), text);
}

TEST_F(TStreamingTest, BadTextIsRefusedAndLeavesNothing) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // a part of the message
    };
    const Case cases[] = {
        {"no object", "Left = 1", "'object' expected on line 1"},
        {"another root class", "object F: TStreamPanel\nend", "Invalid class TStreamPanel"},
        {"an unknown class", "object F: TForm\n  object X: TNoSuchClass\n  end\nend",
         "Class TNoSuchClass not found on line 2"},
        {"an unknown property", "object F: TForm\n  Nope = 1\nend",
         "Property Nope does not exist on line 2"},
        {"a bad enumeration", "object F: TForm\n  BorderStyle = bsRound\nend", "on line 2"},
        {"an unterminated string", "object F: TForm\n  Caption = 'abc\nend",
         "Unterminated string on line 2"},
        {"a missing end", "object F: TForm\n  object P: TStreamPanel\n  end\n", "'end' expected"},
        {"text after the end", "object F: TForm\nend\nobject", "End of text expected on line 3"},
        {"an odd binary value",
         "object F: TForm\n  object P: TStreamPanel\n    Blob = {ABC}\n  end\nend",
         "Invalid binary value"},
        {"a character code past 255", "object F: TForm\n  Caption = #256\nend",
         "Invalid character code"},
        {"a non-component class", "object F: TForm\n  object X: TMenuItem\n  end\nend", nullptr},
        {"an unknown method", "object F: TForm\n  OnCreate = NoSuch\nend",
         "Invalid property value (method NoSuch not found) on line 2"},
        {"a method of another kind", "object F: TForm\n  OnCreate = FormCloseQuery\nend",
         "Invalid property value (OnCreate = FormCloseQuery) on line 2"},
        {"an event given a number", "object F: TForm\n  OnCreate = 12\nend",
         "Identifier expected on line 2"},
        {"an event of an item",
         "object F: TForm\n  object L: TStreamList\n    Columns = <\n      item\n"
         "        OnClick = Gone\n      end>\n  end\nend",
         "(method Gone not found) on line 5"},
        {"a list without its close",
         "object F: TForm\n  object L: TStreamList\n    Columns = <\n      item\n"
         "      end\n  end\nend",
         "'item' expected on line 6"},
        {"an unknown item property",
         "object F: TForm\n  object L: TStreamList\n    Columns = <\n      item\n"
         "        Nope = 1\n      end>\n  end\nend",
         "Property Nope does not exist on line 5"},
        {"a list for a plain property", "object F: TForm\n  Caption = <>\nend",
         "Value expected on line 2"},
        {"a defined list without its opening",
         "object F: TForm\n  object L: TStreamList\n    Extras = item\n"
         "  end\nend",
         "'<' expected on line 3"},
        {"a list for a reference",
         "object F: TForm\n  object P: TStreamPanel\n    PopupMenu = <>\n  end\nend",
         "Property PopupMenu is not a collection on line 3"},
        {"a missing component",
         "object F: TForm\n  object P: TStreamPanel\n    PopupMenu = Missing\n  end\nend",
         "Component Missing not found on line 3"},
        {"a component of another class",
         "object F: TForm\n  object P: TStreamPanel\n    PopupMenu = Q\n  end\n"
         "  object Q: TStreamPanel\n  end\nend",
         "Invalid property value (PopupMenu = Q) on line 3"},
        {"a missing component of a known module",
         "object F: TForm\n  object P: TStreamPanel\n"
         "    PopupMenu = Mod.Missing\n  end\nend",
         "Component Mod.Missing not found on line 3"},
        {"an inherited component the root lacks",
         "inherited F: TForm\n  inherited X: TStreamPanel\n  end\nend",
         "Ancestor for 'X' not found on line 2"},
        {"a reference into a property object", "object F: TForm\n  Font = X\nend",
         "Property Font is read-only on line 2"},
    };
    // Makes Mod a known module, so Mod.Missing is an error at once. A reference to a module that
    // does not exist yet would be left waiting instead, as the test of references across modules
    // shows.
    auto* module = new TDataModule(Application);
    module->SetName("Mod");
    for (const Case& c : cases) {
        // Most texts say TForm while the root is a TMethodsForm: the class named may be an
        // ancestor of the root's own. The methods of TMethodsForm are needed by the case that
        // names FormCloseQuery, a method that exists but has the wrong parameters.
        auto* form = new TMethodsForm(Application);
        try {
            TextToComponent(c.text, form);
            if (c.error) ADD_FAILURE() << c.name << ": no error";
        } catch (const EReadError& e) {
            // An exception in a case that expects none ends the whole test here, since there is no
            // message to compare with.
            ASSERT_NE(c.error, nullptr) << c.name << ": " << e.Message().c_str();
            EXPECT_NE(std::string(e.Message().c_str()).find(c.error), std::string::npos)
                << c.name << ": " << e.Message().c_str();
            EXPECT_EQ(form->ComponentCount(), 0) << c.name;  // the children read are freed
            EXPECT_FALSE(form->ComponentState().Contains(csLoading)) << c.name;
            EXPECT_EQ(GlobalFixupCount(), 0) << c.name;  // no reference left open
        }
        delete form;
    }
    delete module;
    // Names follow the component rules: identifiers, unique without case in the owner.
    auto* form = new TForm(Application);
    // A name that is no identifier is refused by the reader, whereas a duplicate is refused by the
    // component's own naming rule. That is why the next check expects EComponentError and not
    // EReadError.
    EXPECT_THROW(TextToComponent("object F: TForm\n  object 1x: TStreamPanel\n  end\nend", form),
                 EReadError);
    EXPECT_THROW(TextToComponent("object F: TForm\n  object A: TStreamPanel\n  end\n"
                                 "  object a: TStreamPanel\n  end\nend",
                                 form),
                 EComponentError);
    // The same form took both failed reads, so a count of 0 shows that each of them freed what it
    // had made, component A included.
    EXPECT_EQ(form->ComponentCount(), 0);
}

TEST_F(TStreamingTest, TheClassRegistry) {
    // Names are looked up without case. For an unknown name GetClass returns null, while FindClass
    // throws EClassNotFound.
    EXPECT_EQ(GetClass("tform"), TForm::StaticClass());
    EXPECT_EQ(FindClass("TStreamPanel"), TStreamPanel::StaticClass());
    EXPECT_THROW(FindClass("TMissing"), EClassNotFound);
    EXPECT_NO_THROW(RegisterClass(TForm::StaticClass()));  // the same class again
    UnRegisterClass(TStreamPanel::StaticClass());
    EXPECT_EQ(GetClass("TStreamPanel"), nullptr);
    RegisterClass(TStreamPanel::StaticClass());
    // Design state and the published properties by kind.
    auto* form = new TForm(Application);
    auto* p = new TStreamPanel(form);
    form->SetDesigning(true);
    // Setting the form's design state reaches the components it owns, so the panel shows the flag
    // without being told.
    EXPECT_TRUE(p->ComponentState().Contains(csDesigning));
    TDesigner designer;
    form->SetDesigner(&designer);
    form->Designer()->Modified();
    EXPECT_EQ(designer.ModifiedCount(), 1);
    // Taking the designer away also ends the design state. It has to happen before the local
    // designer goes out of scope, because the form belongs to the application and lives longer.
    form->SetDesigner(nullptr);
    EXPECT_FALSE(p->ComponentState().Contains(csDesigning));
    std::vector<std::string> sets, classes;
    // The set passed in selects properties by kind, and an empty set selects none. The names are
    // compared in the order the list returns them.
    for (const TPropInfo* info : GetPropList(p, {tkSet})) sets.push_back(info->Name);
    for (const TPropInfo* info : GetPropList(p, {tkClass})) classes.push_back(info->Name);
    EXPECT_EQ(sets, (std::vector<std::string>{"Anchors"}));
    EXPECT_EQ(classes, (std::vector<std::string>{"Constraints", "Font", "PopupMenu"}));
    EXPECT_TRUE(GetPropList(p, {}).empty());
}

TEST_F(TStreamingTest, EventsAreMethodsOfTheRootByName) {
    // Made without an owner, so the unique_ptr is what frees the form; the panel made below is
    // owned by the form and goes with it.
    std::unique_ptr<TMethodsForm> form(new TMethodsForm(nullptr));
    form->SetName("EvForm");
    auto* p = new TStreamPanel(form.get());
    p->SetName("P");
    p->SetParent(form.get());
    Bind(p, "OnClick", form.get(), "OpenClick");
    Bind(form.get(), "OnCloseQuery", form.get(), "FormCloseQuery");
    // A method of another object, or any other callable, is no published method of the root.
    std::unique_ptr<TMethodsForm> other(new TMethodsForm(nullptr));
    // The method exists and its parameters fit, but it is bound to another form. The text could
    // name just the method, not the object, so the event is left out when it is written.
    Bind(p, "OnDblClick", other.get(), "OpenClick");
    p->OnEnter = [](TObject*) {};
    // The method table: names without case, the method's name back from its address.
    ASSERT_NE(form->MethodAddress("openclick"), nullptr);
    // The lookup takes the name in any case, and the way back gives the spelling from the method
    // table.
    EXPECT_EQ(form->MethodName(form->MethodAddress("OPENCLICK")), "OpenClick");
    EXPECT_EQ(form->MethodAddress("Nope"), nullptr);
    EXPECT_EQ(form->MethodName(nullptr), "");
    EXPECT_EQ(GetPropText(p, "OnClick"), "OpenClick");
    // An event holding a plain callable counts as having its default value, which is why it does
    // not turn up in the text.
    EXPECT_TRUE(IsDefaultPropValue(p, *GetPropInfo(p, "OnEnter")));
    // Binding checks the parameters and the object's class.
    EXPECT_THROW(Bind(p, "OnClick", form.get(), "FormCloseQuery"), EPropertyError);
    // Has the right base class but is no TMethodsForm, so OpenClick cannot run on it and the
    // binding must be refused even though the parameters fit.
    std::unique_ptr<TForm> plain(new TForm(nullptr));
    EXPECT_THROW(SetMethodProp(p, *GetPropInfo(p, "OnClick"),
                               TBoundMethod{form->MethodAddress("OpenClick"), plain.get()}),
                 EPropertyError);
    EXPECT_EQ(GetPropText(p, "OnClick"), "OpenClick");  // unchanged by the refused binding

    AnsiString text = ComponentToText(form.get());
    EXPECT_NE(text.find("  OnCloseQuery = FormCloseQuery\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("    OnClick = OpenClick\n"), AnsiString::npos) << text;
    EXPECT_EQ(text.find("OnDblClick"), AnsiString::npos) << text;
    EXPECT_EQ(text.find("OnEnter"), AnsiString::npos) << text;

    std::unique_ptr<TMethodsForm> copy(new TMethodsForm(nullptr));
    TextToComponent(text, copy.get());
    auto* cp = dynamic_cast<TStreamPanel*>(copy->FindComponent("P"));
    ASSERT_TRUE(cp && cp->OnClick && copy->OnCloseQuery);
    gCalls.clear();
    cp->OnClick(cp);
    // Starts as true, so the false checked below can only have come from the handler.
    bool canClose = true;
    copy->OnCloseQuery(copy.get(), canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"OpenClick:P", "FormCloseQuery"}));
    // The handler runs on the form that was read, not on the one that was written.
    EXPECT_EQ(GetMethodProp(cp, *GetPropInfo(cp, "OnClick")).Data, copy.get());

    // "nil" clears an event; OnFindMethod answers a name the root lacks, or refuses one it has.
    struct Case {
        const char* name;
        const char* method;    // the name in the text
        const char* supplied;  // what OnFindMethod answers (nullptr: leaves it)
        bool refuse;           // OnFindMethod sets Error
        const char* bound;     // the method bound after the read, nullptr: an error
    };
    const Case cases[] = {
        {"nil clears", "nil", nullptr, false, ""},
        {"the root's method", "OpenClick", nullptr, false, "OpenClick"},
        {"a name supplied", "LegacyClick", "OpenClick", false, "OpenClick"},
        {"a name not supplied", "LegacyClick", nullptr, false, nullptr},
        {"a method refused", "OpenClick", nullptr, true, nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TMethodsForm> f(new TMethodsForm(nullptr));
        // Something is bound beforehand, so that "nil" has an event to clear, and a read that left
        // the event alone would show FormCreate instead of the expected name.
        Bind(f.get(), "OnShow", f.get(), "FormCreate");
        AnsiString t = AnsiString("object F: TMethodsForm\n  OnShow = ") + c.method + "\nend\n";
        TMemoryStream m;
        m.WriteBuffer(t.data(), Integer(t.size()));
        // Writing leaves the position at the end; without going back to 0 the reader would find
        // nothing to read.
        m.SetPosition(0);
        // The reader is made by hand because OnFindMethod has to be set on it before the read
        // starts.
        TReader r(m);
        std::vector<std::string> asked;
        // Name is the one in the text. To supply a method the handler sets Address and clears
        // Error; to refuse one it sets Error, which wins even where the root has a method of that
        // name.
        r.OnFindMethod = [&](TReader&, const AnsiString& Name, const TMethodEntry*& Address,
                             bool& Error) {
            asked.push_back(Name.c_str());
            if (c.supplied) {
                Address = f->MethodAddress(c.supplied);
                Error = false;
            }
            if (c.refuse) Error = true;
        };
        // A case without a bound method must end in an exception, and there is then no property
        // left to compare.
        if (!c.bound) {
            EXPECT_THROW(r.ReadRootComponent(f.get()), EReadError) << c.name;
            continue;
        }
        r.ReadRootComponent(f.get());
        EXPECT_EQ(GetPropText(f.get(), "OnShow"), c.bound) << c.name;
        // The handler is asked once for each name, also when the root has that method. "nil" is no
        // method name and does not reach it.
        EXPECT_EQ(asked.size(), std::string(c.method) == "nil" ? 0u : 1u) << c.name;
    }
}

TEST_F(TStreamingTest, CollectionsRoundTripAsItemLists) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> items;  // caption, width
        const char* expect;  // a part of the text, or what must be absent
        bool present;
    };
    // A width other than 64 also gives the item a link and an event, see the loop below. In "three
    // items" the middle one is all defaults, so the expected text starts with its bare "end" and
    // goes on with the third item, whose quote is doubled.
    const Case cases[] = {
        {"empty", {}, "Columns", false},
        {"one default item", {{"", 64}}, "    Columns = <\n      item\n      end>\n", true},
        {"one item",
         {{"Sum", 80}},
         "    Columns = <\n      item\n        Caption = 'Sum'\n        Width = 80\n"
         "        Link = Target\n        OnClick = OpenClick\n      end>\n",
         true},
        {"three items",
         {{"A", 1}, {"", 64}, {"C'x", -3}},
         "      end\n      item\n        Caption = 'C''x'\n",
         true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TMethodsForm> form(new TMethodsForm(nullptr));
        form->SetName("ColForm");
        auto* list = new TStreamList(form.get());
        list->SetName("List");
        // As a visual child the panel comes after the list in the text, so the items name a
        // component that does not exist yet when they are read.
        auto* target = new TStreamPanel(form.get());  // written after the list
        target->SetName("Target");
        target->SetParent(form.get());
        for (auto& [caption, width] : c.items) {
            TStreamColumn* col = list->Add();
            col->SetCaption(caption);
            col->SetWidth(width);
            if (width != 64) {
                col->SetLink(target);
                Bind(col, "OnClick", form.get(), "OpenClick");
            }
            // The second list gets the captions alone. Its items keep the default width and have
            // neither link nor event.
            static_cast<TStreamColumn*>(list->Extras().Add())->SetCaption(caption);
        }
        AnsiString text = ComponentToText(form.get());
        EXPECT_EQ(text.find(c.expect) != AnsiString::npos, c.present) << c.name << "\n" << text;
        // The defined property writes the same list, after the published ones.
        EXPECT_EQ(text.find("    Extras = <\n      item\n"),
                  c.items.empty() ? AnsiString::npos : text.find("end>\n") + 5)
            << c.name << "\n"
            << text;
        std::unique_ptr<TMethodsForm> copy(new TMethodsForm(nullptr));
        TextToComponent(text, copy.get());
        auto* l = dynamic_cast<TStreamList*>(copy->FindComponent("List"));
        ASSERT_TRUE(l) << c.name;
        ASSERT_EQ(l->Columns()->Count(), Integer(c.items.size())) << c.name;
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(l->Column(int(i))->Caption(), c.items[i].first) << c.name << " " << i;
            EXPECT_EQ(l->Column(int(i))->Width(), c.items[i].second) << c.name << " " << i;
            // Repeats the rule used when the items were made: the default width marks an item
            // without link and event, for which both must come back empty.
            bool linked = c.items[i].second != 64;
            // The item's reference names a component read after the list.
            EXPECT_EQ(l->Column(int(i))->Link(), linked ? copy->FindComponent("Target") : nullptr)
                << c.name;
            EXPECT_EQ(bool(l->Column(int(i))->OnClick), linked) << c.name;
        }
        ASSERT_EQ(l->Extras().Count(), Integer(c.items.size())) << c.name;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(static_cast<TStreamColumn*>(l->Extras().Items(Integer(i)))->Caption(),
                      c.items[i].first)
                << c.name;
        EXPECT_EQ(ComponentToText(copy.get()), text) << c.name;
        // An item list read over one that has items replaces them all.
        if (!c.items.empty()) {
            // "inherited List" reads into the component that is already there, so l stays valid,
            // and the empty list takes away the items it had.
            TextToComponent(
                "object ColForm: TMethodsForm\n  inherited List: TStreamList\n"
                "    Columns = <>\n  end\nend\n",
                copy.get());
            EXPECT_EQ(l->Columns()->Count(), 0) << c.name;
        }
    }
}

TEST_F(TStreamingTest, AListReadAgainDropsTheReferencesOfItsOldItems) {
    std::unique_ptr<TMethodsForm> form(new TMethodsForm(nullptr));
    // Columns is given twice. The first list's item waits for Target, which is defined further
    // down, and is gone by the time Target exists. Its waiting reference has to go with it, or it
    // would be set on a freed item.
    TextToComponent(
        "object F: TMethodsForm\n  object L: TStreamList\n"
        "    Columns = <\n      item\n        Link = Target\n      end>\n"
        "    Columns = <\n      item\n        Caption = 'kept'\n      end\n      item\n"
        "        Link = Target\n      end>\n"
        "  end\n  object Target: TStreamPanel\n  end\nend\n",
        form.get());
    auto* l = dynamic_cast<TStreamList*>(form->FindComponent("L"));
    ASSERT_TRUE(l);
    ASSERT_EQ(l->Columns()->Count(), 2);
    EXPECT_EQ(l->Column(0)->Caption(), "kept");
    // Shows that the first list's reference did not land on the item that took its place.
    EXPECT_EQ(l->Column(0)->Link(), nullptr);
    EXPECT_EQ(l->Column(1)->Link(), form->FindComponent("Target"));
}

// The ancestor of the inheritance cases: a form with a panel, a menu with an event and a list.
std::unique_ptr<TMethodsForm> MakeBase() {
    // The tests compare against these values, such as the bounds 5, 6, 100, 50 and the hint, so a
    // change here has to be carried over to the expected texts below.
    std::unique_ptr<TMethodsForm> form(new TMethodsForm(nullptr));
    form->SetName("BaseForm");
    form->SetCaption("Base");
    auto* p = new TStreamPanel(form.get());
    p->SetName("P1");
    p->SetParent(form.get());
    p->SetBounds(5, 6, 100, 50);
    p->SetHint("base hint");
    auto* menu = new TPopupMenu(form.get());
    menu->SetName("Menu");
    auto* item = new TMenuItem(form.get());
    item->SetName("Item1");
    item->SetCaption("&Open");
    Bind(item, "OnClick", form.get(), "OpenClick");
    menu->Items()->Add(item);
    p->SetPopupMenu(menu);
    auto* list = new TStreamList(form.get());
    list->SetName("List");
    TStreamColumn* first = list->Add();
    first->SetCaption("First");
    first->SetLink(form.get());  // the root: the same reference in a descendant
    return form;
}

TEST_F(TStreamingTest, ADescendantWritesOnlyItsDifferences) {
    std::unique_ptr<TMethodsForm> base = MakeBase();
    const AnsiString baseText = ComponentToText(base.get());

    // A descendant made from the ancestor's text and left alone writes no property at all.
    std::unique_ptr<TDerivedForm> same(new TDerivedForm(nullptr));
    // The text names TMethodsForm as its class, an ancestor of TDerivedForm, and is accepted for
    // it.
    TextToComponent(baseText, same.get());
    same->SetName("SameForm");
    // With an ancestor given, the writer leaves out what equals it and marks the components both
    // have as "inherited". The new form name stands in the first line and not in a property.
    AnsiString sameText = ComponentToText(same.get(), base.get());
    EXPECT_EQ(sameText.find("inherited SameForm: TDerivedForm\n"), 0u) << sameText;
    // Walks the text line by line: e is the end of the current line and the next one starts at e +
    // 1. This counts on the last line ending in a newline as well.
    for (size_t b = 0, e; b < sameText.size(); b = e + 1) {
        e = sameText.find('\n', b);
        // The indentation is dropped, as the nesting does not matter here. What must remain is
        // either the opening line of an inherited component or its "end".
        AnsiString line = TrimLeft(sameText.substr(b, e - b));
        EXPECT_TRUE(line.rfind("inherited ", 0) == 0 || line == "end") << line;
    }

    // Changes of every kind against the ancestor.
    std::unique_ptr<TDerivedForm> derived(new TDerivedForm(nullptr));
    TextToComponent(baseText, derived.get());
    derived->SetName("DerivedForm");
    derived->SetCaption("Derived");
    auto* p1 = dynamic_cast<TStreamPanel*>(derived->FindComponent("P1"));
    auto* item = dynamic_cast<TMenuItem*>(derived->FindComponent("Item1"));
    auto* list = dynamic_cast<TStreamList*>(derived->FindComponent("List"));
    ASSERT_TRUE(p1 && item && list);
    p1->SetLeft(7);
    p1->SetHint("");  // back to the default: still a difference
    // A reference that the ancestor has and the descendant lacks must be written as nil; leaving
    // it out would bring the ancestor's menu back on reading.
    p1->SetPopupMenu(nullptr);
    // An empty bound method clears the event, which is written as nil for the same reason.
    SetMethodProp(item, *GetPropInfo(item, "OnClick"), TBoundMethod{});
    // A collection is compared as a whole: one added item makes the writer give the full list, the
    // unchanged first item included.
    list->Add()->SetCaption("Second");
    auto* p2 = new TStreamPanel(derived.get());
    p2->SetName("P2");
    p2->SetParent(p1);
    Bind(p2, "OnClick", derived.get(), "OpenClick");
    const AnsiString text = ComponentToText(derived.get(), base.get());
    // The link in the first item reads DerivedForm because it points to the root, which goes by
    // its own name in each form. P2 is an "object" since the ancestor has none, while P1 around it
    // is "inherited".
    const char* const present[] = {"inherited DerivedForm: TDerivedForm\n",
                                   "  Caption = 'Derived'\n",
                                   "  inherited P1: TStreamPanel\n",
                                   "    Left = 7\n",
                                   "    Hint = ''\n",
                                   "    PopupMenu = nil\n",
                                   "    OnClick = nil\n",
                                   "    object P2: TStreamPanel\n",
                                   "      OnClick = OpenClick\n",
                                   "    Columns = <\n      item\n        Caption = 'First'\n       "
                                   " Link = DerivedForm\n      end\n      item\n"
                                   "        Caption = 'Second'\n      end>\n"};
    for (const char* part : present)
        EXPECT_NE(text.find(part), AnsiString::npos) << part << "\n" << text;
    // The unchanged sides of P1 stay out although its Left is written, and components from the
    // ancestor do not appear as "object".
    const char* const absent[] = {"Top = 6",   "Width = 100", "Height = 50", "BorderStyle",
                                  "object P1", "&Open",       "object Menu"};
    for (const char* part : absent)
        EXPECT_EQ(text.find(part), AnsiString::npos) << part << "\n" << text;

    // Read over the ancestor's text, the descendant's text gives the same form.
    std::unique_ptr<TDerivedForm> again(new TDerivedForm(nullptr));
    // The order matters: the descendant's text holds differences alone and needs the inherited
    // components to be there before it is read.
    TextToComponent(baseText, again.get());
    TextToComponent(text, again.get());
    EXPECT_EQ(ComponentToText(again.get()), ComponentToText(derived.get()));
    EXPECT_EQ(ComponentToText(again.get(), base.get()), text);
    // The one component more is P2; those marked "inherited" were found and not made a second
    // time.
    EXPECT_EQ(again->ComponentCount(), base->ComponentCount() + 1);
    // What the descendant did not write keeps the ancestor's value.
    auto* ap1 = dynamic_cast<TStreamPanel*>(again->FindComponent("P1"));
    ASSERT_TRUE(ap1);
    // Left 7 comes from the descendant, top 6 and the size 100 by 50 from the ancestor, which
    // gives right 107 and bottom 56.
    EXPECT_EQ(ap1->BoundsRect(), (TRect{7, 6, 107, 56}));
    EXPECT_EQ(dynamic_cast<TMenuItem*>(again->FindComponent("Item1"))->Caption(), "&Open");
    EXPECT_FALSE(ap1->ComponentState().Contains(csLoading));

    // A bad descendant text leaves the ancestor's components, and frees only what it made.
    std::unique_ptr<TDerivedForm> bad(new TDerivedForm(nullptr));
    TextToComponent(baseText, bad.get());
    const Integer before = bad->ComponentCount();
    // P3 is complete before the unknown property on the following line stops the read, so there is
    // something new to free inside a panel that must survive.
    EXPECT_THROW(TextToComponent("inherited BadForm: TDerivedForm\n  inherited P1: TStreamPanel\n"
                                 "    object P3: TStreamPanel\n    end\n    Nope = 1\n  end\nend\n",
                                 bad.get()),
                 EReadError);
    EXPECT_EQ(bad->ComponentCount(), before);
    EXPECT_EQ(bad->FindComponent("P3"), nullptr);
    ASSERT_NE(bad->FindComponent("P1"), nullptr);
    EXPECT_FALSE(bad->FindComponent("P1")->ComponentState().Contains(csLoading));
    // A bad reference is found before any is set: the inherited panel keeps its menu and
    // holds no reference to the menu the failed read made and freed.
    auto* bp1 = dynamic_cast<TStreamPanel*>(bad->FindComponent("P1"));
    ASSERT_TRUE(bp1);
    TPopupMenu* kept = bp1->PopupMenu();
    ASSERT_NE(kept, nullptr);
    // The reference to M2 is good and comes first, the one to Missing fails later. If references
    // were set one by one, P1 would be left pointing at M2, which is freed with the failed read.
    EXPECT_THROW(TextToComponent("inherited BadForm: TDerivedForm\n  inherited P1: TStreamPanel\n"
                                 "    PopupMenu = M2\n  end\n  object M2: TPopupMenu\n  end\n"
                                 "  object P4: TStreamPanel\n    PopupMenu = Missing\n  end\nend\n",
                                 bad.get()),
                 EReadError);
    EXPECT_EQ(bp1->PopupMenu(), kept);
    EXPECT_EQ(bad->ComponentCount(), before);
}

TEST_F(TStreamingTest, ReferencesAreFixedUpAtTheEnd) {
    // Inside one text: a component named before it is defined, and the root by its name.
    {
        std::unique_ptr<TMethodsForm> form(new TMethodsForm(nullptr));
        // Later is named by P before it is defined, and the column names the root itself, which is
        // found by its name like any component.
        TextToComponent(
            "object FwdForm: TMethodsForm\n  object P: TStreamPanel\n    PopupMenu = Later\n  end\n"
            "  object L: TStreamList\n    Columns = <\n      item\n        Link = FwdForm\n      "
            "end>\n"
            "  end\n  object Later: TPopupMenu\n  end\nend\n",
            form.get());
        auto* p = dynamic_cast<TStreamPanel*>(form->FindComponent("P"));
        auto* l = dynamic_cast<TStreamList*>(form->FindComponent("L"));
        ASSERT_TRUE(p && l);
        EXPECT_EQ(p->PopupMenu(), form->FindComponent("Later"));
        EXPECT_EQ(l->Column(0)->Link(), form.get());
    }
    // Across two modules: the reference is set when both exist, whichever is read first.
    struct Case {
        const char* name;
        bool moduleFirst;
        bool freeFormFirst;  // the form goes before its module is read
    };
    const Case cases[] = {
        {"module read first", true, false},
        {"module read later", false, false},
        {"form freed before the module", false, true},
    };
    std::unique_ptr<TDataModule> source(new TDataModule(nullptr));
    source->SetName("Shared");
    (new TPopupMenu(source.get()))->SetName("SharedMenu");
    const AnsiString moduleText = ComponentToText(source.get());
    std::unique_ptr<TMethodsForm> sourceForm(new TMethodsForm(nullptr));
    sourceForm->SetName("UserForm");
    auto* sp = new TStreamPanel(sourceForm.get());
    sp->SetName("P");
    sp->SetParent(sourceForm.get());
    sp->SetPopupMenu(static_cast<TPopupMenu*>(source->FindComponent("SharedMenu")));
    const AnsiString formText = ComponentToText(sourceForm.get());
    // A component of another root is written with that root's name in front; within one form the
    // name alone is enough.
    EXPECT_NE(formText.find("    PopupMenu = Shared.SharedMenu\n"), AnsiString::npos) << formText;
    // Both originals go, and what remains is their text. The form is freed first because its panel
    // refers to a menu of the module.
    sourceForm.reset();
    source.reset();  // the module is gone until a case reads it
    for (const Case& c : cases) {
        // Declared before the form, so at the end of a case the form is destroyed first, while the
        // menu its panel refers to still exists.
        std::unique_ptr<TDataModule> module;
        auto readModule = [&] {
            module.reset(new TDataModule(nullptr));
            TextToComponent(moduleText, module.get());
        };
        if (c.moduleFirst) readModule();
        std::unique_ptr<TMethodsForm> form(new TMethodsForm(nullptr));
        TextToComponent(formText, form.get());
        auto* p = dynamic_cast<TStreamPanel*>(form->FindComponent("P"));
        ASSERT_TRUE(p) << c.name;
        if (!c.moduleFirst) {
            EXPECT_EQ(p->PopupMenu(), nullptr) << c.name;
            // The read succeeds although the module is absent: the reference is null for now, one
            // entry waits in the global list, and csFixups marks the panel concerned.
            EXPECT_EQ(GlobalFixupCount(), 1) << c.name;
            EXPECT_TRUE(p->ComponentState().Contains(csFixups)) << c.name;
            if (c.freeFormFirst) {
                form.reset();
                // Freeing the form takes its waiting reference along. Otherwise reading the module
                // next would set a property of a panel that no longer exists.
                EXPECT_EQ(GlobalFixupCount(), 0) << c.name;
            }
            readModule();
        }
        EXPECT_EQ(GlobalFixupCount(), 0) << c.name;
        // In the case that frees the form early, p points to a panel that is gone, so it may be
        // used only while the form is there.
        if (form) {
            EXPECT_EQ(p->PopupMenu(), module->FindComponent("SharedMenu")) << c.name;
            EXPECT_FALSE(p->ComponentState().Contains(csFixups)) << c.name;
        }
    }
}

TEST_F(TStreamingTest, OnSetNameRenamesWhatIsRead) {
    std::unique_ptr<TMethodsForm> form(new TMethodsForm(nullptr));
    AnsiString t = "object Old: TMethodsForm\n  object A: TStreamPanel\n  end\nend\n";
    TMemoryStream m;
    m.WriteBuffer(t.data(), Integer(t.size()));
    m.SetPosition(0);
    TReader r(m);
    // The handler gets each name by reference before it is given to the component, and it is
    // called for the root as well as for the child: Old becomes NewOld and A becomes NewA.
    r.OnSetName = [](TReader&, TComponent*, AnsiString& Name) { Name = "New" + Name; };
    r.ReadRootComponent(form.get());
    EXPECT_EQ(form->Name(), "NewOld");
    EXPECT_NE(form->FindComponent("NewA"), nullptr);
}

}  // namespace
