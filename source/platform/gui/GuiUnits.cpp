#include "platform/gui/GuiUnits.h"

#include "platform/gui/CanvasControl.h"

namespace {
const TUnitInfo kUnits[] = {
    {"Graphics", &InstallCanvasHooks, nullptr},
};
}  // namespace

TUnitTable GuiPlatformUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
