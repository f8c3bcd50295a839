// QuickCPU: the component a host places to compile and run ZAR text in one step.
//
// TQuickCPU is a processor (TProcessor) that owns a compiler (TABLCompiler, created with the
// component as owner and freed with it) whose events it answers itself. CompileText wraps
// the text in the template Format when there is one, lets the host declare its object model
// again (DoRemap, OnRemap) when asked, compiles and loads the code at once; the constants the
// host declared reach the program as they are (object and interface values included).
//
// The object model. A host declares modules (AddModule, SetModule), their types (AddType,
// SetType), the members of a type (AddIdent) with their parameters (AddParam), and named
// constants of a module (AddConst), directly or through ITypeFill (unit REZA). Declarations
// go to the current module, type and member; without a current module they go to "Sys" with
// id 0, without a current type to the module's default type (local id 0, empty name: the
// module's global functions and properties). The component owns the lists; ClearMaps
// empties them. The same declarations bind the identifiers of a compile (OnGetTypeInfo and
// OnBindIdentifier of the compiler), feed the help texts and completion lists, and the host
// answers the members at run time through OnGetExternalResult / OnSetExternalResult with the
// member's id as index and the id of the type holding it as object type.
//
// Type ids: 0..6 the script types (void, integer, float, string, object, oleobject,
// Interface), 7 the types of the current with context; a host type has the full id module
// id shl 16 + its 16-bit local id. Ids from 0x10000 up are full ids; smaller ids above 7 are
// local to the current module (GetUniType). At run time object type 0 with a member id below
// 31 is a standard procedure and object type 5 a late-bound automation call, so AddIdent
// refuses member ids 0..30 in the default type of module 0 (full id 0) and AddType refuses
// local ids 1..7 in module 0: such members would silently call the wrong thing.
//
// Errors: compile errors raise Exception with the compiler's message unless OnCompileError
// is assigned; a compile that reported an error loads nothing. The component is not safe to
// use from two threads.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Strings.h"
#include "platform/rtl/Sets.h"
#include "script/REZA.h"
#include "script/ZARProcs.h"
#include "script/ZARTools.h"

class TABLUnitList;
class TABLUnitDef;
class TABLTypeDef;
struct TABLMemberDef;
struct TABLParamDef;
class TTransTypeList;

// The help formats of parameter lists: names only (no types); enclose a non-empty list in
// "(" and ")".
enum TABLHelpFmt { pfNames, pfBrace };
using TABLHelpFmts = TSet<TABLHelpFmt>;

using THelpGenerationEvent = std::function<bool(TObject* Sender)>;
using TFindIIDEvent = std::function<Integer(const TGUID& IID, bool CanCreate)>;
using TStringProcEvent = std::function<void(TObject* Sender, const AnsiString& Text)>;

// The flag of AddIdent that marks the result type (and the parameter types) as full ids.
constexpr Integer ZARFullTypeFlag = 0x4000000;

class TQuickCPU : public TProcessor, public ITypeFill {
public:
    ZV_COMPONENT(TQuickCPU, TProcessor)
    ZV_PUBLISHED()
    explicit TQuickCPU(TComponent* AOwner);
    ~TQuickCPU() override;

    // ---- IUnknown (IProcessor and ITypeFill; counted only when ownerless) ----
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return TProcessor::AddRef(); }
    uint32_t Release() override { return TProcessor::Release(); }
    ITypeFill* TypeFill() { return this; }

    // ---- the template ----
    // The template: its whole text (every line ended by CR LF) is a Format pattern whose
    // "%s" receives the text to compile ("%%" for a literal "%"). Empty: no template.
    // (Inside the class this name hides the platform's Format routine: write ::Format.)
    TStrings* Format() const { return format_.get(); }
    // A copy of Value; nil empties the template.
    void SetFormat(TStrings* Value);

    // ---- compiling ----
    // Remap: DoRemap first. Compiles the text (through the template) and loads the code;
    // a compile error raises unless OnCompileError is assigned, and a compile that reported
    // an error loads nothing.
    void CompileText(const AnsiString& Text, bool Remap);
    // CompileText without the host's OnCompileError and OnCompileMessage; never raises.
    // False when the text compiles; when it does not, whether the error was met at the end
    // of the text (an unfinished prefix, as an editor has while the user types).
    bool CompileTest(const AnsiString& Text, bool Remap);
    // ClearMaps, AddModule("Sys", 0), then OnRemap.
    virtual void DoRemap();
    // Empties the modules and the translation list.
    void ClearMaps();

    // ---- declaring ----
    // The module with that id becomes current (created with Name when absent); 1 when it
    // was created, 0 when it existed. No type is current afterwards.
    Integer AddModule(const AnsiString& Name, Integer Id);
    // The module with that id becomes current (none when absent); no type is current.
    void SetModule(Integer Id);
    // Full id = module id shl 16 + the low 16 bits of Id. A known name, else a known id
    // (Name becomes an alias), else a new type with base type GetUniType(BaseType) becomes
    // current; its default member id := DefaultMember (-1 none). Without a current module
    // AddModule("Sys", 0) first.
    void AddType(const AnsiString& Name, Integer Id, Integer BaseType, Integer DefaultMember);
    // The type of the current module with the full id of Id becomes current; false (nothing
    // changes) for -1, without a module, or when there is none.
    bool SetType(Integer Id);
    // The member Name of the current type (reused with its parameters cleared, or new)
    // becomes current with id Id, the flags and result type GetUniType(Type) (Type itself
    // when Flags has ZARFullTypeFlag). Without a current type the module's default type.
    void AddIdent(const AnsiString& Name, Integer Id, Integer Type, Integer Flags);
    // Flags 255 (0 to 255 arguments), plus writable (0x10000) when ReadOnly is false.
    void AddIdent(const AnsiString& Name, Integer Id, Integer Type, bool ReadOnly);
    // The low 16 bits of F, plus writable when ReadOnly is false.
    void AddIdent2(const AnsiString& Name, Integer Id, Integer Type, bool ReadOnly, Integer F);
    // A parameter of the current member; "Нет текущего метода" without one.
    void AddParam(const AnsiString& Name, Integer Type);
    // A named constant of the current module ("Sys" 0 when none); a known name keeps its
    // first value. During a compile the constant is declared to the compiler at once.
    void AddConst(const AnsiString& Name, const Variant& Value);
    // In help mode only: the current member's comment.
    void AddComment(const AnsiString& Text);

    // ---- types ----
    // -1 gives 0; an id below 0x10000 whose low 16 bits are above 7 gives the current
    // module's full id of them; any other id is returned as it is.
    Integer GetUniType(Integer T) const;
    // For a declared host type: T in the low half, its base script type in the high half;
    // else T.
    Int64 GetFullType(Integer T) const;
    // The Variant type that stores values of type T.
    Integer GetVarType(Integer T) const;
    // An id in 8..0xFFFF that the translation list holds (by its low 16 bits) gives the
    // stored full id; any other id is returned as it is.
    virtual Integer TransType(Integer T) const;
    // The name of a script type in the current vocabulary, the declared type's name, or the
    // vocabulary's word for an undeclared type.
    AnsiString GetTypeIdent(Integer T) const;
    // The member of that id in that type, or nil.
    TABLMemberDef* FindMember(Integer TypeId, Integer MemberId) const;
    // The vocabulary of the compile running, else the main one.
    const TABLTokens* GetZARTokens() const;

    // ---- state ----
    TABLCompiler* Compiler() const { return compiler_; }
    TTransTypeList* TransTypes() const { return transTypes_.get(); }
    TABLUnitList* Units() const { return units_.get(); }
    TABLUnitDef* CurModule() const { return curModule_; }
    TABLTypeDef* CurType() const { return curType_; }
    TABLMemberDef* CurMember() const { return curMember_; }

    // ---- events ----
    // Type information and binding: asked first; a True answer (a result other than
    // idError) is final. Sender: the compiler for OnGetTypeInfo, this component for
    // OnBindIdentifier.
    TGetTypeInfoEvent OnGetTypeInfo;
    TBindIdentifierEvent OnBindIdentifier;
    // Sender: the compiler; before the module constants are declared to it.
    TNotifyEvent OnBeforeCompile;
    // Sender: the compiler, with its arguments.
    TCompileErrorEvent OnCompileError;
    TCompileMessageEvent OnCompileMessage;
    // Sender: this component; unassigned gives the empty text.
    TIncludeTextEvent OnIncludeText;
    // Sender: the compiler; unassigned gives False.
    TStringFuncEvent OnPredefine;
    // Sender: this component; the host declares its model again.
    TNotifyEvent OnRemap;
    TFindIIDEvent OnFindIID;

    // ---- ITypeFill ----
    HRESULT raw_AddType(const WideString& Name, Integer Id, Integer BaseType,
                        Integer DefaultMember) override;
    HRESULT raw_AddIdent(const WideString& Name, Integer Id, Integer Type, Integer Flags) override;
    HRESULT raw_AddParam(const WideString& Name, Integer Type) override;
    HRESULT raw_AddConst(const WideString& Name, const Variant& Value) override;
    HRESULT raw_AddComment(const WideString& Text) override;
    HRESULT raw_FindType(const WideString& Name, Integer* Id) override;
    HRESULT raw_FindIID(const TGUID& IID, WordBool CanCreate, Integer* Id) override;
    HRESULT raw_EditType(Integer Id, WordBool* Found) override;
    int32_t SafeCallException(const TObject* exceptObject) override;

    // ---- loading ----
    // From the compiler's own code stream the pool is not read: copies of the compiler's
    // pool values are taken as they are. Any other stream: the processor's reading.
    void LoadVars(TStream* stream) override;

    // ---- help and completion ----
public:
    // The name of standard procedure I in the current vocabulary; empty outside 0..30.
    AnsiString StdProcIdent(Integer I) const;
    // Strings := the help parameters of standard procedure I (names, the type id as each
    // line's object); ResultType its result type. False (ResultType 0) for Halt and outside
    // 0..30.
    bool StdProcParams(Integer I, TStrings* Strings, Integer& ResultType) const;
    // Name(parameters): result type, in the current vocabulary.
    AnsiString StdProcPrompt(Integer I) const;
    // The prompts of the standard procedures.
    void ListStdProcs(TStrings* Strings) const;
    // The declared type names and aliases (last module first), then the script types.
    void ListTypes(TStrings* Strings) const;
    // The members of type T (-1: every module's default type; 7: the with context), one
    // line each with the member as its object.
    void ListTypeMembers(Integer T, TStrings* Strings, TABLHelpFmts Fmt) const;
    // The constant names of every module, last module first.
    void ListConsts(TStrings* Strings) const;
    // The script's symbols in scope at the end of the last compile and its functions.
    void ListLocals(TStrings* Strings, const AnsiString& Key) const;
    AnsiString FmtParams(const std::vector<TABLParamDef>& Params, TABLHelpFmts Fmt) const;
    // The same for a list of names with the type ids as objects.
    AnsiString FmtParams(const TStrings* Params, TABLHelpFmts Fmt) const;
    // ": type", ":= type" for an assignable result (flag 0x10000); empty for type 0.
    AnsiString FmtResult(Integer Type, Integer Flags) const;
    // Writes the help text of the modules whose help flag is set through OnHelpTextOut;
    // whether it was written. Never raises for errors in the text.
    bool GenerateHelp(const AnsiString& Text);
    // The completion list at the end of Text for the key typed; the type id listed or -1.
    Integer GenerateDropDown(const AnsiString& Text, const AnsiString& Key, TStrings* Strings);
    // The parameters of the member being called at the end of Text; empty when none.
    AnsiString GenerateParamsHint(const AnsiString& Text);
    // OnHelpTextOut(Self, Text) when assigned.
    void OutHelpText(const AnsiString& Text);
    // The compiler's after-compile hook while GenerateHelp compiles.
    void TextCompiled(TObject* Sender);

    // Set when the help text was written.
    bool HelpGenerated = false;
    // Set while GenerateHelp compiles; comments are stored only then.
    bool HelpMode = false;
    TStringProcEvent OnHelpTextOut;
    // Asked before the help text is written; False writes nothing.
    THelpGenerationEvent OnHelpGeneration;

private:
    // ---- end help and completion ----

private:
    // The compiler's events.
    void CompilerError(TObject* Sender, const AnsiString& Message, const TLexeme& Lexeme);
    void CompilerMessage(TObject* Sender, TCompileMessageKind Kind, const AnsiString& Message,
                         const TLexeme& Lexeme);
    AnsiString CompilerIncludeText(TObject* Sender, const AnsiString& Name);
    bool CompilerPredefine(TObject* Sender, const AnsiString& Name);
    void CompilerBeforeCompile(TObject* Sender);
    bool CompilerGetTypeInfo(TObject* Sender, TZarTypeInfo& Info);
    TABLIdent CompilerBindIdentifier(TObject* Sender, TABLLink& Link,
                                     const TAddParamProc& AddParam);
    // Fills the link from a member found in type holder.
    void BindMember(TABLLink& Link, const TABLMemberDef& Member, const TABLTypeDef& Holder,
                    const TAddParamProc& AddParam) const;
    TABLUnitDef* EnsureModule();

    TABLCompiler* compiler_ = nullptr;  // owned as a component
    std::unique_ptr<TStringList> format_;
    std::unique_ptr<TTransTypeList> transTypes_;
    std::unique_ptr<TABLUnitList> units_;
    TABLUnitDef* curModule_ = nullptr;
    TABLTypeDef* curType_ = nullptr;
    TABLMemberDef* curMember_ = nullptr;
    bool compileFailed_ = false;  // an error was reported during the compile running
};

// Message of AddParam without a current member.
inline constexpr const char* QuickCPUMsgNoMember = "Нет текущего метода"_z;
