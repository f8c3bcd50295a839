// TParser: blanks, comments, directives, lexemes and the read-ahead.
#include <algorithm>
#include <iterator>

#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"
#include "script/ZARTools.h"

namespace {

// Bytes from 192 up are the Cyrillic letters of code page 1251. They are tested through Byte
// because plain char may be signed, and a signed value would never reach 192.
bool IsIdentStart(char c) {
    Byte b = Byte(c);
    return c == '@' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || b >= 192;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || IsDigit(c);
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsBlank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
bool IsOperatorStart(char c) {
    switch (c) {
        case '!':
        case '&':
        case '*':
        case '+':
        case '-':
        case '/':
        case ':':
        case '<':
        case '=':
        case '>':
            return true;
        default:
            return false;
    }
}
// Characters that may extend an operator. '!', '+' and '-' can start one but not continue it, so
// "a=-1" scans as "=" followed by "-", while ":=" stays one lexeme.
bool IsOperatorNext(char c) {
    switch (c) {
        case '&':
        case '*':
        case '/':
        case ':':
        case '<':
        case '=':
        case '>':
            return true;
        default:
            return false;
    }
}
bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// ASCII case-insensitive equality of text[pos, pos + word.size()) and word.
bool SameAsciiAt(const AnsiString& text, size_t pos, const char* word, size_t len) {
    if (pos + len > text.size()) return false;
    for (size_t i = 0; i < len; ++i) {
        char a = text[pos + i], b = word[i];
        if (a >= 'a' && a <= 'z') a = char(a - 32);
        if (b >= 'a' && b <= 'z') b = char(b - 32);
        if (a != b) return false;
    }
    return true;
}

// Equality without case of text[pos, pos + word.size()) and word, by the 1251 case table.
bool SameTextAt(const AnsiString& text, size_t pos, const AnsiString& word) {
    if (word.empty() || pos + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (AnsiUpperMap[Byte(text[pos + i])] != AnsiUpperMap[Byte(word[i])]) return false;
    return true;
}

enum TDirectiveWord { dwNone, dwIf, dwElse, dwEnd, dwDefine, dwSwitch };

}  // namespace

// OnDefine must be in place before ReadFirst runs, because scanning the first lexemes can already
// evaluate a conditional directive at the head of the text.
TParser::TParser(const AnsiString& text, TParseDefineStr onDefine)
    : Tokens(MainZARTokens() ? MainZARTokens() : &EngZARTokens()),
      Text(text),
      OnDefine(std::move(onDefine)) {
    ReadFirst();
}

// Fills the two-lexeme window: the first lexeme is scanned into Next, then NextLexeme shifts it to
// Current and scans the second. From here on the scan pointer stands behind Next, not behind
// Current.
void TParser::ReadFirst() {
    GetNextLexeme(Next);
    NextLexeme();
}

bool TParser::IsEnd(TLexemes kinds) const {
    return AtEnd || kinds.Contains(Current.Kind);
}

// Reaching the end of Text is not enough: Position runs ahead of Current by the read-ahead, so
// Current must have run empty as well.
bool TParser::GetEndOfText() const {
    return Position >= Integer(Text.size()) && Current.Kind == lkEmpty;
}

// Saves the lexeme window and the scan counters, so that a caller can try a parse and go back.
// Text, Tokens and Defines are not part of the state, so a state fits only the text it was taken
// from.
void TParser::SaveState(TParserState& state) const {
    state.Previous = Previous;
    state.Current = Current;
    state.Next = Next;
    state.Position = Position;
    state.Line = Line;
    state.IfDepth = IfDepth;
    state.AtEnd = AtEnd;
}

// Moves the lexemes out of the state, which can therefore be restored this way once. The const
// overload copies and leaves the state usable for another attempt.
void TParser::RestoreState(TParserState&& state) {
    Previous = std::move(state.Previous);
    Current = std::move(state.Current);
    Next = std::move(state.Next);
    Position = state.Position;
    Line = state.Line;
    IfDepth = state.IfDepth;
    AtEnd = state.AtEnd;
}

void TParser::RestoreState(const TParserState& state) {
    Previous = state.Previous;
    Current = state.Current;
    Next = state.Next;
    Position = state.Position;
    Line = state.Line;
    IfDepth = state.IfDepth;
    AtEnd = state.AtEnd;
}

Integer TParser::GetLineStartPos(Integer line) const {
    // Lines up to the scan pointer's own are counted from the start of the text: counting
    // forward from the scan pointer cannot find the start of the line it stands in.
    Integer p = 0, l = 0;
    if (line > Line) {
        p = Position;
        l = Line;
    }
    const Integer n = Integer(Text.size());
    while (l < line && p < n) {
        if (Text[size_t(p)] == '\n') ++l;
        ++p;
    }
    return p + 1;
}

// Puts the new text in front of what has not been scanned yet. The cut is at Position, behind the
// read-ahead, so the old Current and Next are dropped and the part already scanned is discarded.
// Positions and lines count from 0 again, so those of earlier lexemes no longer refer to Text.
void TParser::IncludeText(const AnsiString& text) {
    AnsiString rest =
        Position < Integer(Text.size()) ? Text.substr(size_t(Position)) : AnsiString();
    Text = text + rest;
    Position = 0;
    Line = 0;
    // Read Current and Next again as if the kept Previous had just been passed.
    TLexeme keep = Previous;
    // GetNextLexeme inherits flags from Current, so the switches in force must be carried over to
    // the lexeme that stands in for it.
    Word flags = Current.Flags;
    Current = keep;
    Current.Flags = flags;
    GetNextLexeme(Next);
    NextLexeme();
    Previous = keep;
}

void TParser::SetDefineList(const TStrings* defines) {
    Defines.Clear();
    if (defines) Defines.AddStrings(defines);
}

// Evaluates names separated by '|', true as soon as one of them is defined. A leading '!' negates
// the whole list, not just the first name: "!A|B" holds only when neither A nor B is defined.
bool TParser::IsDefined(const AnsiString& condition) const {
    AnsiString s = Trim(condition);
    if (s.empty()) return false;
    bool negate = s[0] == '!';
    if (negate) s.erase(0, 1);
    // With no callback and no defines no name can be defined, so the answer depends on the
    // negation alone.
    if (!OnDefine && Defines.Count() == 0) return negate;
    size_t from = 0;
    for (;;) {
        size_t bar = s.find('|', from);
        AnsiString name =
            Trim(s.substr(from, bar == AnsiString::npos ? AnsiString::npos : bar - from));
        bool defined;
        Integer i = Defines.IndexOfName(name);
        // An entry in Defines takes precedence over the callback. A name listed with the value "0"
        // counts as undefined, and OnDefine is not asked about it.
        if (i >= 0) {
            AnsiString v = Defines.ValueFromIndex(i);
            defined = !v.empty() && v != "0";
        } else {
            defined = OnDefine ? OnDefine(name) : false;
        }
        if (defined) return !negate;
        if (bar == AnsiString::npos) break;
        from = bar + 1;
    }
    return negate;
}

// Without a handler an error is thrown and warnings and hints are dropped. With one, the message
// is delivered and the scan goes on, so callers must leave the parser in a state it can continue
// from.
void TParser::Report(const AnsiString& message, TCompileMessageKind kind, Integer pos,
                     Integer line) {
    if (!OnMessage) {
        if (kind == cmdError) throw EZARCompileError(message);
        return;
    }
    // The flags tested are those of Current. A switch met while reading ahead is stored in Next
    // and affects messages only after Next has become Current.
    if (kind == cmdWarning && (Current.Flags & lfNoWarnings)) return;
    if (kind == cmdHint && (Current.Flags & lfNoHints)) return;
    TLexeme l;
    l.Kind = lkError;
    l.Flags = Current.Flags;
    const Integer n = Integer(Text.size());
    // The position is clamped to the text, so a message at the very end gets an lkError lexeme
    // with empty text and equal start and end.
    if (pos < 0) pos = 0;
    if (pos > n) pos = n;
    if (pos < n) l.Text = Text.substr(size_t(pos), 1);
    l.StartPos = pos;
    l.EndPos = pos < n ? pos + 1 : pos;
    l.Line = line;
    OnMessage(message, kind, l);
}

void TParser::DoError(const AnsiString& message, TCompileMessageKind kind) {
    Report(message, kind, Position, Line);
}

void TParser::RaiseFmtError(const AnsiString& format, TVarRecs args) {
    DoError(Format(format, args), cmdError);
}

// The bits mean "suppressed", so '+' clears a bit and '-' sets it: "W-" sets lfNoWarnings and "W+"
// removes it. An unknown letter changes nothing and gives a hint.
void TParser::SetFlag(Word& flags, AnsiChar letter, bool on) {
    Word bit;
    switch (AnsiUpperChar(letter)) {
        case 'W':
            bit = lfNoWarnings;
            break;
        case 'H':
            bit = lfNoHints;
            break;
        case 'U':
            bit = lfNoUnusedParams;
            break;
        default:
            DoError(Format(ZARMsgUnknownFlag, {AnsiString(1, letter)}), cmdHint);
            return;
    }
    if (on)
        flags = Word(flags & ~bit);
    else
        flags = Word(flags | bit);
}

// ---- blanks, comments and directives ------------------------------------------------------

void TParser::SkipComment() {
    const size_t n = Text.size();
    size_t p = size_t(Position) + 2;
    while (p < n && !(Text[p] == '*' && p + 1 < n && Text[p + 1] == '/')) {
        if (Text[p] == '\n') ++Line;
        ++p;
    }
    Position = Integer(p < n ? p + 2 : n);
}

// Stops on the line feed rather than behind it, so that the blank loop in SkipBlanks counts the
// line.
void TParser::SkipLineComment() {
    size_t p = Text.find('\n', size_t(Position) + 2);
    Position = Integer(p == AnsiString::npos ? Text.size() : p);
}

// Passes blanks, comments and directives in any mix and stops at the first character of a lexeme
// or at the end of the text. Directives act here, as a side effect of looking for the next lexeme.
void TParser::SkipBlanks() {
    // During a scan, switches go to the lexeme being read, so they apply from that lexeme on and
    // leave Current untouched.
    Word& flags = scanFlags_ ? *scanFlags_ : Current.Flags;
    const Integer n = Integer(Text.size());
    for (;;) {
        while (Position < n && Text[size_t(Position)] == '/') {
            if (Position + 1 >= n) return;
            char c2 = Text[size_t(Position) + 1];
            if (c2 == '$') {
                // An unrecognised directive has not moved the scan pointer, so its '/' is left to
                // be scanned as an operator.
                if (!Directive(flags)) return;
                break;
            }
            if (c2 == '*')
                SkipComment();
            else if (c2 == '/')
                SkipLineComment();
            else
                return;
        }
        while (Position < n && IsBlank(Text[size_t(Position)])) {
            if (Text[size_t(Position)] == '\n') ++Line;
            ++Position;
        }
        if (Position >= n || Text[size_t(Position)] != '/') return;
    }
}

// The word must be followed by a blank, a '$' or the end of the text, so a longer word that merely
// begins with the keyword does not match. The '$' allows the closing "$/" to follow directly.
bool TParser::MatchKeywordAt(Integer pos, Integer keyword) const {
    const AnsiString& w = Tokens->Keywords[keyword - lkFirstKeyword];
    if (!SameTextAt(Text, size_t(pos), w)) return false;
    size_t after = size_t(pos) + w.size();
    if (after >= Text.size()) return true;
    char c = Text[after];
    return IsBlank(c) || c == '$';
}

// The directive word at Position + 2; the scan pointer is left on the "/".
Integer TParser::MatchDirectiveWord() const {
    const Integer p = Position + 2;
    if (p >= Integer(Text.size())) return dwNone;
    if (MatchKeywordAt(p, lkIF)) return dwIf;
    if (MatchKeywordAt(p, lkElse)) return dwElse;
    if (MatchKeywordAt(p, lkRBlock)) return dwEnd;
    if (SameTextAt(Text, size_t(p), Tokens->Words[wdDefine])) return dwDefine;
    if (Byte(AnsiUpperChar(Text[size_t(p)])) > Byte('F')) return dwSwitch;
    return dwNone;
}

// The text after the directive word up to "$/" or the end of the line, trimmed; a "$/" is
// passed over, a line end is left for the blank step.
AnsiString TParser::DirectiveArgument() {
    const size_t n = Text.size();
    size_t p = size_t(Position);
    while (p < n && !IsLineEnd(Text[p]) && !(Text[p] == '$' && p + 1 < n && Text[p + 1] == '/'))
        ++p;
    AnsiString arg = Trim(Text.substr(size_t(Position), p - size_t(Position)));
    Position = Integer(p < n && Text[p] == '$' ? p + 2 : p);
    return arg;
}

// Every character of the rest of the line that is directly followed by "+" or "-" is a
// switch letter; the directive runs to the end of its line.
void TParser::SwitchDirective(Word& flags) {
    const size_t n = Text.size();
    size_t p = size_t(Position) + 2;
    while (p < n && !IsLineEnd(Text[p])) {
        if (p + 1 < n && (Text[p + 1] == '+' || Text[p + 1] == '-')) {
            // SetFlag reports an unknown letter at Position, so the scan pointer is moved onto the
            // letter first.
            Position = Integer(p);
            SetFlag(flags, Text[p], Text[p + 1] == '+');
        }
        ++p;
    }
    Position = Integer(p);
}

// Carries out the directive at the scan pointer. False means that nothing was recognised and the
// pointer has not moved; true means the directive was consumed, along with any branch it caused to
// be skipped.
bool TParser::Directive(Word& flags) {
    // Kept for the messages, since by the time an error is found the scan pointer is behind the
    // directive or at the end of the text.
    const Integer start = Position, startLine = Line;
    Integer word = MatchDirectiveWord();
    switch (word) {
        case dwNone:
            return false;
        case dwSwitch:
            SwitchDirective(flags);
            return true;
        case dwIf:
            Position += 2 + Integer(Tokens->Keywords[lkIF - lkFirstKeyword].size());
            break;
        case dwElse:
            Position += 2 + Integer(Tokens->Keywords[lkElse - lkFirstKeyword].size());
            break;
        case dwEnd:
            Position += 2 + Integer(Tokens->Keywords[lkRBlock - lkFirstKeyword].size());
            break;
        case dwDefine:
            Position += 2 + Integer(Tokens->Words[wdDefine].size());
            break;
    }
    AnsiString arg = DirectiveArgument();
    switch (word) {
        case dwDefine: {
            size_t eq = arg.find('=');
            AnsiString name = Trim(arg.substr(0, eq));
            // A name without '=' gets the value "1", which IsDefined accepts as true. "X = 5" is
            // stored as "X=5", and defining a name again replaces its entry instead of adding a
            // second one.
            AnsiString value = eq == AnsiString::npos ? AnsiString("1") : Trim(arg.substr(eq + 1));
            if (name.empty()) break;
            Integer i = Defines.IndexOfName(name);
            if (i >= 0)
                Defines.SetStrings(i, name + "=" + value);
            else
                Defines.Add(name + "=" + value);
            break;
        }
        case dwIf:
            // The depth is raised before the condition is tested, because SkipBlock lowers it when
            // it meets the closing end itself.
            ++IfDepth;
            if (!IsDefined(arg)) SkipBlock(flags, start, startLine);
            break;
        // An else met in normal scanning ends a branch that was taken, so the text after it is
        // skipped. An else that follows a branch not taken is consumed inside SkipBlock and does
        // not get here.
        case dwElse:
            if (IfDepth == 0)
                Report(Format(_SInvalidDefine, {Tokens->Keywords[lkElse - lkFirstKeyword]}),
                       cmdError, start, startLine);
            else
                SkipBlock(flags, start, startLine);
            break;
        case dwEnd:
            if (IfDepth == 0)
                Report(Format(_SInvalidDefine, {Tokens->Keywords[lkRBlock - lkFirstKeyword]}),
                       cmdError, start, startLine);
            else
                --IfDepth;
            break;
        default:
            break;
    }
    return true;
}

// Skips the text of a branch not taken, up to the else or end that closes it.
void TParser::SkipBlock(Word& flags, Integer startPos, Integer startLine) {
    const Integer n = Integer(Text.size());
    Integer level = 0;
    while (Position < n) {
        char c = Text[size_t(Position)];
        char c2 = Position + 1 < n ? Text[size_t(Position) + 1] : '\0';
        if (c == '\n') {
            ++Line;
            ++Position;
        } else if (c == '/' && c2 == '*') {
            SkipComment();
        } else if (c == '/' && c2 == '/') {
            SkipLineComment();
        } else if (c == '/' && c2 == '$') {
            Integer word = MatchDirectiveWord();
            switch (word) {
                case dwIf:
                    Position += 2 + Integer(Tokens->Keywords[lkIF - lkFirstKeyword].size());
                    DirectiveArgument();
                    ++level;
                    break;
                case dwElse:
                    Position += 2 + Integer(Tokens->Keywords[lkElse - lkFirstKeyword].size());
                    DirectiveArgument();
                    // IfDepth stays as it is here: the else branch is now live and its end is
                    // still to come.
                    if (level == 0) return;
                    break;
                case dwEnd:
                    Position += 2 + Integer(Tokens->Keywords[lkRBlock - lkFirstKeyword].size());
                    DirectiveArgument();
                    if (level == 0) {
                        // This end closes the conditional that Directive counted, so the depth is
                        // lowered here; Directive will not see it.
                        --IfDepth;
                        return;
                    }
                    --level;
                    break;
                // Defines in skipped text are passed over without being recorded.
                case dwDefine:
                    Position += 2 + Integer(Tokens->Words[wdDefine].size());
                    DirectiveArgument();
                    break;
                case dwSwitch:
                    SwitchDirective(flags);
                    break;
                default:
                    Position += 2;
                    break;
            }
        } else {
            ++Position;
        }
    }
    // Reached only when the text runs out, so the message points at the directive that began the
    // skipping, not at the end.
    Report(_errOpenDefine, cmdError, startPos, startLine);
}

// ---- lexemes ------------------------------------------------------------------------------

void TParser::UpdateKeywordCache() {
    std::fill(std::begin(keywordStart_), std::end(keywordStart_), false);
    for (Integer i = 0; i < ZARKeywordCount; ++i) {
        upperKeywords_[i] = AnsiUpperCase(Tokens->Keywords[i]);
        if (!upperKeywords_[i].empty()) keywordStart_[Byte(upperKeywords_[i][0])] = true;
    }
    cachedTokens_ = Tokens;
}

void TParser::KeywordKind(TLexeme& lexeme) const {
    const AnsiString& t = lexeme.Text;
    if (t.empty() || !keywordStart_[AnsiUpperMap[Byte(t[0])]]) return;
    for (Integer i = 0; i < ZARKeywordCount; ++i) {
        const AnsiString& k = upperKeywords_[i];
        if (k.size() != t.size() || k.empty()) continue;
        size_t j = 0;
        while (j < t.size() && AnsiUpperMap[Byte(t[j])] == Byte(k[j])) ++j;
        if (j == t.size()) {
            // The kind is computed from the table index, so the order of Keywords must match the
            // order of the keyword kinds. Without a match the lexeme keeps the kind it had.
            lexeme.Kind = TLexemeKind(lkFirstKeyword + i);
            return;
        }
    }
}

// Flags are inherited from Current before the scan, and directives met on the way then modify the
// copy. This is how a switch stays in force from lexeme to lexeme.
void TParser::GetNextLexeme(TLexeme& lexeme) {
    lexeme.Flags = Current.Flags;
    ScanLexeme(lexeme);
}

void TParser::ReadIdentifier(TLexeme& lexeme) {
    const size_t n = Text.size();
    size_t p = size_t(Position);
    while (p < n && IsIdentChar(Text[p])) ++p;
    lexeme.Kind = lkSymbol;
    lexeme.Text.assign(Text, size_t(Position), p - size_t(Position));
    Position = Integer(p);
}

// After the word "language": the set name and ";". Answers false when the scan must go on
// with what follows (always: the statement yields no lexeme of its own).
bool TParser::ReadLanguage() {
    SkipBlanks();
    const size_t n = Text.size();
    if (size_t(Position) >= n || !IsIdentStart(Text[size_t(Position)])) {
        DoError(_ErrMsgCode, cmdError);
        return false;
    }
    size_t p = size_t(Position);
    while (p < n && IsIdentChar(Text[p])) ++p;
    AnsiString name = Text.substr(size_t(Position), p - size_t(Position));
    Integer nameStart = Position;
    Position = Integer(p);
    // An unknown set name is reported and the current set stays in use. A known one applies to the
    // lexemes scanned from here on.
    if (TABLTokens* t = FindZARTokens(name))
        Tokens = t;
    else
        Report(Format(_ErrMsgCodeNotExist, {name}), cmdError, nameStart, Line);
    SkipBlanks();
    if (size_t(Position) < n && Text[size_t(Position)] == ';')
        ++Position;
    else
        DoError(Format(_SExpectedIdentifiers, {AnsiString(";")}), cmdError);
    return false;
}

void TParser::ReadNumber(TLexeme& lexeme) {
    const size_t n = Text.size();
    size_t p = size_t(Position);
    bool dot = false;
    while (p < n) {
        char c = Text[p];
        if (IsDigit(c)) {
            ++p;
        } else if (c == '.' && !dot && !(p + 1 < n && Text[p + 1] == '.')) {
            dot = true;
            ++p;
        } else {
            break;
        }
    }
    lexeme.Kind = lkNumber;
    lexeme.Text.assign(Text, size_t(Position), p - size_t(Position));
    Position = Integer(p);
}

// The '$' stays in the text and marks the digits as hexadecimal: "$10" is kept as "$10", distinct
// from the decimal "10".
void TParser::ReadHex(TLexeme& lexeme) {
    const size_t n = Text.size();
    size_t p = size_t(Position) + 1;
    while (p < n && IsHexDigit(Text[p])) ++p;
    lexeme.Kind = lkNumber;
    lexeme.Text.assign(Text, size_t(Position), p - size_t(Position));
    Position = Integer(p);
}

// The string ends at the next quote of the same sort and may span lines, whose line feeds are
// counted here. There are no escapes. An unclosed string takes the rest of the text and is
// reported at its opening quote.
void TParser::ReadString(TLexeme& lexeme) {
    const char quote = Text[size_t(Position)];
    const Integer start = Position, startLine = Line;
    size_t close = Text.find(quote, size_t(Position) + 1);
    size_t end = close == AnsiString::npos ? Text.size() : close;
    for (size_t p = size_t(Position) + 1; p < end; ++p)
        if (Text[p] == '\n') ++Line;
    lexeme.Kind = lkString;
    lexeme.Text.assign(Text, size_t(Position) + 1, end - size_t(Position) - 1);
    Position = Integer(close == AnsiString::npos ? end : close + 1);
    if (close == AnsiString::npos) Report(_SUnlimitedString, cmdError, start, startLine);
}

// "#" and a decimal or "$" hexadecimal code: a one-character string. A code outside 0..255,
// or no digits, is an illegal character.
void TParser::ReadCharCode(TLexeme& lexeme) {
    const size_t n = Text.size();
    const Integer start = Position;
    size_t p = size_t(Position) + 1;
    bool hex = p < n && Text[p] == '$';
    if (hex) ++p;
    size_t digits = p;
    Integer code = 0;
    bool tooBig = false;
    while (p < n && (hex ? IsHexDigit(Text[p]) : IsDigit(Text[p]))) {
        char c = Text[p];
        Integer d = IsDigit(c) ? c - '0' : (AnsiUpperChar(c) - 'A' + 10);
        // "#$41" gives 4 * 16 + 1 = 65, the string "A". Once the code exceeds 255, as in "#256",
        // accumulation stops so that a long run of digits cannot overflow, but the digits are
        // still consumed.
        if (!tooBig) code = code * (hex ? 16 : 10) + d;
        if (code > 255) tooBig = true;
        ++p;
    }
    Position = Integer(p);
    if (p == digits || tooBig) {
        lexeme.Kind = lkError;
        Report(Format(_SIllegalSymbol, {Text.substr(size_t(start), p - size_t(start))}), cmdError,
               start, Line);
        return;
    }
    lexeme.Kind = lkString;
    lexeme.Text = AnsiString(1, char(code));
}

void TParser::ScanLexeme(TLexeme& lexeme) {
    // Puts scanFlags_ back on every way out, including an exception thrown by Report; otherwise it
    // would keep pointing into a lexeme that may no longer exist.
    struct TRestoreFlags {
        Word*& Flags;
        Word* Saved;
        ~TRestoreFlags() { Flags = Saved; }
    } restore{scanFlags_, scanFlags_};
    scanFlags_ = &lexeme.Flags;
    lexeme.Kind = lkEmpty;
    lexeme.Text.clear();
    const Integer n = Integer(Text.size());
    Integer start;
    for (;;) {
        SkipBlanks();
        start = Position;
        if (Position >= n) break;
        const char c = Text[size_t(Position)];
        if (IsIdentStart(c)) {
            ReadIdentifier(lexeme);
            if (SameAsciiAt(lexeme.Text, 0, "language", 8) && lexeme.Text.size() == 8) {
                lexeme.Kind = lkEmpty;
                lexeme.Text.clear();
                // The statement may have replaced Tokens. The loop then starts over, so the caller
                // receives the lexeme behind the statement.
                ReadLanguage();
                continue;
            }
        } else if (IsOperatorStart(c)) {
            size_t p = size_t(Position) + 1;
            while (p < size_t(n) && IsOperatorNext(Text[p])) ++p;
            lexeme.Kind = lkOperator;
            lexeme.Text.assign(Text, size_t(Position), p - size_t(Position));
            Position = Integer(p);
        } else if (IsDigit(c)) {
            ReadNumber(lexeme);
        } else if (c == '$') {
            ReadHex(lexeme);
        } else if (c == '"' || c == '\'') {
            ReadString(lexeme);
        } else if (c == '#') {
            ReadCharCode(lexeme);
        } else {
            TLexemeKind k = lkError;
            switch (c) {
                case '%':
                    k = lkSymbol;
                    break;
                case '(':
                    k = lkLBracket;
                    break;
                case ')':
                    k = lkRBracket;
                    break;
                case ';':
                    k = lkTermination;
                    break;
                case ',':
                    k = lkParamBreak;
                    break;
                case '[':
                    k = lkLArray;
                    break;
                case ']':
                    k = lkRArray;
                    break;
                case '.':
                    k = Position + 1 < n && Text[size_t(Position) + 1] == '.' ? lkDiap : lkDot;
                    break;
                default:
                    break;
            }
            if (k == lkError) {
                // The illegal character is consumed before it is reported, so that the next scan
                // moves on instead of meeting it again.
                ++Position;
                lexeme.Kind = lkError;
                Report(Format(_SIllegalSymbol, {AnsiString(1, c)}), cmdError, start, Line);
            } else {
                Integer len = k == lkDiap ? 2 : 1;
                lexeme.Kind = k;
                lexeme.Text.assign(Text, size_t(Position), size_t(len));
                Position += len;
            }
        }
        break;
    }
    if (lexeme.Kind == lkSymbol || lexeme.Kind == lkOperator) {
        // The check is made at the time of use, because a language statement during this very scan
        // may have switched the set.
        if (cachedTokens_ != Tokens) UpdateKeywordCache();
        KeywordKind(lexeme);
    }
    // Positions count from 0 and EndPos is one past the last character. Line is taken after the
    // scan, so a string spanning lines carries the line it ends on.
    lexeme.StartPos = start;
    lexeme.EndPos = Position;
    lexeme.Line = Line;
}

// ---- advancing ----------------------------------------------------------------------------

bool TParser::NextLexeme() {
    Previous = std::move(Current);
    if (Next.Kind == lkDot && Previous.Kind != lkSymbol && Previous.Kind != lkRBracket &&
        Previous.Kind != lkDot) {
        // ".Name" stands for "%.Name": the object of the enclosing with; Next keeps the ".".
        Current = TLexeme();
        Current.Kind = lkSymbol;
        Current.Text = "%";
        Current.Flags = Next.Flags;
        // The inserted "%" takes up no text. On the following call it is Previous with kind
        // lkSymbol, so the kept "." then passes as an ordinary lexeme.
        Current.StartPos = Current.EndPos = Next.StartPos;
        Current.Line = Next.Line;
    } else {
        Current = std::move(Next);
        // Next starts empty, as a new lexeme would.
        Next.Kind = lkEmpty;
        Next.Text.clear();
        Next.StartPos = Next.EndPos = Next.Line = 0;
        GetNextLexeme(Next);
        bool first = true;
        // Adjacent strings are merged into Current, so #13#10 becomes one string of two
        // characters. Next is scanned again after each merge until it is something other than a
        // string.
        while (Current.Kind == lkString && Next.Kind == lkString) {
            auto quoted = [this](Integer pos) {
                return pos >= 0 && pos < Integer(Text.size()) &&
                       (Text[size_t(pos)] == '\'' || Text[size_t(pos)] == '"');
            };
            // Only a first pair that is quoted on both sides gives the hint. 'a' 'b' gives it,
            // while 'a'#10'b' does not: its first pair includes a character code, and later pairs
            // are not tested.
            bool hint = first && quoted(Current.StartPos) && quoted(Next.StartPos);
            first = false;
            Current.Text += Next.Text;
            Current.EndPos = Next.EndPos;
            Current.Line = Next.Line;
            if (hint) DoError(ZARMsgImplicitConcat, cmdHint);
            GetNextLexeme(Next);
        }
    }
    AtEnd = Current.Kind == lkEmpty;
    return AtEnd;
}
