// Wrappers of a status bar's panels: the component check, exchanging and the file.
#include <gtest/gtest.h>

#include <initializer_list>

#include "common/TestText.h"
#include "grid/Wrapers.h"
#include "platform/rtl/CodePage.h"

namespace {

// Checks wrappers that hold their own copy of a component's collection and move it to and from
// that component or a text file. The status bar tests come first and the data grid tests follow,
// each building collections with a small helper and comparing them as one flat string. A wrapper
// is filled through Collection() and linked with SetComponent before anything is exchanged or
// assigned. The file tests link no component, since saving and loading work on the wrapper's copy
// alone.
TStatusPanel* AddPanel(TStatusPanels* Panels, const char* Text) {
    TStatusPanel* p = Panels->Add();
    p->SetText(Text);
    return p;
}

// The semicolon after each item makes count and order visible: panels a and b give "a;b;", an
// empty collection gives "". The cast is unchecked, so pass only collections of status panels.
AnsiString Texts(TCollection* C) {
    AnsiString s;
    for (Integer i = 0; i < C->Count(); ++i)
        s += static_cast<TStatusPanel*>(C->Items(i))->Text() + ";";
    return s;
}

TEST(Wrapers, ComponentOfTheWrongClassIsRefused) {
    TStatusBarWrapper w(nullptr);
    THeaderControl header(nullptr);
    TStatusBar bar(nullptr);
    // A valid component goes in first, so the check after the refusal can show that the earlier
    // link survives.
    w.SetComponent(&bar);
    try {
        w.SetComponent(&header);
        // Records the failure and leaves the test, so a missing exception cannot pass unnoticed.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Неверный класс компонента"_a);
    }
    EXPECT_EQ(w.Component(), &bar);
    w.SetComponent(nullptr);
    EXPECT_EQ(w.Component(), nullptr);
}

// The sides differ in count, two panels against one, so an exchange must resize both collections
// as well as swap texts.
TEST(Wrapers, ExchangeTwiceRestoresBoth) {
    TStatusBar bar(nullptr);
    AddPanel(bar.Panels(), "a");
    AddPanel(bar.Panels(), "b");
    TStatusBarWrapper w(nullptr);
    AddPanel(static_cast<TStatusPanels*>(w.Collection()), "x");
    w.SetComponent(&bar);
    w.Exchange();
    EXPECT_EQ(Texts(bar.Panels()), "x;");
    EXPECT_EQ(Texts(w.Collection()), "a;b;");
    w.Exchange();
    EXPECT_EQ(Texts(bar.Panels()), "a;b;");
    EXPECT_EQ(Texts(w.Collection()), "x;");
    // Assigning replaces the old "x;" instead of appending to it.
    w.AssignToWrapper();
    EXPECT_EQ(Texts(w.Collection()), "a;b;");
    // An empty copy is still assigned: it empties the bar rather than being skipped.
    w.ClearWrapper();
    w.AssignToComponent();
    EXPECT_EQ(bar.Panels()->Count(), 0);
}

TEST(Wrapers, FreedComponentIsLetGo) {
    TStatusBarWrapper w(nullptr);
    // On the heap, so that it can be destroyed while the wrapper still refers to it.
    auto* bar = new TStatusBar(nullptr);
    w.SetComponent(bar);
    delete bar;
    EXPECT_EQ(w.Component(), nullptr);
    w.Exchange();  // nothing to exchange with
}

TEST(Wrapers, FileRoundTrip) {
    TTempDir dir;
    const AnsiString path = (dir.Path() / "panels.txt").string();
    TStatusBarWrapper w(nullptr);
    AddPanel(static_cast<TStatusPanels*>(w.Collection()), "one");
    AddPanel(static_cast<TStatusPanels*>(w.Collection()), "two");
    w.SaveToFile(path);
    // A fresh wrapper starts without the panels, so what it shows must come from the file.
    TStatusBarWrapper back(nullptr);
    back.LoadFromFile(path);
    EXPECT_EQ(Texts(back.Collection()), "one;two;");
}

}  // namespace

// The data-grid wrapper: its copy is a column collection of a hidden data grid; columns
// carry all their settings through exchanges and the file, and only a data grid is taken.
namespace {

struct ColumnRow {
    const char* Field;
    int Width;
    TAlignment Alignment;
    bool Visible, ReadOnly;
};

void AddColumns(TDBGridColumns* Columns, std::initializer_list<ColumnRow> Rows) {
    for (const ColumnRow& r : Rows) {
        TColumn* c = Columns->Add();
        c->SetFieldName(r.Field);
        c->SetWidth(r.Width);
        c->SetAlignment(r.Alignment);
        c->SetVisible(r.Visible);
        c->SetReadOnly(r.ReadOnly);
    }
}

// Writes each column as field:width:alignment, then v or h for visible or hidden and r or w for
// read-only or writable. SUM, 80, centred, visible and writable gives "SUM:80:2vw;", where 2 is
// the ordinal of taCenter.
AnsiString Describe(TCollection* C) {
    AnsiString s;
    for (Integer i = 0; i < C->Count(); ++i) {
        auto* c = static_cast<TColumn*>(C->Items(i));
        s += c->FieldName() + ":" + std::to_string(c->Width()) + ":" +
             std::to_string(int(c->Alignment())) + (c->Visible() ? "v" : "h") +
             (c->ReadOnly() ? "r" : "w") + ";";
    }
    return s;
}

TEST(Wrapers, DataGridColumnsLiveInAHiddenGridAndExchange) {
    TDBGridColumnsWrapper w(nullptr);
    auto* own = dynamic_cast<TDBGridColumns*>(w.Collection());
    // Stops the test here on null, because the lines below dereference the pointer.
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->Grid(), nullptr);
    EXPECT_EQ(own->Grid()->Owner(), nullptr);
    EXPECT_EQ(own->ItemClass(), TColumn::StaticClass());
    TDBGrid grid(nullptr);
    AddColumns(grid.Columns(),
               {{"N", 40, taRightJustify, true, true}, {"NAME", 120, taLeftJustify, false, false}});
    AddColumns(own, {{"SUM", 80, taCenter, true, false}});
    TStatusBar bar(nullptr);
    // Nothing was linked before, so after this refusal the component must still be null.
    EXPECT_THROW(w.SetComponent(&bar), Exception);
    EXPECT_EQ(w.Component(), nullptr);
    w.SetComponent(&grid);
    // Taken before the exchange and compared with greater-than, so the number of layouts one
    // exchange causes is left open.
    const int layouts = grid.LayoutCount();
    w.Exchange();
    EXPECT_EQ(Describe(grid.Columns()), "SUM:80:2vw;");
    EXPECT_EQ(Describe(w.Collection()), "N:40:1vr;NAME:120:0hw;");
    EXPECT_GT(grid.LayoutCount(), layouts);  // the grid laid out again
    w.Exchange();
    EXPECT_EQ(Describe(grid.Columns()), "N:40:1vr;NAME:120:0hw;");
    EXPECT_EQ(Describe(w.Collection()), "SUM:80:2vw;");
    w.AssignToWrapper();
    EXPECT_EQ(Describe(w.Collection()), "N:40:1vr;NAME:120:0hw;");
    w.ClearWrapper();
    EXPECT_EQ(w.Collection()->Count(), 0);
    w.AssignToComponent();
    EXPECT_EQ(grid.Columns()->Count(), 0);
}

TEST(Wrapers, DataGridColumnsFileRoundTrip) {
    TTempDir dir;
    const AnsiString path = (dir.Path() / "columns.txt").string();
    TDBGridColumnsWrapper w(nullptr);
    // Includes edge values: a zero width, and an empty field name that must come back as
    // ":1000:2vw;" without shifting the other settings.
    AddColumns(static_cast<TDBGridColumns*>(w.Collection()),
               {{"N", 0, taRightJustify, true, true},
                {"NAME", 64, taLeftJustify, false, false},
                {"", 1000, taCenter, true, false}});
    w.SaveToFile(path);
    TDBGridColumnsWrapper back(nullptr);
    back.LoadFromFile(path);
    EXPECT_EQ(Describe(back.Collection()), "N:0:1vr;NAME:64:0hw;:1000:2vw;");
}

// The first argument is the source and the second the destination. A foreign class is refused on
// either side, while a null destination is accepted and does nothing.
TEST(Wrapers, CollectionOfAnotherClassIsRefused) {
    TDBGridColumnsWrapper w(nullptr);
    TStatusBar bar(nullptr);
    TDBGridCols cols;
    EXPECT_THROW(w.AssignCollection(bar.Panels(), &cols), EConvertError);
    EXPECT_THROW(w.AssignCollection(&cols, bar.Panels()), EConvertError);
    w.AssignCollection(&cols, nullptr);  // no destination: nothing
}

}  // namespace
