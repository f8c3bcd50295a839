// The printer: documents and pages captured from its DC, the canvas font at the printer's
// resolution, and text files assigned to it.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestUtil.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/Printers.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Tests printing by reading back what was drawn: a test prints to the global printer, through its
// canvas or through a text file assigned to it, ends the document and then looks at the text
// records of the captured pages. SetUp installs a fresh printer and empties the list of captured
// documents, so index 0 is the test's own first document. TearDown puts the former printer back
// before deleting this one, so that the global pointer is not left at a freed object.
struct TPrinterTest : TGuiFixture {
    void SetUp() override {
        TGuiFixture::SetUp();
        ClearPrintedDocuments();
        own_ = new TPrinter;
        old_ = SetPrinter(own_);
    }
    void TearDown() override {
        SetPrinter(old_);
        delete own_;
        ClearPrintedDocuments();
        TGuiFixture::TearDown();
    }
    // Copies the text records in drawing order, so an index into the result counts text calls
    // alone and the result does not depend on the page living on.
    std::vector<TDrawRecord> Texts(const TPrintedPage& p) {
        std::vector<TDrawRecord> t;
        for (const TDrawRecord& r : p.Records)
            if (r.Kind == TDrawKind::Text) t.push_back(r);
        return t;
    }
    TPrinter* own_ = nullptr;
    TPrinter* old_ = nullptr;
};

TEST_F(TPrinterTest, DocumentsAndPagesAreCaptured) {
    TPrinter* p = Printer();
    // At 300 dots per inch these sizes are A4: 2480 / 300 * 25.4 is 210 mm and 3508 / 300 * 25.4
    // is 297 mm.
    EXPECT_EQ(GetDeviceCaps(p->Handle(), LOGPIXELSY), 300);
    EXPECT_EQ(p->PageWidth(), 2480);
    EXPECT_EQ(p->PageHeight(), 3508);
    // Both calls need a document begun by BeginDoc and throw without one.
    EXPECT_THROW(p->EndDoc(), EPrinter);
    EXPECT_THROW(p->NewPage(), EPrinter);
    p->SetTitle("Report");
    p->BeginDoc();
    // An open document refuses a second BeginDoc and a change of orientation; the same
    // SetOrientation call goes through below, once EndDoc has run.
    EXPECT_THROW(p->BeginDoc(), EPrinter);
    EXPECT_THROW(p->SetOrientation(poLandscape), EPrinter);
    EXPECT_EQ(p->PageNumber(), 1);
    p->Canvas()->TextOut(100, 200, "first page");
    // Drawing on another DC meanwhile is not the printer's.
    HDC other = CreateCompatibleDC(nullptr);
    TextOut(other, 0, 0, "elsewhere", 9);
    DeleteDC(other);
    p->NewPage();
    EXPECT_EQ(p->PageNumber(), 2);
    p->Canvas()->TextOut(10, 20, "second page");
    p->EndDoc();
    EXPECT_FALSE(p->Printing());
    // ASSERT rather than EXPECT, because indexing an empty list on the next line would read past
    // its end.
    ASSERT_EQ(PrintedDocuments().size(), 1u);
    const TPrintedDocument& doc = PrintedDocuments()[0];
    EXPECT_EQ(doc.Title, "Report");
    EXPECT_FALSE(doc.Aborted);
    ASSERT_EQ(doc.Pages.size(), 2u);
    EXPECT_EQ(doc.Pages[0].Text(), "first page\n");
    EXPECT_EQ(doc.Pages[1].Text(), "second page\n");
    // The record's first point is the position given to TextOut, in the printer's own dots.
    EXPECT_EQ(Texts(doc.Pages[0])[0].Points[0], (POINT{100, 200}));

    // An aborted document is kept with what it printed; landscape swaps the page.
    p->SetOrientation(poLandscape);
    EXPECT_EQ(p->PageWidth(), 3508);
    // A count of zero reads back as one copy.
    p->SetCopies(0);
    EXPECT_EQ(p->Copies(), 1);
    p->BeginDoc();
    p->Canvas()->TextOut(0, 0, "cut short");
    // Abort also closes the document, which is why the BeginDoc further down works with no EndDoc
    // in between.
    p->Abort();
    EXPECT_TRUE(p->Aborted());
    ASSERT_EQ(PrintedDocuments().size(), 2u);
    EXPECT_TRUE(PrintedDocuments()[1].Aborted);
    EXPECT_EQ(PrintedDocuments()[1].Pages[0].Text(), "cut short\n");
    // Clearing the capture while a document prints keeps the pages not yet taken.
    p->BeginDoc();
    p->Canvas()->TextOut(0, 0, "current");
    ClearPrintedDocuments();
    p->NewPage();
    p->Canvas()->TextOut(0, 0, "kept");
    p->EndDoc();
    // The two documents captured earlier are gone, so index 0 is the one that was open during the
    // clear, including the page drawn before it.
    ASSERT_EQ(PrintedDocuments().size(), 1u);
    ASSERT_EQ(PrintedDocuments()[0].Pages.size(), 2u);
    EXPECT_EQ(PrintedDocuments()[0].Pages[0].Text(), "current\n");
    EXPECT_EQ(PrintedDocuments()[0].Pages[1].Text(), "kept\n");
    EXPECT_THROW(p->SetPrinterIndex(1), EPrinter);
    EXPECT_NO_THROW(p->SetPrinterIndex(-1));
}

// The drawing log keeps nothing unless a reader turned it on: a form repainted again and
// again leaves no records, and a printed document takes its pages' records out of it.
// Outside a fixture that reads it, the log records nothing.
TEST(DrawLogDefault, OffOutsideTests) {
    // A plain TEST, so no TGuiFixture::SetUp has run for it and the default state is what gets
    // read.
    EXPECT_FALSE(DrawLogRecording());
}

// Runs the same painting and printing twice, first with nobody reading the log and then under a
// TDrawLogSession, and compares how much the log holds after each step.
TEST_F(TPrinterTest, TheDrawingLogKeepsNothingUnlessRead) {
    // The fixture records for the tests that read the log; this one starts from the state
    // outside tests.
    const bool was = SetDrawLogEnabled(false);
    // Runs on the early return of a failed ASSERT as well, so the fixture's setting comes back on
    // that way out too.
    TScopeExit restore([was] { SetDrawLogEnabled(was); });
    for (bool session : {false, true}) {
        SCOPED_TRACE(session ? "in a session" : "without a session");
        std::unique_ptr<TDrawLogSession> log;
        // The session lives in the loop body and ends with its pass; on the first pass the pointer
        // stays null.
        if (session) log = std::make_unique<TDrawLogSession>();
        auto* form = new TForm(Application);
        form->SetBounds(0, 0, 120, 80);
        form->SetCaption("Painted");
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(5, 5, 100, 50);
        panel->SetCaption("Cell");
        form->Show();
        // Many repaints, so that a log that kept anything without a session would show it in the
        // size read next.
        for (int i = 0; i < 300; ++i) {
            InvalidateRect(panel->Handle(), nullptr, true);
            PaintWindowTree(form->Handle());
        }
        size_t painted = DrawLog().size();
        EXPECT_EQ(painted > 0, session);
        TPrinter* p = Printer();
        p->BeginDoc();
        // An open document turns recording on by itself, since its pages are made from the
        // records. After EndDoc the state falls back to what it was before: off on the first pass,
        // on under the session.
        EXPECT_TRUE(DrawLogRecording());
        p->Canvas()->TextOut(10, 10, "page one");
        p->NewPage();
        p->Canvas()->TextOut(10, 10, "page two");
        p->EndDoc();
        EXPECT_EQ(DrawLogRecording(), session);
        // back() and not [0]: the second pass adds its document behind that of the first.
        const TPrintedDocument& doc = PrintedDocuments().back();
        ASSERT_EQ(doc.Pages.size(), 2u);
        EXPECT_EQ(doc.Pages[0].Text(), "page one\n");
        EXPECT_EQ(doc.Pages[1].Text(), "page two\n");
        if (session)
            EXPECT_GT(DrawLog().size(), painted);  // a reader sees the printer's too
        else
            EXPECT_EQ(DrawLog().size(), 0u);
        delete form;
    }
}

TEST_F(TPrinterTest, TheCanvasFontKeepsItsPointSize) {
    TPrinter* p = Printer();
    TFont screen;
    screen.SetName("Courier New");
    screen.SetSize(10);
    // 10 pt * 96 / 72 = 13.3, rounded to 13; the minus sign marks a character height rather than a
    // cell height.
    EXPECT_EQ(screen.Height(), -13);  // at 96 DPI
    p->BeginDoc();
    p->Canvas()->SetFont(&screen);
    EXPECT_EQ(p->Canvas()->Font()->Size(), 10);
    // Assigning the font keeps the points and works the height out again for the printer: 10 * 300
    // / 72 = 41.7, rounded to 42. Keeping -13 would print the text at about a third of its size.
    EXPECT_EQ(p->Canvas()->Font()->Height(), -42);  // 10 pt at 300 DPI
    p->Canvas()->TextOut(0, 0, "x");
    p->EndDoc();
    auto t = Texts(PrintedDocuments()[0].Pages[0]);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].FontFace, "Courier New");
    EXPECT_EQ(t[0].FontHeight, -42);
}

// Follows the order a text file needs: AssignPrn, then Rewrite, which begins the document, then
// the writes, then CloseFile, which ends it. A step taken too early throws EInOutError.
TEST_F(TPrinterTest, TextFilesPrintLineByLine) {
    TPrinterTextFile f;
    EXPECT_THROW(f.Rewrite(), EInOutError);  // not assigned
    AssignPrn(f);
    EXPECT_THROW(f.Writeln("x"), EInOutError);  // not open
    f.Rewrite();
    EXPECT_TRUE(Printer()->Printing());
    TFont font;
    font.SetName("Courier New");
    font.SetSize(10);
    Printer()->Canvas()->SetFont(&font);
    // Lines advance by the text height plus 2 dots. Both measures depend on the canvas font, so
    // they are taken after SetFont.
    const int lineHeight = Printer()->Canvas()->TextHeight("0") + 2;
    const int zero = Printer()->Canvas()->TextWidth("0");
    f.Writeln("one");
    f.Write("two");
    f.Write(" and more");
    f.Writeln();
    // A tab moves to the next stop, 8 widths of "0" apart, so "b" lands at 8 * zero; the carriage
    // return goes back to x = 0 on the same line. There is no line end, yet CloseFile must still
    // leave this text on the page.
    f.Write("a\tb\rc");
    f.CloseFile();
    EXPECT_FALSE(Printer()->Printing());
    ASSERT_EQ(PrintedDocuments().size(), 1u);
    auto t = Texts(PrintedDocuments()[0].Pages[0]);
    // One row per record: a Write makes a record of its own, starting where the last one ended,
    // and control characters split the text without being printed.
    struct {
        const char* text;
        int x, y;
    } expected[] = {{"one", 0, 0},
                    {"two", 0, lineHeight},
                    {" and more", Printer()->Canvas()->TextWidth("two"), lineHeight},
                    {"a", 0, 2 * lineHeight},
                    {"b", 8 * zero, 2 * lineHeight},
                    {"c", 0, 2 * lineHeight}};
    ASSERT_EQ(t.size(), std::size(expected));
    for (size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(t[i].Text, expected[i].text);
        EXPECT_EQ(t[i].Points[0], (POINT{expected[i].x, expected[i].y}));
        EXPECT_EQ(t[i].FontHeight, -42);
    }
}

TEST_F(TPrinterTest, LongLinesWrapAndFullPagesBreak) {
    TPrinterTextFile f;
    AssignPrn(f);
    f.Rewrite();
    TCanvas* c = Printer()->Canvas();
    const int lineHeight = c->TextHeight("0") + 2;
    // A line twice the page's width goes on in the next line.
    AnsiString word(size_t(Printer()->PageWidth() / c->TextWidth("W")) * 2 + 3, 'W');
    // With room for 50 letters in a row, the word has 103 and prints as rows of 50, 50 and 3.
    f.Writeln(word);
    // Lines fill the page; the next line starts the next page.
    const int perPage = (Printer()->PageHeight() - lineHeight) / lineHeight + 1;
    // perPage is how many whole lines fit: a height of 3508 and lines of 50 give 3458 / 50 + 1 =
    // 70. The long word has already used three rows, so the last of these lines have to go to the
    // second page.
    for (int i = 0; i < perPage; ++i) f.Writeln("line " + IntToStr(i));
    f.CloseFile();
    const TPrintedDocument& doc = PrintedDocuments().at(0);
    ASSERT_GE(doc.Pages.size(), 2u);
    auto first = Texts(doc.Pages[0]);
    ASSERT_GE(first.size(), 3u);
    AnsiString joined = first[0].Text + first[1].Text + first[2].Text;
    EXPECT_EQ(joined, word);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first[size_t(i)].Points[0].Y, i * lineHeight);
        EXPECT_LE(c->TextWidth(first[size_t(i)].Text), Printer()->PageWidth());
    }
    auto second = Texts(doc.Pages[1]);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().Points[0].Y, 0);
    // Nothing is lost over the page break.
    size_t lines = 0;
    // Counts by the "line " prefix, which leaves the rows of the long word out.
    for (const TPrintedPage& p : doc.Pages)
        for (const TDrawRecord& r : Texts(p)) lines += r.Text.rfind("line ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(lines, size_t(perPage));
    // The lower edge of a row counts, not just its top, so a row cut by the end of the page fails
    // here.
    for (const TDrawRecord& r : first)
        EXPECT_LE(r.Points[0].Y + lineHeight, Printer()->PageHeight());
}

TEST_F(TPrinterTest, ACharacterThatDoesNotFitGoesToTheNextLine) {
    TPrinterTextFile f;
    AssignPrn(f);
    f.Rewrite();
    TFont huge;
    huge.SetSize(2000);
    Printer()->Canvas()->SetFont(&huge);
    const int w = Printer()->Canvas()->TextWidth("W");
    // Pins the premise: one letter fits the width and two do not. Without it the test could pass
    // with no wrap taking place.
    ASSERT_GT(2 * w, Printer()->PageWidth());
    ASSERT_LE(w, Printer()->PageWidth());
    f.Write("W");
    f.Write("W");  // does not fit beside the first
    f.CloseFile();
    // Gathered over the pages of the document, since with letters this large the next line may
    // begin a new page.
    std::vector<TDrawRecord> printed;
    for (const TPrintedPage& p : PrintedDocuments().at(0).Pages)
        for (const TDrawRecord& r : Texts(p)) printed.push_back(r);
    ASSERT_EQ(printed.size(), 2u);
    for (const TDrawRecord& r : printed) {
        EXPECT_EQ(r.Text, "W");
        // Both letters start at the left edge; a second one printed past the margin would have x =
        // w.
        EXPECT_EQ(r.Points[0].X, 0);
    }
}

}  // namespace
