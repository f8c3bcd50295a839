// The fixture of the grid's window tests: a shown form with a grid over a static set of
// Rows records (fields N integer, Name string 20, Sum float), on the test clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/UiFixture.h"
#include "grid/CoolGrid.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Forms.h"
#include "relation/Statics.h"

struct TGridFixture : TUiFixture {
    TForm* form = nullptr;
    TCoolGrid* grid = nullptr;
    std::unique_ptr<TStaticSet> ds;
    std::unique_ptr<TDataSource> src;

    // The form's client area is GridW x GridH with the grid filling it.
    void SetUp() override {
        TUiFixture::SetUp();
        SetCursorPos(1000, 760);
        form = new TForm(Application);
        form->SetName("Form1");
        form->SetBorderStyle(bsNone);
        form->SetBounds(50, 50, 400, 240);
        grid = new TCoolGrid(form);
        grid->SetName("Grid");
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 240);
        form->Show();
        Application->ProcessMessages();
        ds = std::make_unique<TStaticSet>(nullptr);
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ds.get());
    }
    void TearDown() override {
        grid->OnNotify = nullptr;  // handlers of a test capture its locals
        grid->SetDataSource(nullptr);
        src.reset();
        ds.reset();
        TUiFixture::TearDown();
    }
    template <class F>
    F* AddField(const char* Name, Integer Size = 0) {
        auto* f = new F(ds.get());
        f->SetFieldName(Name);
        if (Size) f->SetSize(Size);
        f->SetDataSet(ds.get());
        return f;
    }
    // Opens the set with Rows records: N = i + 1, Name = "Row <i + 1>", Sum = (i + 1) * 1.5.
    void Open(Integer Rows) {
        AddField<TIntegerField>("N")->SetDisplayWidth(6);
        AddField<TStringField>("Name", 20)->SetDisplayWidth(12);
        AddField<TFloatField>("Sum")->SetDisplayWidth(8);
        ds->Open();
        for (Integer i = 0; i < Rows; ++i)
            ds->AppendRecord(
                {Variant(i + 1), Variant("Row " + std::to_string(i + 1)), Variant((i + 1) * 1.5)});
        ds->First();
    }
    void Attach() {
        grid->SetDataSource(src.get());
        Pump();
    }
    static void Pump() { Application->ProcessMessages(); }
    // Paints the grid's window now.
    void PaintNow() {
        InvalidateRect(grid->Handle(), nullptr, false);
        UpdateWindow(grid->Handle());
    }
};
