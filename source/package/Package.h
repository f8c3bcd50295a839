// The package entry points.
//
// Initialize runs the unit initializations of every layer once, in the package's unit
// order (the platform's own units first); Finalize runs the finalizations in reverse. A
// second Initialize without Finalize does nothing. Both run on the loading thread.
#pragma once

#include <string>
#include <vector>

extern "C" {
void Initialize();
void Finalize();
}

// The names of the units initialized so far, in the order they ran.
std::vector<std::string> InitializedUnits();
// The package's fixed unit order (every name a layer may list).
const std::vector<std::string>& PackageUnitOrder();
