/*
 * Gives each script opcode its text name, indexed by opcode number.
 */
#include "script/ZARConst.h"

// Entries must follow the opcode enum's order: index 19, cmdMove, gives "Move"; a dropped entry
// would shift the later names and leave the last pointer null.
const char* const CommandNames[cmdCount] = {
    "StopProcess", "NOP", "InitFrame", "DoneFrame", "InitVars", "DoneVars", "SetObj", "Cast",
    "SetOrdinalInt", "SetOrdinalFlt", "CmpOrdinalInt", "CmpOrdinalFlt", "AddOrdinal",
    "SubOrdinal", "MulOrdinal", "DivOrdinalInt", "DivOrdinalFlt", "ChGet", "ChSet", "Move",
    "Xcng", "Push", "Pop", "Shl", "Shr", "PushVar", "PopVar", "Cmp", "JL", "JG", "JE", "JNE",
    "Jump", "Call", "Ret", "Interrupt", "Get_Result", "Set_Result", "FlagToVar", "Add", "Sub",
    "Mul", "FracInt", "Frac", "Mod", "ModFlt", "Div", "DivFlt", "And", "Or", "Xor", "Not",
    "NotLog", "Try", "ExceptionAction", "CheckVarOffset", "TypeOfVariable", "NOP4",
};
