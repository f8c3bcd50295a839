// Action names and the action table; the host routines on three kinds of fake modules; the
// product helpers; the registry entry types; closing components; the tuning object.
#include <cstring>
#include <map>

#include "FakeModules.h"
#include "modules/GlobalX.h"
#include "modules/ProjectX.h"
#include "modules/uBaseUtils.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/EditCtrls.h"
#include "platform/rtl/Locale.h"

namespace {

// A name ends at '(', ':', ';' or a space, and when one side is a bare name just the names are
// compared, without regard to case. So "Import" equals "Import;x" but not "Importx", and "Param"
// must not pass as the start of "Params:=".
TEST(ActionNames, MatchingTable) {
    struct Row {
        const char* a;
        const char* b;
        bool equal;
    };
    const Row rows[] = {
        {"CanClose", "CanClose([mr:i4]):str", true},
        {"canclose", "CanClose([mr:i4]):str", true},
        {"CANCLOSE", "CanClose([mr:i4]):str", true},
        {"CanClose([mr:i4]):str", "CanClose", true},
        {"CanClose([mr:i4]):str", "CanClose([mr:i4]):str", true},
        {"Param", "Params:=", false},
        {"Params", "Params:=", true},
        {"Param", "Param:=", true},
        {"DoPrimary", "doprimary", true},
        {"Do", "DoPrimary", false},
        {"Import", "Import;x", true},
        {"Import", "Import x", true},
        {"Import", "Importx", false},
        {"", "", true},
    };
    for (const Row& r : rows) EXPECT_EQ(IsEqualAction(r.a, r.b), r.equal) << r.a << " / " << r.b;
    EXPECT_TRUE(IsEqualAction("ЕстьПраво"_a, "еСТЬпРАВО(ИмяПрава:str):bool"_a));
}

TEST(ActionNames, Extract) {
    EXPECT_EQ(ExtractActionName("Updates([Apply:bool]):i4"), "Updates");
    EXPECT_EQ(ExtractActionName("Import"), "Import");
    EXPECT_EQ(ExtractActionName("Caption:=str"), "Caption");
    EXPECT_EQ(ExtractActionName("A B"), "A");
    EXPECT_EQ(ExtractActionName("A;B"), "A");
    EXPECT_EQ(ExtractActionName(""), "");
}

TStringList* SortedActions() {
    auto* l = new TStringList;
    l->SetSorted(true);
    l->SetCaseSensitive(false);
    l->SetDuplicates(dupIgnore);
    return l;
}

TEST(SeekAction, SortedList) {
    std::unique_ptr<TStringList> l(SortedActions());
    MapAxActions(l.get(), {1, 3, 100, 105, 104});
    const Integer row = l->IndexOf("CanClose([mr:i4]):str");
    // Stops the test if the row is missing: with row at -1 a failed search would also answer -1,
    // and the comparisons below would hold without anything having been found.
    ASSERT_GE(row, 0);
    EXPECT_EQ(SeekAction(l.get(), "CanClose"), row);
    EXPECT_EQ(SeekAction(l.get(), "canclose"), row);
    EXPECT_EQ(SeekAction(l.get(), "CanClose([mr:i4]):str"), row);
    // Once the sought text has a signature of its own, a different signature is a miss, so
    // "CanClose(x)" does not fall back to the bare name.
    EXPECT_EQ(SeekAction(l.get(), "CanClose(x)"), -1);
    EXPECT_EQ(SeekAction(l.get(), "Can"), -1);
    EXPECT_EQ(SeekAction(l.get(), "Param"), l->IndexOf("Param:="));
    EXPECT_EQ(SeekAction(l.get(), "Params"), l->IndexOf("Params:="));
    EXPECT_EQ(SeekAction(l.get(), "Missing"), -1);
}

// A line that sorts between the bare name and its row must not hide the row.
TEST(SeekAction, EntryBetweenNameAndRow) {
    std::unique_ptr<TStringList> l(SortedActions());
    l->AddObject("Caption:=str", ActionIdObject(103));
    // Lines that continue the bare name with a character the list sorts before ':'.
    for (const char* c : {"!", "#", "$", "%", "&", "'", "*", "+", ",", "-", ".", "/", "0", "2"})
        if (AnsiCompareText(AnsiString("Caption") + c, "Caption:=str") < 0)
            l->AddObject(AnsiString("Caption") + c + "x", ActionIdObject(7));
    const Integer row = l->IndexOf("Caption:=str");
    Integer insertAt = 0;
    // Find reports where the bare name would be inserted. A search that looked just at that
    // position would meet one of the filler lines and answer -1, although the row stands further
    // down.
    l->Find("Caption", insertAt);
    ASSERT_NE(insertAt, row) << "the list must sort another line before the row";
    EXPECT_EQ(SeekAction(l.get(), "Caption"), row);
    EXPECT_EQ(SeekAction(l.get(), "Caption(1)"), -1);
}

// Without sorting, the first matching row from the top counts. "activate" stops at row 1 because a
// bare name matches "Activate(x)"; "Activate(y)" passes that row, whose signature differs, and
// matches the bare "Activate" in row 2.
TEST(SeekAction, UnsortedListFirstMatchWins) {
    TStringList l;
    l.AddObject("Refresh", ActionIdObject(6));
    l.AddObject("Activate(x)", ActionIdObject(41));
    l.AddObject("Activate", ActionIdObject(4));
    EXPECT_EQ(SeekAction(&l, "activate"), 1);
    EXPECT_EQ(SeekAction(&l, "Activate(y)"), 2);
    EXPECT_EQ(SeekAction(&l, "Activate(x)"), 1);
    EXPECT_EQ(SeekAction(&l, "Refresh"), 0);
    EXPECT_EQ(SeekAction(nullptr, "Refresh"), -1);
}

TEST(ActionTable, RowsAndMapping) {
    EXPECT_EQ(AxActionsMapCount, 40);
    EXPECT_STREQ(AxActionsMap[0].Name, "xDoc([Flags:i4]):str");
    EXPECT_EQ(AxActionsMap[39].Id, 205);
    EXPECT_EQ(AxActionsMap[19].Id, 120);  // 120 and 121 before 103
    EXPECT_EQ(AxActionsMap[23].Id, 103);

    TStringList l;
    // Both ids have an English and a Russian name in the table, so two ids give four lines. The
    // two names of a pair carry the same id: row 1 still gives 1 and row 3 gives 100.
    MapAxActions(&l, {1, 100});
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Strings(0), "DoPrimary");
    EXPECT_EQ(l.Strings(1), "Выполнить"_a);
    EXPECT_EQ(l.Strings(2), "CanClose([mr:i4]):str");
    EXPECT_EQ(l.Strings(3), "МожноЗакрыть([mr:i4]):str"_a);
    EXPECT_EQ(ActionIdOf(&l, 1), 1);
    EXPECT_EQ(ActionIdOf(&l, 3), 100);

    TStringList none;
    MapAxActions(&none, {20, 108, 800, 300});
    EXPECT_EQ(none.Count(), 0);
}

TEST(ActionTable, DocActionsOf) {
    TStringList l;
    // The second argument picks the form: 1 appends "; id N" to each line, while 0 and the
    // unexpected 2 give the bare lines. Each line ends in CR LF, the last one too, and an empty
    // list gives an empty text.
    EXPECT_EQ(DocActionsOf(&l, 1), "");
    MapAxActions(&l, {1, 100});
    EXPECT_EQ(DocActionsOf(&l, 0), "DoPrimary\r\n"_a + "Выполнить\r\n"_a +
                                       "CanClose([mr:i4]):str\r\n" +
                                       "МожноЗакрыть([mr:i4]):str\r\n"_a);
    EXPECT_EQ(DocActionsOf(&l, 1), "DoPrimary; id 1\r\n"_a + "Выполнить; id 1\r\n"_a +
                                       "CanClose([mr:i4]):str; id 100\r\n" +
                                       "МожноЗакрыть([mr:i4]):str; id 100\r\n"_a);
    EXPECT_EQ(DocActionsOf(&l, 2), DocActionsOf(&l, 0));
}

// ---- host routines on three fake modules

TEST(HostRoutines, FullContractCallOrder) {
    TCallLog log;
    ComPtr<TFakeAxModule> m(new TFakeAxModule(log, {1, 2, 3, 5, 100}));
    ComPtr<TFakePlain> project(new TFakePlain), parent(new TFakePlain);

    // The references go in first, parent before project, and then action 2 is asked for and
    // carried out, so that its code can already reach both.
    EXPECT_TRUE(ConnectItf(static_cast<IAxObject*>(m.Get()), project.Get(), parent.Get()));
    EXPECT_EQ(log, (TCallLog{"Set_Parent", "Set_Project", "Can2", "Exec2"}));
    EXPECT_EQ(AxProjectOf(static_cast<IAxObject*>(m.Get())).Get(),
              static_cast<IUnknown*>(project.Get()));
    EXPECT_EQ(AxParentOf(static_cast<IAxObject*>(m.Get())).Get(),
              static_cast<IUnknown*>(parent.Get()));

    log.clear();
    Variant r;
    // DoAction asks before it acts. Action 1 is enabled and answers 10; action 4 is not in the
    // set, so no Exec4 follows Can4, and r is emptied rather than left at the 10 of the call
    // before.
    EXPECT_TRUE(DoAction(static_cast<IAxObject*>(m.Get()), 1, Variant(AnsiString("txt")), r));
    EXPECT_EQ(r.AsInteger(), 10);
    EXPECT_FALSE(DoAction(static_cast<IAxObject*>(m.Get()), 4, Variant(7), r));
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(log, (TCallLog{"Can1(w:txt)", "Exec1(w:txt)", "Can4(7)"}));

    log.clear();
    // Action 6 is not enabled: RetAction answers that with an empty value, MakeAction with an
    // exception. MakeAction is then called once more because EXPECT_THROW does not show the
    // message.
    EXPECT_TRUE(RetAction(static_cast<IAxObject*>(m.Get()), 6).IsEmpty());
    EXPECT_THROW(MakeAction(static_cast<IAxObject*>(m.Get()), 6), Exception);
    try {
        MakeAction(static_cast<IAxObject*>(m.Get()), 6);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Действие (6) не поддерживается объектом"_a);
    }
    EXPECT_EQ(MakeAction(static_cast<IAxObject*>(m.Get()), 3).AsInteger(), 30);
    EXPECT_TRUE(DoDeActivate(static_cast<IAxObject*>(m.Get()), 9));
    EXPECT_FALSE(DoActivate(static_cast<IAxObject*>(m.Get())));
    EXPECT_TRUE(DoPrimary(static_cast<IAxObject*>(m.Get())));

    log.clear();
    // Taking down runs the other way round: actions 5 and 3 come while the project and the parent
    // are still set, then the project is cleared before the parent.
    EXPECT_TRUE(DisconnectItf(static_cast<IAxObject*>(m.Get())));
    EXPECT_EQ(log,
              (TCallLog{"Can5", "Exec5", "Can3", "Exec3", "Set_Project(nil)", "Set_Parent(nil)"}));
    EXPECT_FALSE(m->project);
    EXPECT_FALSE(m->parent);

    log.clear();
    EXPECT_EQ(AxGetProp(static_cast<IAxObject*>(m.Get()), Variant("X")).AsString(), "value");
    AxSetProp(static_cast<IAxObject*>(m.Get()), Variant("Y"), Variant(1));
    EXPECT_TRUE(DoGetResult(static_cast<IAxObject*>(m.Get()), nullptr));
    EXPECT_EQ(log, (TCallLog{"Get_Prop X", "Set_Prop Y", "GetResult"}));
}

TEST(HostRoutines, ActionsOnly) {
    TCallLog log;
    ComPtr<TFakeActionsOnly> m(new TFakeActionsOnly(log, {1, 5}));
    IUnknown* unk = static_cast<IAxActions*>(m.Get());
    EXPECT_FALSE(ConnectItf(unk, nullptr, nullptr));
    EXPECT_FALSE(DisconnectItf(unk));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(DoPrimary(unk));
    EXPECT_FALSE(DoActivate(unk));
    EXPECT_TRUE(AxCanAction(unk, 5, Variant()));
    // AxExecAction does not ask first. Action 7 is not enabled here, yet it is carried out and the
    // log has no Can7; a caller that needs the check uses AxCanAction or DoAction.
    EXPECT_EQ(AxExecAction(unk, 7, Variant()).AsInteger(), 7);
    EXPECT_EQ(log, (TCallLog{"Can1", "Exec1", "Can4", "Can5", "Exec7"}));
    EXPECT_TRUE(AxGetProp(unk, Variant("X")).IsEmpty());
    EXPECT_FALSE(DoGetResult(unk, nullptr));
    EXPECT_FALSE(AxProjectOf(unk));
}

TEST(HostRoutines, NeitherContractNorObject) {
    ComPtr<TFakePlain> p(new TFakePlain);
    for (IUnknown* unk : {static_cast<IUnknown*>(p.Get()), static_cast<IUnknown*>(nullptr)}) {
        EXPECT_FALSE(ConnectItf(unk, nullptr, nullptr));
        EXPECT_FALSE(DisconnectItf(unk));
        // Starts with a value so that the emptying by DoAction can be seen.
        Variant r(5);
        EXPECT_FALSE(DoAction(unk, 1, Variant(), r));
        EXPECT_TRUE(r.IsEmpty());
        EXPECT_TRUE(RetAction(unk, 1).IsEmpty());
        EXPECT_THROW(MakeAction(unk, 1), Exception);
        EXPECT_FALSE(AxCanAction(unk, 1, Variant()));
        EXPECT_TRUE(AxExecAction(unk, 1, Variant()).IsEmpty());
        EXPECT_EQ(CanClosePage(unk), "");
        EXPECT_FALSE(AxParentOf(unk));
        EXPECT_FALSE(DoGetResult(unk, nullptr));
    }
}

TEST(HostRoutines, DisconnectClearsEvenWhenActionsRaise) {
    TCallLog log;
    ComPtr<TFakeAxModule> m(new TFakeAxModule(log, {3, 5}));
    // Both actions of the takedown fail. The failure of 5 must not keep 3 from running, nor may
    // either of them prevent the clearing of the references; the exception reaches the caller
    // after that.
    m->failing = {5, 3};
    ComPtr<TFakePlain> project(new TFakePlain);
    ConnectItf(static_cast<IAxObject*>(m.Get()), project.Get(), project.Get());
    log.clear();
    EXPECT_THROW(DisconnectItf(static_cast<IAxObject*>(m.Get())), Exception);
    EXPECT_EQ(log,
              (TCallLog{"Can5", "Exec5", "Can3", "Exec3", "Set_Project(nil)", "Set_Parent(nil)"}));
    EXPECT_FALSE(m->project);
    EXPECT_FALSE(m->parent);
    EXPECT_EQ(project->RefCount(), 1);
}

TEST(HostRoutines, DisconnectWithoutActionsStillClears) {
    TCallLog log;
    ComPtr<TFakeAxModule> m(new TFakeAxModule(log, {}));
    ComPtr<TFakePlain> project(new TFakePlain);
    ConnectItf(static_cast<IAxObject*>(m.Get()), project.Get(), project.Get());
    EXPECT_TRUE(DisconnectItf(static_cast<IAxObject*>(m.Get())));
    EXPECT_FALSE(m->project);
    EXPECT_FALSE(m->parent);
}

TEST(HostRoutines, CanClosePageAnswers) {
    struct Row {
        const char* name;
        std::set<Integer> enabled;
        Variant answer;
        AnsiString expected;
    };
    // Just a non-empty text stops the page from closing: true, an empty text and a disabled action
    // 100 give an empty result. The disabled row carries the answer "x" to show that it is not
    // used.
    const Row rows[] = {
        {"may close (true)", {100}, Variant(true), ""},
        {"not enabled", {}, Variant(WideString(u"x")), ""},
        {"a reason", {100}, Variant(WideString(u"busy")), "busy"},
        {"empty reason", {100}, Variant(WideString()), ""},
    };
    for (const Row& r : rows) {
        TCallLog log;
        ComPtr<TFakeAxModule> m(new TFakeAxModule(log, r.enabled));
        m->answers[100] = r.answer;
        EXPECT_EQ(CanClosePage(static_cast<IAxObject*>(m.Get())), r.expected) << r.name;
    }
}

// ---- product helpers

TEST(ProductHelpers, Names) {
    EXPECT_EQ(ProjectNameOf(0), "ОДХ"_a);
    EXPECT_EQ(ProjectNameOf(1), "Тарвел"_a);
    EXPECT_EQ(ProjectNameOf(2), "Тарвел+ОДХ"_a);
    EXPECT_EQ(ProjectNameOf(3), "Неизвестен"_a);
    EXPECT_EQ(ProjectNameOf(-1), "Неизвестен"_a);

    TCallLog log;
    ComPtr<TFakeProject> tarvel(new TFakeProject(log, u"тАРВЕЛ"));
    EXPECT_TRUE(IsTarvel(static_cast<IResources*>(tarvel.Get())));
    EXPECT_FALSE(IsODX(static_cast<IResources*>(tarvel.Get())));
    ComPtr<TFakeProject> odx(new TFakeProject(log, u"ОДХ"));
    EXPECT_TRUE(IsODX(static_cast<IResources*>(odx.Get())));
    ComPtr<TFakePlain> plain(new TFakePlain);
    EXPECT_EQ(GetProjectName(plain.Get()), "");
    EXPECT_EQ(GetProjectName(nullptr), "");
    EXPECT_FALSE(IsTarvel(nullptr));

    TAxPageInfo info;
    info.Id = 5;
    info.Itf1 = plain.Get();
    info.Value1 = Variant(3);
    InitAxPageInfo(info);
    EXPECT_EQ(info.Id, -1);
    EXPECT_FALSE(info.Itf1);
    EXPECT_TRUE(info.Value1.IsEmpty());
    EXPECT_EQ(plain->RefCount(), 1);
}

// ---- registry entries

TEST(RegistryEntries, TypeTables) {
    // The two tables are not inverse to each other: 7, 8 and 9 become varOleStr, which goes back
    // as 3, and varDate goes in as 2, which comes out as varDouble. Numbers without a type of
    // their own, -1 included, become varUnknown.
    const std::pair<Integer, TVarType> toVar[] = {
        {0, varNull},    {1, varInteger}, {2, varDouble},   {3, varOleStr},
        {4, varBoolean}, {5, varUnknown}, {6, varUnknown},  {7, varOleStr},
        {8, varOleStr},  {9, varOleStr},  {10, varUnknown}, {-1, varUnknown},
    };
    for (auto [entry, vt] : toVar) EXPECT_EQ(EntryTypeToVarType(entry), vt) << entry;
    const std::pair<TVarType, Integer> toEntry[] = {
        {varEmpty, 0},
        {varNull, 0},
        {varSmallint, 1},
        {varInteger, 1},
        {varSingle, 2},
        {varDouble, 2},
        {varDate, 2},
        {varOleStr, 3},
        {varString, 3},
        {varBoolean, 4},
        {varUnknown, 5},
        {varByte, 5},
        {TVarType(varArray | varInteger), 1},
        {TVarType(varByRef | varOleStr), 3},
        {TVarType(varArray | varVariant), 5},
    };
    // The array and by-reference flags do not count for the result: varArray | varInteger is
    // judged as varInteger and gives 1. What is left of varArray | varVariant has no entry type,
    // hence 5.
    for (auto [vt, entry] : toEntry) EXPECT_EQ(VarTypeToEntryType(vt), entry) << vt;
}

class TFakeEntry : public TInterfacedObject, public IRegistryEntry {
public:
    // The numbered slots stand for the 22 methods between those of IUnknown and the value getter.
    // They fail with E_NOTIMPL, so a read through a wrong slot cannot pass for the value 42.
    ZV_CLASS(TFakeEntry, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
#define SLOT(n)                       \
    HRESULT EntrySlot##n() override { \
        return E_NOTIMPL;             \
    }
    // clang-format off
    SLOT(1)
    SLOT(2)
    SLOT(3)
    SLOT(4)
    SLOT(5)
    SLOT(6)
    SLOT(7)
    SLOT(8)
    SLOT(9)
    SLOT(10)
    SLOT(11)
    SLOT(12)
    SLOT(13)
    SLOT(14)
    SLOT(15)
    SLOT(16)
    SLOT(17)
    SLOT(18)
    SLOT(19)
    SLOT(20)
    SLOT(21)
    SLOT(22)
    // clang-format on
#undef SLOT
    HRESULT Get_ValueRaw(Variant* v) override {
        *v = Variant(42);
        return S_OK;
    }
};

TEST(RegistryEntries, ValueFromSlot26) {
    ComPtr<TFakeEntry> e(new TFakeEntry);
    EXPECT_EQ(RegEntryToVar(e.Get()).AsInteger(), 42);
    EXPECT_TRUE(RegEntryToVar(nullptr).IsEmpty());
    // The value getter is the 26th entry of the table (three of IUnknown first).
    using Getter = HRESULT (IRegistryEntry::*)(Variant*);
    Getter g = &IRegistryEntry::Get_ValueRaw;
    std::uintptr_t slot;
    // This relies on the Itanium C++ ABI as used on x86, where the first word of a pointer to a
    // virtual method is its byte offset in the method table plus 1. With 8-byte pointers the
    // getter at index 25 gives 25 * 8 + 1 = 201, and (201 - 1) / 8 is 25 again. An ABI that lays
    // out member pointers differently needs another calculation.
    std::memcpy(&slot, &g, sizeof slot);
    EXPECT_EQ((slot - 1) / sizeof(void*), 25u);
}

// ---- components

// A component that frees another owned component when it is closed.
class TFreeingComp : public TComponent {
public:
    ZV_COMPONENT(TFreeingComp, TComponent)
    explicit TFreeingComp(TComponent* owner) : TComponent(owner) {}
};

TEST(CloseComps, ReachesEveryComponentAfterADrop) {
    TComponent owner(nullptr);
    auto* a = new TClientDataSet(&owner);
    // Stands before b in the owner's list, so deleting it moves b from index 2 to 1 and c from 3
    // to 2. A loop that simply went on to index 3 would miss c.
    auto* victim = new TComponent(&owner);
    auto* b = new TClientDataSet(&owner);
    auto* c = new TClientDataSet(&owner);
    for (TClientDataSet* ds : {a, b, c}) {
        ds->FieldDefs()->Add("ID", ftInteger);
        ds->CreateDataSet();
        ASSERT_TRUE(ds->Active());
    }
    // Closing b frees the component before it; the pass starts again and reaches c.
    b->BeforeClose = [&](TDataSet*) {
        delete victim;
        victim = nullptr;
    };
    CloseComps(&owner);
    EXPECT_FALSE(a->Active());
    EXPECT_FALSE(b->Active());
    EXPECT_FALSE(c->Active());
    EXPECT_EQ(owner.ComponentCount(), 3);
}

// ---- the tuning object

TEST(SysObject, PropertiesByName) {
    TComponent owner(nullptr);
    auto* edit = new TEdit(&owner);
    edit->SetName("Edit1");
    ComPtr<TSysObject> so(new TSysObject(nullptr, nullptr));
    // With an empty name PtrData is both getter and setter: null reads the current object, another
    // pointer replaces it. The name "x" gives null and leaves the object as it was, so the
    // properties below are still those of edit.
    EXPECT_EQ(so->PtrData(u"", nullptr), nullptr);
    EXPECT_EQ(so->PtrData(u"", edit), edit);
    EXPECT_EQ(so->PtrData(u"", nullptr), edit);
    EXPECT_EQ(so->PtrData(u"x", edit), nullptr);
    EXPECT_EQ(so->GetProp(u"Name").AsString(), "Edit1");
    EXPECT_TRUE(so->GetProp(u"NoSuchProperty").IsEmpty());
    so->SetProp(u"NoSuchProperty", Variant(1));
    so->SetProp(u"Tag", Variant(12));
    EXPECT_EQ(edit->Tag(), 12);
    // The answers are -1 for yes and 0 for no. With 1 as second argument the class itself must
    // match, with 0 an ancestor will do: TComponent is refused for a TEdit in the first case and
    // accepted in the second. The case of the name does not matter.
    EXPECT_EQ(so->TestClass(u"tedit", 1), -1);
    EXPECT_EQ(so->TestClass(u"TComponent", 1), 0);
    EXPECT_EQ(so->TestClass(u"TComponent", 0), -1);
    EXPECT_EQ(so->TestClass(u"TDataSet", 0), 0);
}

TEST(SysObject, FieldAttributes) {
    TComponent owner(nullptr);
    auto* f = new TIntegerField(&owner);
    f->SetAttributeSet("Money");
    ComPtr<TSysObject> so(new TSysObject(f, nullptr));
    EXPECT_EQ(so->GetProp(u"attributeset").AsString(), "Money");
    // ValidChars is a set of characters written as text; "0..9" is read as a range, so '5' passes
    // and 'a' does not, and reading gives the text form back.
    so->SetProp(u"ValidChars", Variant("0..9"));
    EXPECT_TRUE(f->IsValidChar('5'));
    EXPECT_FALSE(f->IsValidChar('a'));
    EXPECT_EQ(so->GetProp(u"ValidChars").AsString(), "0..9");
}

}  // namespace
