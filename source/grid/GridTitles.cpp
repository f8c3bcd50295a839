// Titles, footers, summaries and fixed rows of a column: look values inherited until set,
// marks, sort direction and the title's place in the hierarchy.
#include "grid/CoolGrid.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Lets the Font() getters skip the copy when the inherited font already looks the same.
bool SameLook(const TFont* A, const TFont* B) {
    return A->Name() == B->Name() && A->Height() == B->Height() && A->Style() == B->Style() &&
           A->Color() == B->Color() && A->Charset() == B->Charset() && A->Pitch() == B->Pitch();
}

// Copies an inherited font without making it the target's own. While Refreshing is true the font's
// OnChange does not reach FontChanged, which would mark the font as assigned and end the
// inheritance. The flag is reset even if Assign throws, but to false and not to its former value,
// so calls on one flag must not nest.
void CopyQuietly(TFont* Target, const TFont* Source, bool& Refreshing) {
    Refreshing = true;
    TScopeExit done([&] { Refreshing = false; });
    Target->Assign(Source);
}

// A layout change (AllItems) or a repaint of the owning column.
void ColumnChanged(TGridColumn* Column, bool AllItems) {
    if (Column) Column->Changed(AllItems);
}

}  // namespace

// ---- title ----

TColumnTitle::TColumnTitle(TGridColumn* Column) : column_(Column) {
    font_ = std::make_unique<TFont>();
    // Any edit of font_ from outside, even through the pointer Font() returns, comes here and
    // turns the inherited font into the title's own.
    font_->OnChange = [this](TObject*) {
        if (!refreshing_) FontChanged();
    };
}

TColumnTitle::~TColumnTitle() {
    ReleaseFontHandle();
}

TPersistent* TColumnTitle::GetOwner() const {
    return column_;
}

// The assigned set lives in the column, not in the title. It is fetched as a copy, changed and
// handed back, so a change made to the copy alone has no effect.
static void AddValue(TGridColumn* Column, TColumnValue Value) {
    if (!Column) return;
    TColumnValues v = Column->AssignedValues();
    v << Value;
    Column->SetAssignedValues(v);
}

// Takes several values out in one go, so SetAssignedValues runs once for the whole list.
static void RemoveValues(TGridColumn* Column, std::initializer_list<TColumnValue> Values) {
    if (!Column) return;
    TColumnValues v = Column->AssignedValues();
    for (TColumnValue x : Values) v >> x;
    Column->SetAssignedValues(v);
}

AnsiString TColumnTitle::DefaultCaption() const {
    if (!column_) return AnsiString();
    // A bound field gives its display name; without one the raw field name serves as the caption.
    TField* f = column_->Field();
    return f ? f->DisplayName() : column_->FieldName();
}

TColor TColumnTitle::DefaultColor() const {
    return column_ && column_->Grid() ? column_->Grid()->TitleColor() : clBtnFace;
}

TFont* TColumnTitle::DefaultFont() const {
    // Without a column the title's own font is its default. Callers compare the result with
    // font_.get() so that the font is not assigned to itself.
    if (!column_) return font_.get();
    return column_->Grid() ? column_->Grid()->TitleFont() : column_->Font();
}

AnsiString TColumnTitle::Caption() const {
    return TitleValues(column_).Contains(cvTitleCaption) ? caption_ : DefaultCaption();
}

void TColumnTitle::SetCaption(const AnsiString& Value) {
    // An equal text is skipped only when the caption is already the title's own. Setting an empty
    // caption on a fresh title therefore still counts: it marks the caption as assigned, and the
    // field's name is no longer shown.
    if (TitleValues(column_).Contains(cvTitleCaption) && caption_ == Value) return;
    caption_ = Value;
    AddValue(column_, cvTitleCaption);
    ColumnChanged(column_, true);
}

TColor TColumnTitle::Color() const {
    return TitleValues(column_).Contains(cvTitleColor) ? color_ : DefaultColor();
}

void TColumnTitle::SetColor(TColor Value) {
    if (TitleValues(column_).Contains(cvTitleColor) && color_ == Value) return;
    color_ = Value;
    AddValue(column_, cvTitleColor);
    ColumnChanged(column_, true);
}

// An inherited font is brought up to date on reading, inside font_ itself, so callers get the same
// object whether the font is inherited or own. The const_cast is needed only to raise refreshing_
// during the copy.
TFont* TColumnTitle::Font() const {
    if (!TitleValues(column_).Contains(cvTitleFont)) {
        TFont* def = DefaultFont();
        auto* self = const_cast<TColumnTitle*>(this);
        if (def != font_.get() && !SameLook(def, font_.get()))
            CopyQuietly(font_.get(), def, self->refreshing_);
    }
    return font_.get();
}

void TColumnTitle::SetFont(TFont* Value) {
    // Assign fires OnChange, and FontChanged then does the marking, the size check and the layout.
    font_->Assign(Value);
}

void TColumnTitle::FontChanged() {
    AddValue(column_, cvTitleFont);
    // The cached handle was built from the old font, so it has to go before anything draws or
    // measures with the new one.
    ReleaseFontHandle();
    // The grid's title size is not recomputed while the column is still being read from its
    // stream.
    if (column_ && column_->Grid() && !column_->ComponentState().Contains(csReading))
        column_->Grid()->CheckTitleSize(false);
    ColumnChanged(column_, true);
}

void TColumnTitle::RefreshDefaultFont() {
    // An own font is left alone; only a font that still follows the grid or the column is copied
    // again.
    if (TitleValues(column_).Contains(cvTitleFont)) return;
    TFont* def = DefaultFont();
    if (def != font_.get()) CopyQuietly(font_.get(), def, refreshing_);
}

void TColumnTitle::RestoreDefaults() {
    // Must be read before RemoveValues, which clears the flag. Losing an own font calls for a new
    // layout, while losing only a colour or caption calls for a repaint.
    const bool hadFont = TitleValues(column_).Contains(cvTitleFont);
    RemoveValues(column_, {cvTitleColor, cvTitleCaption, cvTitleFont});
    caption_.clear();
    // Works only after RemoveValues, since RefreshDefaultFont returns at once while cvTitleFont is
    // still assigned.
    RefreshDefaultFont();
    ColumnChanged(column_, hadFont);
}

void TColumnTitle::ReleaseFontHandle() {
    DoneFontHandle(fontHandle_);
}

HFONT TColumnTitle::GetFontHandle() {
    // A title is underlined when the grid has goHighlightRequired and the bound field is required.
    // This is worked out on each call because neither the option nor the field reports its change
    // to the title.
    const bool required = column_ && column_->Grid() &&
                          column_->Grid()->GetOptions().Contains(goHighlightRequired) &&
                          column_->Field() && column_->Field()->Required();
    // The handle is kept until it is released or the required state flips; requiredMark_ remembers
    // the state it was built for.
    if (!fontHandle_ || required != requiredMark_) {
        ReleaseFontHandle();
        requiredMark_ = required;
        LOGFONT lf{};
        GetObject(Font()->Handle(), sizeof lf, &lf);
        // The angle is in tenths of a degree, so 900 is 90 degrees and the text runs upwards.
        if (verticalText_) lf.lfEscapement = lf.lfOrientation = 900;
        if (required) lf.lfUnderline = 1;
        fontHandle_ = CreateFontIndirect(&lf);
    }
    return fontHandle_;
}

void TColumnTitle::SetVerticalText(bool Value) {
    if (verticalText_ == Value) return;
    verticalText_ = Value;
    // The angle is part of the cached handle, so the next GetFontHandle has to build a new one.
    ReleaseFontHandle();
    ColumnChanged(column_, false);
}

void TColumnTitle::SetHorzAlignment(THorzAlignment Value) {
    horzAlignment_ = Value;
    ColumnChanged(column_, true);
}

void TColumnTitle::SetVertAlignment(TVertAlignment Value) {
    vertAlignment_ = Value;
    ColumnChanged(column_, true);
}

void TColumnTitle::SetOptions(TColumnTitleOptions Value) {
    if (options_ == Value) return;
    options_ = Value;
    ColumnChanged(column_, true);
}

void TColumnTitle::SetImageIndex(Integer Value) {
    if (imageIndex_ == Value) return;
    imageIndex_ = Value;
    ColumnChanged(column_, true);
}

bool TColumnTitle::GetMarked() const {
    // A host handler overrides the stored mark, so GetMarked can differ from marked_.
    if (column_ && column_->OnGetMarked) return column_->OnGetMarked(column_);
    return marked_;
}

void TColumnTitle::SetMarked(bool Value) {
    // The comparison uses the stored mark, not the one OnGetMarked reports. The new mark is stored
    // before the host is told.
    if (marked_ == Value) return;
    marked_ = Value;
    if (column_ && column_->OnSetMarked) column_->OnSetMarked(column_, Value);
    if (column_ && column_->Grid()) {
        column_->Grid()->CheckFieldValues(true);
        column_->Grid()->InvalidateTitle(column_);
    }
}

void TColumnTitle::SetSortDirect(TSortDirect Value) {
    if (sortDirect_ == Value) return;
    if (column_ && column_->Grid()) {
        TList* order = column_->Grid()->SortOrderList();
        // Removing and adding again keeps the column in the list at most once and makes it the
        // last sort key. With the order A, B, turning A from up to down gives B, A. sdNotSorted
        // only removes it. The host is not told from here; SetSortedColumns does that itself
        // through ResortColumns.
        order->Remove(column_);
        if (Value != sdNotSorted) order->Add(column_);
    }
    sortDirect_ = Value;
    ColumnChanged(column_, false);
}

bool TColumnTitle::Sorted() const {
    // Without toSortable a stored direction is kept but does not count.
    return options_.Contains(toSortable) && sortDirect_ != sdNotSorted;
}

AnsiString TColumnTitle::GetFilter() const {
    return column_ ? column_->FilterText : AnsiString();
}

void TColumnTitle::SetFilter(const AnsiString& Value) {
    if (column_) column_->FilterText = Value;
}

bool TColumnTitle::GetIsFilterable() const {
    // The title's own toFilterable wins even over toNoAutoFilter, which blocks only the grid-wide
    // goAutoFilter.
    if (options_.Contains(toFilterable)) return true;
    return column_ && column_->Grid() && !options_.Contains(toNoAutoFilter) &&
           column_->Grid()->GetOptions().Contains(goAutoFilter);
}

void TColumnTitle::SetLevel(Integer Value) {
    // Negative levels count as 0, the top level.
    if (Value < 0) Value = 0;
    if (level_ == Value) return;
    level_ = Value;
    TCustomCoolGrid* g = column_ ? column_->Grid() : nullptr;
    // Nesting collapses the parent only in the active columns of a grid that has finished loading;
    // during loading the level is merely stored.
    if (Value > 0 && g && !g->IsLoading() && column_->Collection() == g->GetActiveColumns()) {
        TCoolGridColumns* cols = g->GetActiveColumns();
        // The parent is the nearest column to the left with a lower level. With levels 0, 1, 1
        // before it, a column set to level 2 collapses the third one, and one set to level 1
        // collapses the first.
        for (Integer i = column_->GetIndex() - 1; i >= 0; --i) {
            TGridColumn* p = cols->GetColumn(i);
            if (p->Title()->Level() < Value) {
                p->Title()->SetCollapsed(true);
                break;
            }
        }
        column_->SetVisibleDirect(true);
    }
    ColumnChanged(column_, true);
}

void TColumnTitle::SetCollapsed(bool Value) {
    if (collapsed_ == Value) return;
    collapsed_ = Value;
    TCustomCoolGrid* g = column_ ? column_->Grid() : nullptr;
    if (!g) return;
    TGridColumn* parent = column_->ParentColumn();
    // Opening a title does not undo a collapsed parent: the switch still gets true while the
    // parent is collapsed.
    g->SwitchTitleState(this, Value || (parent && parent->Title()->Collapsed()));
    if (Value) {
        // The collapsed column comes into view and takes a selection that is not shown.
        Integer first = -1;
        if (g->HandleAllocated()) {
            // DrawInfo() has to be recomputed before FirstDrawnIndex is read. Without a window
            // this is skipped and first stays -1, which turns off the position test on the
            // selection below.
            g->CalcDrawInfo();
            first = g->DrawInfo().FirstDrawnIndex;
            // With 3 as the first drawn index, a column at index 1 is scrolled to; one at index 5
            // leaves the scroll position alone.
            if (first == -1 || column_->GetIndex() < first) g->SetLeftCol(column_->GetIndex());
        }
        TGridColumn* sel = g->GetSelectedColumn();
        if (!sel || sel->GetHidden() || (first >= 0 && sel->GetIndex() < first))
            g->SetSelectedIndex(column_->GetIndex());
    } else if (g->GetSelectedColumn() == column_) {
        // When the selected column is opened, the selection moves one column to the right.
        g->MoveColRowBy(1, 0);
    }
    g->CheckTitleSize(true);
    if (column_->GetFixed()) g->UpdateFixedColumns();
}

void TColumnTitle::Assign(const TPersistent* Source) {
    auto* s = dynamic_cast<const TColumnTitle*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Only values the source holds as its own are copied, so inherited ones go on following this
    // title's own grid. Own values the target already has are not taken back.
    const TColumnValues sv = TitleValues(s->column_);
    SetHorzAlignment(s->horzAlignment_);
    SetVertAlignment(s->vertAlignment_);
    if (sv.Contains(cvTitleColor)) SetColor(s->color_);
    if (sv.Contains(cvTitleCaption)) SetCaption(s->caption_);
    if (sv.Contains(cvTitleFont)) SetFont(s->font_.get());
    hint_ = s->hint_;
    SetImageIndex(s->imageIndex_);
    // This copies the mark as the source reports it, including the answer of its OnGetMarked. The
    // sort direction is not copied, so the grid's sort order stays as it is.
    SetMarked(s->GetMarked());
    SetOptions(s->options_);
    SetVerticalText(s->verticalText_);
    SetLevel(s->level_);
    popupMenu_ = s->popupMenu_;
    SetCollapsed(s->collapsed_);
}

void TColumnTitle::DefineProperties(TFiler* Filer) {
    TPersistent::DefineProperties(Filer);
    // The caption is streamed only when it is the title's own and differs from the default, and in
    // an inherited form also from the ancestor's caption. Reading goes through SetCaption, which
    // marks it as assigned.
    bool has = TitleValues(column_).Contains(cvTitleCaption) && caption_ != DefaultCaption();
    if (has) {
        if (auto* a = dynamic_cast<TColumnTitle*>(Filer->Ancestor()))
            has = caption_ != a->Caption();
    }
    Filer->DefineProperty(
        "Caption", [this](TReader& R) { SetCaption(R.ReadString()); },
        [this](TWriter& W) { W.WriteString(caption_); }, has);
}

// ---- footer ----

TBottomColumnTitle::TBottomColumnTitle(TGridColumn* Column) : column_(Column) {
    font_ = std::make_unique<TFont>();
    font_->OnChange = [this](TObject*) {
        if (!refreshing_) FontChanged();
    };
}

// Unlike the title, the footer keeps no font handle of its own, so nothing has to be released by
// hand.
TBottomColumnTitle::~TBottomColumnTitle() = default;

TPersistent* TBottomColumnTitle::GetOwner() const {
    return column_;
}

TColor TBottomColumnTitle::DefaultColor() const {
    return column_ && column_->Grid() ? column_->Grid()->BottomTitleColor() : clBtnFace;
}

TFont* TBottomColumnTitle::DefaultFont() const {
    if (!column_) return font_.get();
    return column_->Grid() ? column_->Grid()->BottomTitleFont() : column_->Font();
}

TColor TBottomColumnTitle::Color() const {
    return TitleValues(column_).Contains(cvBottomTitleColor) ? color_ : DefaultColor();
}

void TBottomColumnTitle::SetColor(TColor Value) {
    color_ = Value;
    AddValue(column_, cvBottomTitleColor);
    ColumnChanged(column_, false);
}

TFont* TBottomColumnTitle::Font() const {
    // Works as in TColumnTitle::Font: the inherited look is copied into font_ without marking it
    // as assigned.
    if (!TitleValues(column_).Contains(cvBottomTitleFont)) {
        TFont* def = DefaultFont();
        auto* self = const_cast<TBottomColumnTitle*>(this);
        if (def != font_.get() && !SameLook(def, font_.get()))
            CopyQuietly(font_.get(), def, self->refreshing_);
    }
    return font_.get();
}

void TBottomColumnTitle::SetFont(TFont* Value) {
    font_->Assign(Value);
    // Needed because the footer's FontChanged only marks the font and checks the size; it does not
    // report to the column.
    ColumnChanged(column_, true);
}

void TBottomColumnTitle::FontChanged() {
    AddValue(column_, cvBottomTitleFont);
    if (column_ && column_->Grid()) column_->Grid()->CheckTitleSize(false);
}

void TBottomColumnTitle::RefreshDefaultFont() {
    if (TitleValues(column_).Contains(cvBottomTitleFont)) return;
    TFont* def = DefaultFont();
    if (def != font_.get()) CopyQuietly(font_.get(), def, refreshing_);
}

void TBottomColumnTitle::RestoreDefaults() {
    // Read before the flags are removed, as it decides between a new layout and a repaint.
    const bool hadFont = TitleValues(column_).Contains(cvBottomTitleFont);
    RemoveValues(column_, {cvBottomTitleColor, cvBottomTitleFont});
    // The footer caption has no inherited value, so it simply becomes empty.
    caption_.clear();
    RefreshDefaultFont();
    ColumnChanged(column_, hadFont);
}

void TBottomColumnTitle::SetHorzAlignment(THorzAlignment Value) {
    horzAlignment_ = Value;
    ColumnChanged(column_, true);
}

void TBottomColumnTitle::SetVertAlignment(TVertAlignment Value) {
    vertAlignment_ = Value;
    ColumnChanged(column_, true);
}

void TBottomColumnTitle::SetCaption(const AnsiString& Value) {
    caption_ = Value;
    ColumnChanged(column_, true);
}

void TBottomColumnTitle::SetVisible(bool Value) {
    visible_ = Value;
    ColumnChanged(column_, true);
}

void TBottomColumnTitle::SetBorderStyle(TTitleBorderStyle Value) {
    borderStyle_ = Value;
    ColumnChanged(column_, true);
}

void TBottomColumnTitle::Assign(const TPersistent* Source) {
    auto* s = dynamic_cast<const TBottomColumnTitle*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Colour and font are copied only when the source holds its own, so that a copied
    // footer keeps following the grid's footer look like its source.
    const TColumnValues sv = TitleValues(s->column_);
    SetHorzAlignment(s->horzAlignment_);
    SetVertAlignment(s->vertAlignment_);
    if (sv.Contains(cvBottomTitleColor)) SetColor(s->color_);
    SetCaption(s->caption_);
    if (sv.Contains(cvBottomTitleFont)) {
        font_->Assign(s->font_.get());
        ColumnChanged(column_, true);
    }
    hint_ = s->hint_;
    SetVisible(s->visible_);
    SetBorderStyle(s->borderStyle_);
}

// ---- summary ----

void TColumnSummary::Assign(const TPersistent* Source) {
    auto* s = dynamic_cast<const TColumnSummary*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The fields are written directly and the column is not notified; a caller that needs a
    // repaint must ask for it.
    groupKind_ = s->groupKind_;
    groupFormat_ = s->groupFormat_;
}

TPersistent* TColumnSummary::GetOwner() const {
    return column_;
}

// ---- fixed rows ----

TColumnFixedRow::TColumnFixedRow(TCollection* Collection) : TCollectionItem(Collection) {
    font_ = std::make_unique<TFont>();
    font_->OnChange = [this](TObject*) {
        if (!refreshing_) FontChanged();
    };
    // Comes last because it needs font_ in place. A new row starts with its column's font, still
    // counted as inherited.
    RefreshDefaultFont();
}

TColumnFixedRow::~TColumnFixedRow() = default;

TGridColumn* TColumnFixedRow::Column() const {
    // Null when the row sits in another kind of collection or in none; DefaultFont then falls back
    // to the row's own font.
    auto* rows = dynamic_cast<TColumnFixedRows*>(Collection());
    return rows ? rows->Column() : nullptr;
}

TFont* TColumnFixedRow::DefaultFont() const {
    TGridColumn* c = Column();
    return c ? c->Font() : font_.get();
}

void TColumnFixedRow::LayoutChanged() {
    ColumnChanged(Column(), true);
}

void TColumnFixedRow::FontChanged() {
    // Each row keeps its own assigned set, since a column can have several rows and one set in the
    // column could not tell them apart.
    assigned_ << cvFixedRowFont;
    LayoutChanged();
}

void TColumnFixedRow::RefreshDefaultFont() {
    if (assigned_.Contains(cvFixedRowFont)) return;
    TFont* def = DefaultFont();
    if (def != font_.get()) CopyQuietly(font_.get(), def, refreshing_);
}

TColor TColumnFixedRow::Color() const {
    return assigned_.Contains(cvFixedRowColor) ? color_ : DefaultColor();
}

void TColumnFixedRow::SetColor(TColor Value) {
    color_ = Value;
    assigned_ << cvFixedRowColor;
    LayoutChanged();
}

TFont* TColumnFixedRow::Font() const {
    if (!assigned_.Contains(cvFixedRowFont)) {
        TFont* def = DefaultFont();
        auto* self = const_cast<TColumnFixedRow*>(this);
        if (def != font_.get() && !SameLook(def, font_.get()))
            CopyQuietly(font_.get(), def, self->refreshing_);
    }
    return font_.get();
}

void TColumnFixedRow::SetFont(TFont* Value) {
    // FontChanged does the marking and the layout through OnChange.
    font_->Assign(Value);
}

void TColumnFixedRow::SetHorzAlignment(THorzAlignment Value) {
    horzAlignment_ = Value;
    LayoutChanged();
}

void TColumnFixedRow::SetVertAlignment(TVertAlignment Value) {
    vertAlignment_ = Value;
    LayoutChanged();
}

void TColumnFixedRow::SetPosition(TColumnFixedRowPosition Value) {
    position_ = Value;
    LayoutChanged();
}

void TColumnFixedRow::SetText(const AnsiString& Value) {
    text_ = Value;
    LayoutChanged();
}

void TColumnFixedRow::SetHint(const AnsiString& Value) {
    hint_ = Value;
    LayoutChanged();
}

void TColumnFixedRow::SetVisible(bool Value) {
    visible_ = Value;
    LayoutChanged();
}

void TColumnFixedRow::SetBorderStyle(TTitleBorderStyle Value) {
    borderStyle_ = Value;
    LayoutChanged();
}

void TColumnFixedRow::RestoreDefaults() {
    const bool hadFont = assigned_.Contains(cvFixedRowFont);
    // Has to be cleared before RefreshDefaultFont, which leaves an assigned font alone. Alignment,
    // position, visibility and border keep their values.
    assigned_ = {};
    text_.clear();
    RefreshDefaultFont();
    ColumnChanged(Column(), hadFont);
}

void TColumnFixedRow::Assign(const TPersistent* Source) {
    auto* s = dynamic_cast<const TColumnFixedRow*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Plain fields are written directly so that the closing LayoutChanged covers them together.
    // Colour and font go through their setters, which also mark them as assigned, and only when
    // the source has its own.
    horzAlignment_ = s->horzAlignment_;
    vertAlignment_ = s->vertAlignment_;
    text_ = s->text_;
    if (s->assigned_.Contains(cvFixedRowColor)) SetColor(s->color_);
    if (s->assigned_.Contains(cvFixedRowFont)) SetFont(s->font_.get());
    hint_ = s->hint_;
    visible_ = s->visible_;
    borderStyle_ = s->borderStyle_;
    position_ = s->position_;
    OnGetText = s->OnGetText;
    LayoutChanged();
}

TColumnFixedRows::TColumnFixedRows(TGridColumn* Column, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), column_(Column) {}

TPersistent* TColumnFixedRows::GetOwner() const {
    return column_;
}

void TColumnFixedRows::Assign(const TPersistent* Source) {
    TCollection::Assign(Source);
    if (column_ && column_->Grid()) column_->Grid()->LayoutChanged();
}

void TColumnFixedRows::Update(TCollectionItem*) {
    // Changes to the items during loading do not trigger a layout each time.
    if (column_ && column_->Grid() && !column_->Grid()->IsLoading())
        column_->Grid()->LayoutChanged();
}

void TColumnFixedRows::RefreshDefaultFont() {
    for (Integer i = 0; i < Count(); ++i) GetColumnFixedRow(i)->RefreshDefaultFont();
}

void TColumnFixedRows::RestoreDefaults() {
    // Each row notifies the column itself, so this can cause one layout or repaint per row.
    for (Integer i = 0; i < Count(); ++i) GetColumnFixedRow(i)->RestoreDefaults();
}
