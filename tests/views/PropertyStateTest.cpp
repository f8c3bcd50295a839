// The property grid's state text (saved, loaded, round-tripped with multi-line values, the
// legacy header, damaged texts), the text form of the rows, lookups with their errors and
// the tab index with duplicate tabs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/TestText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "views/Design.h"

namespace {

// Drives TObjectInspector without a window, mostly through its saved state text. A test typically
// builds a grid, saves it, loads the text into the same or a twin grid and compares rows, so the
// twin must add its rows in the same order or with the same tabs for the lines to find them. Other
// tests feed hand-written text, check the plain "name=value" form, and look rows up by name, tab,
// index and ID. The last ones cover what becomes of the tab index and of interface pointers when
// rows are deleted.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}
// A one-character string, so it can be joined with + to literals and other strings. Two in a row
// enclose an empty field.
const AnsiString S(1, kStateSeparator);

// The grid is created with a null owner, so the returned pointer alone frees it.
std::unique_ptr<TObjectInspector> NewGrid(TObjInspOptions options = {}) {
    auto g = std::make_unique<TObjectInspector>(nullptr);
    g->SetOptions(options);
    return g;
}

TEST(InspectorState, SavesTheDocumentedExample) {
    auto g = NewGrid();
    TProperty* a = g->AddProp("a", "5");
    TProperty* b = g->AddProp("b", "");
    a->SetCheckState(mcsChecked);
    g->SetSplitSize(120);
    g->SetPropIndex(1);
    b->SetVisible(false);
    // Hiding the selected row must not move the selection; the expected text below relies on
    // PropIndex=1.
    ASSERT_EQ(g->PropIndex(), 1);
    // The leading 8 is the number of the grid's own fields per row and runs straight into
    // "SplitSize". Counting from 0, field 1 is visibility, field 3 the check state, field 4 the
    // value. Row a therefore has 1, 1 and "5"; the hidden, unchecked and empty row b has 0, 0 and
    // nothing between two separators.
    const AnsiString expected =
        "8SplitSize=120\r\nPropIndex=1\r\nPropCount=2\r\n"
        "@1=0" +
        S + "1" + S + "0" + S + "1" + S + "5" + S + "0" + S + S +
        "0\r\n"
        "@2=1" +
        S + "0" + S + "1" + S + "0" + S + S + "0" + S + S + "0";
    EXPECT_EQ(g->SaveState(), expected);
}

// Rows with tabs T1..T3; the middle one a memo.
std::unique_ptr<TObjectInspector> MemoGrid() {
    auto g = NewGrid();
    g->AddProp("one", "")->SetTab("T1");
    g->AddProp("memo", "")->SetTab("T2");
    g->AddProp("three", "")->SetTab("T3");
    return g;
}

TEST(InspectorState, ValuesWithLineBreaksAndSeparatorsRoundTrip) {
    auto g = MemoGrid();
    // The second line of this value imitates a saved line for tab T3. Written out raw, it would be
    // read as the third row's state and replace "plain" with "stolen".
    const AnsiString memo = "first\r\nT3=0" + S + "0" + S + "0" + S + "0" + S + "stolen";
    // Holds both a field separator and a backslash, so the value would split or lose a character
    // unless the backslash is escaped too.
    const AnsiString sep = "x" + S + "y\\z";
    g->Properties()->Items(1)->SetValueType(ptMemo);
    g->Properties()->Items(1)->SetStoredValue(memo);
    g->Properties()->Items(0)->SetStoredValue(sep);
    g->Properties()->Items(2)->SetStoredValue("plain");
    TProperty* acc = g->Properties()->Items(2);
    acc->SetOptions({poAccumulating});
    acc->PickList()->SetText("p1\r\np2");
    const AnsiString state = g->SaveState();
    // Each row keeps to its own line.
    TStringList lines;
    lines.SetText(state);
    // Three header lines (SplitSize, PropIndex, PropCount) plus three rows; a raw line break in
    // the memo or the pick list would raise the count.
    EXPECT_EQ(lines.Count(), 6);

    auto h = MemoGrid();
    h->Properties()->Items(2)->SetOptions({poAccumulating});
    h->LoadState(state);
    EXPECT_EQ(h->Properties()->Items(0)->StoredValue(), sep);
    EXPECT_EQ(h->Properties()->Items(1)->StoredValue(), memo);
    EXPECT_EQ(h->Properties()->Items(2)->StoredValue(), "plain");
    EXPECT_EQ(h->Properties()->Items(2)->PickList()->Count(), 2);
    EXPECT_EQ(h->Properties()->Items(2)->PickList()->Strings(1), "p2");
    // Saved again, the text is the same.
    EXPECT_EQ(h->SaveState(), state);
}

TEST(InspectorState, LegacyHeaderSendsTheEighthFieldToTheHost) {
    auto g = NewGrid({ioSaveDisabled});
    TProperty* a = g->AddProp("a", "");
    // A marker that differs from an empty text, so a handler that was not called can be told from
    // one called with "".
    AnsiString loaded = "-";
    g->OnLoadProperty = [&](TObject*, TProperty* r, const AnsiString& s) {
        EXPECT_EQ(r, a);
        loaded = s;
    };
    // No digit before "SplitSize" means seven own fields, 0 to 6. What follows is "1" in field 7
    // and "host" in field 8.
    const AnsiString text = "SplitSize=90\r\nPropIndex=0\r\nPropCount=1\r\n@1=0" + S + "1" + S +
                            "0" + S + "0" + S + "v" + S + "0" + S + S + "1" + S + "host";
    g->LoadState(text);
    EXPECT_EQ(loaded, "1");  // field 7 is the host's with N = 7
    EXPECT_FALSE(a->Disabled());
    EXPECT_EQ(a->StoredValue(), "v");
    EXPECT_EQ(g->SplitSize(), 90);

    loaded = "-";
    // With 8 in front, field 7 belongs to the grid and disables the row, and the host's text moves
    // on to field 8.
    g->LoadState("8" + text);
    EXPECT_EQ(loaded, "host");
    EXPECT_TRUE(a->Disabled());
}

TEST(InspectorState, HostTextSavedAndLoaded) {
    auto g = NewGrid();
    g->AddProp("a", "");
    // The break inside the host's text has to be escaped as well, since the state is read line by
    // line.
    g->OnSaveProperty = [](TObject*, TProperty*) { return AnsiString("line1\r\nline2"); };
    const AnsiString state = g->SaveState();
    auto h = NewGrid();
    h->AddProp("a", "");
    AnsiString got;
    h->OnLoadProperty = [&](TObject*, TProperty*, const AnsiString& s) { got = s; };
    h->LoadState(state);
    EXPECT_EQ(got, "line1\r\nline2");
}

TEST(InspectorState, DamagedTextsLoadWhatTheyCan) {
    // Bad numbers fall back or are clamped: split "abc" leaves 100, check state 99 gives
    // mcsCancel, -4 and "x" give mcsUnchecked. Lines without "=", without fields or for an unknown
    // row change nothing, and a header of 0 makes the row's fields ignored. A value starting with
    // \x01 is unescaped: an unknown escape drops its backslash ("a\qb" gives "aqb"), a trailing
    // one stays. The literal is split after "\x01" because the compiler would read the following
    // "ab" as more hex digits.
    struct TCase {
        AnsiString text;
        const char* value;       // row @1's stored value afterwards
        TMultiCheckState check;  // and its check state
        Integer split;
    } cases[] = {
        {"8SplitSize=abc\r\n@1=0" + S + "1" + S + "0" + S + "99" + S + "v", "v", mcsCancel, 100},
        {"8SplitSize=50\r\n@1=0" + S + "1" + S + "0" + S + "-4" + S + "w", "w", mcsUnchecked, 50},
        {"8\r\n@1", "old", mcsChecked, 100},
        {"8\r\n@1=", "old", mcsChecked, 100},
        {"8\r\n@9=0" + S + "0" + S + "0" + S + "0" + S + "x\r\n=", "old", mcsChecked, 100},
        {"F\r\n@1=0" + S + "1" + S + "0" + S + "x" + S + "\x01" + "ab\\", "ab\\", mcsUnchecked,
         100},
        {"8\r\n@1=0" + S + "1" + S + "0" + S + "1" + S + "\x01" + "a\\qb", "aqb", mcsChecked, 100},
        {"0\r\n@1=0" + S + "1" + S + "0" + S + "1" + S + "ignored", "old", mcsChecked, 100},
    };
    for (const TCase& c : cases) {
        auto g = NewGrid();
        TProperty* a = g->AddProp("a", "old");
        // Starts from a state other than the default, so a line that must be skipped can be seen
        // to leave it alone.
        a->SetCheckState(mcsChecked);
        a->SetVisible(false);
        g->LoadState(c.text);
        EXPECT_EQ(a->StoredValue(), c.value) << c.text;
        EXPECT_EQ(a->CheckState(), c.check) << c.text;
        EXPECT_EQ(g->SplitSize(), c.split) << c.text;
    }
}

TEST(InspectorState, DisabledRowAndKeys) {
    // Saved without ioSaveDisabled, a disabled row is left out and keeps its state.
    auto g = NewGrid();
    TProperty* a = g->AddProp("a", "1");
    TProperty* b = g->AddProp("b", "2");
    b->SetDisabled(true);
    const AnsiString state = g->SaveState();
    EXPECT_EQ(state.find("@2="), AnsiString::npos);
    // Both rows change after the save: a must return to its saved "1", while b has no line that
    // could overwrite "kept".
    b->SetStoredValue("kept");
    a->SetStoredValue("changed");
    g->LoadState(state);
    EXPECT_EQ(a->StoredValue(), "1");
    EXPECT_EQ(b->StoredValue(), "kept");

    // By ID: rows added in the same order find their lines.
    auto h = NewGrid({ioUsePropertyID});
    h->AddProp("x", "10");
    h->AddProp("y", "20");
    const AnsiString byID = h->SaveState();
    // The leading line break ties the key to the start of a line, so the same characters inside
    // another line cannot match.
    EXPECT_NE(byID.find("\r\n1=1"), AnsiString::npos);
    auto k = NewGrid({ioUsePropertyID});
    k->AddProp("x", "");
    k->AddProp("y", "");
    k->LoadState(byID);
    EXPECT_EQ(k->Properties()->Items(1)->StoredValue(), "20");
}

TEST(InspectorState, RestorePropIndexReorders) {
    auto g = NewGrid();
    g->AddProp("a", "");
    g->AddProp("b", "");
    g->AddProp("c", "");
    g->Properties()->Items(2)->SetIndex(0);  // c a b
    const AnsiString state = g->SaveState();
    // This grid starts as a b c, so the order c a b at the end can only come from the loaded text.
    auto h = NewGrid({ioRestorePropIndex});
    h->AddProp("a", "");
    h->AddProp("b", "");
    h->AddProp("c", "");
    h->LoadState(state);
    EXPECT_EQ(h->GetPropText(), "c=\r\na=\r\nb=");
}

TEST(InspectorState, PropText) {
    auto g = NewGrid();
    // Spaces around the name and value are trimmed, the blank line adds no row, and "b" without
    // "=" becomes a row with an empty value.
    g->SetPropText("a = 1\r\n   \r\nb\r\n");
    ASSERT_EQ(g->Properties()->Count(), 2);
    EXPECT_EQ(g->Properties()->Items(0)->Name(), "a");
    EXPECT_EQ(g->Properties()->Items(0)->StoredValue(), "1");
    EXPECT_EQ(g->Properties()->Items(1)->StoredValue(), "");
    g->Properties()->Items(0)->SetDefaultValue("d");
    g->Properties()->Items(1)->SetOptions({poUseDefault});
    g->Properties()->Items(1)->SetDefaultValue("shown");
    // Only stored values are written: b stays empty although it has a default and poUseDefault.
    EXPECT_EQ(g->GetPropText(), "a=1\r\nb=");
    EXPECT_EQ(NewGrid()->GetPropText(), "");
}

TEST(InspectorState, LookupErrors) {
    auto g = NewGrid();
    g->AddProp(A("Сумма"), "");
    // Name lookup ignores case for Cyrillic letters too.
    EXPECT_EQ(g->PropByName(A("сУММА")), g->Properties()->Items(0));
    EXPECT_EQ(g->PropByTab("@1"), g->Properties()->Items(0));
    // The Find methods report a miss with nullptr; the calls in the table below throw instead.
    EXPECT_EQ(g->FindTabProp("@7"), nullptr);
    EXPECT_EQ(g->FindIDProp(99), nullptr);
    struct TCase {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { g->GetIndexProp(3); }, "Свойство с индексом 3 не найдено"},
        {[&] { g->GetIndexProp(-1); }, "Свойство с индексом -1 не найдено"},
        {[&] { g->PropByName("zz"); }, "Свойство с именем \"zz\" не найдено"},
        {[&] { g->PropByTab("@7"); }, "Свойство по закладке \"@7\" не найдено"},
        {[&] { g->IPropByName(u"zz"); }, "Свойство с именем \"zz\" не найдено"},
    };
    for (const TCase& c : cases) {
        try {
            c.call();
            // Reached only when the call did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), A(c.message));
        }
    }
    EXPECT_EQ(g->IFindTabProp(u"none"), nullptr);
}

TEST(InspectorState, DuplicateTabsStayFindable) {
    auto g = NewGrid({ioDuplicateTab});
    TProperty* a = g->AddProp("a", "");
    TProperty* b = g->AddProp("b", "");
    TProperty* c = g->AddProp("c", "");
    a->SetTab("X");
    b->SetTab("x");
    c->SetTab("X");
    // Re-tabbing one keeps the others findable.
    c->SetTab("Y");
    ASSERT_NE(g->FindTabProp("X"), nullptr);
    EXPECT_NE(g->FindTabProp("X"), c);
    EXPECT_EQ(g->FindTabProp("Y"), c);
    // Removing the one the index holds hands the tab to the other.
    TProperty* held = g->FindTabProp("X");
    // The test does not assume which duplicate the index holds. Either way b, tabbed with a small
    // "x", is found as "X" once, so tabs match without case.
    TProperty* other = held == a ? b : a;
    delete held;
    EXPECT_EQ(g->FindTabProp("X"), other);
    delete other;
    EXPECT_EQ(g->FindTabProp("X"), nullptr);
}

TEST(InspectorState, InterfaceOfTheGrid) {
    auto g = NewGrid();
    IObjectInspector* i = g.get();
    IProperty* first = i->AppendProp();
    first->Set_Name(u"first");
    IProperty* second = i->InsertProp(0);
    second->Set_Name(u"second");
    EXPECT_EQ(i->PropCount(), 2);
    EXPECT_EQ(g->Properties()->Items(0)->Name(), "second");
    EXPECT_EQ(i->IndexProp(1), first);
    // Automatic tabs follow the order of creation, not position: first was created first and keeps
    // @1 although it now sits at index 1.
    EXPECT_EQ(i->IPropByTab(u"@1"), first);
    // An index out of range is ignored rather than raising an error.
    i->DeleteProp(5);
    EXPECT_EQ(i->PropCount(), 2);
    i->DeleteProp(0);
    EXPECT_EQ(i->PropCount(), 1);
    // The row at index 0 was second. Its interface pointer outlives the deletion and answers with
    // an exception.
    EXPECT_THROW(second->Get_Name(), EInvalidOperation);
    const WideString state = i->ISaveState();
    i->ClearProps();
    EXPECT_EQ(i->PropCount(), 0);
    EXPECT_FALSE(state.empty());
}

}  // namespace
