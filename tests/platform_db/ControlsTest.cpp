/*
 * Checks what data sources and links hear from a dataset, and in which order. The usual pattern is
 * to connect dataset, source and link, clear the log that the connecting may have filled, act on
 * the dataset and compare the joined events. DisableControls and block reading hold events back
 * and let a short summary out at the end. Further tests cover field links, master links and a
 * refused circular connection; the last one needs no link and checks record numbers and
 * record-wide calls.
 */
#include <functional>
#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

struct DisableCase {
    const char* name;
    // Runs between the disable and enable calls and must not change their balance itself.
    std::function<void(TDataSet&)> whileDisabled;
    const char* heardAfter;  // what the link hears at EnableControls
};

TEST(Controls, EventsWaitForEnableControls) {
    // The summary depends on where the dataset ends up, not on each step. An edit left open is
    // reported as "editing" before the data change, while an edit that was posted ends in browse
    // again and gives just "changed". Closing and reopening is heard as a new layout, without
    // "inactive".
    const std::vector<DisableCase> cases = {
        {"nothing", [](TDataSet&) {}, "changed"},
        {"scrolls",
         [](TDataSet& d) {
             // Three moves are folded into a single "changed".
             d.Next();
             d.Next();
             d.Prior();
         },
         "changed"},
        {"edit left open", [](TDataSet& d) { d.Edit(); }, "editing,changed"},
        {"edit and post",
         [](TDataSet& d) {
             d.Edit();
             d.FieldByName("NAME")->SetAsString("q");
             d.Post();
         },
         "changed"},
        {"field layout", [](TDataSet& d) { d.FieldByName("NAME")->SetVisible(false); }, "layout"},
        {"closed", [](TDataSet& d) { d.Close(); }, "inactive"},
        {"closed and reopened",
         [](TDataSet& d) {
             d.Close();
             d.Open();
         },
         "layout"},
    };
    for (const DisableCase& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        FillNumbered(ds, 5);
        TDataSource src(nullptr);
        TLogLink link;
        src.SetDataSet(&ds);
        link.SetDataSource(&src);
        link.Log.clear();
        // The calls nest. After two disables the first enable must let nothing through, and the
        // second one releases the summary.
        ds.DisableControls();
        ds.DisableControls();
        c.whileDisabled(ds);
        ds.EnableControls();
        EXPECT_TRUE(link.Log.empty()) << Join(link.Log);
        EXPECT_TRUE(ds.ControlsDisabled());
        ds.EnableControls();
        EXPECT_FALSE(ds.ControlsDisabled());
        EXPECT_EQ(Join(link.Log), c.heardAfter);
        // An unbalanced EnableControls does nothing.
        link.Log.clear();
        ds.EnableControls();
        EXPECT_TRUE(link.Log.empty());
    }
}

TEST(Controls, SourceAndFieldLinkFollowTheDataSet) {
    TArrayDataSet ds;
    FillNumbered(ds, 3);
    TDataSource src(nullptr);
    std::vector<std::string> srcLog;
    src.OnStateChange = [&](TObject*) {
        srcLog.push_back("state " + std::to_string(Integer(src.State())));
    };
    // A null field means the whole record may have changed; otherwise the event names the one
    // field that did.
    src.OnDataChange = [&](TObject*, TField* f) {
        srcLog.push_back(f ? "data " + f->FieldName() : "data");
    };
    TFieldDataLink fl;
    std::vector<std::string> flLog;
    fl.OnDataChange = [&](TObject*) { flLog.push_back("data"); };
    fl.OnEditingChange = [&](TObject*) { flLog.push_back(fl.Editing() ? "editing" : "browsing"); };
    fl.OnUpdateData = [&](TObject*) { flLog.push_back("update"); };
    // The name is set while the link has no dataset, so the field can be found later, when the
    // source is attached.
    fl.SetFieldName("NAME");
    src.SetDataSet(&ds);
    fl.SetDataSource(&src);
    EXPECT_EQ(fl.Field(), ds.FieldByName("NAME"));
    flLog.clear();
    srcLog.clear();
    // Editing through the link puts the dataset itself into edit state, and the control hears that
    // before the data event.
    EXPECT_TRUE(fl.Edit());
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(Join(flLog), "editing,data");
    // A change of another field does not reach the NAME control; its own does.
    flLog.clear();
    ds.FieldByName("ID")->SetAsInteger(9);
    EXPECT_TRUE(flLog.empty());
    ds.FieldByName("NAME")->SetAsString("w");
    EXPECT_EQ(Join(flLog), "data");
    // The control's pending text is asked for when the record is posted.
    flLog.clear();
    // Marks text as pending in the control. Post then asks for it through OnUpdateData first,
    // while the record can still be changed, and goes back to browse afterwards.
    fl.Modified();
    ds.Post();
    EXPECT_EQ(Join(flLog), "update,browsing,data");
    // The whole sequence since the logs were cleared: the edit gives "state 2,data", the two
    // assignments give "data ID" and "data NAME", and the post gives "state 1,data".
    EXPECT_EQ(Join(srcLog), "state 2,data,data ID,data NAME,state 1,data");
    // With AutoEdit off the source does not start editing.
    src.SetAutoEdit(false);
    EXPECT_FALSE(fl.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    // A read-only field cannot be edited through its link.
    src.SetAutoEdit(true);
    // AutoEdit is on again, so the read-only field is the one reason left to refuse.
    ds.FieldByName("NAME")->SetReadOnly(true);
    EXPECT_FALSE(fl.Edit());
}

TEST(Controls, EverySourceHearsTheDataSet) {
    TArrayDataSet ds;
    FillNumbered(ds, 4);
    TDataSource a(nullptr), b(nullptr);
    TLogLink la, lb;
    a.SetDataSet(&ds);
    b.SetDataSet(&ds);
    la.SetDataSource(&a);
    lb.SetDataSource(&b);
    la.Log.clear();
    lb.Log.clear();
    ds.Next();
    EXPECT_EQ(Join(la.Log), "check,scrolled 1");
    EXPECT_EQ(Join(lb.Log), "check,scrolled 1");
    // A source that lets go of the dataset while hearing an event: the other one still
    // hears it, and the next events go to the one left.
    a.OnDataChange = [&](TObject*, TField*) { a.SetDataSet(nullptr); };
    la.Log.clear();
    lb.Log.clear();
    ds.Next();
    EXPECT_EQ(a.DataSet(), nullptr);
    // The link on the detached source also hears "inactive", because its source no longer has a
    // dataset.
    EXPECT_EQ(Join(la.Log), "check,scrolled 1,inactive");
    EXPECT_EQ(Join(lb.Log), "check,scrolled 1");
    la.Log.clear();
    lb.Log.clear();
    // A jump to the end is reported as a general change and not as a scroll by some distance. The
    // detached link hears nothing.
    ds.Last();
    EXPECT_TRUE(la.Log.empty()) << Join(la.Log);
    EXPECT_EQ(Join(lb.Log), "check,changed");
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
}

TEST(Controls, CircularSourceIsRefused) {
    // A detail whose master source is the one it would be attached to.
    struct TDetail : TArrayDataSet {
        TDataSource* master = nullptr;
        // The dataset reports its master through this override, which is how the loop becomes
        // visible to SetDataSet.
        TDataSource* GetDataSource() const override { return master; }
    };
    TDetail a;
    TDataSource s1(nullptr);
    // Closes the circle: the detail follows s1, and s1 is about to show the detail.
    a.master = &s1;
    try {
        s1.SetDataSet(&a);
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SCircularDataLink);
    }
    // The refused dataset must not stay attached after the exception.
    EXPECT_EQ(s1.DataSet(), nullptr);
}

TEST(Controls, MasterLinkHearsKeyFieldChanges) {
    TArrayDataSet master;
    FillNumbered(master, 3);
    TArrayDataSet detail;
    FillNumbered(detail, 1);
    TDataSource src(nullptr);
    src.SetDataSet(&master);
    TMasterDataLink link(&detail);
    std::vector<std::string> log;
    link.OnMasterChange = [&](TObject*) { log.push_back("change"); };
    link.OnMasterDisable = [&](TObject*) { log.push_back("disable"); };
    // The names are given before there is a master; they turn into Fields once the source is
    // attached.
    link.SetFieldNames("ID");
    link.SetDataSource(&src);
    ASSERT_EQ(link.Fields().size(), 1u);
    EXPECT_EQ(link.Fields()[0], master.FieldByName("ID"));
    log.clear();
    master.Next();
    EXPECT_EQ(Join(log), "change");
    master.Edit();
    log.clear();
    // NAME is not a linking field, so a change to it must not disturb the detail. The change to ID
    // below must.
    master.FieldByName("NAME")->SetAsString("n");
    EXPECT_TRUE(log.empty());
    master.FieldByName("ID")->SetAsInteger(20);
    EXPECT_EQ(Join(log), "change");
    master.Post();
    log.clear();
    // Closing the master reports "disable" instead of "change", and the list of fields is emptied,
    // so the link keeps no pointers to fields of a closed dataset.
    master.Close();
    EXPECT_EQ(Join(log), "disable");
    EXPECT_TRUE(link.Fields().empty());
}

}  // namespace

namespace {

TEST(Controls, BlockReadHoldsEventsUntilItEnds) {
    TArrayDataSet ds;
    FillNumbered(ds, 8);
    TDataSource src(nullptr);
    TLogLink grid;
    src.SetDataSet(&ds);
    grid.SetDataSource(&src);
    grid.SetBufferCount(3);
    grid.Log.clear();
    // Reading in blocks changes the state and keeps the links quiet while the loop runs.
    ds.SetBlockReadSize(10);
    EXPECT_EQ(ds.State(), dsBlockRead);
    Integer sum = 0;
    while (!ds.Eof()) {
        sum += ds.FieldByName("ID")->AsInteger();
        ds.Next();
    }
    // The sum of 1 to 8 is 36, so each row was read once although the window holds 3.
    EXPECT_EQ(sum, 36);
    EXPECT_TRUE(grid.Log.empty()) << Join(grid.Log);
    // A size of zero ends block reading and releases one summary event.
    ds.SetBlockReadSize(0);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Join(grid.Log), "changed");
    // The window is filled again around the cursor, which stands on the last row: it shows 6, 7
    // and 8, and index 2, counted from zero, is row 8.
    EXPECT_EQ(WindowIds(ds, grid), (std::vector<Integer>{6, 7, 8}));
    EXPECT_EQ(grid.ActiveRecord(), 2);
    // The temporary dataset was never opened, and block reading needs an open one.
    EXPECT_THROW(TArrayDataSet().SetBlockReadSize(1), EDatabaseError);
}

TEST(Controls, RefreshRecNoAndRecords) {
    TArrayDataSet ds;
    FillNumbered(ds, 5);
    std::vector<std::string> log;
    ds.BeforeRefresh = [&](TDataSet*) { log.push_back("BeforeRefresh"); };
    ds.AfterRefresh = [&](TDataSet*) { log.push_back("AfterRefresh"); };
    ds.SetRecNo(4);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(ds.RecNo(), 4);
    // Refreshing must keep the cursor on the same record number.
    ds.Refresh();
    EXPECT_EQ(Join(log), "BeforeRefresh,AfterRefresh");
    EXPECT_EQ(ds.RecNo(), 4);
    // InsertRecord puts the values before the current record; AppendRecord at the end.
    ds.InsertRecord({Variant(40), Variant("ins")});
    // The new row takes number 4 and the former fourth row moves to 5.
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "ins");
    // Fields beyond the end of the value list stay null.
    EXPECT_TRUE(ds.FieldByName("AMOUNT")->IsNull());
    ds.AppendRecord({Variant(60)});
    // Five rows plus one inserted and one appended make 7.
    EXPECT_EQ(ds.RecNo(), 7);
    // Standing on the last row is not yet the end; Eof needs a move past it.
    EXPECT_TRUE(ds.Eof() == false);
    // Several names separated by semicolons give an array in the order of the names, counted from
    // 0.
    Variant v = ds.FieldValues("ID;NAME");
    EXPECT_EQ(VarArrayGet(v, {0}).AsInteger(), 60);
    EXPECT_TRUE(VarIsNull(VarArrayGet(v, {1})));
    ds.Edit();
    ds.SetFieldValues("NAME;AMOUNT", VarArrayOf({Variant("six"), Variant(6.5)}));
    ds.ClearFields();
    EXPECT_TRUE(ds.FieldByName("NAME")->IsNull());
    // Cancel drops both the assigned values and the clearing, and the row count stays at 7.
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 7);
}

}  // namespace
