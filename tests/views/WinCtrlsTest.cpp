// The section tree views: check states by mouse and keys (with the subtree following), node
// paths, unique section names, adding, renaming and deleting sections with the host's and the
// dataset's failures rolled back, the shared menu, the host-kept tree's refresh, and trees
// built from a static dataset pumped from a real embedded Firebird database and written back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Menus.h"
#include "platform_gui/GuiFixture.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"
#include "views/WinCtrls.h"

namespace {

AnsiString Section(int n) {
    return "Новый раздел #"_a + IntToStr(n);
}

struct TWinCtrlsTest : TControlsFixture {
    template <class T>
    T* MakeTree() {
        T* t = Add<T>(form, "Tree1", 10, 10, 300, 250);
        t->HandleNeeded();
        Application->ProcessMessages();
        return t;
    }
    // A, A\B, A\B\C, D.
    static void Fill(TCustomTreeView* t) {
        TTreeNode* a = t->Items()->Add(nullptr, "A");
        TTreeNode* b = t->Items()->AddChild(a, "B");
        t->Items()->AddChild(b, "C");
        t->Items()->Add(nullptr, "D");
    }
    static void ClickState(TCustomTreeView* t, TTreeNode* n, bool shift = false) {
        TRect r = n->DisplayRect(false);
        int x = (n->Level() + 1) * t->Indent() + 3;
        if (shift) UiInput::KeyDown(VK_SHIFT);
        UiInput::ClickAt(t, x, (r.Top + r.Bottom) / 2);
        if (shift) UiInput::KeyUp(VK_SHIFT);
    }
};

TEST_F(TWinCtrlsTest, NodePaths) {
    auto* t = MakeTree<TStateTreeView>();
    Fill(t);
    TTreeNode* c = t->Items()->Item(2);
    EXPECT_EQ(GetNodePath(c), u"A\\B\\C");
    EXPECT_EQ(GetNodePath(t->Items()->Item(0)), u"A");
    EXPECT_EQ(GetNodePath(nullptr), u"");
}

TEST_F(TWinCtrlsTest, CheckStatesByMouseAndKeys) {
    auto* t = MakeTree<TStateTreeView>();
    Fill(t);
    for (TTreeNode* n = t->Items()->GetFirstNode(); n; n = n->GetNext()) n->SetStateIndex(1);
    t->FullExpand();
    EXPECT_EQ(t->StateImages(), StateTreeImages());
    EXPECT_EQ(StateTreeImages()->Count(), 12);  // a placeholder and the 11 states
    EXPECT_EQ(StateTreeImages()->Width(), 14);
    EXPECT_EQ(StateTreeImages()->Height(), 14);
    TTreeNode* a = t->Items()->Item(0);
    TTreeNode* c = t->Items()->Item(2);
    int told = 0;
    t->OnChangeNodeState = [&](TObject*, TTreeNode*) { ++told; };
    ClickState(t, c);
    EXPECT_EQ(c->StateIndex(), 2);
    EXPECT_EQ(t->Selected(), nullptr);  // the press was not passed on
    ClickState(t, c);
    EXPECT_EQ(c->StateIndex(), 1);
    EXPECT_EQ(told, 2);
    // With ParentCheck the whole subtree follows, and only it.
    t->SetParentCheck(true);
    ClickState(t, a);
    EXPECT_EQ(a->StateIndex(), 2);
    EXPECT_EQ(t->Items()->Item(1)->StateIndex(), 2);
    EXPECT_EQ(c->StateIndex(), 2);
    EXPECT_EQ(t->Items()->Item(3)->StateIndex(), 1);
    // A click on the label selects instead.
    UiInput::ClickAt(t, c->DisplayRect(true).Left + 3, c->DisplayRect(true).Top + 3);
    EXPECT_EQ(t->Selected(), c);
    EXPECT_EQ(c->StateIndex(), 2);
    // Space switches the selected node (Shift backwards); a node without a box stays.
    t->SetFocus();
    Press(VK_SPACE);
    EXPECT_EQ(c->StateIndex(), 1);
    Press(VK_SPACE, {VK_SHIFT});
    EXPECT_EQ(c->StateIndex(), 2);
    c->SetStateIndex(0);
    Press(VK_SPACE);
    EXPECT_EQ(c->StateIndex(), 0);
    // A wider set walks its states in order and back.
    c->SetStateIndex(1);
    t->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsBullet});
    int expect[] = {2, MultiCheckToInt(mcsBullet) + 1, 1};
    for (int e : expect) {
        t->SwitchNodeCheckState(c, false);
        EXPECT_EQ(c->StateIndex(), e);
    }
    t->SwitchNodeCheckState(nullptr, false);
}

TEST_F(TWinCtrlsTest, RightArrowGoesToTheRightControl) {
    auto* t = MakeTree<TStateTreeView>();
    auto* other = Add<TStateTreeView>(form, "Other", 320, 10, 60, 60);
    Fill(t);
    t->SetRightControl(other);
    t->SetSelected(t->Items()->Item(0));
    t->SetFocus();
    Application->ProcessMessages();
    Press(VK_RIGHT);  // A has children: it expands
    EXPECT_TRUE(t->Items()->Item(0)->Expanded());
    EXPECT_TRUE(t->Focused());
    t->SetSelected(t->Items()->Item(3));
    Press(VK_RIGHT);
    EXPECT_TRUE(other->Focused());
    delete other;
    EXPECT_EQ(t->RightControl(), nullptr);
}

TEST_F(TWinCtrlsTest, NewSectionsGetUniqueNames) {
    auto* t = MakeTree<TStateMenuTreeView>();
    for (int i = 1; i <= 3; ++i) {
        t->NewNodeClick();
        ASSERT_TRUE(t->IsEditing());
        Press(VK_RETURN);
        EXPECT_FALSE(t->IsEditing());
        EXPECT_EQ(t->Selected()->Text(), Section(i));
        EXPECT_EQ(t->Selected()->Parent(), nullptr);
    }
    // A subsection under the selected one, numbered among its own siblings.
    t->NewSubNodeClick();
    Press(VK_ESCAPE);
    EXPECT_EQ(t->Selected()->Text(), Section(1));
    EXPECT_EQ(t->Selected()->Parent(), t->Items()->Root(2));
    struct Case {
        const char* base;
        const char* taken;
        const char* expect;
    };
    const Case cases[] = {
        {"Отчет", "Отчет", "Отчет #1"},
        {"отчет", "ОТЧЕТ", "отчет #1"},        // without case
        {"Отчет #4", "Отчет #4", "Отчет #5"},  // the number after the sibling's '#'
        {"Свободно", "Отчет", "Свободно"},
    };
    for (const Case& c : cases) {
        TTreeNode* n = t->Items()->Add(nullptr, AnsiFromUtf8(c.taken));
        AnsiString name;
        t->GetUniqueName(nullptr, nullptr, name, AnsiFromUtf8(c.base));
        EXPECT_EQ(name, AnsiFromUtf8(c.expect)) << c.base;
        // The node itself does not count.
        t->GetUniqueName(n, nullptr, name, AnsiFromUtf8(c.taken));
        EXPECT_EQ(name, AnsiFromUtf8(c.taken)) << c.base;
        n->Delete();
    }
}

TEST_F(TWinCtrlsTest, KeysAndReadOnly) {
    auto* t = MakeTree<TStateMenuTreeView>();
    t->SetFocus();
    Press(VK_INSERT);
    Press(VK_RETURN);
    ASSERT_EQ(t->Items()->Count(), 1);
    Press(VK_INSERT, {VK_CONTROL});
    Press(VK_RETURN);
    ASSERT_EQ(t->Items()->Count(), 2);
    EXPECT_EQ(t->Selected()->Parent(), t->Items()->Root(0));
    // F2 renames: typed text replaces the selected label.
    Press(VK_F2);
    ASSERT_TRUE(t->IsEditing());
    UiInput::Type("Sub");
    Press(VK_RETURN);
    EXPECT_EQ(t->Selected()->Text(), "Sub");
    // A section with subsections is not deleted.
    t->SetSelected(t->Items()->Root(0));
    EXPECT_THROW(t->DeleteNodeClick(), Exception);
    EXPECT_EQ(t->Items()->Count(), 2);
    try {
        t->DeleteNodeClick();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Раздел содержит подразделы"_a);
    }
    t->SetSelected(t->Items()->Item(1));
    Press(VK_DELETE, {VK_CONTROL});
    EXPECT_EQ(t->Items()->Count(), 1);
    EXPECT_EQ(t->Selected(), t->Items()->Root(0));
    // Read-only: Ins does nothing and the menu's first three items are disabled.
    t->SetReadOnly(true);
    Press(VK_INSERT);
    EXPECT_EQ(t->Items()->Count(), 1);
    t->DeleteNodeClick();
    EXPECT_EQ(t->Items()->Count(), 1);
    TPopupMenu* m = t->GetPopupMenu();
    ASSERT_EQ(m, SectionMenu());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(m->Items()->Items(i)->Enabled()) << i;
}

TEST_F(TWinCtrlsTest, TheSharedMenu) {
    auto* t = MakeTree<TStateMenuTreeView>();
    TTreeNode* n = t->Items()->Add(nullptr, "A&B");
    TPopupMenu* m = t->GetPopupMenu();
    TMenuItem* root = m->Items();
    EXPECT_EQ(root->Items(2)->Caption(), "Удалить раздел\tCtrl+Del"_a);
    EXPECT_FALSE(root->Items(3)->Visible());
    EXPECT_FALSE(root->Items(4)->Visible());
    t->SetSelected(n);
    TTreeNode* customized = nullptr;
    t->OnCustomizeNode = [&](TObject*, TTreeNode* node) { customized = node; };
    t->GetPopupMenu();
    // '&' in the node's text shows as itself.
    EXPECT_EQ(root->Items(2)->Caption(), "Удалить раздел \"A&&B\"\tCtrl+Del"_a);
    EXPECT_TRUE(root->Items(4)->Visible());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(root->Items(i)->Enabled());
    root->Items(4)->Click();
    EXPECT_EQ(customized, n);
    root->Items(0)->Click();
    Press(VK_RETURN);
    EXPECT_EQ(t->Items()->Count(), 2);
    // A view with its own menu keeps it.
    auto* own = new TPopupMenu(form);
    t->SetPopupMenu(own);
    EXPECT_EQ(t->GetPopupMenu(), own);
    t->SetPopupMenu(nullptr);
    // The menu forgets a view that goes.
    t->GetPopupMenu();
    delete t;
    EXPECT_NO_THROW(root->Items(0)->Click());
    EXPECT_NO_THROW(root->Items(4)->Click());
}

TEST_F(TWinCtrlsTest, RenamingRollsBackWhenTheHostRefuses) {
    auto* t = MakeTree<TRegTreeView>();
    int nextId = 10;
    bool refuse = false;
    std::string actions;
    t->OnNodeAction = [&](TObject*, TTreeNode* node, TTreeNodeAction a) {
        actions += a == tnaInsert ? "i" : a == tnaDelete ? "d" : "m";
        if (refuse) throw Exception("refused");
        if (a == tnaInsert) node->SetData(reinterpret_cast<void*>(intptr_t(nextId++)));
    };
    // (A tree left with one node is refreshed from the host, which keeps nothing here.)
    t->Items()->AddObject(nullptr, "Base", reinterpret_cast<void*>(intptr_t(1)));
    t->NewNodeClick();
    Press(VK_RETURN);
    t->NewNodeClick();
    Press(VK_RETURN);
    EXPECT_EQ(actions, "imim");
    EXPECT_EQ(t->SelId(), 11);
    EXPECT_EQ(t->SelParentId(), -1);
    // An emptied label takes a unique name.
    TTreeNode* n = t->Selected();
    ASSERT_TRUE(n->EditText());
    t->Editor()->SetText("");
    Press(VK_RETURN);
    EXPECT_EQ(n->Text(), Section(2));
    // A refused rename puts the old text back and tells the caller.
    ASSERT_TRUE(n->EditText());
    t->Editor()->SetText("Renamed");
    refuse = true;
    EXPECT_THROW(n->EndEdit(false), Exception);
    EXPECT_EQ(n->Text(), Section(2));
    // A refused insert removes the new node again.
    EXPECT_THROW(t->NewNodeClick(), Exception);
    EXPECT_EQ(t->Items()->Count(), 3);
    refuse = false;
    // The host decides whether actions are allowed at all.
    t->OnCheckNodeAction = [](TObject*, TTreeNodeAction a, bool& ok) { ok = a != tnaInsert; };
    t->NewNodeClick();
    EXPECT_EQ(t->Items()->Count(), 3);
}

TEST_F(TWinCtrlsTest, RegTreeRefreshKeepsExpansionAndSelectionById) {
    auto* t = MakeTree<TRegTreeView>();
    t->OnRefresh = [&](TObject*) {
        auto add = [&](TTreeNode* p, const char* s, int id) {
            return t->Items()->AddChildObject(p, s, reinterpret_cast<void*>(intptr_t(id)));
        };
        TTreeNode* a = add(nullptr, "A", 1);
        TTreeNode* b = add(a, "B", 2);
        add(b, "C", 3);
        TTreeNode* d = add(nullptr, "D", 4);
        add(d, "E", 5);
    };
    int changes = 0;
    TTreeNode* last = nullptr;
    t->OnChange = [&](TObject*, TTreeNode* n) {
        ++changes;
        last = n;
    };
    t->RefreshNodes();
    EXPECT_EQ(t->SelId(), 1);  // the first node without a noted selection
    EXPECT_EQ(changes, 1);
    t->Items()->Item(3)->Expand(false);  // D
    t->Items()->Item(1)->Parent()->Expand(false);
    t->Items()->Item(1)->Expand(false);   // B
    t->SetSelected(t->Items()->Item(2));  // C
    changes = 0;
    t->RefreshNodes();
    EXPECT_EQ(t->SelId(), 3);
    EXPECT_EQ(last, t->Selected());
    EXPECT_EQ(changes, 1);
    std::string open;
    for (TTreeNode* n = t->Items()->GetFirstNode(); n; n = n->GetNext())
        if (n->Expanded()) open += n->Text();
    EXPECT_EQ(open, "ABD");
    EXPECT_EQ(t->SelParentId(), 2);
}

// ---- the dataset tree ---------------------------------------------------------------------

struct TTableTreeTest : TWinCtrlsTest {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TTableTreeView* t = nullptr;
    int nextId = 100;

    void SetUp() override {
        TWinCtrlsTest::SetUp();
        fb = std::make_unique<TFbTestDb>("tree.fdb");
        fb->Db.ExecuteImmediate(
            "create table S (ID integer not null primary key, NAME varchar(40), PARENT integer, "
            "ORD integer)");
        // C (ord 1) comes before its parent B (ord 2): it becomes a root.
        const char* rows[] = {"1, 'A', null, 0", "3, 'C', 2, 1", "2, 'B', 1, 2", "4, 'D', 1, 3"};
        for (const char* r : rows)
            fb->Db.ExecuteImmediate(std::string("insert into S values (") + r + ")");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        Open("select ID, NAME, PARENT from S order by ORD");
        ss->OnNewRecord = [this](TDataSet* d) { d->FieldByName("ID")->SetAsInteger(nextId++); };
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        t = MakeTree<TTableTreeView>();
        t->ControlFields()->SetNodeIDFieldName("ID");
        t->ControlFields()->SetNodeTextFieldName("NAME");
        t->ControlFields()->SetParentIDFieldName("PARENT");
        t->SetDataSource(src.get());
    }
    void Open(const std::string& sql) {
        ss->Close();
        ss->SQLScript()->SetText(("[PumpData]{" + sql + "}").c_str());
        ss->Open();
    }
    void TearDown() override {
        delete t;
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TWinCtrlsTest::TearDown();
    }
    // "A(B D) C": each root with its children.
    std::string Shape() const {
        std::function<std::string(TTreeNode*)> one = [&](TTreeNode* n) {
            std::string s = n->Text();
            if (n->HasChildren()) {
                s += "(";
                for (int i = 0; i < n->Count(); ++i) s += (i ? " " : "") + one(n->Item(i));
                s += ")";
            }
            return s;
        };
        std::string s;
        for (int i = 0; i < t->Items()->RootCount(); ++i)
            s += (i ? " " : "") + one(t->Items()->Root(i));
        return s;
    }
    int Id() const { return ss->FieldByName("ID")->AsInteger(); }
};

TEST_F(TTableTreeTest, TheTreeFollowsTheDataset) {
    EXPECT_EQ(Shape(), "A(B D) C");
    EXPECT_EQ(t->RecordCountMemory(), 4);
    EXPECT_TRUE(t->Items()->Root(0)->Expanded());
    EXPECT_EQ(t->Selected(), t->Items()->Root(0));
    // Selecting a node moves the dataset to its record.
    t->SetSelected(t->Items()->Root(1));
    EXPECT_EQ(Id(), 3);
    t->SetSelected(t->Items()->Item(2));  // D
    EXPECT_EQ(Id(), 4);
    // A text edited in the dataset reaches its node.
    ss->Edit();
    ss->FieldByName("NAME")->SetAsString("D2");
    EXPECT_EQ(t->Items()->Item(2)->Text(), "D2");
    ss->Cancel();
    // Closing empties the tree; a refresh over an empty dataset too.
    ss->Close();
    EXPECT_EQ(t->Items()->Count(), 0);
    EXPECT_THROW(t->GetNodeID(), Exception);
    ss->Open();
    EXPECT_EQ(Shape(), "A(B D) C");
    Open("select ID, NAME, PARENT from S where ID < 0");
    EXPECT_EQ(t->Items()->Count(), 0);
    t->RefreshNodes();
    EXPECT_EQ(t->Items()->Count(), 0);
}

TEST_F(TTableTreeTest, EditsAreWrittenBack) {
    // A subsection of A: a record with A's id as parent.
    t->SetSelected(t->Items()->Root(0));
    t->NewSubNodeClick();
    Press(VK_RETURN);
    TTreeNode* n = t->Selected();
    EXPECT_EQ(reinterpret_cast<intptr_t>(n->Data()), 100);
    EXPECT_EQ(ss->RecordCount(), 5);
    EXPECT_EQ(Id(), 100);
    EXPECT_EQ(ss->FieldByName("PARENT")->AsInteger(), 1);
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), Section(1));
    EXPECT_EQ(Shape(), "A(B D " + std::string(Section(1)) + ") C");
    EXPECT_EQ(t->RecordCountMemory(), 5);
    // A root section: a null parent.
    t->SetSelected(t->Items()->Root(1));
    t->NewNodeClick();
    Press(VK_RETURN);
    EXPECT_TRUE(ss->FieldByName("PARENT")->IsNull());
    // Renaming edits the record.
    n = t->Selected();
    ASSERT_TRUE(n->EditText());
    t->Editor()->SetText("Renamed");
    Press(VK_RETURN);
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "Renamed");
    EXPECT_EQ(ss->State(), dsBrowse);
    // Deleting removes it.
    t->DeleteNodeClick();
    EXPECT_EQ(ss->RecordCount(), 5);
    EXPECT_FALSE(ss->Locate("ID", Variant(101), {}));
    EXPECT_EQ(t->Items()->Count(), 5);
}

TEST_F(TTableTreeTest, AFailedPostIsRolledBack) {
    bool fail = true;
    ss->BeforePost = [&](TDataSet*) {
        if (fail) throw Exception("no posting");
    };
    t->SetSelected(t->Items()->Root(1));
    EXPECT_THROW(t->NewNodeClick(), Exception);
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(ss->RecordCount(), 4);
    EXPECT_EQ(Shape(), "A(B D) C");
    EXPECT_EQ(t->RecordCountMemory(), 4);
    // A failed rename keeps the stored text on both sides.
    TTreeNode* c = t->Items()->Root(1);
    ASSERT_TRUE(c->EditText());
    t->Editor()->SetText("X");
    EXPECT_THROW(c->EndEdit(false), Exception);
    EXPECT_EQ(c->Text(), "C");
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "C");
    fail = false;
}

TEST_F(TTableTreeTest, MissingFields) {
    t->ControlFields()->SetNodeTextFieldName("NOPE");
    EXPECT_THROW(t->GetNodeText(), EDatabaseError);
    t->ControlFields()->SetNodeTextFieldName("NAME");
    EXPECT_EQ(t->GetNodeText(), "A");
    t->SetDataSource(nullptr);
    try {
        t->GetNodeID();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Данные отсутствуют"_a);
    }
}

}  // namespace
