#include "relation/RelationUnits.h"

#include "relation/Parsers.h"
#include "relation/Statics.h"

namespace {
// uSqlGen keeps no unit state; it is listed so that the package knows it. Statics registers
// the adapter of its dataset class and reads its statistics flag.
const TUnitInfo kUnits[] = {
    {"uSqlGen", nullptr, nullptr},
    {"Parsers", Parsers_Init, Parsers_Done},
    {"Statics", Statics_Init, Statics_Done},
};
}  // namespace

TUnitTable RelationUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
