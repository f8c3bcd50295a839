/*
 * Shows a memo in a resizable modal dialog with a tool bar for loading, saving, searching,
 * printing and changing font, wrapping or letter case. Execute prepares the mode and runs it; key
 * handlers and buttons share the same click methods. There are two searches: FindText continues
 * from the selection with remembered options, while IncSearch looks for the text of eInc from the
 * beginning. In read-only mode, typing in the memo feeds that second search. One dialog is shared
 * through EnterTextDialog and freed by a keeper component or by fTxtEntr_Done.
 */
#include "controls/fTxtEntr.h"

#include "controls/ExtPrint.h"
#include "core/zvSysStr.h"
#include "platform/gui/Printers.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

namespace {

Tdl_EnterText* sharedDialog = nullptr;

void FreeDialog() {
    Tdl_EnterText* d = sharedDialog;
    // Cleared before the delete, so a nested call cannot free the dialog twice.
    sharedDialog = nullptr;
    delete d;
}

class TEnterTextKeeper;
TEnterTextKeeper* keeper = nullptr;

// Frees the shared dialog when the application's components go: it is a top-level form and
// must not outlive the application's windows.
class TEnterTextKeeper : public TComponent {
public:
    ZV_CLASS(TEnterTextKeeper, TComponent)
    using TComponent::TComponent;
    ~TEnterTextKeeper() override {
        keeper = nullptr;
        FreeDialog();
    }
};

// Places a button at X and moves X past it, so the order of calls is the order on the bar.
// Captions of up to two bytes get 23 pixels and longer ones 6 more per byte, so "OK" takes 23.
// pTop must exist already.
TSpeedButton* MakeButton(Tdl_EnterText* Form, const char* Name, const AnsiString& Caption,
                         const AnsiString& Hint, int& X) {
    auto* b = new TSpeedButton(Form);
    b->SetName(Name);
    b->SetParent(Form->pTop);
    b->SetFlat(true);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetBounds(X, 1, Caption.size() > 2 ? 23 + int(Caption.size()) * 6 : 23, 22);
    X += b->Width();
    return b;
}

// Uses 6 pixels of the bar. After sbOk, which covers 2 to 25, the line stands at 27 and the next
// button starts at 31.
void MakeSeparator(Tdl_EnterText* Form, const char* Name, int& X) {
    auto* b = new TBevel(Form);
    b->SetName(Name);
    b->SetParent(Form->pTop);
    b->SetShape(bsLeftLine);
    b->SetBounds(X + 2, 2, 4, 20);
    X += 6;
}

}  // namespace

Tdl_EnterText::Tdl_EnterText(TComponent* AOwner) : TForm(AOwner) {
    SetName("dl_EnterText");
    SetBorderStyle(TFormBorderStyle::bsSizeToolWin);
    SetBounds(Left(), Top(), 640, 360);
    Constraints()->SetMinWidth(320);
    Constraints()->SetMinHeight(110);
    // The form sees keys before the focused control does, so the shortcuts in FormKeyDown work
    // from the memo and from eInc alike.
    SetKeyPreview(true);
    SetPosition(poDefault);
    SetShowHint(true);
    OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };

    pTop = new TPanel(this);
    pTop->SetName("pTop");
    pTop->SetParent(this);
    pTop->SetAlign(alTop);
    pTop->SetHeight(24);
    pTop->SetBevelOuter(TBevelCut::bvNone);
    pTop->SetCaption("");
    int x = 2;
    sbOk = MakeButton(this, "sbOk", "OK", "Закрыть диалог"_a, x);
    MakeSeparator(this, "Bevel1", x);
    sbLoad = MakeButton(this, "sbLoad", "", "Загрузить из файла"_a, x);
    sbSave = MakeButton(this, "sbSave", "", "Сохранить в файл"_a, x);
    MakeSeparator(this, "Bevel2", x);
    sbFind = MakeButton(this, "sbFind", "", "Поиск"_a, x);
    sbFont = MakeButton(this, "sbFont", "", "Шрифт"_a, x);
    sbWordWrap = MakeButton(this, "sbWordWrap", "", "Переносить по словам"_a, x);
    // A group of its own that may be all up turns this button into an on/off switch, whose state
    // sbWordWrapClick reads from Down.
    sbWordWrap->SetGroupIndex(1);
    sbWordWrap->SetAllowAllUp(true);
    sbFormat = MakeButton(this, "sbFormat", "", "Форматирование"_a, x);
    MakeSeparator(this, "Bevel3", x);
    sbPrint = MakeButton(this, "sbPrint", "", "", x);
    MakeSeparator(this, "Bevel4", x);
    eInc = new TEdit(this);
    eInc->SetName("eInc");
    eInc->SetParent(pTop);
    eInc->SetBounds(x + 2, 1, 80, 21);
    eInc->SetHint("Быстрый поиск"_a);
    eInc->OnChange = [this](TObject* s) { eIncChange(s); };

    mText = new TMemo(this);
    mText->SetName("mText");
    mText->SetParent(this);
    mText->SetAlign(alClient);
    // Keeps a match visible while the focus is in eInc.
    mText->SetHideSelection(false);
    mText->SetScrollBars(ssBoth);
    mText->SetWordWrap(false);
    mText->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { mTextKeyDown(s, k, sh); };
    mText->OnKeyPress = [this](TObject* s, char& k) { mTextKeyPress(s, k); };

    sbOk->OnClick = [this](TObject* s) { sbOkClick(s); };
    sbLoad->OnClick = [this](TObject* s) { sbLoadClick(s); };
    sbSave->OnClick = [this](TObject* s) { sbSaveClick(s); };
    sbFind->OnClick = [this](TObject* s) { sbFindClick(s); };
    sbFont->OnClick = [this](TObject* s) { sbFontClick(s); };
    sbWordWrap->OnClick = [this](TObject* s) { sbWordWrapClick(s); };
    sbFormat->OnClick = [this](TObject* s) { sbFormatClick(s); };
    sbPrint->OnClick = [this](TObject* s) { sbPrintClick(s); };

    dl_Load = new TOpenDialog(this);
    dl_Load->SetName("dl_Load");
    dl_Load->SetDefaultExt("*.txt");
    dl_Load->SetFilter(FileFilter);
    dl_Save = new TSaveDialog(this);
    dl_Save->SetName("dl_Save");
    dl_Save->SetDefaultExt("*.txt");
    dl_Save->SetFilter(FileFilter);
    dl_Font = new TFontDialog(this);
    dl_Font->SetName("dl_Font");
    PrintDlg = new TPrintDialog(this);
    PrintDlg->SetName("PrintDlg");

    pmFormat = new TPopupMenu(this);
    pmFormat->SetName("pmFormat");
    mnuEdit_LCase = new TMenuItem(this);
    mnuEdit_LCase->SetName("mnuEdit_LCase");
    mnuEdit_LCase->SetCaption("Нижний регистр"_a);
    mnuEdit_LCase->OnClick = [this](TObject* s) { mnuEdit_CaseClick(s); };
    pmFormat->Items()->Add(mnuEdit_LCase);
    mnuEdit_UCase = new TMenuItem(this);
    mnuEdit_UCase->SetName("mnuEdit_UCase");
    mnuEdit_UCase->SetCaption("Верхний регистр"_a);
    mnuEdit_UCase->OnClick = [this](TObject* s) { mnuEdit_CaseClick(s); };
    pmFormat->Items()->Add(mnuEdit_UCase);

    fs = new TFormSaver(this);
    fs->SetName("fs");
    fs->SetOptions({foPlacement});
    fs->SetDefaultRegName("Default");
    fs->OnLoadForm = [this](TObject* s, TRegistryStream* st) { fsLoadForm(s, st); };
    fs->OnSaveForm = [this](TObject* s, TRegistryStream* st) { fsSaveForm(s, st); };
    SetActiveControl(mText);
    // Runs after the form saver and the handlers are set up, so the create event meets a complete
    // dialog.
    DoCreate();
}

// The destroy event (the form saver's save, which reads the memo's font through this class)
// runs while the dialog is still whole; the form's own destructor would run it later.
Tdl_EnterText::~Tdl_EnterText() {
    // The handler is moved out and OnDestroy emptied, so the base destructor has nothing left to
    // run a second time. Exceptions stop here because one leaving a destructor would end the
    // program.
    if (TNotifyEvent destroy = std::move(OnDestroy)) {
        OnDestroy = nullptr;
        try {
            destroy(this);
        } catch (const Exception& e) {
            if (Application) Application->HandleException(this, e);
        }
    }
}

bool Tdl_EnterText::Execute(const AnsiString& Caption, bool ReadOnly) {
    SetCaption(Caption);
    // Drops the search text left in the shared dialog by its previous use; if there was any, the
    // change also clears the selection through IncSearch.
    eInc->SetText("");
    SetReadOnly(ReadOnly);
    SetActiveControl(mText);
    return ShowModal() == mrOk;
}

// Read-only mode greys the memo, hides loading and disables the case commands. Saving to a file,
// searching and printing stay available.
void Tdl_EnterText::SetReadOnly(bool v) {
    if (readOnly_ == v) return;
    readOnly_ = v;
    mText->SetReadOnly(v);
    mText->SetColor(v ? clBtnFace : clWindow);
    sbLoad->SetVisible(!v);
    mnuEdit_LCase->SetEnabled(!v);
    mnuEdit_UCase->SetEnabled(!v);
}

void Tdl_EnterText::sbOkClick(TObject*) {
    SetModalResult(mrOk);
}

void Tdl_EnterText::sbLoadClick(TObject*) {
    if (dl_Load->Execute()) mText->Lines()->LoadFromFile(dl_Load->FileName());
}

void Tdl_EnterText::sbSaveClick(TObject*) {
    if (dl_Save->Execute()) mText->Lines()->SaveToFile(dl_Save->FileName());
}

void Tdl_EnterText::sbFindClick(TObject*) {
    if (SearchDialog(lastText_, lastOptions_)) FindText(lastText_, lastOptions_);
}

// The font dialog works on a copy, so cancelling it leaves the memo's font alone.
void Tdl_EnterText::sbFontClick(TObject*) {
    dl_Font->Font()->Assign(mText->Font());
    if (dl_Font->Execute()) mText->Font()->Assign(dl_Font->Font());
}

void Tdl_EnterText::sbWordWrapClick(TObject*) {
    const bool wrap = sbWordWrap->Down();
    mText->SetWordWrap(wrap);
    // Wrapped lines never run past the right edge, so the horizontal bar is shown only without
    // wrapping.
    mText->SetScrollBars(wrap ? ssVertical : ssBoth);
}

void Tdl_EnterText::sbFormatClick(TObject*) {
    POINT p{};
    GetCursorPos(&p);
    pmFormat->Popup(p.X, p.Y);
}

void Tdl_EnterText::sbPrintClick(TObject*) {
    // The selection is read before the print dialog opens, and printing only the selection is
    // offered, and preselected, when there is one.
    const bool selection = mText->SelLength() > 0;
    const AnsiString selected = mText->SelText();
    if (selection) {
        PrintDlg->SetOptions({poSelection, poHelp});
        PrintDlg->SetPrintRange(prSelection);
    } else {
        PrintDlg->SetOptions({poHelp});
        PrintDlg->SetPrintRange(prAllPages);
    }
    if (!PrintDlg->Execute()) return;
    const AnsiString text = PrintDlg->PrintRange() == prSelection ? selected : Text();
    TPrinterTextFile f;
    AssignPrn(f);
    f.Rewrite();
    // Set after Rewrite, which starts the print job, so the text is printed in the memo's font.
    Printer()->Canvas()->Font()->Assign(mText->Font());
    f.Writeln(text);
    f.CloseFile();
}

void Tdl_EnterText::mnuEdit_CaseClick(TObject* Sender) {
    const int start = mText->SelStart();
    const int length = mText->SelLength();
    const AnsiString s = mText->SelText();
    // Replacing the text loses the selection, so it is put back from the saved start and length.
    // That relies on the converted text being as long as the original. Any sender but
    // mnuEdit_LCase gives upper case.
    mText->SetSelText(Sender == mnuEdit_LCase ? AnsiLowerCase(s) : AnsiUpperCase(s));
    mText->SetSelStart(start);
    mText->SetSelLength(length);
}

void Tdl_EnterText::mnuEdit_SelectAllClick(TObject*) {
    mText->SelectAll();
}

// Searches relative to the current selection, passing its end first, so that a repeat can move
// past the match just selected. The hit comes back as a position in the lines and is converted to
// a character index for the memo. On failure the selection stays as it was.
bool Tdl_EnterText::FindText(const AnsiString& Text, TSearchOptions Options) {
    TPoint selStart, selEnd, found;
    EditGetSelPos(mText, selStart, selEnd);
    if (!FindStrInText(Text, Options, mText->Lines(), selEnd, selStart, selEnd, found))
        return false;
    mText->SetSelStart(EditPosToIndex(mText, found));
    mText->SetSelLength(int(Text.size()));
    if (mText->CanFocus()) mText->SetFocus();
    return true;
}

// Each handled key is set to 0 so that the focused control does not act on it too. Ctrl+S accepts
// the dialog like OK and writes no file. F3 repeats the last search without sopStartPos.
void Tdl_EnterText::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    const bool ctrl = Shift.Contains(ssCtrl);
    if (Key == VK_ESCAPE) {
        SetModalResult(mrCancel);
        Key = 0;
    } else if (ctrl && Key == 'F') {
        sbFindClick(this);
        Key = 0;
    } else if (!ctrl && Key == VK_F3) {
        FindText(lastText_, lastOptions_ - TSearchOptions{sopStartPos});
        Key = 0;
    } else if (ctrl && Key == 'A') {
        mnuEdit_SelectAllClick(this);
        Key = 0;
    } else if (ctrl && Key == 'S') {
        sbOkClick(this);
        Key = 0;
    }
}

// FormKeyDown leaves Ctrl+P alone, so it prints only while the memo has the focus.
void Tdl_EnterText::mTextKeyDown(TObject*, Word& Key, TShiftState Shift) {
    if (Shift.Contains(ssCtrl) && Key == 'P') {
        sbPrintClick(this);
        Key = 0;
    }
}

void Tdl_EnterText::mTextKeyPress(TObject*, char& Key) {
    // Codes up to 7 pass through, which keeps Ctrl+C (code 3) working for copying. The cast
    // matters because char may be signed: letters from 128 up would otherwise be negative and miss
    // the test.
    if (mText->ReadOnly() && static_cast<unsigned char>(Key) > 7) {
        NewIncSearch(Key);
        Key = 0;
    }
}

// Edits the search text by one key: with "ab" in the box, c gives "abc" and Backspace gives "a".
// Other control characters, such as Enter, leave it unchanged.
void Tdl_EnterText::NewIncSearch(char Key) {
    AnsiString s = eInc->Text();
    if (Key == '\b') {
        if (!s.empty()) s.pop_back();
    } else if (static_cast<unsigned char>(Key) >= 32) {
        s += Key;
    }
    if (s != eInc->Text())
        eInc->SetText(s);  // its change runs the search
    else
        IncSearch();
}

void Tdl_EnterText::eIncChange(TObject*) {
    IncSearch();
}

// Finds the first occurrence in the whole text, so lengthening the search text may move the
// selection but never skips an earlier match. On a miss the previous selection stays and the box
// turns red.
void Tdl_EnterText::IncSearch() {
    const AnsiString s = eInc->Text();
    if (s.empty()) {
        mText->SetSelLength(0);
        return;
    }
    const Integer p = TextPos(s, mText->Text());
    if (p > 0) {
        // TextPos counts from 1 and the memo from 0: a match at 5 starts at index 4.
        mText->SetSelStart(int(p) - 1);
        mText->SetSelLength(int(s.size()));
        eInc->Font()->SetColor(clWindowText);
    } else {
        eInc->Font()->SetColor(clRed);
    }
}

void Tdl_EnterText::fsLoadForm(TObject*, TRegistryStream* Stream) {
    // A missing or short record leaves the memo's current font in place.
    if (Stream->Size() < Integer(sizeof(TFontData))) return;
    TFontData data;
    Stream->ReadBuffer(&data, sizeof data);
    TFont* font = mText->Font();
    FontFromData(font, data);
}

void Tdl_EnterText::fsSaveForm(TObject*, TRegistryStream* Stream) {
    TFontData data;
    DataFromFont(data, mText->Font());
    // The structure is stored as raw bytes, so its layout is the saved format: changing TFontData
    // would make earlier settings unreadable.
    Stream->WriteBuffer(&data, sizeof data);
}

// The dialog remains owned here, so callers must not delete it. The keeper is created along with
// it, but only if an application object exists.
Tdl_EnterText* EnterTextDialog() {
    if (!sharedDialog) {
        sharedDialog = new Tdl_EnterText(nullptr);
        if (Application && !keeper) keeper = new TEnterTextKeeper(Application);
    }
    return sharedDialog;
}

void fTxtEntr_Done() {
    FreeDialog();
    // The keeper's destructor resets the pointer and calls FreeDialog again, which by then has
    // nothing to delete.
    delete keeper;
}
