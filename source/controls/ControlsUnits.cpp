#include "controls/ControlsUnits.h"

#include "controls/BrxCtrls.h"
#include "controls/fInputStr.h"

namespace {
const TUnitInfo kUnits[] = {
    {"fInputStr", nullptr, fInputStr_Done},
    {"DirDialog", nullptr, nullptr},
    {"BrxCtrls", BrxCtrls_Init, BrxCtrls_Done},
    {"ToolTipManager", nullptr, nullptr},
    {"RussDlg", nullptr, nullptr},
};
}  // namespace

// Each unit of the layer adds its row (name, init, done) here.
TUnitTable ControlsUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
