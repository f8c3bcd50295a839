// Rich texts: the RTF writer's exact output, round trips of awkward texts, malformed input,
// run lists with placeholders, the rich-text builder, and rich drawing on screen and printer.
// Every test ends with every font reference given back to the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "controls/ExtPrint.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/Printers.h"
#include "platform/rtl/CodePage.h"

namespace {

// One more cache reference of a cached font.
HFONT AddFontRefForTest(HFONT h) {
    // An equal LOGFONT yields the same cached handle, so the result compares equal to h but counts
    // as a separate reference. It has to go back through DeleteFontHandle or through a run list
    // freed with its fonts.
    LOGFONT lf{};
    GetObject(h, sizeof lf, &lf);
    return InitFontHandle(lf);
}

// The font cache is shared by the whole process, so each test runs between two calls of
// DoneFontResource and owns one reference, base. A test that forgets a reference fails in
// TearDown, not at the line that took it.
struct TRichTest : ::testing::Test {
    HFONT base = nullptr;
    void SetUp() override {
        DoneFontResource();
        base = InitFontHandle(Log("Arial", -11));
    }
    void TearDown() override {
        DeleteFontHandle(base);
        // The count is read after base is released and before the cache is dropped; in any other
        // order it would either include base or have nothing left to show. FontResource may be
        // null, hence the first half of the condition.
        EXPECT_TRUE(!FontResource || FontResource->Count() == 0)
            << "a font reference was not given back";
        DoneFontResource();
    }
    static LOGFONT Log(const char* face, LONG height, LONG weight = FW_NORMAL) {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = RUSSIAN_CHARSET;
        lf.lfOutPrecision = 5;
        // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a long
        // face name is cut but still ends with a NUL.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        return lf;
    }
    static LOGFONT LogOf(HFONT h) {
        LOGFONT lf{};
        GetObject(h, sizeof lf, &lf);
        return lf;
    }
    // Lends base without taking a reference. A caller that puts another font into the result has
    // to release that one itself, as the bold case of the writer test does.
    TRichState Defaults() const {
        TRichState d;
        d.Flags = rsFont | rsColor;
        d.Font = base;
        d.Color = RGB(0, 0, 0);
        return d;
    }
    // Reads RTF with the base font; answers the text and gives State's reference back.
    AnsiString Read(const AnsiString& rtf, TRichInfo*& info, TRichState* out = nullptr) {
        TRichState st;
        st.Font = base;
        AnsiString text = RichToText(rtf, st, info, false);
        // Copied before the release below, so the caller's Font is good for comparing but holds no
        // reference. Comparing it with base works because the fixture keeps base alive.
        if (out) *out = st;
        // Without rsFont the state holds just the borrowed base, and releasing that would take
        // away the fixture's own reference.
        if (st.Flags & rsFont) DeleteFontHandle(st.Font);
        return text;
    }
};

// The header expected for Defaults(): one font and one colour, both with index 0. The bodies below
// therefore need no \cf switch.
const char kHead[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil \\fcharset204 "
    "Arial;}}{\\colortbl\\red0\\green0\\blue0;}"
    "\\deflang1033\\pard\\plain";

// RTF gives font sizes in half-points. A height of -11 at 96 dpi is 11 * 72 / 96 = 8.25 points, or
// 16.5 half-points, written as \fs17; the bold font's -13 is 9.75 points, or 19.5, written as
// \fs20.
TEST_F(TRichTest, WriterOutputIsExact) {
    struct Row {
        const char* name;
        AnsiString text;
        std::string body;
    } rows[] = {
        {"one font, one colour", "abc", "\\f0\\fs17 abc"},
        {"line breaks", "a\r\nb", "\\f0\\fs17 a\\par b"},
        {"a lone LF separates like a blank", "a\nb", "\\f0\\fs17 a b"},
        {"escapes for backslash, braces and the placeholder mark", "x{y}\\z^",
         "\\f0\\fs17 x\\{y\\}\\\\z\\^"},
        {"8-bit letters as they are", "Счёт"_a, "\\f0\\fs17 " + "Счёт"_a},
        {"NUL dropped", AnsiString("a\0b", 3), "\\f0\\fs17 ab"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TextToRich(r.text, Defaults(), nullptr), kHead + r.body + "\\par }") << r.name;
    // An empty text gives an empty string, without even a header.
    EXPECT_EQ(TextToRich("", Defaults(), nullptr), "");

    // A bold base font: the style differs from the plain start.
    TRichState bold = Defaults();
    // This reference belongs to the test and not to the fixture, so it is released after the
    // comparison.
    bold.Font = InitFontHandle(Log("Arial", -13, FW_BOLD));
    bold.Color = RGB(255, 0, 0);
    EXPECT_EQ(TextToRich("x", bold, nullptr),
              "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil \\fcharset204 "
              "Arial;}}{\\colortbl\\red255\\green0\\blue0;}"
              "\\deflang1033\\pard\\plain\\plain\\f0\\fs20\\b x\\par }");
    DeleteFontHandle(bold.Font);
}

TEST_F(TRichTest, AwkwardTextsRoundTrip) {
    AnsiString all;
    // Leaves 253 bytes. NUL is left out because the writer drops it, and CR and LF because a lone
    // line feed would come back as a blank.
    for (int c = 1; c < 256; ++c)
        if (c != '\r' && c != '\n') all += char(c);
    AnsiString longText;
    while (longText.size() < 200000) longText += "Строка {1} \\ ^ 123 \r\n"_a;
    struct Row {
        const char* name;
        AnsiString text;
    } rows[] = {
        {"braces", "{}{{}}}"},
        {"backslashes", "\\\\ \\par \\b"},
        {"RTF inside the text", "{\\rtf1 hello}"},
        {"placeholder marks", "^a^^"},
        {"1251 letters", "Съешь же ещё этих мягких французских булок № 5 — «итог»"_a},
        {"digits after a switch", "123"},
        {"leading and double blanks", "  a  b  "},
        {"line breaks", "a\r\nb\r\n\r\nc\r\n"},
        {"every byte but the line ends", all},
        {"very long", longText},
    };
    // The blank that ends a control word is not text. That is what keeps "123" from being read as
    // part of \fs17 and lets the leading blanks of "  a  b  " survive: the writer adds one blank
    // of its own and the reader takes just that one away.
    for (const Row& r : rows) {
        AnsiString rtf = TextToRich(r.text, Defaults(), nullptr);
        TRichInfo* info = nullptr;
        TRichState st;
        EXPECT_EQ(Read(rtf, info, &st), r.text) << r.name;
        EXPECT_EQ(info, nullptr) << r.name << ": a uniform text needs no runs";
        EXPECT_EQ(st.Flags, rsFont | rsColor) << r.name;
        EXPECT_EQ(st.Font, base) << r.name << ": the same logical font, so the same cached handle";
        EXPECT_EQ(st.Color, RGB(0, 0, 0)) << r.name;
        // Does nothing useful while the expectation above holds; if runs do appear, it gives their
        // fonts back so that TearDown does not report a second failure.
        FreeRichInfo(info, true);
    }
    TRichInfo* info = nullptr;
    EXPECT_EQ(Read("", info), "");
}

TEST_F(TRichTest, MalformedInputComesBackAsPlainText) {
    // The row with a NUL passes its length, 8, because a plain literal would end at the NUL and
    // lose the rest of the group.
    struct Row {
        const char* name;
        AnsiString rtf;
        AnsiString text;  // the input itself when it is malformed
    } rows[] = {
        {"not a group", "plain {text}", "plain {text}"},
        {"the outermost group may end with the input", "{\\rtf1 abc", "abc"},
        {"blanks after the group", "{abc} \r\n", "abc"},
        {"a nested group left open", "{{abc", "{{abc"},
        {"a group closed twice", "{abc}}", "{abc}}"},
        {"text after the group", "{abc}x", "{abc}x"},
        {"a backslash at the end", "{abc\\", "{abc\\"},
        {"a cut hexadecimal character", "{\\'4", "{\\'4"},
        {"a bad hexadecimal character", "{\\'zz}", "{\\'zz}"},
        {"an open font table", "{\\fonttbl{\\f0 Arial;}", "{\\fonttbl{\\f0 Arial;}"},
        {"an open font entry", "{\\fonttbl{\\f0 Ari", "{\\fonttbl{\\f0 Ari"},
        {"an open colour table", "{\\colortbl\\red255;", "{\\colortbl\\red255;"},
        {"hexadecimal characters", "{\\'e9t\\'E9 x}", "\xE9t\xE9 x"},
        {"control symbols", "{a\\\\b\\{c\\}\\^}", "a\\b{c}^"},
        {"huge and negative parameters", "{\\fs99999999999999\\b\\fs-5 x}", "x"},
        {"unknown words and destinations", "{\\*\\generator hidden;\\unknown7 t}", "hidden;t"},
        {"raw line ends and NUL are ignored", AnsiString("{a\r\nb\0c}", 8), "abc"},
    };
    for (const Row& r : rows) {
        TRichInfo* info = nullptr;
        TRichState st;
        EXPECT_EQ(Read(r.rtf, info, &st), r.text) << r.name;
        // Equal strings mark the malformed rows. For those the reader must leave no trace: no runs
        // and no flags, and so no font reference for anyone to release.
        if (r.text == r.rtf) {
            EXPECT_EQ(info, nullptr) << r.name;
            EXPECT_EQ(st.Flags, 0) << r.name;
        }
        FreeRichInfo(info, true);
    }
}

TEST_F(TRichTest, UniformAndMixedFormats) {
    TRichInfo* info = nullptr;
    TRichState st;
    // The font in the state is an input here: it is what the text has until a switch changes it.
    st.Font = base;
    AnsiString text =
        RichToText("{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\\f0\\fs20\\b Всё жирное}"_a,
                   st, info, true);
    EXPECT_EQ(text, "Всё жирное"_a);
    // One format for the whole text needs no list; the state alone carries it. With no colour
    // switch in the input, rsColor stays unset.
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(st.Flags, rsFont);
    LOGFONT lf = LogOf(st.Font);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // \fs20 is 10 points, and 10 * 96 / 72 = 13.3 pixels, so the height becomes -13.
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfEscapement, 900) << "read for vertical text";
    // Reading also leaves the font's values in the shared CheckCurrentValues, which outlives the
    // call.
    EXPECT_EQ(CheckCurrentValues.Font.lfWeight, FW_BOLD);
    DeleteFontHandle(st.Font);

    // Text before the first switch keeps the base font in a run of its own, so that the
    // bold run covers what it was written for.
    st = TRichState{};
    // The state was reset above because its old font has just been released and its flags describe
    // the previous text.
    st.Font = base;
    // The blank after \b ends the control word, so the text is "abc": one character in the base
    // font and two in bold.
    text = RichToText("{a\\b bc}", st, info, false);
    EXPECT_EQ(text, "abc");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->Next, nullptr);
    EXPECT_EQ(info->Token, rtFont);
    EXPECT_EQ(reinterpret_cast<HFONT>(info->Value), base);
    EXPECT_EQ(info->Count, 1);
    EXPECT_EQ(info->Next->Token, rtFont);
    EXPECT_EQ(LogOf(reinterpret_cast<HFONT>(info->Next->Value)).lfWeight, FW_BOLD);
    EXPECT_EQ(info->Next->Count, 2);
    EXPECT_EQ(info->Next->Next, nullptr);
    EXPECT_EQ(st.Font, base) << "the first font run's font";
    // The state's reference is separate from the one in the first run. Giving it back leaves the
    // run's font valid.
    DeleteFontHandle(st.Font);

    // Rotating the runs swaps each font for its turned twin.
    HFONT bold = reinterpret_cast<HFONT>(info->Next->Value);
    // The old bold handle was noted above without taking a reference, so the run holds the only
    // one. Once the run moves to the turned font, GDI no longer knows the old handle and
    // GetObjectType answers 0. The base font cannot be checked this way, because the fixture still
    // holds it.
    UpdateRichInfo(info, true);
    EXPECT_EQ(LogOf(reinterpret_cast<HFONT>(info->Value)).lfEscapement, 900);
    EXPECT_EQ(LogOf(reinterpret_cast<HFONT>(info->Next->Value)).lfEscapement, 900);
    EXPECT_EQ(GetObjectType(bold), 0u) << "the unturned bold font lost its only reference";
    // Takes the pointer by reference and sets it to null, so the variable can be used for another
    // reading.
    FreeRichInfo(info, true);
    EXPECT_EQ(info, nullptr);
}

// Flattens a run list so that whole lists compare with one EXPECT_EQ. Font runs are compared by
// handle, which works because equal logical fonts share one cached handle. No references are
// taken, so the tuples must not be used as fonts after the list is freed.
std::vector<std::tuple<TRichToken, intptr_t, Integer>> Runs(const TRichInfo* r) {
    std::vector<std::tuple<TRichToken, intptr_t, Integer>> out;
    for (; r; r = r->Next) out.emplace_back(r->Token, r->Value, r->Count);
    return out;
}

TEST_F(TRichTest, BuilderRunsAndTheirRoundTrip) {
    TRichTextConvertor c;
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.LogFont().lfHeight, -11);
    EXPECT_EQ(c.LogFont().lfCharSet, RUSSIAN_CHARSET);
    EXPECT_EQ(c.GetStream()->Size(), 0);
    c.Add("Сумма"_a);
    c.Add(": ");
    // An empty piece must neither add a run nor change a count.
    c.Add("");
    ASSERT_EQ(Runs(c.First()).size(), 2u) << "unchanged pieces extend the font run";
    // Setting a style or a colour adds no run by itself; the next Add does. Its characters are
    // counted in the last run it adds, so a colour run followed by a font run has a count of 0.
    c.SetStyle({fsBold});
    c.SetColor(clRed);
    c.Add("100");
    c.SetStyle({});
    c.Add(" руб."_a);
    c.SetColor(clBlue);
    c.Add("!");
    // Both handles are borrowed from the builder's runs and stay valid as long as the builder
    // keeps them.
    const HFONT normal = reinterpret_cast<HFONT>(c.First()->Next->Value);
    const HFONT boldFont = reinterpret_cast<HFONT>(c.First()->Next->Next->Next->Value);
    // The counts add up to the text: 7 for "Сумма: ", 3 for "100", 5 for " руб." and 1 for "!", 16
    // in all. " руб." gets no colour run because red still holds, and "!" gets no font run because
    // the font stays. Colours are 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue.
    auto expected =
        std::vector<std::tuple<TRichToken, intptr_t, Integer>>{{rtColor, 0, 0},
                                                               {rtFont, intptr_t(normal), 7},
                                                               {rtColor, 0x0000FF, 0},
                                                               {rtFont, intptr_t(boldFont), 3},
                                                               {rtFont, intptr_t(normal), 5},
                                                               {rtColor, 0xFF0000, 1}};
    EXPECT_EQ(Runs(c.First()), expected);
    EXPECT_EQ(c.Text(), "Сумма: 100 руб.!"_a);
    EXPECT_EQ(LogOf(boldFont).lfWeight, FW_BOLD);

    TStream* s = c.GetStream();
    AnsiString rtf = static_cast<TStringStream*>(s)->DataString();
    // Of the two blanks after the second \fs17, the first ends the control word and the second is
    // the start of " руб.".
    EXPECT_NE(rtf.find("\\cf1\\plain\\cf1\\f1\\fs17\\b 100\\plain\\plain\\f0\\fs17  " +
                       "руб.\\cf2 !\\par }"_a),
              std::string::npos)
        << rtf;
    // The order of the table gives the indexes used above: black 0, red 1, blue 2.
    EXPECT_NE(
        rtf.find(
            "{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"),
        std::string::npos);

    TRichInfo* info = nullptr;
    TRichState st;
    // Reading starts from the builder's own base font, so that the runs read back carry the same
    // cached handles and can be compared with the expected ones directly.
    st.Font = c.Defaults().Font;
    EXPECT_EQ(RichToText(rtf, st, info, false), c.Text());
    EXPECT_EQ(Runs(info), expected) << "the runs read back are the runs written";
    EXPECT_EQ(st.Flags, rsFont | rsColor);
    DeleteFontHandle(st.Font);
    FreeRichInfo(info, true);
}

TEST_F(TRichTest, BuilderJoinsOthers) {
    TRichTextConvertor a, empty, b;
    a.Add("one");
    // A copy by value, since the builder's own list may change in the calls that follow.
    auto before = Runs(a.First());
    a.AddConvertor(&empty);
    a.AddConvertor(nullptr);
    EXPECT_EQ(Runs(a.First()), before) << "an empty builder changes nothing";
    EXPECT_EQ(a.Text(), "one");

    b.SetStyle({fsItalic});
    b.Add("two");
    // Borrowed from b, whose Reset below gives b's reference away; the handle stays alive after
    // that only through the copy in a.
    HFONT italic = reinterpret_cast<HFONT>(b.First()->Next->Value);
    a.AddConvertor(&b);
    a.Add("three");  // starts fresh runs
    EXPECT_EQ(a.Text(), "onetwothree");
    auto runs = Runs(a.First());
    // Two runs, a colour and a font, for each of "one", "two" and "three". Index 3 is thus the
    // italic font taken from b, and index 5 the font run of "three" with its 5 characters.
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(std::get<1>(runs[3]), intptr_t(italic));
    EXPECT_EQ(std::get<0>(runs[4]), rtColor) << "the next piece sets its colour again";
    EXPECT_EQ(std::get<2>(runs[5]), 5);
    b.Reset();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(GetObjectType(italic), OBJ_FONT) << "the copy holds its own reference";

    // c starts out empty, so joining a also hands over the base font; a builder that already has
    // text is covered by the case above.
    TRichTextConvertor c;
    c.AddConvertor(&a);
    EXPECT_EQ(c.Defaults().Font, a.Defaults().Font) << "an empty builder takes the other's base";
    TRichInfo* info = nullptr;
    EXPECT_EQ(Read(static_cast<TStringStream*>(c.GetStream())->DataString(), info), "onetwothree");
    FreeRichInfo(info, true);
}

TEST_F(TRichTest, PlaceholdersAreFilledInOrder) {
    TRichInfo* info = nullptr;
    TRichState st;
    st.Font = base;
    AnsiString text = RichToText("{\\rtf1 Итого: ^ руб. ^}"_a, st, info, false);
    // Each ^ leaves the text and becomes a run that counts the characters after it up to the next
    // placeholder. The 13 characters split into 7 before the first mark, 6 for " руб. " and 0
    // after the last.
    EXPECT_EQ(text, "Итого:  руб. "_a);
    EXPECT_TRUE(st.Flags & rsInplace);
    auto runs = Runs(info);
    ASSERT_EQ(runs.size(), 3u);  // the base font's run, then the two placeholders
    EXPECT_EQ(runs[1], std::make_tuple(rtInplace, intptr_t(0), Integer(6)));
    EXPECT_EQ(runs[2], std::make_tuple(rtInplace, intptr_t(0), Integer(0)))
        << "a placeholder at the end is kept";

    TStringList values;
    values.Add("100");
    values.Add("коп."_a);
    // Each value goes in at the start of its run, and Value keeps its length: "100" makes 3 with a
    // count of 3 + 6 = 9, and "коп." makes 4 with a count of 4 + 0 = 4. The stored length tells a
    // later call how much old text to replace.
    SetInplaceText(info, text, &values);
    EXPECT_EQ(text, "Итого: 100 руб. коп."_a);
    EXPECT_EQ(Runs(info)[1], std::make_tuple(rtInplace, intptr_t(3), Integer(9)));
    EXPECT_EQ(Runs(info)[2], std::make_tuple(rtInplace, intptr_t(4), Integer(4)));
    // Filling again replaces the old values; missing strings leave empty placeholders.
    values.Delete(1);
    values.Put(0, "7");
    SetInplaceText(info, text, &values);
    EXPECT_EQ(text, "Итого: 7 руб. "_a);
    // A null list differs from a list that is too short: it leaves the text and its values as they
    // are, while a missing string empties its placeholder.
    SetInplaceText(info, text, nullptr);
    EXPECT_EQ(text, "Итого: 7 руб. "_a);

    // The writer marks the placeholders again without their values.
    values.Put(0, "12");
    values.Add("34");
    SetInplaceText(info, text, &values);
    // The runs must match the filled text here, since the writer relies on the stored lengths to
    // leave "12" and "34" out and put ^ in their place.
    AnsiString rtf = TextToRich(text, Defaults(), info);
    TRichInfo* again = nullptr;
    EXPECT_EQ(Read(rtf, again), "Итого:  руб. "_a);
    EXPECT_EQ(Runs(again).size(), 4u);  // colour and font of the header, two placeholders
    FreeRichInfo(again, true);
    DeleteFontHandle(st.Font);
    FreeRichInfo(info, true);
}

TEST_F(TRichTest, RunListBasics) {
    TRichInfo* a = AddRichItem(nullptr, rtColor, 5, 0);
    TRichInfo* c = AddRichItem(a, rtInplace, 0, 2);
    // Added after c but also behind a, so it lands between the two. The list takes over the
    // reference made here, which is why the test never releases this font itself.
    TRichInfo* b = AddRichItem(a, rtFont, intptr_t(InitFontHandle(Log("Arial", -20))), 1);
    EXPECT_EQ(a->Next, b) << "linked right after its predecessor";
    EXPECT_EQ(b->Next, c);
    EXPECT_EQ(c->Next, nullptr);
    // The fixture's base font and the one of -20.
    EXPECT_EQ(FontResource->Count(), 2);
    FreeRichInfo(a, true);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(FontResource->Count(), 1) << "the run's font reference went back";
}

// ---- Rich drawing ----

struct TRichDrawTest : TRichTest {
    // These initialisers run in the order of declaration, so dc and bmp have to stand before
    // oldBmp. The font waits for SetUp because base does not exist until the parent's SetUp has
    // made it.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(300, 200, 1, 32, nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HGDIOBJ oldFont = nullptr;
    void SetUp() override {
        TRichTest::SetUp();
        oldFont = SelectObject(dc, base);
        // The draw log is shared by the process; clearing it last keeps earlier drawing out of the
        // records a test counts.
        ClearDrawLog();
    }
    void TearDown() override {
        // The font and the bitmap have to leave the DC before they are deleted, because GDI
        // objects should not be deleted while selected. For the same reason the parent's TearDown,
        // which releases base, comes last.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBmp);
        DeleteObject(bmp);
        DeleteDC(dc);
        TRichTest::TearDown();
    }
    // Measures with the given font and puts the previous one back, so that measuring does not
    // disturb the check that drawing restores the DC's font.
    static SIZE Extent(HDC d, HFONT f, const AnsiString& s) {
        HGDIOBJ o = SelectObject(d, f);
        SIZE z{};
        GetTextExtentPoint32(d, s.data(), int(s.size()), &z);
        SelectObject(d, o);
        return z;
    }
};

TEST_F(TRichDrawTest, MixedFontsShareABaseline) {
    HFONT big = InitFontHandle(Log("Arial", -26));
    TRichInfo* info = AddRichItem(nullptr, rtColor, RGB(0, 0, 255), 0);
    // The list gives back each font it holds when it is freed, so it gets an extra reference to
    // base; otherwise it would take the fixture's own. The reference to big passes to the list as
    // it is.
    TRichInfo* f1 = AddRichItem(info, rtFont, intptr_t(AddFontRefForTest(base)), 2);
    AddRichItem(f1, rtFont, intptr_t(big), 2);
    const SIZE small = Extent(dc, base, "ab"), large = Extent(dc, big, "CD");
    const SIZE smallLine = Extent(dc, base, "ab\r\n");
    RECT r{10, 10, 290, 190};
    SIZE s = WriteRichText(dc, r, "abCD", {}, alHorzLeft, alVertTop, info);
    auto texts = DrawLogOf(TDrawKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text, "ab");
    EXPECT_EQ(texts[0].FontHeight, -11);
    EXPECT_EQ(texts[0].Color, RGB(0, 0, 255));
    // The smaller text moves down by 8/10 of the difference in height. With heights of 30 and 14,
    // for example, that is 16 * 8 / 10 = 12.8, which MulDiv rounds to 13. The larger font stays at
    // the top of the line.
    EXPECT_EQ(texts[0].Points[0], (POINT{10, 10 + MulDiv(large.cy - small.cy, 8, 10)}))
        << "lowered to the baseline";
    EXPECT_EQ(texts[1].Text, "CD");
    EXPECT_EQ(texts[1].FontHeight, -26);
    EXPECT_EQ(texts[1].Points[0], (POINT{10 + small.cx, 10}));
    // The size answered is one pixel more than the text in both directions.
    EXPECT_EQ(s, (SIZE{small.cx + large.cx + 1, large.cy + 1}));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), base) << "the DC's font comes back";

    // Lines have their own heights: a small line, then a large one.
    ClearDrawLog();
    // The count of 4 covers "ab" and its CR and LF: line ends belong to the runs too, and with a
    // count of 2 the large font would start at the line break.
    TRichInfo* two = AddRichItem(nullptr, rtFont, intptr_t(AddFontRefForTest(base)), 4);
    AddRichItem(two, rtFont, intptr_t(AddFontRefForTest(big)), 2);
    s = WriteRichText(dc, r, "ab\r\nCD", {}, alHorzLeft, alVertTop, two);
    texts = DrawLogOf(TDrawKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The second line starts below the small line's height and not below the large one's, so a
    // line is as high as its own fonts need.
    EXPECT_EQ(texts[1].Points[0], (POINT{10, 10 + smallLine.cy}));
    EXPECT_EQ(s.cy, smallLine.cy + large.cy + 1);
    FreeRichInfo(two, true);
    FreeRichInfo(info, true);
}

TEST_F(TRichDrawTest, PrintedWithScaledFonts) {
    // The list of printed documents is shared, and the test expects exactly one entry in it. It is
    // cleared again at the end for the tests that follow.
    ClearPrintedDocuments();
    TRichInfo* info = AddRichItem(nullptr, rtFont, intptr_t(AddFontRefForTest(base)), 3);
    TPrinter printer;
    printer.BeginDoc();
    HDC pdc = printer.Canvas()->Handle();
    // Taken before printing, as the enlarged fonts come from the same cache; an equal count
    // afterwards shows that none of them stayed there.
    const Integer cached = FontResource->Count();
    SIZE s = PrintRichText(dc, pdc, RECT{0, 0, 2000, 2000}, "abc", {}, alHorzLeft, alVertTop, info);
    EXPECT_EQ(FontResource->Count(), cached) << "the scaled copies are released";
    printer.EndDoc();
    ASSERT_EQ(PrintedDocuments().size(), 1u);
    std::vector<TDrawRecord> texts;
    // The printed page keeps its own records, so the text is looked up there and not in the draw
    // log of the screen.
    for (const TDrawRecord& rec : PrintedDocuments()[0].Pages[0].Records)
        if (rec.Kind == TDrawKind::Text) texts.push_back(rec);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, "abc");
    EXPECT_EQ(texts[0].FontHeight, -34) << "-11 at 300 / 96";
    int w = 0;
    // The printed width is built letter by letter from the screen widths, each multiplied by 300 /
    // 96 = 3.125 and cut to a whole number. A letter 6 pixels wide gives 18.75, so 18. Scaling the
    // sum of the widths in one step could give a different result.
    for (char ch : std::string("abc")) w += int(Extent(dc, base, AnsiString(1, ch)).cx * 3.125);
    EXPECT_EQ(s.cx, w + 3);
    FreeRichInfo(info, true);
    ClearPrintedDocuments();
}

}  // namespace
