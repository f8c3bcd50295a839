// Sorting and grouping handed to the host: the texts the host receives and when, the sort
// order as the directions were set, group entries resolved against the columns, the fixed
// list as a host edits it, the union of cells and the read-only switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/GridFixture.h"

namespace {

struct GridSortGroup : TGridFixture {
    std::vector<std::string> sorts;                           // OnSortByColumns texts
    std::vector<std::pair<std::string, std::string>> groups;  // OnGroupByColumns texts
    TGridColumn *n = nullptr, *name = nullptr, *sum = nullptr;

    void SetUp() override {
        TGridFixture::SetUp();
        Open(3);
        n = AddColumn("N", true);
        name = AddColumn("Name", true);
        sum = AddColumn("Sum", false);
        Attach();
        grid->OnSortByColumns = [this](TObject*, const AnsiString& s) { sorts.push_back(s); };
        grid->OnGroupByColumns = [this](TObject*, const AnsiString& g, const AnsiString& s) {
            groups.emplace_back(g, s);
        };
    }
    void TearDown() override {
        grid->OnSortByColumns = nullptr;
        grid->OnGroupByColumns = nullptr;
        grid->OnUnionColumns = nullptr;
        TGridFixture::TearDown();
    }
    TGridColumn* AddColumn(const char* Field, bool Sortable) {
        TGridColumn* c = grid->Columns()->Add();
        c->SetFieldName(Field);
        c->SetName(AnsiString("Col") + Field + IntToStr(grid->Columns()->GetCount()));
        if (Sortable) c->Title()->SetOptions({toSortable});
        return c;
    }
    std::string GroupList() { return grid->GroupedColumnsList()->CommaText(); }
};

TEST_F(GridSortGroup, TheSortOrderIsTheOrderInWhichDirectionsWereSet) {
    name->Title()->SetSortDirect(sdSortUp);
    n->Title()->SetSortDirect(sdSortDown);
    EXPECT_EQ(grid->GetSortedColumns(), "Name=1,N=2");
    EXPECT_EQ(grid->GetIndexFieldNames(), "Name;-N");
    // Setting a direction again moves the column to the end of the order.
    name->Title()->SetSortDirect(sdSortDown);
    EXPECT_EQ(grid->GetSortedColumns(), "N=2,Name=2");
    // An unsorted column leaves the order.
    n->Title()->SetSortDirect(sdNotSorted);
    EXPECT_EQ(grid->GetIndexFieldNames(), "-Name");
    EXPECT_EQ(grid->SortOrderList()->Count(), 1);
}

TEST_F(GridSortGroup, WritingSortedColumnsRebuildsTheOrderAndTellsTheHostOnce) {
    struct Case {
        const char* text;
        const char* sorted;  // read back
        const char* index;   // what the host receives
    };
    const Case cases[] = {
        {"N=1,Name=2", "N=1,Name=2", "N;-Name"},
        {"\" Name = 1 \",N=2", "Name=1,N=2", "Name;-N"},
        // Sum is not sortable: its direction is kept but it counts nowhere.
        {"Sum=2,N=1", "N=1", "N"},
        {"Bogus=1,Name=x,N=1", "N=1", "N"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        sorts.clear();
        grid->SetSortedColumns(c.text);
        EXPECT_EQ(grid->GetSortedColumns(), c.sorted) << c.text;
        EXPECT_EQ(sorts, std::vector<std::string>{c.index}) << c.text;
        EXPECT_TRUE(groups.empty()) << c.text;
    }
    grid->SetSortedColumns("Sum=2");
    EXPECT_EQ(sum->Title()->SortDirect(), sdSortDown);
    EXPECT_FALSE(sum->Title()->Sorted());
}

TEST_F(GridSortGroup, WritingIndexFieldNamesOnlyShowsTheHostsOrder) {
    struct Case {
        const char* text;
        TSortDirect n, name;
    };
    const Case cases[] = {
        {"-N;Name", sdSortDown, sdSortUp},
        {"+Name", sdNotSorted, sdSortUp},
        // Reading stops at the first text no column recognises.
        {"Name;Bogus;N", sdNotSorted, sdSortUp},
        {"NameX", sdNotSorted, sdNotSorted},
        {"", sdNotSorted, sdNotSorted},
    };
    for (const Case& c : cases) {
        grid->SetIndexFieldNames(c.text);
        EXPECT_EQ(n->Title()->SortDirect(), c.n) << c.text;
        EXPECT_EQ(name->Title()->SortDirect(), c.name) << c.text;
    }
    EXPECT_TRUE(sorts.empty());
    EXPECT_TRUE(groups.empty());
}

TEST_F(GridSortGroup, WithoutTheSortEventNothingIsSent) {
    grid->AddGroupColumn(n, 0);
    groups.clear();
    grid->OnSortByColumns = nullptr;
    grid->SetSortedColumns("N=2");
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(GroupList(), "N");  // the grouping entry is not rewritten either
}

TEST_F(GridSortGroup, GroupEditsReachTheHostWithTheirTexts) {
    name->Title()->SetSortDirect(sdSortDown);
    grid->AddGroupColumn(name, 0);
    grid->AddGroupColumn(n, 1);
    grid->AddGroupColumn(sum, 0);
    EXPECT_EQ(GroupList(), "Sum,-Name,N");
    grid->MoveGroupColumn(0, 2);
    grid->MoveGroupColumn(1, 1);  // no move, no message
    grid->DeleteGroupColumn(n);
    grid->DeleteGroupColumn(n);  // not grouped any more: no message
    grid->DeleteGroupColumn(sum);
    grid->DeleteGroupColumn(0);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"-Name", "-Name"},
        {"-Name;N", "-Name"},
        {"Sum;-Name;N", "-Name"},
        {"-Name;N;Sum", "-Name"},
        {"-Name;Sum", "-Name"},
        {"-Name", "-Name"},
        {"", "-Name"},
    };
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(sorts.empty());
}

TEST_F(GridSortGroup, HostEditsOfTheGroupListAreResolvedAgainstTheColumns) {
    TStringList* list = grid->GroupedColumnsList();
    list->SetCommaText("-Name,Nothing,n");
    EXPECT_EQ(GroupList(), "-Name,n");
    EXPECT_EQ(list->Objects(0), name);
    EXPECT_EQ(list->Objects(1), n);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.back().first, "-Name;n");
    // A column being destroyed leaves the grouping.
    groups.clear();
    delete n;
    EXPECT_EQ(GroupList(), "-Name");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].first, "-Name");
}

TEST_F(GridSortGroup, SortingAGroupedColumnRegroupsInsteadOfSorting) {
    grid->AddGroupColumn(n, 0);
    groups.clear();
    n->Title()->SetSortDirect(sdSortDown);
    name->Title()->SetSortDirect(sdSortUp);
    grid->ResortColumns();
    EXPECT_EQ(GroupList(), "-N");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], std::make_pair(std::string("-N"), std::string("-N;Name")));
    EXPECT_TRUE(sorts.empty());
    // The entry already matches: now the sort itself goes to the host.
    grid->ResortColumns();
    EXPECT_EQ(sorts, std::vector<std::string>{"-N;Name"});
    EXPECT_EQ(groups.size(), 1u);
}

TEST_F(GridSortGroup, HostEditsOfTheFixedListMarkLevelZeroColumnsOnly) {
    TGridColumn* child = AddColumn("N", false);
    child->Title()->SetLevel(1);
    TStringList* fixed = grid->FixedColumnsList();
    fixed->BeginUpdate();
    fixed->Add(name->Name());
    fixed->Add(child->Name());
    fixed->EndUpdate();
    EXPECT_TRUE(name->OwnFixed());
    EXPECT_FALSE(child->OwnFixed());
    EXPECT_EQ(fixed->CommaText(), name->Name());
    EXPECT_EQ(fixed->Objects(0), name);
    // Emptying the list releases the marks.
    fixed->Clear();
    EXPECT_FALSE(name->OwnFixed());
    EXPECT_EQ(fixed->Count(), 0);
}

TEST_F(GridSortGroup, UnionProcJoinsOnlyAnOrderedRange) {
    struct Case {
        Integer from, to;
        std::vector<TGridColumn*> heads;  // RefColumn of N, Name, Sum
    };
    const std::vector<Case> cases = {
        {0, 1, {n, n, nullptr}},
        {1, 2, {nullptr, name, name}},
        {2, 1, {nullptr, nullptr, nullptr}},
        {2, 2, {nullptr, nullptr, sum}},
    };
    for (const Case& c : cases) {
        grid->OnUnionColumns = [&](TObject*, TUnionProc Union) { Union(c.from, c.to); };
        grid->PrepareUnionColumns(-1);
        EXPECT_EQ(n->RefColumn, c.heads[0]) << c.from << ".." << c.to;
        EXPECT_EQ(name->RefColumn, c.heads[1]) << c.from << ".." << c.to;
        EXPECT_EQ(sum->RefColumn, c.heads[2]) << c.from << ".." << c.to;
    }
}

TEST_F(GridSortGroup, ReadOnlyDropsTheCachedCellLooks) {
    PaintNow();
    ASSERT_TRUE(n->DrawCache.at(0).Valid);
    grid->SetReadOnly(true);
    EXPECT_TRUE(grid->ReadOnly());
    for (const TDrawCacheEntry& e : n->DrawCache) EXPECT_FALSE(e.Valid);
}

}  // namespace
