/*
 * Builds message dialogs by taking the platform's finished form and altering it before it is
 * shown. NewMessageForm does the altering: captions first, then a memo in place of the label, then
 * the button line if the new captions outgrow the old ones. RussMessageDlg and the MessageView
 * variants show such a form modally and return its modal result, while the two Test functions turn
 * a failed condition into a dialog and Abort.
 */
#include "controls/RussDlg.h"

#include <algorithm>
#include <memory>

#include "platform/gui/EditCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

namespace {

// The length of a caption as it shows ("&" marks the accelerator and takes no room).
int ShownLength(const AnsiString& Caption) {
    return int(Caption.size() - size_t(std::count(Caption.begin(), Caption.end(), '&')));
}

// Only direct children are looked at, in control order, which becomes the left-to-right order in
// AdjustBntLine.
std::vector<TButton*> Buttons(TWinControl* Parent) {
    std::vector<TButton*> v;
    for (int i = 0; i < Parent->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TButton*>(Parent->Controls(i))) v.push_back(b);
    return v;
}

}  // namespace

AnsiString RussDlgCaption(TMsgDlgType DlgType) {
    switch (DlgType) {
        case mtWarning:
            return "Предупреждение"_a;
        case mtError:
            return "Ошибка"_a;
        case mtInformation:
            return "Информация"_a;
        case mtConfirmation:
            return "Подтверждение"_a;
        default:
            return AnsiString();
    }
}

AnsiString RussButtonCaption(TModalResult Result) {
    // Indexed by modal result, so the order is fixed: 2 gives "О&тмена", 7 gives "&Нет".
    static const AnsiString kCaptions[] = {
        "Справ&ка"_a, "&ОК"_a,  "О&тмена"_a, "&Прервать"_a,    "Повто&рить"_a, "Пропу&стить"_a,
        "&Да"_a,      "&Нет"_a, "&Все"_a,    "Нет для всех"_a, "Да для всех"_a};
    return Result >= 0 && Result <= 10 ? kCaptions[Result] : AnsiString();
}

void AdjustBntLine(TWinControl* Parent, int CharW) {
    std::vector<TButton*> buttons = Buttons(Parent);
    if (buttons.empty() || CharW <= 0) return;
    int longest = 0;
    for (TButton* b : buttons) longest = std::max(longest, int(b->Caption().size()));
    const int width = std::max(12 * CharW, longest * CharW + 4);
    const int n = int(buttons.size());
    // Leaves two CharW of margin at each side and one between buttons. With CharW 6 and two short
    // captions, width is 72 and line is 18 + 78 * 2 = 174; in a client width of 300 the buttons
    // start at 75 and 153.
    const int line = CharW * 3 + (width + CharW) * n;
    if (Parent->ClientWidth() < line) Parent->SetClientWidth(line);
    int x = (Parent->ClientWidth() - line) / 2 + 2 * CharW;
    for (TButton* b : buttons) {
        b->SetBounds(x, b->Top(), width, b->Height());
        x += width + CharW;
    }
}

TMessageForm* NewMessageForm(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons_,
                             TModalResult DefaultButton) {
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(Msg, DlgType, Buttons_));
    if (DlgType != mtCustom) form->SetCaption(RussDlgCaption(DlgType));

    // Starting at 10 means that a refit needs a new caption of at least 11 shown characters, such
    // as "Нет для всех" with 12.
    int oldLongest = 10, newLongest = 0, widest = 0, widestOld = 0;
    for (TButton* b : Buttons(form.get())) {
        const TModalResult r = b->ModalResult();
        if (r < 0 || r > 10) continue;
        const AnsiString old = b->Caption();
        oldLongest = std::max(oldLongest, ShownLength(old));
        if (b->Width() > widest) {
            widest = b->Width();
            widestOld = ShownLength(old);
        }
        b->SetCaption(RussButtonCaption(r));
        newLongest = std::max(newLongest, ShownLength(b->Caption()));
        // A help button's result 0 equals mrNone, so without the first test it would become active
        // when no default was chosen.
        if (DefaultButton != mrNone && r == DefaultButton) form->SetActiveControl(b);
    }
    // Estimates a character's width from the widest button: 75 pixels with a 6-character caption
    // gives 75 / 12 = 6.
    const int charW = widest / std::max(12, widestOld);

    // The message goes into a memo, so that it can be selected and copied.
    if (auto* label = dynamic_cast<TControl*>(form->FindComponent("Message"))) {
        const TRect r = label->BoundsRect();
        delete label;
        auto* memo = new TMemo(form.get());
        memo->SetName("mmoMessage");
        memo->SetParent(form.get());
        memo->SetReadOnly(true);
        memo->SetBorderStyle(bsNone);
        memo->SetColor(form->Color());
        // Enter and Tab stay with the buttons: the memo neither takes returns nor is a tab stop.
        memo->SetWantReturns(false);
        memo->SetTabStop(false);
        // The memo also takes half of the free space on the right: a label from 60 to 240 in a
        // client width of 300 gives 180 + 30 = 210.
        const int room = std::max(0, form->ClientWidth() - r.Right);
        memo->SetBounds(r.Left - 1, r.Top, r.Width() + room / 2, r.Height());
        AnsiString text = Msg;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        memo->Lines()->SetText(text);
        TMessageForm* f = form.get();
        form->SetKeyPreview(true);
        // The captured pointers stay valid because the handler belongs to the form and the form
        // owns the memo. KeyPreview lets it see Ctrl+A whichever control has the focus; the exact
        // comparison leaves Ctrl+Shift+A alone.
        form->OnKeyDown = [f, memo](TObject*, Word& Key, TShiftState Shift) {
            if (Key == 'A' && Shift.Bits() == TShiftState{ssCtrl}.Bits()) {
                memo->SelectAll();
                f->FocusControl(memo);
                Key = 0;
            }
        };
    }
    if (newLongest > oldLongest) AdjustBntLine(form.get(), charW);
    return form.release();
}

int RussMessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons_, int HelpCtx,
                   TModalResult DefaultButton) {
    std::unique_ptr<TMessageForm> form(NewMessageForm(Msg, DlgType, Buttons_, DefaultButton));
    form->SetHelpContext(HelpCtx);
    return form->ShowModal();
}

int MessageView(const AnsiString& Msg) {
    return RussMessageDlg(Msg, mtCustom, {mbOK}, 0, mrNone);
}

int MessageView(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons_,
                TModalResult DefaultButton) {
    return RussMessageDlg(Msg, DlgType, Buttons_, 0, DefaultButton);
}

int MessageView(const AnsiString& Caption, const AnsiString& Msg, TMsgDlgButtons Buttons_) {
    std::unique_ptr<TMessageForm> form(NewMessageForm(Msg, mtCustom, Buttons_, mrCancel));
    if (!Caption.empty()) form->SetCaption(Caption);
    return form->ShowModal();
}

int MessageViewFmt(const AnsiString& Fmt, TVarRecs Args, TMsgDlgType DlgType,
                   TMsgDlgButtons Buttons_, TModalResult DefaultButton) {
    return MessageView(Format(Fmt, Args), DlgType, Buttons_, DefaultButton);
}

void TestAskAbort(bool Ok, const AnsiString& Msg, TModalResult DefaultButton) {
    if (Ok) return;
    // Results other than mrCancel let the caller go on.
    if (RussMessageDlg(Msg, mtConfirmation, mbOKCancel, 0, DefaultButton) == mrCancel) Abort();
}

void TestSayAbort(bool Ok, const AnsiString& Msg) {
    if (Ok) return;
    RussMessageDlg(Msg, mtError, {mbOK}, 0, mrNone);
    Abort();
}
