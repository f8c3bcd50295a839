/*
 * Lists the units of this layer in one constant table and hands it out as a pointer with a row
 * count. Four rows name an init routine; a null stands where a unit has nothing to run.
 */
#include "modules/ModulesUnits.h"

#include "modules/ax_Base.h"
#include "modules/ax_ModalTemplate.h"
#include "modules/dmSrvReportTemplate.h"
#include "modules/uBaseComObj.h"

// Each unit of the layer adds its row (name, init, done) here.
namespace {
const TUnitInfo kUnits[] = {
    {"GlobalX", nullptr, nullptr},
    {"uBaseItf", nullptr, nullptr},
    {"uBaseUtils", nullptr, nullptr},
    {"ProjectX", nullptr, nullptr},
    {"uBaseComObj", &uBaseComObj_Init, nullptr},
    {"uTypeLibPlug", nullptr, nullptr},
    {"ax_Base", &ax_Base_Init, nullptr},
    {"AxAccessObj", nullptr, nullptr},
    {"ax_BaseTemplate", nullptr, nullptr},
    {"ax_BaseTemplateDB", nullptr, nullptr},
    {"ax_ModalBase", nullptr, nullptr},
    {"AxControl", nullptr, nullptr},
    {"ax_ModalTemplate", &ax_ModalTemplate_Init, nullptr},
    {"ax_ModalAggr", nullptr, nullptr},
    {"ax_ModalTemplateDB", nullptr, nullptr},
    {"dmServReport", nullptr, nullptr},
    {"dmSrvReportTemplate", &dmSrvReportTemplate_Init, nullptr},
    {"dmSrvReportTemplateDB", nullptr, nullptr},
    {"Wrappers", nullptr, nullptr},
    {"PrjClnts", nullptr, nullptr},
    {"PrjCtrls", nullptr, nullptr},
    {"ToolBtn", nullptr, nullptr},
};
}  // namespace

TUnitTable ModulesUnits() {
    // The count is derived from the array, so a new row needs no change here. The array has static
    // storage, which keeps the returned pointer valid.
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
