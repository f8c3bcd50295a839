// The example host's desktop: the ledger's postings kept by the library's controls on one
// form (a grid with multi-level titles and footers, an inspector of the current record, a
// button edit reaching the calculator and the calendar), driven through a short scripted
// session headless, or shown on an X display for a person.
#pragma once

#include <functional>
#include <string>

#include "platform/db/DataLinks.h"
#include "platform/os/Window.h"
#include "platform/rtl/Types.h"
#include "relation/Statics.h"

class TQueryManager;
class TForm;
class TCoolGrid;
class TObjectInspector;
class TButtonEdit;
class TCalculator;
class TGridColumn;

struct TDeskOptions {
    // Where the pictures of the steps go (created when missing).
    std::string PictureFolder;
    // Shows the form on the X display after the session and runs the message loop until the
    // form is closed.
    bool Display = false;
};

// Runs the session over the ledger database behind Qm (its POSTINGS table); prints one
// line per step with what it did and what the database holds afterwards, and writes a
// picture of the form after each step. Answers whether every step did what it should.
bool RunDesk(TQueryManager& Qm, const TDeskOptions& Options);

// The desk's form and what it shows: Build makes the form (shown, headless unless a display
// is open), Run drives the session.
class TLedgerDesk {
public:
    TLedgerDesk(TQueryManager& Qm, const std::string& Folder) : qm_(Qm), folder_(Folder) {}
    ~TLedgerDesk();

    void Build();
    // The postings read and shown in the grid (the session's first step).
    void Open();
    bool Run();
    TForm* Form() const { return form_; }
    TButtonEdit* Amount() const { return amount_; }
    TCalculator* Calculator() const { return calculator_; }
    TStaticSet& Postings() { return postings_; }

private:
    using TStep = std::function<AnsiString()>;
    bool Step(const char* Name, const TStep& Do);
    void Picture(HWND Wnd, const std::string& File);
    void ShowRecord();
    void UpdateFooters();
    AnsiString Database();
    void GoTo(Integer Id);

    TQueryManager& qm_;
    std::string folder_;
    int steps_ = 0;
    TStaticSet postings_{nullptr};
    TDataSource source_{nullptr};
    TForm* form_ = nullptr;
    TCoolGrid* grid_ = nullptr;
    TObjectInspector* inspector_ = nullptr;
    TButtonEdit* amount_ = nullptr;
    TCalculator* calculator_ = nullptr;
    TGridColumn* idColumn_ = nullptr;
    TGridColumn* amountColumn_ = nullptr;
    TGridColumn* debitColumn_ = nullptr;
};
