// The property grid's row collection replaced by a fresh one of the grid's own row class.
#include "views/Design.h"

void TObjectInspector::ReplaceProperties() {
    TProperties* own = CreateProperties();
    delete properties_;
    properties_ = own;
}
