// ZARTools: the front end of the script compiler.
//
// Token sets. A TABLTokens record holds one vocabulary of the language: operator texts with
// their priorities, the 27 keywords, the special words, the type names and the names of the
// standard procedures. Sets are registered by name in a process-wide registry; the main set
// is the one a new parse starts with. The unit registers "Eng" at load and the unit ZARRuss
// then registers "Rus" as main, so Russian is the default; the registry is emptied at unload.
// The registry holds pointers it does not own (the built-in sets are static data).
//
// TParser turns one source text (code page 1251) into lexemes, always one lexeme ahead: it
// skips blanks and comments, carries out the directives written between "/$" and "$/",
// keeps the diagnostic switches W, H and U in the lexemes' Flags, reads identifiers,
// numbers, strings, operators and punctuation, recognises the keywords of the current set
// and switches sets on "language X;". Offsets are 0-based into the parser's own text; lines
// count from 0.
//
// TABLCompiler is the compiler component. This unit gives it its reporting path: every
// error, warning and hint, from the parser or the compiler, reaches the host through
// DoOnCompileError, filtered by the W and H switches, with positions inside included text
// mapped back to the include statement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/VarRec.h"
#include "script/ZARLink.h"

// A compile error raised as an exception: by a parser without a message sink, and by the
// compiler when no message event is assigned.
ZV_EXCEPTION(EZARCompileError, Exception)

// ---- token sets ---------------------------------------------------------------------------

namespace zartools {
// The operators of the language, in the order of the token set's operator table. The
// platform has a TOperation and Variant operations named opAdd, opAnd ... of its own, so
// these live in the unit's namespace.
enum TOperation : Byte {
    opLogAnd,
    opLogOr,
    opLogXor,
    opAnd,
    opOr,
    opEQ,
    opNEQ,
    opLT,
    opGT,
    opLE,
    opGE,
    opAdd,
    opSub,
    opMul,
    opDiv,
    opMod,
    opIntDiv,
    opLogNot,
    opNot,
    opIn,
    opShl,
    opShr
};
}  // namespace zartools

constexpr Integer ZAROperationCount = 22;  // at most 32: IsOperatorLexeme keeps them as bits
constexpr Integer ZARKeywordCount = 27;
constexpr Integer ZARWordCount = 9;
constexpr Integer ZARTypeNameCount = 7;
constexpr Integer ZARStdProcCount = 31;

// The special words of a token set, by index.
enum : Integer {
    wdTrue = 0,
    wdFalse = 1,
    wdResult = 2,
    wdNumber = 3,
    wdOperator = 4,
    wdSymbol = 5,
    wdTypeError = 6,
    wdVersion = 7,
    wdDefine = 8
};

struct TOperationInfo {
    AnsiString Text;
    Byte Priority = 0;
    bool Binary = false;
    bool Unary = false;
};

struct TABLTokens {
    AnsiString Name;
    TOperationInfo Operations[ZAROperationCount];
    AnsiString Keywords[ZARKeywordCount];  // keyword i is lexeme kind 14 + i
    AnsiString Words[ZARWordCount];
    AnsiString TypeNames[ZARTypeNameCount];  // by script type code
    AnsiString StdProcs[ZARStdProcCount];
};

// The built-in sets (static, filled when the units start).
const TABLTokens& EngZARTokens();
const TABLTokens& RusZARTokens();

// The registry. MainZARTokens is nil only while no set is registered.
TABLTokens* MainZARTokens();
// The registered set whose Name equals name without case, or nil.
TABLTokens* FindZARTokens(const AnsiString& name);
bool SetMainZARTokens(const AnsiString& name);
// False, registering nothing, for nil or for a name already registered.
bool RegisterZARTokens(TABLTokens* tokens, bool makeMain);

// The value-class words of the unsafe-cast warning (the same in every set).
inline constexpr const char* ZARCastClassText = "строка"_z;
inline constexpr const char* ZARCastClassInteger = "целое"_z;
inline constexpr const char* ZARCastClassFloat = "дробное"_z;
inline constexpr const char* ZARCastClassObject = "объект"_z;

// ---- lexemes ------------------------------------------------------------------------------

enum TLexemeKind : Byte {
    lkEmpty,
    lkError,
    lkNumber,
    lkSymbol,
    lkOperator,
    lkString,
    lkLBracket,
    lkRBracket,
    lkTermination,
    lkParamBreak,
    lkLArray,
    lkRArray,
    lkDot,
    lkDiap,
    lkLBlock,
    lkRBlock,
    lkIF,
    lkElse,
    lkWhile,
    lkFor,
    lkDo,
    lkAssignment,
    lkThen,
    lkVar,
    lkColon,
    lkProc,
    lkTo,
    lkDownto,
    lkConst,
    lkInclude,
    lkTry,
    lkFinally,
    lkExcept,
    lkRaise,
    lkCase,
    lkOf,
    lkWith,
    lkBreak,
    lkForward,
    lkLocal,
    lkReturn
};
using TLexemes = TSet<TLexemeKind>;
constexpr Integer lkFirstKeyword = lkLBlock;

// The diagnostic switches of a lexeme's Flags: a set bit switches the category off.
enum : Word { lfNoWarnings = 1, lfNoHints = 2, lfNoUnusedParams = 4 };

struct TLexeme {
    TLexemeKind Kind = lkEmpty;
    Word Flags = 0;
    AnsiString Text;
    Integer StartPos = 0;  // offset of the first character
    Integer EndPos = 0;    // offset just past the last
    Integer Line = 0;      // the line at the end of the lexeme
};

enum TCompileMessageKind { cmdError, cmdWarning, cmdHint };

struct TParserState {
    TLexeme Previous, Current, Next;
    Integer Position = 0;
    Integer Line = 0;
    Integer IfDepth = 0;
    bool AtEnd = false;
};

// The parser's message sink and define hook.
using TParseMsgProc =
    std::function<void(const AnsiString& message, TCompileMessageKind kind, const TLexeme& lexeme)>;
using TParseDefineStr = std::function<bool(const AnsiString& name)>;

// Messages go to OnMessage with a one-character lkError lexeme at the place of the fault
// (the character, the opening quote of an unterminated string, the "/" of a directive). With
// a sink that does not raise, scanning goes on: an illegal character, or a "#" code without
// digits or above 255, gives an lkError lexeme with no text and is passed over; an
// unterminated string ends at the end of the text; a language statement without a name
// yields nothing and the scan goes on at the character that stopped it.
//
// The fields are the compiler's to read. The keywords of Tokens are cached per set: a set's
// texts must not change while a parser reads with it.
class TParser {
public:
    // Reads Current and Next at once, so a directive or a language switch at the start of
    // the text is carried out here, before any message sink is connected (an error raises).
    TParser(const AnsiString& text, TParseDefineStr onDefine = nullptr);
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    // Advances by one lexeme; answers whether Current is now the end of the text.
    bool NextLexeme();
    // Scans one lexeme at the scan pointer into lexeme.
    void GetNextLexeme(TLexeme& lexeme);
    void SkipBlanks();
    bool IsEnd(TLexemes kinds) const;
    bool GetEndOfText() const;

    void SaveState(TParserState& state) const;
    void RestoreState(const TParserState& state);
    // The same, taking the saved lexemes over (state is left to be discarded).
    void RestoreState(TParserState&& state);

    void FixLineNumber(Integer line) { FixedLine = line; }
    void UnfixLineNum() { FixedLine = -1; }
    Integer GetLineNumber() const { return FixedLine > 0 ? FixedLine : Current.Line; }
    // The 1-based offset of the first character of line (Length + 1 past the last line).
    Integer GetLineStartPos(Integer line) const;

    // The text becomes text followed by the old text from the scan pointer on; scanning
    // restarts at its beginning (line 0) and Current and Next are read again.
    void IncludeText(const AnsiString& text);
    void SetDefineList(const TStrings* defines);
    bool IsDefined(const AnsiString& condition) const;

    // Reports through OnMessage; without it an error raises EZARCompileError and warnings
    // and hints are dropped.
    void DoError(const AnsiString& message, TCompileMessageKind kind);
    void RaiseFmtError(const AnsiString& format, TVarRecs args);
    // Sets (on = false) or clears (on = true) the bit of switch letter W, H or U in flags.
    void SetFlag(Word& flags, AnsiChar letter, bool on);

    const TABLTokens* Tokens;
    AnsiString Text;
    Integer Position = 0;
    TLexeme Previous, Current, Next;
    Integer Line = 0;
    Integer FixedLine = -1;
    Integer IfDepth = 0;
    TStringList Defines;
    bool AtEnd = false;
    TParseMsgProc OnMessage;
    TParseDefineStr OnDefine;

private:
    void ReadFirst();
    void ScanLexeme(TLexeme& lexeme);
    void ReadIdentifier(TLexeme& lexeme);
    bool ReadLanguage();
    void ReadNumber(TLexeme& lexeme);
    void ReadHex(TLexeme& lexeme);
    void ReadString(TLexeme& lexeme);
    void ReadCharCode(TLexeme& lexeme);
    bool Directive(Word& flags);
    void SwitchDirective(Word& flags);
    AnsiString DirectiveArgument();
    void SkipBlock(Word& flags, Integer startPos, Integer startLine);
    Integer MatchDirectiveWord() const;
    bool MatchKeywordAt(Integer pos, Integer keyword) const;
    void SkipComment();
    void SkipLineComment();
    void Report(const AnsiString& message, TCompileMessageKind kind, Integer pos, Integer line);
    void KeywordKind(TLexeme& lexeme) const;
    void UpdateKeywordCache();

    const TABLTokens* cachedTokens_ = nullptr;
    AnsiString upperKeywords_[ZARKeywordCount];
    bool keywordStart_[256] = {};  // the first bytes of upperKeywords_
    Word* scanFlags_ = nullptr;    // the Flags of the lexeme being scanned
};

// ---- program wrapper and argument counts --------------------------------------------------

// The program text: [name ":" type 0 ";" CR LF] "begin" CR LF [name ":="] body CR LF "end."
// in the words of tokens (the main set when nil).
AnsiString BuildZARCode(const TABLTokens* tokens, const AnsiString& name, const AnsiString& body,
                        bool assign);
// range: high byte the minimum, low byte the maximum. Empty when count lies within, else the
// wrong-count message.
AnsiString CheckParamCount(Integer count, Word range);

// ---- messages -----------------------------------------------------------------------------

inline constexpr TResString _SIllegalSymbol{65200, "Недопустимый символ \"%s\""_z};
inline constexpr TResString _SUnlimitedString{65201, "Незаконченная строка"_z};
inline constexpr TResString _ErrMsgCode{65202, "Ожидается идентификатор языка"_z};
inline constexpr TResString _ErrMsgCodeNotExist{65203, "Язык с именем \"%s\" не найден"_z};
inline constexpr TResString _SInvalidDefine{65204, "Неверное определение \"%s\""_z};
inline constexpr TResString _errOpenDefine{65205, "Блок определения не закрыт"_z};
inline constexpr TResString _SExpectedIdentifiers{65206, "Отсутствует идентификатор(ы): %s"_z};
inline constexpr TResString _SSymbolExpected{65207, "Значение отсутствует"_z};
inline constexpr TResString _errExpExpected{65208, "Ожидается выражение"_z};
inline constexpr TResString _SSymbolOrOperationExpected{65209,
                                                        "Значение или операция отсутствует"_z};
inline constexpr TResString _SOperationExpected{65210, "Операция отсутствует"_z};
inline constexpr TResString _SNotUnaryOperation{65211, "Операция \"%s\" не является одноместной"_z};
inline constexpr TResString _SNotBinaryOperation{65212,
                                                 "Операция \"%s\" не является двухместной"_z};
inline constexpr TResString _SInvalidUnaryOperation{65213,
                                                    "Неверная одноместная операция \"%s\""_z};
inline constexpr TResString _SInvalidBinaryOperation{65214,
                                                     "Неверная двуместная операция \"%s\""_z};
inline constexpr TResString _SFirstAgrMustNotSet{65215,
                                                 "Первый аргумент не может быть множеством"_z};
inline constexpr TResString _SInvalidIdentifier{65216, "Неверный идентификатор \"%s\""_z};
inline constexpr TResString _SUnknownIdentifier{65217, "Неизвестный идентификатор \"%s\""_z};
inline constexpr TResString _SIdentifierRedeclared{65218, "Идентификатор \"%s\" уже определен"_z};
inline constexpr TResString _SInvalidNumber{65219, "Строка \"%s\" не является числом"_z};
inline constexpr TResString _SUnknownType{65220, "Неизвестный тип \"%s\""_z};
inline constexpr TResString _SInvalidType{65221, "Неверный тип"_z};
inline constexpr TResString _SObjTypeIndexReserved{65222, "Индекс %d типа \"%s\" зарезервирован"_z};
inline constexpr TResString _SInternalError{65223, "Ошибка компилятора (%d)"_z};
inline constexpr TResString _SCantAssignLeftPart{
    65224, "Невозможно присвоить значение левой части выражения"_z};
inline constexpr TResString _SCantGetAddressOf{65225,
                                               "Невозможно получить адрес переменной \"%s\""_z};
inline constexpr TResString _SWithError{65226, "Объект не найден"_z};
inline constexpr TResString _SInvalidParamCount{65227, "Неверное число параметров"_z};
inline constexpr TResString _SInvalidParamCount1{65228,
                                                 "Неверное число параметров. Должно быть %d"_z};
inline constexpr TResString _SInvalidParamCount2{
    65229, "Неверное число параметров. Должно быть от %d до %d"_z};
inline constexpr TResString _SVarMustNotHasParams{65230, "Переменная не должна иметь параметров"_z};
inline constexpr TResString _SHasnotDefaultProp{65231, "Объект не имеет свойства по умолчанию"_z};
inline constexpr TResString _errNeedStatic{
    65232, "Использование %s возможно только в статическом контексте"_z};
inline constexpr TResString _errNonStatic{65233,
                                          "Использование %s невозможно в статическом контексте"_z};
inline constexpr TResString _errStaticCast{65234, "Типизация статическим типом %s невозможна"_z};
inline constexpr TResString _SNotInCircleBlock{65235, "Цикл отсутствует"_z};
inline constexpr TResString _SCantUseBreakInTryBlock{
    65236, "Нельзя прерывать цикл в при обработке исключительных ситуаций"_z};
inline constexpr TResString _ErrMsgInvalidForwardDeclaration{
    65237, "Объявление функции \"%s\" отличается от предыдущего"_z};
inline constexpr TResString _ErrMsgForwardNotFound{
    65238, "Функция \"%s\", объявленная как будущая, не найдена"_z};
inline constexpr TResString _ErrMsgConstRedeclared{
    65239, "Константа с именем \"%s\" уже определена в текущем модуле"_z};
inline constexpr TResString _errVarInitType{
    65240, "Ошибка инициализации переменной \"%s\" значением типа %d: %s"_z};
inline constexpr TResString _errInclude{65241, "Ошибка включения файла \"%s\": %s"_z};
inline constexpr TResString _WarnMsgDuplicateIdentificator{
    65242, "В модуле объявлена %s и %s с одинаковым именем \"%s\""_z};
inline constexpr TResString _WarnMsgLocalConstConflict{
    65243,
    "Локальная константа \"%s\" пересекается с уже использованной внешней константой "
    "\"%s\". Перенесите объявление локальной константы в начало модуля."_z};
inline constexpr TResString _WarnUnsafeCast{65244, "Опасное приведение типов (%s как %s)"_z};
inline constexpr TResString _WarnLastErrorIsUndefined{
    65245,
    "Текущий контекст ошибки не определен, т.к. вызов находится вне блока обработки "
    "ошибки \"неудача\""_z};
inline constexpr TResString _warnDeprecated{
    65246, "Данный вызов не рекомендуется использовать (deprecated)"_z};
inline constexpr TResString _warnObsolete{
    65247, "Данный вызов устарел и будет проигнорирован (obsolete)"_z};
inline constexpr TResString _WarnMsgMultilingualIdentifier{
    65248, "В имени %s \"%s\" содержится неудачное соченание разноязыковых символов"_z};
inline constexpr TResString _HintMsgGlobalVariableNeverUsed{
    65249, "Объявленная глобальная переменная \"%s\" нигде не используется"_z};
inline constexpr TResString _HintMsgLocalVariableNeverUsed{
    65250, "Объявленная в функции \"%s\" локальная переменная \"%s\" нигде не используется"_z};
inline constexpr TResString _HintMsgTextAfterEndIgnored{
    65251, "Текст после конца программы игнорирован компилятором"_z};
inline constexpr TResString _ErrMsgSemaphore{65252, "Ошибка при обращении к семафору"_z};

// Texts that are not resources.
inline constexpr const char* ZARMsgForVarType = "Неверный тип переменной для цикла"_z;
inline constexpr const char* ZARMsgNoResult = "Результат в данном контексте не определен"_z;
inline constexpr const char* ZARMsgIncludedPrefix = "Ошибка во включенном тексте: "_z;
inline constexpr const char* ZARMsgImplicitConcat = "Неявная конкатенация строк"_z;
inline constexpr const char* ZARMsgUnknownFlag = "Флаг \"%s\" не известен"_z;

// The sort words of the duplicate-name warning (nominative) and of the mixed-alphabet hint
// (genitive).
inline constexpr const char* ZARSortFunction = "функция"_z;
inline constexpr const char* ZARSortVariable = "переменная"_z;
inline constexpr const char* ZARSortConstant = "константа"_z;
inline constexpr const char* ZARSortFunctionGen = "функции"_z;
inline constexpr const char* ZARSortVariableGen = "переменной"_z;
inline constexpr const char* ZARSortConstantGen = "константы"_z;

// ---- the compiler -------------------------------------------------------------------------

class TParamList;

enum TVarOption { voArray, voTemp, voReadOnly, voStub };
using TVarOptions = TSet<TVarOption>;

// An operand of the compiler: a data slot with its Variant type and the type number in
// which its members are looked up. Params is the argument list of a set literal, released
// with the operand's temporary.
struct TVariable {
    Integer Addr = 0;
    Integer VarType = 0;
    Integer TypeId = 0;
    std::shared_ptr<TParamList> Params;
    TVarOptions Options;
};

using TCompileErrorEvent =
    std::function<void(TObject* Sender, const AnsiString& ErrorMsg, const TLexeme& Lexeme)>;
using TCompileMessageEvent = std::function<void(TObject* Sender, TCompileMessageKind Kind,
                                                const AnsiString& ErrorMsg, const TLexeme& Lexeme)>;
using TStringFuncEvent = std::function<bool(TObject* Sender, const AnsiString& Name)>;

// ---- compiler: operands, symbols, links and types -----------------------------------------

// Compile-time texts of the compiler that are not resources.
inline constexpr const char* ZARMsgTooDeep = "Слишком глубокая вложенность конструкций"_z;
inline constexpr const char* ZARMsgSelfInclude = "текст включает сам себя"_z;
inline constexpr const char* ZARMsgIncludeDepth = "слишком глубокая вложенность включений"_z;
// A call of a host member or a standard procedure carries its argument count in one byte.
constexpr Integer ZARMaxExtArgs = 255;
inline constexpr const char* ZARMsgTooManyArgs =
    "Слишком много параметров (%d). Допускается не более %d"_z;

// What a name binds to.
enum TABLIdent : Byte { idError, idConst, idGlobalVar, idLocalVar, idZarProc, idExtProc, idType };
// How the last element of an identifier chain is used.
enum TResultDirection { rdNone, rdAssignment, rdResulting };
enum TCastOption { coIntToDoubleAlowed, coIntToStringAlowed, coTemp };
using TCastOptions = TSet<TCastOption>;

// The 64-bit type descriptor: the low 32 bits a type number (0..6 the script types, 7 the
// innermost with-object, 8 and above host types), the high 32 bits the host's: the low 16
// the base script type, bit 17 a static type (a module name).
constexpr Int64 ZARNoResultType = 0xFFFF;
constexpr Int64 ZARStaticType = Int64(0x20000) << 32;
inline Integer ZarTypeNumber(Int64 descriptor) {
    return Integer(uint32_t(uint64_t(descriptor)));
}
inline bool ZarIsStatic(Int64 descriptor) {
    return (descriptor & ZARStaticType) != 0;
}

// Link flags: the argument range (high byte the minimum, low byte the maximum), writable,
// static member, obsolete, deprecated.
enum : Integer {
    lnkArgMask = 0xFFFF,
    lnkWritable = 0x10000,
    lnkStatic = 0x20000,
    lnkObsolete = 0x1000000,
    lnkDeprecated = 0x2000000
};

// The binding request and answer.
struct TABLLink {
    AnsiString Name;
    Integer ObjectType = -1;  // the type looked in; -1 a name that is no member; 5 automation
    Int64 Type = 0;           // the result's descriptor
    Integer Address = 0;      // function label, procedure index, member number, or name slot
    Integer Flags = 0;
};

enum TZarTypeFlag { atfBaseType };
using TZarTypeFlags = TSet<TZarTypeFlag>;

// Type information asked of the host.
struct TZarTypeInfo {
    Int64 Descriptor = 0;  // answer
    AnsiString Name;       // question or answer
    Integer Base = 0;      // answer
    Integer Scope = -1;    // question: -1 at top level, else the module's type number
    TZarTypeFlags Flags;   // question
};

// An argument list: the operands given and the declared Variant types of the positions.
class TParamList {
public:
    void SetParam(Integer index, const TVariable& v);
    TVariable GetParam(Integer index) const;
    void MapParam(Integer varType) { types_.push_back(varType); }
    void MapDefParam(Integer varType, const TVariable& v);
    Integer DeclCount() const { return Integer(types_.size()); }
    Integer ActCount() const { return Integer(params_.size()); }
    Integer GetValType(Integer index) const;
    TVariable& GetVarRef(Integer index) { return params_[size_t(index)]; }
    void Clear();
    // Positions given in the source (an absent argument is not "given").
    std::vector<bool> Given;

private:
    std::vector<TVariable> params_;
    std::vector<Integer> types_;
};

// A symbol: a constant, a global variable, a local, a parameter or a function result.
struct TABLVarRec {
    AnsiString Name;
    Integer Scope = 0;
    Integer Address = 0;
    Integer Line = 0;
    Byte Kind = 0;  // 1 constant, 2 global variable, 3 local
    Byte Used = 0;
    Byte MainRole = 0;
    Int64 Type = 0;
    Integer InitValue = 0;
    // Where the name was declared (for the unused-name hints).
    TLexeme At;
    bool IsParam = false;
    bool IsResult = false;
};

// The symbol table's two orders: scope, then name without case (AnsiCompareText); scope,
// then address.
Integer ZARCmpItem(const TABLVarRec& a, const TABLVarRec& b);
Integer ZARCmpItemPos(const TABLVarRec& a, const TABLVarRec& b);

// The symbol table: by scope, then name without case while compiling; by scope, then
// address once sorted for the link.
class TABLItemList : public TZarLinkSymbols {
public:
    TABLVarRec* FindLocal(Integer scope, const AnsiString& name) const;
    // That scope, then the global scope.
    TABLVarRec* FindBy(Integer scope, const AnsiString& name) const;
    TABLVarRec* Add(const TABLVarRec& rec);
    void Remove(TABLVarRec* rec);
    // The items of one scope are Item(first) .. Item(last - 1), in the table's order (the
    // whole table once it is sorted by position).
    void ScopeRange(Integer scope, Integer& first, Integer& last) const;
    // Removes every item of the scope.
    void RemoveScope(Integer scope);
    void Clear() {
        items_.clear();
        byPosition_ = false;
        ++generation_;
    }
    Integer ItemCount() const { return Integer(items_.size()); }
    TABLVarRec* Item(Integer i) const { return items_[size_t(i)].get(); }

    void SortByPosition() override;
    Integer Count() const override { return ItemCount(); }
    void Get(Integer index, TZarLinkSymbol& symbol) const override;

private:
    // The first item not below (scope, name) by ZARCmpItem; cmp gets that item's compare.
    Integer LowerBound(Integer scope, const AnsiString& name, Integer& cmp) const;
    std::vector<std::unique_ptr<TABLVarRec>> items_;
    bool byPosition_ = false;
    // FindLocal's recent answers by (scope, name), valid while Generation is generation_
    // (every change of the table moves it on). Names of items are not changed once added.
    struct TFound {
        uint64_t Generation = 0;
        Integer Scope = 0;
        AnsiString Name;
        TABLVarRec* Item = nullptr;
    };
    mutable TFound found_[64];
    uint64_t generation_ = 1;
};

// A row of the function table (ordered by name) and of the parameter table (by Bind).
struct TZarFuncRow {
    AnsiString Name;
    Integer Label = -1;
    Int64 Type = ZARNoResultType;
    Integer Bind = 0;
    Integer Line = 0;
    Integer Start = 0;
    bool Forward = false;
    bool Local = false;
    Integer End = 0;
};
struct TZarParamRow {
    Integer Bind = 0;
    Int64 Type = 0;
    Integer Value = 0;     // the pool slot of the default, 0 none
    Integer LocVarID = 0;  // the parameter's address
};

// The two function tables on ordered relations.
class TZarFuncTables {
public:
    TZarFuncTables();
    ~TZarFuncTables();
    TZarFuncTables(const TZarFuncTables&) = delete;
    TZarFuncTables& operator=(const TZarFuncTables&) = delete;
    void Clear();
    // False when the name is not in the table.
    bool FindFunc(const AnsiString& name, TZarFuncRow& row) const;
    // Inserts or replaces the row of that name.
    void PutFunc(const TZarFuncRow& row);
    void AddParam(const TZarParamRow& row);
    // The parameters of a function, in declaration order.
    std::vector<TZarParamRow> Params(Integer bind) const;
    // The rows, by name.
    std::vector<TZarFuncRow> Funcs() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The compile state of one function (the main program's too), innermost first.
struct TProcInfo {
    TProcInfo* Next = nullptr;
    Integer Base = 0;  // 0 the main program, 1 a function
    TZarProcCode Code;
    Integer DeclaredCount = 0;
    std::vector<bool> TempCells;
    TVariable* ResultVar = nullptr;
    AnsiString Name;
    Integer Scope = 0;
    bool RetUsed = false;

    Integer LocalCount() const { return DeclaredCount + Integer(TempCells.size()); }
    Integer LockVar();
    void UnLockVar(Integer cell);
    void DeclareVar(Word varType) {
        Code.LocalTypes.push_back(varType);
        ++DeclaredCount;
    }
};

class TABLCompiler;
using TAddParamProc = std::function<void(Integer varType)>;
using TBindIdentifierEvent =
    std::function<TABLIdent(TObject* Sender, TABLLink& Link, const TAddParamProc& AddParam)>;
using TGetTypeInfoEvent = std::function<bool(TObject* Sender, TZarTypeInfo& Info)>;
using TGetAddressEvent =
    std::function<bool(TObject* Sender, const AnsiString& Name, Integer& Address)>;
using TIncludeTextEvent = std::function<AnsiString(TObject* Sender, const AnsiString& Name)>;

// The compiler component. It owns the parser of the text being compiled (nil between
// compiles), the code list, the constant pool, the symbol table, the function tables and
// the linker. CompileText parses the whole program into the code list and links it; every
// error, warning and hint goes through DoOnCompileError. A compile goes on after an error
// the events report without raising; nesting of expressions, statements and includes is
// bounded, each with a compile error.
class TABLCompiler : public TComponent {
public:
    ZV_COMPONENT(TABLCompiler, TComponent)
    ZV_PUBLISHED()
    explicit TABLCompiler(TComponent* AOwner);
    ~TABLCompiler() override;

    bool Optimization() const { return optimization_; }
    void SetOptimization(bool v) { optimization_ = v; }

    TCompileErrorEvent OnCompileError;
    TCompileMessageEvent OnCompileMessage;
    TStringFuncEvent OnPredefine;

    // The last error was reported with the parser at the end of the text.
    bool ErrorAtEnd = false;
    // The type numbers of the with-objects open at the last error, innermost last.
    std::vector<Integer> WithTypes;

    TParser* Parser() const { return parser_.get(); }

    // ---- diagnostics ----
    void DoOnCompileError(const AnsiString& text, TCompileMessageKind kind, const TLexeme& lexeme);
    void RaiseError(const AnsiString& text);
    void RaiseFmtError(const AnsiString& format, TVarRecs args);
    void Warning(const AnsiString& text);
    void InternalError(Integer number);
    // False, after the error (warning) that names the kind, when Current is not of that
    // kind; the return keyword counts as an identifier.
    bool NeedLexeme(TLexemeKind kind);
    bool NeedLexemeWarn(TLexemeKind kind);
    // The parser's message sink.
    void ParserError(const AnsiString& text, TCompileMessageKind kind, const TLexeme& lexeme);
    AnsiString GetLexemeName(TLexemeKind kind) const;
    // Each name preceded by a blank and enclosed in double quotes, in kind order.
    AnsiString GetLexemesList(TLexemes kinds) const;

    // The parser's define hook: OnPredefine, and the names ZAR20 and ZAR30.
    bool ParserPredefine(const AnsiString& name);

    // ---- the compiler proper --------------------------------------------------------------
    TGetTypeInfoEvent OnGetTypeInfo;
    TBindIdentifierEvent OnBindIdentifier;
    TNotifyEvent OnBeforeCompile;
    TNotifyEvent OnAfterCompile;
    TIncludeTextEvent OnIncludeText;
    TGetAddressEvent OnGetAddress;
    TLinkInstructionEvent& OnLinkInstruction() { return linker_.OnLinkInstruction; }

    AnsiString ProgramName, ProgramTag, VersionText;
    Integer MainLine = 0;
    bool LateBinding = false;
    bool NoStdProcs = false;
    const TABLTokens* LastTokens = nullptr;
    Integer BindObjectType = -1;
    Integer BindAddress = -1;
    // The scope of the function being compiled (0: the program's); kept after a compile
    // that stopped.
    Integer CurrentScope() const { return scope_; }

    // The whole compile: parse, link (unless LateBinding), OnAfterCompile. Empty text: nothing.
    void CompileText(const AnsiString& text);
    void Initialize();
    void Finalize();

    // The image and listing of the last link.
    TMemoryStream* Code() const { return linker_.Code(); }
    TStringList* Listing() { return linker_.Listing(); }
    void GlobalLink() { linker_.GlobalLink(); }
    void SaveToFile(const AnsiString& fileName) const { linker_.SaveToFile(fileName); }
    std::unique_ptr<TMemoryStream> ExtractCode() { return linker_.ExtractCode(); }
    Integer GetMainParamCount() const { return linker_.GetMainParamCount(); }
    AnsiString GetMainParamName(Integer i) const { return linker_.GetMainParamName(i); }
    Integer GetMainParamType(Integer i) const { return linker_.GetMainParamType(i); }
    Integer MainResultType() const { return linker_.MainResultType(); }
    // The program text of BuildZARCode in the compiler's words (the parser's set during a
    // compile, else the main set).
    AnsiString BuildCode(const AnsiString& text, const AnsiString& name, bool assign) const {
        return BuildZARCode(&CurrentTokens(), name, text, assign);
    }

    // Host constants (line -1) and source constants.
    void AddConst(const AnsiString& name, const Variant& value) { AddConst(name, value, -1); }
    void AddConst(const AnsiString& name, const Variant& value, Integer line);
    Integer AddNoNameConst(const Variant& value);
    // Places a constant or global in the pool on first use; marks the symbol used.
    Integer UseItem(TABLVarRec* item);

    // Standard procedures: fills the link and the argument types; idError when unknown.
    TABLIdent BindStdFunc(TABLLink& link, const TAddParamProc& addParam);
    // Host members (late binding, OnBindIdentifier).
    virtual TABLIdent BindIdentifier(TABLLink& link, const TAddParamProc& addParam);
    // One type name: the script types at top level, else OnGetTypeInfo.
    virtual bool DoBindObjType(const AnsiString& name, Int64& descriptor, Integer scope);

    TABLItemList& Symbols() { return symbols_; }
    TZarFuncTables& Functions() { return funcs_; }
    TZarCodeList& CodeList() { return code_; }
    TVarList& Pool() { return pool_; }

protected:
    // A new parser on text with ParserPredefine as define hook (the previous one is freed);
    // an error at the very start of the text raises here.
    void OpenParser(const AnsiString& text);
    // Routes the parser's messages to ParserError.
    void ConnectParser();
    void CloseParser() { parser_.reset(); }

    // Include mapping: where the replaced region starts in the source as written, its length
    // there, and the length of the included text at the start of the parser's text.
    Integer IncludeStart = 0;
    Integer IncludeLength = 0;
    Integer IncludedLength = 0;
    // The operands of the open with statements, innermost last.
    std::vector<TVariable> WithStack;

private:
    const TABLTokens& CurrentTokens() const;

    // ---- compiler state (see the compiler's units) ----
    struct TChainElem;
    void InitCompilerParts();
    // declarations and statements
    void GlobalCompile();
    void CompileVars(bool header);
    bool ReadVarList(std::vector<TLexeme>& names, Int64& type, Variant& value, bool& hasValue,
                     TLexemes stop);
    bool ReadVarValue(Variant& value);
    void CompileConst();
    void CompileProc();
    bool CompileProcParams(Integer scope, std::vector<TZarParamRow>& params,
                           std::vector<TLexeme>& names);
    void CompileInclude();
    void CompileMainBlock();
    void CompileBlock(TLexemes stop);
    void CompileStatement(TLexemes stop);
    void CompileAssignment(TLexemes stop);
    void CompileIfElse(TLexemes stop);
    void CompileWhile(TLexemes stop);
    void CompileFor(TLexemes stop);
    void CompileCase(TLexemes stop);
    void CompileWith(TLexemes stop);
    void CompileTry(TLexemes stop);
    void CompileRaise(TLexemes stop);
    void CompileBreak();
    void CompileReturn(TLexemes stop);
    void CompileAfterEnd();
    void ReportUnusedLocals(TProcInfo& proc);
    void SkipTo(TLexemes stop);
    bool Next();
    bool IsIdentLexeme() const;
    // expressions and binding
    bool CompileExpression(TLexemes stop, TVariable& dest);
    bool ProcessExpression(TLexemes stop, Integer minPriority, TVariable& out);
    bool ProcessUnary(TLexemes stop, TVariable& out, bool& wasConst);
    bool ProcessOperand(TLexemes stop, TVariable& out, bool& wasConst);
    bool IsOperatorLexeme(const TLexeme& l, Integer& op) const;
    bool ImplementUnaryOperations(TVariable& v, const std::vector<Integer>& ops);
    bool ImplementBinaryOperation(TVariable& left, TVariable& right, Integer op);
    bool CompileIn(TVariable& left, TVariable& set);
    bool CompileSetLiteral(TVariable& out);
    void CastVar(TVariable& v, Integer varType, TCastOptions options);
    void CheckCast(Integer target, Integer source);
    void MoveVar(const TVariable& source, const TVariable& dest, bool noWarning = false);
    bool CompileParameters(TLexemeKind closing, TParamList& args);
    void PushVars(TParamList& args);
    void PopVars(TParamList& args);
    bool CompileIdent(TVariable& out);
    bool CompileIdentifier(TVariable& out, TResultDirection direction,
                           const TVariable* value = nullptr);
    TABLIdent DefineIdentifier(const AnsiString& name, TABLLink& link, TParamList& args,
                               TVariable& operand, TABLVarRec*& item);
    TABLIdent DefineIdentifierKind(const AnsiString& name);
    bool CompileZarType(Int64& descriptor);
    bool StrToNum(const AnsiString& text, Variant& value);
    Variant ConstValue(const TABLVarRec* item) const;
    // temporaries
    TVariable BindTempVar(Integer varType);
    void DoneVar(TVariable& v);
    void ForceTempVar(TVariable& v);
    TVariable StubVar() const;
    Integer NewValue(const Variant& v);
    Variant GetValue(Integer address) const;
    void CheckNameHint(const AnsiString& name, const char* sortGen);
    bool EnterNesting();
    void LeaveNesting() { --nesting_; }

    bool optimization_ = true;
    std::unique_ptr<TParser> parser_;
    // IsOperatorLexeme's index of the operations of opTokens_ by the upper form of their
    // first character (bit i: operation i), and of those with an empty text; a new parser
    // drops it.
    mutable const TABLTokens* opTokens_ = nullptr;
    mutable uint32_t opByFirst_[256] = {};
    mutable uint32_t opEmpty_ = 0;

    TVarList pool_;
    TZarCodeList code_{&pool_};
    TABLItemList symbols_;
    TZarLinker linker_{code_, symbols_, pool_};
    TZarFuncTables funcs_;
    std::vector<Variant> values_;
    TProcInfo mainProc_;
    TProcInfo* proc_ = nullptr;
    Integer scope_ = 0;
    Integer scopeCounter_ = 0;
    Integer breakLabel_ = -1;
    bool breakForbidden_ = false;
    bool outsideExcept_ = true;
    Integer exceptDepthBlock_ = -1;
    Byte regsUsed_ = 0;  // AX..DX in use (all taken inside functions)
    Integer nesting_ = 0;
    bool firstVarSeen_ = false;
    struct TOpenInclude {
        AnsiString Name;
        Integer End;
    };
    std::vector<TOpenInclude> includes_;
    Integer includeCount_ = 0;
};

// Registers the built-in "Eng" set as main (ZARTools) and then "Rus" as main (ZARRuss);
// ZARTools_Done empties the registry.
void ZARTools_Init();
void ZARTools_Done();
void ZARRuss_Init();
