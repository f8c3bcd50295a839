/*
 * Exercises the behaviour of fields and constraints around a dataset's life: lookup, binding on
 * open, events during a write, blobs, required and read-only fields, and the defaults a provider
 * asks for. Most tests start from numbered rows with the first one current, then move the dataset
 * through Edit or Append and Post or Cancel, because a field accepts writes only in those states.
 * Errors are compared by their full text, so changing a message breaks these tests.
 */
#include <string>
#include <vector>

#include "DbTestUtil.h"
#include "platform/classes/Streams.h"

namespace {

TEST(Fields, NamesAndLookupErrors) {
    TArrayDataSet ds;
    ds.SetName("Orders");
    FillNumbered(ds, 1);
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_TRUE(ds.DefaultFields());
    // Lookup ignores case. Fields counts from 0 while FieldByNumber counts from 1, so AMOUNT is
    // index 2 but number 3.
    EXPECT_EQ(ds.FindField("name"), ds.Fields()->Fields(1));
    EXPECT_EQ(ds.FindField("NAMES"), nullptr);
    EXPECT_EQ(ds.FieldByNumber(3), ds.FieldByName("AMOUNT"));
    EXPECT_EQ(ds.FieldByName("Amount")->Index(), 2);
    EXPECT_EQ(ds.FieldByName("ID")->ClassName(), "TIntegerField");
    EXPECT_EQ(ds.FieldByName("NAME")->ClassName(), "TStringField");
    struct Case {
        const char* name;
        std::function<void()> action;
        const char* error;
    };
    // The actions run against the same open dataset in browse state, and each must fail without
    // changing that state for the next. Messages raised for the dataset start with its name,
    // "Orders".
    const Case cases[] = {
        {"missing field", [&] { ds.FieldByName("NOPE"); }, "Orders: Field 'NOPE' not found"},
        {"field index", [&] { ds.Fields()->Fields(3); }, "Orders: Field index out of range"},
        {"access as wrong type", [&] { ds.FieldByName("AMOUNT")->AsBoolean(); },
         "Cannot access field 'AMOUNT' as type Boolean"},
        {"rename while open", [&] { ds.FieldByName("ID")->SetFieldName("X"); },
         "Orders: Cannot perform this operation on an open dataset"},
        {"write in browse", [&] { ds.FieldByName("ID")->SetAsInteger(1); },
         "Orders: Dataset not in edit or insert mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
    // Default fields go with the close; a duplicate name is refused.
    ds.Close();
    // Field pointers taken before the close must not be used after it. The empty list also leaves
    // the name ID free for the fields created below.
    EXPECT_EQ(ds.FieldCount(), 0);
    TIntegerField* a = new TIntegerField(&ds);
    a->SetFieldName("ID");
    a->SetDataSet(&ds);
    TIntegerField* b = new TIntegerField(&ds);
    // Differs from the first field only in case, which still counts as a duplicate. The name is
    // set before the dataset is assigned because joining the dataset is the step that checks it.
    b->SetFieldName("id");
    EXPECT_THROW(b->SetDataSet(&ds), EDatabaseError);
    delete b;
    // A persistent field of the wrong type does not bind.
    delete a;
    // The first ID field had to be deleted beforehand, or this one would be refused as a duplicate
    // before Open could compare the types.
    TStringField* wrong = new TStringField(&ds);
    wrong->SetFieldName("ID");
    wrong->SetDataSet(&ds);
    try {
        ds.Open();
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  "Orders: Type mismatch for field 'ID', expecting: String actual: Integer");
    }
    // A failed Open must leave the dataset closed, not half open.
    EXPECT_FALSE(ds.Active());
}

TEST(Fields, ValidateChangeAndTextEvents) {
    TArrayDataSet ds;
    FillNumbered(ds, 2);
    TField* name = ds.FieldByName("NAME");
    std::vector<std::string> log;
    name->OnValidate = [&](TField* f) {
        // The handler sees the value being written; the record still has the old one.
        log.push_back("validate " + f->AsString());
        // Throwing from OnValidate stops the write: the earlier value "good" stays and OnChange is
        // not called, so the log ends with "validate bad".
        if (f->AsString() == "bad") DatabaseError("refused");
    };
    name->OnChange = [&](TField* f) { log.push_back("change " + f->AsString()); };
    ds.Edit();
    name->SetAsString("good");
    EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
    EXPECT_EQ(name->AsString(), "good");
    EXPECT_EQ(Join(log), "validate good,change good,validate bad");
    // OldValue is the value before the edit began, not before the last write. After Post it moves
    // on to the posted value.
    EXPECT_EQ(name->OldValue().AsString(), "N1");
    EXPECT_EQ(name->NewValue().AsString(), "good");
    ds.Post();
    EXPECT_EQ(name->OldValue().AsString(), "good");

    TField* amount = ds.FieldByName("AMOUNT");
    // The dot in the format marks the decimal place; the output uses the comma, so 1.5 shows as
    // "1,50".
    static_cast<TFloatField*>(amount)->SetDisplayFormat("0.00");
    EXPECT_EQ(amount->DisplayText(), "1,50");
    // Without an EditFormat the edit text uses the display format too.
    EXPECT_EQ(amount->Text(), "1,50");
    // The flag tells which text is wanted, true for DisplayText and false for Text. The handler's
    // text replaces the formatted one in both.
    amount->OnGetText = [](TField* f, AnsiString& text, bool display) {
        text = (display ? "D:" : "E:") + f->AsString();
    };
    EXPECT_EQ(amount->DisplayText(), "D:1,5");
    EXPECT_EQ(amount->Text(), "E:1,5");
    // The handler takes over the whole conversion: "abcd" is no number, but its length stores 4.
    amount->OnSetText = [](TField* f, const AnsiString& text) {
        f->SetAsFloat(double(text.size()));
    };
    ds.Edit();
    amount->SetText("abcd");
    EXPECT_EQ(amount->AsFloat(), 4);
    ds.Cancel();
    // Cancel brings back the first row's 1 * 1.5.
    EXPECT_EQ(amount->AsFloat(), 1.5);
    EXPECT_EQ(amount->Alignment(), taRightJustify);
    EXPECT_EQ(name->DisplayLabel(), "NAME");
    name->SetDisplayLabel("Имя"_a);
    EXPECT_EQ(name->DisplayName(), "Имя"_a);
    EXPECT_EQ(name->DisplayWidth(), 20);
    EXPECT_TRUE(name->IsValidChar('x'));
    // Replaces the set of accepted characters with the ten digits, so 'x', allowed just before, is
    // now refused.
    TFieldChars digits;
    for (char c = '0'; c <= '9'; ++c) digits.set(Byte(c));
    name->SetValidChars(digits);
    EXPECT_FALSE(name->IsValidChar('x'));
    EXPECT_TRUE(name->IsValidChar('7'));
}

TEST(Fields, ReadOnlyRequiredAndBlob) {
    TArrayDataSet ds;
    ds.AddColumn("ID", ftInteger, 0, true);
    ds.AddColumn("MEMO", ftMemo);
    ds.Open();
    TField* id = ds.FieldByName("ID");
    EXPECT_TRUE(id->Required());
    ds.Append();
    try {
        ds.Post();
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'ID' must have a value");
    }
    // The refused Post keeps the new record, so the test fills in ID and posts the same one again.
    EXPECT_EQ(ds.State(), dsInsert);
    id->SetAsInteger(1);
    TBlobField* memo = static_cast<TBlobField*>(ds.FieldByName("MEMO"));
    EXPECT_EQ(memo->ClassName(), "TMemoField");
    EXPECT_TRUE(memo->IsBlob());
    EXPECT_EQ(memo->DataSize(), 0);
    EXPECT_TRUE(memo->IsNull());
    memo->SetAsString("строка"_a);
    ds.Post();
    EXPECT_EQ(memo->AsString(), "строка"_a);
    // Six letters at one byte each. DataSize stays 0 for a blob, so the length has to come from
    // BlobSize.
    EXPECT_EQ(memo->BlobSize(), 6);
    EXPECT_EQ(memo->DisplayText(), "(MEMO)");
    TMemoryStream out;
    memo->SaveToStream(&out);
    EXPECT_EQ(out.Size(), 6);
    ds.Edit();
    memo->Clear();
    EXPECT_TRUE(memo->IsNull());
    // Upper case stands for a memo with content, lower case for a null one.
    EXPECT_EQ(memo->DisplayText(), "(memo)");
    // The stream is not rewound after the save, yet the whole text is expected back.
    memo->LoadFromStream(&out);
    EXPECT_EQ(memo->AsString(), "строка"_a);
    ds.Post();
    id->SetReadOnly(true);
    // Edit comes first so that the refusal is due to the read-only flag and not to the browse
    // state.
    ds.Edit();
    try {
        id->SetAsInteger(2);
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'ID' cannot be modified");
    }
    EXPECT_EQ(id->AsInteger(), 1);
    EXPECT_FALSE(id->CanModify());
}

TEST(Constraints, CollectionAndProviderDefaults) {
    TArrayDataSet ds;
    ds.SetName("ds");
    FillNumbered(ds, 1);
    TCheckConstraint* c = ds.Constraints()->Add();
    c->SetCustomConstraint("AMOUNT > 0");
    c->SetErrorMessage("Сумма должна быть положительной"_a);
    c->SetImportedConstraint("ID IS NOT NULL");
    EXPECT_EQ(ds.Constraints()->Count(), 1);
    EXPECT_EQ(c->DisplayName(), "Сумма должна быть положительной"_a);
    TArrayDataSet other;
    // The other dataset gets items of its own with the same texts, and its item reports
    // FromDictionary without that being set here.
    other.SetConstraints(ds.Constraints());
    ASSERT_EQ(other.Constraints()->Count(), 1);
    EXPECT_EQ(other.Constraints()->Items(0)->CustomConstraint(), "AMOUNT > 0");
    EXPECT_EQ(other.Constraints()->Items(0)->ImportedConstraint(), "ID IS NOT NULL");
    EXPECT_TRUE(other.Constraints()->Items(0)->FromDictionary());

    TField* amount = ds.FieldByName("AMOUNT");
    EXPECT_FALSE(amount->HasConstraints());
    amount->SetCustomConstraint("X > 0");
    amount->SetConstraintErrorMessage("positive");
    EXPECT_TRUE(amount->HasConstraints());
    EXPECT_EQ(amount->ConstraintErrorMessage(), "positive");

    EXPECT_EQ(ds.PSGetKeyFields(), "");
    // A field counts as a key through pfInKey alone. The names are joined with semicolons in field
    // order, giving "ID;NAME".
    ds.FieldByName("ID")->SetProviderFlags({pfInKey, pfInWhere});
    ds.FieldByName("NAME")->SetProviderFlags({pfInKey});
    EXPECT_EQ(ds.PSGetKeyFields(), "ID;NAME");
    EXPECT_FALSE(ds.PSInTransaction());
    EXPECT_FALSE(ds.PSIsSQLBased());
    EXPECT_EQ(ds.PSGetParams(), nullptr);
    EXPECT_FALSE(ds.PSUpdateRecord(ukModify, nullptr));
    try {
        ds.PSExecute();
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ds: Execute not supported: TDataSet");
    }
    // The names table is indexed by the type's number. The checks below pin enum values, so
    // inserting an entry before one of them fails here.
    EXPECT_EQ(std::string(FieldTypeNames[ftGuid]), "Guid");
    EXPECT_EQ(Integer(ftGuid), 35);
    EXPECT_EQ(Integer(dsOpening), 12);
    EXPECT_EQ(Integer(deFocusControl), 10);
    EXPECT_EQ(Integer(ptResult), 4);
    EXPECT_EQ(Integer(usDeleted), 3);
}

}  // namespace
