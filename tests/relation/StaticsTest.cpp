// The static dataset: options, field binding, open, editing through a buffer window.
#include <gtest/gtest.h>

#include "StaticsTestSupport.h"

namespace {

TEST(StaticsSmoke, OpenAppendBrowse) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 3);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 1);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "R2");
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("X");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "X");
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 3);
    ds.Close();
}

}  // namespace
