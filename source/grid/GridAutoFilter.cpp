// The column auto-filter: the filter list box, its lines and records, the value scan over
// a static set's relation, the filter texts, and the grid's drop-down, close-up and
// refiltering.
#include "grid/GridAutoFilter.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "grid/CoolGrid.h"
#include "grid/GridCustomFilterForm.h"
#include "platform/gui/Forms.h"
#include "platform/os/Window.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Parsers.h"
#include "relation/Statics.h"

// ---- lines and records ----

AnsiString FilterAllText() {
    // CloseUpFilter recognises the command line by comparing its caption with this text, so
    // caption and comparison must both come from here.
    return "(Все)"_a;
}

AnsiString FilterConditionText() {
    return "(Условие...)"_a;
}

// A null list, an index out of range, a line without an object and an object of another class give
// nullptr alike, so callers test the result instead of the index.
TFilterListItem* FilterListItem(const TStrings* List, Integer Index) {
    if (!List || Index < 0 || Index >= List->Count()) return nullptr;
    return dynamic_cast<TFilterListItem*>(List->Objects(Index));
}

// The unique_ptr frees the record if adding the line raises. After release() the record belongs to
// the line and is deleted by TFilterListBox::Clear.
TFilterListItem* GridFiltersAdd(TStrings* List, Integer Index, const AnsiString& Text) {
    auto item = std::make_unique<TFilterListItem>();
    if (Index < 0 || Index >= List->Count())
        List->AddObject(Text, item.get());
    else
        List->InsertObject(Index, Text, item.get());
    return item.release();
}

void GridFiltersDefault(TStrings* List) {
    // Both lines go in at index 0, so the condition line is added first and then pushed down to
    // index 1 by the "all" line. On an empty list the first call appends.
    GridFiltersAdd(List, 0, FilterConditionText())->IsExpression = 1;
    GridFiltersAdd(List, 0, FilterAllText())->IsExpression = 1;
}

// ---- the list box ----

TFilterListBox::TFilterListBox(TComponent* AOwner) : TPopupEditList(AOwner) {}

TFilterListBox::~TFilterListBox() {
    Clear();
}

void TFilterListBox::Clear() {
    TStrings* items = Items();
    if (!items) return;
    for (Integer i = 0; i < items->Count(); ++i) {
        // The slot is set to nullptr right after the delete, so the list holds no dangling pointer
        // while the remaining lines are freed and emptied.
        delete FilterListItem(items, i);
        items->SetObjects(i, nullptr);
    }
    items->Clear();
}

void TFilterListBox::DrawItem(HDC DC, const TRect& R, Integer Index) {
    // Index counts lines of the view, which can differ from those of Items(). The record is looked
    // up through ItemIndexOf, while the text below comes from ViewItems() with Index itself.
    TFilterListItem* item = FilterListItem(Items(), ItemIndexOf(Index));
    if (!item || !item->IsExpression) {
        TPopupEditList::DrawItem(DC, R, Index);
        return;
    }
    // A command line is a raised button with its text centred.
    TRect r = R;
    DrawEdge(DC, &r, BDR_RAISEDINNER, BF_RECT);
    // One pixel less on each side keeps the opaque text background from painting over the edge
    // just drawn.
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    const bool selected = Index == ViewIndex();
    SetTextColor(DC, ColorToRGB(selected ? clHighlightText : clWhite));
    SetBkColor(DC, ColorToRGB(selected ? clHighlight : clGray));
    const AnsiString text = ViewItems()->Get(Index);
    SIZE size{};
    GetTextExtentPoint32(DC, text.c_str(), Integer(text.size()), &size);
    // With 100 pixels inside and a text 40 wide, x is Left + 30. A text wider than the line starts
    // left of r and is clipped at both ends.
    const int x = r.Left + (r.Right - r.Left - size.cx) / 2;
    ExtTextOut(DC, x, r.Top + TextTop(), ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(),
               UINT(text.size()), nullptr);
}

// ---- filter texts ----

const TSet<TFieldType> NumericFieldDataTypes{ftSmallint, ftInteger, ftWord,    ftBoolean,
                                             ftBCD,      ftAutoInc, ftLargeint};

// The time of day must go because ValueKey writes a date as its whole day number: a stored
// 45000.75 belongs to key 45000.
AnsiString AutoFieldExp(const AnsiString& FieldName, TFieldType DataType) {
    return DataType == ftDateTime ? FieldName + " div 1" : FieldName;
}

namespace {

// Doubling the inner quotes keeps a quote in the data from ending the literal: a"b becomes "a""b".
AnsiString Quoted(const AnsiString& Value) {
    AnsiString r = "\"";
    for (char c : Value) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// The key of a relation value: dates by day and Booleans as 0/1, floats as "0.####" with a
// point, anything else as its sector text.
AnsiString ValueKey(TSector* Sector, Pointer Rec, TFieldType DataType) {
    // A null skips the number formatting, so it does not get the key of a real 0.
    if (!Sector->BufIsNull(Rec)) {
        if (DataType == ftBoolean || DataType == ftDateTime) {
            const double v = Sector->GetBufFloat(Rec);
            // The fraction is cut off, so 45000.25 and 45000.75 share the key 45000 and make one
            // line for the day.
            return IntToStr(Int64(v));
        }
        if (DataType == ftFloat) {
            // Values that agree to four decimals share a key: 2.50004 and 2.5 both give "2.5".
            // FormatFloat writes the regional separator, which is then replaced so that the key
            // does not depend on regional settings.
            AnsiString s = FormatFloat("0.####", Sector->GetBufFloat(Rec));
            std::replace(s.begin(), s.end(), DecimalSeparator, '.');
            return s;
        }
    }
    return Sector->GetBufString(Rec);
}

}  // namespace

// Collects the checked lines in three groups, null test, values and conditions, and joins them
// with "or". For an integer field Qty, checking 3 gives Qty=3, checking 3 and 7 gives Qty in
// (3,7), and checking the empty line as well puts Qty is Null in front.
AnsiString CheckedLinesFilter(const AnsiString& FieldName, TFieldType DataType,
                              const TStrings* List) {
    AnsiString values, conditions;
    Integer count = 0;
    bool nullTest = false;
    for (Integer i = 0; List && i < List->Count(); ++i) {
        TFilterListItem* item = FilterListItem(List, i);
        if (!item || !item->Checked) continue;
        // A condition is already an expression, so it goes in as it stands, without quoting and
        // outside the value count.
        if (item->IsCondition) {
            conditions = conditions.empty() ? item->Text : conditions + " or " + item->Text;
            continue;
        }
        AnsiString v = item->Text;
        // An empty key is a real value for a text, blob or memo field. For other types there is
        // nothing to compare with, so it becomes the null test.
        if (DataType == ftString || DataType == ftBlob || DataType == ftMemo || !v.empty()) {
            if (!NumericFieldDataTypes.Contains(DataType)) v = Quoted(v);
            // The comma goes before each value but the first, and count later chooses between "="
            // and "in".
            values += (count++ ? "," : "") + v;
        } else {
            nullTest = true;
        }
    }
    AnsiString filter = nullTest ? FieldName + " is Null" : AnsiString();
    if (count > 0) {
        AnsiString e = AutoFieldExp(FieldName, DataType);
        if (count == 1 && DataType == ftFloat) e = "Round(" + e + ", 4)";
        filter =
            AddFilter(filter, count == 1 ? e + "=" + values : e + " in (" + values + ")", "or");
    }
    return AddFilter(filter, conditions, "or");
}

void ScanFilterValues(TStaticSet* DataSet, TGridColumn* Column, TStrings* List,
                      TExpressionList* Checked) {
    TDataList* rel = DataSet->DataList();
    TField* field = Column->Field();
    if (!rel || !field) return;
    TSector* sector = rel->FindSector(Column->FieldName());
    // Without a sector for the column there are no stored values to read, and the list stays as it
    // was.
    if (!sector) return;
    const TFieldType type = field->DataType();
    const TTempFlags flags = field->FieldKind() == fkData ? TTempFlags{} : TTempFlags{tfCalc};
    std::unordered_set<AnsiString> keys;
    const Integer last = rel->GetLastIndex();
    // The limit counts distinct keys, not records, so a long relation with few values is read to
    // its end.
    for (Integer i = rel->GetFirstIndex(); i <= last && Integer(keys.size()) < MaxFilterValues;
         ++i) {
        if (!rel->CheckRecordAt(i)) continue;
        Pointer rec = rel->RecordAt(i);
        AnsiString key = ValueKey(sector, rec, type);
        // Distinctness goes by key, not by displayed text, so two keys that look alike on screen
        // still get a line each.
        if (!keys.insert(key).second) continue;
        AnsiString display;
        {
            // The field and the column text below are read through the dataset's temporary buffer,
            // set here to rec. The scope guard takes it down even if formatting raises, and before
            // the next record is set up.
            DataSet->InitTempBuffer(rec, flags);
            TScopeExit done([&] { DataSet->DoneTempBuffer(flags); });
            // The key stands for a whole day, so the line shows the date without the time of
            // whichever record came first.
            if (type == ftDateTime && !field->IsNull())
                display = DateToStr(field->AsDateTime());
            else
                display = Column->ViewText();
        }
        // If the column shows nothing for this record, the key serves as caption.
        TFilterListItem* item = GridFiltersAdd(List, -1, display.empty() ? key : display);
        item->Text = key;
        item->Checked = Checked && Checked->TestRecord(rec) ? 1 : 0;
    }
}

void SortFilterValues(TStrings* List, bool ByDate) {
    std::vector<std::pair<AnsiString, TObject*>> lines;
    // Text and record are copied as a pair, so each record stays with its line through the sort.
    for (Integer i = 0; i < List->Count(); ++i) lines.emplace_back(List->Get(i), List->Objects(i));
    bool numbers = !ByDate;
    // Empty lines do not count against numeric order, but a single other text that is no number,
    // such as "n/a", makes the whole list sort as text.
    for (const auto& l : lines)
        if (numbers && !l.first.empty() && !IsNumericStr(l.first)) numbers = false;
    auto number = [](const AnsiString& s) {
        AnsiString plain = s;
        // Grouped digits would not convert, so the separator is dropped first: with a comma as
        // separator, "1,200" compares as 1200.
        plain.erase(std::remove(plain.begin(), plain.end(), ThousandSeparator), plain.end());
        return StrToFloatDef(plain, 0);
    };
    auto less = [&](const std::pair<AnsiString, TObject*>& a,
                    const std::pair<AnsiString, TObject*>& b) {
        const AnsiString &x = a.first, &y = b.first;
        // An empty text compares below any other, which brings empty lines to the top in date and
        // number order too.
        if (x.empty() || y.empty() || !(ByDate || numbers)) return AnsiCompareText(x, y) < 0;
        if (numbers) return number(x) < number(y);
        TDateTime dx, dy;
        if (!TryStrToDate(x, dx) || !TryStrToDate(y, dy)) return false;  // equal
        return dx < dy;
    };
    // The order is not strict where a date does not convert; a stable merge stays safe.
    std::stable_sort(lines.begin(), lines.end(), less);
    // The sorted pairs are written back over the existing lines. No line is removed or added, so
    // no record is lost or freed on the way.
    List->BeginUpdate();
    TScopeExit done([&] { List->EndUpdate(); });
    for (Integer i = 0; i < Integer(lines.size()); ++i) {
        List->SetStrings(i, lines[size_t(i)].first);
        List->SetObjects(i, lines[size_t(i)].second);
    }
}

// Filter is written only after OK; on cancel the caller's text is untouched.
bool CustomizeFilter(TField* Field, AnsiString& Filter, TStrings* Items) {
    auto form = std::make_unique<TfrmCustomFilter>(nullptr);
    form->Field = Field;
    form->lField->SetCaption(Field ? Field->DisplayLabel() : AnsiString());
    form->Filter = Filter;
    form->SetItems(Items);
    if (form->ShowModal() != mrOk) return false;
    Filter = form->Filter;
    return true;
}

// ---- the grid ----

namespace {

// The hourglass while it lives.
class THourGlass {
public:
    // Saving the cursor makes nesting work: when UpdateColumnFilter runs inside DropDownFilter,
    // its own hourglass restores the outer one, not the normal cursor.
    THourGlass() : saved_(Screen ? Screen->Cursor() : crDefault) {
        if (Screen) Screen->SetCursor(crHourGlass);
    }
    ~THourGlass() {
        if (Screen) Screen->SetCursor(saved_);
    }

private:
    TCursor saved_;
};

}  // namespace

bool TCustomCoolGrid::FilterListVisible() {
    // The list box is kept between uses, so an open list is told by filterColumn_, which is -1
    // while none is open.
    return filterColumn_ >= 0 && filterList_;
}

bool TCustomCoolGrid::IsFiltered() {
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->Title()->GetIsFilterable() && !c->FilterText.empty()) return true;
    }
    return false;
}

AnsiString TCustomCoolGrid::GetColumnsFilter() {
    AnsiString filter;
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        // A column whose title is no longer filterable may keep its FilterText, but the text is
        // left out here and in IsFiltered.
        if (c->Title()->GetIsFilterable()) filter = AddFilter(filter, Trim(c->FilterText), "and");
    }
    return filter;
}

void TCustomCoolGrid::UpdateColumnFilter(bool Regroup) {
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !ds->Active()) return;
    THourGlass hourGlass;
    {
        const AnsiString grouping = groupedColumns_->CommaText();
        const bool regroup = Regroup && !grouping.empty();
        if (regroup) groupedColumns_->Clear();
        // Grouping is off while the filter changes and comes back even if the dataset or the host
        // raises. The block closes before NotifyGrid, so receivers of nfFilter see the grouping
        // restored.
        TScopeExit restore([&] {
            if (regroup) groupedColumns_->SetCommaText(grouping);
        });
        const AnsiString filter = GetColumnsFilter();
        // A host with this handler takes over the filtering, and the dataset's own Filter and
        // Filtered are left alone.
        if (OnFilterByColumns) {
            OnFilterByColumns(this, filter);
        } else {
            // Both properties are set only when they differ, which spares the dataset a needless
            // refiltering. An empty text switches Filtered off.
            if (ds->Filter() != filter) ds->SetFilter(filter);
            if (ds->Filtered() != !filter.empty()) ds->SetFiltered(!filter.empty());
        }
    }
    NotifyGrid(nfFilter);
}

void TCustomCoolGrid::FillFilterList(TGridColumn* Column) {
    TStrings* items = filterList_->Items();
    NotifyGrid(nfBeforeDropDownFilter);
    {
        items->BeginUpdate();
        TScopeExit bracket([&] { items->EndUpdate(); });
        // A handler that returns true has supplied the finished list: it is neither scanned,
        // sorted nor given the command lines.
        if (OnDropDownFilter && OnDropDownFilter(this, Column, items)) return;
        auto* set = dynamic_cast<TStaticSet*>(GetActiveDataSet());
        TField* field = Column->Field();
        if (!set || !field || !set->DataList() || !set->DataList()->FindSector(Column->FieldName()))
            return;
        {
            // The values the other columns' filters leave: this column's filter and the
            // grouping are taken off while the relation is read.
            const AnsiString filter = Column->FilterText;
            const AnsiString grouping = groupedColumns_->CommaText();
            std::unique_ptr<TExpressionList> checked;
            // The order matters: the compiled expression goes before the dataset is refiltered,
            // and the grouping returns last, over the filtered records. UpdateColumnFilter gets
            // false because the grouping is already handled here.
            TScopeExit restore([&] {
                checked.reset();
                Column->FilterText = filter;
                if (!filter.empty()) UpdateColumnFilter(false);
                if (!grouping.empty()) groupedColumns_->SetCommaText(grouping);
            });
            if (!grouping.empty()) groupedColumns_->Clear();
            if (!filter.empty()) {
                Column->FilterText = AnsiString();
                UpdateColumnFilter(false);
            }
            try {
                checked.reset(set->DataList()->CreateExp(filter, true));
            } catch (const Exception&) {
                // A filter that does not compile leaves every line unchecked.
            }
            ScanFilterValues(set, Column, items, checked.get());
        }
        const AnsiString mask = Column->GetEditMask();
        // A text column may hold dates too. It is taken as one when its edit mask has a slash and
        // is as long as the short date format, as 99/99/9999 is for dd/mm/yyyy.
        SortFilterValues(
            items, field->DataType() == ftDateTime || (mask.find('/') != AnsiString::npos &&
                                                       mask.size() == ShortDateFormat.size()));
        // The command lines come after the sort, which would otherwise mix them in with the
        // values.
        GridFiltersDefault(items);
    }
    NotifyGrid(nfAfterDropDownFilter);
}

void TCustomCoolGrid::DropDownFilter(Integer ColumnIndex) {
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !ds->Active()) return;
    TCoolGridColumns* cols = GetActiveColumns();
    // A stored column index can outlive its column, so both the old and the new index are checked
    // against the current count.
    auto valid = [&](Integer i) { return i >= 0 && i < cols->GetCount(); };
    const Integer previous = filterColumn_;
    // Asking again for the column already open gives -1: nothing is filled, and the method leaves
    // at the empty-list test below.
    filterColumn_ = ColumnIndex == filterColumn_ ? -1 : ColumnIndex;
    if (valid(previous)) InvalidateTitle(cols->GetColumn(previous));
    if (valid(filterColumn_)) InvalidateTitle(cols->GetColumn(filterColumn_));
    if (!filterList_) {
        // The box is made at the first drop-down, owned by the grid and reused from then on, so
        // its handlers are attached once.
        filterList_ = new TFilterListBox(this);
        filterList_->SetVisible(false);
        filterList_->SetEditStyle(filterList_->EditStyle() << ebsCheck);
        filterList_->SetParent(this);
        filterList_->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift,
                                        int X,
                                        int Y) { FilterMouseUp(Sender, Button, Shift, X, Y); };
        filterList_->OnGetCheckState = [this](TObject* Sender, TStrings* List, Integer Index) {
            return FilterGetListCheckState(Sender, List, Index);
        };
        filterList_->OnSetCheckState = [this](TObject* Sender, TStrings* List, Integer Index,
                                              TMultiCheckState State) {
            FilterSetListCheckState(Sender, List, Index, State);
        };
        filterList_->SetMaxRows(DefaultDropDownRows);
    }
    // The records of the previous drop-down are freed here, before new lines are added.
    filterList_->Clear();
    TPoint place{0, 0};
    if (valid(filterColumn_)) {
        TGridColumn* c = cols->GetColumn(filterColumn_);
        place = {c->Title()->TitleRect.Left, c->Title()->TitleRect.Bottom};
        // The corner under the title is turned into screen coordinates because the bounds are
        // later checked against the screen's size.
        place = ClientToScreen(place);
        THourGlass hourGlass;
        FillFilterList(c);
    }
    TStrings* items = filterList_->Items();
    if (items->Count() == 0) {
        filterColumn_ = -1;
        return;
    }
    filterList_->ResetSearch(true);
    // As wide as the widest line, measured until one is wider than the limit.
    const Integer columnWidth =
        valid(filterColumn_) ? cols->GetColumn(filterColumn_)->Width() : Integer(0);
    // For a column 80 wide in a grid 600 wide the limit is max(160, 300) = 300. If the widest line
    // then measures 120, the list gets 130.
    const Integer limit = std::max<Integer>(2 * columnWidth, Width() / 2);
    const Integer width = std::max(columnWidth, filterList_->ItemsWidth(limit)) + 10;
    const Integer rows = std::clamp<Integer>(items->Count(), 1, DefaultDropDownRows);
    filterList_->SetClientWidth(width);
    filterList_->SetClientHeight(filterList_->ItemHeight() * rows);
    // Read back after the client size is set, so that the outer size, borders included, is what
    // must fit on the screen.
    const Integer h = filterList_->Height(), w = filterList_->Width();
    // A list that would pass the bottom edge moves up by its own height: at 1000 with height 200
    // on a screen of 1080 it starts at 800.
    if (Screen && place.Y + h > Screen->Height()) place.Y -= h;
    if (Screen && place.X + w > Screen->Width()) place.X = Screen->Width() - w;
    filterList_->SetBounds(place.X, place.Y, w, h);
    filterList_->SetVisible(true);
    if (filterList_->HandleAllocated())
        SetWindowPos(filterList_->Handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Applies the chosen line to the column's filter and closes the list, except after a value line,
// where it stays open for more checks. Clicks on a line and changes of a check box both end up
// here.
void TCustomCoolGrid::CloseUpFilter(bool Apply, Integer Index) {
    if (!FilterListVisible()) return;
    TCoolGridColumns* cols = GetActiveColumns();
    TGridColumn* column =
        filterColumn_ < cols->GetCount() ? cols->GetColumn(filterColumn_) : nullptr;
    TStrings* items = filterList_->Items();
    bool stayOpen = false;
    auto close = [&] {
        filterList_->SetVisible(false);
        filterColumn_ = -1;
    };
    if (Apply && column && Index >= 0 && Index < items->Count()) {
        // A handler that returns true has dealt with the choice, so FilterText is not touched
        // here.
        if (OnCloseUpFilter && OnCloseUpFilter(this, column, items, Index)) {
            // The host handled the choice.
        } else {
            const AnsiString old = column->FilterText;
            const AnsiString line = items->Get(Index);
            TFilterListItem* item = FilterListItem(items, Index);
            TField* field = column->Field();
            if (line == FilterAllText()) {
                column->FilterText = AnsiString();
            } else if (line == FilterConditionText()) {
                // The list is hidden before the modal dialog opens. Its lines are not cleared,
                // since the dialog still takes them as suggestions.
                close();
                AnsiString filter = old;
                if (!field || !CustomizeFilter(field, filter, items)) return;
                column->FilterText = filter;
            } else if (item && item->IsExpression) {
                column->FilterText = item->Text;
            } else if (item) {
                // The check is flipped first because CheckedLinesFilter builds the new text from
                // the current checks. Clearing the last one leaves no value to filter by.
                item->Checked ^= 1;
                filterList_->InvalidateItem(filterList_->ViewIndexOf(Index));
                stayOpen = true;
                column->FilterText = CheckedLinesFilter(
                    column->FieldName(), field ? field->DataType() : ftUnknown, items);
            }
            if (column->FilterText != old) {
                try {
                    UpdateColumnFilter(true);
                } catch (...) {
                    // The filter the dataset or host refused goes, and so does the check
                    // that made it.
                    column->FilterText = old;
                    if (stayOpen) item->Checked ^= 1;
                    // The dataset may hold the refused filter by now, so the old one is applied
                    // again before the exception goes on to the caller.
                    UpdateColumnFilter(true);
                    throw;
                }
            }
        }
    }
    // The condition branch has already closed the list, which the column test detects.
    if (!stayOpen && filterColumn_ >= 0) close();
    if (column) InvalidateTitle(column);
}

// Children join the grid freely at run time (the filter list among them); while the grid is
// designed only its own in-place controls may. The grid tool buttons register here too once
// their class exists.
void TCustomCoolGrid::CMControlListChange(TMessage& Message) {
    auto* control = reinterpret_cast<TControl*>(Message.WParam);
    // LParam is nonzero when a control is being inserted; removals pass without a check.
    if (Message.LParam && control && IsDesigning() &&
        static_cast<void*>(control) != static_cast<void*>(editor_) && control != filterList_)
        throw Exception(Format("Cannot Insert Object Type \"%s\"", {control->ClassName()}));
}

void TCustomCoolGrid::FilterMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft || !filterList_) return;
    // A release over a check box reports through the check-state handler.
    if (filterList_->GetCheckItemIndexAt(X, Y) >= 0) return;
    const bool inside =
        X >= 0 && Y >= 0 && X < filterList_->ClientWidth() && Y < filterList_->ClientHeight();
    // A release outside the client area closes the list without applying a line.
    CloseUpFilter(inside, filterList_->ItemIndex());
}

TMultiCheckState TCustomCoolGrid::FilterGetListCheckState(TObject*, TStrings* List, Integer Index) {
    TFilterListItem* item = FilterListItem(List, Index);
    // A line without a record shows as unchecked.
    return item && item->Checked ? mcsChecked : mcsUnchecked;
}

void TCustomCoolGrid::FilterSetListCheckState(TObject*, TStrings*, Integer Index,
                                              TMultiCheckState) {
    // The requested state is not used: CloseUpFilter flips the record's own check, so a check box
    // and a click on the line's text take the same path.
    CloseUpFilter(true, Index);
}
