#include "relation/RelationUnits.h"

#include "relation/Parsers.h"

namespace {
// uSqlGen and Statics keep no unit state; they are listed so that the package knows them.
const TUnitInfo kUnits[] = {
    {"uSqlGen", nullptr, nullptr},
    {"Parsers", Parsers_Init, Parsers_Done},
    {"Statics", nullptr, nullptr},
};
}  // namespace

TUnitTable RelationUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
