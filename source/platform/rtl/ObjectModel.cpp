/*
 * Supplies the root class record of TObject and the parent walk behind inheritance tests, which
 * compares records by address.
 */
#include "platform/rtl/ObjectModel.h"

TClass TObject::StaticClass() {
    static const TClassInfo info{"TObject", nullptr, nullptr};
    return &info;
}

bool ClassInheritsFrom(TClass c, TClass p) {
    for (; c; c = c->Parent)
        if (c == p) return true;
    return false;
}

int32_t TObject::SafeCallException(const TObject*) {
    return int32_t(0x8000FFFFu);
}  // E_UNEXPECTED
