/*
 * Converts between the host's registry entry types and variant types, and reads an entry's value
 * as a variant.
 */
#include "modules/ProjectX.h"

Variant RegEntryToVar(IRegistryEntry* Entry) {
    if (!Entry) return Variant();
    Variant v;
    SafeCallCheck(Entry->Get_ValueRaw(&v));
    return v;
}

TVarType EntryTypeToVarType(Integer EntryType) {
    switch (EntryType) {
        case 0:
            return varNull;
        case 1:
            return varInteger;
        case 2:
            return varDouble;
        case 3:
        case 7:
        case 8:
        case 9:
            return varOleStr;
        case 4:
            return varBoolean;
        default:
            return varUnknown;
    }
}

Integer VarTypeToEntryType(TVarType VarType) {
    // The masked value decides, so an integer array, 0x2003, masks to 3 and gives 1. The mapping
    // does not round-trip: varDate gives 2, which EntryTypeToVarType turns into varDouble.
    switch (VarType & varTypeMask) {
        case varEmpty:
        case varNull:
            return 0;
        case varSmallint:
        case varInteger:
            return 1;
        case varSingle:
        case varDouble:
        case varDate:
            return 2;
        case varOleStr:
        case varString:
            return 3;
        case varBoolean:
            return 4;
        default:
            return 5;
    }
}
