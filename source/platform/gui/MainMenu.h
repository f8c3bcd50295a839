// TMainMenu: a form's menu bar, with the platform's lookup of an item by command id, by the
// handle of its submenu, or by shortcut. Handles are those of the menu layer (they fit 32
// bits, so hosts may carry them in an Integer).
#pragma once

#include "platform/gui/Menus.h"

enum class TFindItemKind { fkCommand, fkHandle, fkShortCut };
using enum TFindItemKind;

class TMainMenu : public TMenu {
public:
    ZV_COMPONENT(TMainMenu, TMenu)
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
    // The item (any level) whose command id, submenu handle or shortcut is Value; nil when
    // none. A handle lookup makes the handles of the items it passes.
    TMenuItem* FindItem(UINT Value, TFindItemKind Kind);
    using TMenu::FindItem;
};
