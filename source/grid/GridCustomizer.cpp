// The grid customizer's entry points, the static-data storage and the shared hidden tool
// button.
#include "grid/GridCustomizer.h"

#include <memory>

#include "core/WinUtils.h"
#include "core/zvStm.h"
#include "core/zvSysFile.h"
#include "data/zvDBUtils.h"
#include "grid/GridToolButton.h"
#include "platform/com/Storage.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

// A name holding either kind of slash is used exactly as given; a bare name is placed under
// AppPath. So "sets.dat" becomes AppPath + "sets.dat", while "data/sets.dat" stays as it is and,
// being relative, depends on the current directory.
AnsiString StoragePath(const AnsiString& FileName) {
    const bool hasFolder =
        FileName.find('/') != AnsiString::npos || FileName.find('\\') != AnsiString::npos;
    return hasFolder ? FileName : AppPath + FileName;
}

// The sub-stream name of a set: the file-name part of its FileName, else its Name.
AnsiString StreamName(TStaticSet* Set) {
    // Saving and loading both derive the stream name here, so a set finds its data again only
    // while this name is unchanged. The folder part is dropped: sets with FileNames "a\x.dat" and
    // "b\x.dat" in one TLinkedData would meet in the same stream "x.dat".
    if (!Set->FileName().empty()) return ExtractFileName(Set->FileName());
    return Set->Name();
}

}  // namespace

// The order of the entries matters. OptionBoxes is filled in step with this table and is read by
// the same index, and the index also gives a check box its height on the page. The
// goUseDefaultValues entry has to stay last, because its box goes to another page and cbShowHint
// takes the slot it leaves free.
const TCustomizerOption CustomizerOptions[16] = {
    {"Дублирование записей"_z, goDuplicateOnInsert,
     "При вставке новой записи значения копируются из предыдущей записи для колонок с синими "_z
     "точками в заголовке"_z},
    {"Авто-редактирование"_z, goAutoEditing, ""},
    {"По все полям"_z, goFullAutoEdit, ""},
    {"Навигатор записей"_z, goNavigator, ""},
    {"Подтверждение на удаление"_z, goConfirmDelete, ""},
    {"Фиксация изменений по Enter"_z, goPostOnEnter,
     "Изменения записи по возможности подтверждается при нажатии Enter/выборе из списка"_z},
    {"Горизонтальное перемещение по записям "_z, goRecordsThrough, ""},
    {"Операции с буфером"_z, goClipBoardOperations,
     "Можно копировать и вставлять данные из стандартного буфера обмена"_z},
    {"Авто-подсказка при вводе значения"_z, goAutoHint, ""},
    {"Выделять обязательные поля"_z, goHighlightRequired,
     "Заголовки колонок, обязательных для ввода выводятся подчеркнутыми"_z},
    {"Область группировки"_z, goGroupRegion,
     "Включает специальную область над заголовками колонок, в которую можно перетаскивать "_z
     "колонки для иерархического упорядочивания данных"_z},
    {"Автофильтр"_z, goAutoFilter,
     "Включает специальный элемент управления в заголовке каждой колонки, который позволяет "_z
     "быстро фильтровать данные по значениям путем выбора из их списка"_z},
    {"Использовать окно для показа текста"_z, goShowText,
     "Отдельное окно для показа текста ячеек используется когда невозможно использовать "_z
     "встроенный редактор или вызвать внешний"_z},
    {"Выделять активную строку"_z, goRowSelect, ""},
    {"Авто-поиск, если невозможно редактирование"_z, goAutoSearch,
     "Если нажатие клавиши не может вызвать редактирование, то оно вызывает поиск"_z},
    {"Использовать значения по умолчанию"_z, goUseDefaultValues, ""},
};

namespace {

// Serves both as the line shown in beAutoList and as the value bAutoClearClick compares with, so
// the two cannot drift apart.
constexpr const char* kAll = "(все)"_z;

template <class C>
C* Make(TComponent* Owner, TWinControl* Parent, const char* Name) {
    auto* c = new C(Owner);
    c->SetName(Name);
    c->SetParent(Parent);
    return c;
}

// The edit is read-only because its text just mirrors a choice made in the drop-down list; typed
// text would have no column behind it.
TButtonEdit* ListEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer Top,
                      TEditorButtonStyles Styles) {
    auto* e = Make<TButtonEdit>(Owner, Parent, Name);
    e->SetBounds(8, Top, 388, 21);
    e->SetEditStyle(Styles);
    e->SetReadOnly(true);
    e->SetButtonWidth(16);
    return e;
}

// The names of a ';'-separated list, compared without case.
bool InNameList(const AnsiString& List, const AnsiString& Name) {
    // Traced for "A; B": the first pass takes positions 0 to 1, "A"; the second starts at 2 and
    // trims " B" to "B"; then from becomes 5, past the size of 4, and the loop ends. The test is
    // <= so that an empty list still yields one empty item, which an empty Name would match.
    size_t from = 0;
    while (from <= List.size()) {
        size_t to = List.find(';', from);
        if (to == AnsiString::npos) to = List.size();
        if (AnsiSameText(Trim(List.substr(from, to - from)), Name)) return true;
        from = to + 1;
    }
    return false;
}

}  // namespace

TfmGridCustomizer::TfmGridCustomizer(TComponent* AOwner) : TForm(AOwner) {
    SetName("fmGridCustomizer");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(412);
    SetClientHeight(417);
    SetShowHint(true);
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };

    pnBottom = Make<TPanel>(this, this, "pnBottom");
    pnBottom->SetAlign(alBottom);
    pnBottom->SetHeight(41);
    pnBottom->SetBevelOuter(bvNone);
    pnBottom->SetCaption("");
    bClear = Make<TButton>(this, pnBottom, "bClear");
    bClear->SetBounds(8, 8, 105, 25);
    bClear->SetCaption("Очистить поле"_a);
    bClear->OnClick = [this](TObject* Sender) { bClearClick(Sender); };
    btOK = Make<TButton>(this, pnBottom, "btOK");
    btOK->SetBounds(246, 8, 75, 25);
    btOK->SetCaption("ОК"_a);
    btOK->SetDefault(true);
    // OK has no modal result of its own, unlike Cancel: btOKClick must first post the card's
    // record and sets mrOk itself afterwards.
    btOK->OnClick = [this](TObject* Sender) { btOKClick(Sender); };
    btCancel = Make<TButton>(this, pnBottom, "btCancel");
    btCancel->SetBounds(329, 8, 75, 25);
    btCancel->SetCaption("Отмена"_a);
    btCancel->SetCancel(true);
    btCancel->SetModalResult(mrCancel);

    pcMain = Make<TPageControl>(this, this, "pcMain");
    pcMain->SetAlign(alClient);
    pcMain->OnChange = [this](TObject* Sender) { pcMainChange(Sender); };
    auto page = [this](const char* Name, const AnsiString& Caption) {
        auto* t = new TTabSheet(this);
        t->SetName(Name);
        t->SetPageControl(pcMain);
        t->SetCaption(Caption);
        return t;
    };
    tsDefaults = page("tsDefaults", "Значения по умолчанию"_a);
    tsOptions = page("tsOptions", "Параметры"_a);
    tsOther = page("tsOther", "Прочее"_a);

    ssDefaults = new TStaticSet(this);
    ssDefaults->SetName("ssDefaults");
    ssDefaults->SetSorted(false);
    ssDefaults->SQLScript()->SetText("Auto");
    ssDefaults->SetCachedUpdates(false);
    ssDefaults->SetOptions({sdoValidateFields});
    dsDefaults = new TDataSource(this);
    dsDefaults->SetName("dsDefaults");
    dsDefaults->SetDataSet(ssDefaults);

    const Integer boxCount = Integer(std::size(CustomizerOptions));
    for (Integer i = 0; i < boxCount; ++i) {
        const TCustomizerOption& o = CustomizerOptions[i];
        // Picks out the goUseDefaultValues entry, whose box belongs above the card of defaults
        // instead of among the other options.
        const bool first = o.Option == goUseDefaultValues;
        auto* box = new TCheckBox(this);
        box->SetParent(first ? tsDefaults : tsOptions);
        box->SetCaption(o.Caption);
        box->SetHint(o.Hint);
        if (first) {
            box->SetName("cbUseDefaults");
            box->SetBounds(8, 6, 388, 17);
            cbUseDefaults = box;
        } else {
            box->SetName(AnsiString("cbOption") + IntToStr(i));
            // "По все полям" is indented under "Авто-редактирование".
            box->SetBounds(o.Option == goFullAutoEdit ? 24 : 8, 6 + i * 20, 370, 17);
        }
        // Every entry is pushed, the one on the defaults page included, so that OptionBoxes[i]
        // stays the box of CustomizerOptions[i].
        OptionBoxes.push_back(box);
    }
    // Has to follow the loop, since OptionBox finds a box by its place in the filled vector.
    OptionBox(goAutoEditing)->OnClick = [this](TObject* Sender) { cbAutoEditingClick(Sender); };
    cbShowHint = Make<TCheckBox>(this, tsOptions, "cbShowHint");
    cbShowHint->SetCaption("Всплывающие подсказки"_a);
    // With 16 entries this gives 6 + 15 * 20 = 306, the row right below the box of entry 14.
    cbShowHint->SetBounds(8, 6 + (boxCount - 1) * 20, 370, 17);

    cgDefaults = Make<TCoolGrid>(this, tsDefaults, "cgDefaults");
    cgDefaults->SetBounds(8, 28, 388, 290);
    cgDefaults->SetAnchors({akLeft, akTop, akRight, akBottom});
    cgDefaults->SetIndicatorSize(18);
    cgDefaults->SetRowHeight(16);
    cgDefaults->SetOptions({goTitles, goColumnResize, goColumnMove, goTabs, goConfirmDelete,
                            goRecordsThrough, goPostOnKillFocus});
    cgDefaults->SetDefaultColumns(false);
    cgDefaults->OnModifyQuery = [this](TObject* Sender, TModifyFlag Flag, bool& Can) {
        cgDefaultsModifyQuery(Sender, Flag, Can);
    };
    cgDefaults->SetDataSource(dsDefaults);

    lFixedColumn = Make<TLabel>(this, tsOther, "lFixedColumn");
    lFixedColumn->SetBounds(8, 8, 388, 13);
    lFixedColumn->SetCaption("Фиксированные колонки:"_a);
    beFixedColumn = ListEdit(this, tsOther, "beFixedColumn", 24, {ebsPickList, ebsCheckList});
    lNumberFields = Make<TLabel>(this, tsOther, "lNumberFields");
    lNumberFields->SetBounds(8, 56, 388, 13);
    lNumberFields->SetCaption("Сортировать колонки как числа:"_a);
    beNumberFields = ListEdit(this, tsOther, "beNumberFields", 72, {ebsPickList, ebsCheckList});
    // Both edits share one set of handlers; ChosenOf tells them apart by Sender and picks the list
    // of chosen columns to work on.
    for (TButtonEdit* e : {beFixedColumn, beNumberFields}) {
        e->OnGetListCheckState = [this](TObject* Sender, TStrings* List, Integer Index) {
            return beFixedColumnGetListCheckState(Sender, List, Index);
        };
        e->OnSetListCheckState = [this](TObject* Sender, TStrings* List, Integer Index,
                                        TMultiCheckState State) {
            beFixedColumnSetListCheckState(Sender, List, Index, State);
        };
        e->OnCloseUpList = [this](TObject* Sender, TStrings* List, Integer Index) {
            return beFixedColumnCloseUpList(Sender, List, Index);
        };
    }
    bAutoClear = Make<TButton>(this, tsOther, "bAutoClear");
    bAutoClear->SetBounds(8, 108, 170, 25);
    bAutoClear->SetCaption("Очистить автокомментарии"_a);
    bAutoClear->OnClick = [this](TObject* Sender) { bAutoClearClick(Sender); };
    beAutoList = ListEdit(this, tsOther, "beAutoList", 110, {ebsPickList});
    // Replaces the full-width bounds given by ListEdit, so that the edit fits to the right of its
    // button.
    beAutoList->SetBounds(186, 110, 210, 21);
    // Runs OnCreate and with it FormCreate, which makes the two lists of chosen columns. ResetCard
    // and the list handlers use those lists without a null check, so this must have happened
    // before Execute.
    DoCreate();
}

TfmGridCustomizer::~TfmGridCustomizer() {
    // Run here, not from the base form's destructor: this part of the form is gone by then.
    FormDestroy(this);
    // The card leaves its rotated view and lets go of its set before the form frees its
    // components (detaching a rotated grid's source would free the view's own source under it).
    cgDefaults->SetPlaneView(false);
    cgDefaults->SetDataSource(nullptr);
    ssDefaults->Close();
}

void TfmGridCustomizer::FormCreate(TObject*) {
    fixedChosen_ = std::make_unique<TStringList>();
    numberChosen_ = std::make_unique<TStringList>();
}

void TfmGridCustomizer::FormDestroy(TObject*) {
    fixedChosen_.reset();
    numberChosen_.reset();
}

// Relies on OptionBoxes running parallel to CustomizerOptions. The result is null for an option
// absent from the table, and callers use it unchecked, so goAutoEditing, goFullAutoEdit and
// goGroupRegion must keep their entries.
TCheckBox* TfmGridCustomizer::OptionBox(TCoolGridOption Option) const {
    for (size_t i = 0; i < OptionBoxes.size(); ++i)
        if (CustomizerOptions[i].Option == Option) return OptionBoxes[i];
    return nullptr;
}

// Leads from a column of the card back to the grid's column it mirrors. A card column that
// FillCard did not make has no entry and gives null; LoadDefaults and WriteBack skip it.
TGridColumn* TfmGridCustomizer::SourceColumn(TGridColumn* CardColumn) const {
    auto it = sources_.find(CardColumn);
    return it == sources_.end() ? nullptr : it->second;
}

// ---- the column tests ----

bool TfmGridCustomizer::TakesDefault(TGridColumn* Column) {
    // Not marked coNotDefault, editable (coEditing or a check box), and bound to a data or
    // calculated field or taking its text or check state through a handler.
    const TGridColumnOptions o = Column->Options();
    if (o.Contains(coNotDefault)) return false;
    if (!o.Contains(coEditing) && !Column->EditStyle().Contains(ebsCheck)) return false;
    TField* f = Column->Field();
    // A lookup field fails this test, so a column bound to one qualifies only through one of its
    // handlers.
    const bool dataField = f && (f->FieldKind() == fkData || f->FieldKind() == fkCalculated);
    return dataField || bool(Column->OnSetText) || bool(Column->OnSetCheckState);
}

// The columns are a flat list in which the levels form the tree: a column's descendants follow it
// directly and end at the first column of the same or a lower level. With levels 0, 1, 2, 0 and
// Index 0, columns 1 and 2 are tested and column 3 stops the search.
bool TfmGridCustomizer::ParentOfDefaults(TCoolGridColumns* Columns, Integer Index) {
    const Integer level = Columns->GetColumn(Index)->Title()->Level();
    for (Integer i = Index + 1; i < Columns->GetCount(); ++i) {
        TGridColumn* c = Columns->GetColumn(i);
        if (c->Title()->Level() <= level) break;
        if (TakesDefault(c)) return true;
    }
    return false;
}

// FillLists and WriteBack both use this test, so the columns offered are the ones written back,
// and a column failing it keeps its fixed state untouched.
bool TfmGridCustomizer::Fixable(TGridColumn* Column) {
    return !Column->Options().Contains(coHidden) && !Column->Options().Contains(coNotFixable) &&
           Column->Title()->Level() == 0;
}

// The names of the fields sorted as numbers are kept by the static set, so with another kind of
// data set no column qualifies.
bool TfmGridCustomizer::NumberSortable(TGridColumn* Column) const {
    return dynamic_cast<TStaticSet*>(grid_->GetActiveDataSet()) &&
           dynamic_cast<TStringField*>(Column->Field()) && !Column->Options().Contains(coHidden);
}

// ---- the dialog ----

bool TfmGridCustomizer::Execute(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom,
                                const std::vector<TWinControl*>& Controls) {
    if (!Grid) return false;
    grid_ = Grid;
    // Holds the host object for the whole run, while the other methods work with the plain pointer
    // sysCustom_, which giveBack sets to null.
    ComPtr<ISysGridCustom> host(SysCustom);
    sysCustom_ = SysCustom;
    // The host's controls go back where they were, as they were.
    struct TLent {
        TWinControl* Control;
        TWinControl* Parent;
        bool Visible;
        TAlign Align;
        TRect Bounds;
    };
    std::vector<TLent> lent;
    // Runs on the normal way out and on an exception alike. The host's PrepareCustomGrid is called
    // with -1 before the defaults are loaded, 0 after it and 1 here; if an earlier step throws,
    // the host may get the 1 without having seen the others.
    auto giveBack = [&] {
        if (sysCustom_) sysCustom_->PrepareCustomGrid(cgDefaults, grid_, Page, 1);
        // Undone in reverse order, so that a control listed twice ends in its first recorded
        // state, the one it had before the dialog took it.
        for (auto it = lent.rbegin(); it != lent.rend(); ++it) {
            it->Control->SetVisible(it->Visible);
            it->Control->SetParent(it->Parent);
            // The alignment goes back before the bounds: while alClient still held, the parent
            // would stretch the control over its whole area again.
            it->Control->SetAlign(it->Align);
            it->Control->SetBounds(it->Bounds.Left, it->Bounds.Top,
                                   it->Bounds.Right - it->Bounds.Left,
                                   it->Bounds.Bottom - it->Bounds.Top);
        }
        sysCustom_ = nullptr;
    };
    bool confirmed = false;
    try {
        for (TWinControl* c : Controls) {
            if (!c) continue;
            // The state is recorded before the first change to the control, since the lines below
            // overwrite its alignment, parent and visibility.
            lent.push_back(
                {c, c->Parent(), c->Visible(), c->Align(),
                 TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}});
            // The new page comes after the three built by the constructor, so the first control
            // lent is Page 3, the next Page 4. Null entries are skipped and take no number.
            auto* sheet = new TTabSheet(this);
            sheet->SetPageControl(pcMain);
            sheet->SetCaption(c->Text());
            c->SetAlign(alClient);
            c->SetParent(sheet);
            c->SetVisible(true);
        }
        // Done after the host's pages are added, so that Page can name one of them. An index out
        // of range leaves the active page as it is.
        if (Page >= 0 && Page < pcMain->PageCount()) pcMain->SetActivePageIndex(Page);
        // Called directly because setting the page from code need not raise OnChange, and bClear
        // has to match the page shown first.
        pcMainChange(pcMain);
        const TCoolGridOptions options = grid_->GetOptions();
        SetCaption(grid_->Caption().empty() ? AnsiString("Настройки ..."_a) : grid_->Caption());

        // Options the grid does not let the user change are shown with their current state but
        // disabled; WriteBack leaves them out too.
        const TCoolGridOptions fixedOptions = grid_->OptionsProperties()->DontCustomizeOptions();
        for (size_t i = 0; i < OptionBoxes.size(); ++i) {
            const TCoolGridOption o = CustomizerOptions[i].Option;
            OptionBoxes[i]->SetEnabled(!fixedOptions.Contains(o));
            OptionBoxes[i]->SetChecked(options.Contains(o));
        }
        TCheckBox* group = OptionBox(goGroupRegion);
        // The grouping area can be switched only if the grid has a handler for grouping and no
        // column is grouped at the moment.
        group->SetEnabled(group->Enabled() && bool(grid_->OnGroupByColumns) &&
                          grid_->GroupedColumnsList()->Count() == 0);
        auto* statics = dynamic_cast<TStaticSet*>(grid_->GetActiveDataSet());
        beNumberFields->SetEnabled(statics != nullptr);
        // Sets the state of the goFullAutoEdit box again, because the loop above looked at the
        // locked options alone and not at whether goAutoEditing is checked.
        cbAutoEditingClick(OptionBox(goAutoEditing));
        cbShowHint->SetChecked(grid_->ShowHint());

        // The order of the next steps counts: the old card is emptied, the columns and their
        // fields are made while the set is closed, and then it is opened with a single new record
        // to hold the defaults.
        ResetCard();
        FillLists();
        FillCard();
        ssDefaults->Open();
        ssDefaults->Insert();
        if (sysCustom_) sysCustom_->PrepareCustomGrid(cgDefaults, grid_, Page, -1);
        LoadDefaults();
        if (dsEditModes.Contains(ssDefaults->State())) ssDefaults->Post();
        cgDefaults->OnHandBook = grid_->OnHandBook;
        if (sysCustom_) sysCustom_->PrepareCustomGrid(cgDefaults, grid_, Page, 0);
        // The grid's calculation handler is attached after the defaults are in place, so it does
        // not run on a half-filled record; the Refresh then brings the calculated fields up to
        // date.
        if (TDataSet* real = grid_->GetActiveDataSet(); real && real->OnCalcFields) {
            ssDefaults->OnCalcFields = real->OnCalcFields;
            ssDefaults->Refresh();
        }
        // The card is turned to its rotated view once its columns and values are complete, and
        // turned back before WriteBack walks the columns. After a cancel the destructor turns it
        // back.
        cgDefaults->SetPlaneView(true);
        if (ShowModal() == mrOk) {
            cgDefaults->SetPlaneView(false);
            WriteBack();
            confirmed = true;
        }
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
    return confirmed;
}

// Closes the set before its fields are cleared and leaves the rotated view before the columns go.
// sources_ is emptied together with the columns because its keys are pointers to them.
void TfmGridCustomizer::ResetCard() {
    ssDefaults->Close();
    cgDefaults->SetPlaneView(false);
    cgDefaults->Columns()->Clear();
    sources_.clear();
    ssDefaults->Fields()->Clear();
    for (TButtonEdit* e : {beFixedColumn, beNumberFields, beAutoList}) e->PickList()->Clear();
    fixedChosen_->Clear();
    numberChosen_->Clear();
    // This line has no column object attached, so code walking the list must expect a null there.
    beAutoList->PickList()->Add(kAll);
    beAutoList->SetText(kAll);
}

void TfmGridCustomizer::FillLists() {
    auto* statics = dynamic_cast<TStaticSet*>(grid_->GetActiveDataSet());
    const AnsiString numberFields = statics ? statics->NumberFields() : AnsiString();
    TCoolGridColumns* columns = grid_->GetActiveColumns();
    for (Integer i = 0; i < columns->GetCount(); ++i) {
        TGridColumn* c = columns->GetColumn(i);
        const AnsiString caption = c->Title()->Caption();
        if (Fixable(c)) {
            // The grid's column itself is attached to the line. Ticks are later matched by this
            // object and not by caption, so two columns with the same caption stay distinct.
            beFixedColumn->PickList()->AddObject(caption, c);
            if (c->GetFixed()) fixedChosen_->AddObject(caption, c);
        }
        if (NumberSortable(c)) {
            // Indents by two spaces a level, so a column of level 2 gets four. The lower bound of
            // 0 matters because a negative level cast to size_t would become a huge length.
            const AnsiString line =
                AnsiString(size_t(std::max<Integer>(c->Title()->Level(), 0)) * 2, ' ') + caption;
            beNumberFields->PickList()->AddObject(line, c);
            if (InNameList(numberFields, c->FieldName())) numberChosen_->AddObject(line, c);
        }
        if (c->Options().Contains(coAccumulating)) beAutoList->PickList()->AddObject(caption, c);
    }
    beFixedColumn->SetText(GetColumnsCaptions(fixedChosen_.get()));
    beNumberFields->SetText(GetColumnsCaptions(numberChosen_.get()));
}

// A name already in the card's set returns the existing field, so two columns on the same field
// share one value. Without a real field a string field of 255 characters is made. The result can
// be null if the copy fails, and FillCard then leaves the column out.
TField* TfmGridCustomizer::CustomField(TField* Real, const AnsiString& Name) {
    if (TField* f = ssDefaults->FindField(Name)) return f;
    TField* f = nullptr;
    if (Real) {
        f = CopyField(ssDefaults, Real, Name, {fcClass, fcCalc, fcVisual});
        // The host can adjust the copy here; the plain string fields made below are not passed to
        // it.
        if (f && sysCustom_) sysCustom_->PrepareCustomField(Real, f, nullptr);
    } else {
        auto* s = new TStringField(nullptr);
        s->SetFieldName(Name);
        s->SetSize(255);
        s->SetDataSet(ssDefaults);
        f = s;
    }
    return f;
}

// Builds the card: for each grid column that takes a default, or has a descendant that does, a
// mirror column of the same class bound to a field of ssDefaults, with the pair recorded in
// sources_.
void TfmGridCustomizer::FillCard() {
    TCoolGridColumns* columns = grid_->GetActiveColumns();
    TCoolGridColumns* card = cgDefaults->Columns();
    cgDefaults->BeginUpdate();
    TScopeExit done([this] { cgDefaults->EndUpdate(); });
    for (Integer i = 0; i < columns->GetCount(); ++i) {
        TGridColumn* c = columns->GetColumn(i);
        const bool takes = TakesDefault(c);
        if (!takes && !ParentOfDefaults(columns, i)) continue;
        TField* real = c->Field();
        // A column without a field uses its own name, and one without either gets its index, so a
        // nameless third column becomes "Column2".
        AnsiString name = real ? real->FieldName() : c->Name();
        // A column without a field or a name still gets a field of its own.
        if (name.empty()) name = "Column" + IntToStr(i);
        TField* custom = CustomField(real, name);
        if (!custom) continue;
        auto* mirror = static_cast<TGridColumn*>(card->AddElement(c->ClassType()));
        mirror->Assign(c);
        // Has to come after Assign, so that the mirror ends up bound to the card's field whatever
        // it took over from the source column.
        mirror->SetFieldName(custom->FieldName());
        mirror->Title()->SetOptions({});
        const Integer level = c->Title()->Level();
        mirror->Title()->SetLevel(level);
        const bool hasChildren =
            i + 1 < columns->GetCount() && columns->GetColumn(i + 1)->Title()->Level() > level;
        // Shows top-level columns that are not hidden, columns with children, and nested columns
        // that take a default even if hidden in the grid. A hidden top-level column without
        // children stays invisible but is still in the card, so its default is loaded and written
        // back all the same.
        mirror->SetVisible((!c->Options().Contains(coHidden) && level == 0) || hasChildren ||
                           (level >= 1 && takes));
        sources_[mirror] = c;
        mirror->OnCheckDrawInfo = [this](TGridColumn* Column, PCellDrawInfo Info) {
            StdCheckDrawInfo(Column, Info);
        };
    }
    // The rest of the grid's fields, so that lookups and calculations find theirs.
    if (TDataSet* real = grid_->GetActiveDataSet())
        for (Integer i = 0; i < real->FieldCount(); ++i) {
            TField* f = real->Fields()->Fields(i);
            if (!ssDefaults->FindField(f->FieldName())) CustomField(f, f->FieldName());
        }
}

// Expects ssDefaults to be in an edit state, as Execute's Insert leaves it, and puts each stored
// default into the mirror of its column.
void TfmGridCustomizer::LoadDefaults() {
    TCoolGridColumns* card = cgDefaults->Columns();
    for (Integer i = 0; i < card->GetCount(); ++i) {
        TGridColumn* c = card->GetColumn(i);
        TGridColumn* source = SourceColumn(c);
        if (!source || source->Options().Contains(coNotDefault)) continue;
        TField* f = c->Field();
        TFieldNotifyEvent validate, change;
        if (f) {
            // The field's handlers are taken off while its value is set, so that loading a stored
            // default neither sets off validation nor changes other fields through OnChange.
            validate = f->OnValidate;
            change = f->OnChange;
            f->OnValidate = nullptr;
            f->OnChange = nullptr;
        }
        try {
            const AnsiString text = source->DefaultTextValue();
            if (!text.empty() && text != c->ViewText()) c->SetViewText(text);
            if (source->EditStyle().Contains(ebsCheck))
                c->SetCheckState(source->DefaultCheckValue());
            // Setting a value may have taken the record out of its edit state; it is put back so
            // the next column can be written.
            if (!dsEditModes.Contains(ssDefaults->State())) ssDefaults->Edit();
        } catch (...) {
            // The card shows what could be set.
        }
        // Reached after a failed value too, since the catch above swallows the exception, so the
        // handlers are put back either way.
        if (f) {
            f->OnValidate = validate;
            f->OnChange = change;
        }
    }
}

// Applies everything to the grid in one go: defaults, fixed columns, number fields, hints and
// options. The scope exit ends the layout block even if one of these steps throws.
void TfmGridCustomizer::WriteBack() {
    grid_->BeginLayout();
    TScopeExit done([this] { grid_->EndLayout(); });
    TCoolGridColumns* card = cgDefaults->Columns();
    for (Integer i = 0; i < card->GetCount(); ++i) {
        TGridColumn* c = card->GetColumn(i);
        TGridColumn* source = SourceColumn(c);
        if (!source) continue;
        // A column with its own OnSetText may show something other than its field's text, so the
        // shown text is kept, which LoadDefaults hands back through SetViewText. Other columns
        // keep the field's text, or an empty one without a field.
        if (c->OnSetText)
            source->SetDefaultTextValue(c->ViewText());
        else
            source->SetDefaultTextValue(c->Field() ? c->Field()->Text() : AnsiString());
        source->SetDefaultCheckValue(c->GetCheckState());
    }
    TCoolGridColumns* columns = grid_->GetActiveColumns();
    for (Integer i = 0; i < columns->GetCount(); ++i) {
        TGridColumn* c = columns->GetColumn(i);
        if (!Fixable(c)) continue;
        if (fixedChosen_->IndexOfObject(c) < 0) {
            c->SetFixed(false);
        } else {
            // Choosing a column as fixed also makes it visible; dropping it from the choice leaves
            // its visibility alone.
            c->SetVisible(true);
            c->SetFixed(true);
        }
    }
    if (beNumberFields->Enabled())
        if (auto* statics = dynamic_cast<TStaticSet*>(grid_->GetActiveDataSet())) {
            // Joined as "A;B", the form InNameList splits when the dialog is next opened.
            AnsiString names;
            for (Integer i = 0; i < numberChosen_->Count(); ++i) {
                if (i > 0) names += ";";
                names += static_cast<TGridColumn*>(numberChosen_->Objects(i))->FieldName();
            }
            statics->SetNumberFields(names);
        }
    grid_->SetShowHint(cbShowHint->Checked());
    // Starts from the grid's current options, so those without a check box, and the locked ones
    // skipped below, pass through unchanged.
    TCoolGridOptions options = grid_->GetOptions();
    const TCoolGridOptions fixedOptions = grid_->OptionsProperties()->DontCustomizeOptions();
    for (size_t i = 0; i < OptionBoxes.size(); ++i) {
        const TCoolGridOption o = CustomizerOptions[i].Option;
        if (fixedOptions.Contains(o)) continue;
        if (OptionBoxes[i]->Checked())
            options << o;
        else
            options >> o;
    }
    grid_->SetOptions(options);
}

// ---- handlers ----

void TfmGridCustomizer::btOKClick(TObject*) {
    // Posts what the record holds before closing the editor. HideEditor(true) may store the
    // editor's text and so start a new edit, which is why the state is tested once more.
    if (dsEditModes.Contains(ssDefaults->State())) ssDefaults->Post();
    cgDefaults->HideEditor(true);
    // What the editor stored is kept too.
    if (dsEditModes.Contains(ssDefaults->State())) ssDefaults->Post();
    // Set last: if a Post above throws, this line is not reached and the dialog stays open.
    SetModalResult(mrOk);
}

// Changes just the enabled state. The goFullAutoEdit box keeps its check while disabled, and
// WriteBack still writes it. The test of grid_ covers a call before Execute has set the grid.
void TfmGridCustomizer::cbAutoEditingClick(TObject*) {
    TCheckBox* full = OptionBox(goFullAutoEdit);
    const bool fixed =
        grid_ && grid_->OptionsProperties()->DontCustomizeOptions().Contains(goFullAutoEdit);
    full->SetEnabled(OptionBox(goAutoEditing)->Checked() && !fixed);
}

// Empties the value in the selected column of the card and posts at once. The grid's own default
// changes when WriteBack runs after OK.
void TfmGridCustomizer::bClearClick(TObject*) {
    TGridColumn* c = cgDefaults->GetSelectedColumn();
    if (!c) return;
    if (!dsEditModes.Contains(ssDefaults->State())) ssDefaults->Edit();
    c->SetViewText("");
    ssDefaults->Post();
}

// The button acts on the card's selected column, so it is shown on the defaults page alone.
void TfmGridCustomizer::pcMainChange(TObject*) {
    bClear->SetVisible(pcMain->ActivePage() == tsDefaults);
}

// Works directly on the grid's own columns, so the lists are emptied at once and Cancel does not
// bring them back.
void TfmGridCustomizer::bAutoClearClick(TObject*) {
    TStrings* list = beAutoList->PickList();
    const AnsiString shown = beAutoList->Text();
    if (shown == kAll) {
        for (Integer i = 0; i < list->Count(); ++i)
            if (auto* c = static_cast<TGridColumn*>(list->Objects(i));
                c && c->Options().Contains(coAccumulating))
                c->PickList()->Clear();
        return;
    }
    // A text that matches no line gives -1, and nothing is cleared.
    const Integer at = list->IndexOf(shown);
    if (at < 0) return;
    if (auto* c = static_cast<TGridColumn*>(list->Objects(at))) c->PickList()->Clear();
}

void TfmGridCustomizer::cgDefaultsModifyQuery(TObject*, TModifyFlag Flag, bool& CanModify) {
    switch (Flag) {
        case mfInsert:
            // Keeps the card at its single record: a new one is allowed just while there is none.
            CanModify = ssDefaults->RecordCount() == 0;
            break;
        case mfEdit:
            CanModify = CanModifyColumn(cgDefaults->GetSelectedColumn());
            break;
        case mfDelete:
        case mfPaste:
            CanModify = false;
            break;
    }
}

// Decides both whether a cell may be edited and how StdCheckDrawInfo colours it, so the two agree.
// No column counts as modifiable. A check-box column passes without coEditing unless it is
// read-only, and the host is asked last, with the power to refuse but not to allow what failed
// before.
bool TfmGridCustomizer::CanModifyColumn(TGridColumn* Column) {
    if (!Column) return true;
    const bool editable = Column->Options().Contains(coEditing) ||
                          (!Column->ReadOnly() && Column->EditStyle().Contains(ebsCheck));
    if (!editable) return false;
    return !sysCustom_ || sysCustom_->CanModifyColumn(Column, 0);
}

void TfmGridCustomizer::StdCheckDrawInfo(TGridColumn* Column, PCellDrawInfo Info) {
    const TColor color = CanModifyColumn(Column) ? clWindow : clBtnFace;
    Info->Color = color;
    Info->Color2 = color;
}

// A Sender other than beNumberFields gets the list of fixed columns.
TStringList* TfmGridCustomizer::ChosenOf(TObject* Sender) const {
    return Sender == beNumberFields ? numberChosen_.get() : fixedChosen_.get();
}

TMultiCheckState TfmGridCustomizer::beFixedColumnGetListCheckState(TObject* Sender, TStrings* List,
                                                                   Integer Index) {
    if (!List || Index < 0 || Index >= List->Count()) return mcsUnchecked;
    return ChosenOf(Sender)->IndexOfObject(List->Objects(Index)) >= 0 ? mcsChecked : mcsUnchecked;
}

void TfmGridCustomizer::beFixedColumnSetListCheckState(TObject* Sender, TStrings* List,
                                                       Integer Index, TMultiCheckState State) {
    if (!List || Index < 0 || Index >= List->Count()) return;
    TStringList* chosen = ChosenOf(Sender);
    TObject* column = List->Objects(Index);
    // Looking the column up first keeps it from being added twice. A newly ticked column goes to
    // the end, so with "A, B" chosen, clearing A and ticking it again gives "B, A", and the number
    // fields are written in that order too.
    const Integer at = chosen->IndexOfObject(column);
    if (State == mcsUnchecked) {
        if (at >= 0) chosen->Delete(at);
    } else if (at < 0) {
        chosen->AddObject(List->Strings(Index), column);
    }
    if (auto* edit = dynamic_cast<TButtonEdit*>(Sender)) edit->SetText(GetColumnsCaptions(chosen));
}

// There is nothing left to store when the list closes, because each tick has already updated the
// chosen columns and the edit's text.
bool TfmGridCustomizer::beFixedColumnCloseUpList(TObject*, TStrings*, Integer) {
    return true;
}

// Builds text for display; the choice itself is kept as column objects and is not read back from
// it. An empty list gives an empty string.
AnsiString TfmGridCustomizer::GetColumnsCaptions(TStrings* List) {
    AnsiString s;
    for (Integer i = 0; i < List->Count(); ++i) {
        if (i > 0) s += ", ";
        s += List->Strings(i);
    }
    return s;
}

bool CustomizeGridEx(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom,
                     const std::vector<TWinControl*>& Controls) {
    // A new form for each call means no pages or choices carry over from an earlier one. The
    // unique_ptr frees it on leaving, also when Execute throws, without waiting for its owner
    // Application.
    std::unique_ptr<TfmGridCustomizer> form = std::make_unique<TfmGridCustomizer>(Application);
    return form->Execute(Grid, Page, SysCustom, Controls);
}

bool CustomizeGrid(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom) {
    return CustomizeGridEx(Grid, Page, SysCustom, {});
}

void SaveStaticData(TLinkedData* LinkedData, const AnsiString& FileName) {
    if (!LinkedData || FileName.empty()) return;
    TStorage storage(WideOf(StoragePath(FileName)));
    // Data sets that are not static, and sets with neither a FileName nor a Name, are passed over
    // without an error; LoadStaticData applies the same tests.
    for (Integer i = 0; i < LinkedData->Count(); ++i) {
        auto* set = dynamic_cast<TStaticSet*>(LinkedData->GetDataSet(i));
        if (!set) continue;
        const AnsiString name = StreamName(set);
        if (name.empty()) continue;
        std::unique_ptr<TAxStream> stream(storage.CheckStream(name));
        set->SaveToStream(stream.get(), true);
    }
}

void LoadStaticData(TLinkedData* LinkedData, const AnsiString& FileName) {
    if (!LinkedData || FileName.empty()) return;
    const AnsiString path = StoragePath(FileName);
    // A missing file is no error: the sets keep what they hold, as on a first start before
    // anything was saved.
    if (!FileExists(path)) return;
    ComPtr<IStorage> root;
    // Other readers may have the file open at the same time, but writing is denied while it is
    // being read.
    OleCheck(StgOpenStorage(WideOf(path), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                            root.Put()));
    for (Integer i = 0; i < LinkedData->Count(); ++i) {
        auto* set = dynamic_cast<TStaticSet*>(LinkedData->GetDataSet(i));
        if (!set) continue;
        const AnsiString name = StreamName(set);
        if (name.empty()) continue;
        ComPtr<IStream> raw;
        // Structured storage requires a stream inside a storage to be opened with exclusive
        // sharing, whatever mode the file itself was opened in.
        const HRESULT hr =
            root->OpenStream(WideOf(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, raw.Put());
        // A set without a stream in the file keeps its present contents, for example one added
        // after the file was saved. Other failures raise an error, and the sets loaded before it
        // stay loaded.
        if (hr == STG_E_FILENOTFOUND) continue;
        OleCheck(hr);
        TAxStream stream(raw, name);
        set->LoadFromStream(&stream, true);
    }
}

void Customs_Init() {
    // A repeated call does nothing, so the one shared button is not replaced while others may be
    // using it.
    if (GlobalGridToolButton) return;
    // Made without an owner, so it lives until Customs_Done deletes it.
    GlobalGridToolButton = new TGridToolButton(nullptr);
    GlobalGridToolButton->SetVisible(false);
}

void Customs_Done() {
    // Deleting a null pointer does nothing, so this may run without Customs_Init or twice in a
    // row.
    delete GlobalGridToolButton;  // its destructor clears the variable
    GlobalGridToolButton = nullptr;
}
