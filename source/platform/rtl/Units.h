// Unit initialization and finalization.
//
// Each layer lists its units (name, init, done) in one table, exposed through a function
// named <Layer>Units. The package's Initialize runs every unit's init once, in the fixed unit
// order of the package, and Finalize runs the done procedures in reverse. No unit relies on
// C++ static constructors for state that another unit reads.
#pragma once

#include <cstddef>

struct TUnitInfo {
    const char* Name;
    void (*Init)();  // may be nullptr
    void (*Done)();  // may be nullptr
};

struct TUnitTable {
    const TUnitInfo* Units;
    size_t Count;
};

// The platform layer's own units; they run before every unit of the library.
TUnitTable PlatformUnits();
