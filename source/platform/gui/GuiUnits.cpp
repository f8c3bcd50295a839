#include "platform/gui/GuiUnits.h"

#include "platform/gui/CanvasControl.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/Printers.h"

namespace {
const TUnitInfo kUnits[] = {
    {"Graphics", &InstallCanvasHooks, nullptr},
    {"ComCtrls", &InitCommonControls, nullptr},
    {"HintWindow", &InstallApplicationHints, nullptr},
    {"Printers", nullptr, &DonePrinter},
};
}  // namespace

TUnitTable GuiPlatformUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
