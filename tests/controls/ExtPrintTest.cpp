// The font records, logical fonts, the reference-counted font cache with print runs, the
// settings read from "Morvane.ini" and the character-cell text device.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <memory>

#include "controls/ExtPrint.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// The cache starts and ends each test empty.
struct TFontCacheTest : ::testing::Test {
    // FontResource and FontLockCount are globals shared by the whole test program, so entries left
    // by an earlier test would change the counts checked here.
    void SetUp() override { DoneFontResource(); }
    // A failed ASSERT can leave a print run open. The runs are closed first, so the lock count is
    // back at zero before the cache is dropped and the next test starts.
    void TearDown() override {
        while (FontLockCount > 0) EndPrint();
        DoneFontResource();
    }
    // Needs an existing FontResource and an index below its Count; the loop in Refs checks both
    // before it calls this.
    static TFontResourceItem* Entry(Integer i) {
        return static_cast<TFontResourceItem*>(FontResource->Get(i));
    }
    // Looks the handle up by value among the cache entries. The answer -1 means not cached, which
    // differs from 0, an entry that is kept without references during a print run.
    static Integer Refs(HFONT h) {
        for (Integer i = 0; FontResource && i < FontResource->Count(); ++i)
            if (Entry(i)->Handle == h) return Entry(i)->RefCount;
        return -1;
    }
    static LOGFONT Log(const char* face, LONG height, LONG weight = FW_NORMAL) {
        // Zero filling matters twice: the cache compares the whole record, and the copy of at most
        // LF_FACESIZE - 1 characters relies on the last byte already being the terminator.
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = RUSSIAN_CHARSET;
        // The same value that FontToLogFont puts in this field.
        lf.lfOutPrecision = 5;
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        return lf;
    }
};

TEST(ExtPrintFontData, RecordLayoutIsTheStoredOne) {
    // The name field takes 32 bytes, one length byte and up to 31 characters, which is why Size
    // starts at 32. Pitch, style and charset take one byte each from 36 on, and byte 39 pads so
    // that Color is aligned at 40.
    EXPECT_EQ(offsetof(TFontData, Name), 0u);
    EXPECT_EQ(offsetof(TFontData, Size), 32u);
    EXPECT_EQ(offsetof(TFontData, Pitch), 36u);
    EXPECT_EQ(offsetof(TFontData, Style), 37u);
    EXPECT_EQ(offsetof(TFontData, Charset), 38u);
    EXPECT_EQ(offsetof(TFontData, Color), 40u);

    TFont f;
    f.SetName("Courier New");
    f.SetSize(12);
    f.SetStyle({fsBold, fsUnderline});
    f.SetPitch(fpFixed);
    f.SetCharset(RUSSIAN_CHARSET);
    f.SetColor(clRed);
    TFontData d;
    // The fill makes any byte that DataFromFont leaves unwritten show up as 0xAB, so the zero
    // checks on the name's rest and on the padding byte 39 mean something.
    std::memset(&d, 0xAB, sizeof d);
    DataFromFont(d, &f);
    const auto* b = reinterpret_cast<const unsigned char*>(&d);
    EXPECT_EQ(b[0], 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 1), 11), "Courier New");
    EXPECT_EQ(b[12], 0) << "the name's rest is cleared";
    EXPECT_EQ(d.Size, 12);
    EXPECT_EQ(b[36], 2);      // fpFixed
    // The style set is stored as a bit mask, one bit per style: bold gives 1 and underline gives
    // 4, together 5.
    EXPECT_EQ(b[37], 1 | 4);  // bold, underline
    EXPECT_EQ(b[38], 204);
    EXPECT_EQ(b[39], 0);
    EXPECT_EQ(d.Color, clRed);

    // FontFromData creates a font when it is handed a null pointer and returns it through that
    // argument; the caller then owns it, hence the unique_ptr below.
    TFont* back = nullptr;
    FontFromData(back, d);
    ASSERT_NE(back, nullptr);
    std::unique_ptr<TFont> own(back);
    EXPECT_EQ(back->Name(), "Courier New");
    EXPECT_EQ(back->Size(), 12);
    EXPECT_EQ(back->Style(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(back->Pitch(), fpFixed);
    EXPECT_EQ(back->Charset(), RUSSIAN_CHARSET);
    EXPECT_EQ(back->Color(), clRed);

    // A name of more than 31 characters is cut.
    f.SetName(std::string(40, 'N'));
    DataFromFont(d, &f);
    EXPECT_EQ(d.GetName(), std::string(31, 'N'));
    // A stored record whose length byte is too large is read within its field.
    d.Name[0] = 200;
    // The length byte now claims 200 characters, but the field has room for 31, so GetName stops
    // there instead of running into Size and the fields after it.
    EXPECT_EQ(d.GetName(), std::string(31, 'N'));
}

TEST(ExtPrintFontData, FontListsFindOrAppend) {
    TList list;
    TFont a, b;
    b.SetStyle({fsItalic});
    // Calls with a missing font or list append nothing, so the first real font still gets index 0.
    EXPECT_EQ(PutIndexFont(nullptr, &list), -1);
    EXPECT_EQ(PutIndexFont(&a, nullptr), -1);
    EXPECT_EQ(PutIndexFont(&a, &list), 0);
    EXPECT_EQ(PutIndexFont(&b, &list), 1);
    EXPECT_EQ(PutIndexFont(&a, &list), 0) << "an equal font is found, not appended";
    TFont c;
    c.SetName(a.Name() + " ");  // the name compares exactly
    EXPECT_EQ(PutIndexFont(&c, &list), 2);
    EXPECT_EQ(list.Count(), 3);
    // Puts a null pointer at index 3 and raises the count to 4. The rows below use 3 for the nil
    // entry and 4 for the first index past the end.
    list.Add(nullptr);

    struct Row {
        const char* name;
        bool font, list;
        Integer index;
        bool ok;
    } rows[] = {
        {"nil font", false, true, 0, false}, {"nil list", true, false, 0, false},
        {"negative", true, true, -1, false}, {"at count", true, true, 4, false},
        {"nil entry", true, true, 3, false}, {"italic entry", true, true, 1, true},
    };
    for (const Row& r : rows) {
        TFont target;
        EXPECT_EQ(SetIndexFont(r.font ? &target : nullptr, r.list ? &list : nullptr, r.index), r.ok)
            << r.name;
        // The only italic record sits at index 1, so an italic target proves that the record was
        // applied, and a plain one that a refused call left the style alone.
        EXPECT_EQ(target.Style().Contains(fsItalic), r.ok) << r.name;
    }
    // The list holds bare pointers to records that PutIndexFont allocated, so they are freed here
    // by hand. Deleting the null entry does nothing.
    for (Integer i = 0; i < list.Count(); ++i) delete static_cast<TFontData*>(list[i]);
}

TEST(ExtPrintFontData, FaceNamesOfTheScreen) {
    TStringList names;
    names.Add("kept");
    SetFontList(&names);
    EXPECT_EQ(names[0], "kept");
    // The screen's names are added behind what the list already holds, so a found face has index 1
    // or higher. The check needs DejaVu Sans to be installed.
    EXPECT_GE(names.IndexOf("DejaVu Sans"), 1);
}

TEST(ExtPrintLogFont, FontToLogFontAndBack) {
    struct Row {
        const char* name;
        Integer size, ppi;
        TFontStyles style;
        TFontPitch pitch;
        LONG height, weight;
        BYTE pitchByte;
    } rows[] = {
        {"10 pt at 96 dpi", 10, 96, {}, fpDefault, -13, 400, DEFAULT_PITCH},
        {"8 pt at 96 dpi", 8, 96, {fsBold}, fpVariable, -11, 700, VARIABLE_PITCH},
        {"10 pt at 300 dpi", 10, 300, {fsItalic}, fpFixed, -42, 400, FIXED_PITCH},
        {"no resolution: the font's height", 10, 0, {}, fpDefault, -13, 400, DEFAULT_PITCH},
    };
    for (const Row& r : rows) {
        TFont f;
        f.SetName("Arial");
        f.SetSize(r.size);
        f.SetStyle(r.style);
        f.SetPitch(r.pitch);
        f.SetCharset(RUSSIAN_CHARSET);
        LOGFONT lf = FontToLogFont(&f, r.ppi);
        // The height is size * ppi / 72, rounded and negated: 10 * 96 / 72 = 13.33 gives -13, 8 *
        // 96 / 72 = 10.67 gives -11, and 10 * 300 / 72 = 41.67 gives -42. A resolution of 0 takes
        // the height the font already has.
        EXPECT_EQ(lf.lfHeight, r.height) << r.name;
        EXPECT_EQ(lf.lfWeight, r.weight) << r.name;
        EXPECT_EQ(lf.lfItalic, r.style.Contains(fsItalic) ? 1 : 0) << r.name;
        EXPECT_EQ(lf.lfPitchAndFamily, r.pitchByte) << r.name;
        EXPECT_EQ(lf.lfCharSet, RUSSIAN_CHARSET) << r.name;
        EXPECT_EQ(lf.lfOutPrecision, 5) << r.name;
        EXPECT_EQ(lf.lfEscapement, 0) << r.name;
        EXPECT_STREQ(lf.lfFaceName, "Arial") << r.name;
        // Bytes behind the name must be zero, because the cache compares the whole record and
        // leftovers would make equal fonts look different.
        for (int i = 5; i < LF_FACESIZE; ++i) ASSERT_EQ(lf.lfFaceName[i], 0) << r.name;

        // The way back rounds too and still meets the old size: 42 * 72 / 300 = 10.08 gives 10,
        // and 11 * 72 / 96 = 8.25 gives 8. The caller owns the returned font.
        std::unique_ptr<TFont> back(LogFontToFont(lf, r.ppi));
        EXPECT_EQ(back->Size(), r.size) << r.name;
        EXPECT_EQ(back->Style(), r.style) << r.name;
        EXPECT_EQ(back->Pitch(), r.pitch) << r.name;
        EXPECT_EQ(back->Name(), "Arial") << r.name;
    }
    // Flags other than exactly 1 are not styles; the low four bits carry the pitch.
    LOGFONT odd{};
    odd.lfHeight = -16;
    // A weight between normal (400) and bold (700) does not count as bold.
    odd.lfWeight = 650;
    odd.lfItalic = 2;
    odd.lfPitchAndFamily = FF_MODERN | FIXED_PITCH;
    std::unique_ptr<TFont> f(LogFontToFont(odd, 96));
    EXPECT_TRUE(f->Style().Empty());
    EXPECT_EQ(f->Pitch(), fpFixed);
    // 16 * 72 / 96 = 12.
    EXPECT_EQ(f->Size(), 12);
}

TEST_F(TFontCacheTest, EqualFontsShareOneHandle) {
    TFont f;
    f.SetName("Arial");
    f.SetSize(10);
    HFONT a = CreateFontHandle(&f, false, 96);
    HFONT b = CreateFontHandle(&f, false, 96);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Refs(a), 2);
    // The second argument asks for text turned by 90 degrees. LOGFONT counts in tenths of a
    // degree, hence 900, and the different angle makes it a separate cache entry.
    HFONT r = CreateFontHandle(&f, true, 96);
    EXPECT_NE(r, a);
    LOGFONT lf{};
    ASSERT_EQ(GetObject(r, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfOrientation, 900);
    EXPECT_EQ(FontResource->Count(), 2);

    // Two references were taken above, so this release only lowers the count to 1, and the next
    // one deletes the font.
    EXPECT_EQ(DeleteFontHandle(a), 0);
    EXPECT_EQ(GetObjectType(a), OBJ_FONT) << "one reference is left";
    EXPECT_EQ(DeleteFontHandle(b), 0);
    EXPECT_EQ(GetObjectType(a), 0u) << "the last reference deletes the font";
    EXPECT_EQ(FontResource->Count(), 1);
    EXPECT_EQ(DeleteFontHandle(a), -1) << "no longer cached";
    EXPECT_EQ(DeleteFontHandle(nullptr), -1);
    // Built from the very record of the cached font r, so only the handle tells the two apart:
    // releasing goes by handle, not by equal attributes.
    HFONT foreign = CreateFontIndirect(&lf);
    EXPECT_EQ(DeleteFontHandle(foreign), -1);
    EXPECT_EQ(GetObjectType(foreign), OBJ_FONT) << "a font the cache does not hold is left alone";
    DeleteObject(foreign);
    // Takes the handle by reference, releases it and sets the variable to null.
    DoneFontHandle(r);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(FontResource->Count(), 0);
}

TEST_F(TFontCacheTest, WithoutCacheReleasingAnswersMinusOne) {
    ASSERT_EQ(FontResource, nullptr);
    TFont f;
    // The handle belongs to the TFont, which must be able to go on using it; with no cache there
    // is nothing to release.
    EXPECT_EQ(DeleteFontHandle(f.Handle()), -1);
}

TEST_F(TFontCacheTest, TheWholeRecordIsTheKeyAndDeadHandlesAreNotReused) {
    LOGFONT a = Log("Arial", -13);
    LOGFONT b = a;
    // A difference in this one field is enough for a second entry, though face, height and weight
    // agree.
    b.lfQuality = PROOF_QUALITY;
    HFONT ha = InitFontHandle(a);
    HFONT hb = InitFontHandle(b);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(InitFontHandle(b), hb);
    EXPECT_EQ(Refs(hb), 2);
    // A cached handle deleted behind the cache's back is not answered dead.
    DeleteObject(ha);
    // The entry for this record still exists, but its handle is dead, so a working font has to be
    // made. The object type is checked and not the handle's value, since the system may hand out
    // the same value again.
    HFONT again = InitFontHandle(a);
    EXPECT_EQ(GetObjectType(again), OBJ_FONT);
}

TEST_F(TFontCacheTest, PrintRunsKeepReleasedFontsUntilTheOutermostEnd) {
    HFONT h = InitFontHandle(Log("Arial", -13));
    HFONT kept = InitFontHandle(Log("Arial", -20));
    BeginPrint();
    BeginPrint();
    EXPECT_EQ(FontLockCount, 2);
    // The count goes from 1 to 0, but an open run keeps both the entry and its font.
    EXPECT_EQ(DeleteFontHandle(h), 0);
    EXPECT_EQ(Refs(h), 0);
    EXPECT_EQ(GetObjectType(h), OBJ_FONT) << "kept while printing";
    EXPECT_EQ(DeleteFontHandle(h), 0) << "a kept entry does not go below no references";
    EXPECT_EQ(Refs(h), 0);
    // Asking for the same font again revives the kept entry.
    EXPECT_EQ(InitFontHandle(Log("Arial", -13)), h);
    EXPECT_EQ(Refs(h), 1);
    // Back to no references, so the entry is again one that the outermost end must remove.
    DeleteFontHandle(h);
    EndPrint();
    EXPECT_EQ(GetObjectType(h), OBJ_FONT) << "an inner end deletes nothing";
    EndPrint();
    EXPECT_EQ(FontLockCount, 0);
    EXPECT_EQ(GetObjectType(h), 0u) << "the outermost end packs the cache";
    // Only the entry without references goes. The other font was never released and keeps its
    // count of 1.
    EXPECT_EQ(FontResource->Count(), 1);
    EXPECT_EQ(Refs(kept), 1);
    EndPrint();
    EXPECT_EQ(FontLockCount, 0) << "an end without a run is ignored";
}

TEST_F(TFontCacheTest, ScaledCopiesAndTheCacheEnd) {
    LOGFONT lf = Log("Arial", -13);
    HFONT h = InitFontHandle(lf);
    HFONT big = CopyScaleFont(h, 300.0 / 96);
    LOGFONT got{};
    GetObject(big, sizeof got, &got);
    EXPECT_EQ(got.lfHeight, -41);  // -40.625 rounded
    EXPECT_STREQ(got.lfFaceName, "Arial");
    // Scaling by 1 gives an identical record, so the cache answers with the same handle and counts
    // one more reference.
    EXPECT_EQ(CopyScaleFont(h, 1.0), h);
    EXPECT_EQ(Refs(h), 2);
    EXPECT_EQ(CopyScaleFont(nullptr, 2.0), nullptr);
    // Ending the cache deletes its fonts whatever their counts are: h still has two references
    // here and big has one.
    DoneFontResource();
    EXPECT_EQ(FontResource, nullptr);
    EXPECT_EQ(GetObjectType(h), 0u);
    EXPECT_EQ(GetObjectType(big), 0u);
}

TEST(ExtPrintFontCache, ErrorTextIsTheSystemsOwn) {
    EXPECT_EQ(AnsiString(SFontCreateError), "Ошибка создания шрифтов"_a);
}

// The settings: read from the ini file by bare name, from the current folder.
struct TPrintSettingsTest : ::testing::Test {
    TTempDir dir;
    std::filesystem::path old;
    // The working folder belongs to the whole process, so the old one is remembered and the test
    // moves to a folder of its own, where no foreign ini file can be found.
    void SetUp() override {
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
    }
    // Leaves the temporary folder before the member dir is destroyed, then puts the global
    // settings back, since ExtPrint_Init changes them for every later test.
    void TearDown() override {
        std::filesystem::current_path(old);
        FontScaleRate = 72;
        ErrorBlackFont = false;
        TextScaleX = 5.1;
        TextScaleY = 9.5;
    }
    void Write(const std::string& text) {
        // Binary mode keeps the line ends exactly as given. The stream is a temporary that closes
        // at the end of the statement, so the file is complete before the settings are read.
        std::ofstream(dir.File("Morvane.ini"), std::ios::binary) << text;
    }
};

TEST_F(TPrintSettingsTest, ReadFromTheSystemSection) {
    // Fractions are written with the current decimal separator.
    Write("[System]\r\nFontScaleRate=96\r\nErrorBlackFont=1\r\nTextScaleX=6" +
          std::string(1, DecimalSeparator) + "5\r\nTextScaleY=12\r\n");
    ExtPrint_Init();
    EXPECT_EQ(FontScaleRate, 96);
    EXPECT_TRUE(ErrorBlackFont);
    EXPECT_DOUBLE_EQ(TextScaleX, 6.5);
    EXPECT_DOUBLE_EQ(TextScaleY, 12.0);
    // The rate takes part in every size conversion.
    TFont f;
    f.SetSize(10);
    // With the rate at 96 instead of 72 the height is 10 * 96 / 96 = 10, where the default rate
    // would give 13.
    EXPECT_EQ(FontToLogFont(&f, 96).lfHeight, -10);
}

TEST_F(TPrintSettingsTest, MissingFileKeysAndBadValuesGiveTheDefaults) {
    TextScaleX = 7.25;  // a text that is no number keeps the current value
    struct Row {
        const char* name;
        const char* ini;
        Integer rate;
        bool black;
        double x, y;
    } rows[] = {
        {"no file", nullptr, 72, false, 7.25, 9.5},
        {"other section", "[Print]\r\nFontScaleRate=96\r\n", 72, false, 7.25, 9.5},
        {"not numbers", "[System]\r\nFontScaleRate=abc\r\nTextScaleX=wide\r\nTextScaleY=\r\n", 72,
         false, 7.25, 9.5},
        {"black only for 1", "[System]\r\nErrorBlackFont=2\r\n", 72, false, 7.25, 9.5},
        {"black off", "[system]\r\nerrorblackfont=0\r\nfontscalerate=80\r\n", 80, false, 7.25, 9.5},
    };
    for (const Row& r : rows) {
        // Each row starts without the previous row's file; removing a file that does not exist is
        // no error.
        std::filesystem::remove(dir.File("Morvane.ini"));
        if (r.ini) Write(r.ini);
        // Set to true beforehand, so that a false afterwards must have come from ExtPrint_Init and
        // is not just the old value.
        ErrorBlackFont = true;
        ExtPrint_Init();
        EXPECT_EQ(FontScaleRate, r.rate) << r.name;
        EXPECT_EQ(ErrorBlackFont, r.black) << r.name;
        EXPECT_DOUBLE_EQ(TextScaleX, r.x) << r.name;
        EXPECT_DOUBLE_EQ(TextScaleY, r.y) << r.name;
    }
}

// ---- Text device ----

std::vector<std::string> Rows(const TTextDevice& d) {
    std::vector<std::string> out;
    for (Integer i = 0; i < d.Lines()->Count(); ++i) out.push_back((*d.Lines())[i]);
    return out;
}

TEST(ExtPrintTextDevice, ScalesAndCells) {
    // A scale that is not positive, here -0.5, is replaced by 1, as DX and DY divide by it.
    TTextDevice d(-0.5, 9.5);
    EXPECT_DOUBLE_EQ(d.ScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(d.ScaleY(), 9.5);
    EXPECT_EQ(d.Lines()->Count(), 0);
    EXPECT_EQ(d.GetChar(0, 0), ' ');
    // Writing past the end grows the text: two empty rows are added above, and the new row is
    // padded with three blanks up to column 3. Reading, as below, adds nothing.
    d.SetChar(3, 2, 'Z');
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"", "", "   Z"}));
    EXPECT_EQ(d.GetChar(3, 2), 'Z');
    EXPECT_EQ(d.GetChar(4, 2), ' ') << "beyond the row's end";
    EXPECT_EQ(d.GetChar(0, 3), ' ') << "beyond the last row";
    EXPECT_EQ(d.GetChar(-1, 2), ' ');
}

TEST(ExtPrintTextDevice, Rectangles) {
    struct Row {
        const char* name;
        Integer x, y, w, h, sides;
        std::vector<std::string> rows;
    } rows[] = {
        {"all sides", 0, 0, 4, 2, 15, {"-----", "|   |", "-----"}},
        {"left and top", 1, 0, 2, 1, 3, {" ---", " |"}},
        {"right and bottom", 0, 0, 2, 1, 12, {"  |", "---"}},
        {"zero height: no edges across", 0, 0, 3, 0, 15, {"----"}},
        {"zero width: no edges along", 0, 0, 0, 2, 15, {"|", "|", "|"}},
    };
    for (const Row& r : rows) {
        TTextDevice d(1, 1);
        // Both ends are included, so width 4 covers five columns and height 2 covers three rows.
        // In the side mask 3 is left and top, 12 is right and bottom, and 15 is all. Where edges
        // meet, the dash wins over the bar.
        d.DrawRect(r.x, r.y, r.w, r.h, r.sides);
        EXPECT_EQ(Rows(d), r.rows) << r.name;
    }
}

TEST(ExtPrintTextDevice, AlignedTexts) {
    struct Row {
        const char* name;
        Integer x, y, w, h;
        const char* text;
        THorzAlignment ha;
        TVertAlignment va;
        std::vector<std::string> rows;
    } rows[] = {
        {"left top", 0, 0, 6, 2, "ab", alHorzLeft, alVertTop, {"", " ab"}},
        {"right", 0, 0, 6, 2, "ab", alHorzRight, alVertTop, {"", "     ab"}},
        {"centre", 0, 0, 6, 2, "ab", alHorzCenter, alVertTop, {"", "   ab"}},
        {"cut to the width", 0, 0, 3, 2, "abcdef", alHorzLeft, alVertTop, {"", " abc"}},
        {"bottom, two lines",
         0,
         0,
         4,
         4,
         "ab\r\ncd",
         alHorzLeft,
         alVertBottom,
         {"", "", " ab", " cd"}},
        {"centre, two lines",
         0,
         0,
         4,
         5,
         "ab\r\ncd",
         alHorzLeft,
         alVertCenter,
         {"", "", " ab", " cd"}},
        {"bottom clamped to the top",
         0,
         1,
         4,
         1,
         "a\r\nb\r\nc",
         alHorzLeft,
         alVertBottom,
         {"", " a", " b", " c"}},
    };
    for (const Row& r : rows) {
        TTextDevice d(1, 1);
        // Text starts one column right of x, and top-aligned text one row below y. Right: 1 + 6 -
        // 2 = column 5; centre: 1 + (6 - 2) / 2 = column 3. Bottom: 0 + 4 - 2 lines = row 2. In
        // the clamped row 1 + 1 - 3 = -1 is raised to y, row 1, and the lines run on below the
        // box, as only the width cuts text.
        d.DrawText(r.x, r.y, r.w, r.h, r.text, r.ha, r.va);
        EXPECT_EQ(Rows(d), r.rows) << r.name;
    }
}

TEST(ExtPrintTextDevice, DeviceUnitsAndFiles) {
    TTextDevice d(5, 10);
    // Device units are divided by the scale and rounded: 12 / 5 = 2.4 gives 2, while 12.5 / 5 and
    // 25 / 10 are both 2.5 and go to the even 2.
    EXPECT_EQ(d.DX(12), 2);
    EXPECT_EQ(d.DX(12.5), 2) << "halves to even";
    EXPECT_EQ(d.DY(25), 2);
    d.DrawScaleRect(0, 0, 20, 20, 15);  // 4 columns by 2 rows
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"-----", "|   |", "-----"}));
    d.DrawScaleText(0, 0, 20, 20, "Сумма"_a, alHorzLeft, alVertTop);
    // The text fills columns 1 to 4, so its fourth letter replaces the frame's right bar and the
    // fifth letter is cut.
    EXPECT_EQ(Rows(d)[1], "|Сумм"_a) << "four columns from the left edge on";

    TTempDir dir;
    d.SaveToFile(dir.File("plain.txt"));
    // The rows themselves stay as they are; the switch only changes the bytes written, so both
    // files come from the same picture.
    d.SetOemText(true);
    d.SaveToFile(dir.File("oem.txt"));
    // Binary reading keeps the carriage returns, which are part of what is compared.
    auto read = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(dir.File("plain.txt")), "-----\r\n" + "|Сумм"_a + "\r\n-----\r\n");
    // The letters appear in the OEM code page 866, while dashes and bars are ASCII and keep their
    // codes. Every row ends with a line break, the last one too.
    EXPECT_EQ(read(dir.File("oem.txt")), "-----\r\n|\x91\xE3\xAC\xAC\r\n-----\r\n");
    TTextDevice empty(1, 1);
    TMemoryStream s;
    empty.SaveToStream(&s);
    // Without rows not even a line break is written.
    EXPECT_EQ(s.Size(), 0);
}

}  // namespace
