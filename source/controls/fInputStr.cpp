/*
 * Asks the user for one line of text in a modal box, either plain, masked or typed twice as a
 * password. The plain functions all end in InputMaskStr, which fills the shared box through Init
 * and then runs Execute. A password form is the same class with a second edit added; its presence
 * in eConfirm switches on the comparison in FormCloseQuery and eStrChange. The size limits are
 * fixed only at the first show, after such changes to the layout are done.
 */
#include "controls/fInputStr.h"

#include <algorithm>
#include <memory>

#include "platform/gui/Gdi.h"
#include "platform/rtl/CodePage.h"

namespace {

TfrmInputStr* sharedBox = nullptr;

void FreeBox() {
    TfrmInputStr* box = sharedBox;
    // Cleared before the delete, so a call made while the box is being destroyed finds nothing to
    // free a second time.
    sharedBox = nullptr;
    delete box;
}

class TInputStrKeeper;
TInputStrKeeper* keeper = nullptr;

// Frees the shared box when the application's components go: the box is a top-level form
// and must not outlive the application's windows.
class TInputStrKeeper : public TComponent {
public:
    ZV_CLASS(TInputStrKeeper, TComponent)
    using TComponent::TComponent;
    ~TInputStrKeeper() override {
        keeper = nullptr;
        FreeBox();
    }
};

int TextWidth(TFont* Font, const AnsiString& Text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    SIZE s{};
    GetTextExtentPoint32(dc, Text.c_str(), int(Text.size()), &s);
    // The old font goes back first, since a device context should not be deleted with the caller's
    // font still selected in it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return s.cx;
}

}  // namespace

TfrmInputStr::TfrmInputStr(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmInputStr");
    SetBorderIcons({biSystemMenu});
    SetPosition(poScreenCenter);
    SetClientWidth(352);
    SetClientHeight(101);
    Constraints()->SetMinWidth(198);
    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
    OnDblClick = [this](TObject* s) { FormDblClick(s); };

    lPrompt = new TLabel(this);
    lPrompt->SetName("lPrompt");
    lPrompt->SetParent(this);
    lPrompt->SetLeft(8);
    lPrompt->SetTop(8);
    bOK = new TButton(this);
    bOK->SetName("bOK");
    bOK->SetParent(this);
    bOK->SetBounds(168, 64, 75, 25);
    bOK->SetAnchors({akRight, akBottom});
    bOK->SetCaption("OK");
    bOK->SetDefault(true);
    bOK->SetModalResult(mrOk);
    bCancel = new TButton(this);
    bCancel->SetName("bCancel");
    bCancel->SetParent(this);
    bCancel->SetBounds(270, 64, 75, 25);
    bCancel->SetAnchors({akRight, akBottom});
    bCancel->SetCaption("Cancel");
    bCancel->SetCancel(true);
    bCancel->SetModalResult(mrCancel);
    eStr = new TMaskEdit(this);
    eStr->SetName("eStr");
    eStr->SetParent(this);
    eStr->SetBounds(8, 28, 337, eStr->Height());
    eStr->SetAnchors({akLeft, akTop, akRight});
    eStr->OnChange = [this](TObject* s) { eStrChange(s); };
    // Called last, so that anything it sets off finds the controls and handlers in place.
    DoCreate();
}

// Sets all three values on each call, so the shared box carries no caption, prompt or mask over
// from its previous use.
void TfrmInputStr::Init(const AnsiString& Caption, const AnsiString& Prompt,
                        const AnsiString& Mask) {
    SetCaption(Caption);
    lPrompt->SetCaption(Prompt);
    eStr->SetEditMask(Mask);
}

bool TfrmInputStr::Execute(AnsiString& Value) {
    eStr->SetText(Value);
    SetActiveControl(eStr);
    if (ShowModal() != mrOk) return false;
    Value = eStr->Text();
    return true;
}

// Both buttons are anchored to the right, so their distance does not depend on the current width.
// With the initial layout this gives 270 + 75 - 168 + 20 = 197 plus the window frame.
int TfrmInputStr::MinimumWidth() {
    return bCancel->Left() + bCancel->Width() + (Width() - ClientWidth()) - bOK->Left() + 20;
}

void TfrmInputStr::FixSizeLimits() {
    // A minimum height marks the limits as already fixed; the constructor sets only a minimum
    // width.
    if (Constraints()->MinHeight() != 0) return;
    // In the plain box this is 64 + 25 + 10 = 99 plus the frame. Using it as both minimum and
    // maximum locks the height.
    const int minHeight = bOK->Top() + bOK->Height() + (Height() - ClientHeight()) + 10;
    Constraints()->SetMinWidth(MinimumWidth());
    Constraints()->SetMinHeight(minHeight);
    Constraints()->SetMaxHeight(minHeight);
}

void TfrmInputStr::DoShow() {
    FixSizeLimits();
    TForm::DoShow();
}

void TfrmInputStr::FormCloseQuery(TObject*, bool& CanClose) {
    // Only OK on a password form is checked, so Cancel can close it with differing entries.
    if (!eConfirm || ModalResult() != mrOk) return;
    if (eStr->Text() != eConfirm->Text()) {
        CanClose = false;
        lPrompt->SetCaption("Пароли отличаются!"_a);
        mismatchShown_ = true;
    }
}

void TfrmInputStr::FormDblClick(TObject*) {
    if (BorderStyle() != bsSizeable) return;
    const AnsiString text = eStr->Text().substr(0, 255);
    if (text.empty()) return;
    const int textWidth = TextWidth(Font(), text) + 32;
    // Toggles between 360 and a width that fits the text; from any other width the first double
    // click goes to 360.
    SetWidth(Width() == 360 ? textWidth : 360);
}

void TfrmInputStr::eStrChange(TObject*) {
    // Without mismatchShown_, two equal entries would replace the caller's prompt before any
    // mismatch had been reported.
    if (eConfirm && mismatchShown_ && eStr->Text() == eConfirm->Text()) {
        lPrompt->SetCaption(bOK->Caption());
        mismatchShown_ = false;
    }
}

TfrmInputStr* InputStrForm() {
    if (!sharedBox) {
        sharedBox = new TfrmInputStr(nullptr);
        // The keeper belongs to Application and is destroyed with it. Without an application the
        // box stays until fInputStr_Done.
        if (Application && !keeper) keeper = new TInputStrKeeper(Application);
    }
    return sharedBox;
}

bool InputMaskStr(const AnsiString& Caption, const AnsiString& Prompt, const AnsiString& Mask,
                  AnsiString& Value) {
    TfrmInputStr* box = InputStrForm();
    box->Init(Caption, Prompt, Mask);
    return box->Execute(Value);
}

bool InputStr(const AnsiString& Caption, const AnsiString& Prompt, AnsiString& Value) {
    return InputMaskStr(Caption, Prompt, AnsiString(), Value);
}

AnsiString InputStrDef(const AnsiString& Caption, const AnsiString& Prompt,
                       const AnsiString& Default) {
    AnsiString value = Default;
    return InputStr(Caption, Prompt, value) ? value : Default;
}

TfrmInputStr* NewPasswordForm(const AnsiString& Caption, const AnsiString& Prompt) {
    auto form = std::make_unique<TfrmInputStr>(nullptr);
    form->Init(Caption, Prompt, AnsiString());
    form->SetWidth(form->MinimumWidth());
    form->eStr->SetPasswordChar('*');
    auto* confirm = new TMaskEdit(form.get());
    confirm->SetName("eConfirm");
    confirm->SetPasswordChar('*');
    const int grow = form->bOK->Top() - form->eStr->Top();
    // Taken before the form grows, because the bottom-anchored buttons then move. The step is 64 -
    // 28 = 36: the client height goes from 101 to 137, the buttons move down to 100, and the
    // second edit takes their old place at 64.
    const int buttonsTop = form->bOK->Top();
    form->SetClientHeight(form->ClientHeight() + grow);
    confirm->SetParent(form.get());
    confirm->SetBounds(form->eStr->Left(), buttonsTop, form->eStr->Width(), form->eStr->Height());
    confirm->SetAnchors(form->eStr->Anchors());
    TfrmInputStr* f = form.get();
    confirm->OnChange = [f](TObject* s) { f->eStrChange(s); };
    form->eConfirm = confirm;
    form->SetBorderStyle(bsDialog);
    return form.release();
}

bool InputPassword(const AnsiString& Caption, const AnsiString& Prompt, AnsiString& Value) {
    std::unique_ptr<TfrmInputStr> form(NewPasswordForm(Caption, Prompt));
    return form->Execute(Value);
}

void fInputStr_Done() {
    FreeBox();
    // The keeper's destructor calls FreeBox again, which finds a null pointer and does nothing.
    delete keeper;  // clears itself
}
