// The grid's column auto-filter: the drop-down check list of a filterable column's values
// and the filter texts built from it.
//
// A filter list starts with two command lines, "(Все)" (clears the column's filter) and
// "(Условие...)" (opens the custom filter dialog), followed by one line per distinct value.
// Every line carries a TFilterListItem as its object; the list box owns them and frees
// them when it is cleared or destroyed.
//
// Filter texts (the expression language of the relation):
//   F is Null             the empty value of a non-text column was checked
//   F=v   F in (v1,v2)    the checked values; v is quoted ("..." with "" inside) unless the
//                         field type is in NumericFieldDataTypes
//   Round(F, 4)=v         a float column's one value; v is the value as the column's keys
//                         write it ("0.####" with '.'), unquoted so it compares as a number
//   F div 1=v             a date column: v is the day number, unquoted
// The parts are joined with "or" by AddFilter; a grid joins its columns' filters with "and".
#pragma once

#include "controls/BtnEdit.h"
#include "platform/db/DBCommon.h"

class TExpressionList;
class TField;
class TGridColumn;
class TStaticSet;

// The record attached to every line of a filter list.
class TFilterListItem : public TObject {
public:
    AnsiString Text;        // the value written into the filter, or a whole expression
    Byte Checked = 0;       // 1: the value is selected
    Byte IsExpression = 0;  // a command or a whole expression, drawn as a button
    Byte IsCondition = 0;   // when checked, Text is a condition OR-ed with the values
    Byte Spare = 0;
};

// The grid's drop-down filter list: a check list whose command lines are drawn as buttons.
class TFilterListBox : public TPopupEditList {
public:
    ZV_COMPONENT(TFilterListBox, TPopupEditList)
    explicit TFilterListBox(TComponent* AOwner);
    ~TFilterListBox() override;
    // Frees the line records, then empties the lines.
    void Clear();

protected:
    void DrawItem(HDC DC, const TRect& R, Integer Index) override;
};

// The record of line Index of a filter list (nil when the line has none).
TFilterListItem* FilterListItem(const TStrings* List, Integer Index);
// A new line Text with a zeroed record; Index outside 0..Count-1 appends.
TFilterListItem* GridFiltersAdd(TStrings* List, Integer Index, const AnsiString& Text);
// Puts the two command lines "(Все)" and "(Условие...)" on top.
void GridFiltersDefault(TStrings* List);
AnsiString FilterAllText();
AnsiString FilterConditionText();

// Field types whose filter values are written without quotes.
extern const TSet<TFieldType> NumericFieldDataTypes;
// The expression a filter compares: the field name, or "F div 1" (the day) for dates.
AnsiString AutoFieldExp(const AnsiString& FieldName, TFieldType DataType);
// The custom filter dialog: edits Filter with the list's lines as suggestions; true on OK.
bool CustomizeFilter(TField* Field, AnsiString& Filter, TStrings* Items);

// The column filter of the checked lines of List for field FieldName of type DataType.
AnsiString CheckedLinesFilter(const AnsiString& FieldName, TFieldType DataType,
                              const TStrings* List);
// Adds a line per distinct key of Column's sector over the records DataSet's relation
// shows, in relation order, at most MaxFilterValues; a line is checked when Checked (may be
// nil) accepts its first record. The lines are not sorted.
void ScanFilterValues(TStaticSet* DataSet, TGridColumn* Column, TStrings* List,
                      TExpressionList* Checked);
constexpr Integer MaxFilterValues = 50000;
// Sorts the value lines (with their records) by date, by number when every non-empty line
// is a number, else by text without case; empty lines come first.
void SortFilterValues(TStrings* List, bool ByDate);
