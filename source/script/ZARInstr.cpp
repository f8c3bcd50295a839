// The instruction handlers. Each takes its operands as plain integers and works on the
// processor's data, stack and registers; an error it raises becomes the script error in the
// run loop. The two-operand operators work in place on the destination, so appending to a
// text nobody else holds does not copy it; Int32 and Double operands take a direct path
// whose result is the one the Variant operation gives.
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/rtl/Format.h"
#include "platform/rtl/ResStrings.h"
#include "script/ZARProcs.h"

// The helpers of the run loop's inline paths, compiled into it.
#define ZAR_INLINE __attribute__((always_inline)) inline

namespace {

const Variant kEmpty;

inline const Variant& Read(TProcessor* p, Integer op) {
    const Variant* v = p->Loc(op);
    return v ? *v : kEmpty;
}

// x op y on two Int32 values when the result is an Int32 the Variant operation also gives.
ZAR_INLINE bool IntFast(Integer x, Integer y, TVarOp op, Integer& r) {
    switch (op) {
        case opAdd:
            return !__builtin_add_overflow(x, y, &r);
        case opSubtract:
            return !__builtin_sub_overflow(x, y, &r);
        case opMultiply:
            return !__builtin_mul_overflow(x, y, &r);
        case opIntDivide:
            if (y == 0 || (x == INT_MIN && y == -1)) return false;
            r = x / y;
            return true;
        case opModulus:
            if (y == 0 || y == -1) return false;
            r = x % y;
            return true;
        case opAnd:
            r = x & y;
            return true;
        case opOr:
            r = x | y;
            return true;
        case opXor:
            r = x ^ y;
            return true;
        default:
            return false;
    }
}

inline bool FloatFast(double x, double y, TVarOp op, double& r) {
    switch (op) {
        case opAdd:
            r = x + y;
            break;
        case opSubtract:
            r = x - y;
            break;
        case opMultiply:
            r = x * y;
            break;
        case opDivide:
            if (y == 0) return false;
            r = x / y;
            break;
        default:
            return false;
    }
    return std::isfinite(r);
}

inline bool NumOf(const TVarData& d, double& x) {
    if (d.VType == varDouble)
        x = d.VDouble;
    else if (d.VType == varInteger)
        x = d.VInteger;
    else
        return false;
    return true;
}

// a := a op b for Int32 and Double operands, in place; false when the operands take the
// Variant operation (the result there is the same).
ZAR_INLINE bool ApplyFast(TVarData& x, const TVarData& y, TVarOp op) {
    if (x.VType == varInteger && y.VType == varInteger) {
        Integer r;
        if (IntFast(x.VInteger, y.VInteger, op, r)) {
            x.VInt64 = Int64(uint32_t(r));  // the whole word: a later copy reads it at once
            return true;
        }
        if (op == opDivide && y.VInteger != 0) {
            double q = double(x.VInteger) / double(y.VInteger);
            x.VType = varDouble;
            x.VDouble = q;
            return true;
        }
        // Beyond Int32 the sum, difference or product is an Int64.
        if (op <= opMultiply) {
            Int64 a = x.VInteger, b = y.VInteger;
            x.VType = varInt64;
            x.VInt64 = op == opAdd ? a + b : op == opSubtract ? a - b : a * b;
            return true;
        }
    } else if ((x.VType == varInt64 || x.VType == varInteger) &&
               (y.VType == varInt64 || y.VType == varInteger)) {
        // One Int64 operand: Int64 arithmetic; an overflow raises in the Variant operation.
        Int64 a = x.VType == varInt64 ? x.VInt64 : x.VInteger;
        Int64 b = y.VType == varInt64 ? y.VInt64 : y.VInteger;
        Int64 r;
        bool ok;
        switch (op) {
            case opAdd:
                ok = !__builtin_add_overflow(a, b, &r);
                break;
            case opSubtract:
                ok = !__builtin_sub_overflow(a, b, &r);
                break;
            case opMultiply:
                ok = !__builtin_mul_overflow(a, b, &r);
                break;
            case opAnd:
                r = a & b;
                ok = true;
                break;
            case opOr:
                r = a | b;
                ok = true;
                break;
            case opXor:
                r = a ^ b;
                ok = true;
                break;
            default:
                ok = false;
                break;
        }
        if (!ok) return false;
        x.VType = varInt64;
        x.VInt64 = r;
        return true;
    } else if ((x.VType == varDouble || y.VType == varDouble) && op <= opDivide) {
        double l, r, res;
        if (NumOf(x, l) && NumOf(y, r) && FloatFast(l, r, op, res)) {
            x.VType = varDouble;
            x.VDouble = res;
            return true;
        }
    }
    return false;
}

inline bool ApplyFast(Variant* a, const Variant& bv, TVarOp op) {
    return ApplyFast(a->Data(), bv.Data(), op);
}

// a := a op b in the location of a.
void Apply(TProcessor* p, Integer op1, const Variant* b, TVarOp op) {
    const Variant& bv = b ? *b : kEmpty;
    Variant* a = p->Loc(op1);
    if (a) {
        if (ApplyFast(a, bv, op)) return;
        if (a == b) {
            Variant c(bv);
            VarOp(*a, c, op);
        } else {
            VarOp(*a, bv, op);
        }
        return;
    }
    Variant x;
    VarOp(x, bv, op);
    p->PutData(op1, std::move(x));
}

inline void BinOp(TProcessor* p, Integer op1, Integer op2, TVarOp op) {
    Apply(p, op1, p->Loc(op2), op);
}

inline void ImmOp(TProcessor* p, Integer op1, Integer imm, TVarOp op) {
    Variant b(imm);
    Apply(p, op1, &b, op);
}

inline void SetCondition(TProcessor* p, Integer c) {
    p->Condition = c;
}

void FloatParts(const Variant& a, const Variant& b, double& x, double& ix, double& iy) {
    x = a.AsDouble();
    double y = b.AsDouble();
    ix = std::trunc(x);
    iy = std::trunc(y);
    if (iy == 0) {
        if (ix == 0 || std::isnan(ix)) throw EInvalidOp(SInvalidOp);
        throw EZeroDivide(SZeroDivide);
    }
}

// ---- handlers ---------------------------------------------------------------------------

void CMD_StopProcess(TProcessor* p, Integer, Integer) {
    p->Stop = true;
}
void CMD_NOP(TProcessor*, Integer, Integer) {}
void CMD_InitFrame(TProcessor* p, Integer op1, Integer) {
    p->GetStack()->InitFrame(op1);
}
void CMD_DoneFrame(TProcessor* p, Integer, Integer) {
    p->GetStack()->DoneFrame();
}
void CMD_InitVars(TProcessor* p, Integer op1, Integer op2) {
    p->InitLocalVars(op1, op2);
}
void CMD_DoneVars(TProcessor* p, Integer op1, Integer) {
    p->DoneLocalVars(op1);
}
void CMD_SetObj(TProcessor* p, Integer op1, Integer op2) {
    p->ChangeObj(op1, (op2 & 0xFF) != 0);
}
void CMD_Cast(TProcessor* p, Integer op1, Integer op2) {
    p->PutData(op1, VCast(Read(p, op1), op2));
}

void CMD_SetOrdinalInt(TProcessor* p, Integer op1, Integer op2) {
    Variant* a = p->Loc(op1);
    if (a && a->VType() == varInteger)
        a->Data().VInt64 = Int64(uint32_t(op2));
    else
        p->PutData(op1, Variant(op2));
}

void CMD_SetOrdinalFlt(TProcessor* p, Integer op1, Integer op2) {
    Variant* a = p->Loc(op1);
    if (a && a->VType() == varDouble)
        a->Data().VDouble = op2;
    else
        p->PutData(op1, Variant(double(op2)));
}

void CMD_CmpOrdinalInt(TProcessor* p, Integer op1, Integer op2) {
    const Variant& a = Read(p, op1);
    Integer x = a.VType() == varInteger ? a.Data().VInteger : a.AsInteger();
    SetCondition(p, x < op2 ? -1 : x > op2 ? 1 : 0);
}

void CMD_CmpOrdinalFlt(TProcessor* p, Integer op1, Integer op2) {
    const Variant& a = Read(p, op1);
    double x = a.VType() == varDouble ? a.Data().VDouble : a.AsDouble();
    double y = op2;
    SetCondition(p, x < y ? -1 : x > y ? 1 : 0);
}

void CMD_AddOrdinal(TProcessor* p, Integer op1, Integer op2) {
    ImmOp(p, op1, op2, opAdd);
}
void CMD_SubOrdinal(TProcessor* p, Integer op1, Integer op2) {
    ImmOp(p, op1, op2, opSubtract);
}
void CMD_MulOrdinal(TProcessor* p, Integer op1, Integer op2) {
    ImmOp(p, op1, op2, opMultiply);
}
void CMD_DivOrdinalInt(TProcessor* p, Integer op1, Integer op2) {
    ImmOp(p, op1, op2, opIntDivide);
}
void CMD_DivOrdinalFlt(TProcessor* p, Integer op1, Integer op2) {
    ImmOp(p, op1, op2, opDivide);
}

void CMD_ChGet(TProcessor* p, Integer op1, Integer op2) {
    const Variant& s = Read(p, op1);
    Integer i = Read(p, 5).AsInteger();
    if (s.VType() == varString || s.VType() == varOleStr) {
        AnsiString t = s.AsString();
        p->PutData(op2, Variant(i >= 1 && i <= Integer(t.size()) ? AnsiString(1, t[size_t(i - 1)])
                                                                 : AnsiString()));
        return;
    }
    p->PutData(op2, VarArrayGet(s, {i}));
}

void CMD_ChSet(TProcessor* p, Integer op1, Integer op2) {
    AnsiString t = Read(p, op1).AsString();
    Integer i = Read(p, 6).AsInteger();
    Variant* b = p->Loc(op2);
    if (b && b->VType() == varString) {
        const AnsiString* cur = b->StrPtr();
        Integer len = cur ? Integer(cur->size()) : 0;
        if (i >= 1 && i <= len && !t.empty()) b->UniqueStr()[size_t(i - 1)] = t[0];
        return;
    }
    AnsiString d = (b ? *b : kEmpty).AsString();
    if (i >= 1 && i <= Integer(d.size()) && !t.empty()) {
        d[size_t(i - 1)] = t[0];
        p->PutData(op2, Variant(std::move(d)));
    }
}

void CMD_Move(TProcessor* p, Integer op1, Integer op2) {
    Variant* a = p->Loc(op1);
    Variant* b = p->Loc(op2);
    if (a && b) {
        if (a != b) AssignVar(*b, *a);
        return;
    }
    p->PutData(op2, a ? *a : kEmpty);
}

void CMD_Xcng(TProcessor* p, Integer op1, Integer op2) {
    Variant a = Read(p, op1);
    Variant b = Read(p, op2);
    p->PutData(op1, std::move(b));
    p->PutData(op2, std::move(a));
}

void CMD_Push(TProcessor* p, Integer, Integer) {
    p->GetStack()->GrowStack(1);
}
void CMD_Pop(TProcessor* p, Integer, Integer) {
    p->GetStack()->Pop();
}
void CMD_Shl(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opShiftLeft);
}
void CMD_Shr(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opShiftRight);
}

void PushCopy(TProcessor* p, Integer op) {
    Variant* src = p->Loc(op);
    Variant v = src ? *src : kEmpty;
    Variant* cell = p->GetStack()->Push();
    if (VarBitsOnly(cell->VType()) && VarBitsOnly(v.VType()))
        cell->Data() = v.Data();
    else
        *cell = std::move(v);
}

void CMD_PushVar(TProcessor* p, Integer op1, Integer op2) {
    PushCopy(p, op1);
    if (op2 != -1) PushCopy(p, op2);
}

void CMD_PopVar(TProcessor* p, Integer op1, Integer) {
    Variant v;
    p->GetStack()->Pop(&v);
    p->PutData(op1, std::move(v));
}

void CMD_Cmp(TProcessor* p, Integer op1, Integer op2) {
    SetCondition(p, VCompare(Read(p, op1), Read(p, op2), 1));
}

void CMD_JL(TProcessor* p, Integer op1, Integer) {
    if (p->Condition < 0) p->IJump(op1);
}
void CMD_JG(TProcessor* p, Integer op1, Integer) {
    if (p->Condition > 0) p->IJump(op1);
}
void CMD_JE(TProcessor* p, Integer op1, Integer) {
    if (p->Condition == 0) p->IJump(op1);
}
void CMD_JNE(TProcessor* p, Integer op1, Integer) {
    if (p->Condition != 0) p->IJump(op1);
}
void CMD_Jump(TProcessor* p, Integer op1, Integer) {
    p->IJump(op1);
}

void CMD_Call(TProcessor* p, Integer op1, Integer) {
    TABLStack* st = p->GetStack();
    st->InitFrame(0);
    *st->Push() = Variant(p->GetCodePos());
    p->IJump(op1);
}

void CMD_Return(TProcessor* p, Integer op1, Integer) {
    if (op1 > 0) p->DoneLocalVars(op1);
    p->Return();
    p->GetStack()->DoneFrame();
}

void CMD_Get_Result(TProcessor* p, Integer op1, Integer op2) {
    p->GetResult(op1 & 0xFFFFFF, op2, Integer(uint32_t(op1) >> 24));
}

void CMD_Set_Result(TProcessor* p, Integer op1, Integer op2) {
    p->SetResult(op1 & 0xFFFFFF, op2, Integer(uint32_t(op1) >> 24));
}

void CMD_FlagToVar(TProcessor* p, Integer op1, Integer op2) {
    Integer c = p->Condition;
    bool r = false;
    switch (op2) {
        case 0:
            r = c == 0;
            break;
        case 1:
            r = c != 0;
            break;
        case 2:
            r = c > 0;
            break;
        case 3:
            r = c < 0;
            break;
        case 4:
            r = c >= 0;
            break;
        case 5:
            r = c <= 0;
            break;
        default:
            break;
    }
    CMD_SetOrdinalInt(p, op1, r ? 1 : 0);
}

void CMD_Add(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opAdd);
}
void CMD_Sub(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opSubtract);
}
void CMD_Mul(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opMultiply);
}

void CMD_FracInt(TProcessor* p, Integer op1, Integer op2) {
    Variant q = Read(p, op1);
    VarOp(q, Read(p, op2), opDivide);
    p->PutData(op1, Variant(IR(q)));
}

void CMD_Frac(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opDivide);
}
void CMD_Mod(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opModulus);
}

void CMD_ModFlt(TProcessor* p, Integer op1, Integer op2) {
    double x, ix, iy;
    FloatParts(Read(p, op1), Read(p, op2), x, ix, iy);
    double y = Read(p, op2).AsDouble();
    p->PutData(op1, Variant(x - y * std::trunc(ix / iy)));
}

void CMD_Div(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opIntDivide);
}

void CMD_DivFlt(TProcessor* p, Integer op1, Integer op2) {
    double x, ix, iy;
    FloatParts(Read(p, op1), Read(p, op2), x, ix, iy);
    p->PutData(op1, Variant(std::trunc(ix / iy)));
}

void CMD_And(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opAnd);
}
void CMD_Or(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opOr);
}
void CMD_Xor(TProcessor* p, Integer op1, Integer op2) {
    BinOp(p, op1, op2, opXor);
}

void CMD_Not(TProcessor* p, Integer op1, Integer) {
    Variant a = Read(p, op1);
    VarUnaryOp(a, opNot);
    p->PutData(op1, std::move(a));
}

void CMD_NotLog(TProcessor* p, Integer op1, Integer) {
    const Variant& a = Read(p, op1);
    bool zero =
        a.VType() == varInteger ? a.Data().VInteger == 0 : VarCompare(a, Variant(0), opCmpEQ);
    CMD_SetOrdinalInt(p, op1, zero ? 1 : 0);
}

void CMD_SafeExceptPoint(TProcessor* p, Integer op1, Integer op2) {
    p->NewTryFrame(op1, op2 == 1);
}
void CMD_ExceptionAction(TProcessor* p, Integer op1, Integer op2) {
    p->ExceptionAction(op1, op2);
}

void CMD_TypeOfVariable(TProcessor* p, Integer, Integer op2) {
    p->PutData(0, Variant(Integer(Read(p, op2).VType())));
}

#define ZAR_HANDLERS                                                                             \
    CMD_StopProcess, CMD_NOP, CMD_InitFrame, CMD_DoneFrame, CMD_InitVars, CMD_DoneVars,          \
        CMD_SetObj, CMD_Cast, CMD_SetOrdinalInt, CMD_SetOrdinalFlt, CMD_CmpOrdinalInt,           \
        CMD_CmpOrdinalFlt, CMD_AddOrdinal, CMD_SubOrdinal, CMD_MulOrdinal, CMD_DivOrdinalInt,    \
        CMD_DivOrdinalFlt, CMD_ChGet, CMD_ChSet, CMD_Move, CMD_Xcng, CMD_Push, CMD_Pop, CMD_Shl, \
        CMD_Shr, CMD_PushVar, CMD_PopVar, CMD_Cmp, CMD_JL, CMD_JG, CMD_JE, CMD_JNE, CMD_Jump,    \
        CMD_Call, CMD_Return, CMD_NOP, CMD_Get_Result, CMD_Set_Result, CMD_FlagToVar, CMD_Add,   \
        CMD_Sub, CMD_Mul, CMD_FracInt, CMD_Frac, CMD_Mod, CMD_ModFlt, CMD_Div, CMD_DivFlt,       \
        CMD_And, CMD_Or, CMD_Xor, CMD_Not, CMD_NotLog, CMD_SafeExceptPoint, CMD_ExceptionAction, \
        CMD_NOP, CMD_TypeOfVariable, CMD_NOP

// The handlers as built; the run loop takes its inline paths only for an opcode whose entry
// in Commands is still this one.
const TCommandProc kBuiltin[cmdCount] = {ZAR_HANDLERS};

// ---- inline paths of the run loop -------------------------------------------------------
// Each does what its handler does for the common case (Int32 and Double values, cells that
// hold nothing but their data word) and answers false, having changed nothing, otherwise.

// The type and the data word of a cell that holds nothing else, copied as they were
// written (a copy of the whole record would wait for the narrower stores before it).
ZAR_INLINE void CopyBits(TVarData& d, const TVarData& s) {
    d.VType = s.VType;
    d.VInt64 = s.VInt64;
}

inline bool FastBin(TProcessor* p, Integer op1, Integer op2, TVarOp op) {
    Variant* a = p->Loc(op1);
    const Variant* b = p->Loc(op2);
    return a && b && ApplyFast(a, *b, op);
}

inline bool FastImm(TProcessor* p, Integer op1, Integer imm, TVarOp op) {
    Variant* a = p->Loc(op1);
    Integer r;
    if (!a || a->VType() != varInteger || !IntFast(a->Data().VInteger, imm, op, r)) return false;
    a->Data().VInt64 = Int64(uint32_t(r));
    return true;
}

inline bool FastMove(TProcessor* p, Integer op1, Integer op2) {
    Variant* a = p->Loc(op1);
    Variant* b = p->Loc(op2);
    if (!a || !b || !VarBitsOnly(a->VType()) || !VarBitsOnly(b->VType())) return false;
    CopyBits(b->Data(), a->Data());
    return true;
}

inline bool FastPush(TProcessor* p, TABLStack* st, Integer op1) {
    const Variant* src = p->Loc(op1);
    if (!src || !VarBitsOnly(src->VType()) || st->Top < -1 || st->Top + 2 > st->CellCount)
        return false;
    Variant* cell = st->Cell(st->Top + 1);
    if (!VarBitsOnly(cell->VType())) return false;
    CopyBits(cell->Data(), src->Data());
    ++st->Top;
    return true;
}

ZAR_INLINE bool FastDoneVars(TABLStack* st, Integer n) {
    if (n <= 0) return true;
    Integer newTop = st->Top - n;
    if (newTop < st->Base - 1 || newTop < -1 || st->Top >= st->CellCount) return false;
    for (Integer i = st->Top; i > newTop; --i)
        if (!VarBitsOnly(st->Cell(i)->VType())) return false;
    for (Integer i = st->Top; i > newTop; --i) {
        TVarData& d = st->Cell(i)->Data();
        d.VType = varEmpty;
        d.VInt64 = 0;
    }
    st->Top = newTop;
    return true;
}

// s := s + x through a register R compiles to Move s, R; Add R, x; Move R, s. R and s share
// the text when the Add runs, so appending to it would copy it each time; when they are its
// only two holders and the next instruction is that Move, the text is appended in place:
// both hold the joined text afterwards, as the Move would leave them. False (nothing
// changed) otherwise.
inline bool AppendShared(TProcessor* p, Variant* a, const Variant* b, const Byte* next) {
    if (a->VType() != varString || !b || b->VType() != varString) return false;
    TVarStr* rep = a->Data().VString;
    const TVarStr* add = b->Data().VString;
    if (!rep || !add || rep == add || rep->Refs.load(std::memory_order_acquire) != 2 ||
        next[0] != cmdMove || Commands[cmdMove] != kBuiltin[cmdMove])
        return false;
    Integer from, to;
    std::memcpy(&from, next + 1, 4);
    std::memcpy(&to, next + 5, 4);
    if (p->Loc(from) != a) return false;
    const Variant* s = p->Loc(to);
    if (!s || s == a || s->VType() != varString || s->Data().VString != rep) return false;
    rep->Value += add->Value;
    return true;
}

// b := a for a text a and a b that is a text or holds nothing but its data word: b shares
// a's text, as the Variant assignment makes it.
inline bool MoveText(const Variant& a, Variant& b) {
    if (a.VType() != varString || (b.VType() != varString && !VarBitsOnly(b.VType()))) return false;
    TVarStr* text = a.Data().VString;
    TVarStr::AddRef(text);
    if (b.VType() == varString) TVarStr::Release(b.Data().VString);
    TVarData& d = b.Data();
    d.VType = varString;
    d.VString = text;
    return true;
}

// The value of a text that is an optional minus and one to nine decimal digits (nothing
// else), or empty, as the script's cast of a text to Int32 reads it; false for any other.
inline bool ShortDecimal(const TVarStr* text, Integer& x) {
    x = 0;
    if (!text) return true;
    const AnsiString& t = text->Value;
    size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
    const size_t digits = t.size() - i;
    if (digits < 1 || digits > 9) return false;
    Integer r = 0;
    for (; i < t.size(); ++i) {
        const unsigned d = unsigned(Byte(t[i])) - '0';
        if (d > 9) return false;
        r = r * 10 + Integer(d);
    }
    x = t[0] == '-' ? -r : r;
    return true;
}

// The three-way comparison of CMD_Cmp for two numbers that are Int32, Int64 or Double;
// false for any other pair.
ZAR_INLINE bool FastCmp(const TVarData& x, const TVarData& y, Integer& c) {
    if (x.VType == varInteger && y.VType == varInteger) {
        c = x.VInteger < y.VInteger ? -1 : x.VInteger > y.VInteger ? 1 : 0;
        return true;
    }
    const bool xi = x.VType == varInteger || x.VType == varInt64;
    const bool yi = y.VType == varInteger || y.VType == varInt64;
    if (xi && yi) {
        Int64 a = x.VType == varInt64 ? x.VInt64 : x.VInteger;
        Int64 b = y.VType == varInt64 ? y.VInt64 : y.VInteger;
        c = a < b ? -1 : a > b ? 1 : 0;
        return true;
    }
    if ((x.VType == varDouble || x.VType == varInteger) &&
        (y.VType == varDouble || y.VType == varInteger)) {
        double a = x.VType == varDouble ? x.VDouble : x.VInteger;
        double b = y.VType == varDouble ? y.VDouble : y.VInteger;
        c = a < b ? -1 : b < a ? 1 : 0;
        return true;
    }
    return false;
}

// CMD_FlagToVar's test of the condition.
ZAR_INLINE bool FlagOf(Integer c, Integer kind, bool& r) {
    switch (kind) {
        case 0:
            r = c == 0;
            return true;
        case 1:
            r = c != 0;
            return true;
        case 2:
            r = c > 0;
            return true;
        case 3:
            r = c < 0;
            return true;
        case 4:
            r = c >= 0;
            return true;
        case 5:
            r = c <= 0;
            return true;
        default:
            r = false;
            return true;
    }
}

// CMD_InitVars with a list of types (a one-dimensional array of 16-bit type codes) when
// every new cell holds nothing but its data word: each cell gets its type's zero value, as
// TABLStack::InitVars gives it.
ZAR_INLINE bool FastInitTyped(TABLStack* st, Integer n, const Variant* types) {
    if (!types || n < 1 || (types->VType() & ~varTypeMask) != varArray) return false;
    const TVarArray* a = types->Data().VArray;
    if (!a || a->DimCount != 1 || a->ElementSize != 2 || a->Bounds.size() != 1) return false;
    const Integer count = a->Bounds[0].ElementCount;
    if (count > n || count < 0 || st->Top < -1 || st->Top + n + 1 > st->CellCount) return false;
    const Integer first = st->Top + 1;
    for (Integer i = 0; i < count; ++i)
        if (!VarBitsOnly(st->Cell(first + i)->VType())) return false;
    const uint16_t* vt = static_cast<const uint16_t*>(a->Data);
    for (Integer i = 0; i < count; ++i) {
        TVarData& d = st->Cell(first + i)->Data();
        const Word t = vt[i];
        if (t == varString || t == varOleStr || (t >= varSmallint && t <= varDate) ||
            t == varError || t == varBoolean || (t >= varShortInt && t <= varInt64) ||
            t == varDispatch || t == varUnknown || t == varAny) {
            d.VType = t;
            d.VInt64 = 0;
        } else {
            d.VType = varEmpty;
            d.VInt64 = 0;
        }
    }
    st->Top += n;
    return true;
}

// The frame link cell and the return position, as InitFrame(0) and the push of CMD_Call.
ZAR_INLINE bool FastCall(TABLStack* st, Integer ip) {
    if (st->Top < -1 || st->Top + 3 > st->CellCount) return false;
    Variant* link = st->Cell(st->Top + 1);
    Variant* ret = st->Cell(st->Top + 2);
    if (!VarBitsOnly(link->VType()) || !VarBitsOnly(ret->VType())) return false;
    TVarData& l = link->Data();
    l = TVarData{};
    l.VType = varCurrency;
    l.VLongs[0] = st->Base;
    l.VLongs[1] = st->Top;
    TVarData& r = ret->Data();
    r = TVarData{};
    r.VType = varInteger;
    r.VInteger = ip;
    st->Top += 2;
    st->Base = st->Top;
    return true;
}

// CMD_Return: the locals dropped, the return position popped, the caller's frame back.
ZAR_INLINE bool FastReturn(TABLStack* st, Integer n, Integer& ip) {
    if (st->TraceCount > 0 || st->Top >= st->CellCount) return false;
    Integer newTop = n > 0 ? st->Top - n : st->Top;
    if (newTop < st->Base - 1 || newTop < 0 || st->Base < 1 || st->Base > st->CellCount)
        return false;
    for (Integer i = st->Top; i > newTop; --i)
        if (!VarBitsOnly(st->Cell(i)->VType())) return false;
    const TVarData& r = st->Cell(newTop)->Data();
    const TVarData& l = st->Cell(st->Base - 1)->Data();
    if (r.VType != varInteger || r.VInteger % TInstruction::Size != 0 || l.VType != varCurrency)
        return false;
    ip = r.VInteger;
    for (Integer i = st->Top; i >= newTop; --i) {
        TVarData& d = st->Cell(i)->Data();
        d.VType = varEmpty;
        d.VInt64 = 0;
    }
    st->Base = l.VLongs[0];
    st->Top = l.VLongs[1];
    return true;
}

}  // namespace

TCommandProc Commands[cmdCount] = {ZAR_HANDLERS};
uint32_t CommandsGeneration = 0;

namespace {
// The library is linked, not loaded at run time: its counter sits in the static block.
__attribute__((tls_model("initial-exec"))) thread_local Integer runNesting = 0;
}  // namespace

TRunNesting::TRunNesting() {
    if (runNesting >= ZARMaxRunNesting)
        throw Exception(Format(ZARMsgNestingTooDeep, {ZARMaxRunNesting}));
    ++runNesting;
}

TRunNesting::~TRunNesting() {
    --runNesting;
}

// The run loop over the raw bytes dispatches in place (RunCommand is the same step for
// callers outside): the code cannot change under it, since SetCode is refused while a run or
// a call is active. Jump and call targets were checked on the 13-byte grid when the image
// was loaded. The position lives in a register while inline paths run and is stored before
// any handler. RunLoop leaves its work here when a handler or the host put the position off
// the grid.
void TProcessor::RunRaw() {
    const Byte* code = code_.data();
    const Integer last = CodeSize - TInstruction::Size;
    Integer ip = ip_;
    while (ip >= 0 && ip <= last) {
        const Byte* at = code + ip;
        const Byte c = at[0];
        Integer op1, op2;
        std::memcpy(&op1, at + 1, 4);
        std::memcpy(&op2, at + 5, 4);
        if (Commands[c] == kBuiltin[c]) {
            bool done = false;
            switch (c) {
                case cmdNOP:
                case cmdInterrupt:
                case cmdCheckVarOffset:
                case cmdNOP4:
                    done = true;
                    break;
                case cmdMove:
                    done = FastMove(this, op1, op2);
                    break;
                case cmdAdd:
                    done = FastBin(this, op1, op2, opAdd);
                    if (!done && ip + TInstruction::Size <= last)
                        if (Variant* a = Loc(op1))
                            done = AppendShared(this, a, Loc(op2), at + TInstruction::Size);
                    break;
                case cmdSub:
                    done = FastBin(this, op1, op2, opSubtract);
                    break;
                case cmdMul:
                    done = FastBin(this, op1, op2, opMultiply);
                    break;
                case cmdFrac:
                    done = FastBin(this, op1, op2, opDivide);
                    break;
                case cmdMod:
                    done = FastBin(this, op1, op2, opModulus);
                    break;
                case cmdDiv:
                    done = FastBin(this, op1, op2, opIntDivide);
                    break;
                case cmdAnd:
                    done = FastBin(this, op1, op2, opAnd);
                    break;
                case cmdOr:
                    done = FastBin(this, op1, op2, opOr);
                    break;
                case cmdXor:
                    done = FastBin(this, op1, op2, opXor);
                    break;
                case cmdAddOrdinal:
                    done = FastImm(this, op1, op2, opAdd);
                    break;
                case cmdSubOrdinal:
                    done = FastImm(this, op1, op2, opSubtract);
                    break;
                case cmdMulOrdinal:
                    done = FastImm(this, op1, op2, opMultiply);
                    break;
                case cmdCmpOrdinalInt: {
                    const Variant* a = Loc(op1);
                    if (a && a->VType() == varInteger) {
                        Integer x = a->Data().VInteger;
                        Condition = x < op2 ? -1 : x > op2 ? 1 : 0;
                        done = true;
                    }
                    break;
                }
                case cmdCmpOrdinalFlt: {
                    const Variant* a = Loc(op1);
                    if (a && a->VType() == varDouble) {
                        double x = a->Data().VDouble, y = op2;
                        Condition = x < y ? -1 : x > y ? 1 : 0;
                        done = true;
                    }
                    break;
                }
                case cmdCmp: {
                    const Variant* a = Loc(op1);
                    const Variant* b = Loc(op2);
                    Integer cond;
                    if (a && b && FastCmp(a->Data(), b->Data(), cond)) {
                        Condition = cond;
                        done = true;
                    }
                    break;
                }
                case cmdFlagToVar: {
                    Variant* a = Loc(op1);
                    bool r;
                    if (a && VarBitsOnly(a->VType()) && FlagOf(Condition, op2, r)) {
                        TVarData& d = a->Data();
                        d.VType = varInteger;
                        d.VInt64 = r ? 1 : 0;
                        done = true;
                    }
                    break;
                }
                case cmdJL:
                case cmdJG:
                case cmdJE:
                case cmdJNE:
                case cmdJump: {
                    const bool taken = c == cmdJump || (c == cmdJL && Condition < 0) ||
                                       (c == cmdJG && Condition > 0) ||
                                       (c == cmdJE && Condition == 0) ||
                                       (c == cmdJNE && Condition != 0);
                    if (taken) {
                        // A loop of inline instructions never reaches a handler: a stop
                        // asked from elsewhere is seen on its way back.
                        if (op1 <= ip && Stop.load(std::memory_order_relaxed)) {
                            ip_ = op1;
                            return;
                        }
                        ip = op1 - TInstruction::Size;
                    }
                    done = true;
                    break;
                }
                case cmdPushVar:
                    done = op2 == -1 && stack_ && FastPush(this, stack_, op1);
                    break;
                case cmdDoneVars:
                    done = stack_ && FastDoneVars(stack_, op1);
                    break;
                case cmdInitVars:
                    if (op2 <= 0 && stack_ && op1 >= 0 &&
                        stack_->Top + op1 + 1 <= stack_->CellCount) {
                        stack_->Top += op1;
                        done = true;
                    } else if (op2 > 0 && stack_) {
                        done = FastInitTyped(stack_, op1, Loc(op2));
                    }
                    break;
                case cmdCall:
                    if (stack_ && FastCall(stack_, ip)) {
                        ip = op1 - TInstruction::Size;
                        done = true;
                    }
                    break;
                case cmdRet: {
                    const Integer at = ip;
                    done = stack_ && FastReturn(stack_, op1, ip);
                    // A return that goes back is a way back as a jump is.
                    if (done && ip < at && Stop.load(std::memory_order_relaxed)) {
                        ip_ = ip + TInstruction::Size;
                        return;
                    }
                    break;
                }
                default:
                    break;
            }
            if (done) {
                ip += TInstruction::Size;
                continue;
            }
        }
        ip_ = ip;
        try {
            Commands[c](this, op1, op2);
        } catch (const Exception& e) {
            HandleError(e);
        }
        ip = ip_ + TInstruction::Size;
        if (Stop) break;
    }
    ip_ = ip;
}

// ---- the decoded run loop ---------------------------------------------------------------

namespace {

// The sequences the decoded loop runs as one step.
enum TFusedKind : Byte {
    fkNone = 0,
    fkCmpJump = 64,  // Cmp a, b; Jcc L
    fkCmpImmJump,    // CmpOrdinalInt a, k; Jcc L
    fkImmJump,       // AddOrdinal / SubOrdinal a, k; Jump L
    fkMoveOp,        // Move x, R; Op R, y
    fkOpMove,        // Op R, y; Move R, z
    fkMoveOpMove,    // Move x, R; Op R, y; Move R, z
    fkPushCall,      // PushVar a, -1; Call L
    fkCmpFlagJump,   // Cmp a, b (or CmpOrdinalInt a, k); FlagToVar x, cc; CmpOrdinalInt x, 0; Jcc L
    fkDoneMove,      // DoneVars n; Move a, b
    fkMoveRet,       // Move a, b; Ret n
    fkEnd,           // the entry past the last instruction
    // The arithmetic steps by operation (ArithIndex): the instruction alone and the three
    // sequences above, each compiled for its operation.
    fkArith = 80,
    fkMoveOpBy = fkArith + 9,
    fkOpMoveBy = fkMoveOpBy + 9,
    fkMoveOpMoveBy = fkOpMoveBy + 9,
    fkKinds = fkMoveOpMoveBy + 9,
};

// The operations of the arithmetic steps, in their order.
constexpr Byte kArithCmds[9] = {cmdAdd, cmdSub, cmdMul, cmdFrac, cmdMod,
                                cmdDiv, cmdAnd, cmdOr,  cmdXor};
Integer ArithIndex(Byte c) {
    for (Integer i = 0; i < 9; ++i)
        if (kArithCmds[i] == c) return i;
    return -1;
}

// The conditions under which a conditional jump is taken, as bits by the sign of the
// condition: bit 0 below zero, bit 1 zero, bit 2 above.
Byte TakenMask(Byte jcc) {
    switch (jcc) {
        case cmdJL:
            return 1;
        case cmdJG:
            return 4;
        case cmdJE:
            return 2;
        case cmdJNE:
            return 5;
        default:
            return 7;
    }
}
ZAR_INLINE bool TakenBy(Byte mask, Integer c) {
    return ((mask >> ((c > 0) - (c < 0) + 1)) & 1) != 0;
}

bool IsCondJump(Byte c) {
    return c == cmdJL || c == cmdJG || c == cmdJE || c == cmdJNE;
}

// The two-operand operations with an inline path, and their Variant operation.
bool ArithOf(Byte c, TVarOp& op) {
    switch (c) {
        case cmdAdd:
            op = opAdd;
            return true;
        case cmdSub:
            op = opSubtract;
            return true;
        case cmdMul:
            op = opMultiply;
            return true;
        case cmdFrac:
            op = opDivide;
            return true;
        case cmdMod:
            op = opModulus;
            return true;
        case cmdDiv:
            op = opIntDivide;
            return true;
        case cmdAnd:
            op = opAnd;
            return true;
        case cmdOr:
            op = opOr;
            return true;
        case cmdXor:
            op = opXor;
            return true;
        default:
            return false;
    }
}

}  // namespace

void TProcessor::Decode() {
    const Integer n = CodeSize / TInstruction::Size;
    decoded_.assign(size_t(n) + 1, TDecoded());
    decoded_[size_t(n)].Kind = fkEnd;
    for (Integer i = 0; i < n; ++i) {
        const Byte* at = code_.data() + size_t(i) * TInstruction::Size;
        TDecoded& d = decoded_[size_t(i)];
        d.Cmd = at[0];
        std::memcpy(&d.Op1, at + 1, 4);
        std::memcpy(&d.Op2, at + 5, 4);
        d.Next = i + 1;
        d.Kind = d.Cmd;
        // Jump targets as indexes (checked on the grid when the image was loaded).
        if (d.Cmd == cmdJump || IsCondJump(d.Cmd) || d.Cmd == cmdCall)
            d.X = d.Op1 / TInstruction::Size;
    }
    TVarOp op;
    for (Integer i = 0; i + 1 < n; ++i) {
        TDecoded& d = decoded_[size_t(i)];
        const TDecoded& e = decoded_[size_t(i) + 1];
        const TDecoded* f = i + 2 < n ? &decoded_[size_t(i) + 2] : nullptr;
        const TDecoded* g = i + 3 < n ? &decoded_[size_t(i) + 3] : nullptr;
        if ((d.Cmd == cmdCmp || d.Cmd == cmdCmpOrdinalInt) && e.Cmd == cmdFlagToVar && f &&
            f->Cmd == cmdCmpOrdinalInt && f->Op1 == e.Op1 && f->Op2 == 0 && g &&
            IsCondJump(g->Cmd)) {
            d.Fused = fkCmpFlagJump;
            d.Cmd2 = g->Cmd;
            d.X = e.Op1;
            d.Y = e.Op2;
            d.Next = g->X;
        } else if ((d.Cmd == cmdCmp || d.Cmd == cmdCmpOrdinalInt) && IsCondJump(e.Cmd)) {
            d.Fused = d.Cmd == cmdCmp ? fkCmpJump : fkCmpImmJump;
            d.Cmd2 = e.Cmd;
            d.X = e.X;
            d.Next = i + 2;
        } else if ((d.Cmd == cmdAddOrdinal || d.Cmd == cmdSubOrdinal) && e.Cmd == cmdJump) {
            d.Fused = fkImmJump;
            d.Cmd2 = e.Cmd;
            d.X = e.X;
        } else if (d.Cmd == cmdMove && ArithOf(e.Cmd, op) && e.Op1 == d.Op2) {
            d.Cmd2 = e.Cmd;
            d.X = e.Op2;
            if (f && f->Cmd == cmdMove && f->Op1 == d.Op2) {
                d.Fused = fkMoveOpMove;
                d.Cmd3 = f->Cmd;
                d.Y = f->Op2;
                d.Next = i + 3;
            } else {
                d.Fused = fkMoveOp;
                d.Next = i + 2;
            }
        } else if (ArithOf(d.Cmd, op) && e.Cmd == cmdMove && e.Op1 == d.Op1) {
            d.Fused = fkOpMove;
            d.Cmd2 = e.Cmd;
            d.X = e.Op2;
            d.Next = i + 2;
        } else if (d.Cmd == cmdDoneVars && e.Cmd == cmdMove) {
            d.Fused = fkDoneMove;
            d.X = e.Op1;
            d.Y = e.Op2;
        } else if (d.Cmd == cmdMove && e.Cmd == cmdRet) {
            d.Fused = fkMoveRet;
            d.X = e.Op1;
        } else if (d.Cmd == cmdPushVar && d.Op2 == -1 && e.Cmd == cmdCall) {
            d.Fused = fkPushCall;
            d.Cmd2 = e.Cmd;
            d.X = e.X;
        }
        if (d.Fused) d.Kind = d.Fused;
    }
    for (Integer i = 0; i < n; ++i) {
        TDecoded& d = decoded_[size_t(i)];
        if (IsCondJump(d.Cmd) && !d.Fused) d.Cmd3 = TakenMask(d.Cmd);
        switch (d.Fused) {
            case fkCmpJump:
            case fkCmpImmJump:
            case fkCmpFlagJump:
                d.Cmd3 = TakenMask(d.Cmd2);
                break;
            case fkMoveOp:
                d.Kind = Byte(fkMoveOpBy + ArithIndex(d.Cmd2));
                break;
            case fkMoveOpMove:
                d.Kind = Byte(fkMoveOpMoveBy + ArithIndex(d.Cmd2));
                break;
            case fkOpMove:
                d.Kind = Byte(fkOpMoveBy + ArithIndex(d.Cmd));
                break;
            case fkNone:
                if (ArithIndex(d.Cmd) >= 0) d.Kind = Byte(fkArith + ArithIndex(d.Cmd));
                break;
            default:
                break;
        }
    }
}

// The run loop over the decoded code: the inline paths of RunRaw, and the common sequences
// as one step each; anything else goes to the instruction's handler, with the position
// stored first. An inline path or a sequence that does not apply has changed nothing, and
// the instruction then runs as it would alone. Each step dispatches the next itself, so
// that the processor learns the order of the steps of a loop. The loop runs while every
// handler is the built one (its inline paths do what those handlers do); a change of the
// handlers during the run (CommandsGeneration) hands the rest to RunRaw.
void TProcessor::RunLoop() {
    TRunNesting nesting;
    const Integer last = CodeSize - TInstruction::Size;
    if (Stop && ip_ >= 0 && ip_ <= last) {
        // A stopped run goes on by one instruction.
        RunCommand();
        ip_ += TInstruction::Size;
        return;
    }
    const Integer n = CodeSize / TInstruction::Size;
    if (decoded_.size() != size_t(n) + 1 || Data.size() < size_t(decodedData_) ||
        ip_ % TInstruction::Size != 0 || std::memcmp(Commands, kBuiltin, sizeof Commands) != 0) {
        RunRaw();
        return;
    }
    const uint32_t generation = CommandsGeneration;
    const TDecoded* const dec = decoded_.data();
    Variant* data = Data.data();
    // Data operands were checked against the data count when the code was loaded.
    auto loc = [&](Integer op) -> Variant* {
        if (op >= 0) return data + op;
        return stack_ ? stack_->IndexRef(stack_->Base + (op + StackOperandBias)) : nullptr;
    };
    static const void* const kSteps[] = {
        // the instructions, by opcode
        &&lStop, &&lNop, &&lHandler, &&lHandler, &&lInitVars, &&lDoneVars, &&lHandler, &&lCast,
        &&lHandler, &&lHandler, &&lCmpImm, &&lCmpFlt, &&lImm, &&lImm, &&lImm, &&lHandler,
        &&lHandler, &&lHandler, &&lHandler, &&lMove, &&lHandler, &&lHandler, &&lHandler, &&lHandler,
        &&lHandler, &&lPushVar, &&lPopVar, &&lCmp, &&lJcc, &&lJcc, &&lJcc, &&lJcc, &&lJump, &&lCall,
        &&lRet, &&lNop, &&lHandler, &&lHandler, &&lFlag, &&lArith, &&lArith, &&lArith, &&lHandler,
        &&lArith, &&lArith, &&lHandler, &&lArith, &&lHandler, &&lArith, &&lArith, &&lArith,
        &&lHandler, &&lHandler, &&lHandler, &&lHandler, &&lNop, &&lHandler, &&lNop,
        // 58..63 unused
        &&lHandler, &&lHandler, &&lHandler, &&lHandler, &&lHandler, &&lHandler,
        // the sequences, from fkCmpJump
        &&lCmpJump, &&lCmpImmJump, &&lImmJump, &&lMoveOp, &&lOpMove, &&lMoveOpMove, &&lPushCall,
        &&lCmpFlagJump, &&lDoneMove, &&lMoveRet, &&lEnd,
        // unused up to fkArith
        &&lHandler, &&lHandler, &&lHandler, &&lHandler, &&lHandler,
#define ZAR_BY_OP(step)                                                                         \
    &&step##Add, &&step##Sub, &&step##Mul, &&step##Frac, &&step##Mod, &&step##Div, &&step##And, \
        &&step##Or, &&step##Xor
        ZAR_BY_OP(lArith), ZAR_BY_OP(lMoveOp), ZAR_BY_OP(lOpMove), ZAR_BY_OP(lMoveOpMove)};
#undef ZAR_BY_OP
    static_assert(sizeof kSteps / sizeof kSteps[0] == fkKinds);
    Integer pc = ip_ / TInstruction::Size;
    const TDecoded* d = nullptr;
    TVarOp op = opAdd;
// The step at index to: an index the code was checked to reach (a jump target, the index
// after an instruction), where the entry past the last one ends the loop.
#define ZAR_NEXT(to)           \
    do {                       \
        pc = (to);             \
        d = dec + pc;          \
        goto* kSteps[d->Kind]; \
    } while (0)
// The step at any position (after a handler, a return).
#define ZAR_GO(to)                         \
    do {                                   \
        pc = (to);                         \
        if (pc < 0 || pc >= n) goto lDone; \
        ZAR_NEXT(pc);                      \
    } while (0)
// A taken jump to index t from index at: a stop asked elsewhere is seen on the way back.
#define ZAR_JUMP(t, at)                                            \
    do {                                                           \
        if ((t) <= (at) && Stop.load(std::memory_order_relaxed)) { \
            ip_ = (t)*TInstruction::Size;                          \
            return;                                                \
        }                                                          \
        ZAR_NEXT(t);                                               \
    } while (0)
// A return to index t from index at: a return that goes back is a way back as a jump is.
#define ZAR_RETURN(t, at)                                         \
    do {                                                          \
        const Integer to = (t);                                   \
        if (to <= (at) && Stop.load(std::memory_order_relaxed)) { \
            ip_ = to * TInstruction::Size;                        \
            return;                                               \
        }                                                         \
        ZAR_GO(to);                                               \
    } while (0)
// The instruction alone: its inline path, else its handler.
#define ZAR_ALONE() goto* kSteps[d->Cmd]

    ZAR_GO(pc);

lEnd:
    goto lDone;

lNop:
    ZAR_NEXT(pc + 1);

lStop:
    goto lHandler;

lMove : {
    Variant* a = loc(d->Op1);
    Variant* b = loc(d->Op2);
    if (!a || !b) goto lHandler;
    if (VarBitsOnly(a->VType()) && VarBitsOnly(b->VType())) {
        CopyBits(b->Data(), a->Data());
        ZAR_NEXT(pc + 1);
    }
    if (!MoveText(*a, *b)) goto lHandler;
    ZAR_NEXT(pc + 1);
}

lArith : {
    Variant* a = loc(d->Op1);
    const Variant* b = loc(d->Op2);
    if (!a || !b) goto lHandler;
    ArithOf(d->Cmd, op);
    if (ApplyFast(a->Data(), b->Data(), op)) ZAR_NEXT(pc + 1);
    if (d->Cmd == cmdAdd && pc + 1 < n &&
        AppendShared(this, a, b, code_.data() + size_t(pc + 1) * TInstruction::Size))
        ZAR_NEXT(pc + 1);
    goto lHandler;
}

lImm : {
    Variant* a = loc(d->Op1);
    Integer r;
    op = d->Cmd == cmdAddOrdinal ? opAdd : d->Cmd == cmdSubOrdinal ? opSubtract : opMultiply;
    if (!a || a->VType() != varInteger || !IntFast(a->Data().VInteger, d->Op2, op, r))
        goto lHandler;
    a->Data().VInt64 = Int64(uint32_t(r));
    ZAR_NEXT(pc + 1);
}

lCmpImm : {
    const Variant* a = loc(d->Op1);
    if (!a || a->VType() != varInteger) goto lHandler;
    const Integer x = a->Data().VInteger;
    Condition = x < d->Op2 ? -1 : x > d->Op2 ? 1 : 0;
    ZAR_NEXT(pc + 1);
}

lCmpFlt : {
    const Variant* a = loc(d->Op1);
    if (!a || a->VType() != varDouble) goto lHandler;
    const double x = a->Data().VDouble, y = d->Op2;
    Condition = x < y ? -1 : x > y ? 1 : 0;
    ZAR_NEXT(pc + 1);
}

lCmp : {
    const Variant* a = loc(d->Op1);
    const Variant* b = loc(d->Op2);
    Integer cond;
    if (!a || !b || !FastCmp(a->Data(), b->Data(), cond)) goto lHandler;
    Condition = cond;
    ZAR_NEXT(pc + 1);
}

lFlag : {
    Variant* a = loc(d->Op1);
    bool r;
    if (!a || !VarBitsOnly(a->VType()) || !FlagOf(Condition, d->Op2, r)) goto lHandler;
    TVarData& v = a->Data();
    v.VType = varInteger;
    v.VInt64 = r ? 1 : 0;
    ZAR_NEXT(pc + 1);
}

// An Int32 as Float64, a number already of the type asked, and a text of decimal digits
// as Int32.
lCast : {
    Variant* a = loc(d->Op1);
    if (!a) goto lHandler;
    TVarData& v = a->Data();
    Integer x;
    if (v.VType == varInteger && d->Op2 == varDouble) {
        const double f = v.VInteger;
        v.VType = varDouble;
        v.VDouble = f;
    } else if (v.VType == varString && d->Op2 == varInteger && ShortDecimal(v.VString, x)) {
        TVarStr::Release(v.VString);
        v.VType = varInteger;
        v.VInt64 = Int64(uint32_t(x));
    } else if (!(v.VType == d->Op2 && (v.VType == varInteger || v.VType == varDouble))) {
        goto lHandler;
    }
    ZAR_NEXT(pc + 1);
}

// The top cell into a location, both holding nothing but their data word.
lPopVar : {
    TABLStack* st = stack_;
    if (!st || st->Top < st->Base - 1 || st->Top < 0 || st->Top >= st->CellCount) goto lHandler;
    Variant* cell = st->Cell(st->Top);
    Variant* a = loc(d->Op1);
    if (!a || !VarBitsOnly(cell->VType()) || !VarBitsOnly(a->VType())) goto lHandler;
    TVarData v;
    CopyBits(v, cell->Data());
    cell->Data().VType = varEmpty;
    cell->Data().VInt64 = 0;
    --st->Top;
    CopyBits(a->Data(), v);
    ZAR_NEXT(pc + 1);
}

lJcc:
    if (!TakenBy(d->Cmd3, Condition)) ZAR_NEXT(pc + 1);
    ZAR_JUMP(d->X, pc);

lJump:
    ZAR_JUMP(d->X, pc);

lPushVar : {
    if (d->Op2 != -1 || !stack_) goto lHandler;
    TABLStack* st = stack_;
    const Variant* src = loc(d->Op1);
    if (!src || !VarBitsOnly(src->VType()) || st->Top < -1 || st->Top + 2 > st->CellCount)
        goto lHandler;
    Variant* cell = st->Cell(st->Top + 1);
    if (!VarBitsOnly(cell->VType())) goto lHandler;
    CopyBits(cell->Data(), src->Data());
    ++st->Top;
    ZAR_NEXT(pc + 1);
}

lDoneVars:
    if (!stack_ || !FastDoneVars(stack_, d->Op1)) goto lHandler;
    ZAR_NEXT(pc + 1);

lInitVars:
    if (!stack_) goto lHandler;
    if (d->Op2 <= 0) {
        if (d->Op1 < 0 || stack_->Top + d->Op1 + 1 > stack_->CellCount) goto lHandler;
        stack_->Top += d->Op1;
        ZAR_NEXT(pc + 1);
    }
    if (!FastInitTyped(stack_, d->Op1, loc(d->Op2))) goto lHandler;
    ZAR_NEXT(pc + 1);

lCall:
    if (!stack_ || !FastCall(stack_, pc * TInstruction::Size)) goto lHandler;
    ZAR_NEXT(d->X);

lRet : {
    Integer ip;
    if (!stack_ || !FastReturn(stack_, d->Op1, ip)) goto lHandler;
    ZAR_RETURN(ip / TInstruction::Size + 1, pc);
}

lCmpJump : {
    const Variant* a = loc(d->Op1);
    const Variant* b = loc(d->Op2);
    Integer cond;
    if (!a || !b || !FastCmp(a->Data(), b->Data(), cond)) ZAR_ALONE();
    Condition = cond;
    if (!TakenBy(d->Cmd3, cond)) ZAR_NEXT(pc + 2);
    ZAR_JUMP(d->X, pc + 1);
}

lCmpImmJump : {
    const Variant* a = loc(d->Op1);
    if (!a || a->VType() != varInteger) ZAR_ALONE();
    const Integer x = a->Data().VInteger;
    const Integer cond = x < d->Op2 ? -1 : x > d->Op2 ? 1 : 0;
    Condition = cond;
    if (!TakenBy(d->Cmd3, cond)) ZAR_NEXT(pc + 2);
    ZAR_JUMP(d->X, pc + 1);
}

lImmJump : {
    Variant* a = loc(d->Op1);
    Integer r;
    if (!a || a->VType() != varInteger ||
        !IntFast(a->Data().VInteger, d->Op2, d->Cmd == cmdAddOrdinal ? opAdd : opSubtract, r))
        ZAR_ALONE();
    a->Data().VInt64 = Int64(uint32_t(r));
    ZAR_JUMP(d->X, pc + 1);
}

lMoveOp:
lMoveOpMove : {
    const Variant* x = loc(d->Op1);
    Variant* r = loc(d->Op2);
    const Variant* y = loc(d->X);
    if (!x || !r || !y || !VarBitsOnly(x->VType()) || !VarBitsOnly(r->VType())) ZAR_ALONE();
    ArithOf(d->Cmd2, op);
    // R := x, then R := R op y; y read after the move when it is R.
    TVarData t, u;
    CopyBits(t, x->Data());
    if (y == r) CopyBits(u, x->Data());
    if (!ApplyFast(t, y == r ? u : y->Data(), op)) ZAR_ALONE();
    CopyBits(r->Data(), t);
    if (d->Fused == fkMoveOp) ZAR_NEXT(pc + 2);
    Variant* z = loc(d->Y);
    if (!z || !VarBitsOnly(z->VType())) ZAR_NEXT(pc + 2);  // the move runs alone
    if (z != r) CopyBits(z->Data(), t);
    ZAR_NEXT(pc + 3);
}

lOpMove : {
    Variant* r = loc(d->Op1);
    const Variant* y = loc(d->Op2);
    ArithOf(d->Cmd, op);
    if (!r || !y || !ApplyFast(r->Data(), y->Data(), op)) ZAR_ALONE();
    Variant* z = loc(d->X);
    if (!z || !VarBitsOnly(z->VType()) || !VarBitsOnly(r->VType())) ZAR_NEXT(pc + 1);
    if (z != r) CopyBits(z->Data(), r->Data());
    ZAR_NEXT(pc + 2);
}

lPushCall : {
    TABLStack* st = stack_;
    if (!st) ZAR_ALONE();
    const Variant* src = loc(d->Op1);
    if (!src || !VarBitsOnly(src->VType()) || st->Top < -1 || st->Top + 4 > st->CellCount)
        ZAR_ALONE();
    Variant* cell = st->Cell(st->Top + 1);
    if (!VarBitsOnly(cell->VType())) ZAR_ALONE();
    CopyBits(cell->Data(), src->Data());
    ++st->Top;
    // The call's frame link and return position; cells holding more than their data word
    // send the call through its handler.
    if (!FastCall(st, (pc + 1) * TInstruction::Size)) ZAR_NEXT(pc + 1);
    ZAR_NEXT(d->X);
}

lCmpFlagJump : {
    const Variant* a = loc(d->Op1);
    if (!a) ZAR_ALONE();
    Integer cond;
    if (d->Cmd == cmdCmp) {
        const Variant* b = loc(d->Op2);
        if (!b || !FastCmp(a->Data(), b->Data(), cond)) ZAR_ALONE();
    } else {
        if (a->VType() != varInteger) ZAR_ALONE();
        const Integer x = a->Data().VInteger;
        cond = x < d->Op2 ? -1 : x > d->Op2 ? 1 : 0;
    }
    Variant* f = loc(d->X);
    bool r;
    if (!f || !VarBitsOnly(f->VType()) || !FlagOf(cond, d->Y, r)) ZAR_ALONE();
    // The flag, then its comparison with 0.
    TVarData& v = f->Data();
    v.VType = varInteger;
    v.VInt64 = r ? 1 : 0;
    Condition = r ? 1 : 0;
    if (!TakenBy(d->Cmd3, Condition)) ZAR_NEXT(pc + 4);
    ZAR_JUMP(d->Next, pc + 3);
}

lDoneMove : {
    if (!stack_ || !FastDoneVars(stack_, d->Op1)) ZAR_ALONE();
    Variant* a = loc(d->X);
    Variant* b = loc(d->Y);
    if (!a || !b || !VarBitsOnly(a->VType()) || !VarBitsOnly(b->VType())) ZAR_NEXT(pc + 1);
    CopyBits(b->Data(), a->Data());
    ZAR_NEXT(pc + 2);
}

lMoveRet : {
    Variant* a = loc(d->Op1);
    Variant* b = loc(d->Op2);
    if (!a || !b || !VarBitsOnly(a->VType()) || !VarBitsOnly(b->VType())) ZAR_ALONE();
    CopyBits(b->Data(), a->Data());
    Integer ip;
    if (!stack_ || !FastReturn(stack_, d->X, ip)) ZAR_NEXT(pc + 1);
    ZAR_RETURN(ip / TInstruction::Size + 1, pc + 1);
}

// The arithmetic steps of one operation.
#define ZAR_ARITH_STEPS(name, cmd, vop)                                                          \
    lArith##name : {                                                                             \
        Variant* a = loc(d->Op1);                                                                \
        const Variant* b = loc(d->Op2);                                                          \
        if (!a || !b) goto lHandler;                                                             \
        if (ApplyFast(a->Data(), b->Data(), vop)) ZAR_NEXT(pc + 1);                              \
        if (cmd == cmdAdd && pc + 1 < n &&                                                       \
            AppendShared(this, a, b, code_.data() + size_t(pc + 1) * TInstruction::Size))        \
            ZAR_NEXT(pc + 1);                                                                    \
        goto lHandler;                                                                           \
    }                                                                                            \
    lMoveOp##name : lMoveOpMove##name : {                                                        \
        const Variant* x = loc(d->Op1);                                                          \
        Variant* r = loc(d->Op2);                                                                \
        const Variant* y = loc(d->X);                                                            \
        if (!x || !r || !y || !VarBitsOnly(x->VType()) || !VarBitsOnly(r->VType())) ZAR_ALONE(); \
        /* R := x, then R := R op y; y read after the move when it is R. */                      \
        TVarData t, u;                                                                           \
        CopyBits(t, x->Data());                                                                  \
        if (y == r) CopyBits(u, x->Data());                                                      \
        if (!ApplyFast(t, y == r ? u : y->Data(), vop)) ZAR_ALONE();                             \
        CopyBits(r->Data(), t);                                                                  \
        if (d->Fused == fkMoveOp) ZAR_NEXT(pc + 2);                                              \
        Variant* z = loc(d->Y);                                                                  \
        if (!z || !VarBitsOnly(z->VType())) ZAR_NEXT(pc + 2); /* the move runs alone */          \
        if (z != r) CopyBits(z->Data(), t);                                                      \
        ZAR_NEXT(pc + 3);                                                                        \
    }                                                                                            \
    lOpMove##name : {                                                                            \
        Variant* r = loc(d->Op1);                                                                \
        const Variant* y = loc(d->Op2);                                                          \
        if (!r || !y || !ApplyFast(r->Data(), y->Data(), vop)) ZAR_ALONE();                      \
        Variant* z = loc(d->X);                                                                  \
        if (!z || !VarBitsOnly(z->VType()) || !VarBitsOnly(r->VType())) ZAR_NEXT(pc + 1);        \
        if (z != r) CopyBits(z->Data(), r->Data());                                              \
        ZAR_NEXT(pc + 2);                                                                        \
    }
    ZAR_ARITH_STEPS(Add, cmdAdd, opAdd)
    ZAR_ARITH_STEPS(Sub, cmdSub, opSubtract)
    ZAR_ARITH_STEPS(Mul, cmdMul, opMultiply)
    ZAR_ARITH_STEPS(Frac, cmdFrac, opDivide)
    ZAR_ARITH_STEPS(Mod, cmdMod, opModulus)
    ZAR_ARITH_STEPS(Div, cmdDiv, opIntDivide)
    ZAR_ARITH_STEPS(And, cmdAnd, opAnd)
    ZAR_ARITH_STEPS(Or, cmdOr, opOr)
    ZAR_ARITH_STEPS(Xor, cmdXor, opXor)
#undef ZAR_ARITH_STEPS

lHandler:
    ip_ = pc * TInstruction::Size;
    try {
        Commands[d->Cmd](this, d->Op1, d->Op2);
    } catch (const Exception& e) {
        HandleError(e);
    }
    if (Stop) {
        ip_ += TInstruction::Size;
        return;
    }
    data = Data.data();
    if (Data.size() < size_t(decodedData_) || ip_ % TInstruction::Size != 0 ||
        CommandsGeneration != generation) {
        ip_ += TInstruction::Size;
        RunRaw();
        return;
    }
    ZAR_GO(ip_ / TInstruction::Size + 1);

lDone:
    ip_ = pc * TInstruction::Size;
#undef ZAR_NEXT
#undef ZAR_GO
#undef ZAR_RETURN
#undef ZAR_JUMP
#undef ZAR_ALONE
}
