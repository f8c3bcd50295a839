// TABLCompiler: the program structure, declarations and statements with their code.
#include "core/zvSysStr.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeExit.h"
#include "script/ZARTools.h"

namespace {
// The whole text of an included file; the name is 1251 text with '/' or '\' delimiters.
AnsiString ReadIncludeFile(const AnsiString& name) {
    // The share mode lets the file be read while another process still has it open.
    const THandle h = FileOpen(name, fmOpenRead | fmShareDenyNone);
    if (h == INVALID_HANDLE_VALUE)
        throw Exception(Format("Не удалось открыть файл \"%s\""_a, {name}));
    // The handle is closed on both ways out, the normal return and the throw after a failed read.
    TScopeExit close([h] { FileClose(h); });
    AnsiString text;
    char buf[65536];
    // FileRead may return less than a full buffer, so the loop runs until it returns 0. A file of
    // 70000 bytes needs at least two reads with this buffer of 65536, and a negative count is an
    // error, not the end of the file.
    for (;;) {
        const Integer n = FileRead(h, buf, Integer(sizeof buf));
        if (n < 0) throw Exception(Format("Не удалось открыть файл \"%s\""_a, {name}));
        if (n == 0) break;
        text.append(buf, size_t(n));
    }
    return text;
}

// An initial value in the declared Variant type (the platform's conversion: a text that is
// no number is an error).
Variant InitCast(const Variant& v, Integer vt) {
    // These three types go through VCast, while the rest use the platform's VarAsType, which
    // raises an exception when it cannot convert. The callers catch it and report a compile error.
    if (vt == varDispatch || vt == varUnknown || vt == varAny) return VCast(v, vt);
    return VarAsType(v, TVarType(vt));
}

// The kind is tested as well as the text, so a string literal that holds "=" is not taken for the
// operator.
bool IsOp(const TLexeme& l, const char* text) {
    return l.Kind == lkOperator && l.Text == text;
}

// The set is taken by value, so the caller's stop set stays as it was. Statements use this to add
// their own terminators to those of the enclosing block.
TLexemes Plus(TLexemes s, std::initializer_list<TLexemeKind> more) {
    for (TLexemeKind k : more) s << k;
    return s;
}

// Applies a binary operator of a constant expression to two values.
bool ApplyConstOp(Variant& left, const Variant& right, const AnsiString& op) {
    // The result replaces the left value, which lets the caller fold a chain from left to right.
    // Division goes through doubles whatever the operands are, so 7 / 2 gives 3.5.
    if (op == "+")
        VarOp(left, right, opAdd);
    else if (op == "-")
        VarOp(left, right, opSubtract);
    else if (op == "*")
        VarOp(left, right, opMultiply);
    else if (op == "/")
        left = Variant(left.AsDouble() / right.AsDouble());
    else if (op == "<")
        left = Variant(VarCompare(left, right, opCmpLT));
    else if (op == ">")
        left = Variant(VarCompare(left, right, opCmpGT));
    else if (op == "<>")
        left = Variant(VarCompare(left, right, opCmpNE));
    else if (op == "<<")
        VarOp(left, right, opShiftLeft);
    else if (op == ">>")
        VarOp(left, right, opShiftRight);
    else
        return false;
    // False comes back only for an operator missing from the chain above. ReadVarValue filters the
    // operators before it calls, so it can ignore this result.
    return true;
}
}  // namespace

// Error recovery: lexemes are dropped until one from the set is current. That lexeme is not
// consumed, so the caller decides whether to step over it or leave it to an enclosing construct.
void TABLCompiler::SkipTo(TLexemes stop) {
    while (!parser_->IsEnd(stop)) Next();
}

// ---- program structure --------------------------------------------------------------------

void TABLCompiler::GlobalCompile() {
    const TABLTokens* t = parser_->Tokens;
    // The version clause is recognised only when the word is directly followed by a string. A
    // program that merely has this word as its name still falls through to the header below.
    if (parser_->Current.Kind == lkSymbol &&
        AnsiSameText(parser_->Current.Text, t->Words[wdVersion]) &&
        parser_->Next.Kind == lkString) {
        Next();
        VersionText = parser_->Current.Text;
        Next();
        if (NeedLexeme(lkTermination)) Next();
    }
    while (parser_->Current.Kind == lkInclude) CompileInclude();
    // The program header.
    if (parser_->Current.Kind == lkSymbol) {
        ProgramName = parser_->Current.Text;
        const TLexeme nameAt = parser_->Current;
        Next();
        // The bracket holds program parameters. They are read by CompileVars in header mode, which
        // stops at the closing bracket and leaves it to be checked here.
        if (parser_->Current.Kind == lkLBracket) {
            Next();
            if (parser_->Current.Kind != lkRBracket) CompileVars(true);
            if (NeedLexeme(lkRBracket)) Next();
        }
        // A type after the header makes the program name itself a global variable that holds the
        // result, marked by MainRole 2. This mark keeps it out of the hints about unused globals
        // in CompileAfterEnd.
        if (parser_->Current.Kind == lkColon) {
            Next();
            Int64 type = 0;
            if (CompileZarType(type)) {
                TABLVarRec r;
                r.Name = ProgramName;
                r.Kind = 2;
                r.MainRole = 2;
                r.Type = type;
                r.Line = nameAt.Line;
                r.At = nameAt;
                if (symbols_.FindLocal(0, ProgramName))
                    RaiseFmtError(_SIdentifierRedeclared, {ProgramName});
                else
                    UseItem(symbols_.Add(r));
            }
        }
        if (NeedLexeme(lkTermination)) Next();
        // A symbol directly followed by ";" after the header is stored as the tag, and both
        // lexemes are consumed. With anything else behind it the symbol is left for the
        // declaration loop.
        if (parser_->Current.Kind == lkSymbol && parser_->Next.Kind == lkTermination) {
            ProgramTag = parser_->Current.Text;
            Next();
            Next();
        }
    }
    // Declarations may come in any order and be repeated. The continue statements go on with this
    // loop, while the break in the default case leaves only the switch and reaches the checks
    // below it.
    for (;;) {
        switch (parser_->Current.Kind) {
            case lkVar:
                CompileVars(false);
                continue;
            case lkConst:
                CompileConst();
                continue;
            case lkProc:
                CompileProc();
                continue;
            case lkInclude:
                CompileInclude();
                continue;
            default:
                break;
        }
        if (parser_->AtEnd || parser_->Current.Kind == lkLBlock) break;
        RaiseFmtError(_SInvalidIdentifier, {parser_->Current.Text});
        // The unknown lexeme must be consumed after the message, otherwise the loop would meet it
        // again without end.
        Next();
    }
    CompileMainBlock();
}

// Compiles the main program into mainProc_. Text without an opening block lexeme gets only the
// start label, with no cmdInitVars, and then goes through the same closing checks.
void TABLCompiler::CompileMainBlock() {
    proc_ = &mainProc_;
    code_.Proc = &mainProc_.Code;
    const Integer start = code_.GetNextLabel("Start");
    if (parser_->Current.Kind != lkLBlock) {
        code_.WriteLabel(start, lbMain);
        CompileAfterEnd();
        return;
    }
    MainLine = parser_->Current.Line;
    code_.WriteLabel(start, lbMain);
    // The operand is a placeholder. The number of locals is known only when the whole body has
    // been compiled, so it is written into this record afterwards.
    const Integer init = code_.WriteCommand(cmdInitVars, 0);
    Next();
    CompileBlock({lkRBlock});
    bool ended = NeedLexemeWarn(lkRBlock);
    code_.Record(init).Op1 = mainProc_.LocalCount();
    if (ended) Next();
    CompileAfterEnd();
    // The label is placed only if some return statement jumped to it, which CompileReturn notes in
    // RetUsed.
    if (mainProc_.RetUsed) code_.WriteLabel(code_.RetLabel(), lbOther);
}

void TABLCompiler::CompileAfterEnd() {
    // A row still marked Forward here never got its body, since the implementation stores the row
    // again with the mark cleared. This check is made even when nobody listens for messages; the
    // hints after it are not.
    for (const TZarFuncRow& f : funcs_.Funcs())
        if (f.Forward) RaiseFmtError(_ErrMsgForwardNotFound, {f.Name});
    if (!OnCompileMessage) return;
    for (Integer i = 0; i < symbols_.ItemCount(); ++i) {
        TABLVarRec* r = symbols_.Item(i);
        // Program parameters have MainRole 1 and the program's result 2, so only ordinary globals
        // are reported. A global whose Address has stayed under 8 counts as unused.
        if (r->Scope == 0 && r->Kind == 2 && r->MainRole == 0 && r->Address < 8)
            DoOnCompileError(Format(_HintMsgGlobalVariableNeverUsed, {r->Name}), cmdHint, r->At);
    }
    // The final "." (read as the with-object "%" before a dot).
    const TLexeme& c = parser_->Current;
    // Equal start and end positions identify the "%" that the parser supplies before a dot. One
    // written in the text has a width and is not passed over here.
    if (c.Kind == lkSymbol && c.Text == "%" && c.StartPos == c.EndPos) Next();
    if (parser_->Current.Kind == lkDot) Next();
    if (!parser_->AtEnd) DoOnCompileError(_HintMsgTextAfterEndIgnored, cmdHint, parser_->Current);
}

// ---- declarations -------------------------------------------------------------------------

bool TABLCompiler::ReadVarValue(Variant& value) {
    Next();  // "="
    // Reads one operand: a number with an optional minus, a string, or the name of a constant. On
    // success the lexeme after it becomes current.
    auto operand = [this](Variant& v) -> bool {
        const TLexeme& c = parser_->Current;
        bool negative = false;
        // The minus sign is accepted only directly before a number. In "= -LIMIT" the sign remains
        // the current lexeme and ends in the error branch below.
        if (IsOp(c, "-") && parser_->Next.Kind == lkNumber) {
            negative = true;
            Next();
        }
        const TLexeme& d = parser_->Current;
        if (d.Kind == lkNumber) {
            if (!StrToNum(d.Text, v)) return false;
            if (negative) VarUnaryOp(v, opNegate);
        } else if (d.Kind == lkString) {
            v = Variant(d.Text);
        } else if (d.Kind == lkSymbol) {
            // Only constants of the global scope that are already declared can be used, because
            // the value is folded right here. A variable is found too, but its Kind is not 1 and
            // it is reported as unknown.
            TABLVarRec* r = symbols_.FindLocal(0, d.Text);
            if (!r || r->Kind != 1) {
                RaiseFmtError(_SUnknownIdentifier, {d.Text});
                return false;
            }
            v = ConstValue(r);
        } else {
            RaiseError(_SSymbolExpected);
            return false;
        }
        Next();
        return true;
    };
    if (!operand(value)) return false;
    // Operators have no precedence and are applied strictly from left to right: 2 + 3 * 4 first
    // makes 5 and then 20, not 14.
    for (;;) {
        const TLexeme& c = parser_->Current;
        if (c.Kind != lkOperator) return true;
        // The text is copied because c refers to the parser's current lexeme, which Next replaces.
        AnsiString op = c.Text;
        if (op != "+" && op != "-" && op != "*" && op != "/" && op != "<" && op != ">" &&
            op != "<>" && op != "<<" && op != ">>")
            return true;
        Next();
        // Two-character operators may arrive as two lexemes and are joined here: "<" and ">" make
        // "<>", "<" and "<" make "<<", ">" and ">" make ">>". The pair ">" "<" is left apart, so
        // its second half fails as an operand.
        if ((op == "<" || op == ">") && parser_->Current.Kind == lkOperator &&
            (parser_->Current.Text == ">" || parser_->Current.Text == "<") &&
            !(op == ">" && parser_->Current.Text == "<")) {
            op += parser_->Current.Text;
            Next();
        }
        Variant right;
        if (!operand(right)) return false;
        // Variant arithmetic raises exceptions, for example on text that is no number. They become
        // an error message at this place, and the caller skips the declaration.
        try {
            ApplyConstOp(value, right, op);
        } catch (const Exception& e) {
            RaiseError(e.Message());
            return false;
        }
    }
}

// Reads one group such as "a, b: type = value". On false the parser stays where the reading
// failed, so recovery is up to the caller. The value is meaningful only when hasValue is set.
bool TABLCompiler::ReadVarList(std::vector<TLexeme>& names, Int64& type, Variant& value,
                               bool& hasValue, TLexemes stop) {
    (void)stop;
    names.clear();
    hasValue = false;
    for (;;) {
        if (!IsIdentLexeme()) {
            NeedLexeme(lkSymbol);
            return false;
        }
        // The whole lexeme is kept, not just its text, so that later messages can point to the
        // position of this name.
        names.push_back(parser_->Current);
        Next();
        if (parser_->Current.Kind != lkParamBreak) break;
        Next();
    }
    if (!NeedLexeme(lkColon)) return false;
    Next();
    if (!CompileZarType(type)) return false;
    if (IsOp(parser_->Current, "=")) {
        if (!ReadVarValue(value)) return false;
        hasValue = true;
    }
    return true;
}

// Serves three places: global var sections, the locals of a function and the program header. The
// header has no var word to step over, and its list ends at the closing bracket, which is left for
// the caller.
void TABLCompiler::CompileVars(bool header) {
    if (!header) Next();
    firstVarSeen_ = true;
    const TLexemes stop = header ? TLexemes{lkTermination, lkRBracket} : TLexemes{lkTermination};
    for (;;) {
        std::vector<TLexeme> names;
        Int64 type = 0;
        Variant value;
        bool hasValue = false;
        if (!ReadVarList(names, type, value, hasValue, stop)) {
            // Recovery also stops at the start of a block or another section, so one faulty
            // declaration does not swallow the code after it. Only when ";" is found first does
            // the list go on.
            SkipTo(Plus(stop, {lkLBlock, lkProc, lkVar, lkConst}));
            if (parser_->Current.Kind != lkTermination) return;
            Next();
            if (!IsIdentLexeme()) return;
            continue;
        }
        const Integer vt = zarcommon::At2Vt(type);
        // The value is converted once for the whole group. A type whose vt is 0 takes the value as
        // it is.
        if (hasValue && vt != 0 && value.VType() != vt) {
            try {
                Variant v = value;
                value = InitCast(v, vt);
            } catch (const Exception& e) {
                RaiseFmtError(_errVarInitType, {names.front().Text, vt, e.Message()});
                // The names are still declared, only without the value. Leaving them out would
                // produce further errors wherever they are used.
                hasValue = false;
            }
        }
        for (size_t n = 0; n < names.size(); ++n) {
            const TLexeme& at = names[n];
            const AnsiString& name = at.Text;
            TZarFuncRow row;
            // Sharing a name with a function is only a warning, and it is checked only for
            // globals. Locals may hide functions silently.
            if (scope_ == 0 && funcs_.FindFunc(name, row))
                Warning(Format(_WarnMsgDuplicateIdentificator,
                               {AnsiString(ZARSortFunction), AnsiString(ZARSortVariable), name}));
            CheckNameHint(name, ZARSortVariableGen);
            TABLVarRec* old = symbols_.FindLocal(scope_, name);
            // A global variable takes the place of a constant with the same name instead of being
            // refused. Constant expressions read before this point have already used the old
            // value.
            if (old && old->Kind == 1 && scope_ == 0) {
                symbols_.Remove(old);
                old = nullptr;
            }
            if (old) {
                RaiseFmtError(_SIdentifierRedeclared, {name});
                continue;
            }
            TABLVarRec r;
            r.Name = name;
            r.Scope = scope_;
            r.Line = at.Line;
            r.Type = type;
            r.At = at;
            // A program parameter group's default belongs to its last name.
            bool withValue = hasValue && (!header || n + 1 == names.size());
            // A global's initial value is stored at its own address, so no code is written to set
            // it. A local keeps only the slot of a constant in InitValue, and CompileProc writes
            // the copying instruction that runs at each call.
            if (scope_ == 0) {
                r.Kind = 2;
                if (withValue) r.Address = r.InitValue = NewValue(value);
                if (header) r.MainRole = 1;
                TABLVarRec* s = symbols_.Add(r);
                if (header) UseItem(s);
            } else {
                r.Kind = 3;
                // The cell must be taken before DeclareVar counts the new variable. In a function
                // without a result the first local gets 0 + 1 = cell 1; with a result that cell is
                // already occupied and locals start after it.
                Integer cell = proc_->DeclaredCount + proc_->Base;
                proc_->DeclareVar(Word(vt));
                r.Address = cell - StackOperandBias;
                if (withValue) r.InitValue = AddNoNameConst(value);
                symbols_.Add(r);
            }
        }
        if (header) {
            // In the header ";" only separates groups, so another one has to follow it. Anything
            // else ends the list and is checked by GlobalCompile.
            if (parser_->Current.Kind == lkTermination) {
                Next();
                continue;
            }
            return;
        }
        if (!NeedLexeme(lkTermination)) {
            SkipTo({lkTermination, lkLBlock, lkProc, lkVar, lkConst});
            if (parser_->Current.Kind != lkTermination) return;
        }
        Next();
        // The section has no closing word: it lasts as long as the lexeme after ";" can be a name.
        if (!IsIdentLexeme()) return;
    }
}

// Reads a const section up to the first lexeme that cannot be a name. The values are folded by
// ReadVarValue during compilation, so no code is written for them here.
void TABLCompiler::CompileConst() {
    Next();
    while (IsIdentLexeme()) {
        const TLexeme at = parser_->Current;
        TZarFuncRow row;
        if (funcs_.FindFunc(at.Text, row))
            Warning(Format(_WarnMsgDuplicateIdentificator,
                           {AnsiString(ZARSortFunction), AnsiString(ZARSortConstant), at.Text}));
        CheckNameHint(at.Text, ZARSortConstantGen);
        Next();
        Variant value;
        if (!IsOp(parser_->Current, "=")) {
            RaiseFmtError(_SExpectedIdentifiers, {AnsiString("=")});
            // A faulty constant is skipped up to its ";", after which the section continues with
            // the next name.
            SkipTo({lkTermination});
        } else if (ReadVarValue(value)) {
            AddConst(at.Text, value, at.Line);
        } else {
            SkipTo({lkTermination});
        }
        if (!NeedLexeme(lkTermination)) return;
        Next();
    }
}

// Fills params and names in parallel, one entry in each per parameter. The symbols are not added
// here, because the caller first has to compare the list with a forward declaration. On false the
// caller restores the compiler state.
bool TABLCompiler::CompileProcParams(Integer scope, std::vector<TZarParamRow>& params,
                                     std::vector<TLexeme>& names) {
    Next();  // "("
    if (parser_->Current.Kind == lkRBracket) {
        Next();
        return true;
    }
    for (;;) {
        std::vector<TLexeme> group;
        Int64 type = 0;
        Variant value;
        bool hasValue = false;
        if (!ReadVarList(group, type, value, hasValue, {lkTermination, lkRBracket})) return false;
        const Integer vt = zarcommon::At2Vt(type);
        // Slot 0 stands for a parameter without a default value.
        Integer slot = 0;
        if (hasValue) {
            if (group.size() != 1) {
                // A default belongs to a group of one name; the declaration goes on without it.
                RaiseFmtError(_SInvalidIdentifier, {AnsiString("=")});
                hasValue = false;
            }
        }
        if (hasValue) {
            try {
                if (vt != 0 && value.VType() != vt) value = InitCast(Variant(value), vt);
            } catch (const Exception& e) {
                RaiseFmtError(_errVarInitType, {group.front().Text, vt, e.Message()});
                return false;
            }
            slot = AddNoNameConst(value);
        }
        for (const TLexeme& at : group) {
            if (symbols_.FindLocal(scope, at.Text)) {
                RaiseFmtError(_SIdentifierRedeclared, {at.Text});
                return false;
            }
            TZarParamRow p;
            p.Bind = scope;
            p.Type = type;
            p.Value = slot;
            // Parameters are numbered downwards from -2, before the bias: the first gets -2, the
            // second -3, the third -4. The size is read before push_back, so it equals the index
            // of the new entry. Locals count upwards from 1 and do not collide with them.
            p.LocVarID = -2 - Integer(params.size()) - StackOperandBias;
            params.push_back(p);
            names.push_back(at);
        }
        if (parser_->Current.Kind == lkTermination) {
            Next();
            continue;
        }
        if (!NeedLexeme(lkRBracket)) return false;
        Next();
        return true;
    }
}

// Compiles a function heading and, unless it is a forward declaration, its locals and body. A
// function declared forward passes through here twice, and the second pass reuses the label and
// scope number of the first.
void TABLCompiler::CompileProc() {
    Next();  // function
    if (!IsIdentLexeme()) {
        NeedLexeme(lkSymbol);
        SkipTo({lkTermination});
        return;
    }
    const TLexeme nameAt = parser_->Current;
    const AnsiString name = nameAt.Text;
    Next();
    TZarFuncRow row;
    const bool exists = funcs_.FindFunc(name, row);
    // An existing row is acceptable only while it waits for its body. Any other repetition of the
    // name is refused.
    const bool implementation = exists && row.Forward;
    if (exists && !row.Forward) {
        RaiseFmtError(_SIdentifierRedeclared, {name});
        return;
    }
    if (symbols_.FindLocal(0, name))
        Warning(Format(_WarnMsgDuplicateIdentificator,
                       {AnsiString(ZARSortVariable), AnsiString(ZARSortFunction), name}));
    CheckNameHint(name, ZARSortFunctionGen);

    const Byte savedRegs = regsUsed_;
    regsUsed_ = 0x0F;
    // The label and scope number are made once, at the first heading. Calls compiled between the
    // forward declaration and the body already refer to this label, so the implementation must not
    // get a new one.
    if (!implementation) {
        row = TZarFuncRow();
        row.Name = name;
        row.Label = code_.GetNextLabel(name);
        row.Bind = ++scopeCounter_;
    }
    row.Line = nameAt.Line;
    const Integer scope = row.Bind;

    // This record lives on the stack, and from here on proc_ and code_.Proc point into it. A
    // return below has to call restore first, or the compiler would keep pointers to a dead
    // object.
    TProcInfo info;
    info.Base = 1;
    info.Next = proc_;
    info.Name = name;
    info.Scope = scope;
    TVariable resultVar;
    TProcInfo* const outer = proc_;
    proc_ = &info;
    code_.Proc = &info.Code;
    scope_ = scope;
    // Scope returns to 0 and not to a saved number, because functions are compiled from the global
    // declaration loop.
    auto restore = [&] {
        proc_ = outer;
        code_.Proc = outer ? &outer->Code : nullptr;
        scope_ = 0;
        regsUsed_ = savedRegs;
    };

    std::vector<TZarParamRow> params;
    std::vector<TLexeme> paramNames;
    bool ok = true;
    if (parser_->Current.Kind == lkLBracket) ok = CompileProcParams(scope, params, paramNames);
    Int64 resultType = ZARNoResultType;
    if (ok && parser_->Current.Kind == lkColon) {
        Next();
        ok = CompileZarType(resultType);
    }
    if (ok) ok = NeedLexeme(lkTermination);
    if (!ok) {
        restore();
        SkipTo({lkTermination});
        return;
    }
    Next();
    // The forward declaration and its implementation must agree.
    if (implementation) {
        // The number, types and slots of the parameters and the result type must match. Names and
        // default values are not compared; the defaults of the forward declaration stay in force,
        // since parameters are added to the table only once. After a mismatch compilation goes on.
        std::vector<TZarParamRow> before = funcs_.Params(scope);
        bool same = before.size() == params.size() && row.Type == resultType;
        for (size_t i = 0; same && i < params.size(); ++i)
            same = before[i].Type == params[i].Type && before[i].LocVarID == params[i].LocVarID;
        if (!same) RaiseFmtError(_ErrMsgInvalidForwardDeclaration, {name});
    } else {
        for (const TZarParamRow& p : params) funcs_.AddParam(p);
    }
    row.Type = resultType;
    for (size_t i = 0; i < params.size(); ++i) {
        TABLVarRec r;
        r.Name = paramNames[i].Text;
        r.Scope = scope;
        r.Kind = 3;
        r.Line = paramNames[i].Line;
        r.Type = params[i].Type;
        r.Address = params[i].LocVarID;
        r.At = paramNames[i];
        r.IsParam = true;
        symbols_.Add(r);
    }
    // The result is a local variable under the language's result word. It is declared before the
    // var sections are read, which gives it cell 1 (Base 1 and nothing declared yet), the address
    // written here.
    if (resultType != ZARNoResultType) {
        TABLVarRec r;
        r.Name = CurrentTokens().Words[wdResult];
        r.Scope = scope;
        r.Kind = 3;
        r.Line = nameAt.Line;
        r.Type = resultType;
        r.Address = 1 - StackOperandBias;
        r.IsResult = true;
        r.At = nameAt;
        info.DeclareVar(Word(zarcommon::At2Vt(resultType)));
        symbols_.Add(r);
        resultVar.Addr = r.Address;
        resultVar.VarType = zarcommon::At2Vt(resultType);
        resultVar.TypeId = ZarTypeNumber(resultType);
        info.ResultVar = &resultVar;
    }
    bool forward = false;
    // The directives may follow in any order and each takes its own ";". A second forward on an
    // implementation is an error.
    for (;;) {
        if (parser_->Current.Kind == lkForward) {
            if (implementation) RaiseFmtError(_SIdentifierRedeclared, {name});
            forward = true;
        } else if (parser_->Current.Kind == lkLocal) {
            row.Local = true;
        } else {
            break;
        }
        Next();
        if (NeedLexeme(lkTermination)) Next();
    }
    row.Forward = forward;
    // The row is stored before the body is compiled, so that the function can call itself. For an
    // implementation this also clears the Forward mark.
    funcs_.PutFunc(row);
    if (forward) {
        // The implementation declares the parameters again.
        symbols_.RemoveScope(scope);
        restore();
        return;
    }
    while (parser_->Current.Kind == lkVar) CompileVars(false);
    if (parser_->Current.Kind != lkLBlock) {
        RaiseFmtError(_SInvalidIdentifier, {parser_->Current.Text});
        // Calls already compiled reach an empty function.
        code_.WriteLabel(row.Label, lbProc);
        code_.WriteCommand(cmdRet, 0);
        restore();
        // The rest is skipped only to the next ";", and the declaration loop continues from there.
        SkipTo({lkTermination});
        if (!parser_->AtEnd) Next();
        return;
    }
    row.Start = parser_->Current.Line;
    code_.WriteLabel(row.Label, lbProc);
    // The count of declared variables is a provisional operand. Compiling the body can add
    // temporaries, so the record is corrected once the final number is known.
    const Integer init = code_.WriteCommand(cmdInitVars, info.DeclaredCount);
    Integer first, last;
    symbols_.ScopeRange(scope, first, last);
    for (Integer i = first; i < last; ++i) {
        TABLVarRec* r = symbols_.Item(i);
        // An InitValue of 8 or more is the slot of an initial value. The copies stand after
        // cmdInitVars and before the body, so a local starts with its value at each call and not
        // with what the previous call left.
        if (r->Scope == scope && r->Kind == 3 && r->InitValue >= 8)
            code_.WriteVarCommand(cmdMove, r->InitValue, r->Address);
    }
    Next();
    CompileBlock({lkRBlock});
    if (NeedLexeme(lkRBlock)) Next();
    // The order of these three steps matters. An early return jumps to the label and so also
    // passes the move of the result to operand 0 and the final cmdRet.
    if (info.RetUsed) code_.WriteLabel(code_.RetLabel(), lbOther);
    if (info.ResultVar) code_.WriteVarCommand(cmdMove, resultVar.Addr, 0);
    code_.WriteCommand(cmdRet, info.LocalCount());
    code_.Record(init).Op1 = info.LocalCount();
    // The closing word has just been consumed, so Previous gives the last line of the body.
    // Storing the row again adds Start and End to the entry.
    row.End = parser_->Previous.Line;
    funcs_.PutFunc(row);
    // The hints are issued before the closing ";" is consumed. At this point Previous is still the
    // end of the body, where an unused result is reported.
    ReportUnusedLocals(info);
    if (parser_->Current.Kind == lkTermination)
        Next();
    else if (!parser_->AtEnd)
        NeedLexeme(lkTermination);
    restore();
}

void TABLCompiler::ReportUnusedLocals(TProcInfo& proc) {
    if (!OnCompileMessage) return;
    // A flag on the current lexeme can turn off the hints for parameters alone; locals and the
    // result are still reported.
    const bool unusedParams = !(parser_->Current.Flags & lfNoUnusedParams);
    Integer first, last;
    symbols_.ScopeRange(proc.Scope, first, last);
    for (Integer i = first; i < last && i < symbols_.ItemCount(); ++i) {
        TABLVarRec* r = symbols_.Item(i);
        if (r->Scope != proc.Scope || r->Kind != 3 || r->Used) continue;
        if (r->IsParam && !unusedParams) continue;
        DoOnCompileError(Format(_HintMsgLocalVariableNeverUsed, {proc.Name, r->Name}), cmdHint,
                         r->IsResult ? parser_->Previous : r->At);
    }
}

// Replaces an include statement by the joined text of its files and continues parsing there. The
// position arithmetic assumes that the new text then starts at 0 and is followed by the old text
// after the semicolon, so old positions move by newLength - semicolonEnd.
void TABLCompiler::CompileInclude() {
    const Integer stmtStart = parser_->Current.StartPos;
    Next();
    std::vector<AnsiString> names;
    for (;;) {
        if (!NeedLexeme(lkString)) {
            SkipTo({lkTermination});
            if (!parser_->AtEnd) Next();
            return;
        }
        names.push_back(parser_->Current.Text);
        Next();
        if (parser_->Current.Kind == lkParamBreak) {
            Next();
            continue;
        }
        if (parser_->Current.Kind == lkTermination) break;
        RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkParamBreak, lkTermination})});
        SkipTo({lkTermination});
        if (!parser_->AtEnd) Next();
        return;
    }
    const Integer semicolonEnd = parser_->Current.EndPos;
    // The includes still open here enclose this statement.
    while (!includes_.empty() && includes_.back().End <= stmtStart) includes_.pop_back();
    AnsiString text;
    for (const AnsiString& name : names) {
        // Only files that are still open count, so a file that has ended may be included again.
        // The comparison ignores case and catches a file that includes itself directly or through
        // others.
        for (const TOpenInclude& o : includes_)
            if (AnsiSameText(o.Name, name)) {
                RaiseFmtError(_errInclude, {name, AnsiString(ZARMsgSelfInclude)});
                Next();
                return;
            }
        // Two limits apply: 16 files open at once and 256 included in one compilation. The second
        // stops small files that include many others over and over.
        if (includes_.size() >= 16 || includeCount_ >= 256) {
            RaiseFmtError(_errInclude, {name, AnsiString(ZARMsgIncludeDepth)});
            Next();
            return;
        }
        ++includeCount_;
        try {
            // A handler, if set, supplies the text instead of the disk. The line break before a
            // file's text keeps its first line apart from the last line of the file before it,
            // which may end in a comment.
            if (OnIncludeText) {
                text += OnIncludeText(this, name);
            } else {
                text += "\r\n" + ReadIncludeFile(name);
            }
        } catch (const Exception& e) {
            RaiseFmtError(_errInclude, {name, e.Message()});
            Next();
            return;
        }
    }
    if (text.empty()) {
        Next();
        return;
    }
    const Integer newLength = Integer(text.size());
    // The statement stands inside included text, so only the length of that region changes. With
    // IncludedLength 100, the semicolon ending at 40 and 30 new characters, it becomes 90: the new
    // 30 and the 60 not yet read.
    if (stmtStart < IncludedLength) {
        IncludedLength += newLength - semicolonEnd;
    } else {
        // The statement stands in the main text, and its position there is rebuilt from the
        // previous include. If that one started at 20, was 15 long and brought in 100 characters,
        // a statement now at 130 lies at 20 + 15 + (130 - 100) = 65.
        IncludeStart += IncludeLength + (stmtStart - IncludedLength);
        IncludeLength = semicolonEnd - stmtStart;
        IncludedLength = newLength;
    }
    // The open files move with the old text, and the new ones end where the inserted text ends.
    // All names of one statement share that end, because their texts were joined.
    for (TOpenInclude& o : includes_) o.End += newLength - semicolonEnd;
    for (const AnsiString& name : names) includes_.push_back({name, newLength});
    parser_->Position = semicolonEnd;
    parser_->IncludeText(text);
}

// ---- statements ---------------------------------------------------------------------------

namespace {
// The line the instructions written in its scope carry; the one before comes back after.
class TLineFix {
public:
    TLineFix(const std::unique_ptr<TParser>& p, Integer line) : p_(p.get()), old_(p->FixedLine) {
        p_->FixLineNumber(line);
    }
    ~TLineFix() { p_->FixedLine = old_; }
    TLineFix(const TLineFix&) = delete;
    TLineFix& operator=(const TLineFix&) = delete;

private:
    TParser* p_;
    Integer old_;
};
}  // namespace

// Compiles statements up to a stop lexeme, which is left for the caller to check and consume. The
// ";" before the stop lexeme is optional.
void TABLCompiler::CompileBlock(TLexemes stop) {
    while (!parser_->IsEnd(stop)) {
        const Integer before = parser_->Current.StartPos;
        const TLexemeKind kind = parser_->Current.Kind;
        CompileStatement(stop);
        if (parser_->Current.Kind == lkTermination) {
            Next();
        } else if (!parser_->IsEnd(stop)) {
            // The statement consumed nothing, so one lexeme is dropped to keep the loop moving.
            // The kind is compared as well, because the "%" supplied before a dot has no width and
            // starts where the dot does.
            if (parser_->Current.StartPos == before && parser_->Current.Kind == kind)
                Next();
            else {
                // The statement ended early. After the message the rest is skipped up to ";",
                // which the next round treats as an empty statement and consumes.
                RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkTermination})});
                SkipTo(Plus(stop, {lkTermination}));
            }
        }
    }
}

void TABLCompiler::CompileStatement(TLexemes stop) {
    // Statements compile each other recursively, and this bounds the depth. The guard below is
    // created only after a successful entry, so each LeaveNesting has its EnterNesting.
    if (!EnterNesting()) {
        SkipTo(Plus(stop, {lkTermination}));
        return;
    }
    struct TLeave {
        TABLCompiler* c;
        ~TLeave() { c->LeaveNesting(); }
    } leave{this};
    const TLexeme& c = parser_->Current;
    // The statement's instructions carry the line it starts on (a block's statements their
    // own), not the line of the lexeme that happens to follow when each is written.
    TLineFix line(parser_, c.Kind == lkLBlock ? parser_->FixedLine : c.Line);
    switch (c.Kind) {
        case lkSymbol:
            CompileAssignment(stop);
            return;
        case lkReturn:
            // A declared identifier with the same name as the return word takes priority, and the
            // statement is then compiled as a call or assignment.
            if (DefineIdentifierKind(c.Text) != idError)
                CompileAssignment(stop);
            else
                CompileReturn(stop);
            return;
        case lkTermination:
            // An empty statement consumes nothing; the ";" belongs to CompileBlock.
            return;
        case lkLBlock:
            Next();
            CompileBlock({lkRBlock});
            if (NeedLexeme(lkRBlock)) Next();
            return;
        case lkTry:
            CompileTry(stop);
            return;
        case lkIF:
            CompileIfElse(stop);
            return;
        case lkWhile:
            CompileWhile(stop);
            return;
        case lkFor:
            CompileFor(stop);
            return;
        case lkCase:
            CompileCase(stop);
            return;
        case lkWith:
            CompileWith(stop);
            return;
        case lkRaise:
            CompileRaise(stop);
            return;
        case lkBreak:
            CompileBreak();
            return;
        case lkFinally:
        case lkExcept:
            RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkTry})});
            Next();
            return;
        default:
            RaiseFmtError(_SInvalidIdentifier, {c.Text});
            Next();
            return;
    }
}

// Handles assignments and calls. It first scans ahead for ":=". If there is one, the right side is
// compiled first, then the parser goes back to compile the target with the finished value: for
// "a[i] := b + 1" the code of "b + 1" comes before that of "a[i]".
void TABLCompiler::CompileAssignment(TLexemes stop) {
    const TLexemes ends = Plus(stop, {lkTermination});
    TParserState start;
    parser_->SaveState(start);
    while (!parser_->IsEnd(ends) && parser_->Current.Kind != lkAssignment) Next();
    // The lexemes read again below were reported when they were first read.
    auto quiet = [this](auto&& pass) {
        // The handler is put back on both paths, after a normal pass and when the pass throws, so
        // the parser does not stay silent.
        TParseMsgProc sink = std::move(parser_->OnMessage);
        parser_->OnMessage = [](const AnsiString&, TCompileMessageKind, const TLexeme&) {};
        bool ok;
        try {
            ok = pass();
        } catch (...) {
            parser_->OnMessage = std::move(sink);
            throw;
        }
        parser_->OnMessage = std::move(sink);
        return ok;
    };
    if (parser_->Current.Kind == lkAssignment) {
        Next();
        if (parser_->IsEnd(ends)) {
            RaiseError(_SSymbolExpected);
            return;
        }
        TVariable value = StubVar();
        if (!CompileExpression(ends, value)) {
            SkipTo(ends);
            return;
        }
        TParserState end;
        parser_->SaveState(end);
        // The saved start is moved out here or in the branch for calls below, but only once in a
        // run.
        parser_->RestoreState(std::move(start));
        TVariable target = StubVar();
        bool ok = quiet([&] { return CompileIdentifier(target, rdAssignment, &value); });
        if (ok && parser_->Current.Kind != lkAssignment)
            RaiseFmtError(_SInvalidIdentifier, {parser_->Current.Text});
        // Parsing resumes behind the right side whether or not the target was valid, so its
        // lexemes are not compiled a second time.
        parser_->RestoreState(std::move(end));
        DoneVar(value);
        return;
    }
    TParserState end;
    parser_->SaveState(end);
    parser_->RestoreState(std::move(start));
    TVariable out = StubVar();
    // Without ":=" the text is compiled as a call whose result is not wanted.
    bool ok = quiet([&] { return CompileIdentifier(out, rdNone); });
    if (!ok) {
        quiet([&] {
            SkipTo(ends);
            return true;
        });
        return;
    }
    DoneVar(out);
    // Something is left after a complete call, as in "f(x) g(y)", which means that a ";" is
    // missing between the two.
    if (!parser_->IsEnd(ends)) {
        RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkTermination})});
        quiet([&] {
            SkipTo(ends);
            return true;
        });
    }
}

namespace {
// Keeps the break target of the enclosing loop. The members are references to the compiler's
// fields, so the destructor puts the old values back on any way out, including an early return.
struct TSaveLoop {
    Integer& Label;
    bool& Forbidden;
    Integer OldLabel;
    bool OldForbidden;
    TSaveLoop(Integer& label, bool& forbidden)
        : Label(label), Forbidden(forbidden), OldLabel(label), OldForbidden(forbidden) {}
    ~TSaveLoop() {
        Label = OldLabel;
        Forbidden = OldForbidden;
    }
};
}  // namespace

void TABLCompiler::CompileIfElse(TLexemes stop) {
    Next();
    TVariable cond = StubVar();
    if (!CompileExpression({lkThen}, cond)) {
        SkipTo(Plus(stop, {lkTermination}));
        return;
    }
    // The cast changes its operand in place. The condition is moved to a temporary first, so a
    // variable or a shared constant used as the condition keeps its own type and value.
    ForceTempVar(cond);
    CastVar(cond, varInteger, {coTemp});
    code_.WriteLVarCommand(cmdCmpOrdinalInt, cond.Addr, 0);
    const Integer elseLabel = code_.GetNextLabel("IfElse");
    // A condition equal to 0 is false and jumps to the else label. From here on that label has to
    // be placed on every path, even when the "then" is missing.
    code_.WriteLabelCommand(cmdJE, elseLabel);
    DoneVar(cond);
    if (!NeedLexeme(lkThen)) {
        code_.WriteLabel(elseLabel, lbOther);
        return;
    }
    Next();
    // Else ends the statement after "then". In nested ifs the innermost one sees it first, so an
    // else belongs to the nearest open if.
    CompileStatement(Plus(stop, {lkTermination, lkElse}));
    if (parser_->Current.Kind == lkElse) {
        const Integer endLabel = code_.GetNextLabel("IfEnd");
        {
            // The jump over the else branch carries the line of the last lexeme of the first
            // branch, not the line of the word "else".
            TLineFix line(parser_, parser_->Previous.Line);
            code_.WriteLabelCommand(cmdJump, endLabel);
        }
        code_.WriteLabel(elseLabel, lbOther);
        Next();
        CompileStatement(Plus(stop, {lkTermination}));
        code_.WriteLabel(endLabel, lbOther);
    } else {
        code_.WriteLabel(elseLabel, lbOther);
    }
}

void TABLCompiler::CompileWhile(TLexemes stop) {
    const Integer start = code_.GetNextLabel(""), end = code_.GetNextLabel("");
    // The label stands before the condition, so the condition is evaluated anew in each round.
    code_.WriteLabel(start, lbOther);
    Next();
    TVariable cond = StubVar();
    if (!CompileExpression({lkDo}, cond)) {
        SkipTo(Plus(stop, {lkTermination}));
        code_.WriteLabel(end, lbOther);
        return;
    }
    ForceTempVar(cond);
    CastVar(cond, varInteger, {coTemp});
    code_.WriteLVarCommand(cmdCmpOrdinalInt, cond.Addr, 0);
    code_.WriteLabelCommand(cmdJE, end);
    DoneVar(cond);
    if (NeedLexeme(lkDo)) {
        Next();
        // The loop offers its own end to break, even inside a try block that forbids leaving an
        // outer loop. The enclosing values return when this scope closes.
        TSaveLoop save(breakLabel_, breakForbidden_);
        breakLabel_ = end;
        breakForbidden_ = false;
        CompileStatement(Plus(stop, {lkTermination}));
    }
    code_.WriteLabelCommand(cmdJump, start);
    code_.WriteLabel(end, lbOther);
}

void TABLCompiler::CompileFor(TLexemes stop) {
    const Integer forLine = parser_->Current.Line;
    Next();
    const TLexemes ends = Plus(stop, {lkTermination});
    TABLVarRec* r = IsIdentLexeme() ? symbols_.FindBy(scope_, parser_->Current.Text) : nullptr;
    // The counter must be a declared variable; a constant is found by the lookup but refused here.
    if (!r || r->Kind == 1) {
        RaiseFmtError(_SInvalidIdentifier, {parser_->Current.Text});
        SkipTo(ends);
        return;
    }
    const Integer vt = zarcommon::At2Vt(r->Type);
    if (vt != varInteger && vt != varDouble && vt != 0x101) {
        RaiseError(ZARMsgForVarType);
        SkipTo(ends);
        return;
    }
    TVariable v;
    v.Addr = UseItem(r);
    v.VarType = vt;
    v.TypeId = ZarTypeNumber(r->Type);
    Next();
    if (!NeedLexeme(lkAssignment)) {
        SkipTo(ends);
        return;
    }
    Next();
    // The start value is compiled directly into the loop variable. The expression may end at
    // either direction word, and the one found decides the comparison and the step.
    if (!CompileExpression({lkTo, lkDownto}, v)) {
        SkipTo(ends);
        return;
    }
    const bool down = parser_->Current.Kind == lkDownto;
    Next();
    // The limit is evaluated once, into a copy of the variable's type: a pool constant is
    // shared by every use of its value and is never cast in place.
    TVariable limit = StubVar();
    if (!CompileExpression({lkDo}, limit)) {
        SkipTo(ends);
        return;
    }
    // A limit that is not read-only is copied, so a body that changes n does not alter the number
    // of rounds in "for i := 1 to n".
    if (!limit.Options.Contains(voReadOnly)) ForceTempVar(limit);
    if (limit.VarType != vt) {
        ForceTempVar(limit);
        CastVar(limit, vt, {coTemp});
    }
    if (!NeedLexeme(lkDo)) {
        DoneVar(limit);
        return;
    }
    Next();
    const Integer start = code_.GetNextLabel("ForStart"), end = code_.GetNextLabel("ForEnd");
    code_.WriteLabel(start, lbOther);
    // The test comes before the body, so "for i := 5 to 1" does nothing. After "for i := 1 to 3"
    // has run out the variable holds 4, because the step is made before the last comparison; after
    // a break it keeps its current value.
    code_.WriteVarCommand(cmdCmp, v.Addr, limit.Addr);
    code_.WriteLabelCommand(down ? cmdJL : cmdJG, end);
    {
        TSaveLoop save(breakLabel_, breakForbidden_);
        breakLabel_ = end;
        breakForbidden_ = false;
        CompileStatement(ends);
    }
    {
        // The step and the jump back carry the line of the "for", although they are written after
        // the body.
        TLineFix line(parser_, forLine);
        // The step is made on an integer, so a 0x101 counter is cast before it and back
        // afterwards.
        if (vt == 0x101) code_.WriteCast(v.Addr, varInteger);
        code_.WriteLVarCommand(down ? cmdSubOrdinal : cmdAddOrdinal, v.Addr, 1);
        if (vt == 0x101) code_.WriteCast(v.Addr, 0x101);
        code_.WriteLabelCommand(cmdJump, start);
    }
    code_.WriteLabel(end, lbOther);
    DoneVar(limit);
}

void TABLCompiler::CompileCase(TLexemes stop) {
    (void)stop;
    Next();
    TVariable sel = StubVar();
    if (!CompileExpression({lkOf}, sel)) {
        SkipTo({lkRBlock});
        if (!parser_->AtEnd) Next();
        return;
    }
    // The selector is evaluated once and kept in a temporary, which is then compared with one
    // label after another.
    ForceTempVar(sel);
    if (!NeedLexeme(lkOf)) {
        DoneVar(sel);
        return;
    }
    Next();
    const Integer end = code_.GetNextLabel("");
    // After an error the statement is passed over to its end; every label made is placed.
    auto bail = [&](std::initializer_list<Integer> labels) {
        for (Integer l : labels) code_.WriteLabel(l, lbOther);
        code_.WriteLabel(end, lbOther);
        DoneVar(sel);
        SkipTo({lkRBlock});
        if (!parser_->AtEnd) Next();
    };
    auto label = [&](TVariable& v, TLexemes ends) -> bool {
        v = StubVar();
        if (!CompileExpression(ends, v)) return false;
        // Both sides of a comparison need the same type. The label is normally cast to the type of
        // the selector; a selector with VarType 0 takes the type of the label instead.
        if (sel.VarType != 0)
            CastVar(v, sel.VarType, {coTemp});
        else
            CastVar(sel, v.VarType, {});
        return true;
    };
    while (!parser_->AtEnd && parser_->Current.Kind != lkRBlock &&
           parser_->Current.Kind != lkElse) {
        if (parser_->Current.Kind == lkTermination) {
            Next();
            continue;
        }
        // Each branch has two labels: body for its statement and next for the test of the
        // following branch. The last next label leads to the else part or to the end.
        const Integer body = code_.GetNextLabel(""), next = code_.GetNextLabel("");
        TLineFix labelLine(parser_, parser_->Current.Line);
        for (;;) {
            TVariable lo, hi;
            if (!label(lo, {lkParamBreak, lkColon, lkDiap})) {
                DoneVar(lo);
                bail({body, next});
                return;
            }
            bool range = parser_->Current.Kind == lkDiap;
            if (range) {
                Next();
                if (!label(hi, {lkParamBreak, lkColon})) {
                    DoneVar(lo);
                    DoneVar(hi);
                    bail({body, next});
                    return;
                }
            }
            const bool more = parser_->Current.Kind == lkParamBreak;
            // For "1..3, 7:" a value below 1 or above 3 jumps past the range to the test for 7,
            // and a value inside it jumps to the body. The test for 7 is the last one, so it jumps
            // to next when unequal and otherwise falls into the body.
            if (range) {
                const Integer past = more ? code_.GetNextLabel("") : next;
                code_.WriteVarCommand(cmdCmp, sel.Addr, lo.Addr);
                code_.WriteLabelCommand(cmdJL, past);
                code_.WriteVarCommand(cmdCmp, sel.Addr, hi.Addr);
                code_.WriteLabelCommand(cmdJG, past);
                code_.WriteLabelCommand(cmdJump, body);
                if (more) code_.WriteLabel(past, lbOther);
            } else {
                code_.WriteVarCommand(cmdCmp, sel.Addr, lo.Addr);
                code_.WriteLabelCommand(more ? cmdJE : cmdJNE, more ? body : next);
            }
            DoneVar(lo);
            DoneVar(hi);
            if (!more) break;
            Next();
        }
        code_.WriteLabel(body, lbOther);
        // The body label has already been placed, so only next is handed to bail. Placing a label
        // twice would be wrong.
        if (!NeedLexeme(lkColon)) {
            bail({next});
            return;
        }
        Next();
        CompileStatement({lkTermination, lkRBlock, lkElse});
        {
            TLineFix line(parser_, parser_->Previous.Line);
            // A finished branch leaves the whole statement; control does not fall into the next
            // one.
            code_.WriteLabelCommand(cmdJump, end);
        }
        code_.WriteLabel(next, lbOther);
    }
    if (parser_->Current.Kind == lkElse) {
        Next();
        // Unlike the other branches, which hold a single statement, the else part is a block and
        // may contain several up to the closing word.
        CompileBlock({lkRBlock});
    }
    if (NeedLexeme(lkRBlock)) Next();
    code_.WriteLabel(end, lbOther);
    DoneVar(sel);
}

void TABLCompiler::CompileWith(TLexemes stop) {
    Next();
    const TLexemes ends = Plus(stop, {lkTermination});
    TVariable obj;
    // A plain variable directly followed by "do" is used in place. Any other object expression is
    // evaluated once into a temporary, so the body works with that one result.
    TABLVarRec* r = IsIdentLexeme() && parser_->Next.Kind == lkDo
                        ? symbols_.FindBy(scope_, parser_->Current.Text)
                        : nullptr;
    if (r && r->Kind != 1) {
        obj.Addr = UseItem(r);
        obj.VarType = zarcommon::At2Vt(r->Type);
        obj.TypeId = ZarTypeNumber(r->Type);
        Next();
    } else {
        obj = StubVar();
        if (!CompileIdentifier(obj, rdResulting)) {
            SkipTo(ends);
            return;
        }
        ForceTempVar(obj);
    }
    // Type numbers up to 4 are refused as the object of a with statement.
    if (obj.TypeId <= 4) {
        RaiseError(_SInvalidType);
        DoneVar(obj);
        SkipTo(ends);
        return;
    }
    if (!NeedLexeme(lkDo)) {
        DoneVar(obj);
        return;
    }
    Next();
    // The object is on the stack only while its body is compiled. It is removed before DoneVar
    // releases it, so later names cannot be resolved through a released variable.
    WithStack.push_back(obj);
    CompileStatement(ends);
    WithStack.pop_back();
    DoneVar(obj);
}

void TABLCompiler::CompileTry(TLexemes stop) {
    (void)stop;
    const Integer handler = code_.GetNextLabel("");
    // The index of the record is kept, because only the word after the block tells whether this is
    // a finally or an except form.
    const Integer tryIndex = code_.WriteLabelCommand(cmdTry, handler);
    TSaveLoop save(breakLabel_, breakForbidden_);
    // Inside the whole statement break may not leave the enclosing loop. Without such a loop the
    // flag is left alone, and CompileBreak reports the missing loop instead. A loop started inside
    // the block clears the flag for itself.
    if (breakLabel_ >= 0) breakForbidden_ = true;
    Next();
    CompileBlock({lkFinally, lkExcept, lkRBlock});
    auto atCurrent = [this](auto&& write) {
        TLineFix line(parser_, parser_->Current.Line);
        write();
    };
    if (parser_->Current.Kind == lkFinally) {
        // The handler label follows the protected block directly, so the finally part is also
        // reached when the block ends normally. Action 1 opens it and action 2 closes it.
        code_.WriteLabel(handler, lbProtected);
        atCurrent([&] { code_.WriteCommand(cmdExceptionAction, 1); });
        Next();
        CompileBlock({lkRBlock, lkFinally, lkExcept});
        if (parser_->Current.Kind != lkRBlock && !parser_->AtEnd)
            RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkRBlock})});
        atCurrent([&] { code_.WriteCommand(cmdExceptionAction, 2); });
    } else if (parser_->Current.Kind == lkExcept) {
        const Integer end = code_.GetNextLabel("");
        atCurrent([&] {
            // A block that ends normally jumps over the handler. Both paths meet at the end label,
            // which stands before action 4, so that action is carried out with and without an
            // exception.
            code_.WriteLabelCommand(cmdJump, end);
            code_.WriteLabel(handler, lbProtected);
            code_.WriteCommand(cmdExceptionAction, 1);
        });
        // Within the handler a raise is compiled differently, see CompileRaise. The old value is
        // saved because the whole statement may itself stand in an outer except part.
        const bool savedOutside = outsideExcept_;
        outsideExcept_ = false;
        Next();
        CompileBlock({lkRBlock, lkFinally, lkExcept});
        if (parser_->Current.Kind != lkRBlock && !parser_->AtEnd)
            RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkRBlock})});
        code_.WriteLabel(end, lbProtected);
        atCurrent([&] { code_.WriteCommand(cmdExceptionAction, 4); });
        TABLCodeRec& t = code_.Record(tryIndex);
        // Marks the cmdTry record written at the start as the except form; for a finally part it
        // is left as written.
        t.Op2 = 1;
        t.Op2Kind = opkInteger;
        outsideExcept_ = savedOutside;
    } else {
        RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkFinally, lkExcept})});
        // The handler label is already used by cmdTry and has to be placed after an error too. The
        // two actions form an empty finally part.
        code_.WriteLabel(handler, lbProtected);
        code_.WriteCommand(cmdExceptionAction, 1);
        code_.WriteCommand(cmdExceptionAction, 2);
    }
    SkipTo({lkRBlock});
    if (!parser_->AtEnd) Next();
}

void TABLCompiler::CompileRaise(TLexemes stop) {
    Next();
    const TLexemes ends = Plus(stop, {lkTermination});
    if (parser_->IsEnd(ends)) {
        // A raise without an argument refers to the current exception, which is only certain to
        // exist inside an except part.
        if (outsideExcept_) Warning(_WarnLastErrorIsUndefined);
    } else {
        // The bracket is only checked, not consumed; it is compiled as part of the expression.
        if (parser_->Current.Kind != lkLBracket) {
            RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({lkLBracket})});
            SkipTo(ends);
            return;
        }
        // The destination is fixed in advance as a string at address 0, so the text is left there
        // for the instructions that follow.
        TVariable res;
        res.Addr = 0;
        res.VarType = varString;
        if (!CompileExpression(ends, res)) {
            SkipTo(ends);
            return;
        }
        code_.WriteCode(crInstruction, cmdSet_Result, 24, opkInteger, 0, opkInteger);
    }
    // The action number depends only on where the statement stands: 3 outside an except part and 5
    // inside one, with or without an argument.
    code_.WriteCommand(cmdExceptionAction, outsideExcept_ ? 3 : 5);
}

void TABLCompiler::CompileBreak() {
    // The missing loop is tested first, since the forbidden flag has a meaning only when there is
    // a loop to leave.
    if (breakLabel_ < 0)
        RaiseError(_SNotInCircleBlock);
    else if (breakForbidden_)
        RaiseError(_SCantUseBreakInTryBlock);
    else
        code_.WriteLabelCommand(cmdJump, breakLabel_);
    // The word is consumed after an error as well, so the block continues with the next lexeme.
    Next();
}

void TABLCompiler::CompileReturn(TLexemes stop) {
    (void)stop;
    Next();
    if (parser_->Current.Kind == lkLBracket) {
        if (!proc_->ResultVar) {
            // No result here: the expression is passed over to its closing bracket.
            RaiseError(ZARMsgNoResult);
            // Nested brackets are counted: in "(f(x))" the depth goes 1, 2, 1, 0, and the loop
            // stops once the last bracket has been consumed.
            Integer depth = 0;
            while (!parser_->AtEnd) {
                TLexemeKind k = parser_->Current.Kind;
                Next();
                if (k == lkLBracket)
                    ++depth;
                else if (k == lkRBracket && --depth == 0)
                    break;
            }
        } else {
            // Setting the result through return counts as use, so ReportUnusedLocals gives no hint
            // about it.
            if (TABLVarRec* r = symbols_.FindLocal(scope_, CurrentTokens().Words[wdResult]))
                r->Used = 1;
            Next();
            // The expression is compiled straight into the result variable, from which CompileProc
            // moves it to operand 0 behind the return label. A return without brackets leaves the
            // variable with the value it has.
            TVariable dest = *proc_->ResultVar;
            if (!CompileExpression({lkRBracket}, dest)) return;
            if (NeedLexeme(lkRBracket)) Next();
        }
    }
    code_.WriteCommand(cmdExceptionAction, 6);
    code_.WriteLabelCommand(cmdJump, code_.RetLabel());
    // Without this mark CompileProc and CompileMainBlock would not place the label that the jump
    // above refers to.
    proc_->RetUsed = true;
}
