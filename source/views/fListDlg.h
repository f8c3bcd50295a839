// The list dialog: one string picked from a list, several ticked, or bit flags set. One
// shared instance (ListDialog) lives as long as the application; its mode, mask and list box
// persist between calls. The form is "ListDialog" (modal scripts answer it by that name).
//
// In cmFlags each item's object holds its check flag (0 or 1); in cmMasks a bit mask: an item
// is ticked when all its bits are in the current mask, and ticking adds them.
#pragma once

#include <initializer_list>
#include <memory>

#include "platform/gui/Forms.h"
#include "platform/gui/ListBoxes.h"
#include "platform/gui/StdCtrls.h"

enum class TCheckListMode { cmSingle, cmItems, cmFlags, cmMasks };
using enum TCheckListMode;

class TListDialog : public TForm {
public:
    ZV_COMPONENT(TListDialog, TForm)
    ZV_PUBLISHED_METHODS()
    explicit TListDialog(TComponent* AOwner);
    ~TListDialog() override;

    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    bool SelectItem(const AnsiString& Caption, TStrings* Items, AnsiString& Item);
    bool SelectList(const AnsiString& Caption, TStrings* Items, TCheckListMode Mode);
    bool SelectMask(const AnsiString& Caption, TStrings* Items, Integer& Mask);
    // Names: one flag per position (empty names hold their bit unused); at most 32.
    bool SelectFlags(const AnsiString& Caption, std::initializer_list<AnsiString> Names,
                     Integer& Flags);
    bool Execute(const AnsiString& Caption);

    TCheckListMode Mode() const { return mode_; }
    void SetCheckMode(TCheckListMode Mode);
    void SetList(TStrings* Items);
    // A copy of the box's items (cmItems: only the ticked ones).
    std::unique_ptr<TStringList> GetList();
    AnsiString GetItem();
    void SetItem(const AnsiString& Text);
    bool GetChecked(int Index);
    void SetChecked(int Index, bool Value);
    void UpdateChecks();
    TCustomListBox* GetListBox();
    Integer CurrentMask() const { return mask_; }

    void BoxDblClick(TObject* Sender);
    void BoxClickCheck(TObject* Sender);

private:
    std::unique_ptr<TStringList> work_;
    Integer mask_ = 0;
    TCustomListBox* box_ = nullptr;
    TCheckListMode mode_ = cmSingle;
};

// The shared dialog, made on first call with the application as owner.
TListDialog* ListDialog();
