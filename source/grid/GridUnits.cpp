#include "grid/GridUnits.h"

#include "grid/CoolGrid.h"
#include "grid/GridCustomizer.h"
#include "grid/GridTypedColumns.h"
#include "grid/Wrapers.h"

// Each unit of the layer adds its row (name, init, done) here; the package runs them in
// its unit order.
namespace {
const TUnitInfo kUnits[] = {
    {"CoolGrid", CoolGrid_Init, CoolGrid_Done},
    {"Wrapers", Wrapers_Init, nullptr},
    {"Columns", Columns_Init, Columns_Done},
    {"Customs", Customs_Init, Customs_Done},
};
}  // namespace

TUnitTable GridUnits() {
    return {kUnits, sizeof(kUnits) / sizeof(kUnits[0])};
}
