// The example host's desktop: the ledger kept by the library's controls. The host's form
// carries its toolbar (into which the hosted page merges its buttons, the update-state
// diamond among them), an amount field reaching the calculator and a date field reaching the
// calendar, and in place the postings page module (a grid over the postings and an inspector
// of the current one). It is driven through a short scripted session headless, or shown on
// an X display for a person.
#pragma once

#include <functional>
#include <string>

#include "platform/com/ComServer.h"
#include "platform/os/Window.h"
#include "platform/rtl/ComBase.h"
#include "platform/rtl/Types.h"

class TQueryManager;
class TForm;
class TButtonEdit;
class TCalculator;
class TProjectToolBar;
class TAxControl;
class TLedgerPage;
class TStaticSet;
struct IAppServer;

struct TDeskOptions {
    // Where the pictures of the steps go (created when missing).
    std::string PictureFolder;
    // Shows the form on the X display after the session and runs the message loop until the
    // form is closed.
    bool Display = false;
};

// What the session expects of the ledger beyond the host's own postings: the database
// refuses amounts that are not positive, the postings have their days, and four more
// postings (keys from G_POSTINGS) make the grouped view worth seeing.
void PrepareDeskLedger(TQueryManager& Qm);

// Runs the session over the ledger database behind Server (its POSTINGS table; Qm reads it
// back after each step); prints one line per step with what it did and what the database
// holds afterwards, and writes a picture of the form after each step. Answers whether every
// step did what it should.
bool RunDesk(TQueryManager& Qm, IAppServer* Server, const TDeskOptions& Options);

// The desk's form and what it shows: Build makes the form (shown, headless unless a display
// is open) with the page in place, Run drives the session.
class TLedgerDesk {
public:
    TLedgerDesk(TQueryManager& Qm, IAppServer* Server, const std::string& Folder);
    ~TLedgerDesk();

    void Build();
    // The postings read and shown in the page's grid (the session's first step).
    void Open();
    bool Run();
    TForm* Form() const { return form_; }
    TProjectToolBar* ToolBar() const { return toolBar_; }
    TButtonEdit* Amount() const { return amount_; }
    TButtonEdit* Day() const { return day_; }
    TCalculator* Calculator() const { return calculator_; }
    TLedgerPage* Page() const { return page_; }
    TStaticSet& Postings();

    // Input as the display sends it: keys through keybd_event, the mouse through
    // SetCursorPos and mouse_event; the queue is pumped after each.
    static void PressKey(Word Key, bool Ctrl = false);
    static void TypeKeys(const AnsiString& Text);
    static void ClickAt(HWND Wnd, int X, int Y);

private:
    using TStep = std::function<AnsiString()>;
    bool Step(const char* Name, const TStep& Do);
    void Picture(HWND Wnd, const std::string& File);
    AnsiString Database();
    void GoTo(Integer Id);
    // Clicks the toolbar slot of the page's button Index.
    void ClickToolButton(Integer Index);
    // Chooses item Item of the diamond's drop-down menu, clicked open on the toolbar.
    void ChooseUpdatesItem(int Item);

    TQueryManager& qm_;
    ComPtr<IAppServer> server_;
    std::string folder_;
    int steps_ = 0;
    TComServer comServer_;
    ComPtr<IUnknown> project_;
    ComPtr<IUnknown> pageObject_;
    TForm* form_ = nullptr;
    TProjectToolBar* toolBar_ = nullptr;
    TButtonEdit* amount_ = nullptr;
    TButtonEdit* day_ = nullptr;
    TCalculator* calculator_ = nullptr;
    TAxControl* pageControl_ = nullptr;
    TLedgerPage* page_ = nullptr;
};
