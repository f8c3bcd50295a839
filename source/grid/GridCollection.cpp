// The grid's column collection and the column layouts saved and loaded through a wrapper
// component; the published properties of the column classes.
#include "grid/BevelColumn.h"
#include "grid/CoolGrid.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeExit.h"

// Keeps a grid's columns tied to the grid, and streams whole column layouts. Adding, removing or
// changing a column reaches the grid through the collection's overrides, which correct its
// selection, cached looks and layout; all of that is skipped when the owner is not a grid and
// grid_ is null. Saving wraps the collection in a temporary component, and loading reads into a
// separate collection that Assign copies over only after a complete read. The property tables in
// the second half name what the stream carries and when a value is worth storing, and the classes
// must be registered before a layout is read.
TCoolGridColumns::TCoolGridColumns(TComponent* AOwner, TElementClass ColumnClass)
    : TElementCollection(AOwner, ColumnClass), grid_(dynamic_cast<TCustomCoolGrid*>(AOwner)) {}

void TCoolGridColumns::InsertElement(TElement* Element) {
    // The element joins the collection before it learns of its grid, so whatever SetGrid sets off
    // finds the column already in its place.
    TElementCollection::InsertElement(Element);
    if (auto* c = dynamic_cast<TGridColumn*>(Element)) c->SetGrid(grid_);
}

void TCoolGridColumns::RemoveElement(TElement* Element) {
    TElementCollection::RemoveElement(Element);
    auto* c = dynamic_cast<TGridColumn*>(Element);
    if (!c) return;
    if (grid_ && !grid_->IsDestroying()) {
        // The inherited call has already taken the column out, so GetCount is the new count. With
        // 5 columns and 4 selected, a removal leaves 4 and the selection moves to 3. After the
        // last column goes, the selection becomes -1.
        if (grid_->SelectedIndex() >= GetCount()) grid_->SetSelectedIndex(GetCount() - 1);
        // The left column may not lie beyond the selection; max keeps it at 0 when the selection
        // is -1.
        if (grid_->LeftCol() > grid_->SelectedIndex())
            grid_->SetLeftCol(std::max<Integer>(0, grid_->SelectedIndex()));
    }
    // The column is cut loose last, and also while the grid is being destroyed, so it keeps no
    // pointer to the grid.
    c->SetGrid(nullptr);
}

void TCoolGridColumns::Update(TElement* Element) {
    if (!grid_ || grid_->IsLoading()) return;
    // The cached looks of the rows were taken from the columns as they were.
    if (!Element) {
        grid_->ClearDrawInfoCache(-1, -1);
        grid_->LayoutChanged();
        return;
    }
    auto* c = dynamic_cast<TGridColumn*>(Element);
    if (c) grid_->ClearDrawInfoCache(c->GetIndex(), -1);
    if (c && !c->GetHidden()) grid_->InvalidateCol(c);
    // A change of the user's columns makes them the host's; the rotated view's own columns
    // say nothing about them.
    if (this == grid_->GetActiveColumns()) grid_->SetDefaultColumns(false);
}

void TCoolGridColumns::AddAllElements() {
    if (grid_) grid_->AddAllFields(nullptr);
}

void TCoolGridColumns::Assign(const TPersistent* Source) {
    const auto* src = dynamic_cast<const TCoolGridColumns*>(Source);
    // Self-assignment must not come in here, as Clear would destroy the source before it was
    // copied.
    if (src && src != this) {
        // Each copy is of its source's class, so that typed columns stay typed.
        BeginUpdate();
        TScopeExit end([this] { EndUpdate(); });
        Clear();
        for (Integer i = 0; i < src->GetCount(); ++i)
            AddElement(src->GetElement(i)->ClassType())->Assign(src->GetElement(i));
    } else {
        TElementCollection::Assign(Source);
    }
    // The update block has closed by now, so the layout is worked out from the finished set of
    // columns.
    if (grid_) grid_->LayoutChanged();
}

void TCoolGridColumns::Clear() {
    // The fields are detached while the columns are all still alive; the inherited Clear then
    // removes them.
    for (Integer i = 0; i < GetCount(); ++i) GetColumn(i)->SetField(nullptr);
    TElementCollection::Clear();
}

void TCoolGridColumns::RestoreDefaults() {
    // The batch turns the resets of the single columns into one update, and the scope exit closes
    // it even if a reset throws.
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    for (Integer i = 0; i < GetCount(); ++i) GetColumn(i)->RestoreDefaults();
}

void TCoolGridColumns::RebuildColumns() {
    TDataSet* ds = grid_ ? grid_->GetActiveDataSet() : nullptr;
    // Without a grid or a dataset there are no fields to build from, so the result is an empty
    // collection. A dataset found here also proves that grid_ is not null, which the calls below
    // rely on.
    if (!ds) {
        Clear();
        return;
    }
    grid_->BeginLayout();
    TScopeExit end([this] { grid_->EndLayout(); });
    Clear();
    // One column is added for each field, in the dataset's order. Setting the name is enough;
    // nothing else is taken from the field here.
    for (Integer i = 0; i < ds->Fields()->Count(); ++i)
        Add()->SetFieldName(ds->Fields()->Fields(i)->FieldName());
}

void TCoolGridColumns::SetState(TCoolGridColumnsState Value) {
    // Asking for the current state again changes nothing, so columns that are already customized
    // are not rebuilt from the dataset.
    if (Value == State()) return;
    if (Value == TCoolGridColumnsState::csCustomized)
        RebuildColumns();
    else
        Clear();
}

void TCoolGridColumns::SaveToStream(TStream& Stream) {
    TColumnsWrapper wrapper(nullptr);
    // The wrapper only points at the collection. Its GetChildren hands the columns to the writer,
    // which makes them children of the root component in the stream.
    wrapper.SetColumns(this);
    TWriter writer(Stream);
    writer.WriteRootComponent(&wrapper);
}

void TCoolGridColumns::SaveToFile(const AnsiString& FileName) {
    // fmCreate empties an existing file before the first byte is written, so a failed save does
    // not leave the old layout behind.
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

void TCoolGridColumns::LoadFromStream(TStream& Stream) {
    // Checked before BeginLayout, so the exception leaves no layout block open.
    if (!grid_) throw EInvalidGridOperation("The column layout needs a grid");
    grid_->BeginLayout();
    // The columns are read into a collection of the wrapper's own (so that the reader's
    // children find it) of the grid's column class; only a complete read is taken over.
    std::unique_ptr<TColumnsWrapper> wrapper;
    std::unique_ptr<TCoolGridColumns> loaded;
    try {
        // This collection is made only to learn which column class the grid uses, and is freed
        // before the reading starts.
        std::unique_ptr<TCoolGridColumns> made(grid_->CreateColumns());
        const TElementClass cls = made->ElementClass();
        made.reset();
        wrapper = std::make_unique<TColumnsWrapper>(nullptr);
        // The owner is the wrapper and not a grid, so grid_ is null in this collection and its
        // changes during the read do not reach the grid.
        loaded = std::make_unique<TCoolGridColumns>(wrapper.get(), cls);
        wrapper->SetColumns(loaded.get());
        TReader reader(Stream);
        reader.ReadRootComponent(wrapper.get());
    } catch (...) {
        // The collection goes before the wrapper that owns it. CancelLayout then closes the block
        // opened above, and the grid's columns are still as they were when the exception travels
        // on.
        loaded.reset();
        wrapper.reset();
        grid_->CancelLayout();
        throw;
    }
    // Set up only after the read has succeeded: on failure CancelLayout has already closed the
    // block, and closing it twice would upset the pairing with BeginLayout.
    TScopeExit layout([this] { grid_->EndLayout(); });
    Assign(loaded.get());
    // The temporary columns are freed while the layout is still held, before the scope exit calls
    // EndLayout.
    loaded.reset();
}

void TCoolGridColumns::LoadFromFile(const AnsiString& FileName) {
    TFileStream f(FileName, fmOpenRead);
    LoadFromStream(f);
}

void TColumnsWrapper::GetChildren(const TGetChildProc& Proc, TComponent*) const {
    // A wrapper without a collection simply has no children.
    if (!columns_) return;
    for (Integer i = 0; i < columns_->GetCount(); ++i) Proc(columns_->GetColumn(i));
}

// ---- published properties ----

namespace {

// In these tables the position of a name is the value it stands for, and the length is repeated by
// hand in each PublishedProp. A new or moved enum member therefore needs the same change here and
// in the counts.
const char* const kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
const char* const kEditStyleNames[] = {
    "ebsCheck",         "ebsPickList", "ebsEllipsis", "ebsUpDown",   "ebsCheckList",
    "ebsAutoSearch",    "ebsEditList", "ebsCalendar", "ebsColorBox", "ebsDrawList",
    "ebsFixedPickList", "ebsMoveList", "ebsNameList"};
const char* const kEditOptionNames[] = {"eoValidate", "eoSelectAll", "eoSelectPart", "eoUpCase"};
const char* const kImeNames[] = {"imDisable", "imClose",   "imOpen",     "imDontCare",
                                 "imSAlpha",  "imAlpha",   "imHira",     "imSKata",
                                 "imKata",    "imChinese", "imSHanguel", "imHanguel"};
// Used twice: for the single state in DefaultCheckValue and for the set of states in
// MultiCheckSet. Both pass the length 11.
const char* const kCheckNames[] = {"mcsUnchecked",  "mcsChecked",  "mcsLeftArrow",  "mcsUpArrow",
                                   "mcsHorizontal", "mcsVertical", "mcsRightArrow", "mcsDownArrow",
                                   "mcsBullet",     "mcsRequired", "mcsCancel"};
const char* const kColumnOptionNames[] = {"coEditing",
                                          "coSizing",
                                          "coMoving",
                                          "coAccumulating",
                                          "coInactive",
                                          "coMultiAssign",
                                          "coClearFieldsOnChange",
                                          "coHidden",
                                          "coNotDefault",
                                          "coNoPaste",
                                          "coNotCacheDrawInfo",
                                          "coNotFixable",
                                          "coSpaceReduce"};
const char* const kHorzNames[] = {"alHorzLeft", "alHorzRight", "alHorzCenter"};
const char* const kVertNames[] = {"alVertTop", "alVertBottom", "alVertCenter"};
const char* const kTitleOptionNames[] = {"toMarkable",    "toDontPress",      "toSortable",
                                         "toFilterable",  "toNotCollapsable", "toGroupable",
                                         "toNoAutoFilter"};
const char* const kSortNames[] = {"sdNotSorted", "sdSortUp", "sdSortDown"};
const char* const kBorderNames[] = {"tbsSunkenOuter", "tbsRaisedInner", "tbsRaised", "tbsEtched",
                                    "tbsSunken"};
const char* const kGroupKindNames[] = {"gkAverage", "gkCount", "gkMax", "gkMin", "gkNone", "gkSum"};
const char* const kPositionNames[] = {"rpTop", "rpBottom"};

template <class C>
const C* As(const TObject* O) {
    // The cast is unchecked. It holds because each predicate names the class whose table it stands
    // in.
    return static_cast<const C*>(O);
}

Int64 SetBits(std::initializer_list<Integer> Members) {
    Int64 b = 0;
    // Builds a set's default as a bit mask: {0, 1, 2} gives 1 + 2 + 4 = 7 and {0, 1} gives 3. The
    // shift is done in 64 bits, so members above 31 are not lost.
    for (Integer m : Members) b |= Int64(1) << m;
    return b;
}

}  // namespace

const TPropTable& TGridColumn::StaticPropTable() {
    using C = TGridColumn;
    // Built on the first call and kept. The call for the parent's table makes sure that it exists
    // first, whatever the order in which the classes are used. For Options the default {0, 1, 2}
    // means coEditing, coSizing and coMoving; for EditOptions it means the first three names of
    // its table.
    static const TPropTable t{
        &TElement::StaticPropTable(),
        {PublishedProp<&C::Alignment, &C::SetAlignment>(
             "Alignment", NoDefault,
             [](const TObject* o) {
                 // Two conditions must hold: the value was set explicitly, and it differs from the
                 // default the column would use anyway. An alignment set to the default is
                 // therefore not stored and follows the default again after loading.
                 return As<C>(o)->assigned_.Contains(cvAlignment) &&
                        As<C>(o)->alignment_ != As<C>(o)->DefaultAlignment();
             },
             kAlignmentNames, 3),
         PublishedProp<&C::EditStyle, &C::SetEditStyle>("EditStyle", 0, nullptr, kEditStyleNames,
                                                        13),
         PublishedProp<&C::EditOptions, &C::SetEditOptions>("EditOptions", SetBits({0, 1, 2}),
                                                            nullptr, kEditOptionNames, 4),
         PublishedProp<&C::Color, &C::SetColor>("Color", NoDefault,
                                                [](const TObject* o) {
                                                    // The same pair of tests as for the alignment.
                                                    // DefaultColor is asked at the moment of saving, so
                                                    // the answer depends on the surroundings the column
                                                    // has then.
                                                    return As<C>(o)->assigned_.Contains(cvColor) &&
                                                           As<C>(o)->color_ !=
                                                               As<C>(o)->DefaultColor();
                                                }),
         PublishedProp<&C::DropDownRows, &C::SetDropDownRows>("DropDownRows", 7),
         PublishedProp<&C::FieldName, &C::SetFieldName>("FieldName"),
         PublishedProp<&C::Font, &C::SetFont>(
             "Font", NoDefault,
             [](const TObject* o) { return As<C>(o)->assigned_.Contains(cvFont); }),
         PublishedProp<&C::ImeMode, &C::SetImeMode>(
             "ImeMode", NoDefault,
             [](const TObject* o) {
                 // A mode that merely repeats the default is left out, even when it was assigned.
                 return As<C>(o)->assigned_.Contains(cvImeMode) &&
                        As<C>(o)->imeMode_ != As<C>(o)->DefaultImeMode();
             },
             kImeNames, 12),
         PublishedProp<&C::ImeName, &C::SetImeName>(
             "ImeName", NoDefault,
             [](const TObject* o) {
                 return As<C>(o)->assigned_.Contains(cvImeName) &&
                        As<C>(o)->imeName_ != As<C>(o)->DefaultImeName();
             }),
         PublishedProp<&C::PickList, &C::SetPickList>("PickList", NoDefault,
                                                      [](const TObject* o) {
                                                          // The list may not have been created yet, so the
                                                          // pointer is tested before the count. An empty list
                                                          // is treated like a missing one.
                                                          return As<C>(o)->pickList_ &&
                                                                 As<C>(o)->pickList_->Count() > 0;
                                                      }),
         PublishedProp<&C::PopupMenu, &C::SetPopupMenu>("PopupMenu"),
         PublishedProp<&C::ReadOnly, &C::SetReadOnly>(
             "ReadOnly", NoDefault,
             [](const TObject* o) {
                 // Compared with the default in force when saving: a read-only flag that agrees
                 // with it is left out although it was assigned.
                 return As<C>(o)->assigned_.Contains(cvReadOnly) &&
                        As<C>(o)->readOnly_ != As<C>(o)->DefaultReadOnly();
             }),
         PublishedProp<&C::Title, &C::SetTitle>("Title"),
         PublishedProp<&C::BottomTitle, &C::SetBottomTitle>("BottomTitle"),
         PublishedProp<&C::FixedRows, &C::SetFixedRows>("FixedRows"),
         PublishedProp<&C::Summary, &C::SetSummary>("Summary"),
         PublishedProp<&C::Width, &C::SetWidth>(
             "Width", NoDefault,
             [](const TObject* o) { return As<C>(o)->assigned_.Contains(cvWidth); }),
         PublishedProp<&C::Visible, &C::SetVisible>("Visible", 1),
         PublishedProp<&C::EditHints, &C::SetEditHints>("EditHints", NoDefault,
                                                        [](const TObject* o) {
                                                            // Tested like the pick list: first that the hints
                                                            // exist, then that there are any.
                                                            return As<C>(o)->editHints_ &&
                                                                   As<C>(o)->editHints_->Count() >
                                                                       0;
                                                        }),
         PublishedProp<&C::OwnFixed, &C::SetFixed>("Fixed", 0),
         PublishedProp<&C::Information, &C::SetInformation>("Information"),
         PublishedProp<&C::DefaultTextValue, &C::SetDefaultTextValue>("DefaultTextValue"),
         PublishedProp<&C::DefaultCheckValue, &C::SetDefaultCheckValue>("DefaultCheckValue", 0,
                                                                        nullptr, kCheckNames, 11),
         PublishedProp<&C::Options, &C::SetOptions>("Options", SetBits({0, 1, 2}), nullptr,
                                                    kColumnOptionNames, 13),
         PublishedProp<&C::CopyFields, &C::SetCopyFields>(
             "CopyFields", NoDefault,
             [](const TObject* o) {
                 // Stored only when it names something other than the column's own field. The
                 // comparison ignores case, so "NAME" for the field "Name" is not stored.
                 return !SameText(As<C>(o)->copyFields_, As<C>(o)->fieldName_);
             }),
         PublishedProp<&C::ClearFields, &C::SetClearFields>("ClearFields"),
         PublishedProp<&C::SortedFields, &C::SetSortedFields>(
             "SortedFields", NoDefault,
             [](const TObject* o) { return !As<C>(o)->sortedFields_.empty(); }),
         PublishedProp<&C::MultiCheckSet, &C::SetMultiCheckSet>("MultiCheckSet", SetBits({0, 1}),
                                                                nullptr, kCheckNames, 11),
         PublishedProp<&C::MaxTextLength, &C::SetMaxTextLength>("MaxTextLength", 0),
         PublishedProp<&C::WordWrap, &C::SetWordWrap>("WordWrap", 0),
         PublishedEvent<&C::OnCheckDrawInfo>("OnCheckDrawInfo"),
         PublishedEvent<&C::OnCheckHintInfo>("OnCheckHintInfo"),
         PublishedEvent<&C::OnGetCheckState>("OnGetCheckState"),
         PublishedEvent<&C::OnSetCheckState>("OnSetCheckState"),
         PublishedEvent<&C::OnGetListCheckState>("OnGetListCheckState"),
         PublishedEvent<&C::OnSetListCheckState>("OnSetListCheckState"),
         PublishedEvent<&C::OnDropDownList>("OnDropDownList"),
         PublishedEvent<&C::OnCloseUpList>("OnCloseUpList"),
         PublishedEvent<&C::OnEditButtonClick>("OnEditButtonClick"),
         PublishedEvent<&C::OnUpDownButtonClick>("OnUpDownButtonClick"),
         PublishedEvent<&C::OnEditQuery>("OnEditQuery"),
         PublishedEvent<&C::OnGetText>("OnGetText"),
         PublishedEvent<&C::OnSetText>("OnSetText"),
         PublishedEvent<&C::OnDeleteListItem>("OnDeleteListItem"),
         PublishedEvent<&C::OnModifyListItem>("OnModifyListItem"),
         PublishedEvent<&C::OnGetMarked>("OnGetMarked"),
         PublishedEvent<&C::OnSetMarked>("OnSetMarked"),
         PublishedEvent<&C::OnEditing>("OnEditing"),
         PublishedEvent<&C::OnCheckEditMask>("OnCheckEditMask"),
         PublishedEvent<&C::OnCheckEditor>("OnCheckEditor"),
         PublishedEvent<&C::OnCheckBoxColor>("OnCheckBoxColor"),
         PublishedEvent<&C::OnCreatePopupControl>("OnCreatePopupControl")}};
    return t;
}

const TPropTable& TColumnTitle::StaticPropTable() {
    using C = TColumnTitle;
    // The predicate of Caption answers false for every object, so the caption is never marked for
    // storing through this entry. Collapsed defaults to 1 and ImageIndex to -1, so a title with
    // the value 0 in either differs from the default.
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&C::VerticalText, &C::SetVerticalText>("VerticalText", 0),
         PublishedProp<&C::HorzAlignment, &C::SetHorzAlignment>("HorzAlignment", 0, nullptr,
                                                                kHorzNames, 3),
         PublishedProp<&C::VertAlignment, &C::SetVertAlignment>("VertAlignment", 0, nullptr,
                                                                kVertNames, 3),
         PublishedProp<&C::Caption, &C::SetCaption>("Caption", NoDefault,
                                                    [](const TObject*) { return false; }),
         PublishedProp<&C::Color, &C::SetColor>(
             "Color", NoDefault,
             [](const TObject* o) {
                 // The assigned flags of a title are kept with its column, hence the way through
                 // column_. The colour must also differ from the default, while for the font below
                 // the flag alone decides.
                 return TitleValues(As<C>(o)->column_).Contains(cvTitleColor) &&
                        As<C>(o)->color_ != As<C>(o)->DefaultColor();
             }),
         PublishedProp<&C::Font, &C::SetFont>(
             "Font", NoDefault,
             [](const TObject* o) { return TitleValues(As<C>(o)->column_).Contains(cvTitleFont); }),
         PublishedProp<&C::Options, &C::SetOptions>("Options", 0, nullptr, kTitleOptionNames, 7),
         PublishedProp<&C::GetMarked, &C::SetMarked>("Marked", 0),
         PublishedProp<&C::ImageIndex, &C::SetImageIndex>("ImageIndex", -1),
         PublishedProp<&C::SortDirect, &C::SetSortDirect>("SortDirect", 0, nullptr, kSortNames, 3),
         PublishedProp<&C::Hint, &C::SetHint>("Hint"),
         PublishedProp<&C::Level, &C::SetLevel>("Level", 0),
         PublishedProp<&C::Collapsed, &C::SetCollapsed>("Collapsed", 1),
         PublishedProp<&C::PopupMenu, &C::SetPopupMenu>("PopupMenu")}};
    return t;
}

const TPropTable& TBottomColumnTitle::StaticPropTable() {
    using C = TBottomColumnTitle;
    // VertAlignment defaults to 2 here, which is alVertCenter, while the upper title defaults to
    // 0, alVertTop. Unlike the upper title's, this Caption has no predicate that holds it back.
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&C::HorzAlignment, &C::SetHorzAlignment>("HorzAlignment", 0, nullptr,
                                                                kHorzNames, 3),
         PublishedProp<&C::VertAlignment, &C::SetVertAlignment>("VertAlignment", 2, nullptr,
                                                                kVertNames, 3),
         PublishedProp<&C::Caption, &C::SetCaption>("Caption"),
         PublishedProp<&C::Color, &C::SetColor>(
             "Color", NoDefault,
             [](const TObject* o) {
                 // The bottom title has flags of its own in the column, so setting the colour of
                 // the upper title does not make this one stored.
                 return TitleValues(As<C>(o)->column_).Contains(cvBottomTitleColor) &&
                        As<C>(o)->color_ != As<C>(o)->DefaultColor();
             }),
         PublishedProp<&C::Font, &C::SetFont>(
             "Font", NoDefault,
             [](const TObject* o) {
                 // There is no comparison with a default font: once assigned, the font is stored
                 // even if it looks the same.
                 return TitleValues(As<C>(o)->column_).Contains(cvBottomTitleFont);
             }),
         PublishedProp<&C::Hint, &C::SetHint>("Hint"),
         PublishedProp<&C::Visible, &C::SetVisible>("Visible", 1),
         PublishedProp<&C::BorderStyle, &C::SetBorderStyle>("BorderStyle", 0, nullptr, kBorderNames,
                                                            5)}};
    return t;
}

const TPropTable& TColumnSummary::StaticPropTable() {
    using C = TColumnSummary;
    // The default of 4 is gkNone, counted from 0 in a table ordered by name. A column without a
    // summary therefore differs in nothing from the default.
    static const TPropTable t{&TPersistent::StaticPropTable(),
                              {PublishedProp<&C::GroupKind, &C::SetGroupKind>(
                                   "GroupKind", 4, nullptr, kGroupKindNames, 6),
                               PublishedProp<&C::GroupFormat, &C::SetGroupFormat>("GroupFormat")}};
    return t;
}

const TPropTable& TColumnFixedRow::StaticPropTable() {
    using C = TColumnFixedRow;
    // A fixed row is a collection item, so its table continues that of TCollectionItem and not
    // that of TPersistent as the titles do. The default of 2 for VertAlignment is alVertCenter,
    // and 0 for Position is rpTop.
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&C::HorzAlignment, &C::SetHorzAlignment>("HorzAlignment", 0, nullptr,
                                                                kHorzNames, 3),
         PublishedProp<&C::VertAlignment, &C::SetVertAlignment>("VertAlignment", 2, nullptr,
                                                                kVertNames, 3),
         PublishedProp<&C::Position, &C::SetPosition>("Position", 0, nullptr, kPositionNames, 2),
         PublishedProp<&C::Text, &C::SetText>("Text"),
         PublishedProp<&C::Color, &C::SetColor>("Color", NoDefault,
                                                [](const TObject* o) {
                                                    // Fixed rows hold their own assigned flags, and the
                                                    // colour is compared with the constant clBtnFace,
                                                    // not with a default asked from the column.
                                                    return As<C>(o)->assigned_.Contains(
                                                               cvFixedRowColor) &&
                                                           As<C>(o)->color_ != clBtnFace;
                                                }),
         PublishedProp<&C::Font, &C::SetFont>(
             "Font", NoDefault,
             [](const TObject* o) { return As<C>(o)->assigned_.Contains(cvFixedRowFont); }),
         PublishedProp<&C::Hint, &C::SetHint>("Hint"),
         PublishedProp<&C::Visible, &C::SetVisible>("Visible", 1),
         PublishedProp<&C::BorderStyle, &C::SetBorderStyle>("BorderStyle", 0, nullptr, kBorderNames,
                                                            5)}};
    return t;
}

const TPropTable& TColumnsWrapper::StaticPropTable() {
    // Columns has no setter, so the reader can only fill a collection that is already in place.
    // That is why LoadFromStream calls SetColumns before it reads.
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {PublishedProp<&TColumnsWrapper::Columns, nullptr>("Columns")}};
    return t;
}

void GridColumns_Register() {
    // The element classes are registered first, then the classes of the grid. The reader finds
    // classes by the names in the stream, so this has to run before a layout is loaded; a new
    // column class that is to be streamed belongs in the list below.
    Elements_Register();
    RegisterClasses({TGridColumn::StaticClass(), TBevelColumn::StaticClass(),
                     TColumnsWrapper::StaticClass(), TCoolGrid::StaticClass()});
}
