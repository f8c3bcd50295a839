// The desktop session over the ledger: the host's form with its toolbar and fields and the
// postings page in place, driven step by step with the keys and the mouse where a person
// would use them; after each step the form is painted and written as a picture, and the
// database is read back.
#include "desk.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "controls/DBTools.h"
#include "controls/RussDlg.h"
#include "controls/fCalc.h"
#include "data/QueryMan.h"
#include "grid/CoolGrid.h"
#include "grid/GridAutoFilter.h"
#include "grid/GridColumns.h"
#include "grid/GridEditor.h"
#include "ledgerpage.h"
#include "modules/AxControl.h"
#include "modules/GlobalX.h"
#include "modules/PrjClnts.h"
#include "modules/PrjCtrls.h"
#include "modules/ToolBtn.h"
#include "modules/ax_Base.h"
#include "modules/uBaseUtils.h"
#include "platform/db/AppServer.h"
#include "platform/db/Fields.h"
#include "platform/gui/ActiveForm.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDC.h"
#include "platform/gui/XDisplay.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "relation/Statics.h"

namespace {

// Text is converted to UTF-8 for the console and flushed at once, so a step's line is already out
// if a later step hangs or ends the process.
void Line(const AnsiString& text) {
    std::printf("  %s\n", Utf8Of(text).c_str());
    std::fflush(stdout);
}

// The project the host hands its modules: the product's name, and the ledger's data server
// for the DB templates' local connections.
class TDeskProject : public TInterfacedObject, public IResources {
public:
    ZV_CLASS(TDeskProject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TDeskProject(IAppServer* Server) : server_(Server) {}
    // Answers for two interfaces that live on different objects: IAppServer comes from the held
    // server, IResources from this object, and the rest from the base class. With a null server_ a
    // request for IAppServer falls through to the base as well.
    bool GetInterface(const TIID& IID, void** Obj) override {
        if (IID == IAppServer::IID() && server_) {
            *Obj = static_cast<IAppServer*>(server_.Get());
            // The reference is counted on the server, because the server's pointer is what the
            // caller receives and later releases.
            server_->AddRef();
            return true;
        }
        if (IID != IResources::IID()) return TInterfacedObject::GetInterface(IID, Obj);
        *Obj = static_cast<IResources*>(this);
        AddRef();
        return true;
    }
    HRESULT ResourcesSlot1Raw() override { return E_NOTIMPL; }
    // Only index 0 has a text. Other indexes get an empty string and still S_OK, so a caller can't
    // tell a missing text by the result code.
    HRESULT GetInfoTextRaw(Integer Index, WideString* Text) override {
        *Text = Index == 0 ? WideOf("Главная книга"_a) : WideString();
        return S_OK;
    }

private:
    // Holds its own reference, so the server lives at least as long as the project that hands it
    // out.
    ComPtr<IAppServer> server_;
};

// The key that types Ch on the platform's layout (0 when none).
Word KeyOf(char Ch) {
    // For digits and capital letters the virtual key code equals the ASCII code, so the character
    // passes through as it is.
    if ((Ch >= '0' && Ch <= '9') || (Ch >= 'A' && Ch <= 'Z')) return Word(Ch);
    // A small letter maps to its capital's key: 'b' gives 'b' - 'a' + 'A' = 'B'. The result says
    // nothing of Shift, so both cases give the same key.
    if (Ch >= 'a' && Ch <= 'z') return Word(Ch - 'a' + 'A');
    switch (Ch) {
        case ',':
            return VK_OEM_COMMA;
        case '.':
            return VK_OEM_PERIOD;
        case '-':
            return VK_OEM_MINUS;
        case ' ':
            return VK_SPACE;
        default:
            // Zero is the "no key" answer, which TypeKeys turns into an exception.
            return 0;
    }
}

// Postings the desk adds to the ledger before its session, with their days.
struct TNewPosting {
    Integer Debit, Credit;
    Word Day;  // of March 2024
    Integer Amount;
    const char* Note;
};
// The amounts are all above zero, as the constraint added by PrepareDeskLedger demands. Debit
// accounts 1 and 3 each occur twice, which gives the filter and the grouping steps several rows to
// work on.
const TNewPosting kNewPostings[] = {
    {1, 2, 4, 1200, "Снято с расчётного счёта"_z},
    {3, 2, 5, 2300, "Оплата поставщику"_z},
    {1, 3, 6, 150, "Возврат от поставщика"_z},
    {3, 1, 7, 600, "Оплата поставщику наличными"_z},
};

}  // namespace

// Only stores its arguments. Build has to run before Open, Run or Postings, since these go through
// page_, which is null until then.
TLedgerDesk::TLedgerDesk(TQueryManager& Qm, IAppServer* Server, const std::string& Folder)
    : qm_(Qm), server_(Server), folder_(Folder) {}

// Also runs after a Build that threw halfway, hence the null tests. The toolbar lets go of the
// page's buttons first, then the page is disconnected, then its reference is dropped, and the form
// goes last. An exception leaving a destructor would end the program, so a failed disconnect is
// only printed.
TLedgerDesk::~TLedgerDesk() {
    if (toolBar_) toolBar_->Clear();
    if (pageObject_) {
        try {
            DisconnectItf(pageObject_.Get());
        } catch (const Exception& e) {
            Line("the page did not close: " + e.Message());
        }
    }
    // page_ is a bare pointer to the object that pageObject_ keeps alive, so it is cleared before
    // that reference is released.
    page_ = nullptr;
    pageObject_ = nullptr;
    delete form_;
}

TStaticSet& TLedgerDesk::Postings() {
    return page_->Postings();
}

void TLedgerDesk::Open() {
    page_->Open();
}

// The order matters: the class is registered before the control asks for it by its id, the project
// is connected before the form is shown, and the page's buttons are fetched after the page is
// activated. Each failed stage throws, and the destructor then clears up whatever was already
// made.
void TLedgerDesk::Build() {
    form_ = new TForm(Application);
    form_->SetName("LedgerDesk");
    form_->SetCaption("Главная книга: проводки"_a);
    form_->SetBounds(40, 40, 900, 430);

    // The host's toolbar: the hosted page merges its buttons into it.
    toolBar_ = new TProjectToolBar(form_);
    toolBar_->SetParent(form_);
    toolBar_->SetHeight(24);
    toolBar_->SetBorderWidth(1);

    auto* bar = new TPanel(form_);
    bar->SetParent(form_);
    bar->SetAlign(alTop);
    bar->SetHeight(34);
    bar->SetCaption("");
    toolBar_->SetTop(0);
    // The panel's top is taken from the toolbar's height, which places it directly below the
    // toolbar.
    bar->SetTop(toolBar_->Height());
    auto* label = new TLabel(form_);
    label->SetParent(bar);
    label->SetBounds(8, 10, 90, 16);
    label->SetCaption("Сумма, руб.:"_a);
    // The amount field: its button opens the calculator, which works the amount out.
    amount_ = new TButtonEdit(form_);
    amount_->SetParent(bar);
    amount_->SetBounds(100, 6, 160, 22);
    amount_->SetEditStyle({ebsEllipsis});
    calculator_ = new TCalculator(form_);
    // The field's text goes in as the expression and the result comes back into the field:
    // "450*2+300" becomes 1200. An empty conclusion leaves the text as it was. The handler
    // captures this, so it may only be called while the desk exists.
    amount_->OnEditButtonClick = [this](TObject*) {
        calculator_->SetExpression(amount_->Text());
        calculator_->Execute();
        const AnsiString value = calculator_->Conclusion();
        if (!value.empty()) amount_->SetText(value);
    };
    // The date field: its button drops the calendar down.
    auto* dayLabel = new TLabel(form_);
    dayLabel->SetParent(bar);
    dayLabel->SetBounds(280, 10, 40, 16);
    dayLabel->SetCaption("Дата:"_a);
    day_ = new TButtonEdit(form_);
    day_->SetParent(bar);
    day_->SetBounds(320, 6, 110, 22);
    day_->SetEditStyle({ebsPickList, ebsCalendar});

    // The postings page, made by its class factory and shown in place.
    RegisterAxBase(&comServer_, TLedgerPage::StaticClass(), LedgerPageClassId, tmApartment);
    pageControl_ = new TAxControl(form_, LedgerPageClassId);
    pageControl_->SetParent(form_);
    pageControl_->SetAlign(alClient);
    // Reaches from the OLE object to the C++ page inside it. If either cast fails page_ is null,
    // so the one test below covers both cases.
    auto* control = dynamic_cast<TActiveFormControl*>(pageControl_->OleObject());
    page_ = control ? dynamic_cast<TLedgerPage*>(control->Control()) : nullptr;
    if (!page_) throw Exception("the postings page was not made");
    // This reference is what keeps page_ valid for the rest of the desk's life.
    pageObject_ = pageControl_->OleObject();
    project_ = ComPtr<IUnknown>(static_cast<IResources*>(new TDeskProject(server_.Get())));
    // The project must be connected before Open reads the postings, because the page gets its data
    // server through the project's GetInterface.
    if (!ConnectItf(pageObject_.Get(), project_.Get(), nullptr))
        throw Exception("the postings page took no project");
    form_->Show();
    DoAction(pageObject_.Get(), 4);  // activated: shown to the user
    // The page's buttons join the toolbar.
    ComPtr<IAxInfo> info = QueryTo<IAxInfo>(pageObject_);
    Variant buttons = info ? info->Get_Prop(Variant(WideString(u"ToolButtons"))) : Variant();
    ComPtr<IToolButtonList> list = QueryTo<IToolButtonList>(buttons.AsUnknown());
    if (!list) throw Exception("the postings page has no toolbar buttons");
    toolBar_->AppendButtons(list.Get());
    // An error met in the desk's message loop is shown in the library's message box.
    Application->OnException = [](TObject*, const Exception& E) {
        MessageView(E.Message(), mtError, {mbOK}, mrOk);
    };
}

// Ctrl goes down before the key and up after it, so the key counts as pressed with Ctrl held. The
// queue is pumped once at the end, so the key's handlers have run when the method returns.
void TLedgerDesk::PressKey(Word Key, bool Ctrl) {
    if (Ctrl) keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event(BYTE(Key), 0, 0, 0);
    keybd_event(BYTE(Key), 0, KEYEVENTF_KEYUP, 0);
    if (Ctrl) keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    Application->ProcessMessages();
}

void TLedgerDesk::TypeKeys(const AnsiString& Text) {
    for (char ch : Text) {
        const Word key = KeyOf(ch);
        // The characters before the unknown one have already been typed by now: "450*2" would type
        // 450 and then throw at the '*'.
        if (!key) throw Exception("no key types '" + AnsiString(1, ch) + "'");
        PressKey(key);
    }
}

// X and Y are client coordinates of Wnd, while the cursor is set in screen coordinates, hence the
// conversion. Both mouse_event calls pass no movement and so act where the cursor stands. Pumping
// between move, press and release lets the control handle each one before the next arrives.
void TLedgerDesk::ClickAt(HWND Wnd, int X, int Y) {
    POINT p{X, Y};
    ClientToScreen(Wnd, &p);
    SetCursorPos(p.X, p.Y);
    Application->ProcessMessages();
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    Application->ProcessMessages();
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    Application->ProcessMessages();
}

// Index counts the page's own buttons, not the toolbar's slots. The toolbar may hold them at other
// positions, so the slot is found by comparing the button objects and clicked in its middle.
void TLedgerDesk::ClickToolButton(Integer Index) {
    toolBar_->Repaint();  // lays the slots out
    Application->ProcessMessages();
    IPrjToolButton* wanted = page_->Buttons()->Buttons()->GetButton(Index)->ToolButton().Get();
    for (Integer i = 0; i < toolBar_->GetCount(); ++i) {
        if (toolBar_->GetButton(i) != wanted) continue;
        const TRect r = toolBar_->GetBound(i)->Rect;
        ClickAt(toolBar_->Handle(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        // The cursor leaves the toolbar, as a person's hand does: the next click on the
        // same button is not a double click.
        SetCursorPos(0, 0);
        // The toolbar's hover poll (every 50 ms) sees it go and draws the button at rest.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // Waits at most 500 ms, about ten hover polls, and stops as soon as the toolbar reports no
        // hovered button. Running out of time is not an error. The steady clock keeps the limit
        // right even if the system time is changed.
        while (toolBar_->StatusInfo().Hovered && std::chrono::steady_clock::now() < until) {
            Application->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Application->ProcessMessages();
        return;
    }
    throw Exception("the toolbar shows no such button");
}

// The menu is opened by a real click, so its choice has to be prepared beforehand: a script is
// installed, the click opens the menu, and the script picks the item while the click is still
// being processed.
void TLedgerDesk::ChooseUpdatesItem(int Item) {
    Integer at = -1;
    for (Integer i = 0; i < page_->Buttons()->Buttons()->GetCount(); ++i)
        if (page_->Buttons()->Buttons()->GetButton(i) == page_->Diamond()) at = i;
    bool chosen = false;
    // The script refers to local variables of this call, so it has to be removed on both ways out,
    // the normal one and the throwing one.
    SetMenuScript([&](TMenuTracker& menu) { chosen = menu.Choose(Item); });
    try {
        ClickToolButton(at);
    } catch (...) {
        SetMenuScript(nullptr);
        throw;
    }
    SetMenuScript(nullptr);
    // chosen stays false both when no menu opened and when the menu had no such item to choose.
    if (!chosen) throw Exception("the updates menu did not offer that item");
}

// Reads what the database itself holds, so changes still pending in the page don't show here:
// after the refused step the smallest amount is not -700. A failed query gives a text instead of
// an exception and so doesn't fail the step.
AnsiString TLedgerDesk::Database() {
    if (!qm_.OpenQuery(
            "SELECT COUNT(*) AS N, SUM(AMOUNT) AS TOTAL, MIN(AMOUNT) AS SMALLEST, SUM(CHECKED) AS "
            "CHECKS FROM POSTINGS"))
        return "(unreadable)";
    TDataSet* ds = qm_.GetSource();
    // The fields are read by position, so their order must match the SELECT list: count, sum,
    // smallest, checked.
    AnsiString s = Format(
        "database: %d postings, sum %.2f, smallest %.2f, %d checked",
        {ds->Fields()->Fields(0)->AsInteger(), Extended(ds->Fields()->Fields(1)->AsFloat()),
         Extended(ds->Fields()->Fields(2)->AsFloat()), ds->Fields()->Fields(3)->AsInteger()});
    ds->Close();
    return s;
}

// Moves the page's current record, which the Edit that follows in the steps then works on. An
// unknown ID throws and so fails the step that asked for it.
void TLedgerDesk::GoTo(Integer Id) {
    if (!Postings().Locate("ID", Variant(Id), {}))
        throw Exception(Format("проводка %d не найдена"_a, {Id}));
}

// Pending messages are handled first, so the picture shows their effects, then the whole window
// tree is painted and saved. The folder must already exist; RunDesk creates it.
void TLedgerDesk::Picture(HWND Wnd, const std::string& File) {
    Application->ProcessMessages();
    PaintWindowTree(Wnd);
    if (!SaveWindowToPng(Wnd, AnsiString(folder_ + "/" + File)))
        throw Exception("the picture " + AnsiString(File) + " was not written");
}

// The number is taken before the work starts, so a failed step uses one up and the later files
// keep their numbers. An Exception from the work, the painting or the picture becomes a printed
// line and false; on success the line and the database's state are printed.
bool TLedgerDesk::Step(const char* Name, const TStep& Do) {
    ++steps_;
    char file[64];
    // The first step gives "01-open.png". The two-digit number keeps the files in step order when
    // sorted by name.
    std::snprintf(file, sizeof file, "%02d-%s.png", steps_, Name);
    try {
        const AnsiString what = Do();
        page_->UpdateFooters();
        page_->Grid()->Invalidate();
        Picture(form_->Handle(), file);
        Line(Format("%d %s: %s", {steps_, AnsiString(Name), what}));
        Line("   " + Database() + "; picture " + AnsiString(file));
        return true;
    } catch (const Exception& e) {
        Line(Format("%d %s failed: %s", {steps_, AnsiString(Name), e.Message()}));
        return false;
    }
}

// The steps build on each other through the current record, the filter, the focus and the pending
// changes: the calculator's result is what "edit" types, and the changes of "calendar", "edit" and
// "check" are what "apply" writes. Moving or dropping one changes what the later ones find.
bool TLedgerDesk::Run() {
    TCoolGrid* grid = page_->Grid();
    TStaticSet& postings = Postings();
    auto pending = [&] { return postings.ChangeCount(-1); };
    // Clicks the cell of Column in the current row.
    auto clickCell = [&](TGridColumn* Column) {
        const TRect r = grid->GetCellBounds(Column->GetIndex(), grid->CurrentRow());
        ClickAt(grid->Handle(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    // The steps are joined with &=, which doesn't short-circuit, so the later steps still run
    // after one has failed and the result is true only if all succeeded.
    bool ok = true;
    ok &= Step("open", [&] {
        Open();
        // The grid is the page's control a person works in.
        SetActiveWindow(form_->Handle());
        // Ctrl+End in the next step reaches the grid only because it has the focus from here on.
        grid->SetFocus();
        Application->ProcessMessages();
        return Format(
            "the postings page shown in place (its buttons on the host's toolbar), %d "
            "postings in its grid",
            {postings.RecordCount()});
    });
    ok &= Step("scroll", [&] {
        PressKey(VK_END, true);
        return Format("Ctrl+End: to the last posting, %d",
                      {postings.FieldByName("ID")->AsInteger()});
    });
    ok &= Step("calculator", [&] {
        amount_->SetText("450*2+300");
        // The button's handler is called directly here, without a mouse click. 450*2 is 900, plus
        // 300 gives 1200, which "edit" later types into the grid.
        amount_->OnEditButtonClick(amount_);
        // The calculator window stays open beside the form: its picture, then it closes.
        TfmCalculator* window = calculator_->Window();
        if (!window) throw Exception("the calculator did not open");
        Picture(window->Handle(), "calculator.png");
        window->Hide();
        return "the amount field's button worked 450*2+300 out in the calculator "
               "(calculator.png): " +
               amount_->Text();
    });
    ok &= Step("calendar", [&] {
        // The date field takes the current posting's day; its button drops the calendar
        // down, a click on a day takes that day, and the posting gets it.
        day_->SetText(DateToStr(postings.FieldByName("POSTED")->AsDateTime()));
        ClickAt(day_->Handle(), day_->ButtonRect(1).Left + 2, 3);
        // The cast makes sure that what dropped down is the calendar and not another kind of list.
        auto* calendar = dynamic_cast<TPopupDatePicker*>(day_->PopupList());
        if (!day_->Dropped() || !calendar) throw Exception("the calendar did not drop down");
        Picture(calendar->Handle(), "calendar.png");
        const TRect cell = calendar->DayCellRect(4, 3);  // Friday of the third week
        ClickAt(calendar->Handle(), cell.Left + 2, cell.Top + 2);
        if (day_->Dropped()) throw Exception("the calendar stayed open");
        const TDateTime day = StrToDate(day_->Text());
        // Post stores the new day in the page's set only. It counts as a pending change, and the
        // database keeps the old day until "apply".
        postings.Edit();
        postings.FieldByName("POSTED")->SetAsDateTime(day);
        postings.Post();
        return Format(
            "the date field's calendar (calendar.png) gave %s, now the day of posting %d, "
            "%d change pending",
            {day_->Text(), postings.FieldByName("ID")->AsInteger(), pending()});
    });
    ok &= Step("filter", [&] {
        // The Дебет column's filter list: account 3 checked alone, then Esc closes the list
        // (the filter stays). An open list takes the grid's keys.
        grid->SetFocus();
        grid->DropDownFilter(page_->DebitColumn()->GetIndex());
        TStrings* lines = grid->FilterList()->Items();
        // Stays -1 when no line reads "3", which the test below turns into a failed step instead
        // of using a bad index.
        Integer at = -1;
        for (Integer i = 0; i < lines->Count(); ++i)
            if (lines->Get(i) == "3") at = i;
        if (at < 0) throw Exception("the filter list offers no account 3");
        // The line is taken before the picture, so the picture shows the list with account 3
        // chosen. The list is still open afterwards, and Esc closes it.
        grid->CloseUpFilter(true, at);
        Picture(grid->FilterList()->Handle(), "filter-list.png");
        PressKey(VK_ESCAPE);
        if (grid->FilterListVisible()) throw Exception("Esc left the filter list open");
        return Format(
            "the Дебет column filtered to account 3 through its filter list "
            "(filter-list.png, \"%s\"), closed by Esc: %d of the postings shown"_a,
            {grid->GetColumnsFilter(), postings.RecordCount()});
    });
    ok &= Step("edit", [&] {
        // The amount cell of the posting shown: clicked, the amount field's result typed
        // into its in-place editor key by key, Enter stores it and posts the record.
        PressKey(VK_HOME, true);
        clickCell(page_->AmountColumn());
        // Normally "1200" from the calculator step. Had that step left the expression in the
        // field, TypeKeys would throw at its '*', since no key is mapped to it.
        const AnsiString typed = amount_->Text();
        TypeKeys(typed);
        // Compared before Enter, while the editor still holds the text, so keys that went astray
        // are told apart from a value that was not stored.
        if (!grid->EditorMode() || grid->Editor()->Text() != typed)
            throw Exception("the typed keys did not reach the cell's editor");
        PressKey(VK_RETURN);
        if (postings.State() != dsBrowse) throw Exception("Enter did not post the record");
        // The comparison is on text, so the typed amount must look just as the field prints it:
        // "1200", not "1200.00".
        if (postings.FieldByName("AMOUNT")->AsString() != typed)
            throw Exception("the cell did not take the typed amount");
        return Format(
            "the amount cell of posting %d clicked, %s typed into its editor and Enter "
            "pressed: posted, %d changes pending",
            {postings.FieldByName("ID")->AsInteger(), typed, pending()});
    });
    ok &= Step("check", [&] {
        // The check column: Space in its cell marks the posting as checked.
        grid->MoveColRow(page_->CheckedColumn()->GetIndex(), grid->CurrentRow(), false);
        PressKey(VK_SPACE);
        // If Space left the record in edit state, it has to be posted to count among the pending
        // changes that "apply" writes.
        if (postings.State() == dsEdit) postings.Post();
        if (postings.FieldByName("CHECKED")->AsInteger() != 1)
            throw Exception("Space did not check the posting");
        return Format("Space in the check column: posting %d checked, %d changes pending",
                      {postings.FieldByName("ID")->AsInteger(), pending()});
    });
    ok &= Step("apply", [&] {
        // Counted before the menu is used, because a successful apply brings the count to zero and
        // the report needs the old number.
        const Integer before = pending();
        ChooseUpdatesItem(0);
        if (pending() != 0) throw Exception("the changes are still pending");
        return Format(
            "the update-state button's menu on the toolbar: apply, %d changes written in "
            "one transaction, %d pending",
            {before, pending()});
    });
    ok &= Step("unfilter", [&] {
        // The column's filter cleared and the grid's filter worked out again.
        page_->DebitColumn()->FilterText = "";
        // Setting FilterText comes first, since this call works the grid's filter out from the
        // columns' texts.
        grid->UpdateColumnFilter(false);
        return Format("the filter taken off: %d postings shown", {postings.RecordCount()});
    });
    ok &= Step("group", [&] {
        ClickToolButton(0);
        if (!page_->Grouped()) throw Exception("the grouped view did not come");
        AnsiString order;
        // The walk shows the order the grouping gave, for example "1 1 3 3", with no space before
        // the first. It moves the current record to the end of the set, which the later steps
        // start from.
        for (postings.First(); !postings.Eof(); postings.Next())
            order += (order.empty() ? "" : " ") + postings.FieldByName("DEBIT")->AsString();
        return "the toolbar's " + page_->GroupButton()->Caption() +
               " button: the postings grouped by the debit account (the group region above "
               "the titles), debit accounts in order " +
               order;
    });
    ok &= Step("state", [&] {
        // The grid's state saved, the columns changed, the state loaded back.
        const AnsiString state = grid->SaveState();
        TGridColumn* amount = page_->AmountColumn();
        const Integer width = amount->Width();
        // The width must really differ from the saved one, otherwise the test after LoadState
        // would pass even if nothing was loaded.
        amount->SetWidth(width + 60);
        grid->LoadState(state);
        if (amount->Width() != width)
            throw Exception("the loaded state did not bring the column width back");
        return Format(
            "the grid's state saved (%d characters), a column widened, the state "
            "loaded back: the amount column is %d pixels again",
            {Integer(state.size()), width});
    });
    ok &= Step("rotate", [&] {
        ClickToolButton(1);
        if (!page_->Rotated()) throw Exception("the record view did not rotate");
        return Format(
            "the toolbar's %s button: the record view rotated, posting %d with its fields "
            "one a row",
            {page_->RotateButton()->Caption(), postings.FieldByName("ID")->AsInteger()});
    });
    ok &= Step("refused", [&] {
        // Back to the list first.
        ClickToolButton(1);
        if (page_->Rotated()) throw Exception("the record view did not rotate back");
        GoTo(1);
        postings.Edit();
        // A negative amount breaks the AMOUNT > 0 constraint, but Post only keeps it in the page's
        // set. The refusal comes when the change is applied.
        postings.FieldByName("AMOUNT")->SetAsFloat(-700);
        postings.Post();
        // Applied through the toolbar's menu: the database refuses, and the user meets the
        // error in the library's message box.
        bool shown = false;
        // The message box is modal and would wait for a person, so the script takes its picture
        // and ends it with mrOk. It refers to the local variable shown, so it is removed on both
        // ways out.
        Application->SetModalScript("", [&](TCustomForm& f) {
            shown = true;
            Picture(f.Handle(), "refused-message.png");
            f.SetModalResult(mrOk);
        });
        try {
            ChooseUpdatesItem(0);
        } catch (...) {
            Application->SetModalScript("", nullptr);
            throw;
        }
        Application->SetModalScript("", nullptr);
        if (!shown) throw Exception("the database took a negative amount");
        // The refused change has to stay pending, and be the only one, because "corrected" goes on
        // from it.
        if (pending() != 1) throw Exception("the refused change was lost");
        return Format(
            "back to the list; the database refused posting 1 at -700 (refused-message.png; "
            "the update-state button shows the failure), %d change still pending",
            {pending()});
    });
    ok &= Step("corrected", [&] {
        GoTo(1);
        postings.Edit();
        // 750 meets the constraint, so the same posting can now be written. The database line that
        // Step prints afterwards shows the outcome.
        postings.FieldByName("AMOUNT")->SetAsFloat(750);
        postings.Post();
        ChooseUpdatesItem(0);
        return Format("posting 1 corrected to 750 and applied through the toolbar, %d pending",
                      {pending()});
    });
    return ok;
}

// Alters the table under a fixed constraint name, so it expects a ledger that has not been
// prepared before. Each new posting takes its ID from the G_POSTINGS generator, and its day is
// completed to a date: 4 becomes 4 March 2024.
void PrepareDeskLedger(TQueryManager& Qm) {
    Qm.ExecQuery("ALTER TABLE POSTINGS ADD CONSTRAINT POSITIVE_AMOUNT CHECK (AMOUNT > 0)");
    Qm.ExecQuery("UPDATE POSTINGS SET POSTED = '2024-03-01' WHERE POSTED IS NULL");
    for (const TNewPosting& p : kNewPostings)
        Qm.ExecQuery(
            "INSERT INTO POSTINGS (ID, DEBIT, CREDIT, POSTED, AMOUNT, NOTE) VALUES (?, ?, ?, ?, ?, "
            "?)",
            {Variant(Qm.GenerateKey("G_POSTINGS")), Variant(p.Debit), Variant(p.Credit),
             Variant(EncodeDate(2024, 3, p.Day)), Variant(p.Amount), Variant(AnsiString(p.Note))});
}

bool RunDesk(TQueryManager& Qm, IAppServer* Server, const TDeskOptions& Options) {
    std::printf("desk (pictures in %s):\n", Options.PictureFolder.c_str());
    std::filesystem::create_directories(Options.PictureFolder);
    // The forms runtime is started and ended here only if the caller has none. An Application that
    // already exists stays in place for its owner.
    const bool ownForms = Application == nullptr;
    if (ownForms) InitForms();
    bool ok = false;
    try {
        PrepareDeskLedger(Qm);
        // The desk lives inside the try block, so its form and page are destroyed before DoneForms
        // ends the runtime below.
        TLedgerDesk desk(Qm, Server, Options.PictureFolder);
        desk.Build();
        ok = desk.Run();
        if (Options.Display) {
            // A display that can't be opened makes the result false even when the session's steps
            // all succeeded.
            if (!OpenXDisplay(nullptr)) {
                Line("no X display to show the form on");
                ok = false;
            } else {
                Line("the form is on the display; close it to go on");
                SyncXDisplay();
                // Runs until the form is no longer visible. Each pass takes the display's input,
                // handles the messages, repaints the tree and sends it out; the 20 ms sleep holds
                // this to at most about 50 passes a second.
                while (desk.Form()->Visible()) {
                    PumpXDisplay();
                    Application->ProcessMessages();
                    PaintWindowTree(desk.Form()->Handle());
                    SyncXDisplay();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                CloseXDisplay();
            }
        }
    } catch (const Exception& e) {
        // Step handles its own exceptions, so what arrives here comes mainly from preparing the
        // ledger, building the desk or the display loop.
        Line("desk failed: " + e.Message());
        ok = false;
    }
    // The handler set by Build is taken off while Application still exists, which matters when it
    // belongs to the caller and goes on being used.
    if (Application) Application->OnException = nullptr;
    if (ownForms) DoneForms();
    return ok;
}
