#include "relation/RelationUnits.h"

#include "relation/Parsers.h"

namespace {
const TUnitInfo kUnits[] = {
    {"Parsers", Parsers_Init, Parsers_Done},
};
}  // namespace

TUnitTable RelationUnits() { return {kUnits, sizeof kUnits / sizeof kUnits[0]}; }
