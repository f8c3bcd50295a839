// The calculator component and its window: results with the chosen decimals, variables from
// the window's list and from the host's event, errors shown in the result line, and the
// settings written and read back.
#include <gtest/gtest.h>

#include "controls/Calctext.h"
#include "controls/fCalc.h"
#include "platform/rtl/CodePage.h"
#include "platform_gui/GuiFixture.h"

namespace {

struct TCalcForm : TControlsFixture {
    TCalculator* calc = nullptr;
    void SetUp() override {
        TControlsFixture::SetUp();
        Calctext_Init();
        calc = new TCalculator(form);
    }
    void TearDown() override {
        delete calc;
        Calctext_Done();
        TControlsFixture::TearDown();
    }
};

TEST_F(TCalcForm, WindowShowsResultsWithTheChosenDecimals) {
    calc->SetExpression("2+3*4");
    calc->Execute();
    TfmCalculator* w = calc->Window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Caption(), "Калькулятор"_a);
    EXPECT_EQ(w->FormStyle(), TFormStyle::fsStayOnTop);
    EXPECT_EQ(w->InputEdit->Text(), "2+3*4");
    EXPECT_EQ(w->eResult->Text(), " 14,00");
    struct Case {
        const char* input;
        const char* digits;
        AnsiString want;
    };
    const Case cases[] = {
        {"10/4", "2", " 2,50"}, {"10/4", "0", " 3"},     {"1/3", "4", " 0,3333"},
        {"2*", "2", "2* ..."},  {"1/0", "2", "1/0 ..."}, {"", "2", ""},
    };
    for (const Case& c : cases) {
        w->seDigit->SetText(c.digits);
        w->InputEdit->SetText(c.input);
        EXPECT_EQ(w->eResult->Text(), c.want) << c.input << " / " << c.digits;
    }
}

TEST_F(TCalcForm, VariablesFromTheWindowAndTheHost) {
    TfmCalculator* w = calc->CalcDialog();
    w->VarMemo->Lines()->Add("x=2*3");
    bool error = true;
    EXPECT_EQ(calc->Calculate("x+1", error), 7);
    EXPECT_FALSE(error);
    // The host's event comes first.
    calc->OnGetVariable = [](TObject*, const AnsiString& name, AnsiString& value, bool& found) {
        if (name == "x") {
            value = "10";
            found = true;
        }
    };
    EXPECT_EQ(calc->Calculate("x+1", error), 11);
    // The calculator's own list last.
    calc->VarList()->Add("z=4");
    EXPECT_EQ(calc->Calculate("z*x", error), 40);
    // A self-reference through the window's list ends in the result line, not in a crash.
    w->VarMemo->Lines()->Add("r=r+1");
    w->InputEdit->SetText("r");
    EXPECT_EQ(w->eResult->Text(), "r ...");
}

TEST_F(TCalcForm, ConclusionUsesTheDefaultVariablesAndSwallowsErrors) {
    DefaultVariables()->Add("d=5");
    calc->SetExpression("d*2");
    EXPECT_EQ(calc->Conclusion(), "10");
    calc->SetExpression("1/0");
    EXPECT_EQ(calc->Conclusion(), "");
    calc->SetExpression("2*");
    EXPECT_EQ(calc->Conclusion(), "2*");
    DefaultVariables()->Clear();
}

TEST_F(TCalcForm, SettingsAreWrittenAndReadBack) {
    TfmCalculator* w = calc->CalcDialog();
    w->StayOnTop->SetChecked(false);
    w->StayOnTopClick(w->StayOnTop);
    EXPECT_EQ(w->FormStyle(), TFormStyle::fsNormal);
    w->seDigit->SetText("3");
    w->VarMemo->Lines()->Add("a=1");
    w->InputEdit->SetText("a+1");
    TRegistryStream saved(nullptr, "Default", rmSaveKey);
    w->fsSaveForm(w->fs, &saved);
    saved.SetPosition(0);

    TCalculator other(form);
    TfmCalculator* w2 = other.CalcDialog();
    w2->fsLoadForm(w2->fs, &saved);
    EXPECT_EQ(w2->seDigit->Text(), "3");
    EXPECT_EQ(w2->VarMemo->Lines()->Count(), 2);
    EXPECT_EQ(w2->VarMemo->Lines()->Strings(1), "a=1");
    EXPECT_EQ(w2->InputEdit->Text(), "a+1");
    EXPECT_EQ(w2->eResult->Text(), " 2,000");
    // An empty stream leaves the window as designed.
    TRegistryStream empty(nullptr, "Default", rmSaveKey);
    TCalculator third(form);
    third.CalcDialog()->fsLoadForm(nullptr, &empty);
    EXPECT_EQ(third.Window()->seDigit->Text(), "2");
}

}  // namespace
