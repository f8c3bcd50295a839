// TABLCompiler: expressions, operators and their type rules, casts, argument lists, and the
// binding of names and identifier chains.
#include <algorithm>
#include <bit>
#include <iterator>

#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "script/ZARTools.h"

namespace zt = zartools;

namespace {

bool IsText(Integer t) {
    return t == varOleStr || t == varString;
}
// Type 0 counts as an object type, so a chain can go on after a value whose type is open.
// CompileIdentifier then still asks for LateBinding when the script type number is 0 as well.
bool IsObjectType(Integer t) {
    return t == 0 || t == varDispatch || t == varUnknown || t == varAny;
}

// The value class of a Variant type for the unsafe-cast warning: 0 none, 1 integer, 2 float,
// 3 text, 4 object.
Integer CastClass(Integer t) {
    switch (t) {
        case 2:
        case 3:
        case 11:
        case 17:
            return 1;
        case 4:
        case 5:
        case 6:
        case 7:
            return 2;
        case 8:
        case 256:
            return 3;
        case 9:
        case 13:
        case 257:
            return 4;
        default:
            return 0;
    }
}
const char* ClassWord(Integer c) {
    switch (c) {
        case 1:
            return ZARCastClassInteger;
        case 2:
            return ZARCastClassFloat;
        case 3:
            return ZARCastClassText;
        default:
            return ZARCastClassObject;
    }
}

// The pool slot of the constant serves directly as the operand's address. voReadOnly is more than
// a label: PopVars uses it to avoid writing back into the pool, and CompileIdentifier uses it to
// recognise a parameter that has a default.
TVariable ConstOperand(Integer slot, Integer varType) {
    TVariable v;
    v.Addr = slot;
    v.VarType = varType;
    v.TypeId = zarcommon::Vt2At(varType);
    v.Options = {voReadOnly};
    return v;
}

// AnsiSameText, with a quick answer for texts that cannot match: texts the same without case
// have the same length and the same bytes after AnsiUpperMap.
bool SameWord(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AnsiUpperMap[Byte(a[i])] != AnsiUpperMap[Byte(b[i])]) return false;
    return AnsiSameText(a, b);
}

// Decides whether an argument gets its value back after a call. Temporaries, constants, stubs and
// set literals have no variable behind them, so PopVars drops their values from the stack instead.
bool IsPlainVar(const TVariable& v) {
    return !v.Options.Contains(voTemp) && !v.Options.Contains(voReadOnly) &&
           !v.Options.Contains(voStub) && v.Params == nullptr;
}
}  // namespace

// Inverts the parser's answer. The callers in this file ignore the result and look at
// parser_->Current afterwards, so a reference taken to Current shows the new lexeme once this has
// run.
bool TABLCompiler::Next() {
    return !parser_->NextLexeme();
}

bool TABLCompiler::IsIdentLexeme() const {
    return parser_->Current.Kind == lkSymbol || parser_->Current.Kind == lkReturn;
}

bool TABLCompiler::IsOperatorLexeme(const TLexeme& l, Integer& op) const {
    // Operators written as words can arrive as lkSymbol, so both kinds are looked up. When nothing
    // matches, op keeps whatever it held, and callers may read it only after a true result.
    if (l.Kind != lkOperator && l.Kind != lkSymbol) return false;
    const TABLTokens& t = CurrentTokens();
    // The index is rebuilt only when the token table changes. Operation i owns bit i of a 32-bit
    // mask filed under its upper-cased first byte, so ZAROperationCount must not exceed 32.
    if (opTokens_ != &t) {
        std::fill(std::begin(opByFirst_), std::end(opByFirst_), 0u);
        opEmpty_ = 0;
        for (Integer i = 0; i < ZAROperationCount; ++i) {
            const AnsiString& text = t.Operations[i].Text;
            if (text.empty())
                opEmpty_ |= 1u << i;
            else
                opByFirst_[AnsiUpperMap[Byte(text[0])]] |= 1u << i;
        }
        opTokens_ = &t;
    }
    // Only the operations whose first character can match are compared, in table order.
    uint32_t candidates = l.Text.empty() ? opEmpty_ : opByFirst_[AnsiUpperMap[Byte(l.Text[0])]];
    // Clearing the lowest set bit visits the candidates from low to high: a mask of 0x88 gives
    // operation 3, then 0x80 gives operation 7, then the loop ends. If two operations share a
    // text, the lower index wins.
    for (; candidates != 0; candidates &= candidates - 1) {
        const Integer i = std::countr_zero(candidates);
        const AnsiString& text = t.Operations[i].Text;
        // Operators of kind lkOperator must match exactly, while words match without regard to
        // case.
        if (l.Kind == lkOperator ? text == l.Text : SameWord(text, l.Text)) {
            op = i;
            return true;
        }
    }
    return false;
}

// ---- casts and moves ----------------------------------------------------------------------

void TABLCompiler::CheckCast(Integer target, Integer source) {
    // This only warns and does not stop the cast. Type 5 to type 3 warns, since a float may lose
    // its fraction, but 3 to 5 and a number to text stay silent. A type that CastClass does not
    // list gives class 0 and is not checked.
    Integer s = CastClass(source), t = CastClass(target);
    if (s == 0 || t == 0 || s == t) return;
    if ((s == 1 || s == 2) && t == 3) return;
    if (s == 1 && t == 2) return;
    Warning(Format(_WarnUnsafeCast, {AnsiString(ClassWord(s)), AnsiString(ClassWord(t))}));
}

void TABLCompiler::CastVar(TVariable& v, Integer varType, TCastOptions options) {
    (void)options;
    if (v.VarType == varType) return;
    CheckCast(varType, v.VarType);
    // These targets need no conversion code, and the operand keeps its own VarType. A caller must
    // therefore not assume that v.VarType equals varType after the call.
    if (varType == 0 || varType == 1 || varType == 12 || (varType == 13 && v.VarType == 9)) return;
    // Only a temporary is cast in place: a variable or a pool constant (shared by every
    // use of that value) is copied first.
    ForceTempVar(v);
    code_.WriteCast(v.Addr, varType);
    // The script type is reset along with the Variant type. A caller that casts to a particular
    // object type has to set TypeId again after this, as CompileIdentifier does for type casts.
    v.VarType = varType;
    v.TypeId = zarcommon::Vt2At(varType);
}

// The value is moved first and cast in its destination, so the source keeps its value and type. A
// destination of type 0 takes the value as it is. noWarning silences the check only; the cast is
// still written.
void TABLCompiler::MoveVar(const TVariable& source, const TVariable& dest, bool noWarning) {
    code_.WriteVarCommand(cmdMove, source.Addr, dest.Addr);
    if (dest.VarType == source.VarType || dest.VarType == 0) return;
    if (!noWarning) CheckCast(dest.VarType, source.VarType);
    Integer t = dest.VarType;
    if (t == 1 || t == 12 || (t == 13 && source.VarType == 9)) return;
    code_.WriteCast(dest.Addr, t);
}

// ---- expressions --------------------------------------------------------------------------

bool TABLCompiler::CompileExpression(TLexemes stop, TVariable& dest) {
    TVariable r = StubVar();
    if (!ProcessExpression(stop, -1, r)) {
        DoneVar(r);
        return false;
    }
    // A stub as destination means the caller has no place of its own: it receives the operand
    // itself and has to release it. With a real destination the value is moved and cast there, and
    // the intermediate operand is released here.
    if (dest.Options.Contains(voStub)) {
        dest = r;
        return true;
    }
    MoveVar(r, dest);
    DoneVar(r);
    return true;
}

// Compiles operators by priority. The loop takes operators that bind tighter than minPriority, and
// the right side is compiled with the operator's own priority as its limit. If "*" ranks above
// "+", then in a + b * c the nested call takes b * c. In a - b - c the nested call stops at the
// second "-", whose priority is equal, so the result is (a - b) - c. The stop lexeme is left for
// the caller to read.
bool TABLCompiler::ProcessExpression(TLexemes stop, Integer minPriority, TVariable& out) {
    if (!EnterNesting()) return false;
    // Gives the nesting level back on each of the returns below. It is set up only after
    // EnterNesting has succeeded, so a refused entry is not counted down.
    struct TLeave {
        TABLCompiler* c;
        ~TLeave() { c->LeaveNesting(); }
    } leave{this};
    const TABLTokens& t = CurrentTokens();
    bool wasConst = false;
    if (!ProcessUnary(stop, out, wasConst)) {
        if (minPriority < 0 && !out.Options.Contains(voStub)) DoneVar(out);
        return false;
    }
    for (;;) {
        if (parser_->IsEnd(stop)) break;
        const TLexeme& c = parser_->Current;
        Integer op = -1;
        bool implied = false;
        if (!IsOperatorLexeme(c, op)) {
            // A missing operator is read as addition, with a warning, in two cases: a literal
            // after an operand that is not constant, as in x 'a', and a named constant after a
            // literal or a closing bracket, as in 'a' C. Two literals side by side, 'a' 'b', are
            // an error.
            bool curConst = c.Kind == lkNumber || c.Kind == lkString;
            bool namedConst = false;
            if (c.Kind == lkSymbol && wasConst) {
                TABLVarRec* r = symbols_.FindBy(scope_, c.Text);
                namedConst = r && r->Kind == 1;
            }
            if ((curConst && !wasConst) || namedConst) {
                Warning(_SOperationExpected);
                op = zt::opAdd;
                implied = true;
            } else {
                RaiseError(_SOperationExpected);
                return false;
            }
        } else if (!t.Operations[op].Binary) {
            RaiseFmtError(_SNotBinaryOperation, {c.Text});
            return false;
        }
        const Integer priority = t.Operations[op].Priority;
        if (priority <= minPriority) break;
        // For an implied addition the current lexeme is already the right operand, so skipping it
        // would lose that operand.
        if (!implied) Next();
        // The left operand is read before the right one runs (a call there may change it).
        if (!out.Options.Contains(voTemp) && !out.Options.Contains(voReadOnly)) ForceTempVar(out);
        TVariable right = StubVar();
        if (!ProcessExpression(stop, priority, right)) {
            DoneVar(right);
            return false;
        }
        bool ok = ImplementBinaryOperation(out, right, op);
        DoneVar(right);
        if (!ok) return false;
        // Take 1 + x 'a'. The nested call reads x, meets 'a', finds an implied addition of equal
        // priority and returns. With wasConst cleared, this level accepts the implied addition
        // too; left set by the literal 1, it would turn 'a' into an error.
        wasConst = false;
    }
    return true;
}

// Collects the leading unary operators, reads a single operand and applies them to it. Because
// ProcessOperand does not take binary operators outside brackets, unary ones bind tighter than
// binary ones: -a * b is (-a) * b.
bool TABLCompiler::ProcessUnary(TLexemes stop, TVariable& out, bool& wasConst) {
    const TABLTokens& t = CurrentTokens();
    std::vector<Integer> unary;
    Integer op;
    while (!parser_->IsEnd(stop) && IsOperatorLexeme(parser_->Current, op)) {
        if (!t.Operations[op].Unary) {
            RaiseFmtError(_SNotUnaryOperation, {parser_->Current.Text});
            return false;
        }
        unary.push_back(op);
        Next();
    }
    if (parser_->IsEnd(stop)) {
        // If the text ends where an operand should begin, the message lists the lexemes that could
        // have closed the expression. After a unary operator, or at a stop lexeme that comes too
        // early, an operand is what is missing, so the general message is used.
        if (parser_->AtEnd && !stop.Empty() && unary.empty())
            RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList(stop)});
        else
            RaiseError(_SSymbolExpected);
        return false;
    }
    if (!ProcessOperand(stop, out, wasConst)) return false;
    if (!unary.empty()) return ImplementUnaryOperations(out, unary);
    return true;
}

// On success the current lexeme is the one after the operand. Literals and bracketed expressions
// set wasConst, which steers the implied addition in ProcessExpression.
bool TABLCompiler::ProcessOperand(TLexemes stop, TVariable& out, bool& wasConst) {
    (void)stop;
    const TLexeme& c = parser_->Current;
    wasConst = false;
    switch (c.Kind) {
        case lkLBracket: {
            Next();
            if (!ProcessExpression({lkRBracket}, -1, out)) return false;
            if (!NeedLexeme(lkRBracket)) return false;
            Next();
            // A bracketed expression counts as constant whatever it holds, so (a) C is read as an
            // addition when C is a named constant, while (a) 'b' is an error.
            wasConst = true;
            return true;
        }
        case lkNumber: {
            Variant v;
            if (!StrToNum(c.Text, v)) return false;
            // The number has to be in the pool before Next runs, because c refers to the parser's
            // current lexeme and changes with it.
            out = ConstOperand(AddNoNameConst(v), v.VType());
            Next();
            wasConst = true;
            return true;
        }
        case lkString: {
            Variant v(c.Text);
            out = ConstOperand(AddNoNameConst(v), v.VType());
            Next();
            wasConst = true;
            return true;
        }
        case lkLArray:
            return CompileSetLiteral(out);
        case lkReturn:
            // The lkReturn word is usable as a value only where a symbol or script function of
            // that name exists. Elsewhere it is refused here, before CompileIdentifier can bind it
            // to a host member.
            if (DefineIdentifierKind(c.Text) == idError) {
                RaiseFmtError(_SInvalidIdentifier, {c.Text});
                return false;
            }
            return CompileIdentifier(out, rdResulting);
        case lkSymbol:
            return CompileIdent(out);
        default:
            RaiseFmtError(_SInvalidIdentifier, {c.Text});
            return false;
    }
}

bool TABLCompiler::ImplementUnaryOperations(TVariable& v, const std::vector<Integer>& ops) {
    const TABLTokens& t = CurrentTokens();
    if (v.Params) {
        RaiseError(_SFirstAgrMustNotSet);
        return false;
    }
    if (IsText(v.VarType)) {
        RaiseFmtError(_SInvalidUnaryOperation, {t.Operations[ops.back()].Text});
        return false;
    }
    // The commands below change the slot in place, so a variable or shared constant is copied to a
    // temporary first.
    ForceTempVar(v);
    if (v.VarType != varInteger && v.VarType != varDouble) {
        // Any type other than integer and double is cast once, as the innermost operator needs it:
        // integer for the two "not" forms, double for the signs.
        Integer inner = ops.back();
        CastVar(v, inner == zt::opLogNot || inner == zt::opNot ? varInteger : varDouble, {coTemp});
    }
    // The operators were collected from left to right but apply from the operand outwards. For "-
    // not x" the list is {opSub, opLogNot}: "not" is written first, then the multiplication by -1.
    for (size_t i = ops.size(); i-- > 0;) {
        switch (ops[i]) {
            case zt::opAdd:
                // Unary plus writes no code of its own, yet the cast above still holds: + before
                // an untyped value yields a double.
                break;
            case zt::opSub:
                code_.WriteLVarCommand(cmdMulOrdinal, v.Addr, -1);
                break;
            case zt::opLogNot:
                code_.WriteCode(crInstruction, cmdNotLog, v.Addr, opkSlot, 0, opkNone);
                v.VarType = varInteger;
                break;
            case zt::opNot:
                code_.WriteCode(crInstruction, cmdNot, v.Addr, opkSlot, 0, opkNone);
                v.VarType = varInteger;
                break;
            default:
                RaiseFmtError(_SInvalidUnaryOperation, {t.Operations[ops[i]].Text});
                return false;
        }
    }
    v.TypeId = zarcommon::Vt2At(v.VarType);
    return true;
}

// Leaves the result in left, which is made a temporary so that the operation can overwrite it. The
// right operand may be cast on the way, and the caller releases it whether or not this succeeds.
bool TABLCompiler::ImplementBinaryOperation(TVariable& left, TVariable& right, Integer op) {
    const TABLTokens& t = CurrentTokens();
    const AnsiString& text = t.Operations[op].Text;
    if (left.Params) {
        RaiseError(_SFirstAgrMustNotSet);
        return false;
    }
    ForceTempVar(left);
    // Kept from before the casts, because CastVar overwrites right.VarType and the late-binding
    // test at the end needs the original type.
    const Integer rightType = right.VarType;
    // Has to come before the check of right.Params, since this is the one operator that takes a
    // set literal on its right.
    if (op == zt::opIn) return CompileIn(left, right);
    if (right.Params) {
        RaiseFmtError(_SInvalidBinaryOperation, {text});
        return false;
    }
    if (op == zt::opDiv) {
        // This division works on doubles even when both operands are integers, so the command
        // chosen below is cmdFrac.
        CastVar(left, varDouble, {});
        CastVar(right, varDouble, {coTemp});
    } else if ((left.VarType == varDouble && right.VarType == varInteger) || right.VarType == 0 ||
               right.VarType == 1) {
        // The left type wins when a double meets an integer, so 2.5 + 1 stays a double, and when
        // the right operand has no type of its own.
        CastVar(right, left.VarType, {coTemp});
    } else {
        // Otherwise the right operand sets the type. An integer left of a double becomes a double,
        // and a text left of an integer is cast to an integer, with a warning from CheckCast.
        CastVar(left, right.VarType, {});
    }
    const Integer common = left.VarType;
    Integer cond = -1;
    switch (op) {
        case zt::opEQ:
            cond = 0;
            break;
        case zt::opNEQ:
            cond = 1;
            break;
        case zt::opGT:
            cond = 2;
            break;
        case zt::opLT:
            cond = 3;
            break;
        case zt::opGE:
            cond = 4;
            break;
        case zt::opLE:
            cond = 5;
            break;
        default:
            break;
    }
    if (cond >= 0) {
        // The comparison leaves its outcome in a flag, and cmdFlagToVar turns the chosen condition
        // into a value in the left slot. The result is therefore an integer, whatever type was
        // compared.
        code_.WriteVarCommand(cmdCmp, left.Addr, right.Addr);
        code_.WriteCode(crInstruction, cmdFlagToVar, left.Addr, opkSlot, cond, opkCondition);
        left.VarType = varInteger;
        left.TypeId = atInteger;
        return true;
    }
    Byte cmd = 0;
    // Holds the operators that several types share. The logical and bitwise forms of "and" and
    // "or" map to the same command. A result of 0 means the operator is not shared, and the type
    // branches below may still supply a command.
    auto logic = [&]() -> Byte {
        switch (op) {
            case zt::opLogAnd:
            case zt::opAnd:
                return cmdAnd;
            case zt::opLogOr:
            case zt::opOr:
                return cmdOr;
            case zt::opLogXor:
                return cmdXor;
            case zt::opAdd:
                return cmdAdd;
            case zt::opSub:
                return cmdSub;
            case zt::opMul:
                return cmdMul;
            default:
                return 0;
        }
    };
    // The command depends on the common type: integers add mod, whole division and shifts, doubles
    // have their own division and mod commands, and texts allow only addition. varDispatch and
    // varAny have none, and other types get just the shared set.
    if (common == varInteger) {
        cmd = logic();
        if (!cmd) switch (op) {
                case zt::opMod:
                    cmd = cmdMod;
                    break;
                case zt::opIntDiv:
                    cmd = cmdDiv;
                    break;
                case zt::opShl:
                    cmd = cmdShl;
                    break;
                case zt::opShr:
                    cmd = cmdShr;
                    break;
                default:
                    break;
            }
    } else if (common == varDouble) {
        cmd = logic();
        if (!cmd) switch (op) {
                case zt::opDiv:
                    cmd = cmdFrac;
                    break;
                case zt::opMod:
                    cmd = cmdModFlt;
                    break;
                case zt::opIntDiv:
                    cmd = cmdDivFlt;
                    break;
                default:
                    break;
            }
    } else if (IsText(common)) {
        if (op == zt::opAdd) cmd = cmdAdd;
    } else if (common == varDispatch || common == varAny) {
        cmd = 0;
    } else {
        cmd = logic();
    }
    if (!cmd) {
        // Late-bound code leaves an operation of a text and an open value to the run.
        if (LateBinding && IsText(common) && rightType == 0) return true;
        RaiseFmtError(_SInvalidBinaryOperation, {text});
        return false;
    }
    code_.WriteVarCommand(cmd, left.Addr, right.Addr);
    return true;
}

// Compiles "[a, b]" into an operand that has no slot of its own and carries its elements in
// Params. That field is what makes CompileIn accept the operand and the other operators refuse it.
// An empty "[]" gives a list without elements, for which "in" yields 0.
bool TABLCompiler::CompileSetLiteral(TVariable& out) {
    Next();  // "["
    auto list = std::make_shared<TParamList>();
    out = TVariable();
    out.Params = list;
    Integer i = 0;
    if (parser_->Current.Kind == lkRArray) {
        Next();
        return true;
    }
    for (;;) {
        TVariable e = StubVar();
        if (!ProcessExpression({lkParamBreak, lkRArray}, -1, e)) return false;
        // An element can succeed and still be a stub: CompileIdentifier leaves one behind for an
        // obsolete member.
        if (e.Options.Contains(voStub)) e = TVariable();
        list->SetParam(i++, e);
        if (parser_->Current.Kind == lkParamBreak) {
            Next();
            continue;
        }
        if (!NeedLexeme(lkRArray)) return false;
        Next();
        return true;
    }
}

bool TABLCompiler::CompileIn(TVariable& left, TVariable& set) {
    if (!set.Params) {
        RaiseFmtError(_SInvalidBinaryOperation, {CurrentTokens().Operations[zt::opIn].Text});
        return false;
    }
    // For x in [1, 5] the code written is: compare 1 with x, jump to found if equal, the same for
    // 5, then store 0 and jump to end; found stores 1. Both results go into the slot that held x,
    // so left must be a temporary, which ImplementBinaryOperation has seen to.
    Integer found = code_.GetNextLabel(""), end = code_.GetNextLabel("");
    TParamList& list = *set.Params;
    for (Integer i = 0; i < list.ActCount(); ++i) {
        TVariable& e = list.GetVarRef(i);
        if (!list.Given[size_t(i)]) {
            InternalError(23);
            return false;
        }
        // Each element is brought to the left type before the comparison. An untyped left operand
        // is compared with the elements as they are.
        if (left.VarType != 0) CastVar(e, left.VarType, {coTemp});
        code_.WriteVarCommand(cmdCmp, e.Addr, left.Addr);
        code_.WriteLabelCommand(cmdJE, found);
    }
    code_.WriteLVarCommand(cmdSetOrdinalInt, left.Addr, 0);
    code_.WriteLabelCommand(cmdJump, end);
    code_.WriteLabel(found, lbOther);
    code_.WriteLVarCommand(cmdSetOrdinalInt, left.Addr, 1);
    code_.WriteLabel(end, lbOther);
    left.VarType = varInteger;
    left.TypeId = atInteger;
    return true;
}

// ---- arguments ----------------------------------------------------------------------------

bool TABLCompiler::CompileParameters(TLexemeKind closing, TParamList& args) {
    // Reads the arguments up to and including the closing lexeme and stores them by position. A
    // declared type of 0 leaves an argument with its own type; otherwise it is cast to the
    // declared one.
    Next();  // "("
    if (parser_->Current.Kind == closing) {
        Next();
        return true;
    }
    const TLexemes ends{lkParamBreak, closing};
    for (Integer i = 0;; ++i) {
        const TLexeme& c = parser_->Current;
        const Integer declared = args.GetValType(i);
        TVariable e;
        // An argument left out before a comma, such as the second in f(a,,b), is filled by a pool
        // constant converted to the declared type, or by an empty Variant if VCast throws. A comma
        // directly before the closing bracket does not come here and goes to ProcessExpression
        // instead.
        if (c.Kind == lkParamBreak) {
            Warning(_SSymbolExpected);
            Variant v{AnsiString()};
            if (declared != 0) {
                try {
                    v = VCast(v, declared);
                } catch (const Exception&) {
                    v = Variant();
                }
            }
            e = ConstOperand(AddNoNameConst(v), v.VType());
        } else if ((c.Kind == lkSymbol || c.Kind == lkNumber || c.Kind == lkString) &&
                   ends.Contains(parser_->Next.Kind) &&
                   (c.Kind != lkSymbol || symbols_.FindBy(scope_, c.Text))) {
            // An argument that is a single lexeme keeps its own slot, which lets PopVars write a
            // changed value back to the variable. So f(x) can change x, while f((x)) takes the
            // general path below and passes a copy.
            if (c.Kind == lkSymbol) {
                TABLVarRec* r = symbols_.FindBy(scope_, c.Text);
                Integer addr = UseItem(r);
                e.Addr = addr;
                // A constant takes its type from the stored value, a variable from its
                // declaration.
                e.VarType = r->Kind == 1 ? ConstValue(r).VType() : zarcommon::At2Vt(r->Type);
                e.TypeId = ZarTypeNumber(r->Type);
                if (r->Kind == 1) e.Options = {voReadOnly};
            } else {
                Variant v;
                if (c.Kind == lkNumber) {
                    if (!StrToNum(c.Text, v)) return false;
                } else {
                    v = Variant(c.Text);
                }
                e = ConstOperand(AddNoNameConst(v), v.VType());
            }
            Next();
            if (declared != 0 && declared != e.VarType) {
                // A differing type costs the link to the variable: the cast works on a temporary,
                // so the callee's change is not written back.
                ForceTempVar(e);
                CastVar(e, declared, {coTemp});
            }
        } else {
            e = StubVar();
            if (!ProcessExpression(ends, -1, e)) {
                DoneVar(e);
                return false;
            }
            ForceTempVar(e);
            if (declared != 0) CastVar(e, declared, {coTemp});
        }
        args.SetParam(i, e);
        if (parser_->Current.Kind == lkParamBreak) {
            Next();
            continue;
        }
        if (parser_->Current.Kind == closing) {
            Next();
            return true;
        }
        RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList(ends)});
        return false;
    }
}

// Pushes from the last argument to the first, two to a command. Three arguments give the pairs (2,
// 1) and (0, -1), where the -1 marks the missing second operand. PopVars relies on this order.
void TABLCompiler::PushVars(TParamList& args) {
    for (Integer i = args.ActCount() - 1; i >= 0; i -= 2) {
        const TVariable& a = args.GetVarRef(i);
        if (i >= 1) {
            const TVariable& b = args.GetVarRef(i - 1);
            code_.WriteVarCommand(cmdPushVar, a.Addr, b.Addr);
        } else {
            code_.WriteCode(crInstruction, cmdPushVar, a.Addr, opkSlot, -1, opkInteger);
        }
    }
}

// Takes the arguments off again from first to last, the reverse of PushVars. Each one is either
// popped into its variable or dropped, so the stack ends at the height it had before the push.
void TABLCompiler::PopVars(TParamList& args) {
    for (Integer i = 0; i < args.ActCount(); ++i) {
        TVariable& a = args.GetVarRef(i);
        // A default filled in by zarCall is not marked as given, so its value is dropped here.
        if (IsPlainVar(a) && i < Integer(args.Given.size()) && args.Given[size_t(i)])
            code_.WriteCode(crInstruction, cmdPopVar, a.Addr, opkSlot, 0, opkNone);
        else
            code_.WriteCommand(cmdDoneVars, 1);
    }
    // Temporaries are released only after the whole list has been popped.
    for (Integer i = 0; i < args.ActCount(); ++i) DoneVar(args.GetVarRef(i));
}

// ---- names --------------------------------------------------------------------------------

bool TABLCompiler::CompileIdent(TVariable& out) {
    // A copy rather than a reference, because the text is compared again after Next has replaced
    // the current lexeme.
    const TLexeme c = parser_->Current;
    const TABLTokens& t = CurrentTokens();
    if (!c.Text.empty() && c.Text[0] == '@') {
        const AnsiString name = c.Text.substr(1);
        Integer address = 0;
        bool label = false;
        TZarFuncRow row;
        Int64 type = 0;
        // "@name" yields an integer, looked up in this order: a symbol of scope 0 that is not of
        // kind 3 gives its slot, a script function its label, an object type its number, and only
        // then is the host asked. A function's label is written as opkLabel, the other results as
        // plain integers.
        TABLVarRec* r = symbols_.FindLocal(0, name);
        if (r && r->Kind != 3) {
            address = UseItem(r);
        } else if (funcs_.FindFunc(name, row)) {
            address = row.Label;
            label = true;
        } else if (DoBindObjType(name, type, -1)) {
            address = ZarTypeNumber(type);
        } else if (!OnGetAddress || !OnGetAddress(this, name, address)) {
            RaiseFmtError(_SCantGetAddressOf, {name});
            return false;
        }
        Next();
        out = BindTempVar(varInteger);
        code_.WriteCode(crInstruction, cmdSetOrdinalInt, out.Addr, opkSlot, address,
                        label ? opkLabel : opkInteger);
        return true;
    }
    if (SameWord(c.Text, t.Words[wdTrue]) || SameWord(c.Text, t.Words[wdFalse])) {
        // A script symbol with the same name as the true or false word hides it. The code then
        // falls through and binds the symbol like any other name.
        if (!symbols_.FindBy(scope_, c.Text)) {
            Next();
            out = BindTempVar(varInteger);
            code_.WriteLVarCommand(cmdSetOrdinalInt, out.Addr,
                                   AnsiSameText(c.Text, t.Words[wdTrue]) ? 1 : 0);
            return true;
        }
    }
    return CompileIdentifier(out, rdResulting);
}

// A quiet probe that reports no error and writes no code. It answers idGlobalVar for constants and
// local variables too, so the result is good only for telling known names from unknown ones.
TABLIdent TABLCompiler::DefineIdentifierKind(const AnsiString& name) {
    if (symbols_.FindBy(scope_, name)) return idGlobalVar;
    TZarFuncRow row;
    if (funcs_.FindFunc(name, row)) return idZarProc;
    return idError;
}

// Binds the first name of a chain. The order decides which name hides which: script symbols come
// first, then script functions, standard procedures unless NoStdProcs is set, host identifiers and
// last object types. Variables and constants fill operand and item, and calls fill link and args.
// When idError is returned, the message has already been raised.
TABLIdent TABLCompiler::DefineIdentifier(const AnsiString& name, TABLLink& link, TParamList& args,
                                         TVariable& operand, TABLVarRec*& item) {
    item = nullptr;
    if (name == "%") {
        if (WithStack.empty()) {
            RaiseError(_SWithError);
            return idError;
        }
        operand = WithStack.back();
        // The with statement still owns this slot, so voTemp is taken off the copy and the chain
        // does not treat it as a temporary of its own.
        operand.Options >> voTemp;
        return idGlobalVar;
    }
    if (TABLVarRec* r = symbols_.FindBy(scope_, name)) {
        item = r;
        operand = TVariable();
        operand.Addr = UseItem(r);
        operand.TypeId = ZarTypeNumber(r->Type);
        link.Type = r->Type;
        if (r->Kind == 1) {
            operand.VarType = ConstValue(r).VType();
            operand.Options = {voReadOnly};
            return idConst;
        }
        operand.VarType = zarcommon::At2Vt(r->Type);
        link.Flags = lnkWritable;
        return r->Kind == 3 ? idLocalVar : idGlobalVar;
    }
    TZarFuncRow row;
    if (funcs_.FindFunc(name, row)) {
        for (const TZarParamRow& p : funcs_.Params(row.Bind)) {
            TVariable d;
            // A Value of 0 means the parameter has no default. Its operand then lacks voReadOnly,
            // which is how zarCall tells a required parameter from an optional one.
            if (p.Value) d = ConstOperand(p.Value, GetValue(p.Value).VType());
            args.MapDefParam(zarcommon::At2Vt(p.Type), d);
        }
        link.Type = row.Type;
        link.Address = row.Label;
        link.ObjectType = 0;
        return idZarProc;
    }
    auto addParam = [&args](Integer vt) { args.MapParam(vt); };
    if (!NoStdProcs) {
        link.ObjectType = -1;
        if (BindStdFunc(link, addParam) == idExtProc) return idExtProc;
        // Set to -1 again in case the failed standard lookup changed the link, so that
        // BindIdentifier starts without an object type.
        link.ObjectType = -1;
    }
    TABLIdent k = BindIdentifier(link, addParam);
    if (k != idError) return k;
    Int64 type = 0;
    if (DoBindObjType(name, type, -1)) {
        link.Type = type;
        return idType;
    }
    RaiseFmtError(_SUnknownIdentifier, {name});
    return idError;
}

// One link of a chain such as a.b(c).d, with what its name was bound to and the arguments that
// follow it. Item is set only for a script symbol and stays null for host members and the
// with-object.
struct TABLCompiler::TChainElem {
    TABLLink Link;
    TABLIdent Kind = idError;
    TABLVarRec* Item = nullptr;
    TParamList Args;
    bool HasArgs = false;
    TVariable Operand;
};

// Compiles a chain of names from left to right. Each element before the last is evaluated at once,
// and its value becomes the object in which the next name is bound. The last element follows
// direction: rdAssignment stores *value, which must then not be null, rdResulting leaves an
// operand in out, and otherwise a call's result is dropped. On failure the object held so far has
// to be released, which is what dropObject is for.
bool TABLCompiler::CompileIdentifier(TVariable& out, TResultDirection direction,
                                     const TVariable* value) {
    TVariable object;  // the object of the current member
    bool hasObject = false;
    // True after a bare type name, when there is no object and only members flagged lnkStatic may
    // follow.
    bool staticContext = false;
    Integer objectType = -1;
    // Clears hasObject, so a second call on the same path does nothing.
    auto dropObject = [&] {
        if (hasObject) DoneVar(object);
        hasObject = false;
    };
    // Calls a host member or standard procedure; the result stays in Res.
    // The argument count of a host call must fit its byte.
    auto extArgsFit = [&](TChainElem& e) {
        const Integer n = e.Args.ActCount();
        if (n <= ZARMaxExtArgs) return true;
        RaiseFmtError(ZARMsgTooManyArgs, {n, ZARMaxExtArgs});
        for (Integer i = 0; i < n; ++i) DoneVar(e.Args.GetVarRef(i));
        return false;
    };
    auto extCall = [&](TChainElem& e, bool set) {
        Integer n = e.Args.ActCount();
        // A wrong number of arguments to a host member only warns, whereas zarCall below treats it
        // as an error.
        AnsiString msg = CheckParamCount(n, Word(e.Link.Flags & lnkArgMask));
        if (!msg.empty()) Warning(msg);
        PushVars(e.Args);
        if (e.Link.ObjectType != 0 && !(e.Link.Flags & lnkStatic) && hasObject)
            code_.WriteSetObj(object.Addr, object.Options.Contains(voTemp));
        // The argument count goes into the top byte and the address into the lower 24 bits: 2
        // arguments and address 0x15 give 0x02000015.
        Integer op1 = Integer((uint32_t(n) << 24) | (uint32_t(e.Link.Address) & 0xFFFFFF));
        code_.WriteCode(crInstruction, set ? cmdSet_Result : cmdGet_Result, op1, opkInteger,
                        e.Link.ObjectType, opkInteger);
        PopVars(e.Args);
    };
    auto zarCall = [&](TChainElem& e) -> bool {
        Integer declared = e.Args.DeclCount();
        bool ok = e.Args.ActCount() <= declared;
        // Missing arguments are filled from the declared defaults. For f(a, b = 5) called as f(1),
        // the second position takes the constant 5, and a missing first one makes the call fail.
        // Given is put back to false after SetParam, so PopVars drops the default.
        for (Integer i = 0; ok && i < declared; ++i) {
            TVariable p = e.Args.GetParam(i);
            bool given = i < Integer(e.Args.Given.size()) && e.Args.Given[size_t(i)];
            if (!given && !p.Options.Contains(voReadOnly)) ok = false;
            if (!given) e.Args.SetParam(i, p), e.Args.Given[size_t(i)] = false;
        }
        if (!ok) {
            RaiseFmtError(_SInvalidParamCount1, {declared});
            for (Integer i = 0; i < e.Args.ActCount(); ++i) DoneVar(e.Args.GetVarRef(i));
            return false;
        }
        PushVars(e.Args);
        code_.WriteCall(e.Link.Address, declared);
        PopVars(e.Args);
        return true;
    };
    auto resultTemp = [&](Int64 type) {
        TVariable r = BindTempVar(zarcommon::At2Vt(type));
        r.TypeId = ZarTypeNumber(type);
        return r;
    };

    // A deprecated or obsolete member is reported at its name.
    auto flagWarnings = [this](const TABLLink& link) {
        if (link.Flags & lnkDeprecated) Warning(_warnDeprecated);
        if (link.Flags & lnkObsolete) Warning(_warnObsolete);
    };

    for (bool first = true;; first = false) {
        if (!IsIdentLexeme()) {
            dropObject();
            NeedLexeme(lkSymbol);
            return false;
        }
        TChainElem e;
        const AnsiString name = parser_->Current.Text;
        e.Link.Name = name;
        e.Link.ObjectType = objectType;
        if (first) {
            e.Kind = DefineIdentifier(name, e.Link, e.Args, e.Operand, e.Item);
            if (e.Kind == idError) return false;
            flagWarnings(e.Link);
            Next();
            if (name == "%") {
                // The with-object: the member after it binds in the innermost object that
                // knows it. Until one is bound the chain stands in the with context (7).
                BindObjectType = 7;
                // "%" on its own stands for the with-object itself, and the chain ends here.
                if (parser_->Current.Kind != lkDot) {
                    out = e.Operand;
                    return true;
                }
                Next();
                if (!IsIdentLexeme()) {
                    NeedLexeme(lkSymbol);
                    return false;
                }
                const AnsiString member = parser_->Current.Text;
                bool bound = false;
                // Searches from the innermost with-object outwards. Each try uses a fresh element,
                // so parameters mapped by a failed binding do not reach the next one.
                for (size_t w = WithStack.size(); w-- > 0 && !bound;) {
                    TChainElem m;
                    m.Link.Name = member;
                    m.Link.ObjectType = WithStack[w].TypeId;
                    auto addParam = [&m](Integer vt) { m.Args.MapParam(vt); };
                    m.Kind = BindIdentifier(m.Link, addParam);
                    if (m.Kind != idError) {
                        object = WithStack[w];
                        object.Options >> voTemp;
                        hasObject = true;
                        e = std::move(m);
                        bound = true;
                    }
                }
                if (!bound) {
                    RaiseFmtError(_SUnknownIdentifier, {member});
                    return false;
                }
                flagWarnings(e.Link);
                Next();
            }
        } else {
            auto addParam = [&e](Integer vt) { e.Args.MapParam(vt); };
            e.Kind = BindIdentifier(e.Link, addParam);
            if (e.Kind == idError) {
                dropObject();
                RaiseFmtError(name.empty() ? AnsiString(_SHasnotDefaultProp)
                                           : Format(_SUnknownIdentifier, {name}),
                              {});
                return false;
            }
            // A type name without an object before the dot cannot reach a member that needs one.
            if (staticContext && !(e.Link.Flags & lnkStatic)) {
                dropObject();
                RaiseFmtError(_errNonStatic, {name});
                return false;
            }
            flagWarnings(e.Link);
            Next();
        }
        BindObjectType = e.Link.ObjectType;
        BindAddress = e.Link.Address;
        if (e.Link.Flags & lnkObsolete) {
            // The whole chain is dropped.
            Integer depth = 0;
            while (!parser_->AtEnd) {
                TLexemeKind k = parser_->Current.Kind;
                if (k == lkLBracket || k == lkLArray)
                    ++depth;
                else if (k == lkRBracket || k == lkRArray) {
                    if (depth == 0) break;
                    --depth;
                } else if (depth == 0 && k != lkDot && k != lkSymbol)
                    break;
                Next();
            }
            dropObject();
            out = StubVar();
            return true;
        }
        if (parser_->Current.Kind == lkLBracket) {
            e.HasArgs = true;
            // Compiling the arguments binds other names, which overwrite both fields, so they are
            // put back to describe this element.
            Integer savedType = BindObjectType, savedAddr = BindAddress;
            bool ok = CompileParameters(lkRBracket, e.Args);
            BindObjectType = savedType;
            BindAddress = savedAddr;
            if (!ok) {
                dropObject();
                return false;
            }
        }
        // Arguments after a variable of an object type go to its default property.
        if ((e.Kind == idGlobalVar || e.Kind == idLocalVar) && e.HasArgs && e.Item) {
            const Integer typeNumber = ZarTypeNumber(e.Item->Type);
            if (typeNumber == atOleObject || typeNumber >= 8) {
                // The link's name stays empty, which asks BindIdentifier for the default property.
                TChainElem d;
                d.Link.ObjectType = typeNumber;
                TParamList declared;
                auto addParam = [&declared](Integer vt) { declared.MapParam(vt); };
                d.Kind = BindIdentifier(d.Link, addParam);
                if (d.Kind == idError) {
                    for (Integer i = 0; i < e.Args.ActCount(); ++i) DoneVar(e.Args.GetVarRef(i));
                    dropObject();
                    RaiseError(_SHasnotDefaultProp);
                    return false;
                }
                dropObject();
                // The variable turns into the object and its arguments move to the property. From
                // here on x(1) is handled like an ordinary host member with one argument.
                object = e.Operand;
                hasObject = true;
                d.Args = std::move(e.Args);
                d.HasArgs = true;
                e = std::move(d);
                BindObjectType = e.Link.ObjectType;
                BindAddress = e.Link.Address;
            }
        }
        if (e.Kind == idExtProc && !extArgsFit(e)) {
            dropObject();
            return false;
        }
        if (parser_->Current.Kind == lkDot) {
            // The element must yield the object of the next one.
            TVariable next;
            Int64 type = 0;
            bool isStatic = false;
            switch (e.Kind) {
                case idConst:
                case idGlobalVar:
                case idLocalVar:
                    if (e.HasArgs) {
                        dropObject();
                        RaiseError(_SVarMustNotHasParams);
                        return false;
                    }
                    // Variables are used where they stand. Only call results and casts need a
                    // temporary.
                    next = e.Operand;
                    type = e.Item ? e.Item->Type : Int64(e.Operand.TypeId);
                    break;
                case idZarProc:
                    if (!zarCall(e)) {
                        dropObject();
                        return false;
                    }
                    next = resultTemp(e.Link.Type);
                    // Calls leave their result in slot 0, so it is moved to a temporary before a
                    // later call can overwrite it.
                    code_.WriteVarCommand(cmdMove, 0, next.Addr);
                    type = e.Link.Type;
                    break;
                case idExtProc:
                    extCall(e, false);
                    next = resultTemp(e.Link.Type);
                    code_.WriteVarCommand(cmdMove, 0, next.Addr);
                    type = e.Link.Type;
                    break;
                case idType:
                    // With one argument the type name is a cast, T(x).Member. Without arguments it
                    // opens a static context, T.Member, and there is no value to keep.
                    if (e.Args.ActCount() == 1) {
                        if (ZarIsStatic(e.Link.Type)) {
                            RaiseFmtError(_errStaticCast, {name});
                            return false;
                        }
                        next = e.Args.GetVarRef(0);
                        ForceTempVar(next);
                        CastVar(next, zarcommon::At2Vt(e.Link.Type), {coTemp});
                        // CastVar has set the type that belongs to the Variant type. The named
                        // type replaces it, so the next member is bound in that type.
                        next.TypeId = ZarTypeNumber(e.Link.Type);
                        type = e.Link.Type;
                    } else if (e.Args.ActCount() == 0) {
                        isStatic = true;
                        type = e.Link.Type;
                    } else {
                        RaiseError(_SInvalidParamCount);
                        return false;
                    }
                    break;
                default:
                    InternalError(10);
                    return false;
            }
            // The previous object is let go only now, since the call just written may still have
            // needed it.
            dropObject();
            if (!isStatic && !IsObjectType(next.VarType)) {
                DoneVar(next);
                RaiseError(_SInvalidType);
                return false;
            }
            Integer typeNumber = ZarTypeNumber(type);
            // With no type to search in, a member can be accepted only if binding is left to the
            // run.
            if (typeNumber == 0 && !LateBinding && !isStatic) {
                DoneVar(next);
                RaiseError(_SInvalidType);
                return false;
            }
            // Type 5 sticks: once a value is varDispatch, the rest of the chain is bound as type
            // 5, whatever type the later elements declare.
            objectType = objectType == 5 || next.VarType == varDispatch ? 5 : typeNumber;
            // A text that stops after the "." still tells the type its member belongs to.
            BindObjectType = objectType;
            staticContext = isStatic;
            if (!isStatic) {
                object = next;
                hasObject = true;
            }
            Next();
            continue;
        }

        // The last element.
        TVariable index;
        bool hasIndex = false;
        // An index after the last element picks a character of its text, as in s[2]. It is
        // computed before the element's own call is written, so it waits in an integer temporary.
        if (parser_->Current.Kind == lkLArray) {
            Next();
            index = StubVar();
            if (!ProcessExpression({lkRArray}, -1, index)) {
                DoneVar(index);
                dropObject();
                return false;
            }
            Next();
            ForceTempVar(index);
            CastVar(index, varInteger, {coTemp});
            hasIndex = true;
        }
        bool ok = true;
        const bool isVar = e.Kind == idGlobalVar || e.Kind == idLocalVar;
        if (direction == rdAssignment) {
            if (isVar && e.Item) {
                if (e.HasArgs) {
                    RaiseError(_SVarMustNotHasParams);
                    ok = false;
                } else if (hasIndex) {
                    // The index travels in a fixed slot: 6 for cmdChSet here, 5 for cmdChGet
                    // further down.
                    code_.WriteVarCommand(cmdMove, index.Addr, 6);
                    code_.WriteVarCommand(cmdChSet, value->Addr, e.Operand.Addr);
                } else {
                    MoveVar(*value, e.Operand);
                }
            } else if (e.Kind == idExtProc && (e.Link.Flags & lnkWritable)) {
                if (hasIndex) {
                    // The current value is fetched, its character replaced, and stored back.
                    TParamList copy;
                    extCall(e, false);
                    code_.WriteVarCommand(cmdMove, index.Addr, 6);
                    code_.WriteVarCommand(cmdChSet, value->Addr, 0);
                } else {
                    // Slot 0 carries the new value into cmdSet_Result, just as it carries the
                    // result out of a get. It has to be loaded before the store is written.
                    code_.WriteVarCommand(cmdMove, value->Addr, 0);
                }
                Integer n = e.Args.ActCount();
                PushVars(e.Args);
                if (e.Link.ObjectType != 0 && !(e.Link.Flags & lnkStatic) && hasObject)
                    code_.WriteSetObj(object.Addr, object.Options.Contains(voTemp));
                Integer op1 = Integer((uint32_t(n) << 24) | (uint32_t(e.Link.Address) & 0xFFFFFF));
                code_.WriteCode(crInstruction, cmdSet_Result, op1, opkInteger, e.Link.ObjectType,
                                opkInteger);
                PopVars(e.Args);
            } else {
                // Reached for constants, script functions, type names and host members without
                // lnkWritable.
                RaiseError(_SCantAssignLeftPart);
                ok = false;
            }
        } else {
            switch (e.Kind) {
                case idConst:
                case idGlobalVar:
                case idLocalVar:
                    if (e.HasArgs) {
                        RaiseError(_SVarMustNotHasParams);
                        ok = false;
                    } else if (hasIndex) {
                        out = BindTempVar(varString);
                        code_.WriteVarCommand(cmdMove, index.Addr, 5);
                        code_.WriteVarCommand(cmdChGet, e.Operand.Addr, out.Addr);
                    } else {
                        // The variable itself is handed out, not a copy. ProcessExpression copies
                        // it if an operator follows.
                        out = e.Operand;
                    }
                    break;
                case idZarProc:
                    ok = zarCall(e);
                    if (ok && direction == rdResulting) {
                        // A function without a result still has to give the expression an operand,
                        // so it yields an untyped temporary.
                        out = resultTemp(e.Link.Type == ZARNoResultType ? 0 : e.Link.Type);
                        if (e.Link.Type != ZARNoResultType)
                            code_.WriteVarCommand(cmdMove, 0, out.Addr);
                    }
                    break;
                case idExtProc:
                    extCall(e, false);
                    if (direction == rdResulting) {
                        out = resultTemp(e.Link.Type == ZARNoResultType ? 0 : e.Link.Type);
                        code_.WriteVarCommand(cmdMove, 0, out.Addr);
                        if (hasIndex) {
                            code_.WriteVarCommand(cmdMove, index.Addr, 5);
                            code_.WriteVarCommand(cmdChGet, out.Addr, out.Addr);
                            out.VarType = varString;
                        }
                    }
                    break;
                case idType:
                    // At the end of a chain a type name makes sense only as a cast, so exactly one
                    // argument is required.
                    if (e.Args.ActCount() != 1) {
                        RaiseError(_SInvalidParamCount);
                        ok = false;
                    } else if (ZarIsStatic(e.Link.Type)) {
                        RaiseFmtError(_errStaticCast, {name});
                        ok = false;
                    } else {
                        out = e.Args.GetVarRef(0);
                        ForceTempVar(out);
                        CastVar(out, zarcommon::At2Vt(e.Link.Type), {coTemp});
                        out.TypeId = ZarTypeNumber(e.Link.Type);
                    }
                    break;
                default:
                    InternalError(10);
                    ok = false;
                    break;
            }
        }
        // The branches above record failure in ok instead of returning, so the index and the
        // object are released on both outcomes.
        if (hasIndex) DoneVar(index);
        dropObject();
        return ok;
    }
}
