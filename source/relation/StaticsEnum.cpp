// Statics: row enumerators over the data list that also see the record being edited,
// value lists and mass assignment, the field aliases, provider support and the adapter.
#include "relation/Statics.h"

void TStaticSet::SetFieldAliases(const TStrings* Value) {
    if (Value)
        FieldAliases_->Assign(Value);
    else
        FieldAliases_->Clear();
}
