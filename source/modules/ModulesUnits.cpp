#include "modules/ModulesUnits.h"

// Each unit of the layer adds its row (name, init, done) here.
namespace {
const TUnitInfo kUnits[] = {
    {"GlobalX", nullptr, nullptr},
    {"uBaseItf", nullptr, nullptr},
    {"uBaseUtils", nullptr, nullptr},
    {"ProjectX", nullptr, nullptr},
};
}  // namespace

TUnitTable ModulesUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
