/*
 * Gives grid rows a three-number constant, a result text worked out from their shown value, and
 * storage in a stream. A row asks its grid before taking a new constant; the grid compares the
 * other rows and, at design time, may put the question to the user. Results come from the pick
 * list, item by item for check lists, and an event handler has the last word. Saving and loading
 * share one property-list format, which the OLE stream methods reach through a wrapper.
 */
#include "views/ParamsPropertyGrid.h"

#include "controls/RussDlg.h"
#include "platform/com/OleStream.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The order must follow TResultData, and the count 3 passed with the ResultData entry must match
// the length.
const char* const kResultDataNames[] = {"rdDefault", "rdIndexOf", "rdObjectOf"};

// Keeps UseIndexOf out of saved rows: it is another view of resultData_, which ResultData already
// covers.
bool NeverStored(const TObject*) {
    return false;
}

// The items of a check-list value: split at each ',' outside double quotes; a quoted item
// loses its quotes and has its doubled quotes undoubled (the form the result is joined in).
void SplitCheckList(const AnsiString& Value, TStrings* Items) {
    // For example, a,"b,c",d gives the three items a then b,c then d.
    AnsiString item;
    bool quoted = false;
    for (size_t i = 0; i < Value.size(); ++i) {
        const char c = Value[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < Value.size() && Value[i + 1] == '"') {
                    item += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                item += c;
            }
        } else if (c == '"' && item.empty()) {
            // A quote opens a quoted item only as its first character; in 5"x3 it stays plain
            // text.
            quoted = true;
        } else if (c == ',') {
            Items->Add(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item has no comma after it, so it is added here. An empty Value therefore yields
    // one empty item, and "a," yields two.
    Items->Add(item);
}

}  // namespace

// ---- the item streams ----------------------------------------------------------------------

void TItemWriter::WriteItem(TCollectionItem* Item) {
    // Null writes nothing, not even the list marks, so nothing is there for ReadItem to read back.
    if (!Item) return;
    WriteListBegin();
    WriteProperties(Item);
    WriteListEnd();
}

void TItemReader::ReadItem(TCollectionItem* Item) {
    if (!Item) return;
    ReadListBegin();
    while (!EndOfList()) ReadProperty(Item);
    ReadListEnd();
}

// ---- TParamsProperty --------------------------------------------------------------------

TParamsObjectInspector* TParamsProperty::GetInspector() const {
    return dynamic_cast<TParamsObjectInspector*>(TProperty::GetInspector());
}

// Each setter checks the triple as it stands after its own change, so intermediate triples are
// checked too: going from (0,0,0) to (2,1,0) by group and then index asks about (2,0,0) first. A
// row without a grid takes any value.
bool TParamsProperty::CanSetConst(Integer Group, Integer Index, Integer Kind) {
    TParamsObjectInspector* grid = GetInspector();
    return !grid || grid->CanSetParamConst(Group, Index, TCollectionItem::Index(), Kind);
}

// A refused value is dropped without an error; the caller can tell only by reading the group back.
void TParamsProperty::SetParamGroup(Integer Value) {
    if (CanSetConst(Value, paramIndex_, paramKind_)) paramGroup_ = Value;
}

void TParamsProperty::SetParamIndex(Integer Value) {
    if (CanSetConst(paramGroup_, Value, paramKind_)) paramIndex_ = Value;
}

void TParamsProperty::SetParamKind(Integer Value) {
    if (CanSetConst(paramGroup_, paramIndex_, Value)) paramKind_ = Value;
}

// With the name-list lines Oak=7 and Elm=9, the text Elm gives 9 for rdDefault and 1 for
// rdIndexOf. Without a name list, rdDefault returns the text unchanged and the other kinds look up
// the whole line. Unknown text gives -1 for rdIndexOf and an empty result for rdObjectOf.
AnsiString TParamsProperty::ResultValue(const AnsiString& Text, TResultData Data) const {
    Integer i;
    if (EditStyle().Contains(ebsNameList)) {
        i = PickList()->IndexOfName(Text);
    } else {
        if (Data == rdDefault) return Text;
        i = PickList()->IndexOf(Text);
    }
    switch (Data) {
        case rdIndexOf:
            return IntToStr(i);
        case rdObjectOf:
            return i < 0 ? AnsiString()
                         : IntToStr(Integer(reinterpret_cast<intptr_t>(PickList()->Objects(i))));
        case rdDefault:
        default: {
            // Only name lists get here with rdDefault, as plain lists returned above. The result
            // is everything after the first '='.
            if (i < 0) return AnsiString();
            const AnsiString line = PickList()->Strings(i);
            size_t eq = line.find('=');
            return eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
        }
    }
}

AnsiString TParamsProperty::GetResult() {
    AnsiString result;
    // A check list holds several picks in one text, so each is converted alone and the results are
    // joined again, with quotes where CommaText needs them.
    if (EditStyle().Contains(ebsCheckList)) {
        TStringList items;
        SplitCheckList(GetValue(), &items);
        for (Integer i = 0; i < items.Count(); ++i)
            items.SetStrings(i, ResultValue(items.Strings(i), resultData_));
        result = items.CommaText();
    } else {
        result = ResultValue(GetValue(), resultData_);
    }
    // The handler gets the finished text by reference and may replace it.
    if (OnGetResult) OnGetResult(this, result);
    return result;
}

void TParamsProperty::GetQueryStr(AnsiString& Select, AnsiString& SelectFrom, AnsiString& RefStr,
                                  AnsiString& GroupBy) {
    // With a handler, the four strings reach it as the caller passed them; without one they are
    // emptied, so no old text is taken for this row's query parts.
    if (OnGetQueryStr) {
        OnGetQueryStr(this, Select, SelectFrom, RefStr, GroupBy);
        return;
    }
    Select.clear();
    SelectFrom.clear();
    RefStr.clear();
    GroupBy.clear();
}

void TParamsProperty::CreateSessionValue(IUnknown* unk, Integer Session) {
    if (OnCreateSessionValue) OnCreateSessionValue(this, unk, Session);
}

void TParamsProperty::SavetoStream(TStream* Stream) {
    TItemWriter writer(*Stream, kItemStreamBuffer);
    // Loading sets the same root, because event handlers are stored by name and looked up in the
    // root.
    writer.SetRoot(TProperty::GetInspector());
    writer.WriteItem(this);
    writer.FlushBuffer();
}

void TParamsProperty::LoadFromStream(TStream* Stream) {
    TCollection* owner = Collection();
    if (owner) owner->BeginUpdate();
    // Closes the update bracket on every way out, including a stream error from either pass.
    TScopeExit endUpdate([owner] {
        if (owner) owner->EndUpdate();
    });
    // The whole stream is checked before the row takes any of it.
    const Int64 start = Stream->Position();
    {
        TItemReader check(*Stream, kItemStreamBuffer);
        check.SetRoot(TProperty::GetInspector());
        check.SetCheckOnly(true);
        check.ReadItem(this);
    }
    // The checking pass has moved the stream, so it goes back to where the row began; the stream
    // must therefore be able to seek.
    Stream->SetPosition(start);
    TItemReader reader(*Stream, kItemStreamBuffer);
    reader.SetRoot(TProperty::GetInspector());
    reader.ReadItem(this);
}

HRESULT TParamsProperty::QueryInterface(const TIID& iid, void** obj) {
    // IProperty is answered here; other requests, and a null obj, go on to the IParamsProperty
    // helper. The pointer is not counted, so Release never frees the row.
    if (obj && iid == IProperty::IID()) {
        *obj = static_cast<IProperty*>(this);
        return S_OK;
    }
    return QueryInterfaceOf<IParamsProperty>(this, iid, obj);
}

void TParamsProperty::SaveToOleStream(IStream* Stream) {
    TOleStream s(Stream);
    SavetoStream(&s);
}

void TParamsProperty::LoadFromOleStream(IStream* Stream) {
    // The wrapped stream must allow seeking, as LoadFromStream reads it twice.
    TOleStream s(Stream);
    LoadFromStream(&s);
}

WideString TParamsProperty::Get_Result() {
    return WideOf(GetResult());
}

void TParamsProperty::Set_AssignedField(const WideString& Value) {
    assignedField_ = AnsiOf(Value);
}

WideString TParamsProperty::Get_AssignedField() {
    return WideOf(assignedField_);
}

void TParamsProperty::Set_AssignedTable(const WideString& Value) {
    assignedTable_ = AnsiOf(Value);
}

WideString TParamsProperty::Get_AssignedTable() {
    return WideOf(assignedTable_);
}

const TPropTable& TParamsProperty::StaticPropTable() {
    using C = TParamsProperty;
    static const TPropTable t{
        &TProperty::StaticPropTable(),
        {
            PublishedProp<&C::ParamGroup, &C::SetParamGroup>("ParamGroup"),
            PublishedProp<&C::ParamIndex, &C::SetParamIndex>("ParamIndex"),
            PublishedProp<&C::ParamKind, &C::SetParamKind>("ParamKind"),
            PublishedProp<&C::IntegerValue, &C::SetIntegerValue>("IntegerValue", 0),
            PublishedProp<&C::ResultData, &C::SetResultData>("ResultData", rdDefault, nullptr,
                                                             kResultDataNames, 3),
            PublishedProp<&C::GetIndexOf, &C::SetIndexOf>("UseIndexOf", NoDefault, &NeverStored),
            PublishedProp<&C::IsGroupCaption, &C::SetIsGroupCaption>("IsGroupCaption", 0),
            PublishedProp<&C::AssignedField, &C::SetAssignedField>("AssignedField"),
            PublishedProp<&C::AssignedTable, &C::SetAssignedTable>("AssignedTable"),
            PublishedEvent<&C::OnGetResult>("OnGetResult"),
            PublishedEvent<&C::OnCreateSessionValue>("OnCreateSessionValue"),
            PublishedEvent<&C::OnGetQueryStr>("OnGetQueryStr"),
        }};
    return t;
}

// ---- TParamsObjectInspector -------------------------------------------------------------

TParamsObjectInspector::TParamsObjectInspector(TComponent* AOwner) : TObjectInspector(AOwner) {
    // Inside the base constructor a virtual call cannot reach this class's CreateProperties, so
    // the exchange has to be made here.
    ReplaceProperties();
}

TProperties* TParamsObjectInspector::CreateProperties() {
    return new TProperties(this, TParamsProperty::StaticClass());
}

TParamsProperty* TParamsObjectInspector::Items(Integer Index) const {
    // Gives null for a row of another class, which is why the loops below test the pointer.
    return dynamic_cast<TParamsProperty*>(Properties()->Items(Index));
}

bool TParamsObjectInspector::CanSetParamConst(Integer ParamGroup, Integer ParamIndex,
                                              Integer RowIndex, Integer ParamKind) {
    // Kind plays no part in the exemption: (0,0,5) may repeat freely.
    if ((ParamGroup == 0 && ParamIndex == 0) || Options().Contains(ioDuplicateTab) ||
        !Designing() || ComponentState().Contains(csReading))
        return true;
    TParamsProperty* found = nullptr;
    for (Integer i = 0; i < Properties()->Count() && !found; ++i) {
        TParamsProperty* row = Items(i);
        // The asking row is skipped, otherwise setting its present constant again would count as a
        // duplicate.
        if (i != RowIndex && row && row->ParamGroup() == ParamGroup &&
            row->ParamIndex() == ParamIndex && row->ParamKind() == ParamKind)
            found = row;
    }
    if (!found) return true;
    // RowIndex may lie outside the grid; the question then shows an empty second name.
    const AnsiString other = ValidIndex(RowIndex) ? Properties()->Items(RowIndex)->Name() : "";
    return MessageView("Внимание"_a,
                       "Произошло дублирование константы (ParamGroup, ParamIndex, ParamKind) у "
                       "свойств \""_a +
                           found->Name() + "\" и \""_a + other + "\". Продолжить?"_a,
                       TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}

void TParamsObjectInspector::CreateSession(IUnknown* unk, Integer Session) {
    const Integer count = Properties()->Count();
    // The count is taken once, so rows appended by a handler are not visited. Progress values are
    // row positions from 0: with three rows and the middle one disabled, the calls are (0,3) and
    // (2,3), and the maximum itself is never reported.
    for (Integer i = 0; i < count; ++i) {
        TParamsProperty* row = Items(i);
        if (!row || row->Disabled()) continue;
        if (SessionProgress) SessionProgress(this, i, count);
        row->CreateSessionValue(unk, Session);
    }
}

const TPropTable& TParamsObjectInspector::StaticPropTable() {
    using C = TParamsObjectInspector;
    static const TPropTable t{&TObjectInspector::StaticPropTable(),
                              {PublishedEvent<&C::SessionProgress>("SessionProgress")}};
    return t;
}
