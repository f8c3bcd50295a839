/*
 * Runs the open, save, font and print dialogs as modal forms and builds the message boxes. An
 * Execute makes its form on the stack, loads it from the dialog's properties and passes it to
 * RunForm, which lets the virtual CanAccept judge each attempt to close with OK. A refusal leaves
 * its reason in the form and keeps it open; the answers are copied back to the dialog only after
 * RunForm returns true, except for a font applied earlier. Message boxes are measured first, then
 * sized and filled, and CanAccept of the file dialogs uses them for its own questions.
 */
#include "platform/gui/Dialogs.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/DialogControls.h"
#include "platform/gui/GdiObjects.h"
#include "platform/gui/Printers.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/Clipboard.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

using namespace dlgctl;

// ---- The stand-in form ----

TCommonDialogForm::TCommonDialogForm(TCommonDialog* Dialog, const AnsiString& Caption)
    : TForm(nullptr), dialog_(Dialog) {
    if (!Dialog->Name().empty()) SetName(Dialog->Name());
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetCaption(Caption);
    SetClientWidth(360);
    SetClientHeight(96);
    auto* text = new TLabel(this);
    text->SetName("Answer");
    text->SetAutoSize(false);
    text->SetWordWrap(true);
    text->SetParent(this);
    // The layout keeps 8 pixels at the sides of the 360 wide client area: the text spans 8 to 352,
    // OK 196 to 271 and Cancel 277 to 352.
    text->SetBounds(8, 8, 344, 44);
    answerText_ = text;
    auto* ok = new TButton(this);
    ok->SetName("OK");
    ok->SetParent(this);
    ok->SetCaption("OK");
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    ok->SetBounds(196, 62, 75, 25);
    auto* cancel = new TButton(this);
    cancel->SetName("Cancel");
    cancel->SetParent(this);
    cancel->SetCaption("Отмена"_a);
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    cancel->SetBounds(277, 62, 75, 25);
}

// Answers the dialog's class instead of the form's, through dialog_, so the dialog has to outlive
// its form.
AnsiString TCommonDialogForm::ScriptClassName() const {
    return dialog_->ClassName();
}

void TCommonDialogForm::ShowAnswer(const AnsiString& Text) {
    answerText_->SetCaption(Text);
}

// ---- TCommonDialog ----

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
TCommonDialog::~TCommonDialog() = default;

// The handlers set here capture this dialog and the form by reference, so both must live until the
// form is done with them. Handlers that the form had before for OnCloseQuery and OnShow are
// replaced.
bool TCommonDialog::RunForm(TCommonDialogForm& Form) {
    Form.SetHelpContext(helpContext_);
    Form.OnCloseQuery = [this, &Form](TObject*, bool& CanClose) {
        // Cancel, Esc and any other result but mrOk close without a check, so wrong input can't
        // trap the user.
        if (Form.ModalResult() != mrOk) return;
        // Drops the reason of the previous attempt, so a refusal found later belongs to the last
        // one.
        Form.SetRefusal(AnsiString());
        CanClose = CanAccept(Form);
    };
    Form.OnShow = [this](TObject*) {
        if (OnShow) OnShow(this);
    };
    // Fetched before ShowModal, so that an OnShow handler already finds the dialog's handle.
    handle_ = Form.Handle();
    TModalResult result;
    try {
        result = Form.ShowModal();
    } catch (...) {
        // The form goes away while the exception unwinds, so its handle must not stay behind.
        // OnClose is not called on this path.
        handle_ = nullptr;
        throw;
    }
    handle_ = nullptr;
    if (OnClose) OnClose(this);
    return result == mrOk;
}

// ---- Open and save ----

std::vector<TFileFilter> ParseFileFilter(const AnsiString& Filter) {
    // Descriptions and masks alternate between the bars: "Text|*.txt|All|*" gives (Text, *.txt)
    // and (All, *). A last description without a bar gets empty masks, and a bar at the very end
    // adds no further entry.
    std::vector<TFileFilter> list;
    size_t pos = 0;
    while (pos < Filter.size()) {
        size_t bar = Filter.find('|', pos);
        TFileFilter f;
        f.Description = Filter.substr(pos, bar == AnsiString::npos ? AnsiString::npos : bar - pos);
        if (bar == AnsiString::npos) {
            pos = Filter.size();
        } else {
            size_t next = Filter.find('|', bar + 1);
            f.Masks = Filter.substr(bar + 1,
                                    next == AnsiString::npos ? AnsiString::npos : next - bar - 1);
            pos = next == AnsiString::npos ? Filter.size() : next + 1;
        }
        list.push_back(f);
    }
    return list;
}

namespace {
// The extension the system's dialog appends: the default extension without a leading "*."
// or ".", at most three characters.
AnsiString AppendedExt(AnsiString ext) {
    while (!ext.empty() && (ext[0] == '*' || ext[0] == '.')) ext.erase(0, 1);
    // "*.html" loses its "*" and "." and is cut to "htm"; "c" stays as it is.
    return ext.substr(0, 3);
}

// Only a leading delimiter makes a name absolute; any other name is joined to the form's folder by
// CanAccept.
bool IsAbsolutePath(const AnsiString& name) {
    return !name.empty() && IsPathDelimiter(name[0]);
}
}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), files_(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

AnsiString TOpenDialog::DefaultTitle() const {
    return "Открытие"_a;
}
AnsiString TSaveDialog::DefaultTitle() const {
    return "Сохранение"_a;
}

bool TOpenDialog::Execute() {
    TOpenDialogForm form(this, title_.empty() ? DefaultTitle() : title_);
    // The folder: FileName's own, else InitialDir, else the current one.
    AnsiString dir = ExtractFileDir(fileName_);
    if (dir.empty() || !DirectoryExists(dir)) dir = initialDir_;
    if (dir.empty() || !DirectoryExists(dir)) dir = GetCurrentDir();
    // ShowFolder comes after this, since it takes no argument and the folder reaches the form
    // through this field.
    form.Folder = dir;
    form.ShowFolder();
    // Only the name goes in, as CanAccept puts the folder in front again. If the folder of
    // "/gone/a.txt" no longer exists and InitialDir is "/home", the proposal becomes
    // "/home/a.txt".
    if (!fileName_.empty()) form.FileNames = {ExtractFileName(fileName_)};
    form.FilterIndex = filterIndex_;
    form.ReadOnly = options_.Contains(ofReadOnly);
    accepted_.clear();
    // On Cancel the method leaves here, so the file name, the file list, the filter index and the
    // options keep their values from before.
    if (!RunForm(form)) return false;
    files_->Clear();
    for (const AnsiString& n : accepted_) files_->Add(n);
    // Relies on CanAccept, which fills accepted_ with at least one name before it lets OK through.
    fileName_ = accepted_.front();
    filterIndex_ = form.FilterIndex;
    if (form.ReadOnly)
        options_ << ofReadOnly;
    else
        options_ >> ofReadOnly;
    AnsiString ext = AppendedExt(defaultExt_);
    // Cleared first, so the flag tells about this run alone. With the default extension "txt",
    // "a.doc" sets it and "a.TXT" does not, since the comparison ignores case. Of several files
    // only the first counts.
    options_ >> ofExtensionDifferent;
    if (!ext.empty()) {
        AnsiString got = ExtractFileExt(fileName_);
        if (!got.empty()) got.erase(0, 1);
        if (!SameText(got, ext)) options_ << ofExtensionDifferent;
    }
    return true;
}

bool TOpenDialog::CanAccept(TCommonDialogForm& Form) {
    auto& f = static_cast<TOpenDialogForm&>(Form);
    // Has to come before the checks: until then a name typed by the user is only in the edit, and
    // FileNames still holds the earlier one.
    f.TakeTypedName();
    accepted_.clear();
    if (f.FileNames.empty() || f.FileNames.front().empty()) {
        f.SetRefusal("No file name was given");
        return false;
    }
    if (f.FileNames.size() > 1 && !options_.Contains(ofAllowMultiSelect)) {
        f.SetRefusal("The dialog takes one file");
        return false;
    }
    const AnsiString ext = AppendedExt(defaultExt_);
    // Gathered apart from accepted_, which is filled only when every name and the OnCanClose
    // handler have passed. A refusal halfway through leaves accepted_ empty.
    std::vector<AnsiString> names;
    for (const AnsiString& n : f.FileNames) {
        // In the folder "/home" with the default extension "txt", "a" becomes "/home/a.txt", while
        // "a.b" keeps its extension. The checks below and the final answer use this full name.
        AnsiString full = IsAbsolutePath(n) ? n : IncludeTrailingPathDelimiter(f.Folder) + n;
        if (!ext.empty() && ExtractFileExt(full).empty()) full += "." + ext;
        // A file that must exist needs its folder too, so either option asks for this. It also
        // comes before the question about creating, which would be pointless without the folder.
        if ((options_.Contains(ofPathMustExist) || options_.Contains(ofFileMustExist)) &&
            !DirectoryExists(ExtractFileDir(full))) {
            f.SetRefusal("The path does not exist: " + full);
            return false;
        }
        // The system's dialog asks before it creates or replaces a file; No keeps it open.
        if (options_.Contains(ofCreatePrompt) && !FileExists(full)) {
            // Any answer but Yes refuses, Esc included, because it clicks No in this box.
            if (MessageDlg(full + "\r\n" + "Этот файл не существует.\r\nСоздать его?"_a,
                           mtConfirmation, {mbYes, mbNo}, 0) != mrYes) {
                f.SetRefusal("The file is not to be created: " + full);
                return false;
            }
        } else if (options_.Contains(ofFileMustExist) && !FileExists(full)) {
            // Reached only if the question above wasn't asked: with ofCreatePrompt also set, a
            // missing file that the user agrees to create is accepted.
            f.SetRefusal("The file does not exist: " + full);
            return false;
        }
        // Only a save dialog asks this; an open dialog ignores the option.
        if (IsSave() && options_.Contains(ofOverwritePrompt) && FileExists(full)) {
            if (MessageDlg(full + " уже существует.\r\nЗаменить его?"_a, mtWarning, {mbYes, mbNo},
                           0) != mrYes) {
                f.SetRefusal("The file is not to be replaced: " + full);
                return false;
            }
        }
        names.push_back(full);
    }
    if (OnCanClose) {
        // FileName answers the proposed file while the handler decides.
        AnsiString saved = fileName_;
        fileName_ = names.front();
        bool can = true;
        try {
            OnCanClose(this, can);
        } catch (...) {
            // The handler may throw, and the proposed name must not stay in the dialog as if it
            // had been accepted.
            fileName_ = saved;
            throw;
        }
        // Put back even when the handler agrees, since Execute alone takes over the accepted name.
        fileName_ = saved;
        if (!can) {
            f.SetRefusal("OnCanClose refused the file");
            return false;
        }
    }
    accepted_ = std::move(names);
    return true;
}

TOpenDialogForm::TOpenDialogForm(TOpenDialog* Dialog, const AnsiString& Caption)
    : TCommonDialogForm(Dialog, Caption) {
    // The base form's text would reach down to y = 52; cut to 20 it ends at 28 and leaves room for
    // the edit at 32.
    AnswerText()->SetHeight(20);
    auto* edit = new TEdit(this);
    edit->SetName("FileNameEdit");
    edit->SetParent(this);
    edit->SetBounds(8, 32, 344, 21);
    edit->SetText(ExtractFileName(Dialog->FileName()));
    // Modified stands for typing by the user. Were it set here, TakeTypedName would replace
    // FileNames with the preset text.
    edit->SetModified(false);
    nameEdit_ = edit;
    SetActiveControlDirect(edit);
}

// Takes the whole text as one name, so "a.txt b.txt" typed by hand is a single file. Resetting
// Modified keeps a later attempt from taking the same text again.
void TOpenDialogForm::TakeTypedName() {
    if (!nameEdit_->Modified()) return;
    FileNames = {Trim(nameEdit_->Text())};
    nameEdit_->SetModified(false);
}

std::vector<TFileFilter> TOpenDialogForm::Filters() const {
    return ParseFileFilter(OpenDialog()->Filter());
}

std::vector<AnsiString> TOpenDialogForm::ListFiles() const {
    std::vector<TFileFilter> filters = Filters();
    AnsiString masks = "*";
    if (!filters.empty()) {
        // FilterIndex counts from 1: with two filters, 2 picks the second, while 0 or 9 falls back
        // to the first.
        int i = FilterIndex >= 1 && size_t(FilterIndex) <= filters.size() ? FilterIndex - 1 : 0;
        masks = filters[size_t(i)].Masks;
    }
    std::vector<AnsiString> maskList;
    size_t pos = 0;
    // The bound includes size() because a trailing ";" leaves pos there; the empty part it yields
    // is skipped. "*.txt; *.doc" gives two masks, trimmed of the blank. Empty masks give no mask
    // at all, so no file is listed.
    while (pos <= masks.size()) {
        size_t semi = masks.find(';', pos);
        AnsiString m = masks.substr(pos, semi == AnsiString::npos ? AnsiString::npos : semi - pos);
        m = Trim(m);
        if (!m.empty()) maskList.push_back(m);
        if (semi == AnsiString::npos) break;
        pos = semi + 1;
    }
    std::vector<AnsiString> names;
    // Lists everything and compares the masks here, so that a file which fits several masks
    // appears once.
    for (const TSearchRec& r : FindFiles(IncludeTrailingPathDelimiter(Folder) + "*")) {
        if (r.Attr & FILE_ATTRIBUTE_DIRECTORY) continue;
        for (const AnsiString& m : maskList)
            if (MatchesMask(r.Name, m)) {
                names.push_back(r.Name);
                break;
            }
    }
    // Makes the order independent of the one in which the folder is read.
    std::sort(names.begin(), names.end());
    return names;
}

void TOpenDialogForm::Choose(const AnsiString& Name) {
    Choose(std::vector<AnsiString>{Name});
}

// The joined text is for display alone. FileNames keeps the names apart, and Modified is cleared
// before Accept so that TakeTypedName doesn't turn "a.txt b.txt" into one file. An empty list is
// refused by CanAccept.
void TOpenDialogForm::Choose(const std::vector<AnsiString>& Names) {
    FileNames = Names;
    AnsiString shown;
    for (const AnsiString& n : Names) shown += (shown.empty() ? "" : " ") + n;
    nameEdit_->SetText(shown);
    nameEdit_->SetModified(false);
    Accept();
}

// ---- Font ----

TFontDialog::TFontDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), font_(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
    TFontDialogForm form(this, "Шрифт"_a);
    if (!RunForm(form)) return false;
    TakeFont(form.Font());
    return true;
}

// Serves both OK and Apply. Font_ is changed in place, so a pointer to it held elsewhere stays
// valid.
void TFontDialog::TakeFont(const TFont* Answer) {
    if (options_.Contains(fdEffects)) {
        font_->Assign(Answer);
        return;
    }
    // Without effects the dialog shows no colour, underline or strike-out: they stay.
    const TFontStyles effects{fsUnderline, fsStrikeOut};
    // Colour and style have to be read before Assign overwrites them. If the dialog's font is bold
    // and underlined and the answer italic and struck out, the result is italic and underlined.
    TColor color = font_->Color();
    TFontStyles kept = font_->Style() * effects;
    font_->Assign(Answer);
    font_->SetColor(color);
    font_->SetStyle((Answer->Style() - effects) + kept);
}

bool TFontDialog::CanAccept(TCommonDialogForm& Form) {
    auto& f = static_cast<TFontDialogForm&>(Form);
    if (options_.Contains(fdLimitSize)) {
        int size = f.Font()->Size();
        // A maximum of zero or less means no upper limit: with 8 and 0, size 7 is refused and 72
        // accepted.
        if (size < minFontSize_ || (maxFontSize_ > 0 && size > maxFontSize_)) {
            f.SetRefusal("The size must lie between " + IntToStr(minFontSize_) + " and " +
                         IntToStr(maxFontSize_) + " points");
            return false;
        }
    }
    return true;
}

TFontDialogForm::TFontDialogForm(TFontDialog* Dialog, const AnsiString& Caption)
    : TCommonDialogForm(Dialog, Caption), font_(std::make_unique<TFont>()) {
    // The form works on its own copy, so Cancel leaves the dialog's font untouched.
    font_->Assign(Dialog->Font());
    ShowAnswer(font_->Name() + ", " + IntToStr(font_->Size()));
}

void TFontDialogForm::Apply() {
    TFontDialog* d = FontDialog();
    if (!d->Options().Contains(fdApplyButton)) return;  // the dialog shows no Apply button
    // Writes to the dialog at once, so an applied font stays even after Cancel. It comes before
    // OnApply, whose handler then reads the new font from the dialog.
    d->TakeFont(font_.get());
    if (d->OnApply) d->OnApply(d, Handle());
}

// ---- Print ----

bool TPrintDialog::Execute() {
    TPrintDialogForm form(this, "Печать"_a);
    if (!RunForm(form)) return false;
    printRange_ = form.PrintRange;
    fromPage_ = form.FromPage;
    toPage_ = form.ToPage;
    copies_ = form.Copies;
    collate_ = form.Collate;
    printToFile_ = form.PrintToFile;
    // The number of copies also goes to the shared printer object, so it holds for later print
    // jobs and not only for this dialog.
    Printer()->SetCopies(copies_);
    return true;
}

// Refuses answers that the dialog's options don't offer, even if their values would be valid. The
// page numbers are looked at only when a page range is chosen.
bool TPrintDialog::CanAccept(TCommonDialogForm& Form) {
    auto& f = static_cast<TPrintDialogForm&>(Form);
    if (f.PrintRange == prSelection && !options_.Contains(poSelection)) {
        f.SetRefusal("The dialog offers no selection");
        return false;
    }
    if (f.PrintRange == prPageNums) {
        if (!options_.Contains(poPageNums)) {
            f.SetRefusal("The dialog offers no page range");
            return false;
        }
        // Both ends are included and the order matters: with pages 1 to 10, 3-5 and 4-4 pass,
        // while 5-3, 0-4 and 8-11 are refused.
        if (f.FromPage > f.ToPage || f.FromPage < minPage_ || f.ToPage > maxPage_) {
            f.SetRefusal("The pages must lie between " + IntToStr(minPage_) + " and " +
                         IntToStr(maxPage_));
            return false;
        }
    }
    if (f.Copies < 1) {
        f.SetRefusal("At least one copy is printed");
        return false;
    }
    // The disabling option wins when both are set.
    if (f.PrintToFile &&
        (!options_.Contains(poPrintToFile) || options_.Contains(poDisablePrintToFile))) {
        f.SetRefusal("The dialog offers no printing to a file");
        return false;
    }
    return true;
}

TPrintDialogForm::TPrintDialogForm(TPrintDialog* Dialog, const AnsiString& Caption)
    : TCommonDialogForm(Dialog, Caption) {
    PrintRange = Dialog->PrintRange();
    FromPage = Dialog->FromPage();
    ToPage = Dialog->ToPage();
    // CanAccept refuses fewer than one copy, so a dialog left at 0 could not be confirmed without
    // this.
    Copies = std::max(1, Dialog->Copies());
    Collate = Dialog->Collate();
    PrintToFile = Dialog->PrintToFile();
    // Strings(0) needs at least one printer; without any the text stays empty.
    ShowAnswer(Printer()->Printers()->Count() > 0 ? Printer()->Printers()->Strings(0)
                                                  : AnsiString());
}

// ---- Message dialogs ----

namespace {
struct TButtonInfo {
    const char* Name;
    const char* Caption;
    TModalResult Result;
};
// Indexed directly by the value of TMsgDlgBtn, so the rows must stay in the order of that
// enumeration. Help carries mrNone, which doesn't end a modal form.
const TButtonInfo kButtons[] = {
    {"Yes", SMsgDlgYes, mrYes},
    {"No", SMsgDlgNo, mrNo},
    {"OK", SMsgDlgOK, mrOk},
    {"Cancel", SMsgDlgCancel, mrCancel},
    {"Abort", SMsgDlgAbort, mrAbort},
    {"Retry", SMsgDlgRetry, mrRetry},
    {"Ignore", SMsgDlgIgnore, mrIgnore},
    {"All", SMsgDlgAll, mrAll},
    {"NoToAll", SMsgDlgNoToAll, mrNoToAll},
    {"YesToAll", SMsgDlgYesToAll, mrYesToAll},
    {"Help", SMsgDlgHelp, mrNone},
};
// Fixes the order of the buttons from left to right. Measuring and placing both walk this list, so
// their counts agree.
const TMsgDlgBtn kAllButtons[] = {mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                  mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};

// The layout of the message form, in dialog units of its font.
constexpr int mcHorzMargin = 8, mcVertMargin = 8, mcHorzSpacing = 10, mcVertSpacing = 10,
              mcButtonWidth = 50, mcButtonHeight = 14, mcButtonSpacing = 4;

// The average runs over the 52 letters and is cut to whole pixels. It is the base of the dialog
// units: 4 across make one average width, 8 down one height.
TPoint AverageCharSize(HDC dc) {
    char letters[52];
    for (int i = 0; i < 26; ++i) {
        letters[i] = char('A' + i);
        letters[i + 26] = char('a' + i);
    }
    SIZE s{};
    GetTextExtentPoint32(dc, letters, 52, &s);
    return {s.cx / 52, s.cy};
}
}  // namespace

const char* MsgDlgButtonName(TMsgDlgBtn Button) {
    return kButtons[int(Button)].Name;
}
const char* MsgDlgButtonCaption(TMsgDlgBtn Button) {
    return kButtons[int(Button)].Caption;
}
TModalResult MsgDlgButtonResult(TMsgDlgBtn Button) {
    return kButtons[int(Button)].Result;
}

TMessageForm::TMessageForm(TComponent* AOwner) : TForm(AOwner) {}

// Finds the icon by the name that CreateMessageDialog gives it. Zero means that the form has none,
// as for mtCustom.
int TMessageForm::IconId() const {
    auto* icon = dynamic_cast<TDlgIcon*>(FindComponent("Image"));
    return icon ? icon->IconId() : 0;
}

AnsiString TMessageForm::GetFormText() const {
    const AnsiString divider = AnsiString(27, '-') + "\r\n";
    AnsiString buttons;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TButton*>(Components(i))) buttons += b->Caption() + "   ";
    // Takes the accelerator marks out of the button captions only; the title and the message are
    // copied as they stand. "&Yes" ends up as "Yes" and three blanks.
    buttons.erase(std::remove(buttons.begin(), buttons.end(), '&'), buttons.end());
    auto* message = dynamic_cast<TControl*>(FindComponent("Message"));
    return divider + Caption() + "\r\n" + divider + (message ? message->Caption() : AnsiString()) +
           "\r\n" + divider + buttons + "\r\n" + divider;
}

void TMessageForm::KeyDown(Word& Key, TShiftState Shift) {
    // Compares the whole shift state, so Ctrl+Shift+C doesn't copy. The form gets the key although
    // a button has the focus because CreateMessageDialog turns KeyPreview on.
    if (Shift.Bits() == TShiftState{ssCtrl}.Bits() && Key == 'C') {
        AnsiString text = GetFormText();
        if (OpenClipboard(Handle())) {
            EmptyClipboard();
            // The clipboard demands movable memory, and CF_TEXT ends at a zero byte, hence the one
            // extra.
            HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
            if (mem) {
                std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
                GlobalUnlock(mem);
                // Once the call succeeds the system owns the block, so it is freed only on
                // failure.
                if (!SetClipboardData(CF_TEXT, mem)) GlobalFree(mem);
            }
            CloseClipboard();
        }
    }
    TForm::KeyDown(Key, Shift);
}

// Returns a form that isn't shown yet and that the caller has to delete. Until the end a
// unique_ptr holds it, so an exception while building doesn't leak it.
TMessageForm* CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType,
                                  TMsgDlgButtons Buttons) {
    // Both tables are indexed by DlgType and must follow its order. The last entries, for
    // mtCustom, stand for no caption and no icon.
    static const char* const captions[] = {SMsgDlgWarning, SMsgDlgError, SMsgDlgInformation,
                                           SMsgDlgConfirm, nullptr};
    static const int icons[] = {IDI_EXCLAMATION, IDI_HAND, IDI_ASTERISK, IDI_QUESTION, 0};
    auto form = std::make_unique<TMessageForm>(Application);
    form->SetBorderStyle(bsDialog);
    form->SetKeyPreview(true);

    HDC dc = CreateCompatibleDC(nullptr);
    // The texts are measured with the form's own font. The old one is kept because the font must
    // be selected out again before the context is deleted.
    HGDIOBJ oldFont = SelectObject(dc, form->Font()->Handle());
    const TPoint units = AverageCharSize(dc);
    // With an average character of 6 x 13 the side margin becomes 8 * 6 / 4 = 12 pixels, the upper
    // one 13, a button 75 x 23 and the gap between buttons 6.
    const int horzMargin = gdi::MulDivRound(mcHorzMargin, units.X, 4);
    const int vertMargin = gdi::MulDivRound(mcVertMargin, units.Y, 8);
    const int horzSpacing = gdi::MulDivRound(mcHorzSpacing, units.X, 4);
    const int vertSpacing = gdi::MulDivRound(mcVertSpacing, units.Y, 8);
    int buttonWidth = gdi::MulDivRound(mcButtonWidth, units.X, 4);
    int buttonCount = 0;
    for (TMsgDlgBtn b : kAllButtons) {
        if (!Buttons.Contains(b)) continue;
        ++buttonCount;
        RECT r{0, 0, 0, 0};
        DrawText(dc, MsgDlgButtonCaption(b), -1, &r, DT_CALCRECT | DT_LEFT | DT_SINGLELINE);
        // All buttons share the width of the widest caption plus 8 pixels, but at least the
        // standard width.
        buttonWidth = std::max(buttonWidth, int(r.Right - r.Left) + 8);
    }
    const int buttonHeight = gdi::MulDivRound(mcButtonHeight, units.Y, 8);
    const int buttonSpacing = gdi::MulDivRound(mcButtonSpacing, units.X, 4);
    // Long lines wrap at half the screen's width. The measuring call then sets the rectangle to
    // the size the text really takes.
    RECT textRect{0, 0, LONG(Screen->Width() / 2), 0};
    DrawText(dc, Msg.c_str(), int(Msg.size()), &textRect,
             DT_EXPANDTABS | DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, oldFont);
    DeleteDC(dc);

    const int iconId = icons[int(DlgType)];
    int iconTextWidth = textRect.Right;
    int iconTextHeight = textRect.Bottom;
    if (iconId) {
        iconTextWidth += 32 + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, 32);
    }
    // Two buttons of 75 with a gap of 6 take 156. Without buttons the formula would give minus one
    // gap, hence the test.
    const int groupWidth =
        buttonCount ? buttonWidth * buttonCount + buttonSpacing * (buttonCount - 1) : 0;
    form->SetClientWidth(std::max(iconTextWidth, groupWidth) + horzMargin * 2);
    form->SetClientHeight(iconTextHeight + buttonHeight + vertSpacing + vertMargin * 2);
    form->SetLeft(Screen->Width() / 2 - form->Width() / 2);
    form->SetTop(Screen->Height() / 2 - form->Height() / 2);
    // Mtcustom has to be tested first, since its table entry is a null pointer.
    form->SetCaption(DlgType == mtCustom ? Application->Title()
                                         : AnsiString(captions[int(DlgType)]));

    if (iconId) {
        auto* image = new TDlgIcon(form.get(), iconId);
        image->SetName("Image");
        image->SetParent(form.get());
        image->SetBounds(horzMargin, vertMargin, 32, 32);
    }
    auto* message = new TLabel(form.get());
    message->SetName("Message");
    message->SetParent(form.get());
    message->SetWordWrap(true);
    message->SetCaption(Msg);
    // The difference is what the icon and its gap added: with a margin of 12 and a gap of 15 the
    // text starts at 59, without an icon at 12.
    message->SetBounds(iconTextWidth - textRect.Right + horzMargin, vertMargin, textRect.Right,
                       textRect.Bottom);

    // Yes and No give Enter to Yes and Esc to No; a lone OK gets both. With Abort, Retry and
    // Ignore, Enter goes to Retry and no button answers Esc, as the fallback OK isn't in the set.
    const TMsgDlgBtn defaultButton = Buttons.Contains(mbOK)    ? mbOK
                                     : Buttons.Contains(mbYes) ? mbYes
                                                               : mbRetry;
    const TMsgDlgBtn cancelButton = Buttons.Contains(mbCancel) ? mbCancel
                                    : Buttons.Contains(mbNo)   ? mbNo
                                                               : mbOK;
    int x = (form->ClientWidth() - groupWidth) / 2;
    for (TMsgDlgBtn b : kAllButtons) {
        if (!Buttons.Contains(b)) continue;
        auto* button = new TButton(form.get());
        button->SetName(MsgDlgButtonName(b));
        button->SetParent(form.get());
        button->SetCaption(MsgDlgButtonCaption(b));
        button->SetModalResult(MsgDlgButtonResult(b));
        if (b == defaultButton) button->SetDefault(true);
        if (b == cancelButton) button->SetCancel(true);
        // The top matches the client height set above, which leaves exactly one vertical margin
        // below the buttons.
        button->SetBounds(x, iconTextHeight + vertMargin + vertSpacing, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
    }
    return form.release();
}

int MessageDlgPos(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                  int X, int Y) {
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(Msg, DlgType, Buttons));
    form->SetHelpContext(HelpCtx);
    // A negative coordinate means not given. If only one is given, the other keeps the centred
    // value from CreateMessageDialog.
    if (X >= 0) form->SetLeft(X);
    if (Y >= 0) form->SetTop(Y);
    if (X < 0 && Y < 0) form->SetPosition(poScreenCenter);
    return form->ShowModal();
}

int MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
    return MessageDlgPos(Msg, DlgType, Buttons, HelpCtx, -1, -1);
}

void ShowMessage(const AnsiString& Msg) {
    // The custom type shows no icon and puts the application's title in the caption.
    MessageDlgPos(Msg, mtCustom, {mbOK}, 0, -1, -1);
}
