// ToolBtn: two ready-made buttons for module button lists. TDiamondButton watches linked
// datasets: while any holds cached updates it shows an animated diamond, and its drop-down
// (the shared updates menu) applies or cancels them; after a time-out it applies them by
// itself. TExplorerButton shows another image while the mouse is over it and passes its
// hover state to a linked button.
//
// Applying (by the menu or by the time-out) runs inside the query manager's update bracket:
// a failure rolls the bracket back and every dataset keeps its changes; the caches are
// committed only once the bracket committed, so nothing reaches the server twice. A failed
// automatic apply shows its error once and is not tried again until the user acts or a new
// change arrives.
//
// Timer 10 of the button (every 100 ms while updates are pending) runs the animation.
#pragma once

#include <memory>

#include "controls/DBTools.h"
#include "data/QueryMan.h"
#include "modules/PrjClnts.h"

enum class TUpdateOperation { uoApplyUpdates, uoCancelUpdates };
using enum TUpdateOperation;
using TBeforeOperationEvent = std::function<void(TObject* Sender, TUpdateOperation Operation)>;
using TAfterOperationEvent =
    std::function<void(TObject* Sender, TUpdateOperation Operation, bool Fail)>;

class TDiamondButton : public TPrjToolButton {
public:
    ZV_COMPONENT(TDiamondButton, TPrjToolButton)
    ZV_PUBLISHED()
    explicit TDiamondButton(TComponent* AOwner);
    ~TDiamondButton() override;

    static constexpr Integer AnimationTimer = 10;
    static constexpr Integer FailedFrame = 15;

    // The pending flag or the linked data's pending state.
    bool UpdatesPending() const;
    // A change of the flag restarts the animation (frame 1) or stops it, and repaints.
    void SetUpdatesPending(bool Value);
    // Before, the bracketed apply and commit, after (with the bracket's answer); a failure
    // shows the failed image and passes on.
    void ApplyUpdates();
    // Before, the linked data's cancel, after (also when cancelling fails).
    void CancelUpdates();
    void AddDataSet(TDataSet* DataSet);

    bool CheckImageSettings(HIMAGELIST& Images, Integer& Index, Integer& ImageHeight,
                            Integer& ImageWidth) override;
    void HandleTimer(Integer Id) override;
    // With the shared updates menu only: its items for this button's state and handlers.
    void CheckDropDownMenu() override;

    // ---- published properties
    TQueryManager* QueryManager() const { return queryManager_; }
    void SetQueryManager(TQueryManager* Value);
    TLinkedData* LinkedData() const { return linkedData_.get(); }
    Integer UpdatesTimeOut() const { return updatesTimeOut_; }
    void SetUpdatesTimeOut(Integer Value) { updatesTimeOut_ = Value; }
    TNotifyEvent OnCrashSave, OnCrashLoad;
    TBeforeOperationEvent BeforeOperation;
    TAfterOperationEvent AfterOperation;

    Integer Frame() const { return frame_; }
    Integer Ticks() const { return ticks_; }
    // Whether a failed automatic apply waits for the user or a new change.
    bool AutoApplyHeld() const { return autoFailed_; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // The bracketed apply; answers the bracket's answer (false without a manager).
    bool ApplyBracketed();
    void Failed();
    void DataChange(TObject* Sender, TField* Field);
    TQueryManager* queryManager_ = nullptr;
    std::unique_ptr<TLinkedData> linkedData_;
    Integer updatesTimeOut_ = 0;
    Integer frame_ = 0;
    bool pendingFlag_ = false;
    Integer ticks_ = 0;
    bool autoFailed_ = false;
};

class TExplorerButton : public TImageToolButton {
public:
    ZV_COMPONENT(TExplorerButton, TImageToolButton)
    ZV_PUBLISHED()
    explicit TExplorerButton(TComponent* AOwner) : TImageToolButton(AOwner) {}
    ~TExplorerButton() override;

    // The base's, then the linked button's MouseInControl.
    void CheckMouseInControl(bool Value) override;
    // The base's answer; while the mouse is over the button the index is TrackIndex.
    bool CheckImageSettings(HIMAGELIST& Images, Integer& Index, Integer& ImageHeight,
                            Integer& ImageWidth) override;

    TPrjToolButton* LinkedButton() const { return linkedButton_; }
    // The button itself is refused (ignored).
    void SetLinkedButton(TPrjToolButton* Value);
    Integer TrackIndex() const { return trackIndex_; }
    void SetTrackIndex(Integer Value) { trackIndex_ = Value; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TPrjToolButton* linkedButton_ = nullptr;
    Integer trackIndex_ = 0;
};
