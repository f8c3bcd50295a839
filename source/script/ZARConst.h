// ZARConst: the instruction record, the opcodes and their mnemonics.
//
// TInstruction, 13 bytes, packed little-endian, back to back in the code area:
//   offset 0  Cmd   uint8   opcode 0..57
//   offset 1  Op1   int32   first operand
//   offset 5  Op2   int32   second operand
//   offset 9  Line  int32   0-based source line
// A code position is the byte offset of an instruction from the start of the code.
#pragma once

#include <cstring>

#include "platform/rtl/Types.h"

struct TInstruction {
    Byte Cmd = 0;
    Integer Op1 = 0;
    Integer Op2 = 0;
    Integer Line = 0;

    static constexpr Integer Size = 13;
    static TInstruction Read(const Byte* p) {
        TInstruction i;
        i.Cmd = p[0];
        std::memcpy(&i.Op1, p + 1, 4);
        std::memcpy(&i.Op2, p + 5, 4);
        std::memcpy(&i.Line, p + 9, 4);
        return i;
    }
    void Write(Byte* p) const {
        p[0] = Cmd;
        std::memcpy(p + 1, &Op1, 4);
        std::memcpy(p + 5, &Op2, 4);
        std::memcpy(p + 9, &Line, 4);
    }
};

enum : Byte {
    cmdStopProcess = 0,
    cmdNOP,
    cmdInitFrame,
    cmdDoneFrame,
    cmdInitVars,
    cmdDoneVars,
    cmdSetObj,
    cmdCast,
    cmdSetOrdinalInt,
    cmdSetOrdinalFlt,
    cmdCmpOrdinalInt,
    cmdCmpOrdinalFlt,
    cmdAddOrdinal,
    cmdSubOrdinal,
    cmdMulOrdinal,
    cmdDivOrdinalInt,
    cmdDivOrdinalFlt,
    cmdChGet,
    cmdChSet,
    cmdMove,
    cmdXcng,
    cmdPush,
    cmdPop,
    cmdShl,
    cmdShr,
    cmdPushVar,
    cmdPopVar,
    cmdCmp,
    cmdJL,
    cmdJG,
    cmdJE,
    cmdJNE,
    cmdJump,
    cmdCall,
    cmdRet,
    cmdInterrupt,
    cmdGet_Result,
    cmdSet_Result,
    cmdFlagToVar,
    cmdAdd,
    cmdSub,
    cmdMul,
    cmdFracInt,
    cmdFrac,
    cmdMod,
    cmdModFlt,
    cmdDiv,
    cmdDivFlt,
    cmdAnd,
    cmdOr,
    cmdXor,
    cmdNot,
    cmdNotLog,
    cmdTry,
    cmdExceptionAction,
    cmdCheckVarOffset,
    cmdTypeOfVariable,
    cmdNOP4,
    cmdCount  // 58
};

// The mnemonics, by opcode.
extern const char* const CommandNames[cmdCount];

// A stack-cell operand: cell offset o of the current frame is written o - StackOperandBias.
constexpr Integer StackOperandBias = 1000000;
