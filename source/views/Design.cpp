#include "views/Design.h"

#include "platform/rtl/Exceptions.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {
[[noreturn]] void NotBuilt(const char* Name) {
    throw ENotImplemented(AnsiString(Name));
}
}  // namespace

TProperty::TProperty(TCollection* Collection) : TCollectionItem(Collection) {}
TProperty::~TProperty() = default;
TProperties::TProperties(TObjectInspector* Inspector, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), inspector_(Inspector) {}
TObjectInspector::TObjectInspector(TComponent* AOwner) : TCustomControl(AOwner) {}
TObjectInspector::~TObjectInspector() = default;
const TMessageTable& TObjectInspector::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(), {});
    return table;
}

void TProperty::Assign(const TPersistent* Source) {
    NotBuilt("TProperty.Assign");
}
bool TProperty::GetReadOnly() const {
    NotBuilt("TProperty.GetReadOnly");
}
void TProperty::SetReadOnly(bool Value) {
    NotBuilt("TProperty.SetReadOnly");
}
AnsiString TProperty::GetEditMask() const {
    NotBuilt("TProperty.GetEditMask");
}
AnsiString TProperty::GetEditText() {
    NotBuilt("TProperty.GetEditText");
}
AnsiString TProperty::GetValue() {
    NotBuilt("TProperty.GetValue");
}
void TProperty::SetValue(const AnsiString& Value) {
    NotBuilt("TProperty.SetValue");
}
void TProperty::CheckInputValue(AnsiString& Text) const {
    NotBuilt("TProperty.CheckInputValue");
}
void TProperty::CheckOutputValue(AnsiString& Text) const {
    NotBuilt("TProperty.CheckOutputValue");
}
bool TProperty::IsValidChar(char Ch) {
    NotBuilt("TProperty.IsValidChar");
}
Integer TProperty::GetMaxTextLength() const {
    NotBuilt("TProperty.GetMaxTextLength");
}
bool TProperty::HasChildren() const {
    NotBuilt("TProperty.HasChildren");
}
void TProperty::SetEditStyle(TEditorButtonStyles Value) {
    NotBuilt("TProperty.SetEditStyle");
}
void TProperty::SetName(const AnsiString& Value) {
    NotBuilt("TProperty.SetName");
}
void TProperty::SetColor(TColor Value) {
    NotBuilt("TProperty.SetColor");
}
void TProperty::SetPickList(TStrings* Value) {
    NotBuilt("TProperty.SetPickList");
}
void TProperty::SetNameStyle(TFontStyles Value) {
    NotBuilt("TProperty.SetNameStyle");
}
void TProperty::SetNameColor(TColor Value) {
    NotBuilt("TProperty.SetNameColor");
}
void TProperty::SetValueStyle(TFontStyles Value) {
    NotBuilt("TProperty.SetValueStyle");
}
void TProperty::SetValueColor(TColor Value) {
    NotBuilt("TProperty.SetValueColor");
}
void TProperty::SetVisible(bool Value) {
    NotBuilt("TProperty.SetVisible");
}
void TProperty::SetDisabled(bool Value) {
    NotBuilt("TProperty.SetDisabled");
}
void TProperty::SetLevel(Integer Value) {
    NotBuilt("TProperty.SetLevel");
}
void TProperty::SetCollapsed(bool Value) {
    NotBuilt("TProperty.SetCollapsed");
}
void TProperty::SetEditMask(const AnsiString& Value) {
    NotBuilt("TProperty.SetEditMask");
}
void TProperty::SetTab(const AnsiString& Value) {
    NotBuilt("TProperty.SetTab");
}
TMultiCheckState TProperty::CheckState() {
    NotBuilt("TProperty.CheckState");
}
void TProperty::SetCheckState(TMultiCheckState Value) {
    NotBuilt("TProperty.SetCheckState");
}
void TProperty::SetMultiCheckSet(TMultiCheckSet Value) {
    NotBuilt("TProperty.SetMultiCheckSet");
}
bool TProperty::Checked() {
    NotBuilt("TProperty.Checked");
}
void TProperty::SetChecked(bool Value) {
    NotBuilt("TProperty.SetChecked");
}
bool TProperty::Marked() {
    NotBuilt("TProperty.Marked");
}
void TProperty::SetMarked(bool Value) {
    NotBuilt("TProperty.SetMarked");
}
Integer TProperty::DropDownRows() const {
    NotBuilt("TProperty.DropDownRows");
}
void TProperty::SetOptions(TPropOptions Value) {
    NotBuilt("TProperty.SetOptions");
}
TStrings* TProperty::EditHints() {
    NotBuilt("TProperty.EditHints");
}
void TProperty::SetEditHints(TStrings* Value) {
    NotBuilt("TProperty.SetEditHints");
}
void TProperty::SetImageIndex(Integer Value) {
    NotBuilt("TProperty.SetImageIndex");
}
void TProperty::SetMarkColor(TColor Value) {
    NotBuilt("TProperty.SetMarkColor");
}
void TProperty::SetMaxTextLength(Integer Value) {
    NotBuilt("TProperty.SetMaxTextLength");
}
void TProperty::SetDrawImages(TCustomImageList* Value) {
    NotBuilt("TProperty.SetDrawImages");
}
void TProperty::SetPasswordChar(char Value) {
    NotBuilt("TProperty.SetPasswordChar");
}
void TProperty::StoreCheckState(Integer Ordinal) {
    NotBuilt("TProperty.StoreCheckState");
}
void TProperty::SetText(const AnsiString& Text) {
    NotBuilt("TProperty.SetText");
}
TObjectInspector* TProperty::GetInspector() const {
    NotBuilt("TProperty.GetInspector");
}
TCustomButtonEdit* TProperty::GetPropEditor() const {
    NotBuilt("TProperty.GetPropEditor");
}
bool TProperty::IsCurrentProp() const {
    NotBuilt("TProperty.IsCurrentProp");
}
Integer TProperty::GetListIndex() {
    NotBuilt("TProperty.GetListIndex");
}
AnsiString TProperty::GetListValue() {
    NotBuilt("TProperty.GetListValue");
}
void TProperty::CheckEditMask(AnsiString& Text) const {
    NotBuilt("TProperty.CheckEditMask");
}
void TProperty::SwitchCheckState(bool Backward) {
    NotBuilt("TProperty.SwitchCheckState");
}
TMultiCheckState TProperty::GetListCheckState(Integer Index, TStrings* List) {
    NotBuilt("TProperty.GetListCheckState");
}
void TProperty::SetListCheckState(Integer Index, TStrings* List, TMultiCheckState State) {
    NotBuilt("TProperty.SetListCheckState");
}
bool TProperty::GetListChecked(Integer Index, TStrings* List) {
    NotBuilt("TProperty.GetListChecked");
}
void TProperty::SetListChecked(Integer Index, TStrings* List, bool Checked) {
    NotBuilt("TProperty.SetListChecked");
}
void TProperty::DoDrawImage(HDC DC, const TRect& R, Integer Index, TStrings* List) {
    NotBuilt("TProperty.DoDrawImage");
}
Integer TProperty::GetNextEnabledIndex() const {
    NotBuilt("TProperty.GetNextEnabledIndex");
}
void TProperty::DisableEx(bool Value, bool Recursive) {
    NotBuilt("TProperty.DisableEx");
}
void TProperty::GetChildren(const TPropertyProc& Proc, void* Data, bool StopAtSibling) {
    NotBuilt("TProperty.GetChildren");
}
IProperty* TProperty::GetIProperty() const {
    NotBuilt("TProperty.GetIProperty");
}
AnsiString TProperty::GetDisplayName() const {
    NotBuilt("TProperty.GetDisplayName");
}
void TProperty::PickListChange(TObject* Sender) {
    NotBuilt("TProperty.PickListChange");
}
void TProperty::EditHintsChange(TObject* Sender) {
    NotBuilt("TProperty.EditHintsChange");
}
void TProperty::ImageListChange(TObject* Sender) {
    NotBuilt("TProperty.ImageListChange");
}
bool TProperty::InUpdate() const {
    NotBuilt("TProperty.InUpdate");
}
void TProperties::SetVisibleProps(Integer StartIndex, Integer MinLevel, bool Show) {
    NotBuilt("TProperties.SetVisibleProps");
}
void TProperties::SetDisabledProps(Integer StartIndex, Integer MinLevel, bool Value) {
    NotBuilt("TProperties.SetDisabledProps");
}
bool TProperties::IsChildVisible(Integer Index, Integer Level) const {
    NotBuilt("TProperties.IsChildVisible");
}
TPersistent* TProperties::GetOwner() const {
    NotBuilt("TProperties.GetOwner");
}
void TProperties::Update(TCollectionItem* Item) {
    NotBuilt("TProperties.Update");
}
void TProperties::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    NotBuilt("TProperties.Notify");
}
void TFrameBorder::Assign(const TPersistent* Source) {
    NotBuilt("TFrameBorder.Assign");
}
void TFrameBorder::SetStyle(TFrameStyles Value) {
    NotBuilt("TFrameBorder.SetStyle");
}
void TFrameBorder::SetExStyle(TFrameExStyles Value) {
    NotBuilt("TFrameBorder.SetExStyle");
}
TPersistent* TFrameBorder::GetOwner() const {
    NotBuilt("TFrameBorder.GetOwner");
}
void TFrameBorder::Changed() {
    NotBuilt("TFrameBorder.Changed");
}
HRESULT TObjectInspector::QueryInterface(const TIID& iid, void** obj) {
    NotBuilt("TObjectInspector.QueryInterface");
}
IProperty* TObjectInspector::IPropByName(const WideString& Name) {
    NotBuilt("TObjectInspector.IPropByName");
}
IProperty* TObjectInspector::IndexProp(Integer Index) {
    NotBuilt("TObjectInspector.IndexProp");
}
IProperty* TObjectInspector::ICurrentProp() {
    NotBuilt("TObjectInspector.ICurrentProp");
}
IProperty* TObjectInspector::AppendProp() {
    NotBuilt("TObjectInspector.AppendProp");
}
IProperty* TObjectInspector::InsertProp(Integer Index) {
    NotBuilt("TObjectInspector.InsertProp");
}
void TObjectInspector::DeleteProp(Integer Index) {
    NotBuilt("TObjectInspector.DeleteProp");
}
WideString TObjectInspector::ISaveState() {
    NotBuilt("TObjectInspector.ISaveState");
}
void TObjectInspector::ILoadState(const WideString& State) {
    NotBuilt("TObjectInspector.ILoadState");
}
IProperty* TObjectInspector::IPropByTab(const WideString& Tab) {
    NotBuilt("TObjectInspector.IPropByTab");
}
IProperty* TObjectInspector::IFindTabProp(const WideString& Tab) {
    NotBuilt("TObjectInspector.IFindTabProp");
}
Integer TObjectInspector::PropCount() {
    NotBuilt("TObjectInspector.PropCount");
}
void TObjectInspector::ClearProps() {
    NotBuilt("TObjectInspector.ClearProps");
}
TProperties* TObjectInspector::CreateProperties() {
    NotBuilt("TObjectInspector.CreateProperties");
}
TCustomButtonEdit* TObjectInspector::CreateEditor() {
    NotBuilt("TObjectInspector.CreateEditor");
}
void TObjectInspector::SetCurrentValue(const AnsiString& Text) {
    NotBuilt("TObjectInspector.SetCurrentValue");
}
void TObjectInspector::UpdateEditor(bool Reload) {
    NotBuilt("TObjectInspector.UpdateEditor");
}
void TObjectInspector::UpdateLayOut() {
    NotBuilt("TObjectInspector.UpdateLayOut");
}
void TObjectInspector::LoadState(const AnsiString& Text) {
    NotBuilt("TObjectInspector.LoadState");
}
AnsiString TObjectInspector::SaveState() {
    NotBuilt("TObjectInspector.SaveState");
}
void TObjectInspector::CheckEditor() {
    NotBuilt("TObjectInspector.CheckEditor");
}
void TObjectInspector::SetProperties(TProperties* Value) {
    NotBuilt("TObjectInspector.SetProperties");
}
void TObjectInspector::SetPropIndex(Integer Index) {
    NotBuilt("TObjectInspector.SetPropIndex");
}
Integer TObjectInspector::PropHeight() {
    NotBuilt("TObjectInspector.PropHeight");
}
void TObjectInspector::SetPropHeight(Integer Value) {
    NotBuilt("TObjectInspector.SetPropHeight");
}
void TObjectInspector::SetSplitSize(Integer Value) {
    NotBuilt("TObjectInspector.SetSplitSize");
}
void TObjectInspector::SetEditorColor(TColor Value) {
    NotBuilt("TObjectInspector.SetEditorColor");
}
void TObjectInspector::SetImages(TCustomImageList* Value) {
    NotBuilt("TObjectInspector.SetImages");
}
void TObjectInspector::SetReadOnly(bool Value) {
    NotBuilt("TObjectInspector.SetReadOnly");
}
Integer TObjectInspector::VisibleProps() const {
    NotBuilt("TObjectInspector.VisibleProps");
}
bool TObjectInspector::HasVisibleProps() const {
    NotBuilt("TObjectInspector.HasVisibleProps");
}
Integer TObjectInspector::GetTotalHeight() {
    NotBuilt("TObjectInspector.GetTotalHeight");
}
Integer TObjectInspector::GetDrawIndex(Integer Index) const {
    NotBuilt("TObjectInspector.GetDrawIndex");
}
TRect TObjectInspector::GetPropBounds(Integer Index) {
    NotBuilt("TObjectInspector.GetPropBounds");
}
TRect TObjectInspector::GetEditBounds() {
    NotBuilt("TObjectInspector.GetEditBounds");
}
void TObjectInspector::MoveEditor(bool Repaint) {
    NotBuilt("TObjectInspector.MoveEditor");
}
void TObjectInspector::UpdateProps() {
    NotBuilt("TObjectInspector.UpdateProps");
}
void TObjectInspector::RefreshProps() {
    NotBuilt("TObjectInspector.RefreshProps");
}
void TObjectInspector::UpdateProperty(TProperty* Prop) {
    NotBuilt("TObjectInspector.UpdateProperty");
}
void TObjectInspector::DrawProperty(const TPropDrawRec& R) {
    NotBuilt("TObjectInspector.DrawProperty");
}
void TObjectInspector::PaintInplaceControl(HDC DC, const TRect& R) {
    NotBuilt("TObjectInspector.PaintInplaceControl");
}
void TObjectInspector::CheckPropHeight() {
    NotBuilt("TObjectInspector.CheckPropHeight");
}
void TObjectInspector::SetScrollPosition(Integer Pos) {
    NotBuilt("TObjectInspector.SetScrollPosition");
}
void TObjectInspector::UpdateScrollBar() {
    NotBuilt("TObjectInspector.UpdateScrollBar");
}
Integer TObjectInspector::FirstVisible() const {
    NotBuilt("TObjectInspector.FirstVisible");
}
Integer TObjectInspector::LastVisible() const {
    NotBuilt("TObjectInspector.LastVisible");
}
Integer TObjectInspector::GetPropIndexAt(int X, int Y) {
    NotBuilt("TObjectInspector.GetPropIndexAt");
}
TProperty* TObjectInspector::GetPropAt(int X, int Y) {
    NotBuilt("TObjectInspector.GetPropAt");
}
void TObjectInspector::CheckPropHint() {
    NotBuilt("TObjectInspector.CheckPropHint");
}
Integer TObjectInspector::SelectProperty(bool Forward, Integer Count) {
    NotBuilt("TObjectInspector.SelectProperty");
}
void TObjectInspector::ScrollToIndex(Integer Index) {
    NotBuilt("TObjectInspector.ScrollToIndex");
}
TProperty* TObjectInspector::CurrentProp() const {
    NotBuilt("TObjectInspector.CurrentProp");
}
TProperty* TObjectInspector::FirstProp() const {
    NotBuilt("TObjectInspector.FirstProp");
}
TProperty* TObjectInspector::LastProp() const {
    NotBuilt("TObjectInspector.LastProp");
}
bool TObjectInspector::ValidIndex(Integer Index) const {
    NotBuilt("TObjectInspector.ValidIndex");
}
TProperty* TObjectInspector::AddProp(const AnsiString& Name, const AnsiString& Value) {
    NotBuilt("TObjectInspector.AddProp");
}
TProperty* TObjectInspector::AddProp(const AnsiString& Name, const AnsiString& Value,
                                     Integer Level) {
    NotBuilt("TObjectInspector.AddProp");
}
void TObjectInspector::DisableInnerProp(TProperty* Prop, bool Value) {
    NotBuilt("TObjectInspector.DisableInnerProp");
}
TProperty* TObjectInspector::FindLevelProp(Integer Index, Integer Level, bool Forward) {
    NotBuilt("TObjectInspector.FindLevelProp");
}
bool TObjectInspector::CanModify() {
    NotBuilt("TObjectInspector.CanModify");
}
void TObjectInspector::DoOnSetProperty(TProperty* Prop) {
    NotBuilt("TObjectInspector.DoOnSetProperty");
}
void TObjectInspector::BeginUpdate() {
    NotBuilt("TObjectInspector.BeginUpdate");
}
void TObjectInspector::EndUpdate() {
    NotBuilt("TObjectInspector.EndUpdate");
}
void TObjectInspector::InitDragging(Integer Index) {
    NotBuilt("TObjectInspector.InitDragging");
}
bool TObjectInspector::CanSwapProps(TProperty* Prop, TProperty* PropTo) {
    NotBuilt("TObjectInspector.CanSwapProps");
}
void TObjectInspector::SwapDragProp(TProperty* Target) {
    NotBuilt("TObjectInspector.SwapDragProp");
}
void TObjectInspector::DoneDragging() {
    NotBuilt("TObjectInspector.DoneDragging");
}
void TObjectInspector::UpdateCaret(bool Hidden) {
    NotBuilt("TObjectInspector.UpdateCaret");
}
bool TObjectInspector::ValidateChar(char Ch) {
    NotBuilt("TObjectInspector.ValidateChar");
}
void TObjectInspector::EditorGetCheckState(TObject* Sender, TMultiCheckState& State) {
    NotBuilt("TObjectInspector.EditorGetCheckState");
}
void TObjectInspector::EditorSetCheckState(TObject* Sender, TMultiCheckState State) {
    NotBuilt("TObjectInspector.EditorSetCheckState");
}
TMultiCheckState TObjectInspector::EditorGetListCheckState(TObject* Sender, TStrings* List,
                                                           Integer Index) {
    NotBuilt("TObjectInspector.EditorGetListCheckState");
}
TColor TObjectInspector::EditorCheckBoxColor(TObject* Sender) {
    NotBuilt("TObjectInspector.EditorCheckBoxColor");
}
void TObjectInspector::EditorDropDownList(TObject* Sender, TStrings* List) {
    NotBuilt("TObjectInspector.EditorDropDownList");
}
bool TObjectInspector::EditorCloseUpList(TObject* Sender, TStrings* List, Integer Index) {
    NotBuilt("TObjectInspector.EditorCloseUpList");
}
void TObjectInspector::EditorChange(TObject* Sender) {
    NotBuilt("TObjectInspector.EditorChange");
}
void TObjectInspector::EditButtonClick(TObject* Sender) {
    NotBuilt("TObjectInspector.EditButtonClick");
}
void TObjectInspector::UpDownButtonClick(TObject* Sender, bool Upping) {
    NotBuilt("TObjectInspector.UpDownButtonClick");
}
void TObjectInspector::EditorDblClick(TObject* Sender) {
    NotBuilt("TObjectInspector.EditorDblClick");
}
void TObjectInspector::EditorDrawImage(TObject* Sender, HDC DC, TRect R, TStrings* List,
                                       Integer Index) {
    NotBuilt("TObjectInspector.EditorDrawImage");
}
AnsiString TObjectInspector::GetPropText() const {
    NotBuilt("TObjectInspector.GetPropText");
}
void TObjectInspector::SetPropText(const AnsiString& Text) {
    NotBuilt("TObjectInspector.SetPropText");
}
TProperty* TObjectInspector::GetIndexProp(Integer Index) const {
    NotBuilt("TObjectInspector.GetIndexProp");
}
TProperty* TObjectInspector::PropByName(const AnsiString& Name) const {
    NotBuilt("TObjectInspector.PropByName");
}
TProperty* TObjectInspector::PropByTab(const AnsiString& Tab) const {
    NotBuilt("TObjectInspector.PropByTab");
}
TProperty* TObjectInspector::FindTabProp(const AnsiString& Tab) const {
    NotBuilt("TObjectInspector.FindTabProp");
}
TProperty* TObjectInspector::FindIDProp(Integer ID) const {
    NotBuilt("TObjectInspector.FindIDProp");
}
bool TObjectInspector::CanSetTab(const AnsiString& Tab, Integer Index) {
    NotBuilt("TObjectInspector.CanSetTab");
}
Integer TObjectInspector::UpdateTab(const AnsiString& Tab, TProperty* Row) {
    NotBuilt("TObjectInspector.UpdateTab");
}
AnsiString TObjectInspector::GetEditText() const {
    NotBuilt("TObjectInspector.GetEditText");
}
void TObjectInspector::SetEditText(const AnsiString& Value) {
    NotBuilt("TObjectInspector.SetEditText");
}
void TObjectInspector::Loaded() {
    NotBuilt("TObjectInspector.Loaded");
}
void TObjectInspector::KeyDown(Word& Key, TShiftState Shift) {
    NotBuilt("TObjectInspector.KeyDown");
}
void TObjectInspector::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    NotBuilt("TObjectInspector.MouseDown");
}
void TObjectInspector::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    NotBuilt("TObjectInspector.MouseUp");
}
void TObjectInspector::MouseMove(TShiftState Shift, int X, int Y) {
    NotBuilt("TObjectInspector.MouseMove");
}
void TObjectInspector::ChangeScale(int M, int D) {
    NotBuilt("TObjectInspector.ChangeScale");
}
void TObjectInspector::DefineProperties(TFiler* Filer) {
    NotBuilt("TObjectInspector.DefineProperties");
}
void TObjectInspector::Notification(TComponent* AComponent, TOperation Operation) {
    NotBuilt("TObjectInspector.Notification");
}
void TObjectInspector::WndProc(TMessage& Message) {
    NotBuilt("TObjectInspector.WndProc");
}
void TObjectInspector::CreateParams(TCreateParams& Params) {
    NotBuilt("TObjectInspector.CreateParams");
}
void TObjectInspector::CreateWnd() {
    NotBuilt("TObjectInspector.CreateWnd");
}
void TObjectInspector::PaintWindow(HDC DC) {
    NotBuilt("TObjectInspector.PaintWindow");
}
void TObjectInspector::Paint() {
    NotBuilt("TObjectInspector.Paint");
}
void TObjectInspector::WMSetCursor(TWMSetCursor& Message) {
    NotBuilt("TObjectInspector.WMSetCursor");
}
void TObjectInspector::WMNCHitTest(TMessage& Message) {
    NotBuilt("TObjectInspector.WMNCHitTest");
}
void TObjectInspector::WMSetFocus(TWMSetFocus& Message) {
    NotBuilt("TObjectInspector.WMSetFocus");
}
void TObjectInspector::WMSize(TWMSize& Message) {
    NotBuilt("TObjectInspector.WMSize");
}
void TObjectInspector::WMWindowPosChanging(TWMWindowPosMsg& Message) {
    NotBuilt("TObjectInspector.WMWindowPosChanging");
}
void TObjectInspector::WMVScroll(TWMScroll& Message) {
    NotBuilt("TObjectInspector.WMVScroll");
}
void TObjectInspector::WMLButtonDown(TWMMouse& Message) {
    NotBuilt("TObjectInspector.WMLButtonDown");
}
void TObjectInspector::WMTimer(TWMTimer& Message) {
    NotBuilt("TObjectInspector.WMTimer");
}
void TObjectInspector::WMDestroy(TMessage& Message) {
    NotBuilt("TObjectInspector.WMDestroy");
}
void TObjectInspector::CMExit(TMessage& Message) {
    NotBuilt("TObjectInspector.CMExit");
}
void TObjectInspector::CMDesignHitTest(TMessage& Message) {
    NotBuilt("TObjectInspector.CMDesignHitTest");
}
void TObjectInspector::CMShowingChanged(TMessage& Message) {
    NotBuilt("TObjectInspector.CMShowingChanged");
}
void TObjectInspector::CMFontChanged(TMessage& Message) {
    NotBuilt("TObjectInspector.CMFontChanged");
}
void TObjectInspector::ImageChange(TObject* Sender) {
    NotBuilt("TObjectInspector.ImageChange");
}
void TObjectInspector::PrepareCanvas() {
    NotBuilt("TObjectInspector.PrepareCanvas");
}
void TObjectInspector::HideHint() {
    NotBuilt("TObjectInspector.HideHint");
}
void TObjectInspector::ReportDragError(const Exception& E) {
    NotBuilt("TObjectInspector.ReportDragError");
}

void Design_Init() {
    NotBuilt("Design_Init");
}
void Design_Done() {
    NotBuilt("Design_Done");
}
HBRUSH DragPatternBrush() {
    NotBuilt("DragPatternBrush");
}
