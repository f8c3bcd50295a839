/*
 * Copies dataset rows to the clipboard and back, and pastes plain text into a dataset by splitting
 * it at tabs and line breaks. Rows travel both as a packet in a format of their own and as text,
 * and the tests look at the raw blocks as well as at the loaded result. Tests that place a block
 * themselves open the clipboard first and close it before calling a routine, because the routines
 * do their own opening. Datasets are compared through one flat string of all their rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ClipData.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Fields.h"
#include "platform/os/Clipboard.h"
#include "platform/rtl/CodePage.h"

namespace {

class ClipData : public ::testing::Test {
protected:
    void SetUp() override { ResetClipboard(); }
    void TearDown() override { ResetClipboard(); }

    // Returns the whole block, terminating NUL included. The markers keep a clipboard that would
    // not open and a missing format apart from an empty block. The handle stays the clipboard's
    // property, so it is unlocked but not freed.
    static std::string Block(UINT format) {
        if (!OpenClipboard(nullptr)) return "<busy>";
        std::string r;
        if (HGLOBAL h = GetClipboardData(format)) {
            const char* p = static_cast<const char*>(GlobalLock(h));
            r.assign(p, GlobalSize(h));
            GlobalUnlock(h);
        } else {
            r = "<none>";
        }
        CloseClipboard();
        return r;
    }
    static void PutUnicode(const std::u16string& w) {
        ASSERT_NE(OpenClipboard(nullptr), 0);
        SaveClipFormat(w.c_str(), Integer(w.size() * 2 + 2), CF_UNICODETEXT);
        CloseClipboard();
    }
};

// A null field shows as "~", which keeps it distinct from an empty string. The walk moves the
// cursor and leaves the dataset at its end.
std::string Dump(TDataSet& ds) {
    std::string r;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        for (Integer i = 0; i < ds.Fields()->Count(); ++i) {
            TField* f = ds.Fields()->Fields(i);
            r += f->FieldName() + "=" + (f->IsNull() ? std::string("~") : f->AsString()) + ";";
        }
        r += "|";
    }
    return r;
}

void Make(TClientDataSet& cds) {
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("NAME", ftString, 20);
    cds.FieldDefs()->Add("NOTE", ftString, 20);
    cds.CreateDataSet();
    // The tab inside NOTE would look like a column break in the text form.
    cds.AppendRecord({Variant(1), Variant("Иван"_a), Variant("a\tb")});
    cds.AppendRecord({Variant(2), Variant(""), Variant("x")});
}

}  // namespace

TEST_F(ClipData, RowsRoundTrip) {
    TClientDataSet src;
    Make(src);
    // A hidden field is left out of the text, which has two columns, but still travels in the
    // packet: the loaded copy must show NOTE too.
    src.FieldByName("NOTE")->SetVisible(false);
    SaveClipData(&src);
    EXPECT_TRUE(src.Eof());
    EXPECT_TRUE(ClipDataAvailable());
    EXPECT_TRUE(ClipTextAvaible());
    const AnsiString text = "1\tИван\r\n2\t\r\n"_a;
    EXPECT_EQ(Block(CF_TEXT), text + std::string(1, '\0'));
    const WideString w = WideOf(text);
    EXPECT_EQ(Block(CF_UNICODETEXT),
              std::string(reinterpret_cast<const char*>(w.c_str()), w.size() * 2 + 2));
    EXPECT_EQ(GetClipboardText(), text);
    TClientDataSet dst;
    // dst has no field definitions, so its structure has to come from the clipboard.
    LoadClipData(&dst);
    src.FieldByName("NOTE")->SetVisible(true);
    EXPECT_EQ(Dump(dst), Dump(src));
    EXPECT_NE(OpenClipboard(nullptr), 0);  // every routine closed it
    CloseClipboard();
}

TEST_F(ClipData, EmptyDatasetAndEmptyText) {
    TClientDataSet ds;
    ds.FieldDefs()->Add("ID", ftInteger);
    ds.CreateDataSet();
    // With no rows or no text there is nothing to offer, and neither format may appear.
    SaveClipData(&ds);
    SaveClipText("");
    EXPECT_FALSE(ClipDataAvailable());
    EXPECT_FALSE(ClipTextAvaible());
    SaveClipText("abc");
    EXPECT_TRUE(ClipTextAvaible());
    ClearClipBoard();
    EXPECT_FALSE(ClipTextAvaible());
}

TEST_F(ClipData, TextForms) {
    // Cyrillic letters make the Unicode form win over CF_TEXT; without them CF_TEXT is preferred.
    // If only Unicode is there it is used anyway, and a letter the ANSI code page lacks turns into
    // "?".
    struct Case {
        const char* name;
        std::u16string unicode;
        std::string ansi;  // CF_TEXT set beside it, "" for none
        AnsiString expected;
    } cases[] = {
        {"Cyrillic read from the Unicode form", u"Дом\tи", "other", "Дом\tи"_a},
        {"Latin-1 read from CF_TEXT", u"abc", "from text", "from text"},
        {"Latin-1 only in Unicode", u"abc\u00e9", "", "abc?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetClipboard();
        ASSERT_NE(OpenClipboard(nullptr), 0);
        SaveClipFormat(c.unicode.c_str(), Integer(c.unicode.size() * 2 + 2), CF_UNICODETEXT);
        if (!c.ansi.empty()) SaveClipFormat(c.ansi.c_str(), Integer(c.ansi.size() + 1), CF_TEXT);
        CloseClipboard();
        EXPECT_EQ(GetClipboardText(), c.expected);
    }
}

TEST_F(ClipData, PasteText) {
    // The first line sets the number of columns. With four, the line of two gets nulls in the rest
    // and the line of six loses its last two values. Text without a line break is no table and
    // leaves the dataset closed.
    struct Case {
        const char* name;
        AnsiString text;
        Integer fields;  // -1: the dataset stays closed without fields
        std::string rows;
    } cases[] = {
        {"no line break", "a\tb", -1, ""},
        {"empty", "", -1, ""},
        {"four columns, later lines shorter and longer",
         "a\tb\tc\td\r\nx\ty\r\n1\t2\t3\t4\t5\t6\r\n", 4,
         "Field_0=a;Field_1=b;Field_2=c;Field_3=d;|Field_0=x;Field_1=y;Field_2=~;Field_3=~;|"
         "Field_0=1;Field_1=2;Field_2=3;Field_3=4;|"},
        {"last line without a break", "p\r\nq", 1, "Field_0=p;|Field_0=q;|"},
        {"quotes kept, Cyrillic", "\"а\tб\"\r\n"_a, 2, "Field_0=\"а;Field_1=б\";|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetClipboard();
        SaveClipText(c.text);
        TClientDataSet ds;
        ds.SetName("Paste");
        // An existing column shows that pasting replaces the old structure.
        ds.FieldDefs()->Add("OLD", ftInteger);
        ds.CreateDataSet();
        LoadClipData(&ds);
        if (c.fields < 0) {
            EXPECT_FALSE(ds.Active());
            EXPECT_EQ(ds.Fields()->Count(), 0);
            continue;
        }
        ASSERT_EQ(ds.Fields()->Count(), c.fields);
        EXPECT_EQ(ds.Fields()->Fields(0)->Size(), 4096);
        EXPECT_EQ(ds.Fields()->Fields(0)->Name(), "PasteField_0");
        EXPECT_EQ(Dump(ds), AnsiFromUtf8(c.rows));
    }
}

TEST_F(ClipData, DamagedPacketChangesNothing) {
    // The literal is split because a hex escape takes every hex digit that follows; joined up, the
    // "0" would become part of \xF1.
    const std::string bad =
        "TRN\xF1"
        "0\x01\x00";
    ASSERT_NE(OpenClipboard(nullptr), 0);
    SaveClipFormat(bad.data(), Integer(bad.size()), ClipDataFormat());
    CloseClipboard();
    TClientDataSet ds;
    Make(ds);
    const std::string before = Dump(ds);
    EXPECT_THROW(LoadClipData(&ds), EDatabaseError);
    EXPECT_EQ(Dump(ds), before);
    // Opening succeeds only if the failed load closed the clipboard on its way out.
    EXPECT_NE(OpenClipboard(nullptr), 0);
    CloseClipboard();
}

// An editor pastes while another window holds the clipboard open: it gets no text, and the
// holder's opening is left alone.
TEST_F(ClipData, TextOfHeldClipboardIsEmpty) {
    SaveClipText("abc");
    ASSERT_EQ(GetClipboardText(), "abc");
    ASSERT_NE(OpenClipboard(nullptr), 0);
    EXPECT_EQ(GetClipboardText(), "");
    EXPECT_NE(GetClipboardData(CF_TEXT), nullptr);  // still open for its holder
    CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "abc");
}
