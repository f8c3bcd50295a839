// The tool button's editing menu (items and states in browse, edit, insert and read-only
// grids, host items on top, what each command does, the grid's right click), the numbered
// bookmarks menu, and the columns menu opening its submenus again after a switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/ClipData.h"
#include "grid/GridCustomizer.h"
#include "grid/GridFixture.h"
#include "grid/GridShared.h"
#include "grid/GridToolButton.h"
#include "platform/os/Clipboard.h"
#include "platform/rtl/CodePage.h"
#include "relation/SectorClasses.h"

namespace {

// The visible items of a menu level as "caption#code" (UTF-8), "(off)" after a disabled one.
std::string Shown(TMenuItem* Level) {
    std::string r;
    for (Integer i = 0; i < Level->Count(); ++i) {
        TMenuItem* item = Level->Items(i);
        if (!item->Visible()) continue;
        if (!r.empty()) r += "|";
        r += Utf8Of(item->Caption()) + "#" + std::to_string(item->DesignInfo());
        if (!item->Enabled()) r += "(off)";
    }
    return r;
}

// The position among the visible items (what the tracked menu shows) of the item with Code.
int VisiblePos(TMenuItem* Level, LongInt Code) {
    int pos = 0;
    for (Integer i = 0; i < Level->Count(); ++i) {
        TMenuItem* item = Level->Items(i);
        if (!item->Visible()) continue;
        if (item->DesignInfo() == Code) return pos;
        ++pos;
    }
    return -1;
}

struct GridToolMenus : TGridFixture {
    TGridToolButton* button = nullptr;
    void SetUp() override {
        TGridFixture::SetUp();
        ResetClipboard();
        Open(3);
        Attach();
        grid->SetOptions(grid->GetOptions() << goClipBoardOperations >> goConfirmDelete);
        button = new TGridToolButton(form);
        button->SetParent(form);
        button->SetBounds(10, 200, 22, 22);
        button->SetToolKind(tkEditing);
        Pump();
    }
    // The button serves the grid only while a menu is dropped down: the grid's refresh of
    // its linked tool buttons on data changes is another unit's (see DataRefreshBuilt).
    struct TLinked {
        TGridToolButton* Button;
        TLinked(TGridToolButton* B, TCoolGrid* G) : Button(B) { B->SetGrid(G); }
        ~TLinked() { Button->SetGrid(nullptr); }
    };
    // Whether data changes reach a grid that has linked tool buttons.
    bool DataRefreshBuilt() {
        bool built = true;
        {
            TLinked linked(button, grid);
            try {
                ds->Insert();
            } catch (const ENotImplemented& e) {
                std::printf("NOT RUN: %s\n", e.Message().c_str());
                built = false;
            }
        }
        ds->Cancel();
        return built;
    }
    // Drops the button's menu down and cancels it; answers the shown items.
    std::string Drop() {
        TLinked linked(button, grid);
        SetMenuScript([](TMenuTracker& T) { T.Cancel(); });
        button->DoDropDownMenu(false);
        return button->CurrentMenu() ? Shown(button->CurrentMenu()->Items()) : "";
    }
    // Drops the menu down and chooses the item with Code; the command arrives posted.
    void Choose(LongInt Code) {
        TLinked linked(button, grid);
        SetMenuScript([this, Code](TMenuTracker& T) {
            const int pos = VisiblePos(button->CurrentMenu()->Items(), Code);
            ASSERT_GE(pos, 0) << Code;
            EXPECT_TRUE(T.Choose(pos)) << Code;
        });
        button->DoDropDownMenu(false);
        Pump();
        SetMenuScript(nullptr);
    }
    void Select(std::initializer_list<Integer> Ns) {
        std::vector<Pointer> marks;
        for (Integer n : Ns) {
            EXPECT_TRUE(ds->Locate("N", Variant(n), {}));
            marks.push_back(grid->CurrentBookmark());
        }
        grid->SelectRange(marks);
    }
};

const char* const kTail = "|-#0|Новая запись#5|Удалить запись#4";

TEST_F(GridToolMenus, EditingMenuFollowsTheGridAndItsDataset) {
    struct Case {
        const char* Name;
        std::function<void(GridToolMenus&)> Prepare;
        std::string Expected;
    };
    const std::string copy = "Копировать запись#1|Вырезать запись#2|";
    const std::string field = "|Копировать значение поля#10";
    const Case cases[] = {
        {"browse", [](GridToolMenus&) {}, copy + "Вставить из буфера#3(off)" + field + kTail},
        {"two selected",
         [](GridToolMenus& F) {
             F.Select({1, 3});
         },
         "Копировать записи#1|Вырезать записи#2|Вставить из буфера#3(off)" + field +
             "|-#0|Новая запись#5|Удалить записи#4"},
        {"clipboard text", [](GridToolMenus&) { SaveClipText("1\tA\t2\r\n"); },
         copy + "Вставить из буфера#3" + field + kTail},
        {"editing", [](GridToolMenus& F) { F.ds->Edit(); },
         copy + "Вставить из буфера#3(off)" + field +
             "|-#0|Сохранить редактирование#6|Отменить редактирование#7"},
        {"inserting", [](GridToolMenus& F) { F.ds->Insert(); },
         copy + "Вставить из буфера#3(off)" + field +
             "|-#0|Сохранить вставку#6|Отменить вставку#7"},
        {"read-only",
         [](GridToolMenus& F) {
             F.grid->SetReadOnly(true);
             SaveClipText("1\tA\t2\r\n");
         },
         "Копировать запись#1|Вырезать запись#2(off)|Вставить из буфера#3(off)" + field +
             "|-#0|Новая запись#5(off)|Удалить запись#4(off)"},
        {"host refuses inserts",
         [](GridToolMenus& F) {
             SaveClipText("1\tA\t2\r\n");
             F.grid->OnModifyQuery = [](TObject*, TModifyFlag Flag, bool& Can) {
                 if (Flag == mfInsert) Can = false;
             };
         },
         copy + "Вставить из буфера#3(off)" + field + "|-#0|Новая запись#5(off)|Удалить запись#4"},
        {"no clipboard operations",
         [](GridToolMenus& F) {
             F.grid->SetOptions(F.grid->GetOptions() >> goClipBoardOperations);
         },
         "Копировать значение поля#10" + std::string(kTail)},
        {"revert with pending updates",
         [](GridToolMenus& F) {
             F.grid->SetKeyMissions(F.grid->KeyMissions() << TKeyMission::kmRevert);
             F.ds->SetCachedUpdates(true);
             F.ds->Edit();
             F.ds->FieldByName("Name")->SetAsString("X");
             F.ds->Post();
         },
         copy + "Вставить из буфера#3(off)" + field + kTail + "|-#0|Отменить изменения#8"},
        {"revert with nothing pending",
         [](GridToolMenus& F) {
             F.grid->SetKeyMissions(F.grid->KeyMissions() << TKeyMission::kmRevert);
             F.ds->SetCachedUpdates(true);
         },
         copy + "Вставить из буфера#3(off)" + field + kTail + "|-#0|Отменить изменения#8(off)"},
        {"customizable", [](GridToolMenus& F) { F.grid->OnCustomize = [](TObject*, Integer) {}; },
         copy + "Вставить из буфера#3(off)" + field + kTail + "|-#0|Настройки ...#9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare(*this);
        EXPECT_EQ(Drop(), c.Expected);
        EXPECT_EQ(button->CurrentMenu(), GridEditMenu());
        // Back to a browsing, writable grid over the three rows.
        if (ds->State() != dsBrowse) ds->Cancel();
        if (ds->CachedUpdates()) {
            ds->CancelUpdates();
            ds->SetCachedUpdates(false);
        }
        grid->ClearSelection();
        grid->SetReadOnly(false);
        grid->OnModifyQuery = nullptr;
        grid->OnCustomize = nullptr;
        grid->SetKeyMissions(grid->KeyMissions() >> TKeyMission::kmRevert);
        grid->SetOptions(grid->GetOptions() << goClipBoardOperations);
        ResetClipboard();
    }
}

TEST_F(GridToolMenus, ClosedDatasetDisablesEveryItem) {
    ds->Close();
    Drop();
    TMenuItem* items = GridEditMenu()->Items();
    ASSERT_EQ(items->Count(), 11);
    for (Integer i = 0; i < items->Count(); ++i) EXPECT_FALSE(items->Items(i)->Enabled()) << i;
}

// The grid's popup menu goes on top, after its OnPopup ran with the shared menu; the copies
// of the last time are replaced, not added to; a copy clicks the host's handler.
TEST_F(GridToolMenus, HostItemsGoOnTopAndAreReplacedEachTime) {
    TPopupMenu host(nullptr);
    std::vector<TObject*> senders;
    int clicked = 0;
    host.OnPopup = [&](TObject* Sender) { senders.push_back(Sender); };
    for (const char* caption : {"Host A", "Host B"}) {
        auto* item = new TMenuItem(&host);
        item->SetCaption(caption);
        item->OnClick = [&clicked](TObject*) { ++clicked; };
        host.Items()->Add(item);
    }
    grid->SetPopupMenu(&host);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string shown = Drop();
        EXPECT_EQ(
            shown.substr(0, std::string("Host A#-1|Host B#-1|-#-1|Копировать запись#1").size()),
            "Host A#-1|Host B#-1|-#-1|Копировать запись#1");
        EXPECT_EQ(GridEditMenu()->Items()->Count(), 14);
    }
    EXPECT_EQ(senders, (std::vector<TObject*>{GridEditMenu(), GridEditMenu()}));
    {
        TLinked linked(button, grid);
        SetMenuScript([](TMenuTracker& T) { T.Choose(1); });
        button->DoDropDownMenu(false);
        Pump();
    }
    EXPECT_EQ(clicked, 1);
    grid->SetPopupMenu(nullptr);
    Drop();
    EXPECT_EQ(GridEditMenu()->Items()->Count(), 11);
}

TEST_F(GridToolMenus, EachCommandActsOnTheGrid) {
    if (!DataRefreshBuilt())
        GTEST_SKIP() << "the grid's data-change refresh of linked tool buttons is not built";
    int customized = -1;
    grid->OnCustomize = [&](TObject*, Integer What) { customized = What; };
    grid->SetKeyMissions(grid->KeyMissions() << TKeyMission::kmRevert);
    auto names = [this] {
        std::string r;
        for (ds->First(); !ds->Eof(); ds->Next()) r += ds->FieldByName("Name")->AsString() + ";";
        return r;
    };
    struct Case {
        const char* Name;
        std::function<void()> Prepare;
        LongInt Code;
        std::function<void()> Check;
    };
    const Case cases[] = {
        {"insert", [] {}, 5,
         [this] {
             EXPECT_EQ(ds->State(), dsInsert);
             ds->Cancel();
         }},
        {"cancel an edit",
         [this] {
             ds->Edit();
             ds->FieldByName("Name")->SetAsString("changed");
         },
         7,
         [&] {
             EXPECT_EQ(ds->State(), dsBrowse);
             EXPECT_EQ(names(), "Row 1;Row 2;Row 3;");
         }},
        {"post an edit",
         [this] {
             ds->First();
             ds->Edit();
             ds->FieldByName("Name")->SetAsString("posted");
         },
         6,
         [&] {
             EXPECT_EQ(ds->State(), dsBrowse);
             EXPECT_EQ(names(), "posted;Row 2;Row 3;");
         }},
        {"delete the current record", [this] { ds->Locate("N", Variant(2), {}); }, 4,
         [&] { EXPECT_EQ(names(), "posted;Row 3;"); }},
        {"copy", [this] { ds->Last(); }, 1,
         [&] {
             EXPECT_TRUE(ClipDataAvailable());
             EXPECT_EQ(names(), "posted;Row 3;");
         }},
        {"paste", [] {}, 3, [&] { EXPECT_EQ(names(), "posted;Row 3;Row 3;"); }},
        {"cut", [this] { ds->First(); }, 2,
         [&] {
             EXPECT_TRUE(ClipDataAvailable());
             EXPECT_EQ(names(), "Row 3;Row 3;");
         }},
        {"copy the field value",
         [this] {
             ds->First();
             grid->SetSelectedIndex(1);
         },
         10, [] { EXPECT_EQ(GetClipboardText(), "Row 3"); }},
        {"customize", [] {}, 9, [&] { EXPECT_EQ(customized, 0); }},
        {"revert",
         [this] {
             ds->SetCachedUpdates(true);
             ds->First();
             ds->Edit();
             ds->FieldByName("Name")->SetAsString("reverted");
             ds->Post();
             ds->First();
         },
         8, [&] { EXPECT_EQ(names(), "Row 3;Row 3;"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare();
        try {
            Choose(c.Code);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message();
        }
        c.Check();
    }
}

// Right-clicking a cell drops the editing menu of the grid's own editing button down, or
// else the shared hidden button's, which then serves this grid.
TEST_F(GridToolMenus, RightClickDropsTheEditingMenuDown) {
    SetMenuScript([](TMenuTracker& T) { T.Cancel(); });
    auto rightClick = [this] {
        const int before = TrackedMenuCount();
        SendMessage(grid->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(60, 30));
        return TrackedMenuCount() - before;
    };
    {
        TLinked linked(button, grid);
        EXPECT_EQ(rightClick(), 1);
        EXPECT_EQ(button->CurrentMenu(), GridEditMenu());
    }
    delete button;
    button = nullptr;
    Customs_Done();
    EXPECT_EQ(rightClick(), 0);  // no editing button and no shared one
    Customs_Init();
    ASSERT_NE(GlobalGridToolButton, nullptr);
    EXPECT_EQ(rightClick(), 1);
    EXPECT_EQ(GlobalGridToolButton->ToolKind(), tkEditing);
    EXPECT_EQ(GlobalGridToolButton->CoolGrid(), grid);
    EXPECT_EQ(GlobalGridToolButton->Parent(), grid);
    EXPECT_FALSE(GlobalGridToolButton->Visible());
    EXPECT_EQ(GlobalGridToolButton->CurrentMenu(), GridEditMenu());
    // Left as the package made it: the shared button, serving no grid.
    GlobalGridToolButton->SetGrid(nullptr);
    GlobalGridToolButton->SetParent(nullptr);
}

// ---- the bookmarks menu ----

struct GridBookmarksMenu : GridToolMenus {
    void SetUp() override {
        GridToolMenus::SetUp();
        button->SetToolKind(tkBookmarks);
        for (Integer n = 4; n <= 10; ++n)
            ds->AppendRecord({Variant(n), Variant("Row " + std::to_string(n)), Variant(n * 1.5)});
    }
    void Number(Integer N, Integer Index) {
        ASSERT_TRUE(ds->Locate("N", Variant(N), {}));
        grid->PlaceBookmarkIndex(grid->CurrentBookmark(), Index);
    }
};

TEST_F(GridBookmarksMenu, OneItemPerNumberedBookmarkInRecordOrder) {
    struct Case {
        const char* Name;
        std::vector<std::pair<Integer, Integer>> Marks;  // record N, number
        std::string Expected;
    };
    std::string ten;
    for (Integer n = 1; n <= 10; ++n)
        ten += (n > 1 ? "|" : "") + std::to_string(n) + "#" + std::to_string((n * 3) % 10);
    std::vector<std::pair<Integer, Integer>> tenMarks;
    for (Integer n = 10; n >= 1; --n) tenMarks.push_back({n, (n * 3) % 10});
    const Case cases[] = {
        {"none", {}, ""},
        {"one", {{2, 7}}, "2#7"},
        {"ten", tenMarks, ten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        grid->ClearBookmarks();
        for (auto [n, index] : c.Marks) Number(n, index);
        EXPECT_EQ(Drop(), c.Expected);
        TMenuItem* items = button->CurrentMenu()->Items();
        for (Integer i = 0; i < items->Count(); ++i) {
            auto* item = static_cast<TImageMenuItem*>(items->Items(i));
            EXPECT_EQ(item->ImageIndex(), item->DesignInfo());
        }
    }
}

TEST_F(GridBookmarksMenu, ChoosingGoesToTheRecordAndAStaleOneIsDisabled) {
    if (!DataRefreshBuilt())
        GTEST_SKIP() << "the grid's data-change refresh of linked tool buttons is not built";
    Number(3, 0);
    Number(5, 1);
    ds->First();
    Choose(1);
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 5);
    ASSERT_TRUE(ds->Locate("N", Variant(3), {}));
    ds->Delete();
    EXPECT_EQ(Drop(), "3#0(off)|5#1");
    // Selected records that carry no number are not listed.
    Select({7, 8});
    EXPECT_EQ(Drop(), "3#0(off)|5#1");
}

TEST_F(GridBookmarksMenu, WithoutADatasetTheMenuIsEmpty) {
    Number(2, 2);
    grid->SetDataSource(nullptr);
    EXPECT_EQ(Drop(), "");
}

// ---- the columns menu reopening ----

struct GridColumnsReopen : GridToolMenus {
    void SetUp() override {
        GridToolMenus::SetUp();
        button->SetToolKind(tkColumns);
        // A fourth column keeps something to draw beside a hidden group.
        TGridColumn* again = grid->Columns()->Add();
        again->SetFieldName("N");
        again->Title()->SetCaption("Again");
        button->SetGrid(grid);
    }
    TGridColumn* Col(Integer I) { return grid->Columns()->GetColumn(I); }
};

// Switching a column inside a submenu drops the menu down again with the submenus down to
// that column open: Space is the accelerator of each item on the way.
TEST_F(GridColumnsReopen, SwitchInsideASubmenuReopensTheSameSubmenu) {
    struct Case {
        const char* Name;
        std::vector<Integer> Levels;        // of columns N, Name, Sum
        std::vector<int> Path;              // positions opened down to Sum's item
        std::vector<std::string> Captions;  // of the items on the path, when reopened
    };
    const Case cases[] = {
        {"one level", {0, 0, 1}, {1}, {"Name& "}},
        {"two levels", {0, 1, 2}, {0, 2}, {"N& ", "Name& "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (Integer i = 0; i < 3; ++i) {
            Col(i)->Title()->SetLevel(c.Levels[size_t(i)]);
            Col(i)->SetVisible(true);
        }
        int shown = 0;
        int reopenedLevel = -1;
        std::vector<std::string> texts;
        SetMenuScript([&](TMenuTracker& T) {
            ++shown;
            if (shown == 1) {
                EXPECT_EQ(T.Level(), 0);
                for (int pos : c.Path) ASSERT_TRUE(T.Open(pos));
                // Sum's item follows "Скрыть все" and the separator.
                EXPECT_TRUE(T.Choose(2));
                return;
            }
            reopenedLevel = T.Level();
            TMenuItem* level = button->CurrentMenu()->Items();
            for (int pos : c.Path) {
                level = level->Items(pos);
                texts.push_back(level->Caption());
            }
            T.Cancel();
        });
        button->DoDropDownMenu(false);
        Pump();
        EXPECT_EQ(shown, 2);
        EXPECT_FALSE(Col(2)->Visible());
        EXPECT_EQ(reopenedLevel, int(c.Path.size()));
        EXPECT_EQ(texts, c.Captions);
        EXPECT_EQ(button->ReopenCount(), 0);
        EXPECT_EQ(button->RememberedColumn(), -1);
        // A menu dropped down afresh opens at the top.
        SetMenuScript([&](TMenuTracker& T) {
            reopenedLevel = T.Level();
            T.Cancel();
        });
        button->DoDropDownMenu(false);
        EXPECT_EQ(reopenedLevel, 0);
        EXPECT_EQ(button->CurrentMenu()->Items()->Items(c.Path[0])->Caption(),
                  c.Levels[1] == 0 ? "Name" : "N");
    }
}

// A top-level column switched reopens the menu at the top; the host's columns menu is on
// top of the column items.
TEST_F(GridColumnsReopen, TopLevelSwitchReopensAtTheTopUnderHostItems) {
    TPopupMenu host(nullptr);
    auto* extra = new TMenuItem(&host);
    extra->SetCaption("Extra");
    host.Items()->Add(extra);
    grid->SetColumnsPopupMenu(&host);
    int shown = 0;
    std::vector<int> levels;
    SetMenuScript([&](TMenuTracker& T) {
        ++shown;
        levels.push_back(T.Level());
        if (shown == 1)
            EXPECT_TRUE(T.Choose(2 + 1));  // Name, after "Extra" and the separator
        else
            T.Cancel();
    });
    button->DoDropDownMenu(false);
    Pump();
    EXPECT_EQ(levels, (std::vector<int>{0, 0}));
    EXPECT_FALSE(Col(1)->Visible());
    EXPECT_EQ(Shown(button->CurrentMenu()->Items()), "Extra#-1|-#-1|N#0|Name#1|Sum#2|Again#3");
    grid->SetColumnsPopupMenu(nullptr);
}

// A drag in the columns menu reaches the drag menu's list through the button, which owns the
// tracked menu: a column without coMoving is refused, which ends the menu, and the end of the
// drag drops the menu down again.
TEST_F(GridColumnsReopen, RefusedDragEndsTheMenuAndDropsItDownAgain) {
    grid->SetOptions(grid->GetOptions() << goColumnMove);
    Col(1)->SetOptions(Col(1)->Options() >> coMoving);
    int shown = 0;
    LRESULT answer = -1;
    SetMenuScript([&](TMenuTracker& T) {
        if (++shown == 1)
            answer = T.Drag(1);
        else
            T.Cancel();
    });
    button->DoDropDownMenu(false);
    Pump();
    EXPECT_EQ(answer, LRESULT(MND_ENDMENU));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(grid->Columns()->GetColumn(1)->FieldName(), "Name");  // not moved
}

}  // namespace
