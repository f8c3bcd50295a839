/*
 * Lists the layer's units with their start-up and shutdown functions in one static table and hands
 * it out through ViewsUnits(); a null pair marks a unit that has no such functions.
 */
#include "views/ViewsUnits.h"

#include "views/ClsMasks.h"
#include "views/Design.h"
#include "views/FormatFields.h"
#include "views/HtmlHelp.h"
#include "views/WinCtrls.h"

namespace {
// Each unit of the layer adds its row (name, init, done) here.
const TUnitInfo kUnits[] = {
    {"ClsMasks", &ClsMasks_Init, &ClsMasks_Done},
    {"FormatFields", &FormatFields_Init, &FormatFields_Done},
    {"DesignX", nullptr, nullptr},
    {"DBList", nullptr, nullptr},
    {"Design", &Design_Init, &Design_Done},
    {"Uparamsproperty", nullptr, nullptr},
    {"ParamsObjectInspector", nullptr, nullptr},
    {"fListDlg", nullptr, nullptr},
    {"Indicators", nullptr, nullptr},
    {"Resources", nullptr, nullptr},
    {"BrxDates", nullptr, nullptr},
    {"SplitPanel", nullptr, nullptr},
    {"WinShell", nullptr, nullptr},
    {"SQLObj", nullptr, nullptr},
    {"WinCtrls", &WinCtrls_Init, &WinCtrls_Done},
    {"HtmlHelp", &HtmlHelp_Init, &HtmlHelp_Done},
    {"HHComp", nullptr, nullptr},
};
}  // namespace

TUnitTable ViewsUnits() {
    // The count is derived from the array, so a new row needs no other change here.
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
