// Sorting and grouping by columns: the grid keeps the user's choice of sort and grouping
// columns and hands it to the host as field-name texts; the host sorts or groups its data.
// Also the fixed-column list's edits by a host and the grid's read-only switch.
#include "grid/CoolGrid.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StrBasics.h"

namespace {

// The hourglass cursor while the host works on the grid's texts.
class TSortHourGlass {
public:
    TSortHourGlass() : saved_(Screen ? Screen->Cursor() : crDefault) {
        if (Screen) Screen->SetCursor(crHourGlass);
    }
    // This runs also when a host handler throws, so the saved cursor comes back on every way out.
    ~TSortHourGlass() {
        if (Screen) Screen->SetCursor(saved_);
    }

private:
    TCursor saved_;
};

// The group entry of a column: its field name, with "-" when it is sorted down.
AnsiString GroupEntry(const TGridColumn* Column) {
    // PRICE sorted down gives "-PRICE"; sorted up or unsorted it gives "PRICE".
    return (Column->Title()->SortDirect() == sdSortDown ? AnsiString("-") : AnsiString()) +
           Column->FieldName();
}

AnsiString WithoutMinus(const AnsiString& Entry) {
    return !Entry.empty() && Entry[0] == '-' ? Entry.substr(1) : Entry;
}

}  // namespace

// ---- sorting ----

AnsiString TCustomCoolGrid::GetSortedColumns() {
    AnsiString result;
    for (Integer i = 0; i < sortOrder_->Count(); ++i) {
        auto* c = static_cast<TGridColumn*>(sortOrder_->Items(i));
        // Sorted() also asks for toSortable, so a column can stand in sortOrder_ with a direction
        // and still be left out here.
        if (!c->Title()->Sorted() || c->FieldName().empty()) continue;
        if (!result.empty()) result += ",";
        result += c->FieldName() + "=" + IntToStr(Integer(c->Title()->SortDirect()));
    }
    return result;
}

// Reads "CITY=1,PRICE=2" as CITY up, then PRICE down. The stored directions are reset first
// because SetSortDirect returns early on an unchanged direction, and such a column would not get
// back into the cleared sortOrder_. Names that match no column are skipped.
void TCustomCoolGrid::SetSortedColumns(const AnsiString& Value) {
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i)
        cols->GetColumn(i)->Title()->SetStoredSortDirect(sdNotSorted);
    sortOrder_->Clear();
    TStringList items;
    items.SetCommaText(Value);
    for (Integer i = 0; i < items.Count(); ++i) {
        const AnsiString item = items[i];
        const size_t eq = item.find('=');
        const AnsiString name = Trim(eq == AnsiString::npos ? item : item.substr(0, eq));
        const AnsiString number = eq == AnsiString::npos ? AnsiString() : Trim(item.substr(eq + 1));
        TGridColumn* c = ColumnByFieldName(name);
        if (!c) continue;
        const Integer direct = StrToIntDef(number, 0);
        // Only the three directions exist; any other number leaves the column unsorted.
        c->Title()->SetSortDirect(direct == 1 ? sdSortUp : direct == 2 ? sdSortDown : sdNotSorted);
    }
    ResortColumns();
}

AnsiString TCustomCoolGrid::GetIndexFieldNames() {
    AnsiString result;
    for (Integer i = 0; i < sortOrder_->Count(); ++i) {
        const AnsiString s = static_cast<TGridColumn*>(sortOrder_->Items(i))->GetSortStr();
        if (s.empty()) continue;
        if (!result.empty()) result += ";";
        result += s;
    }
    return result;
}

void TCustomCoolGrid::SetIndexFieldNames(const AnsiString& Value) {
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i)
        cols->GetColumn(i)->Title()->SetStoredSortDirect(sdNotSorted);
    const char* p = Value.c_str();
    while (*p) {
        bool taken = false;
        for (Integer i = 0; i < cols->GetCount() && !taken; ++i)
            taken = cols->GetColumn(i)->ParseSortStr(p);
        // ParseSortStr has to move p past what it took. When no column takes the text at p, the
        // loop must stop or it would circle on the same place.
        if (!taken) break;
    }
}

void TCustomCoolGrid::ResortColumns() {
    if (!OnSortByColumns) return;
    bool regrouped = false;
    for (Integer i = 0; i < sortOrder_->Count(); ++i) {
        auto* c = static_cast<TGridColumn*>(sortOrder_->Items(i));
        if (!c->Title()->Sorted() || c->FieldName().empty()) continue;
        const Integer at = groupedColumns_->IndexOfObject(c);
        if (at < 0) continue;
        // A grouped column carries its direction in the group entry too, so after a switch to
        // descending "PRICE" has to become "-PRICE".
        const AnsiString wanted = GroupEntry(c);
        if (groupedColumns_->Strings(at) == wanted) continue;
        // The change handler is off during the rewrite, so several changed entries lead to one
        // update after the loop. restore is declared after handler and therefore runs while
        // handler still exists.
        auto handler = std::move(groupedColumns_->OnChange);
        groupedColumns_->OnChange = nullptr;
        TScopeExit restore([&] { groupedColumns_->OnChange = std::move(handler); });
        groupedColumns_->SetStrings(at, wanted);
        regrouped = true;
    }
    if (regrouped) {
        // The grouping event carries the sort text as well, so OnSortByColumns is not raised on
        // this path.
        UpdateGroupedColumns();
        return;
    }
    TSortHourGlass busy;
    OnSortByColumns(this, GetIndexFieldNames());
}

// ---- grouping ----

void TCustomCoolGrid::AddGroupColumn(TGridColumn* Column, Integer Index) {
    groupedColumns_->Insert(Index, GroupEntry(Column));
}

void TCustomCoolGrid::MoveGroupColumn(Integer FromIndex, Integer ToIndex) {
    if (FromIndex != ToIndex) groupedColumns_->Move(FromIndex, ToIndex);
}

void TCustomCoolGrid::DeleteGroupColumn(Integer Index) {
    groupedColumns_->Delete(Index);
}

void TCustomCoolGrid::DeleteGroupColumn(TGridColumn* Column) {
    // The search goes by the attached column object, so a "-" in the entry does not matter. A
    // column that is not grouped is ignored.
    const Integer at = groupedColumns_->IndexOfObject(Column);
    if (at >= 0) groupedColumns_->Delete(at);
}

void TCustomCoolGrid::GroupedColumnsChange(TObject*) {
    {
        auto handler = std::move(groupedColumns_->OnChange);
        groupedColumns_->OnChange = nullptr;
        TScopeExit restore([&] { groupedColumns_->OnChange = std::move(handler); });
        // Links each entry to its column by field name and drops entries that have none. It goes
        // from the end because Delete shifts the later entries down.
        for (Integer i = groupedColumns_->Count() - 1; i >= 0; --i) {
            TGridColumn* c = ColumnByFieldName(WithoutMinus(groupedColumns_->Strings(i)));
            if (c)
                groupedColumns_->SetObjects(i, c);
            else
                groupedColumns_->Delete(i);
        }
    }
    // The handler is back in place by now, so a change the host makes to the grouping inside its
    // event is noticed.
    UpdateGroupedColumns();
}

void TCustomCoolGrid::UpdateGroupedColumns() {
    if (!OnGroupByColumns) return;
    {
        TSortHourGlass busy;
        // Entries CITY and -PRICE reach the host as "CITY;-PRICE".
        OnGroupByColumns(this,
                         StringReplace(groupedColumns_->CommaText(), ",", ";", {rfReplaceAll}),
                         GetIndexFieldNames());
    }
    Invalidate();
}

// ---- fixed columns and read-only ----

void TCustomCoolGrid::FixedColumnsChange(TObject*) {
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        // This pass goes by attached objects. A listed column whose title level is above 0 keeps
        // the flag it had.
        if (fixedColumns_->IndexOfObject(c) < 0)
            c->SetFixedDirect(false);
        else if (c->Title()->Level() == 0)
            c->SetFixedDirect(true);
    }
    // This pass goes by name, for entries without an attached object; the pass above has just
    // cleared the flag of their columns.
    for (Integer i = 0; i < fixedColumns_->Count(); ++i) {
        TGridColumn* c = FindColumn(fixedColumns_->Strings(i));
        if (c && c->Title()->Level() == 0) c->SetFixedDirect(true);
    }
    UpdateFixedColumns();
}

void TCustomCoolGrid::SetReadOnly(bool Value) {
    if (readOnly_ == Value) return;
    readOnly_ = Value;
    ClearDrawInfoCache(-1, -1);
}
