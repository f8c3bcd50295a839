#include "platform/gui/GuiUnits.h"

#include "platform/gui/CanvasControl.h"
#include "platform/gui/Printers.h"

namespace {
const TUnitInfo kUnits[] = {
    {"Graphics", &InstallCanvasHooks, nullptr},
    {"Printers", nullptr, &DonePrinter},
};
}  // namespace

TUnitTable GuiPlatformUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
