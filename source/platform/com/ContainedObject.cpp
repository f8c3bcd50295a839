/*
 * Holds the controller uncounted; the base GetInterface refuses every interface and nulls the
 * output.
 */
#include "platform/com/ContainedObject.h"

#include <cassert>

TContainedObject::TContainedObject(IUnknown* controller) : controller_(controller) {
    assert(controller);
}

bool TContainedObject::GetInterface(const TIID&, void** Obj) {
    if (Obj) *Obj = nullptr;
    return false;
}
