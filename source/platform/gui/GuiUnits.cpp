/*
 * Hands the platform a table pairing each GUI unit's name with the routines that start and stop
 * it; a null routine means nothing is done at that end, so Printers is only cleaned up.
 */
#include "platform/gui/GuiUnits.h"

#include "platform/classes/IntConsts.h"
#include "platform/gui/CanvasControl.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/Printers.h"

namespace {
void GraphicsInit() {
    InstallCanvasHooks();
    RegisterIntegerConsts("TColor", &IdentToColor, &ColorToIdent);
}
void GraphicsDone() {
    UnRegisterIntegerConsts("TColor");
}

const TUnitInfo kUnits[] = {
    {"Graphics", &GraphicsInit, &GraphicsDone},
    {"ComCtrls", &InitCommonControls, nullptr},
    {"HintWindow", &InstallApplicationHints, nullptr},
    {"Printers", nullptr, &DonePrinter},
};
}  // namespace

TUnitTable GuiPlatformUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
