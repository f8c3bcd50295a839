/*
 * Looks items up by command id or shortcut through the base class, and by submenu handle through a
 * depth-first walk that compares only items with children, since others have no submenu.
 */
#include "platform/gui/MainMenu.h"

TMenuItem* TMainMenu::FindItem(UINT Value, TFindItemKind Kind) {
    if (Kind == fkCommand) return TMenu::FindItem(Value, false);
    if (Kind == fkShortCut) return Value ? TMenu::FindItem(Value, true) : nullptr;
    std::function<TMenuItem*(TMenuItem*)> walk = [&](TMenuItem* m) -> TMenuItem* {
        for (int k = 0; k < m->Count(); ++k) {
            TMenuItem* i = m->Items(k);
            if (i->Count() > 0) {
                if (UINT(reinterpret_cast<uintptr_t>(i->Handle())) == Value) return i;
                if (TMenuItem* f = walk(i)) return f;
            }
        }
        return nullptr;
    };
    return walk(Items());
}
