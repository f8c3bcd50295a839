// Search over a text (FindStrInText, PosL, PosR) as tables of lines, options and the match
// found, and the shared find and replace dialog answered by scripts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "controls/uFindTxt.h"
#include "platform/classes/RegistryObj.h"
#include "platform/rtl/CodePage.h"
#include "platform_gui/GuiFixture.h"

namespace {

TEST(PosLR, ScanWindowsAtBothEnds) {
    // Positions count from 1: "ab" stands at 2 and at 4.
    const AnsiString s = "xabab";
    struct {
        // `from` is where the scan begins and `to` where it stops, so PosR gets them the other way
        // round. Both bound the start of a match, not its end: PosL over -7..2 finds 2 although
        // the match runs to 3. Bounds outside the string are allowed, as -7 and 99 show.
        bool right;
        Integer from, to, expected;
    } cases[] = {
        {false, 1, 5, 2}, {false, 3, 5, 4},  {false, 3, 3, 0}, {false, -7, 2, 2},
        {false, 5, 9, 0},  // start 5 leaves one character: "ab" does not fit
        {false, 1, 1, 0}, {true, 5, 1, 4},   {true, 3, 1, 2},  {true, 5, 5, 0},
        {true, 4, 4, 4},  {true, 99, -3, 4}, {true, 1, 1, 0},
    };
    for (const auto& c : cases) {
        Integer got = c.right ? PosR("ab", s, c.from, c.to) : PosL("ab", s, c.from, c.to);
        EXPECT_EQ(got, c.expected) << (c.right ? "PosR " : "PosL ") << c.from << ".." << c.to;
    }
    EXPECT_EQ(PosL("ab", s), 2);
    EXPECT_EQ(PosR("ab", s), 4);
    EXPECT_EQ(PosL("", s), 0);
    EXPECT_EQ(PosR("", s), 0);
    EXPECT_EQ(PosL("xababx", s), 0);
    EXPECT_EQ(PosR("xababx", s), 0);
    EXPECT_EQ(PosL("AB", s), 0);  // byte-exact
}

TEST(WordChars, DigitsLettersUnderscoreAndCyrillic) {
    // Ё and ё lie outside the unbroken run from А to я, so a plain range check would miss them.
    // int(c) prints the code, since a single byte of Cyrillic would be unreadable in the output.
    for (char c : AnsiString("09azAZ_") + "ЁёАяж"_a) EXPECT_TRUE(IsWordChar(c)) << int(c);
    for (char c : AnsiString(" -.,;()\t\"'") + "№«"_a) EXPECT_FALSE(IsWordChar(c)) << int(c);
}

struct TFindCase {
    const char* name;
    std::vector<const char*> lines;
    const char* text;
    TSearchOptions options;
    // X is the column and Y the line, both from 0. The range counts only with sopSelectText, which
    // is why other rows leave it at 0.
    TPoint current, rangeStart, rangeEnd;
    std::optional<TPoint> found;
};

void RunFindCases(const std::vector<TFindCase>& Cases) {
    for (const TFindCase& c : Cases) {
        TStringList lines;
        // Converted first so that a letter is one byte and columns count letters: in "ёж Кот" the
        // match is at 3, where UTF-8 would put it at 5.
        for (const char* l : c.lines) lines.Add(AnsiFromUtf8(l));
        // Compared only when a match was both found and expected, so a failed search may leave
        // anything in it.
        TPoint found{-1, -1};
        bool ok = FindStrInText(AnsiFromUtf8(c.text), c.options, &lines, c.current, c.rangeStart,
                                c.rangeEnd, found);
        EXPECT_EQ(ok, c.found.has_value()) << c.name;
        if (ok && c.found) {
            EXPECT_EQ(found.X, c.found->X) << c.name;
            EXPECT_EQ(found.Y, c.found->Y) << c.name;
        }
    }
}

TEST(FindStrInText, ForwardAndBackwardOverTheWholeText) {
    const TPoint none{0, 0};
    // Searching forward takes a match that starts at the current column or later; backward it must
    // start before that column. In "cat cat" with column 4, forward finds 4 and backward 0. A
    // match refused by sopWholeWord does not end the search: it goes on to the next candidate, as
    // in "cats cat", found at 5.
    RunFindCases({
        {"whole word skips the inner match",
         {"concat cat"},
         "cat",
         {sopWholeWord},
         none,
         none,
         none,
         TPoint{7, 0}},
        {"without whole words the inner one",
         {"concat cat"},
         "cat",
         {},
         none,
         none,
         none,
         TPoint{3, 0}},
        {"case sensitive", {"Cat cat"}, "cat", {sopCaseSensitive}, none, none, none, TPoint{4, 0}},
        {"case folded", {"Cat cat"}, "CAT", {}, none, none, none, TPoint{0, 0}},
        {"Cyrillic case folded", {"ёж Кот"}, "кот", {}, none, none, none, TPoint{3, 0}},
        {"Cyrillic letters bound words",
         {"котик кот"},
         "КОТ",
         {sopWholeWord},
         none,
         none,
         none,
         TPoint{6, 0}},
        {"a Latin letter before ends no word",
         {"xкот"},
         "кот",
         {sopWholeWord},
         none,
         none,
         none,
         std::nullopt},
        {"punctuation bounds words",
         {"(cat)"},
         "cat",
         {sopWholeWord},
         none,
         none,
         none,
         TPoint{1, 0}},
        {"starting column is a candidate",
         {"cat cat"},
         "cat",
         {},
         {4, 0},
         none,
         none,
         TPoint{4, 0}},
        {"next line from its start",
         {"cat x", "  cat"},
         "cat",
         {},
         {1, 0},
         none,
         none,
         TPoint{2, 1}},
        {"no more after the last", {"cat x", "  cat"}, "cat", {}, {3, 1}, none, none, std::nullopt},
        {"backward: before the starting column",
         {"cat cat"},
         "cat",
         {sopBackward},
         {4, 0},
         none,
         none,
         TPoint{0, 0}},
        {"backward to the previous line",
         {"a cat", "b cat"},
         "cat",
         {sopBackward},
         {2, 1},
         none,
         none,
         TPoint{2, 0}},
        {"backward from the end",
         {"a cat", "b cat"},
         "cat",
         {sopBackward},
         {5, 1},
         none,
         none,
         TPoint{2, 1}},
        {"backward whole word goes on left",
         {"cat cats"},
         "cat",
         {sopBackward, sopWholeWord},
         {8, 0},
         none,
         none,
         TPoint{0, 0}},
        {"forward whole word goes on right",
         {"cats cat"},
         "cat",
         {sopWholeWord},
         {0, 0},
         none,
         none,
         TPoint{5, 0}},
        {"start position forward: the text's start",
         {"cat", "cat"},
         "cat",
         {sopStartPos},
         {3, 1},
         none,
         none,
         TPoint{0, 0}},
        {"start position backward: the text's end",
         {"cat", "cat"},
         "cat",
         {sopStartPos, sopBackward},
         {0, 0},
         none,
         none,
         TPoint{0, 1}},
        {"longer than every line", {"ca", "t"}, "cat", {}, none, none, none, std::nullopt},
        {"empty text", {"cat"}, "", {}, none, none, none, std::nullopt},
        {"a match at the very end", {"xxcat"}, "cat", {}, none, none, none, TPoint{2, 0}},
        {"backward at the very start",
         {"catxx"},
         "cat",
         {sopBackward},
         {5, 0},
         none,
         none,
         TPoint{0, 0}},
    });
    // An empty list and a null one both mean no match, not an error.
    TStringList empty;
    TPoint found;
    EXPECT_FALSE(FindStrInText("cat", {}, &empty, {0, 0}, {0, 0}, {0, 0}, found));
    EXPECT_FALSE(FindStrInText("cat", {}, nullptr, {0, 0}, {0, 0}, {0, 0}, found));
}

TEST(FindStrInText, InsideTheSelection) {
    // With sopStartPos the search begins at an end of the range, so the current point of these
    // rows does not matter: the start going forward, the end going backward.
    const TSearchOptions sel{sopSelectText, sopStartPos};
    const TSearchOptions selBack{sopSelectText, sopStartPos, sopBackward};
    // The end column bounds where a match starts, not where it ends. "cat" at 5 is out with end 5,
    // in with end 6, and then runs to column 7, past the range. A match may begin right at the
    // start column.
    RunFindCases({
        {"only line 1 of the range",
         {"cat cat", "xcat cat cat"},
         "cat",
         sel,
         {0, 0},
         {0, 1},
         {5, 1},
         TPoint{1, 1}},
        {"a match starting at the end column is out",
         {"cat", "xxxxxcat"},
         "cat",
         sel,
         {0, 0},
         {0, 1},
         {5, 1},
         std::nullopt},
        {"one column more takes it, running past the end",
         {"cat", "xxxxxcat"},
         "cat",
         sel,
         {0, 0},
         {0, 1},
         {6, 1},
         TPoint{5, 1}},
        {"before the range start column is out",
         {"catxcat"},
         "cat",
         sel,
         {0, 0},
         {1, 0},
         {7, 0},
         TPoint{4, 0}},
        {"backward keeps within the end column",
         {"cat cat cat"},
         "cat",
         selBack,
         {0, 0},
         {0, 0},
         {5, 0},
         TPoint{4, 0}},
        {"backward keeps within the start column",
         {"cat cat cat"},
         "cat",
         selBack,
         {0, 0},
         {1, 0},
         {11, 0},
         TPoint{8, 0}},
        {"backward stops at the start column",
         {"cat xxx"},
         "cat",
         selBack,
         {0, 0},
         {1, 0},
         {7, 0},
         std::nullopt},
        {"range end past the text is clamped",
         {"a", "b cat"},
         "cat",
         sel,
         {0, 0},
         {-4, 1},
         {99, 42},
         TPoint{2, 1}},
        {"empty range", {"cat"}, "cat", sel, {0, 0}, {1, 0}, {1, 0}, std::nullopt},
        {"reversed range", {"cat cat"}, "cat", sel, {0, 0}, {5, 0}, {1, 0}, std::nullopt},
        // Without sopStartPos: a current point before the range starts at the range's end,
        // one after it at the range's start.
        {"current before: forward from the range end finds nothing",
         {"cat", "cat cat"},
         "cat",
         {sopSelectText},
         {0, 0},
         {0, 1},
         {7, 1},
         std::nullopt},
        {"current before: backward from the range end",
         {"cat", "cat cat"},
         "cat",
         {sopSelectText, sopBackward},
         {0, 0},
         {0, 1},
         {7, 1},
         TPoint{4, 1}},
        {"current after: forward from the range start",
         {"cat cat", "cat"},
         "cat",
         {sopSelectText},
         {3, 1},
         {0, 0},
         {7, 0},
         TPoint{0, 0}},
        {"current inside: from there",
         {"cat cat cat"},
         "cat",
         {sopSelectText},
         {1, 0},
         {0, 0},
         {11, 0},
         TPoint{4, 0}},
    });
}

// ---- the dialog

struct TSearchDialogTest : TControlsFixture {
    // Must be called before the dialog opens: the script runs in place of a user and has to close
    // the form by clicking a button, since the modal call waits for that. `s` is copied into the
    // lambda because it is run after Answer has returned.
    void Answer(std::function<void(TfrmSearch&)> s) {
        Application->SetModalScript("frmSearch",
                                    [s](TCustomForm& f) { s(dynamic_cast<TfrmSearch&>(f)); });
    }
    // The form is kept between calls, so it has to go here, before the base fixture takes its part
    // down.
    void TearDown() override {
        uFindTxt_Done();
        TControlsFixture::TearDown();
    }
};

TEST_F(TSearchDialogTest, SearchModeHidesReplaceAllAndShrinks) {
    int height = 0;
    bool replaceShown = true;
    AnsiString caption, seenText;
    // The script reads the form before changing it, so height, caption and text are what the user
    // would see on opening.
    Answer([&](TfrmSearch& f) {
        height = f.Height();
        replaceShown = f.bReplaceAll->Visible();
        caption = f.Caption();
        seenText = f.edText->Text();
        f.edText->SetText("кот"_a);
        f.btOk->Click();
    });
    AnsiString text = "искомое"_a;
    TSearchOptions o{sopSetText};
    EXPECT_TRUE(SearchDialog(text, o));
    EXPECT_EQ(height, 219);
    EXPECT_FALSE(replaceShown);
    EXPECT_EQ(caption, "Найти"_a);
    EXPECT_EQ(seenText, "искомое"_a);  // sopSetText hands the caller's text in
    EXPECT_EQ(text, "кот"_a);
    EXPECT_EQ(o, (TSearchOptions{}));  // the controls' defaults: forward, whole text, current

    AnsiString replace = "на что"_a;
    Answer([&](TfrmSearch& f) {
        height = f.Height();
        replaceShown = f.bReplaceAll->Visible();
        caption = f.Caption();
        seenText = f.edReplace->Text();
        // This button closes the dialog as accepted too; what sets it apart from btOk is
        // sopReplaceAll in the returned options.
        f.bReplaceAll->Click();
    });
    o = {sopSetReplace};
    EXPECT_TRUE(ReplaceDialog(text, replace, o));
    EXPECT_EQ(height, 253);
    EXPECT_TRUE(replaceShown);
    EXPECT_EQ(caption, "Заменить"_a);
    EXPECT_EQ(seenText, "на что"_a);
    EXPECT_EQ(o, (TSearchOptions{sopReplaceAll}));
}

TEST_F(TSearchDialogTest, OptionsGoInAndComeBackFromTheControls) {
    const TSearchOptions all{sopWholeWord, sopCaseSensitive, sopSelectText, sopStartPos};
    struct {
        TSearchOptions in;
        // The check boxes make a bit mask: 1 whole word, 2 case sensitive, so 3 is both.
        Integer checks;
        // Item indexes: direction 0 is backward and 1 forward; scope 0 is the whole text and 1 the
        // selection; origin 0 is the start position and 1 the current one.
        int direction, scope, origin;
        TSearchOptions out;
    } cases[] = {
        {{sopSetParams}, 0, 1, 0, 1, {}},
        {{sopSetParams, sopWholeWord}, 1, 1, 0, 1, {sopWholeWord}},
        {{sopSetParams, sopCaseSensitive, sopBackward},
         2,
         0,
         0,
         1,
         {sopCaseSensitive, sopBackward}},
        {all + TSearchOptions{sopSetParams}, 3, 1, 1, 0, all},
        // Without sopSetParams only the scope follows; the rest stays as last chosen.
        {{}, 3, 1, 0, 0, all - TSearchOptions{sopSelectText}},
    };
    // The order of the rows matters: one dialog serves them, and the last row expects the boxes
    // and the origin that the row before left behind.
    for (const auto& c : cases) {
        Integer checks = -9;
        int direction = -9, scope = -9, origin = -9;
        Answer([&](TfrmSearch& f) {
            checks = f.cbOptions->Value();
            direction = f.rgDirection->ItemIndex();
            scope = f.rgScope->ItemIndex();
            origin = f.rgOrigin->ItemIndex();
            f.btOk->Click();
        });
        AnsiString text = "x";
        TSearchOptions o = c.in;
        ASSERT_TRUE(SearchDialog(text, o));
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(direction, c.direction);
        EXPECT_EQ(scope, c.scope);
        EXPECT_EQ(origin, c.origin);
        // Back out: rebuilt from the controls alone (no sopSet* bits).
        EXPECT_EQ(o, c.out) << o.Bits();
    }
}

TEST_F(TSearchDialogTest, CancelChangesNothingAndHistoryKeepsTen) {
    Answer([](TfrmSearch& f) {
        f.edText->SetText("lost");
        f.btCancel->Click();
    });
    AnsiString text = "kept";
    TSearchOptions o{sopBackward};
    EXPECT_FALSE(SearchDialog(text, o));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(o, (TSearchOptions{sopBackward}));

    // Twelve accepted texts, t0 to t11, against a limit of ten: t0 and t1 fall out. Choosing t5
    // again moves it rather than adding a second one, which leaves t5, t11, t10 down to t6, then
    // t4, t3, t2.
    for (int i = 0; i < 12; ++i) {
        Answer([i](TfrmSearch& f) {
            f.edText->SetText("t" + IntToStr(i));
            f.btOk->Click();
        });
        ASSERT_TRUE(SearchDialog(text, o));
    }
    Answer([](TfrmSearch& f) {
        f.edText->SetText("t5");  // an old entry moves to the top
        f.btOk->Click();
    });
    ASSERT_TRUE(SearchDialog(text, o));
    // The form is still there after the dialog closed, so its history can be read without opening
    // it again.
    TStrings* h = SearchForm()->edText->Items();
    ASSERT_EQ(h->Count(), 10);
    EXPECT_EQ(h->Strings(0), "t5");
    EXPECT_EQ(h->Strings(1), "t11");
    EXPECT_EQ(h->Strings(9), "t2");
    EXPECT_EQ(h->IndexOf("t1"), -1);
    EXPECT_EQ(h->IndexOf("t0"), -1);
    EXPECT_EQ(SearchForm()->edReplace->Items()->Count(), 1);  // the empty replacement once
}

TEST_F(TSearchDialogTest, SettingsSavedAtTheEndComeBackAtTheFirstShow) {
    Answer([](TfrmSearch& f) {
        f.edText->SetText("kept text");
        f.rgDirection->SetItemIndex(0);
        f.btOk->Click();
    });
    AnsiString text;
    TSearchOptions o;
    ASSERT_TRUE(SearchDialog(text, o));
    // Without this the second dialog would show the same form object, and the checks would not
    // tell memory from storage.
    uFindTxt_Done();  // the dialog goes and saves
    AnsiString top;
    int direction = -1;
    Answer([&](TfrmSearch& f) {
        // The guard is for a history that did not come back: Strings(0) on an empty list would
        // raise an error and hide the real failure.
        top = f.edText->Items()->Count() ? f.edText->Items()->Strings(0) : "";
        direction = f.rgDirection->ItemIndex();
        f.btCancel->Click();
    });
    // `o` now holds sopBackward but not sopSetParams, so it cannot be what sets the direction
    // group to 0.
    EXPECT_FALSE(SearchDialog(text, o));
    EXPECT_EQ(top, "kept text");
    EXPECT_EQ(direction, 0);
}

TEST_F(TSearchDialogTest, ExRoutinesKeepSettingsUnderTheCallersPath) {
    Answer([](TfrmSearch& f) {
        f.edText->SetText("alpha");
        f.cbOptions->SetValue(1);
        f.btOk->Click();
    });
    AnsiString text;
    TSearchOptions o;
    ASSERT_TRUE(SearchDialogEx(text, o, "Host\\Search"));
    EXPECT_EQ(o, (TSearchOptions{sopWholeWord}));
    {
        TRegistry reg;
        // False means that a missing key is not created, so the assertion really tests that the Ex
        // call has saved. The caller's path sits under SoftWare, followed by the form's name.
        ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Host\\Search\\frmSearch\\StoredProps", false));
        EXPECT_EQ(reg.ReadString("cbOptions.Value"), "1");
    }
    // The plain dialog changes its state in memory; the Ex path gives its own back.
    Answer([](TfrmSearch& f) {
        f.edText->SetText("beta");
        f.cbOptions->SetValue(2);
        f.btOk->Click();
    });
    // Leaves "beta" and the case-sensitive box in the form's controls, which the next Ex call has
    // to replace with "alpha" and 1.
    ASSERT_TRUE(SearchDialog(text, o));
    // The Ex call lends the form saver another path for its duration; afterwards the plain path
    // must be back, or the plain dialog would save under the caller's key.
    EXPECT_EQ(SearchForm()->FormSaver->RegPathValue(), "Zelvan\\Tarvel\\FindText");
    Integer seenChecks = -1;
    AnsiString seenTop;
    Answer([&](TfrmSearch& f) {
        seenChecks = f.cbOptions->Value();
        seenTop = f.edText->Items()->Strings(0);
        f.btCancel->Click();
    });
    EXPECT_FALSE(SearchDialogEx(text, o, "Host\\Search"));
    EXPECT_EQ(seenChecks, 1);
    EXPECT_EQ(seenTop, "alpha");
    // The path is given back after a cancelled Ex call too.
    EXPECT_EQ(SearchForm()->FormSaver->RegPathValue(), "Zelvan\\Tarvel\\FindText");
}

}  // namespace
