#include "relation/RelationUnits.h"

namespace {
// uSqlGen keeps no unit state; it is listed so that the package knows the unit.
const TUnitInfo kUnits[] = {
    {"uSqlGen", nullptr, nullptr},
};
}  // namespace

TUnitTable RelationUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
