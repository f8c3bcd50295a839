// The data-aware navigator: TDBNavigator, a panel of ten buttons (first, prior, next, last,
// insert, delete, edit, post, cancel, refresh) that move and edit the dataset of its data
// source, each enabled as the dataset's state allows (First and Prior away from the start,
// Next and Last away from the end, Insert, Delete and Edit when it can be modified, Post and
// Cancel while editing, Refresh while open). A click runs BeforeAction, the dataset's action
// (Delete asks "Delete record?" first when ConfirmDelete) and then OnClick.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/db/DataLinks.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ExtCtrls.h"

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};
using enum TNavigateBtn;
using TNavButtonSet = TSet<TNavigateBtn>;
using TNavClick = std::function<void(TObject* Sender, TNavigateBtn Button)>;

class TDBNavigator;

class TNavButton : public TSpeedButton {
public:
    ZV_COMPONENT(TNavButton, TSpeedButton)
    explicit TNavButton(TComponent* AOwner) : TSpeedButton(AOwner) {}
    TNavigateBtn Index() const { return index_; }
    void SetIndex(TNavigateBtn v) { index_ = v; }

private:
    TNavigateBtn index_ = nbFirst;
};

class TNavDataLink : public TDataLink {
public:
    ZV_CLASS(TNavDataLink, TDataLink)
    explicit TNavDataLink(TDBNavigator* ANavigator) : navigator_(ANavigator) {
        SetVisualControl(true);
    }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override;

private:
    TDBNavigator* navigator_;
};

class TDBNavigator : public TCustomPanel {
public:
    ZV_COMPONENT(TDBNavigator, TCustomPanel)
    ZV_PUBLISHED()
    explicit TDBNavigator(TComponent* AOwner);
    ~TDBNavigator() override;
    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* v);
    TNavButtonSet VisibleButtons() const { return visible_; }
    void SetVisibleButtons(TNavButtonSet v);
    bool ConfirmDelete() const { return confirmDelete_; }
    void SetConfirmDelete(bool v) { confirmDelete_ = v; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v);
    TNavButton* Buttons(TNavigateBtn Index) const { return buttons_[size_t(Index)]; }
    // Clicks the button's action (as a click on it does).
    virtual void BtnClick(TNavigateBtn Index);
    // Sets every button's Enabled from the dataset's state.
    void UpdateButtons();
    TNavClick BeforeAction;
    TNavClick OnClick;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Resize() override;
    // Puts Button in place of the button at its index (the old one is freed).
    void ReplaceButton(TNavButton* Button);
    void LayoutButtons();

private:
    std::unique_ptr<TNavDataLink> dataLink_;
    std::array<TNavButton*, 10> buttons_{};
    TNavButtonSet visible_{nbFirst,  nbPrior, nbNext, nbLast,   nbInsert,
                           nbDelete, nbEdit,  nbPost, nbCancel, nbRefresh};
    bool confirmDelete_ = true, flat_ = false;
};
