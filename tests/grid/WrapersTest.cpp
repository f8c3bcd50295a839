// Wrappers of a status bar's panels: the component check, exchanging and the file.
#include <gtest/gtest.h>

#include "common/TestText.h"
#include "grid/Wrapers.h"

namespace {

TStatusPanel* AddPanel(TStatusPanels* Panels, const char* Text) {
    TStatusPanel* p = Panels->Add();
    p->SetText(Text);
    return p;
}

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
    w.SetComponent(&bar);
    try {
        w.SetComponent(&header);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Неверный класс компонента");
    }
    EXPECT_EQ(w.Component(), &bar);
    w.SetComponent(nullptr);
    EXPECT_EQ(w.Component(), nullptr);
}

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
    w.AssignToWrapper();
    EXPECT_EQ(Texts(w.Collection()), "a;b;");
    w.ClearWrapper();
    w.AssignToComponent();
    EXPECT_EQ(bar.Panels()->Count(), 0);
}

TEST(Wrapers, FreedComponentIsLetGo) {
    TStatusBarWrapper w(nullptr);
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
    TStatusBarWrapper back(nullptr);
    back.LoadFromFile(path);
    EXPECT_EQ(Texts(back.Collection()), "one;two;");
}

}  // namespace
