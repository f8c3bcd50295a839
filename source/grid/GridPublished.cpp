// The published properties and events of TCoolGrid and of its sizes object, as a form
// stream stores them.
#include "grid/CoolGrid.h"

namespace {

// These lists go to the property entries as a bare array and a count, with no values beside the
// names, so a name can be tied to a value by its place alone. The default 0 of "TitleTextAlign"
// thus falls on taLeftJustify, and inserting a name in the middle would shift those after it.
const char* const kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
// Three properties share this list: the grid's "Options" and the two option sets of
// TCoolGridOptionsProperties. A change of spelling or order here therefore reaches all three at
// once.
const char* const kOptionNames[] = {"goTitles",
                                    "goIndicator",
                                    "goMarker",
                                    "goColumnResize",
                                    "goColumnMove",
                                    "goTabs",
                                    "goConfirmDelete",
                                    "goDuplicateOnInsert",
                                    "goPostOnEnter",
                                    "goShowTitleOnRotation",
                                    "goNavigator",
                                    "goRecordsThrough",
                                    "goAutoEditing",
                                    "goClipBoardOperations",
                                    "goUseDefaultValues",
                                    "goAutoHint",
                                    "goFullAutoEdit",
                                    "goRelaxedMultiEditing",
                                    "goMultiUpdateOnChange",
                                    "goMultiFullUpdate",
                                    "goNotMultiSelect",
                                    "goPostOnKillFocus",
                                    "goRowSelect",
                                    "goBottomTitles",
                                    "goHighlightRequired",
                                    "goTitleAutoHeight",
                                    "goGroupRegion",
                                    "goAutoFilter",
                                    "goFixedRows",
                                    "goShowText",
                                    "goAutoSearch"};
// The "KeyMissions" entry repeats the length as the literal 7 and no compile-time check ties the
// two together, so a name added here has to be counted there as well.
const char* const kKeyMissionNames[] = {"kmApply",   "kmPost",     "kmRevert", "kmHandBook",
                                        "kmRefresh", "kmRotation", "kmDelete"};
// gbNone takes place 0, which puts gbPriorColumns at 1 and gbNavRefresh at 11; the count passed
// with the list is 12, one more than the last place.
const char* const kGridButtonNames[] = {
    "gbNone",    "gbPriorColumns", "gbNextColumns", "gbNavFirst", "gbNavPrior",  "gbNavNext",
    "gbNavLast", "gbNavInsert",    "gbNavDelete",   "gbNavPost",  "gbNavCancel", "gbNavRefresh"};
const char* const kRichStyleNames[] = {"rsGradient", "rsCross", "rsTransparent", "rsHotTrackColor",
                                       "rsThemed"};
const char* const kGradientNames[] = {"gdHorizontal", "gdVertical", "gdTriangle"};
const char* const kModifyCheckNames[] = {"mcDefault", "mcRowNoCol"};
// A list of four, passed with the literal count 4 by "ModifyLock". mfEdit, at place 2, is also the
// flag the rotated grid passes to CanModify when it works out which columns can be edited.
const char* const kModifyFlagNames[] = {"mfInsert", "mfDelete", "mfEdit", "mfPaste"};

// The entries that use kOptionNames pass the literal 31. Adding or dropping a name stops the build
// here, which is the reminder to change those literals: a count too large would reach past the
// array, one too small would leave out the last names.
static_assert(sizeof(kOptionNames) / sizeof(kOptionNames[0]) == 31);

}  // namespace

// The accessors named through C belong to TCustomCoolGrid. TCoolGrid adds no storage for these
// properties here, it makes its ancestor's members reachable by name.
const TPropTable& TCoolGrid::StaticPropTable() {
    using C = TCustomCoolGrid;
    // Built on the first call and kept for the life of the program. The first member points to the
    // ancestor's table, so inherited entries are found through the chain and need not be repeated.
    // After the name an entry takes its default, then a stored predicate, then a name list with
    // its count; nullptr fills the predicate's place where just the names are wanted. "Columns"
    // and "SpacePattern" have NoDefault and ask the grid instead; their casts from TObject hold as
    // long as the table is used with grid objects.
    static const TPropTable t{
        &TCustomCoolGrid::StaticPropTable(),
        {PublishedProp<&C::TitleFont, &C::SetTitleFont>("TitleFont"),
         PublishedProp<&C::TitleTextAlign, &C::SetTitleTextAlign>("TitleTextAlign", 0, nullptr,
                                                                  kAlignmentNames, 3),
         PublishedProp<&C::TitleTextFont, &C::SetTitleTextFont>("TitleTextFont"),
         PublishedProp<&C::TitleColor, &C::SetTitleColor>("TitleColor", clBtnFace),
         PublishedProp<&C::BottomTitleFont, &C::SetBottomTitleFont>("BottomTitleFont"),
         PublishedProp<&C::BottomTitleColor, &C::SetBottomTitleColor>("BottomTitleColor",
                                                                      clBtnFace),
         PublishedProp<&C::ViewMode, &C::SetViewMode>("ViewMode", 0),
         PublishedProp<&C::GetDataSource, &C::SetDataSource>("DataSource"),
         PublishedProp<&C::GetOptions, &C::SetOptions>("Options", 4991615, nullptr, kOptionNames,
                                                       31),
         PublishedProp<&C::OptionsProperties, nullptr>("OptionsProperties"),
         PublishedProp<&C::Columns, &C::SetColumns>(
             "Columns", NoDefault,
             [](const TObject* o) { return static_cast<const C*>(o)->StoredColumns(); }),
         PublishedProp<&C::TitlePopupMenu, &C::SetTitlePopupMenu>("TitlePopupMenu"),
         PublishedProp<&C::ColumnsPopupMenu, &C::SetColumnsPopupMenu>("ColumnsPopupMenu"),
         PublishedProp<&C::ReadOnly, &C::SetReadOnly>("ReadOnly", 0),
         PublishedProp<&C::DefaultColumns, &C::SetDefaultColumns>("DefaultColumns", 1),
         PublishedProp<&C::RecordImages, &C::SetRecordImages>("RecordImages"),
         PublishedProp<&C::ButtonImages, &C::SetButtonImages>("ButtonImages"),
         PublishedProp<&C::BookmarkInfo, &C::SetBookmarkInfo>("BookmarkInfo"),
         PublishedProp<&C::Dimensions, nullptr>("Dimensions"),
         PublishedProp<&C::SpacePattern, &C::SetSpacePattern>(
             "SpacePattern", NoDefault,
             [](const TObject* o) { return static_cast<const C*>(o)->SpacePatternStored(); }),
         PublishedProp<&C::KeyMissions, &C::SetKeyMissions>("KeyMissions", 95, nullptr,
                                                            kKeyMissionNames, 7),
         PublishedProp<&C::FocusPriorControl, &C::SetFocusPriorControl>("FocusPriorControl"),
         PublishedProp<&C::FocusNextControl, &C::SetFocusNextControl>("FocusNextControl"),
         PublishedProp<&C::DisabledGridButtons, &C::SetDisabledGridButtons>(
             "DisabledGridButtons", 0, nullptr, kGridButtonNames, 12),
         PublishedProp<&C::PlaneView, &C::SetPlaneView>("PlaneView", 0),
         PublishedProp<&C::RichStyles, &C::SetRichStyles>("RichStyles", 0, nullptr, kRichStyleNames,
                                                          5),
         PublishedProp<&C::GradientDirection, &C::SetGradientDirection>("GradientDirection", 0,
                                                                        nullptr, kGradientNames, 3),
         PublishedProp<&C::ModifyCheck, &C::SetModifyCheck>("ModifyCheck", 0, nullptr,
                                                            kModifyCheckNames, 2),
         PublishedProp<&C::ModifyLock, &C::SetModifyLock>("ModifyLock", 0, nullptr,
                                                          kModifyFlagNames, 4),
         PublishedProp<&C::BackColor, &C::SetBackColor>("BackColor", clBtnFace),
         PublishedEvent<&C::OnGetImageIndex>("OnGetImageIndex"),
         PublishedEvent<&C::OnGetTitleImageIndex>("OnGetTitleImageIndex"),
         PublishedEvent<&C::OnGetTitleText>("OnGetTitleText"),
         PublishedEvent<&C::OnColumnClick>("OnColumnClick"),
         PublishedEvent<&C::OnSortByColumns>("OnSortByColumns"),
         PublishedEvent<&C::OnGroupByColumns>("OnGroupByColumns"),
         PublishedEvent<&C::OnFilterByColumns>("OnFilterByColumns"),
         PublishedEvent<&C::OnUnionColumns>("OnUnionColumns"),
         PublishedEvent<&C::OnDrawRecord>("OnDrawRecord"),
         PublishedEvent<&C::OnHandBook>("OnHandBook"),
         PublishedEvent<&C::OnKeyMission>("OnKeyMission"),
         PublishedEvent<&C::OnNotify>("OnNotify"),
         PublishedEvent<&C::OnModifyQuery>("OnModifyQuery"),
         PublishedEvent<&C::OnCustomize>("OnCustomize"),
         PublishedEvent<&C::OnHint>("OnHint"),
         PublishedEvent<&C::OnDropDownFilter>("OnDropDownFilter"),
         PublishedEvent<&C::OnCloseUpFilter>("OnCloseUpFilter"),
         PublishedEvent<&C::OnBookmarkProc>("OnBookmarkProc"),
         PublishedEvent<&C::OnClipboardOperation>("OnClipboardOperation")}};
    // Returning a reference is sound because the table is static; callers share the one instance
    // and may keep its address, as a descendant's table does with its parent pointer.
    return t;
}

// This table hangs directly under that of TPersistent, because the sizes object is not a control.
// The grid publishes it as "Dimensions" with nullptr for a setter: the object is not replaced, its
// own properties are set one by one.
const TPropTable& TGridDimensions::StaticPropTable() {
    using C = TGridDimensions;
    // By the VCL convention a value equal to its default is left out of the stream, so a new
    // object has to start with these same numbers, for instance 33 for "IndicatorSize"; otherwise
    // an omitted value would come back different. "FooterSize" has a predicate that answers false
    // for every object, so it is declared by name but reported as not to be stored.
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&C::IndicatorSize, &C::SetIndicatorSize>("IndicatorSize", 33),
         PublishedProp<&C::IndicatorAutoSize, &C::SetIndicatorAutoSize>("IndicatorAutoSize", 1),
         PublishedProp<&C::TitleSize, &C::SetTitleSize>("TitleSize", 20),
         PublishedProp<&C::BottomTitleSize, &C::SetBottomTitleSize>("BottomTitleSize", 20),
         PublishedProp<&C::MarkerSize, &C::SetMarkerSize>("MarkerSize", 15),
         PublishedProp<&C::RowHeight, &C::SetRowHeight>("RowHeight", 0),
         PublishedProp<&C::ButtonSize, &C::SetButtonSize>("ButtonSize", 17),
         PublishedProp<&C::FooterSize, &C::SetFooterSize>("FooterSize", 0,
                                                          [](const TObject*) { return false; }),
         PublishedProp<&C::MinTitleSize, &C::SetMinTitleSize>("MinTitleSize", 5),
         PublishedProp<&C::MinIndicatorSize, &C::SetMinIndicatorSize>("MinIndicatorSize", 18)}};
    return t;
}

// Reached through the grid's "OptionsProperties" entry, which has no setter either, so the two
// sets below are changed on the object the grid already holds.
const TPropTable& TCoolGridOptionsProperties::StaticPropTable() {
    using C = TCoolGridOptionsProperties;
    // Both sets default to 0, the empty set, and use the same 31 names as "Options", so an option
    // is written the same way in all three places.
    static const TPropTable t{&TPersistent::StaticPropTable(),
                              {PublishedProp<&C::DontLoadOptions, &C::SetDontLoadOptions>(
                                   "DontLoadOptions", 0, nullptr, kOptionNames, 31),
                               PublishedProp<&C::DontCustomizeOptions, &C::SetDontCustomizeOptions>(
                                   "DontCustomizeOptions", 0, nullptr, kOptionNames, 31)}};
    return t;
}
