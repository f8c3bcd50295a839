// The printer: TPrinter over a printer DC (300 DPI, an A4 page; see CreateDC), the
// process-wide Printer(), and text files assigned to it (AssignPrn).
//
// Nothing reaches a print spooler: every document printed is captured with its pages, each
// page holding the drawing-log records made on the printer's DC while it was the current
// page (the printer holds the log on while a document prints and takes those records out
// of it). Tests and tools read them back through PrintedDocuments.
//
// The canvas keeps its font's point size at the printer's resolution: a font assigned from
// the screen prints at the same size.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Strings.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/Graphics.h"

ZV_EXCEPTION(EPrinter, Exception)

constexpr const char SPrinting[] = "Printing in progress";
constexpr const char SNotPrinting[] = "Printer is not currently printing";
constexpr const char SInvalidPrinter[] = "Printer selected is not valid";

struct TPrintedDocument;

enum class TPrinterOrientation { poPortrait, poLandscape };
using enum TPrinterOrientation;

class TPrinter : public TObject {
public:
    ZV_CLASS(TPrinter, TObject)
    TPrinter();
    ~TPrinter() override;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // A document: BeginDoc raises EPrinter while one is printing, EndDoc, NewPage and Abort
    // while none is.
    void BeginDoc();
    void EndDoc();
    void NewPage();
    void Abort();
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }

    TCanvas* Canvas() const { return canvas_.get(); }
    HDC Handle() const { return dc_; }
    // The printable page in device pixels (the orientation swaps them).
    int PageWidth() const;
    int PageHeight() const;
    // The page being printed, from 1.
    int PageNumber() const { return pageNumber_; }
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& v) { title_ = v; }
    TPrinterOrientation Orientation() const { return orientation_; }
    void SetOrientation(TPrinterOrientation v);
    int Copies() const { return copies_; }
    void SetCopies(int v);
    // The printers there are (one here) and the chosen one (-1 = the default).
    TStrings* Printers() const { return printers_.get(); }
    int PrinterIndex() const { return 0; }
    void SetPrinterIndex(int v);

private:
    void CheckPrinting(bool Value) const;
    void UpdateFont();
    void TakePage();
    TPrintedDocument& CurrentDocument();

    HDC dc_ = nullptr;
    std::unique_ptr<TCanvas> canvas_;
    std::unique_ptr<TStringList> printers_;
    AnsiString title_;
    TPrinterOrientation orientation_ = poPortrait;
    bool printing_ = false, aborted_ = false;
    int pageNumber_ = 0, copies_ = 1;
    size_t logMark_ = 0;
};

// The process-wide printer, made on first use; SetPrinter puts another in its place and
// answers the old one (the caller's to free).
TPrinter* Printer();
TPrinter* SetPrinter(TPrinter* NewPrinter);
// Frees the process-wide printer (the unit's end).
void DonePrinter();

struct TPrintedPage {
    std::vector<TDrawRecord> Records;
    // The texts of the page, one line per text record.
    AnsiString Text() const;
};
struct TPrintedDocument {
    AnsiString Title;
    int Copies = 1;
    bool Aborted = false;
    std::vector<TPrintedPage> Pages;
};
// The documents ended since the last ClearPrintedDocuments, in order.
const std::vector<TPrintedDocument>& PrintedDocuments();
void ClearPrintedDocuments();

// A text file assigned to the printer (the platform's Text after AssignPrn): Rewrite starts
// a document, Write and Writeln print at the text position in the canvas font (a line too
// long for the page goes on in the next line; Tab moves to the next stop of eight "0"
// widths, CR to the line start, LF to the next line, a page full of lines to a new page),
// CloseFile ends the document. Writeln ends the line with CR LF.
class TPrinterTextFile {
public:
    TPrinterTextFile() = default;
    ~TPrinterTextFile();
    TPrinterTextFile(const TPrinterTextFile&) = delete;
    TPrinterTextFile& operator=(const TPrinterTextFile&) = delete;
    bool Assigned() const { return assigned_; }
    bool IsOpen() const { return open_; }
    void Rewrite();
    void Append() { Rewrite(); }
    void Write(const AnsiString& Text);
    void Writeln(const AnsiString& Text = AnsiString());
    void CloseFile();

private:
    friend void AssignPrn(TPrinterTextFile& F);
    void CheckOpen() const;
    void OutStr(const char* Text, int Len);
    void NewLine();
    bool assigned_ = false, open_ = false;
    POINT position_{0, 0};
    int lineHeight_ = 0;
};
void AssignPrn(TPrinterTextFile& F);
