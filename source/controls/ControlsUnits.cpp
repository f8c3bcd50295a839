/*
 * Lists the start and end routines of the controls layer in one static table and hands it out as a
 * pointer with a count. A null entry means that the unit has no such step: fInputStr has only an
 * end routine, and Maps has neither. Whoever runs the table must test for null before each call.
 */
#include "controls/ControlsUnits.h"

#include "controls/Blocks.h"
#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "controls/Calctext.h"
#include "controls/DBTools.h"
#include "controls/ExtMenu.h"
#include "controls/ExtPrint.h"
#include "controls/fInputStr.h"
#include "controls/fTxtEntr.h"
#include "controls/uFindTxt.h"
#include "controls/zvGraph.h"

// Each unit of the layer adds its row (name, init, done) here; the package runs them in
// its unit order.
namespace {
const TUnitInfo kUnits[] = {
    {"Calctext", Calctext_Init, Calctext_Done},
    {"zvGraph", zvGraph_Init, zvGraph_Done},
    {"ExtMenu", ExtMenu_Init, ExtMenu_Done},
    {"BtnEdit", BtnEdit_Init, BtnEdit_Done},
    {"Elements", nullptr, nullptr},
    {"Maps", nullptr, nullptr},
    {"ExtPrint", &ExtPrint_Init, &ExtPrint_Done},
    {"fInputStr", nullptr, fInputStr_Done},
    {"uFindTxt", nullptr, uFindTxt_Done},
    {"fTxtEntr", nullptr, fTxtEntr_Done},
    {"DirDialog", nullptr, nullptr},
    {"fCalc", nullptr, nullptr},
    {"BrxCtrls", BrxCtrls_Init, BrxCtrls_Done},
    {"Blocks", Blocks_Init, Blocks_Done},
    {"fCalend", nullptr, nullptr},
    {"ToolTipManager", nullptr, nullptr},
    {"RussDlg", nullptr, nullptr},
    {"DBTools", DBTools_Init, DBTools_Done},
};
}  // namespace

TUnitTable ControlsUnits() {
    // The count is computed from the array, so a new row needs no other change here.
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
