// Rows of the property grid: value conversions per type, check-state bits, marks, the tree
// by Level, accumulating pick lists, user edits against code, Assign and the row interface.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/TestText.h"
#include "platform/gui/MaskEdit.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "views/Design.h"

namespace {

AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

struct TGrid {
    std::unique_ptr<TObjectInspector> grid = std::make_unique<TObjectInspector>(nullptr);
    TProperties* props() const { return grid->Properties(); }
    TProperty* Add(const char* name, Integer level = 0) {
        TProperty* p = grid->AddProp(name, "", level);
        return p;
    }
};

TEST(InspectorRows, ValueConversionsPerType) {
    struct TCase {
        TPropValueType type;
        TPropOptions options;
        const char* set;     // UTF-8
        const char* stored;  // StoredValue afterwards
        const char* shown;   // GetValue
    } cases[] = {
        {ptInteger, {poCheckType}, "  -12 руб", "-12", "-12"},
        {ptInteger, {poCheckType}, "", "", ""},
        {ptInteger, {}, "  -12 руб", "  -12 руб", "  -12 руб"},
        {ptFloat, {poCheckType}, "abc", "0", "0"},
        {ptMemo, {poCheckType}, "a\\nb", "a\r\nb", "a\\nb"},
        {ptString, {poCheckType}, " x ", " x ", " x "},
    };
    for (const TCase& c : cases) {
        TGrid g;
        TProperty* p = g.Add("r");
        p->SetValueType(c.type);
        p->SetOptions(c.options);
        p->SetValue(A(c.set));
        EXPECT_EQ(p->StoredValue(), A(c.stored)) << c.set;
        EXPECT_EQ(p->GetValue(), A(c.shown)) << c.set;
    }
}

TEST(InspectorRows, DefaultAndBlankMask) {
    TGrid g;
    TProperty* p = g.Add("r");
    p->SetDefaultValue("dflt");
    p->SetValue("");
    EXPECT_EQ(p->GetValue(), "");
    p->SetOptions({poUseDefault});
    EXPECT_EQ(p->GetValue(), "dflt");
    p->SetEditMask("00.00;1;_");
    const AnsiString blank = FormatMaskText("00.00;1;_", "");
    p->SetValue(blank);
    EXPECT_EQ(p->StoredValue(), "");
    p->SetValue("12.34");
    EXPECT_EQ(p->StoredValue(), "12.34");
}

TEST(InspectorRows, ValidChars) {
    TGrid g;
    TProperty* p = g.Add("r");
    p->SetValueType(ptInteger);
    p->SetOptions({poCheckType});
    EXPECT_TRUE(p->IsValidChar('-'));
    EXPECT_TRUE(p->IsValidChar('7'));
    EXPECT_FALSE(p->IsValidChar('a'));
    p->SetOptions({});
    p->OnPropOperation = [](TProperty*, TPropOperation op, void* data) {
        if (op == poValidateChar && *static_cast<char*>(data) == 'z') *static_cast<char*>(data) = 0;
    };
    EXPECT_TRUE(p->IsValidChar('a'));
    EXPECT_FALSE(p->IsValidChar('z'));
}

TEST(InspectorRows, LevelNeverNegative) {
    TGrid g;
    TProperty* p = g.Add("r");
    p->SetLevel(-3);
    EXPECT_EQ(p->Level(), 0);
}

TEST(InspectorRows, CheckStateBits) {
    struct TCase {
        Integer bits;
        TMultiCheckState expected;  // from mcsUpArrow
    } cases[] = {
        {0, mcsUpArrow},   {0x800, mcsUpArrow}, {6, mcsChecked},
        {1, mcsUnchecked}, {0x400, mcsCancel},  {0xC00, mcsCancel},
    };
    for (const TCase& c : cases) {
        TGrid g;
        TProperty* p = g.Add("r");
        p->SetCheckState(mcsUpArrow);
        p->GetIProperty()->Set_CheckState(c.bits);
        EXPECT_EQ(p->CheckState(), c.expected) << c.bits;
        EXPECT_EQ(p->GetIProperty()->Get_CheckState(), 1 << Integer(c.expected));
    }
    TGrid g;
    TProperty* p = g.Add("r");
    p->GetIProperty()->Set_MultiCheckSet((1 << 0) | (1 << 1) | (1 << 8));
    EXPECT_EQ(p->MultiCheckSet(), (TMultiCheckSet{mcsUnchecked, mcsChecked, mcsBullet}));
    EXPECT_EQ(p->GetIProperty()->Get_MultiCheckSet(), 0x103);
    p->SetChecked(true);
    EXPECT_EQ(p->CheckState(), mcsBullet);
    EXPECT_TRUE(p->Checked());
    p->SetChecked(false);
    EXPECT_EQ(p->CheckState(), mcsUnchecked);
    p->SwitchCheckState(false);
    EXPECT_EQ(p->CheckState(), mcsChecked);
    p->SwitchCheckState(true);
    EXPECT_EQ(p->CheckState(), mcsUnchecked);
}

TEST(InspectorRows, MarkOnLockedRow) {
    TGrid g;
    TProperty* p = g.Add("r");
    p->SetMarked(true);
    EXPECT_TRUE(p->Marked());
    p->SetOptions({poLocked});
    p->SetMarked(false);
    EXPECT_TRUE(p->Marked());
}

// A tree: a(0) b(1) c(2) d(1) e(0)
struct TTree : TGrid {
    TProperty *a, *b, *c, *d, *e;
    TTree() {
        a = Add("a", 0);
        b = Add("b", 1);
        c = Add("c", 2);
        d = Add("d", 1);
        e = Add("e", 0);
    }
    std::string Visible() const {
        std::string s;
        for (Integer i = 0; i < props()->Count(); ++i)
            if (props()->Items(i)->CanView()) s += props()->Items(i)->Name();
        return s;
    }
    std::string Children(TProperty* p, bool stop) const {
        std::string s;
        p->GetChildren([&](TProperty* r, void*) { s += r->Name(); }, nullptr, stop);
        return s;
    }
};

TEST(InspectorRows, TreeWalks) {
    TTree t;
    EXPECT_TRUE(t.a->HasChildren());
    EXPECT_TRUE(t.b->HasChildren());
    EXPECT_FALSE(t.c->HasChildren());
    EXPECT_FALSE(t.e->HasChildren());
    EXPECT_EQ(t.Children(t.a, true), "bcd");
    EXPECT_EQ(t.Children(t.b, true), "c");
    EXPECT_EQ(t.Children(t.e, true), "");

    t.b->SetCollapsed(true);
    EXPECT_EQ(t.Visible(), "abde");
    t.a->SetCollapsed(true);
    EXPECT_EQ(t.Visible(), "ae");
    t.a->SetCollapsed(false);
    EXPECT_EQ(t.Visible(), "abde");  // b stays collapsed

    // Hiding collapses; showing again leaves it collapsed.
    t.d->SetVisible(false);
    EXPECT_TRUE(t.d->Collapsed());
    t.d->SetVisible(true);
    EXPECT_TRUE(t.d->Collapsed());
}

TEST(InspectorRows, DisableWithGroupChildren) {
    TTree t;
    t.b->SetOptions({poGroupChilds});
    t.b->SetDisabled(true);
    EXPECT_TRUE(t.c->Disabled());
    EXPECT_FALSE(t.d->Disabled());
    EXPECT_EQ(t.Visible(), "ade");
    EXPECT_EQ(t.Children(t.a, true), "d");
    // A disabled row between siblings stops the walk only with StopAtSibling.
    t.b->SetCollapsed(true);
    t.b->SetDisabled(false);
    EXPECT_EQ(t.Visible(), "abde");  // re-shown by its own Collapsed state
    t.b->SetOptions({poGroupChilds, poAutoExpand});
    t.b->SetDisabled(true);
    t.b->SetDisabled(false);
    EXPECT_FALSE(t.b->Collapsed());
    EXPECT_EQ(t.Visible(), "abcde");

    // GetChildren over a disabled top-level row: StopAtSibling decides.
    TTree u;
    u.d->SetLevel(0);  // a(0) b(1) c(2) d(0) e(0)
    u.d->DisableEx(true, false);
    EXPECT_EQ(u.Children(u.a, true), "bc");
    EXPECT_EQ(u.Children(u.a, false), "bc");
}

TEST(InspectorRows, AccumulatingPickList) {
    TGrid g;
    TProperty* p = g.Add("r");
    p->SetOptions({poAccumulating});
    p->SetEditStyle({ebsPickList});
    for (int i = 0; i < 40; ++i) p->SetValue("v" + IntToStr(i));
    ASSERT_EQ(p->PickList()->Count(), kAccumulateLimit);
    EXPECT_EQ(p->PickList()->Strings(0), "v39");
    EXPECT_EQ(p->PickList()->Strings(31), "v8");
    p->SetValue("V20");
    EXPECT_EQ(p->PickList()->Count(), kAccumulateLimit);
    EXPECT_TRUE(SameText(p->PickList()->Strings(0), "v20"));
    // With a calendar the list is left alone.
    p->SetEditStyle({ebsPickList, ebsCalendar});
    p->SetValue("new");
    EXPECT_NE(p->PickList()->Strings(0), "new");
}

TEST(InspectorRows, UserEditRaisesSetPropertyOnceOnChange) {
    TGrid g;
    TProperty* p = g.Add("r");
    int raised = 0;
    g.grid->OnSetProperty = [&](TObject*, TProperty* r) {
        EXPECT_EQ(r, p);
        ++raised;
    };
    p->SetValue("code");
    EXPECT_EQ(raised, 0);
    p->SetText("code");
    EXPECT_EQ(raised, 0);  // unchanged
    p->SetText("typed");
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(g.grid->UserEditDepth(), 0);
    // A handler that raises leaves the depth balanced.
    g.grid->OnSetProperty = [](TObject*, TProperty*) { throw Exception("x"); };
    EXPECT_THROW(p->SetText("other"), Exception);
    EXPECT_EQ(g.grid->UserEditDepth(), 0);
}

TEST(InspectorRows, GetValueHandlerGuardResetOnException) {
    TGrid g;
    TProperty* p = g.Add("r");
    p->SetValue("v");
    int calls = 0;
    p->OnGetValue = [&](TProperty* r, AnsiString& text) {
        ++calls;
        if (calls == 1) throw Exception("boom");
        text = r->StoredValue() + "!";
    };
    EXPECT_THROW(p->GetValue(), Exception);
    EXPECT_EQ(p->GetValue(), "v!");
}

TEST(InspectorRows, AssignCopiesAndKeepsOwnTabWithinGrid) {
    TGrid g;
    g.grid->SetOptions({});  // tabs by default "@n"
    TProperty* src = g.Add("src");
    TProperty* dst = g.Add("dst");
    EXPECT_EQ(src->Tab(), "@1");
    EXPECT_EQ(dst->Tab(), "@2");
    src->SetValue("val");
    src->SetLevel(2);
    src->SetMultiCheckSet({mcsUnchecked, mcsBullet});
    src->SetCheckState(mcsBullet);
    src->SetImageIndex(5);
    dst->Assign(src);
    EXPECT_EQ(dst->Name(), "src");
    EXPECT_EQ(dst->StoredValue(), "val");
    EXPECT_EQ(dst->Level(), 2);
    EXPECT_EQ(dst->CheckState(), mcsBullet);
    EXPECT_EQ(dst->DropDownRows(), 7);
    EXPECT_EQ(dst->ImageIndex(), -1);  // not copied
    EXPECT_EQ(dst->Tab(), "@2");
    TGrid other;
    other.grid->SetOptions({});
    TProperty* far = other.Add("far");
    far->Assign(src);
    EXPECT_EQ(far->Tab(), "@1");
}

TEST(InspectorRows, InterfaceOfFreedRowIsInert) {
    TGrid g;
    TProperty* p = g.Add("r");
    IProperty* intf = p->GetIProperty();
    EXPECT_EQ(PropertyOf(intf), p);
    intf->Set_Name(WideOf(A("Имя")));
    EXPECT_EQ(p->Name(), A("Имя"));
    intf->ChangeFontStyle(-1, -1, 1 | 4);
    EXPECT_EQ(p->ValueStyle(), (TFontStyles{fsBold, fsUnderline}));
    intf->ChangeFontStyle(-1, 0, 1);
    EXPECT_EQ(p->ValueStyle(), (TFontStyles{fsUnderline}));
    intf->Set_PickList(u"a\r\nb");
    EXPECT_EQ(intf->Get_PickList(), u"a\r\nb\r\n");
    EXPECT_EQ(intf->AddRef(), 0u);
    EXPECT_EQ(intf->Release(), 0u);
    delete p;
    EXPECT_THROW(intf->Get_Name(), EInvalidOperation);
    EXPECT_THROW(intf->Set_Value(u"x"), EInvalidOperation);
    EXPECT_THROW(PropertyOf(intf), EInvalidOperation);
    try {
        intf->Get_Index();
        ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(Utf8Of(e.Message()), "Свойство уже удалено");
    }
}

}  // namespace
