/*
 * Captures print jobs as data. BeginDoc marks the end of the drawing log and holds it, a page end
 * moves the printer DC's records after that mark into the newest captured document, and EndDoc or
 * Abort releases the hold. The captured list belongs to the process, not to a printer object. The
 * text-file half lays out characters on top of this and looks up Printer() at each step, so the
 * process-wide printer must stay the same one from Rewrite to CloseFile.
 */
#include "platform/gui/Printers.h"

#include <algorithm>

namespace {
TPrinter* gPrinter = nullptr;
std::vector<TPrintedDocument>& Documents() {
    static std::vector<TPrintedDocument> docs;
    return docs;
}
}  // namespace

// ---- TPrinter ----

TPrinter::TPrinter() : printers_(std::make_unique<TStringList>()) {
    printers_->Add("Default printer");
    dc_ = CreateDC("WINSPOOL", "Default printer", nullptr, nullptr);
    canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(dc_);
    UpdateFont();
}

TPrinter::~TPrinter() {
    // A document still printing has the log on hold; it is released while dc_ still names a live
    // DC.
    if (printing_) HoldDrawLog(dc_, false);
    canvas_->SetHandle(nullptr);
    DeleteDC(dc_);
}

// Value is the state the caller needs: CheckPrinting(false) throws "Printing in progress" during a
// document.
void TPrinter::CheckPrinting(bool Value) const {
    if (printing_ != Value) throw EPrinter(Value ? SNotPrinting : SPrinting);
}

void TPrinter::UpdateFont() {
    // The point size stays; the height follows the printer's resolution.
    TFont* f = canvas_->Font();
    int dpi = GetDeviceCaps(dc_, LOGPIXELSY);
    if (f->PixelsPerInch() != dpi) {
        // Read before the resolution changes, then set again: 12 points are 16 pixels at 96 DPI
        // but 50 at 300.
        int size = f->Size();
        f->SetPixelsPerInch(dpi);
        f->SetSize(size);
    }
}

int TPrinter::PageWidth() const {
    return GetDeviceCaps(dc_, orientation_ == poPortrait ? HORZRES : VERTRES);
}

int TPrinter::PageHeight() const {
    return GetDeviceCaps(dc_, orientation_ == poPortrait ? VERTRES : HORZRES);
}

void TPrinter::SetOrientation(TPrinterOrientation v) {
    CheckPrinting(false);
    orientation_ = v;
}

void TPrinter::SetCopies(int v) {
    CheckPrinting(false);
    copies_ = std::max(1, v);
}

void TPrinter::SetPrinterIndex(int v) {
    CheckPrinting(false);
    if (v < -1 || v >= printers_->Count()) throw EPrinter(SInvalidPrinter);
}

void TPrinter::BeginDoc() {
    CheckPrinting(false);
    printing_ = true;
    aborted_ = false;
    pageNumber_ = 1;
    canvas_->Refresh();
    UpdateFont();
    // Title and copies are copied now, so a later SetTitle leaves this document alone. The entry
    // is in the list from here on, before the document ends.
    TPrintedDocument doc;
    doc.Title = title_;
    doc.Copies = copies_;
    Documents().push_back(doc);
    logMark_ = DrawLog().size();
    HoldDrawLog(dc_, true);
}

TPrintedDocument& TPrinter::CurrentDocument() {
    // The captured documents may have been cleared while this one prints.
    if (Documents().empty()) {
        TPrintedDocument doc;
        doc.Title = title_;
        doc.Copies = copies_;
        Documents().push_back(doc);
    }
    return Documents().back();
}

void TPrinter::TakePage() {
    TPrintedPage page;
    // The mark stays put from page to page: the records taken leave the log, so the next page's
    // again start there.
    page.Records = TakeDrawRecordsOf(dc_, logMark_);
    CurrentDocument().Pages.push_back(std::move(page));
}

void TPrinter::NewPage() {
    CheckPrinting(true);
    TakePage();
    ++pageNumber_;
    canvas_->Refresh();
}

void TPrinter::EndDoc() {
    CheckPrinting(true);
    // The last page is taken even when nothing was drawn on it, and before the hold on the log
    // ends.
    TakePage();
    HoldDrawLog(dc_, false);
    printing_ = false;
    aborted_ = false;
    pageNumber_ = 0;
}

void TPrinter::Abort() {
    CheckPrinting(true);
    TakePage();
    // Pages printed so far stay captured, the unfinished one included.
    CurrentDocument().Aborted = true;
    HoldDrawLog(dc_, false);
    printing_ = false;
    aborted_ = true;
    pageNumber_ = 0;
}

TPrinter* Printer() {
    if (!gPrinter) gPrinter = new TPrinter;
    return gPrinter;
}

TPrinter* SetPrinter(TPrinter* NewPrinter) {
    TPrinter* old = gPrinter;
    gPrinter = NewPrinter;
    return old;
}

void DonePrinter() {
    delete gPrinter;
    gPrinter = nullptr;
}

AnsiString TPrintedPage::Text() const {
    AnsiString s;
    for (const TDrawRecord& r : Records)
        if (r.Kind == TDrawKind::Text) s += r.Text + "\n";
    return s;
}

const std::vector<TPrintedDocument>& PrintedDocuments() {
    return Documents();
}
void ClearPrintedDocuments() {
    Documents().clear();
}

// ---- Text files on the printer ----

TPrinterTextFile::~TPrinterTextFile() {
    if (!open_) return;
    // EndDoc throws if the document was already ended or aborted on the printer itself; a
    // destructor must not let that out.
    try {
        CloseFile();
    } catch (...) {
    }
}

void AssignPrn(TPrinterTextFile& F) {
    if (F.open_) F.CloseFile();
    F.assigned_ = true;
}

void TPrinterTextFile::CheckOpen() const {
    if (!open_) throw EInOutError("I/O error 103");
}

void TPrinterTextFile::Rewrite() {
    if (!assigned_) throw EInOutError("I/O error 102");
    if (open_) CloseFile();
    // Comes before open_ is set, so a busy printer's exception leaves the file closed.
    Printer()->BeginDoc();
    open_ = true;
    position_ = {0, 0};
    lineHeight_ = 0;
}

void TPrinterTextFile::CloseFile() {
    CheckOpen();
    // Cleared first, so a throwing EndDoc is not tried again by the destructor.
    open_ = false;
    Printer()->EndDoc();
}

void TPrinterTextFile::NewLine() {
    TCanvas* c = Printer()->Canvas();
    position_.X = 0;
    // Zero means nothing was printed on this line; it gets the height of a "0" plus 2.
    if (lineHeight_ == 0) lineHeight_ = c->TextHeight("0") + 2;
    position_.Y += lineHeight_;
    lineHeight_ = 0;
    // Breaks the page when the next line would not fit. With 48-pixel text on a 3300-pixel page, Y
    // = 3250 still fits and Y = 3300 goes to a new page.
    if (position_.Y + c->TextHeight("0") + 2 > Printer()->PageHeight()) {
        position_.Y = 0;
        Printer()->NewPage();
    }
}

void TPrinterTextFile::OutStr(const char* Text, int Len) {
    TPrinter* p = Printer();
    HDC dc = p->Canvas()->Handle();
    p->Canvas()->TextExtent("");  // selects the canvas font into the DC
    while (Len > 0) {
        int l = Len;
        SIZE extent{};
        GetTextExtentPoint32(dc, Text, l, &extent);
        // Drops characters from the end until the piece fits. With 10-pixel characters, X = 70 and
        // a width of 100, five characters print as three here and two on the next line.
        while (l > 1 && extent.cx + position_.X > p->PageWidth()) {
            --l;
            GetTextExtentPoint32(dc, Text, l, &extent);
        }
        // A line holds at least one character: a single one wider than the page would
        // otherwise never be printed and the output never end.
        if (extent.cx + position_.X > p->PageWidth() && position_.X > 0) {
            NewLine();
            continue;
        }
        if (extent.cy > lineHeight_) lineHeight_ = extent.cy + 2;
        TextOut(dc, position_.X, position_.Y, Text, l);
        Len -= l;
        Text += l;
        position_.X += extent.cx;
        if (Len > 0) NewLine();
    }
}

void TPrinterTextFile::Write(const AnsiString& Text) {
    CheckOpen();
    const char* s = Text.c_str();
    int len = int(Text.size());
    while (len > 0) {
        int l = 0;
        while (l < len && s[l] != '\t' && s[l] != '\n' && s[l] != '\r') ++l;
        OutStr(s, l);
        s += l;
        len -= l;
        if (len == 0) break;
        switch (*s) {
            case '\t': {
                int tab = std::max(1, Printer()->Canvas()->TextWidth("0") * 8);
                // Moves on even from a stop: with stops of 80, X = 80 goes to 160, and so does X =
                // 85.
                position_.X = (position_.X + tab) / tab * tab;
                if (position_.X > Printer()->PageWidth()) NewLine();
                break;
            }
            case '\n':
                NewLine();
                break;
            // A CR, as the scan stops at three characters. Y and the line height stay, so
            // following text overprints the line.
            default:
                position_.X = 0;
                break;
        }
        ++s;
        --len;
    }
}

void TPrinterTextFile::Writeln(const AnsiString& Text) {
    Write(Text + "\r\n");
}
