#include "relation/RelationUnits.h"

#include "relation/Parsers.h"

namespace {
// uSqlGen keeps no unit state; it is listed so that the package knows the unit.
const TUnitInfo kUnits[] = {
    {"uSqlGen", nullptr, nullptr},
    {"Parsers", Parsers_Init, Parsers_Done},
};
}  // namespace

TUnitTable RelationUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
