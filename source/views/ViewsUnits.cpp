#include "views/ViewsUnits.h"

#include "views/ClsMasks.h"
#include "views/Design.h"
#include "views/FormatFields.h"

namespace {
// Each unit of the layer adds its row (name, init, done) here.
const TUnitInfo kUnits[] = {
    {"ClsMasks", &ClsMasks_Init, &ClsMasks_Done},
    {"FormatFields", &FormatFields_Init, &FormatFields_Done},
    {"DesignX", nullptr, nullptr},
    {"Design", &Design_Init, &Design_Done},
    {"Uparamsproperty", nullptr, nullptr},
    {"ParamsObjectInspector", nullptr, nullptr},
};
}  // namespace

TUnitTable ViewsUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
