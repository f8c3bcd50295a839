/*
 * Puts ten buttons of its own into the platform's database navigator, each able to hold itself
 * enabled or disabled whatever the dataset's state asks for. The navigator keeps two button sets
 * and turns them into one state per button; a button then defends its state when the
 * enabled-changed message arrives. Clicks are carried out here directly on the dataset, with
 * events around them, and do not pass through the base class. In transparent mode the navigator
 * skips its own painting and has its background erased by a helper.
 */
#include "views/SQLObj.h"

#include "controls/RussDlg.h"
#include "controls/zvGraph.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/CodePage.h"

// The constructor gives entry i to the button with TNavigateBtn(i), so the order must follow that
// enumeration. The extern declaration in the header gives this const array external linkage.
const AnsiString DBNavHints[10] = {"Первая запись"_a,
                                   "Предыдущая запись"_a,
                                   "Следующая запись"_a,
                                   "Последняя запись"_a,
                                   "Вставить новую запись"_a,
                                   "Удалить текущую запись"_a,
                                   "Редактировать текущую запись"_a,
                                   "Фиксировать изменения"_a,
                                   "Отменить изменения"_a,
                                   "Обновить данные"_a};

namespace {
// Positions match the values of TEnableState; a new state needs a name here and a higher count in
// the property table below.
const char* const kEnableNames[] = {"esNormal", "esAlwaysEnabled", "esAlwaysDisabled"};
}

// ---- TNavButtonEx ---------------------------------------------------------------------

const TPropTable& TNavButtonEx::StaticPropTable() {
    static const TPropTable t{
        &TNavButton::StaticPropTable(),
        {PublishedProp<&TNavButtonEx::EnableState, &TNavButtonEx::SetEnableState>(
            "EnableState", 0, nullptr, kEnableNames, 3)}};
    return t;
}

const TMessageTable& TNavButtonEx::ClassMessages() {
    static const TMessageTable table(
        &TNavButton::ClassMessages(),
        {OnMessage<&TNavButtonEx::CMEnabledChanged>(CM_ENABLEDCHANGED)});
    return table;
}

// Leaving esAlwaysDisabled enables the button, while leaving esAlwaysEnabled changes nothing
// because it is enabled already. CheckButtonsState then calls UpdateButtons to bring in the
// dataset's view.
void TNavButtonEx::SetEnableState(TEnableState v) {
    if (v == enableState_) return;
    TEnableState old = enableState_;
    // Must be stored before the toggle below, because CMEnabledChanged reads it. Forcing an
    // enabled button to esAlwaysEnabled first disables it, and the handler then enables it again.
    enableState_ = v;
    if (v == esNormal) {
        if (old != esAlwaysEnabled) SetEnabled(true);
    } else {
        // Toggling provokes the enabled-changed notice, which forces the state.
        SetEnabled(!Enabled());
    }
}

void TNavButtonEx::CMEnabledChanged(TMessage& Message) {
    // SetEnabled inside the handler raises the same message again; the flag lets that nested call
    // go straight to the inherited handling instead of correcting once more.
    if (!inChange_) {
        inChange_ = true;
        if (enableState_ == esAlwaysEnabled && !Enabled()) SetEnabled(true);
        if (enableState_ == esAlwaysDisabled && Enabled()) SetEnabled(false);
        inChange_ = false;
    }
    Inherited(Message);
}

// ---- TDBNavigatorEx -------------------------------------------------------------------

const TPropTable& TDBNavigatorEx::StaticPropTable() {
    static const TPropTable t{
        &TDBNavigator::StaticPropTable(),
        {PublishedProp<&TDBNavigatorEx::Transparent, &TDBNavigatorEx::SetTransparent>("Transparent",
                                                                                      0)}};
    return t;
}

const TMessageTable& TDBNavigatorEx::ClassMessages() {
    static const TMessageTable table(&TDBNavigator::ClassMessages(),
                                     {OnMessage<&TDBNavigatorEx::WMEraseBkgnd>(WM_ERASEBKGND)});
    return table;
}

TDBNavigatorEx::TDBNavigatorEx(TComponent* AOwner) : TDBNavigator(AOwner) {
    for (int i = 0; i < 10; ++i) {
        auto* b = new TNavButtonEx(this);
        // ReplaceButton is handed only the button, so the index has to be set first.
        b->SetIndex(TNavigateBtn(i));
        ReplaceButton(b);
        b->SetHint(DBNavHints[i]);
    }
    SetDoubleBuffered(true);
    UpdateButtons();
}

void TDBNavigatorEx::CheckButtonsState() {
    for (int i = 0; i < 10; ++i) {
        TNavigateBtn n = TNavigateBtn(i);
        // A button in both sets would count as enabled, but the two setters keep the sets apart.
        if (TNavButtonEx* b = ButtonEx(n))
            b->SetEnableState(enabled_.Contains(n)    ? esAlwaysEnabled
                              : disabled_.Contains(n) ? esAlwaysDisabled
                                                      : esNormal);
    }
    // Buttons back to normal take the dataset's state again.
    UpdateButtons();
}

void TDBNavigatorEx::SetEnabledButtons(TNavButtonSet v) {
    enabled_ = v;
    // The latest write wins: with First and Last disabled, enabling First leaves only Last in the
    // disabled set.
    disabled_ = disabled_ - v;
    CheckButtonsState();
}

void TDBNavigatorEx::SetDisabledButtons(TNavButtonSet v) {
    disabled_ = v;
    enabled_ = enabled_ - v;
    CheckButtonsState();
}

void TDBNavigatorEx::SetTransparent(bool v) {
    transparent_ = v;
    Invalidate();
}

void TDBNavigatorEx::Paint() {
    if (!transparent_) TDBNavigator::Paint();
}

void TDBNavigatorEx::WMEraseBkgnd(TMessage& Message) {
    if (!transparent_) {
        Inherited(Message);
        return;
    }
    // WParam carries the device context to erase into. Result 1 tells Windows that the background
    // is done, so it does not erase it again.
    PerformEraseBackground(this, reinterpret_cast<HDC>(Message.WParam));
    Message.Result = 1;
}

// At design time the dataset is still driven, but both events stay silent. BeforeAction needs an
// active source, whereas OnClick also runs without one.
void TDBNavigatorEx::BtnClick(TNavigateBtn Index) {
    TDataSource* src = DataSource();
    bool designing = ComponentState().Contains(csDesigning);
    if (src && src->State() != dsInactive) {
        if (!designing && BeforeAction) BeforeAction(this, Index);
        TDataSet* ds = src->DataSet();
        switch (Index) {
            case nbFirst:
                ds->First();
                break;
            case nbPrior:
                ds->Prior();
                break;
            case nbNext:
                ds->Next();
                break;
            case nbLast:
                ds->Last();
                break;
            case nbInsert:
                ds->Insert();
                break;
            case nbDelete:
                // Without ConfirmDelete the record goes at once; otherwise an answer other than
                // Yes keeps it, and OnClick below still fires.
                if (!ConfirmDelete() || RussMessageDlg("Удалить текущую запись ?"_a, mtConfirmation,
                                                       {mbYes, mbNo}, 0, mrNone) == mrYes)
                    ds->Delete();
                break;
            case nbEdit:
                ds->Edit();
                break;
            case nbPost:
                ds->Post();
                break;
            case nbCancel:
                ds->Cancel();
                break;
            case nbRefresh:
                ds->Refresh();
                break;
        }
    }
    if (!designing && OnClick) OnClick(this, Index);
}
