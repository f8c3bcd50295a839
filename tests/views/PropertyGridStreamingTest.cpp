// The property grid and its rows in a form text: written and read into another form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/UiFixture.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "views/Design.h"

namespace {

struct GridStreaming : TUiFixture {
    void SetUp() override {
        TUiFixture::SetUp();
        RegisterClass(TObjectInspector::StaticClass());
    }
    void TearDown() override {
        UnRegisterClass(TObjectInspector::StaticClass());
        TUiFixture::TearDown();
    }
    static AnsiString Write(TComponent* Root) {
        TMemoryStream m;
        TWriter w(m);
        w.WriteRootComponent(Root);
        return AnsiString(static_cast<const char*>(m.Memory()), size_t(m.Size()));
    }
    static void Read(const AnsiString& Text, TComponent* Root) {
        TMemoryStream m;
        m.WriteBuffer(Text.data(), Integer(Text.size()));
        m.SetPosition(0);
        TReader r(m);
        r.ReadRootComponent(Root);
    }
};

TEST_F(GridStreaming, RowsAndSettingsComeBack) {
    std::unique_ptr<TForm> source(new TForm(nullptr));
    source->SetName("Source");
    auto* grid = new TObjectInspector(source.get());
    grid->SetName("Grid");
    grid->SetParent(source.get());
    grid->SetOptions({ioSplitting, ioSetPropOnCheck});
    grid->SetSplitSize(90);
    grid->SetEditorColor(clYellow);
    grid->SetTextDelim(':');
    grid->FrameBorder()->SetStyle({fbsBorder});
    grid->FrameBorder()->SetExStyle({});
    TProperty* a = grid->AddProp("Сумма"_a, "12,5", 0);
    a->SetEditStyle({ebsCheck, ebsUpDown});
    a->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsBullet});
    a->SetCheckState(mcsChecked);  // not the highest state: Checked must not override it
    a->SetValueType(ptFloat);
    a->SetEditMask("99;0;_");
    a->SetPasswordChar('*');
    a->SetTab("sum");
    a->PickList()->Add("один"_a);
    a->PickList()->Add("два"_a);
    a->EditHints()->Add("hint");
    a->SetNameStyle({fsBold});
    a->SetDropDownRows(3);
    TProperty* b = grid->AddProp("child", "", 1);
    b->SetOptions({poMarkable, poUseDefault});
    b->SetDefaultValue("def");
    b->SetMarked(true);
    b->SetReadOnly(true);
    const AnsiString text = Write(source.get());

    std::unique_ptr<TForm> target(new TForm(nullptr));
    Read(text, target.get());
    auto* copy = dynamic_cast<TObjectInspector*>(target->FindComponent("Grid"));
    ASSERT_NE(copy, nullptr) << text;
    EXPECT_EQ(copy->Options(), (TObjInspOptions{ioSplitting, ioSetPropOnCheck}));
    EXPECT_EQ(copy->SplitSize(), 90);
    EXPECT_EQ(copy->EditorColor(), clYellow);
    EXPECT_EQ(copy->TextDelim(), ':');
    EXPECT_EQ(copy->FrameBorder()->Style(), TFrameStyles{fbsBorder});
    EXPECT_TRUE(copy->FrameBorder()->ExStyle().Empty());
    ASSERT_EQ(copy->Properties()->Count(), 2) << text;
    TProperty* ca = copy->Properties()->Items(0);
    EXPECT_EQ(ca->Name(), "Сумма"_a);
    EXPECT_EQ(ca->StoredValue(), "12,5");
    EXPECT_EQ(ca->EditStyle(), (TEditorButtonStyles{ebsCheck, ebsUpDown}));
    EXPECT_EQ(ca->MultiCheckSet(), (TMultiCheckSet{mcsUnchecked, mcsChecked, mcsBullet}));
    EXPECT_EQ(ca->StoredCheckState(), mcsChecked);
    EXPECT_EQ(ca->ValueType(), ptFloat);
    EXPECT_EQ(ca->EditMask(), "99;0;_");
    EXPECT_EQ(ca->PasswordChar(), '*');
    EXPECT_EQ(ca->Tab(), "sum");
    EXPECT_EQ(ca->PickList()->Text(), "один\r\nдва\r\n"_a);
    EXPECT_EQ(ca->EditHints()->Text(), "hint\r\n");
    EXPECT_EQ(ca->NameStyle(), TFontStyles{fsBold});
    EXPECT_EQ(ca->DropDownRows(), 3);
    TProperty* cb = copy->Properties()->Items(1);
    EXPECT_EQ(cb->Level(), 1);
    EXPECT_EQ(cb->Options(), (TPropOptions{poMarkable, poUseDefault}));
    EXPECT_EQ(cb->DefaultValue(), "def");
    EXPECT_TRUE(cb->StoredMarked());
    EXPECT_TRUE(cb->ReadOnly());
    // Written again, the copy gives the same text.
    EXPECT_EQ(Write(target.get()), text);
}

TEST_F(GridStreaming, AReadOnlyGridDoesNotStoreItsRowsAsReadOnly) {
    std::unique_ptr<TForm> source(new TForm(nullptr));
    auto* grid = new TObjectInspector(source.get());
    grid->SetName("Grid");
    grid->SetParent(source.get());
    grid->AddProp("a", "1");
    grid->SetReadOnly(true);
    ASSERT_TRUE(grid->Properties()->Items(0)->ReadOnly());
    std::unique_ptr<TForm> target(new TForm(nullptr));
    Read(Write(source.get()), target.get());
    auto* copy = dynamic_cast<TObjectInspector*>(target->FindComponent("Grid"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->ReadOnly());
    copy->SetReadOnly(false);
    EXPECT_FALSE(copy->Properties()->Items(0)->ReadOnly());
}

}  // namespace
