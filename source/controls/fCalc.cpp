/*
 * Builds the calculator window in code and keeps the shown result in step with the input. A change
 * to the expression or the number of decimals, or entering the expression or result box, leads to
 * RefreshObject, which hands the expression to the linked Calculator and shows its value or a mark
 * that there is none. The memo doubles as the variable store that FindVariable searches. The form
 * saver calls fsSaveForm and fsLoadForm, which must write and read the same items in the same
 * order.
 */
#include "controls/fCalc.h"

#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"

TfmCalculator::TfmCalculator(TComponent* AOwner) : TForm(AOwner) {
    SetName("fmCalculator");
    SetCaption("Калькулятор"_a);
    SetBorderIcons({biSystemMenu, biMinimize});
    SetFormStyle(TFormStyle::fsStayOnTop);
    SetBounds(Left(), Top(), 480, 166);
    Constraints()->SetMinHeight(73);
    SetShowHint(true);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(46);
    Panel1->SetCaption("");
    Panel = new TPanel(this);
    Panel->SetName("Panel");
    Panel->SetParent(Panel1);
    Panel->SetAlign(alClient);
    Panel->SetBevelOuter(TBevelCut::bvNone);
    Panel->SetCaption("");
    // Read once Panel has its parent and alignment, because the right-hand controls are placed
    // from this edge: the check box ends at w - 70, seDigit spans w - 62 to w - 27 and the help
    // button ends at w - 2. Their right anchors keep these gaps when the form is resized.
    const int w = Panel->ClientWidth();

    eResult = new TEdit(this);
    eResult->SetName("eResult");
    eResult->SetParent(Panel);
    eResult->SetBounds(2, 2, 296, 20);
    eResult->SetBorderStyle(bsNone);
    eResult->SetReadOnly(true);
    eResult->SetHint("Результат"_a);
    eResult->OnEnter = [this](TObject* s) { RefreshObject(s); };

    StayOnTop = new TCheckBox(this);
    StayOnTop->SetName("StayOnTop");
    StayOnTop->SetParent(Panel);
    StayOnTop->SetBounds(w - 150, 2, 80, 20);
    StayOnTop->SetAnchors({akTop, akRight});
    StayOnTop->SetCaption("На верху"_a);
    StayOnTop->SetHint("Поверх всех окон"_a);
    // Ticked before OnClick is attached, so the initial state cannot run StayOnTopClick, which
    // uses InputEdit before it exists.
    StayOnTop->SetChecked(true);
    StayOnTop->OnClick = [this](TObject* s) { StayOnTopClick(s); };

    seDigit = new TButtonEdit(this);
    seDigit->SetName("seDigit");
    seDigit->SetParent(Panel);
    seDigit->SetBounds(w - 62, 2, 35, 20);
    seDigit->SetAnchors({akTop, akRight});
    seDigit->SetHint("Цифр после запятой"_a);
    seDigit->SetEditStyle({ebsUpDown});
    seDigit->SetButtonWidth(16);
    seDigit->SetText("2");
    seDigit->OnChange = [this](TObject* s) { RefreshObject(s); };

    sbHelp = new TSpeedButton(this);
    sbHelp->SetName("sbHelp");
    sbHelp->SetParent(Panel);
    sbHelp->SetBounds(w - 21, 2, 19, 20);
    sbHelp->SetAnchors({akTop, akRight});
    sbHelp->SetFlat(true);
    sbHelp->OnClick = [this](TObject*) {
        if (OnHelp) OnHelp(this);
    };

    InputEdit = new TEdit(this);
    InputEdit->SetName("InputEdit");
    InputEdit->SetParent(Panel);
    InputEdit->SetBounds(2, 24, w - 4, 20);
    InputEdit->SetAnchors({akLeft, akTop, akRight});
    InputEdit->SetHint("Вводимое выражение"_a);
    InputEdit->OnChange = [this](TObject* s) { RefreshObject(s); };
    InputEdit->OnEnter = [this](TObject* s) { RefreshObject(s); };

    VarMemo = new TMemo(this);
    VarMemo->SetName("VarMemo");
    VarMemo->SetParent(this);
    VarMemo->SetAlign(alClient);
    VarMemo->SetColor(clSilver);
    VarMemo->SetScrollBars(ssBoth);
    VarMemo->SetHint("Список переменных"_a);
    // This heading has no equals sign, so it is not taken for a variable.
    VarMemo->Lines()->SetText("Переменные"_a);

    fs = new TFormSaver(this);
    fs->SetName("fs");
    fs->SetOptions({foSaveSplitters, foPlacement});
    fs->SetDefaultRegName("Default");
    fs->OnLoadForm = [this](TObject* s, TRegistryStream* st) { fsLoadForm(s, st); };
    fs->OnSaveForm = [this](TObject* s, TRegistryStream* st) { fsSaveForm(s, st); };
    SetActiveControl(InputEdit);
}

void TfmCalculator::RefreshObject(TObject*) {
    // This test must stay ahead of InputEdit, which is created later than seDigit and its handler.
    if (!Calculator) return;
    const AnsiString input = InputEdit->Text();
    if (input.empty()) {
        eResult->SetText("");
        return;
    }
    bool error = false;
    Extended v = 0;
    try {
        v = Calculator->Calculate(input, error);
    } catch (const Exception&) {
        // division by zero or a variable that refers to itself: shown as not computable
        error = true;
    }
    // An input that fails, say 2+, is echoed as "2+ ..."; a value gets one leading space and the
    // decimals chosen in seDigit.
    if (error)
        eResult->SetText(input + " ...");
    else
        eResult->SetText(" " + FloatToWidthStr(v, seDigit->GetValue()));
}

void TfmCalculator::StayOnTopClick(TObject*) {
    SetFormStyle(StayOnTop->Checked() ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
    if (InputEdit->CanFocus()) InputEdit->SetFocus();
}

bool TfmCalculator::FindVariable(const AnsiString& Name, AnsiString& Value) {
    Value = VarMemo->Lines()->Values(Name);
    // A name with an empty value looks the same as a missing one, so both answer false. Value is
    // overwritten either way.
    return !Value.empty();
}

void TfmCalculator::fsSaveForm(TObject*, TRegistryStream* Stream) {
    Stream->WriteInteger(FormStyle() == TFormStyle::fsStayOnTop ? 0 : 1);
    Stream->WriteInteger(seDigit->GetValue());
    Stream->WriteStrings(VarMemo->Lines());
    TStringList input;
    input.SetText(InputEdit->Text());
    Stream->WriteStrings(&input);
}

void TfmCalculator::fsLoadForm(TObject*, TRegistryStream* Stream) {
    // With nothing saved, the constructor's settings stay.
    if (Stream->Size() == 0) return;
    if (Stream->ReadInteger() == 0) {
        SetFormStyle(TFormStyle::fsStayOnTop);
        StayOnTop->SetChecked(true);
    }
    seDigit->SetValue(Stream->ReadInteger());
    TStringList lines;
    Stream->ReadStrings(&lines);
    VarMemo->Lines()->Assign(&lines);
    TStringList input;
    Stream->ReadStrings(&input);
    AnsiString joined;
    for (Integer i = 0; i < input.Count(); ++i) joined += input.Strings(i);
    // Set last, so the recalculation started by this change already uses the restored decimals and
    // variables.
    InputEdit->SetText(Trim(joined));
}
