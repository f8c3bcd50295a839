#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

namespace {

// What a child saw of its form when it was made.
std::vector<std::string> gSeen;

class TStreamPanel : public TCustomControl {
public:
    ZV_COMPONENT(TStreamPanel, TCustomControl)
    explicit TStreamPanel(TComponent* AOwner) : TCustomControl(AOwner) {
        controlStyle_ << csAcceptsControls;
        if (auto* f = dynamic_cast<TCustomForm*>(AOwner))
            gSeen.push_back(std::string(f->Caption().c_str()) + "/" +
                            (f->ComponentState().Contains(csLoading) ? "loading" : "not loading"));
    }
    // Data kept through a binary defined property.
    std::string Blob;
    void DefineProperties(TFiler* Filer) override {
        TCustomControl::DefineProperties(Filer);
        Filer->DefineBinaryProperty(
            "Blob",
            [this](TStream& s) {
                Blob.resize(size_t(s.Size()));
                if (!Blob.empty()) s.ReadBuffer(Blob.data(), Integer(Blob.size()));
            },
            [this](TStream& s) {
                if (!Blob.empty()) s.WriteBuffer(Blob.data(), Integer(Blob.size()));
            },
            !Blob.empty());
        // An old property read and dropped.
        Filer->DefineProperty("OldLeft", [](TReader& r) { r.ReadInteger(); }, nullptr, false);
    }
};

struct TStreamingTest : ::testing::Test {
    void SetUp() override {
        InitForms();
        RegisterClasses({TForm::StaticClass(), TStreamPanel::StaticClass(),
                         TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
        gSeen.clear();
    }
    void TearDown() override { DoneForms(); }
};

TEST_F(TStreamingTest, AFormWithNestedControlsRoundTrips) {
    auto* form = new TForm(Application);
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
    std::map<const TComponent*, std::vector<std::pair<AnsiString, AnsiString>>> events{
        {form, {{"OnCreate", "FormCreate"}}}, {item, {{"OnClick", "OpenClick"}}}};
    AnsiString text = ComponentToText(form, [&](TComponent* c) { return events[c]; });
    // The layout of the text, in part: the root's properties and events come before its
    // children, children in GetChildren order (components without a parent first).
    EXPECT_EQ(text.find("object MainForm: TForm\n"), 0u) << text;
    EXPECT_NE(text.find(AnsiString("  Caption = '") + "Главная ''форма'''"_z + "\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("  BorderStyle = bsDialog\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("  Font.Name = 'Arial'\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("    Anchors = [akLeft,akRight]\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("    Blob = {0001FF}\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("      Hint = 'line1'#13#10'line2'\n"), AnsiString::npos) << text;
    EXPECT_NE(text.find("    PopupMenu = Menu\n"), AnsiString::npos) << text;
    EXPECT_LT(text.find("OnCreate = FormCreate"), text.find("object Menu: TPopupMenu"));
    EXPECT_LT(text.find("object Menu: TPopupMenu"), text.find("object Outer:"));
    EXPECT_LT(text.find("object Inner:"), text.find("object Second:"));
    EXPECT_EQ(text.find("OldLeft"), AnsiString::npos);

    // Read into a new form: same tree, same values, events handed back by name. (Names are
    // unique in the application, which owns both forms.)
    form->SetName("Original");
    auto* copy = new TForm(Application);
    std::vector<std::string> bound;
    gSeen.clear();
    TextToComponent(text, copy, [&](TComponent* c, const AnsiString& e, const AnsiString& m) {
        bound.push_back(std::string(c->Name().c_str()) + "." + e.c_str() + "=" + m.c_str());
    });
    EXPECT_EQ(copy->Name(), "MainForm");
    EXPECT_EQ(copy->Caption(), "Главная 'форма'"_z);
    EXPECT_EQ(copy->BorderStyle(), bsDialog);
    EXPECT_TRUE(copy->KeyPreview());
    EXPECT_EQ(copy->Font()->Name(), "Arial");
    EXPECT_EQ(bound, (std::vector<std::string>{"MainForm.OnCreate=FormCreate", "Item1.OnClick=OpenClick"}));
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
    EXPECT_EQ(o->BoundsRect(), (TRect{5, 6, 205, 106}));
    EXPECT_EQ(o->Anchors(), (TAnchors{akLeft, akRight}));
    EXPECT_EQ(o->Blob, std::string("\x00\x01\xFF", 3));
    EXPECT_EQ(i->Align(), alClient);
    EXPECT_EQ(i->Hint(), "line1\r\nline2");
    EXPECT_FALSE(s->Enabled());
    EXPECT_EQ(o->PopupMenu(), m);
    ASSERT_EQ(m->Items()->Count(), 1);
    EXPECT_EQ(m->Items()->Items(0)->Caption(), "&Open");
    EXPECT_EQ(m->Items()->Items(0)->ShortCut(), ShortCut('O', false, true, false));
    EXPECT_FALSE(copy->ComponentState().Contains(csLoading));
    EXPECT_FALSE(i->ComponentState().Contains(csLoading));
    // Written again, the copy gives the same text.
    EXPECT_EQ(ComponentToText(copy, [&](TComponent* c) {
                  if (c == copy) return events[form];
                  if (c->Name() == "Item1") return events[item];
                  return std::vector<std::pair<AnsiString, AnsiString>>{};
              }),
              text);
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
        {"an unknown property", "object F: TForm\n  Nope = 1\nend", "Property Nope does not exist on line 2"},
        {"a bad enumeration", "object F: TForm\n  BorderStyle = bsRound\nend", "on line 2"},
        {"an unterminated string", "object F: TForm\n  Caption = 'abc\nend", "Unterminated string on line 2"},
        {"a missing end", "object F: TForm\n  object P: TStreamPanel\n  end\n", "'end' expected"},
        {"text after the end", "object F: TForm\nend\nobject", "End of text expected on line 3"},
        {"an odd binary value", "object F: TForm\n  object P: TStreamPanel\n    Blob = {ABC}\n  end\nend",
         "Invalid binary value"},
        {"a character code past 255", "object F: TForm\n  Caption = #256\nend", "Invalid character code"},
        {"a non-component class", "object F: TForm\n  object X: TMenuItem\n  end\nend", nullptr},
    };
    for (const Case& c : cases) {
        auto* form = new TForm(Application);
        try {
            TextToComponent(c.text, form);
            if (c.error) ADD_FAILURE() << c.name << ": no error";
        } catch (const EReadError& e) {
            ASSERT_NE(c.error, nullptr) << c.name << ": " << e.Message().c_str();
            EXPECT_NE(std::string(e.Message().c_str()).find(c.error), std::string::npos)
                << c.name << ": " << e.Message().c_str();
            EXPECT_EQ(form->ComponentCount(), 0) << c.name;  // the children read are freed
            EXPECT_FALSE(form->ComponentState().Contains(csLoading)) << c.name;
        }
        delete form;
    }
    // Names follow the component rules: identifiers, unique without case in the owner.
    auto* form = new TForm(Application);
    EXPECT_THROW(TextToComponent("object F: TForm\n  object 1x: TStreamPanel\n  end\nend", form), EReadError);
    EXPECT_THROW(TextToComponent("object F: TForm\n  object A: TStreamPanel\n  end\n"
                                 "  object a: TStreamPanel\n  end\nend",
                                 form),
                 EComponentError);
    EXPECT_EQ(form->ComponentCount(), 0);
}

TEST_F(TStreamingTest, TheClassRegistry) {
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
    EXPECT_TRUE(p->ComponentState().Contains(csDesigning));
    TDesigner designer;
    form->SetDesigner(&designer);
    form->Designer()->Modified();
    EXPECT_EQ(designer.ModifiedCount(), 1);
    form->SetDesigner(nullptr);
    EXPECT_FALSE(p->ComponentState().Contains(csDesigning));
    std::vector<std::string> sets, classes;
    for (const TPropInfo* info : GetPropList(p, {tkSet})) sets.push_back(info->Name);
    for (const TPropInfo* info : GetPropList(p, {tkClass})) classes.push_back(info->Name);
    EXPECT_EQ(sets, (std::vector<std::string>{"Anchors"}));
    EXPECT_EQ(classes, (std::vector<std::string>{"Constraints", "Font", "PopupMenu"}));
    EXPECT_TRUE(GetPropList(p, {}).empty());
}

}  // namespace
