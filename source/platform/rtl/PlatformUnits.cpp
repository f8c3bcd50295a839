/*
 * Hands out a static table of units whose single entry is System.
 */
#include "platform/rtl/Units.h"

namespace {
const TUnitInfo kUnits[] = {
    {"System", nullptr, nullptr},
};
}  // namespace

TUnitTable PlatformUnits() {
    return {kUnits, sizeof kUnits / sizeof kUnits[0]};
}
