/*
 * Checks fields whose values are worked out for each record and not stored in the row: a
 * calculated amount and a name looked up in a second set. The fixture builds both sets in memory,
 * attaches the extra fields before opening and leaves the cursor on the first of three orders. The
 * tests then read the values while browsing, editing, posting and refreshing, and compare them
 * with what the current row and the departments set should give.
 */
#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

// Orders (ID, DEPT, AMOUNT) with a calculated DOUBLE and a lookup DEPTNAME from a
// departments set (ID, TITLE).
struct TOrders {
    // Declared before orders, so it is destroyed after it; the lookup field in orders points to
    // this set.
    TArrayDataSet depts;
    TArrayDataSet orders;
    // Both fields are created with orders as their owner. The fixture keeps plain pointers and
    // does not delete them.
    TFloatField* doubled;
    TStringField* deptName;
    // Runs of OnCalcFields so far. The setup may already have raised it, so compare it with a
    // value taken just before the step under test.
    Integer calcCalls = 0;
    TOrders() {
        depts.AddColumn("ID", ftInteger);
        depts.AddColumn("TITLE", ftString, 20);
        depts.Open();
        depts.AppendRecord({Variant(10), Variant("Бухгалтерия"_a)});
        depts.AppendRecord({Variant(20), Variant("Казна"_a)});
        orders.AddColumn("ID", ftInteger);
        orders.AddColumn("DEPT", ftInteger);
        orders.AddColumn("AMOUNT", ftFloat);
        // Persistent fields: the data fields from the definitions plus two of our own.
        orders.FieldDefs()->Update();
        // The fields are attached before Open, so the set works with them and does not create
        // default ones.
        for (Integer i = 0; i < orders.FieldDefs()->Count(); ++i)
            orders.FieldDefs()->Items(i)->CreateField(&orders);
        doubled = new TFloatField(&orders);
        doubled->SetFieldName("DOUBLE");
        doubled->SetFieldKind(fkCalculated);
        doubled->SetDataSet(&orders);
        deptName = new TStringField(&orders);
        deptName->SetFieldName("DEPTNAME");
        deptName->SetSize(20);
        deptName->SetFieldKind(fkLookup);
        // For each order the value of DEPT is searched in the ID column of depts and the TITLE
        // found there becomes the value: DEPT 20 gives the title of department 20.
        deptName->SetLookupDataSet(&depts);
        deptName->SetKeyFields("DEPT");
        deptName->SetLookupKeyFields("ID");
        deptName->SetLookupResultField("TITLE");
        deptName->SetDataSet(&orders);
        // The handler holds the address of this fixture, so a copied or moved TOrders would still
        // count into the first one.
        orders.OnCalcFields = [this](TDataSet* d) {
            ++calcCalls;
            TField* a = d->FieldByName("AMOUNT");
            // A null AMOUNT leaves DOUBLE unassigned, which the third order expects to read as
            // null.
            if (!a->IsNull()) d->FieldByName("DOUBLE")->SetAsFloat(a->AsFloat() * 2);
        };
        orders.Open();
        orders.AppendRecord({Variant(1), Variant(10), Variant(1.25)});
        orders.AppendRecord({Variant(2), Variant(20), Variant(3.0)});
        // Department 30 does not exist and the amount is null, so both derived fields have nothing
        // to show.
        orders.AppendRecord({Variant(3), Variant(30), Variant()});
        orders.First();
    }
};

TEST(CalcFields, CalculatedAndLookupValuesPerRecord) {
    TOrders t;
    EXPECT_FALSE(t.orders.DefaultFields());
    // The float takes 8 bytes and the string 20 characters plus a terminating zero; each has one
    // more byte. That makes 9 + 22 = 31, with DEPTNAME starting at offset 9.
    EXPECT_EQ(t.orders.CalcFieldsSize(), (8 + 1) + (21 + 1));
    EXPECT_EQ(t.doubled->Offset(), 0);
    EXPECT_EQ(t.deptName->Offset(), 9);
    EXPECT_EQ(t.doubled->FieldNo(), -1);
    struct Row {
        Integer id;
        const char* doubled;
        const char* dept;
    };
    // Float text has a decimal comma here: 1.25 doubled reads "2,5". An empty string stands for an
    // expected null.
    const Row rows[] = {
        {1, "2,5", "Бухгалтерия"},
        {2, "6", "Казна"},
        {3, "", ""},  // no amount, no such department: both null
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(t.orders.FieldByName("ID")->AsInteger(), r.id);
        EXPECT_EQ(t.doubled->AsString(), r.doubled);
        // The literals are UTF-8 and the field text is ANSI, so the expected text is converted
        // before comparing.
        EXPECT_EQ(t.deptName->AsString(), AnsiFromUtf8(r.dept));
        EXPECT_EQ(t.doubled->IsNull(), r.doubled[0] == 0);
        EXPECT_EQ(t.deptName->IsNull(), r.dept[0] == 0);
        t.orders.Next();
    }
}

TEST(CalcFields, RecomputedOnFieldChangeWhileEditing) {
    TOrders t;
    t.orders.Edit();
    // Taken after Edit, so that just the assignment below is counted.
    Integer before = t.calcCalls;
    t.orders.FieldByName("AMOUNT")->SetAsFloat(10);
    EXPECT_EQ(t.calcCalls, before + 1);
    EXPECT_EQ(t.doubled->AsFloat(), 20);
    // Changing the key field renews the lookup value too, without a post.
    t.orders.FieldByName("DEPT")->SetAsInteger(20);
    EXPECT_EQ(t.deptName->AsString(), "Казна"_a);
    // With AutoCalcFields off the values wait for the post.
    t.orders.SetAutoCalcFields(false);
    t.orders.FieldByName("AMOUNT")->SetAsFloat(1);
    // Still twice the earlier 10, although AMOUNT is already 1.
    EXPECT_EQ(t.doubled->AsFloat(), 20);
    t.orders.Post();
    EXPECT_EQ(t.doubled->AsFloat(), 2);
    // A calculated field cannot be written in browse mode.
    EXPECT_THROW(t.doubled->SetAsFloat(5), EDatabaseError);
}

// A lookup field with no lookup set, keys or result field can be created and attached; the error
// comes when the dataset opens, which must then stay closed.
TEST(CalcFields, LookupNeedsItsProperties) {
    TArrayDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.FieldDefs()->Update();
    ds.FieldDefs()->Items(0)->CreateField(&ds);
    TStringField* f = new TStringField(&ds);
    f->SetFieldName("L");
    f->SetFieldKind(fkLookup);
    f->SetDataSet(&ds);
    try {
        ds.Open();
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Lookup information for field 'L' is incomplete");
    }
    EXPECT_FALSE(ds.Active());
}

}  // namespace

namespace {

TEST(CalcFields, LookupCacheKeepsTheValuesReadAtOpen) {
    TOrders t;
    t.orders.Close();
    // Set while orders is closed, so that the next Open reads the department names into the cache.
    t.deptName->SetLookupCache(true);
    t.orders.Open();
    // Moves to the second order, whose department 20 is the one changed below.
    t.orders.Next();
    EXPECT_EQ(t.deptName->AsString(), "Казна"_a);
    // A change in the lookup set is seen after RefreshLookupList, not before.
    t.depts.Last();
    t.depts.Edit();
    t.depts.FieldByName("TITLE")->SetAsString("Новая"_a);
    t.depts.Post();
    // Puts the lookup set on department 10, the position checked after the cache is rebuilt.
    t.depts.First();
    // Refreshing orders alone still takes the name from the cache.
    t.orders.Refresh();
    EXPECT_EQ(t.deptName->AsString(), "Казна"_a);
    t.deptName->RefreshLookupList();
    t.orders.Refresh();
    EXPECT_EQ(t.deptName->AsString(), "Новая"_a);
    // The lookup set keeps its place.
    EXPECT_EQ(t.depts.FieldByName("ID")->AsInteger(), 10);
    // Department 30 is not in the cache either, so the value is null.
    t.orders.Next();
    EXPECT_TRUE(t.deptName->IsNull());
}

}  // namespace
