// fCalc: the calculator window of TCalculator: an input line, the result with a chosen
// number of decimals, a list of Name=Value variables, the stay-on-top switch, and the
// settings kept through its form saver.
#pragma once

#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

class TfmCalculator : public TForm {
public:
    ZV_COMPONENT(TfmCalculator, TForm)
    explicit TfmCalculator(TComponent* AOwner);

    TPanel* Panel1 = nullptr;
    TPanel* Panel = nullptr;
    TSpeedButton* sbHelp = nullptr;
    TEdit* InputEdit = nullptr;
    TEdit* eResult = nullptr;
    TCheckBox* StayOnTop = nullptr;
    TMemo* VarMemo = nullptr;
    TButtonEdit* seDigit = nullptr;
    TFormSaver* fs = nullptr;

    TCalculator* Calculator = nullptr;  // the calculator the window belongs to
    TNotifyEvent OnHelp;

    void RefreshObject(TObject* Sender);
    void StayOnTopClick(TObject* Sender);
    bool FindVariable(const AnsiString& Name, AnsiString& Value);
    void fsLoadForm(TObject* Sender, TRegistryStream* Stream);
    void fsSaveForm(TObject* Sender, TRegistryStream* Stream);
};
