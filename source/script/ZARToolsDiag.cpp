// TABLCompiler: the component, its parser and the reporting path of compile messages.
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "script/ZARTools.h"

// Creates the compiler component, opens and connects its parser, and brings compile messages
// together in one place. RaiseError, Warning and the parser's own messages all end in
// DoOnCompileError, which maps positions back to the written source, drops warnings and hints
// switched off at the current lexeme, then calls the handlers or throws. OpenParser has to run
// before ConnectParser, which hooks the message handler onto the parser it finds. The lexeme
// helpers test the current lexeme without moving on and turn lexeme kinds into the words shown in
// messages.
const TPropTable& TABLCompiler::StaticPropTable() {
    static const TPropTable table{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&TABLCompiler::Optimization, &TABLCompiler::SetOptimization>(
                "Optimization", 1),
        }};
    return table;
}

TABLCompiler::TABLCompiler(TComponent* AOwner) : TComponent(AOwner) {
    InitCompilerParts();
}

TABLCompiler::~TABLCompiler() = default;

const TABLTokens& TABLCompiler::CurrentTokens() const {
    if (parser_) return *parser_->Tokens;
    if (const TABLTokens* t = MainZARTokens()) return *t;
    return EngZARTokens();
}

void TABLCompiler::OpenParser(const AnsiString& text) {
    parser_.reset();
    // IsOperatorLexeme keys its operator index by the address of the token table. Clearing the key
    // forces a rebuild, so a new table at an old address is not taken for the old one.
    opTokens_ = nullptr;
    parser_ = std::make_unique<TParser>(
        text, [this](const AnsiString& name) { return ParserPredefine(name); });
}

void TABLCompiler::ConnectParser() {
    if (!parser_) return;
    parser_->OnMessage = [this](const AnsiString& text, TCompileMessageKind kind,
                                const TLexeme& lexeme) { ParserError(text, kind, lexeme); };
}

bool TABLCompiler::ParserPredefine(const AnsiString& name) {
    if (OnPredefine && OnPredefine(this, name)) return true;
    return SameText(name, "ZAR20") || SameText(name, "ZAR30");
}

void TABLCompiler::DoOnCompileError(const AnsiString& text, TCompileMessageKind kind,
                                    const TLexeme& lexeme) {
    if (kind == cmdError) {
        WithTypes.clear();
        for (const TVariable& v : WithStack) WithTypes.push_back(v.TypeId);
    }
    // Positions go back to the source as written: a lexeme of included text stands for the
    // whole include statement.
    TLexeme at = lexeme;
    AnsiString message = text;
    // With IncludeStart 10, IncludeLength 20 and IncludedLength 100, a lexeme at 40 is reported as
    // 10 to 30, while one at 130 shifts by 10 + 20 - 100 = -70 and is reported at 60.
    if (at.StartPos < IncludedLength) {
        at.StartPos = IncludeStart;
        at.EndPos = IncludeStart + IncludeLength;
        message = AnsiString(ZARMsgIncludedPrefix) + message;
    } else {
        Integer shift = IncludeStart + IncludeLength - IncludedLength;
        at.StartPos += shift;
        at.EndPos += shift;
    }
    // The switches come from the parser's current lexeme, not from the lexeme passed in. Errors
    // ignore them.
    Word flags = parser_ ? parser_->Current.Flags : Word(0);
    if (kind == cmdWarning && (flags & lfNoWarnings)) return;
    if (kind == cmdHint && (flags & lfNoHints)) return;
    if (OnCompileMessage) OnCompileMessage(this, kind, message, at);
    if (kind == cmdError && OnCompileError) OnCompileError(this, message, at);
    // The throw happens only when neither handler is set. With a handler, reporting returns
    // normally, so the caller must still stop and return false itself.
    if (kind == cmdError && !OnCompileMessage && !OnCompileError) throw EZARCompileError(message);
}

void TABLCompiler::RaiseError(const AnsiString& text) {
    ErrorAtEnd = parser_ && parser_->GetEndOfText();
    DoOnCompileError(text, cmdError, parser_ ? parser_->Current : TLexeme());
}

void TABLCompiler::RaiseFmtError(const AnsiString& format, TVarRecs args) {
    RaiseError(Format(format, args));
}

void TABLCompiler::Warning(const AnsiString& text) {
    DoOnCompileError(text, cmdWarning, parser_ ? parser_->Current : TLexeme());
}

void TABLCompiler::InternalError(Integer number) {
    RaiseFmtError(_SInternalError, {number});
}

namespace {
bool IsKind(const TParser* parser, TLexemeKind kind) {
    TLexemeKind k = parser ? parser->Current.Kind : lkEmpty;
    // The lkReturn word also passes where a plain name is wanted, as in IsIdentLexeme.
    return k == kind || (kind == lkSymbol && k == lkReturn);
}
}  // namespace

bool TABLCompiler::NeedLexeme(TLexemeKind kind) {
    if (IsKind(parser_.get(), kind)) return true;
    RaiseFmtError(_SExpectedIdentifiers, {GetLexemesList({kind})});
    return false;
}

bool TABLCompiler::NeedLexemeWarn(TLexemeKind kind) {
    if (IsKind(parser_.get(), kind)) return true;
    Warning(_SSymbolExpected);
    return false;
}

void TABLCompiler::ParserError(const AnsiString& text, TCompileMessageKind kind,
                               const TLexeme& lexeme) {
    DoOnCompileError(text, kind, lexeme);
}

AnsiString TABLCompiler::GetLexemeName(TLexemeKind kind) const {
    const TABLTokens& t = CurrentTokens();
    switch (kind) {
        case lkNumber:
            return t.Words[wdNumber];
        case lkOperator:
            return t.Words[wdOperator];
        case lkString:
            return t.TypeNames[3];
        case lkLBracket:
            return "(";
        case lkRBracket:
            return ")";
        case lkTermination:
            return ";";
        case lkParamBreak:
            return ",";
        case lkLArray:
            return "[";
        case lkRArray:
            return "]";
        case lkDot:
            return ".";
        case lkDiap:
            return "..";
        default:
            break;
    }
    // Keywords is indexed by distance from lkFirstKeyword, so its order must follow the
    // enumeration.
    if (kind >= lkLBlock && kind < lkReturn) return t.Keywords[kind - lkFirstKeyword];
    return t.Words[wdSymbol];
}

AnsiString TABLCompiler::GetLexemesList(TLexemes kinds) const {
    AnsiString r;
    for (Integer k = lkEmpty; k <= lkReturn; ++k)
        if (kinds.Contains(TLexemeKind(k))) r += " \"" + GetLexemeName(TLexemeKind(k)) + "\"";
    return r;
}
