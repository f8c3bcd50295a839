// Grid columns over a static set filled in memory: text and value round trips per field
// type, check states, sort strings, the title hierarchy, titles and the column collection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/CoolGrid.h"
#include "platform/db/DataLinks.h"
#include "relation/Statics.h"

namespace {

// Builds one field of type F for a set that is not open yet; the tests add every field before
// Open. Name and size are set before SetDataSet, so the field joins the set complete. A Size of 0
// skips SetSize and leaves the size the field type starts with.
template <class F>
F* AddField(TStaticSet& ds, const char* Name, Integer Size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetDataSet(&ds);
    return f;
}

// I (integer), S (string 20), F (float), B (boolean), W (smallint); one record.
class ColumnsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AddField<TIntegerField>(ds, "I");
        AddField<TStringField>(ds, "S", 20);
        AddField<TFloatField>(ds, "F");
        AddField<TBooleanField>(ds, "B");
        AddField<TSmallintField>(ds, "W");
        ds.Open();
        ds.AppendRecord({Variant(1), Variant("one"), Variant(1.25), Variant(true), Variant(7)});
        ds.First();
    }
    // A column without a grid, bound to a field directly.
    std::unique_ptr<TGridColumn> ColumnOn(const char* FieldName) {
        // The null argument leaves the column without a grid, so it reaches its data through the
        // field alone. The test holds the column as a local, which is destroyed before the
        // fixture's set and its fields.
        auto c = std::make_unique<TGridColumn>(nullptr);
        c->SetField(ds.FieldByName(FieldName));
        return c;
    }
    TStaticSet ds{nullptr};
};

struct TextCase {
    const char* Field;
    const char* Text;
    const char* EditBack;  // the edit text read back
    Variant Value;         // the field's value after the set
};

TEST_F(ColumnsFixture, TextRoundTripsPerFieldType) {
    const TextCase cases[] = {
        {"I", "42", "42", Variant(42)},
        {"I", "-2147483648", "-2147483648", Variant(Integer(-2147483647 - 1))},
        {"S", "abc", "abc", Variant("abc")},
        {"S", "Привет", "Привет", Variant("Привет")},
        {"B", "False", "False", Variant(false)},
        {"W", "-32768", "-32768", Variant(-32768)},
        {"W", "32767", "32767", Variant(32767)},
    };
    // The float text follows the locale's decimal separator.
    const AnsiString twoAndHalf = FloatToStr(2.5);
    // The float case joins at run time because its text depends on the locale. TextCase holds bare
    // pointers, so twoAndHalf has to outlive this vector, which it does as a local declared
    // earlier.
    std::vector<TextCase> all(std::begin(cases), std::end(cases));
    all.push_back({"F", twoAndHalf.c_str(), twoAndHalf.c_str(), Variant(2.5)});
    for (const TextCase& c : all) {
        SCOPED_TRACE(std::string(c.Field) + " <- " + c.Text);
        auto col = ColumnOn(c.Field);
        // One call does the whole edit: it puts the browsing set into edit state, converts the
        // text into the field and posts. All cases write to the same single record, so a later
        // case for a field replaces the value of an earlier one.
        col->SetEditText(c.Text);
        EXPECT_EQ(ds.State(), dsBrowse);  // the edit begun by the column is posted
        EXPECT_EQ(col->EditText(), c.EditBack);
        EXPECT_TRUE(ds.FieldByName(c.Field)->Value() == c.Value);
        EXPECT_EQ(col->ViewText(), ds.FieldByName(c.Field)->DisplayText());
    }
}

TEST_F(ColumnsFixture, EmptyTextClearsTheField) {
    // The string field is held to the same rule as the others: empty text stores null, not an
    // empty string. The null then reads back as empty edit text, so clearing round-trips too.
    for (const char* name : {"I", "S", "F", "B"}) {
        SCOPED_TRACE(name);
        auto col = ColumnOn(name);
        col->SetEditText("");
        EXPECT_TRUE(ds.FieldByName(name)->IsNull());
        EXPECT_EQ(col->EditText(), "");
    }
}

TEST_F(ColumnsFixture, BadTextRaisesAndKeepsTheValue) {
    auto col = ColumnOn("I");
    EXPECT_ANY_THROW(col->SetEditText("12x"));
    // Cancel ends an edit that the failed conversion may have left open, so the 1 read next is the
    // stored value and not a pending one.
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 1);
}

TEST_F(ColumnsFixture, EventsTakeTheTextOverTheField) {
    auto col = ColumnOn("S");
    AnsiString got;
    col->OnSetText = [&](TGridColumn*, const AnsiString& t) { got = t; };
    col->OnGetText = [](TGridColumn*) { return AnsiString("shown"); };
    // Space reduction runs before the handler gets the text. In "  a \t  b  " the outer blanks go,
    // and the run of spaces and a tab in the middle becomes one space, giving "a b".
    col->SetOptions(col->Options() << coSpaceReduce);
    col->SetEditText("  a \t  b  ");
    EXPECT_EQ(got, "a b");
    EXPECT_EQ(ds.FieldByName("S")->AsString(), "one");  // the field is left alone
    EXPECT_EQ(col->ViewText(), "shown");
}

TEST_F(ColumnsFixture, ColumnWithoutFieldShowsAndSetsNothing) {
    TGridColumn col(nullptr);
    // With no grid there is no set in which to look the name up, so Field() stays null. Reading
    // then falls back to empty text and mcsUnchecked, and setting a text has no effect instead of
    // raising.
    col.SetFieldName("NOSUCH");
    EXPECT_EQ(col.Field(), nullptr);
    EXPECT_EQ(col.ViewText(), "");
    col.SetEditText("5");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(col.GetFieldCheckState(), mcsUnchecked);
}

TEST_F(ColumnsFixture, AccumulatingKeepsTheNewest32) {
    auto col = ColumnOn("S");
    col->SetOptions(col->Options() << coAccumulating);
    // Each text goes to the front of the pick list, so after 33 calls entry k holds t(33 - k):
    // entry 0 is t33 and entry 31 is t2. The 33rd text pushes out the oldest.
    for (int i = 1; i <= 33; ++i) col->SetViewText("t" + std::to_string(i));
    TStrings* list = col->PickList();
    ASSERT_EQ(list->Count(), 32);
    EXPECT_EQ(list->Strings(0), "t33");
    EXPECT_EQ(list->Strings(31), "t2");  // t1 dropped
    // The lookup ignores case: "T20" matches t20, which stood at entry 33 - 20 = 13, and comes to
    // the front without adding an entry. SameText leaves open which of the two spellings is kept.
    col->SetViewText("T20");
    EXPECT_EQ(list->Count(), 32);
    EXPECT_TRUE(SameText(list->Strings(0), "t20"));
}

TEST_F(ColumnsFixture, MaxEditLength) {
    auto s = ColumnOn("S");
    // Without a limit of its own the column takes the string field's size, 20. An explicit maximum
    // of 5 replaces it, and the integer field, which was given no size, yields 0.
    EXPECT_EQ(s->MaxEditLength(), 20);
    s->SetMaxTextLength(5);
    EXPECT_EQ(s->MaxEditLength(), 5);
    EXPECT_EQ(ColumnOn("I")->MaxEditLength(), 0);
}

TEST_F(ColumnsFixture, WidthNeverBelow18) {
    TGridColumn col(nullptr);
    EXPECT_EQ(col.Width(), 64);
    // The default width of 64 does not count as assigned. Any SetWidth marks it so, even when the
    // value is raised to the minimum.
    EXPECT_FALSE(col.AssignedValues().Contains(cvWidth));
    for (auto [in, out] : {std::pair{5, 18}, {17, 18}, {18, 18}, {19, 19}, {-3, 18}}) {
        col.SetWidth(in);
        EXPECT_EQ(col.Width(), out) << in;
    }
    EXPECT_TRUE(col.AssignedValues().Contains(cvWidth));
}

// ---- check states ----

struct CheckCase {
    // An empty set works like unchecked plus checked, as the last case shows.
    TMultiCheckSet Allowed;
    Variant Stored;         // the field's value before reading
    TMultiCheckState Read;  // what the column reads
    TMultiCheckState Set;   // what is set then
    Variant After;          // the field's value after the set (Null: cleared)
};

TEST_F(ColumnsFixture, CheckStatesToAndFromTheField) {
    // The field only tells zero or null from nonzero. Zero and null read as the lowest allowed
    // state, nonzero as the highest, so -5 reads as mcsChecked in the first set and 1 reads as
    // mcsCancel in the second. Setting the lowest state clears the field and setting another
    // writes 1. With three states, a set mcsChecked is therefore stored as 1, which would read
    // back as mcsCancel.
    const TMultiCheckSet two{mcsUnchecked, mcsChecked};
    const TMultiCheckSet three{mcsUnchecked, mcsChecked, mcsCancel};
    const TMultiCheckSet high{mcsBullet, mcsRequired};
    const CheckCase cases[] = {
        {two, Variant(1), mcsChecked, mcsUnchecked, Null},
        {two, Null, mcsUnchecked, mcsChecked, Variant(1)},
        {two, Variant(0), mcsUnchecked, mcsChecked, Variant(1)},
        {two, Variant(-5), mcsChecked, mcsChecked, Variant(1)},
        {three, Variant(1), mcsCancel, mcsChecked, Variant(1)},
        {three, Variant(1), mcsCancel, mcsUnchecked, Null},
        {high, Variant(1), mcsRequired, mcsBullet, Null},  // the lowest allowed clears
        {high, Null, mcsBullet, mcsRequired, Variant(1)},
        {TMultiCheckSet{}, Variant(1), mcsChecked, mcsUnchecked, Null},
    };
    TField* b = ds.FieldByName("W");
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Allowed.Bits() << " read " << int(c.Read));
        // The stored value is posted directly through the field, so the column starts from a
        // browsing set and the dsBrowse check below covers the column's own edit.
        ds.Edit();
        b->SetValue(c.Stored);
        ds.Post();
        auto col = ColumnOn("W");
        col->SetMultiCheckSet(c.Allowed);
        EXPECT_EQ(col->GetCheckState(), c.Read);
        col->SetCheckState(c.Set);
        EXPECT_EQ(ds.State(), dsBrowse);
        if (c.After.IsNull())
            EXPECT_TRUE(b->IsNull());
        else
            EXPECT_TRUE(b->Value() == c.After);
    }
}

TEST_F(ColumnsFixture, BooleanFieldReadsAsCheckState) {
    auto col = ColumnOn("B");
    EXPECT_EQ(col->GetCheckState(), mcsChecked);
    col->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsCancel});
    // Only the allowed set has changed, not the field: the same true now reads as the highest of
    // three states. Setting mcsUnchecked below stores null, not false.
    EXPECT_EQ(col->GetCheckState(), mcsCancel);
    col->SetCheckState(mcsUnchecked);
    EXPECT_TRUE(ds.FieldByName("B")->IsNull());
    EXPECT_EQ(col->GetCheckState(), mcsUnchecked);
}

TEST_F(ColumnsFixture, CheckStateOnIntegerFieldWritesOne) {
    auto col = ColumnOn("I");
    col->SetCheckState(mcsChecked);
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 1);
    col->SetCheckState(mcsUnchecked);
    EXPECT_TRUE(ds.FieldByName("I")->IsNull());
    EXPECT_EQ(col->GetCheckState(), mcsUnchecked);
}

TEST_F(ColumnsFixture, SwitchingCyclesThroughTheAllowedStates) {
    auto col = ColumnOn("I");
    TMultiCheckState state = mcsUnchecked;
    // The two handlers keep the state in a local variable, because an integer field can tell only
    // two states apart and could not carry a cycle of three.
    col->OnGetCheckState = [&](TGridColumn*) { return state; };
    col->OnSetCheckState = [&](TGridColumn*, TMultiCheckState s) { state = s; };
    col->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsCancel});
    std::vector<TMultiCheckState> seen;
    for (int i = 0; i < 4; ++i) {
        // Passing true steps upward and wraps after the highest allowed state: unchecked, checked,
        // cancel, unchecked, checked. The single step with false further down goes from checked
        // back to unchecked.
        col->SwitchCheckState(true);
        seen.push_back(state);
    }
    EXPECT_EQ(seen, (std::vector{mcsChecked, mcsCancel, mcsUnchecked, mcsChecked}));
    col->SwitchCheckState(false);
    EXPECT_EQ(state, mcsUnchecked);
    // As an edit, the column counts as being edited while the state is set.
    bool editingInside = false;
    col->OnSetCheckState = [&](TGridColumn* c, TMultiCheckState s) {
        state = s;
        editingInside = c->Editing();
    };
    // The second argument makes the switch count as an edit. Editing() is true only for the
    // duration of the call, so the handler has to record it from inside.
    col->SwitchCheckState(true, true);
    EXPECT_TRUE(editingInside);
    EXPECT_FALSE(col->Editing());
}

// A check state set on an empty set leaves the new record unposted, while a text is posted.
TEST(GridColumnEdit, CheckStatePostsOnlyAnEditTextAlsoAnInsert) {
    TStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "I");
    ds.Open();
    TGridColumn col(nullptr);
    col.SetField(ds.FieldByName("I"));
    // With no record to edit, the column starts an insert and writes 1 into it. The caller then
    // has to post or cancel; the Cancel below drops the record, so the text case starts from an
    // empty set again.
    col.SetCheckState(mcsChecked);
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 1);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 0);
    col.SetEditText("5");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 5);
}

TEST_F(ColumnsFixture, ListCheckStatesLiveInTheListUnlessEventsTakeThem) {
    auto col = ColumnOn("S");
    TStringList list;
    list.Add("a");
    list.Add("b");
    // The state belongs to one entry of the list. Entry 0 stays unchecked, and an index past the
    // end reads as unchecked instead of raising.
    col->SetListCheckState(&list, 1, mcsChecked);
    EXPECT_EQ(col->GetListCheckState(&list, 1), mcsChecked);
    EXPECT_EQ(col->GetListCheckState(&list, 0), mcsUnchecked);
    EXPECT_EQ(col->GetListCheckState(&list, 5), mcsUnchecked);  // outside the list
    // Once assigned, this handler answers in place of the list: entry 0 reads mcsCancel although
    // nothing was stored for it.
    col->OnGetListCheckState = [](TGridColumn*, TStrings*, Integer) { return mcsCancel; };
    EXPECT_EQ(col->GetListCheckState(&list, 0), mcsCancel);
    // Closing the list answers the handler; an edit list becomes the pick list.
    EXPECT_FALSE(col->CloseUpList(&list, 0));
    // Without a handler CloseUpList returned false; now the result is the handler's own, true for
    // entry 1. The edit style is set before the call because the pick list is filled while the
    // list closes.
    col->OnCloseUpList = [](TGridColumn*, TStrings*, Integer i) { return i == 1; };
    col->SetEditStyle({ebsEditList});
    EXPECT_TRUE(col->CloseUpList(&list, 1));
    EXPECT_EQ(col->PickList()->Count(), 2);
}

TEST_F(ColumnsFixture, EditingFollowsOptionsAndTheQuery) {
    auto col = ColumnOn("S");
    EXPECT_TRUE(col->CanEditing());
    col->SetOptions(col->Options() >> coEditing);
    EXPECT_FALSE(col->CanEditing());
    // The query has the last word over the options: coEditing has just been removed, and the
    // handler still turns editing on.
    col->OnEditQuery = [](TGridColumn*, bool& can) { can = true; };
    EXPECT_TRUE(col->CanEditing());
    EXPECT_FALSE(col->Checkable());  // no grid
}

// ---- sort strings ----

TEST(GridColumnSort, SortStringsAndParsing) {
    TGridColumn col(nullptr);
    col.SetFieldName("A");
    EXPECT_EQ(col.GetSortStr(), "");  // not sortable
    col.Title()->SetOptions({toSortable});
    col.Title()->SetSortDirect(sdSortDown);
    // The blank after the semicolon is dropped, and the title's direction applies to every field:
    // down puts "-" before each name, up adds no sign.
    col.SetSortedFields("A; B");
    EXPECT_EQ(col.GetSortStr(), "-A;-B");
    col.Title()->SetSortDirect(sdSortUp);
    EXPECT_EQ(col.GetSortStr(), "A;B");

    // Parsing succeeds only if the text starts with all the sorted fields in order, each a whole
    // name; case is ignored and "+" means up. On success the pointer moves past them and a
    // following semicolon, so "-A;-B;C" leaves "C". In "-A;-BX" the second name does not end after
    // B, so parsing fails and the pointer stays at the start.
    struct Case {
        const char* Text;
        bool Ok;
        TSortDirect Direct;
        const char* Rest;
    } cases[] = {
        {"-A;-B;C", true, sdSortDown, "C"}, {"a;b", true, sdSortUp, ""},
        {"+A;+B;", true, sdSortUp, ""},     {"-A;-BX", false, sdNotSorted, "-A;-BX"},
        {"A", false, sdNotSorted, "A"},     {"", false, sdNotSorted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Resetting the direction keeps one left by an earlier case from passing as the result of
        // this one.
        col.Title()->SetSortDirect(sdNotSorted);
        const char* p = c.Text;
        EXPECT_EQ(col.ParseSortStr(p), c.Ok);
        EXPECT_STREQ(p, c.Rest);
        EXPECT_EQ(col.Title()->SortDirect(), c.Direct);
    }
}

TEST(GridColumnSort, SortedFieldsEqualToFieldNameIsNotStored) {
    TGridColumn col(nullptr);
    col.SetFieldName("Amount");
    col.SetSortedFields("AMOUNT");
    // The comparison ignores case, and the getter returns the spelling of the field name. Such a
    // value adds nothing to the field name, so streaming skips it; "Amount;Id" differs and is
    // stored.
    EXPECT_EQ(col.SortedFields(), "Amount");
    EXPECT_FALSE(IsStoredProp(&col, *GetPropInfo(&col, "SortedFields")));
    col.SetSortedFields("Amount;Id");
    EXPECT_TRUE(IsStoredProp(&col, *GetPropInfo(&col, "SortedFields")));
}

TEST(GridColumnHint, LongHintIsCut) {
    TGridColumn col(nullptr);
    // The text is one character over the limit of 1024, so the cut drops a single x and appends "
    // ...".
    col.OnGetText = [](TGridColumn*) { return AnsiString(1025, 'x'); };
    TCellHintInfo info;
    info.Rect = TRect{0, 0, 50, 10};
    col.CheckHintInfo(&info);
    EXPECT_EQ(info.Text, AnsiString(1024, 'x') + " ...");
    EXPECT_EQ(info.Color, clInfoBk);
    EXPECT_EQ(info.Rect.Left, 0);
    // A hint placed below the cell moves down by its own height and one.
    col.OnCheckHintInfo = [](TGridColumn*, PCellHintInfo i) { i->OverCell = false; };
    // With the handler assigned, the same text comes back whole. The rectangle is 10 high and
    // starts at 0, so its top moves to 0 + 10 + 1 = 11.
    col.CheckHintInfo(&info);
    EXPECT_EQ(info.Text, AnsiString(1025, 'x'));
    EXPECT_EQ(info.Rect.Top, 11);
}

}  // namespace

namespace {

// N (integer), NAME (string); rows N = 1..Count, NAME "R<n>".
void FillRows(TStaticSet& ds, Integer Count) {
    AddField<TIntegerField>(ds, "N");
    AddField<TStringField>(ds, "NAME", 20);
    ds.Open();
    for (Integer i = 1; i <= Count; ++i)
        ds.AppendRecord({Variant(i), Variant("R" + std::to_string(i))});
    // Appending leaves the set on the last record, so it is moved back to the first.
    ds.First();
}

TEST(GridColumnSearch, ScansTheStaticSetWithoutMovingItUntilAHit) {
    TStaticSet ds(nullptr);
    FillRows(ds, 40);
    TCoolGrid grid(nullptr);
    TGridColumn* col = grid.Columns()->Add();
    col->SetField(ds.FieldByName("NAME"));
    std::vector<TGridNotifyFlag> flags;
    grid.OnNotify = [&](TCustomCoolGrid*, TGridNotifyFlag f) { flags.push_back(f); };
    // Start is a zero-based record index, one less than N. Matching ignores case and accepts a
    // beginning: from index 20, "R2" stops at "R21". With 40 rows the last index is 39, so a start
    // of 99 begins at 0. A failed search also returns index 0, whatever the start was.
    struct Case {
        const char* Text;
        Integer Start;
        bool Found;
        Integer N;  // the current record after the search
        Integer IndexAfter;
    } cases[] = {
        {"r15", 0, true, 15, 14},
        {"R1", 99, true, 1, 0},  // a start past the last begins at the first
        {"R1", -5, true, 1, 0},
        {"R2", 20, true, 21, 20},   // from the start on: "R21" comes before "R2"
        {"R40", 39, true, 40, 39},  // the last record itself
        {"zzz", 10, false, 1, 0},   // two wraps end it, the set stays where it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Starting each case on the first record makes N = 1 after "zzz" show that the set did not
        // move.
        ds.First();
        flags.clear();
        Integer index = c.Start;
        EXPECT_EQ(col->SearchText(c.Text, index), c.Found);
        EXPECT_EQ(index, c.IndexAfter);
        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), c.N);
        EXPECT_EQ(col->SearchString, c.Text);
        // Both notifications come in this order even when nothing is found, and the search string
        // is kept then too.
        EXPECT_EQ(flags, (std::vector{nfBeforeSearch, nfAfterSearch}));
    }
    Integer index = 0;
    EXPECT_FALSE(col->SearchText("", index));
    TGridColumn loose(nullptr);
    EXPECT_FALSE(loose.SearchText("R1", index));  // no grid
}

}  // namespace

namespace {

TEST(GridColumnDrawInfo, WithoutBufferedRowsEveryPaintAsks) {
    TCoolGrid grid(nullptr);
    TGridColumn* col = grid.Columns()->Add();
    // The cache gets one entry by hand, as no data is attached to buffer rows. The entry must stay
    // invalid to the end, which is why the handler is called on every pass and calls equals n.
    col->DrawCache.resize(1);
    col->SetEditStyle({ebsCheck});
    col->OnGetText = [](TGridColumn*) { return AnsiString("abcdef"); };
    col->SetMaxTextLength(3);
    int calls = 0;
    col->OnCheckDrawInfo = [&](TGridColumn*, PCellDrawInfo i) {
        ++calls;
        i->Color = clRed;
        i->Font->SetColor(clBlue);
    };
    col->OnGetCheckState = [](TGridColumn*) { return mcsCancel; };
    for (int n = 1; n <= 3; ++n) {
        // A fresh info for each pass means that color, font, text and check state were filled in
        // by that pass. The text "abcdef" is cut to the maximum length of 3.
        TCellDrawInfo info;
        col->CheckDrawInfo(&info);
        EXPECT_EQ(calls, n);
        EXPECT_EQ(info.Color, clRed);
        EXPECT_EQ(info.Font->Color(), clBlue);
        EXPECT_EQ(info.Text, "abc");
        EXPECT_TRUE(info.ShowCheckBox);
        EXPECT_EQ(info.CheckState, Byte(mcsCancel));
    }
    EXPECT_FALSE(col->DrawCache[0].Valid);
}

}  // namespace
