// The texts the grid shows the user (prompts, tool tips, error messages) are in the 1251
// code page like the rest of its text: each is read where the user meets it and compared
// with the UTF-8 text through Utf8Of, so text left in UTF-8 shows up garbled here.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/ToolTipManager.h"
#include "grid/GridFixture.h"
#include "platform/gui/EditCtrls.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

// N integer, Name string 20, D date; three records.
struct GridUserTexts : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        AddField<TIntegerField>("N");
        AddField<TStringField>("Name", 20);
        AddField<TDateField>("D");
        ds->Open();
        for (Integer i = 1; i <= 3; ++i)
            ds->AppendRecord({Variant(i), Variant("Row " + std::to_string(i)),
                              Variant(EncodeDate(2020, 1, Word(i)))});
        ds->First();
        Attach();
    }
    void TearDown() override {
        Application->SetModalScript("TMessageForm", nullptr);
        TGridFixture::TearDown();
    }
    TGridColumn* Col(const char* FieldName) { return grid->ColumnByFieldName(FieldName); }
    // The message of what Action raises, empty when it raises nothing.
    static AnsiString Raised(const std::function<void()>& Action) {
        try {
            Action();
        } catch (const Exception& e) {
            return e.Message();
        }
        return AnsiString();
    }
};

TEST_F(GridUserTexts, PromptsTipsAndErrorsAreIn1251) {
    struct Case {
        const char* name;
        std::function<AnsiString()> shown;  // performs the step, returns the text shown
        const char* text;                   // the text as the user reads it
        Integer records;                    // the records left after the step
    };
    const Case cases[] = {
        {"the navigator's delete asks first",
         [this] {
             grid->SetOptions((grid->GetOptions() >> goTitles) << goNavigator << goConfirmDelete);
             Pump();
             PaintNow();
             AnsiString text;
             Application->SetModalScript("TMessageForm", [&text](TCustomForm& f) {
                 text = dynamic_cast<TMemo*>(f.FindComponent("mmoMessage"))->Text();
                 f.SetModalResult(mrNo);
             });
             const TRect& r = grid->DrawInfo().Buttons[Integer(gbNavDelete)].Rect;
             UiInput::ClickAt(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
             grid->SetOptions((grid->GetOptions() << goTitles) >> goNavigator);
             Pump();
             return text;
         },
         "Удалить текущую запись?", 3},
        {"a date far from today gets a warning tip",
         [this] {
             TGridColumn* c = Col("D");
             c->SetEditStyle(c->EditStyle() << ebsCalendar);
             c->SetText("01.01.1800", {ctSingle});
             return grid->ToolTips() ? grid->ToolTips()->TextItem()->Description() : AnsiString();
         },
         "Возможно, введена некорректная дата \"01.01.1800\"", 3},
        {"a field to clear that the dataset lacks",
         [this] {
             TGridColumn* c = Col("Name");
             c->SetClearFields("D;Nope");
             const AnsiString message = Raised([c] { c->SetText("", {ctSingle}); });
             c->SetClearFields("");
             ds->Cancel();
             return message;
         },
         "Не удается найти поле \"Nope\" из ClearFields", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8Of(c.shown()), c.text);
        EXPECT_EQ(ds->RecordCount(), c.records);
        EXPECT_EQ(ds->State(), dsBrowse);
    }
}

}  // namespace
