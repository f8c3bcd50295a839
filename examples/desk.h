// The example host's desktop: the ledger's postings kept by the library's controls on one
// form (a grid with multi-level titles and footers, an inspector of the current record, a
// button edit reaching the calculator and the calendar), driven through a short scripted
// session headless, or shown on an X display for a person.
#pragma once

#include <string>

class TQueryManager;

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
