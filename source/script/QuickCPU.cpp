// QuickCPU: the compile-and-run component, its declarations, type helpers, the compiler's
// events and ITypeFill.
#include "script/QuickCPU.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "script/ZARCommon.h"

namespace {
// Keeps the declarations a script can use and connects them to the compiler. Modules, types,
// members and parameters are declared from the outside in: curModule_, curType_ and curMember_
// remember where the next one belongs, and units_ owns the result. CompileText can rebuild these
// declarations, then runs the compiler, whose events come back here to resolve names and types
// against units_, and loads the code if no error was reported. The raw_ methods give COM callers
// the same declaring calls.
const char* const kMsgStdProcMember =
    "Номер %d члена \"%s\" модуля с номером 0 занят стандартной процедурой (допустимы номера от 31)"_z;
const char* const kMsgReservedType =
    "Номер %d типа \"%s\" модуля с номером 0 занят встроенным типом (допустимы номера от 8)"_z;

// A full type ID has the module number in its upper 16 bits and the local number in the lower 16.
constexpr Integer kLocalMask = 0xFFFF;

Integer FullId(Integer moduleId, Integer localId) {
    // FullId(2, 5) is 0x20005, and ModuleOf turns that back into 2. In module 0 the full ID equals
    // the local number. Both go through uint32_t so that module numbers from 0x8000 up survive the
    // trip through a signed Integer.
    return Integer(uint32_t(moduleId) << 16) + (localId & kLocalMask);
}
Integer ModuleOf(Integer fullId) {
    return Integer(uint32_t(fullId) >> 16);
}
}  // namespace

const TPropTable& TQuickCPU::StaticPropTable() {
    // Built on the first call. The parent table is TComponent's, so the events inherited from
    // TProcessor are listed here too.
    static const TPropTable table{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&TQuickCPU::Format, &TQuickCPU::SetFormat>("Format"),
            PublishedEvent<&TQuickCPU::OnGetTypeInfo>("OnGetTypeInfo"),
            PublishedEvent<&TQuickCPU::OnBindIdentifier>("OnBindIdentifier"),
            PublishedEvent<&TQuickCPU::OnBeforeCompile>("OnBeforeCompile"),
            PublishedEvent<&TQuickCPU::OnCompileError>("OnCompileError"),
            PublishedEvent<&TQuickCPU::OnCompileMessage>("OnCompileMessage"),
            PublishedEvent<&TQuickCPU::OnIncludeText>("OnIncludeText"),
            PublishedEvent<&TQuickCPU::OnHelpTextOut>("OnHelpTextOut"),
            PublishedEvent<&TQuickCPU::OnHelpGeneration>("OnHelpGeneration"),
            PublishedEvent<&TQuickCPU::OnPredefine>("OnPredefine"),
            PublishedEvent<&TQuickCPU::OnRemap>("OnRemap"),
            PublishedEvent<&TQuickCPU::OnFindIID>("OnFindIID"),
            PublishedEvent<&TProcessor::OnGetExternalResult>("OnGetExternalResult"),
            PublishedEvent<&TProcessor::OnSetExternalResult>("OnSetExternalResult"),
            PublishedEvent<&TProcessor::OnStartProcess>("OnStartProcess"),
            PublishedEvent<&TProcessor::OnCommandTrace>("OnCommandTrace"),
            PublishedEvent<&TProcessor::OnCodeLineTrace>("OnCodeLineTrace"),
            PublishedEvent<&TProcessor::OnEndProcess>("OnEndProcess"),
        }};
    return table;
}

TQuickCPU::TQuickCPU(TComponent* AOwner)
    : TProcessor(AOwner), format_(std::make_unique<TStringList>()) {
    compiler_ = new TABLCompiler(this);
    // The lambdas lead to methods that look at this component's own handlers when the event fires,
    // so those handlers may be set or exchanged at any time after construction.
    compiler_->OnBindIdentifier = [this](TObject* s, TABLLink& l, const TAddParamProc& a) {
        return CompilerBindIdentifier(s, l, a);
    };
    compiler_->OnCompileError = [this](TObject* s, const AnsiString& m, const TLexeme& l) {
        CompilerError(s, m, l);
    };
    compiler_->OnCompileMessage = [this](TObject* s, TCompileMessageKind k, const AnsiString& m,
                                         const TLexeme& l) { CompilerMessage(s, k, m, l); };
    compiler_->OnBeforeCompile = [this](TObject* s) { CompilerBeforeCompile(s); };
    compiler_->OnIncludeText = [this](TObject* s, const AnsiString& n) {
        return CompilerIncludeText(s, n);
    };
    compiler_->OnGetTypeInfo = [this](TObject* s, TZarTypeInfo& i) {
        return CompilerGetTypeInfo(s, i);
    };
    compiler_->OnPredefine = [this](TObject* s, const AnsiString& n) {
        return CompilerPredefine(s, n);
    };
    units_ = std::make_unique<TABLUnitList>();
    transTypes_ = std::make_unique<TTransTypeList>();
}

// The compiler is an owned component and goes with the others after this destructor.
TQuickCPU::~TQuickCPU() {
    ClearMaps();
    units_.reset();
    format_.reset();
    transTypes_.reset();
}

HRESULT TQuickCPU::QueryInterface(const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    // The reference added here belongs to the caller, as COM requires; other interfaces are left
    // to TProcessor.
    if (iid == ITypeFill::IID()) {
        *obj = static_cast<ITypeFill*>(this);
        AddRef();
        return S_OK;
    }
    return TProcessor::QueryInterface(iid, obj);
}

void TQuickCPU::SetFormat(TStrings* Value) {
    // A null list empties the format, after which CompileText takes its text as it is.
    if (Value)
        format_->Assign(Value);
    else
        format_->Clear();
}

// ---- compiling --------------------------------------------------------------------------

void TQuickCPU::CompileText(const AnsiString& Text, bool Remap) {
    // Must precede the compile, which resolves names against the maps rebuilt here.
    if (Remap) DoRemap();
    // A non-empty format is a frame around the text: "begin %s end" with the text "x" gives "begin
    // x end". A literal percent sign in the format has to be doubled.
    const AnsiString source = format_->Count() == 0 ? Text : ::Format(format_->Text(), {Text});
    // An empty text or a compile that does not link leaves no image: nothing of an earlier
    // compile may be loaded in its place.
    compiler_->Code()->Clear();
    compileFailed_ = false;
    compiler_->CompileText(source);
    // An OnCompileError handler may return normally, so the flag is what tells a failed compile
    // from a good one here.
    if (compileFailed_) return;
    SetCode(compiler_->Code());
}

bool TQuickCPU::CompileTest(const AnsiString& Text, bool Remap) {
    // With no error handler set, CompilerError throws and the failure ends in the catch below;
    // messages are dropped meanwhile. The handlers are set to nullptr explicitly, so nothing
    // depends on what a move leaves behind. The scope guard puts them back on each way out. A
    // trial that succeeds has loaded its code like any other CompileText.
    TCompileErrorEvent onError = std::move(OnCompileError);
    TCompileMessageEvent onMessage = std::move(OnCompileMessage);
    OnCompileError = nullptr;
    OnCompileMessage = nullptr;
    TScopeExit restore([&] {
        OnCompileError = std::move(onError);
        OnCompileMessage = std::move(onMessage);
    });
    try {
        CompileText(Text, Remap);
    } catch (const Exception&) {
        // The result is the compiler's ErrorAtEnd flag and not a sign of success: a text that
        // compiles gives false, and so does an error with the flag clear.
        return compiler_->ErrorAtEnd;
    }
    return false;
}

void TQuickCPU::DoRemap() {
    ClearMaps();
    // Module 0 is current again before OnRemap runs, so a handler can declare types without adding
    // a module first.
    AddModule("Sys", 0);
    if (OnRemap) OnRemap(this);
}

void TQuickCPU::ClearMaps() {
    // These pointers refer into units_, so they are dropped before the list is emptied. Until the
    // next AddIdent, AddParam throws.
    curMember_ = nullptr;
    curType_ = nullptr;
    curModule_ = nullptr;
    if (units_) units_->Clear();
    if (transTypes_) transTypes_->Clear();
}

// ---- declaring --------------------------------------------------------------------------

Integer TQuickCPU::AddModule(const AnsiString& Name, Integer Id) {
    TABLUnitDef* unit = nullptr;
    const bool created = units_->NewUnit(Id, Name, unit);
    // The unit becomes current whether it was created or already there; only the result tells the
    // two apart. The current type is reset because it belongs to the module just left.
    curModule_ = unit;
    curType_ = nullptr;
    return created ? 1 : 0;
}

void TQuickCPU::SetModule(Integer Id) {
    // If no unit has this ID, no module is current and the next AddType or AddConst falls back to
    // module 0.
    curModule_ = units_->FindUnit(Id);
    curType_ = nullptr;
}

TABLUnitDef* TQuickCPU::EnsureModule() {
    if (!curModule_) AddModule("Sys", 0);
    return curModule_;
}

void TQuickCPU::AddType(const AnsiString& Name, Integer Id, Integer BaseType,
                        Integer DefaultMember) {
    TABLUnitDef* unit = EnsureModule();
    const Integer local = Id & kLocalMask;
    // In module 0 a local number is also the full ID, so 1 to 7 would collide with the built-in
    // types; in module 2 the number 5 becomes 0x20005 and is free. Number 0 stays allowed because
    // AddIdent declares it for members without a type.
    if (unit->Id == 0 && local >= 1 && local <= 7)
        throw Exception(::Format(kMsgReservedType, {local, Name}));
    TABLTypeDef* type = nullptr;
    // The base is set only when the type is new. Declaring it again keeps the first base but
    // replaces the default member.
    if (unit->NewType(FullId(unit->Id, local), Name, type)) type->Base = GetUniType(BaseType);
    curType_ = type;
    type->DefaultProp = DefaultMember;
}

bool TQuickCPU::SetType(Integer Id) {
    // Refused before the lookup, because FullId would mask -1 to 65535 and search for that number.
    // On failure the current type stays as it was.
    if (Id == -1 || !curModule_) return false;
    TABLTypeDef* type = curModule_->FindBy(FullId(curModule_->Id, Id));
    if (!type) return false;
    curType_ = type;
    return true;
}

void TQuickCPU::AddIdent(const AnsiString& Name, Integer Id, Integer Type, Integer Flags) {
    // Without a current type the member goes to type 0 of the current module, or of module 0 when
    // none is current.
    if (!curType_) AddType(AnsiString(), 0, 0, -1);
    // Object type 0 with an index below 31 is a standard procedure at run time.
    if (curType_->Id == 0 && (Id & 0xFFFFFF) < ZARStdProcCount)
        throw Exception(::Format(kMsgStdProcMember, {Id, Name}));
    TABLMemberDef* member = nullptr;
    // A name declared again reuses its entry: the old parameters go, so that the AddParam calls
    // that follow start a new list, and the rest is overwritten below.
    if (!curType_->NewMember(Name, member)) member->Params.clear();
    member->Value = Id;
    member->Flags = Flags;
    // With ZARFullTypeFlag the type number is taken as complete; without it GetUniType places a
    // local number in the current module. AddParam follows the same flag of its member.
    member->Type = (Flags & ZARFullTypeFlag) ? Type : GetUniType(Type);
    curMember_ = member;
}

void TQuickCPU::AddIdent(const AnsiString& Name, Integer Id, Integer Type, bool ReadOnly) {
    AddIdent(Name, Id, Type, Integer(0xFF | (ReadOnly ? 0 : lnkWritable)));
}

void TQuickCPU::AddIdent2(const AnsiString& Name, Integer Id, Integer Type, bool ReadOnly,
                          Integer F) {
    AddIdent(Name, Id, Type, Integer((F & 0xFFFF) | (ReadOnly ? 0 : lnkWritable)));
}

void TQuickCPU::AddParam(const AnsiString& Name, Integer Type) {
    // Parameters belong to the member declared last and are kept in call order, the order in which
    // BindMember reports them to the compiler.
    if (!curMember_) throw Exception(QuickCPUMsgNoMember);
    TABLParamDef p;
    p.Name = Name;
    p.Type = (curMember_->Flags & ZARFullTypeFlag) ? Type : GetUniType(Type);
    curMember_->Params.push_back(p);
}

void TQuickCPU::AddConst(const AnsiString& Name, const Variant& Value) {
    TABLUnitDef* unit = EnsureModule();
    unit->AddConst(Name, Value);
    // A compile running has declared the module constants already; this one joins them
    // with the value the module keeps.
    if (compiler_->Parser())
        if (const TABLConstRef* ref = unit->ConstNames.FindBy(Name))
            compiler_->AddConst(Name, unit->Consts.GetVar(ref->Position));
}

void TQuickCPU::AddComment(const AnsiString& Text) {
    // Outside HelpMode the text is dropped; a later comment on the same member replaces the
    // earlier one.
    if (HelpMode && !Text.empty() && curMember_) curMember_->Comment = Text;
}

// ---- types ------------------------------------------------------------------------------

Integer TQuickCPU::GetUniType(Integer T) const {
    if (T == -1) return 0;
    // With module 2 current, 12 becomes 0x2000C. Built-in numbers up to 7 stay as they are, and so
    // does 0x3000C, which already names its module. Without a current module nothing is changed.
    if (T >= 0 && T < 0x10000 && (T & kLocalMask) > 7 && curModule_)
        return FullId(curModule_->Id, T);
    return T;
}

Int64 TQuickCPU::GetFullType(Integer T) const {
    // A declared type carries its base type in the upper 32 bits and its own ID in the lower: type
    // 0x2000C with base type 3 gives 0x000000030002000C. Built-in and unknown numbers come back
    // unchanged.
    if (T > 7 && units_->FindType(T))
        return (Int64(units_->BaseTypeOf(T)) << 32) | Int64(uint32_t(T));
    return T;
}

Integer TQuickCPU::GetVarType(Integer T) const {
    return zarcommon::At2Vt(T >= 0 && T <= 7 ? T : units_->BaseTypeOf(T));
}

Integer TQuickCPU::TransType(Integer T) const {
    Integer full = 0;
    // Only numbers without a module part, 8 to 65535, are looked up; the others, and those with no
    // entry, pass through.
    if (T >= 8 && T <= 0xFFFF && transTypes_->FindBy(T, full)) return full;
    return T;
}

AnsiString TQuickCPU::GetTypeIdent(Integer T) const {
    const TABLTokens* tokens = GetZARTokens();
    if (T >= 0 && T < ZARTypeNameCount) return tokens->TypeNames[T];
    if (const TABLTypeDef* type = units_->FindType(TransType(T))) return type->Name;
    return tokens->Words[wdTypeError];
}

TABLMemberDef* TQuickCPU::FindMember(Integer TypeId, Integer MemberId) const {
    const TABLTypeDef* type = units_->FindType(TypeId);
    return type ? type->FindBy(MemberId) : nullptr;
}

const TABLTokens* TQuickCPU::GetZARTokens() const {
    // The tokens of a running parser come first, so that type names match the language of the text
    // being compiled; the English set is the last resort.
    if (const TParser* p = compiler_->Parser()) return p->Tokens;
    if (const TABLTokens* t = MainZARTokens()) return t;
    return &EngZARTokens();
}

// ---- the compiler's events --------------------------------------------------------------

void TQuickCPU::CompilerError(TObject* Sender, const AnsiString& Message, const TLexeme& Lexeme) {
    // Set before the handler is called, so CompileText sees the failure even when the handler
    // returns. Without a handler the exception ends the compile, which CompileTest relies on.
    compileFailed_ = true;
    if (OnCompileError)
        OnCompileError(Sender, Message, Lexeme);
    else
        throw Exception(Message);
}

void TQuickCPU::CompilerMessage(TObject* Sender, TCompileMessageKind Kind,
                                const AnsiString& Message, const TLexeme& Lexeme) {
    if (OnCompileMessage) OnCompileMessage(Sender, Kind, Message, Lexeme);
}

AnsiString TQuickCPU::CompilerIncludeText(TObject*, const AnsiString& Name) {
    return OnIncludeText ? OnIncludeText(this, Name) : AnsiString();
}

bool TQuickCPU::CompilerPredefine(TObject* Sender, const AnsiString& Name) {
    return OnPredefine ? OnPredefine(Sender, Name) : false;
}

void TQuickCPU::CompilerBeforeCompile(TObject* Sender) {
    // The handler runs first, so constants it declares are already in the units when the loop
    // hands them to the compiler.
    if (OnBeforeCompile) OnBeforeCompile(Sender);
    for (Integer u = 0; u < units_->Count(); ++u) {
        TABLUnitDef* unit = units_->Get(u);
        for (Integer i = 0; i < unit->ConstNames.Count(); ++i) {
            const TABLConstRef* ref = unit->ConstNames.Get(i);
            compiler_->AddConst(ref->Name, unit->Consts.GetVar(ref->Position));
        }
    }
}

namespace {
bool IsDefaultType(const TABLUnitList& units, const TABLTypeDef* type) {
    const TABLUnitDef* unit = units.FindUnit(ModuleOf(type->Id));
    return unit && unit->DefaultType() == type;
}
}  // namespace

bool TQuickCPU::CompilerGetTypeInfo(TObject* Sender, TZarTypeInfo& Info) {
    // A handler that returns true has the last word. Otherwise an empty name means a search by
    // number. With scope -1 the name is first tried as a module, standing for its default type,
    // and then as a type; with any other scope only that module is searched.
    if (OnGetTypeInfo && OnGetTypeInfo(Sender, Info)) return true;
    const TABLTypeDef* type = nullptr;
    const bool byId = Info.Name.empty();
    if (byId) {
        type = units_->FindType(ZarTypeNumber(Info.Descriptor));
    } else if (Info.Scope == -1) {
        if (const TABLUnitDef* unit = units_->FindUnit(Info.Name)) type = unit->DefaultType();
        if (!type) type = units_->FindType(Info.Name);
    } else if (const TABLUnitDef* unit = units_->FindUnit(ModuleOf(Info.Scope))) {
        type = unit->FindBy(Info.Name);
    }
    if (!type) return false;
    if (byId) Info.Name = type->Name;
    // Converted through uint32_t so that an ID with the top bit set does not spread its sign into
    // the upper half, where the base type goes.
    Info.Descriptor = Int64(uint32_t(type->Id));
    Info.Base = type->Base;
    if (Info.Flags.Contains(atfBaseType))
        Info.Descriptor |= Int64(units_->BaseTypeOf(type->Id)) << 32;
    if (IsDefaultType(*units_, type)) Info.Descriptor |= ZARStaticType;
    return true;
}

void TQuickCPU::BindMember(TABLLink& Link, const TABLMemberDef& Member, const TABLTypeDef& Holder,
                           const TAddParamProc& AddParam) const {
    // AddParam may be empty when only the link is wanted.
    if (AddParam)
        for (const TABLParamDef& p : Member.Params) AddParam(zarcommon::At2Vt(p.Type));
    Link.Address = Member.Value;
    Link.ObjectType = Holder.Id;
    Link.Type = GetFullType(Member.Type);
    Link.Flags = Member.Flags;
    // Members of a module's default type are reached without an object. The flag is added to the
    // link alone; the declaration keeps its own flags.
    if (IsDefaultType(*units_, &Holder)) Link.Flags |= lnkStatic;
}

TABLIdent TQuickCPU::CompilerBindIdentifier(TObject*, TABLLink& Link,
                                            const TAddParamProc& AddParam) {
    if (OnBindIdentifier) {
        // idError from the handler means it does not know the name, and the search goes on in the
        // declarations.
        const TABLIdent r = OnBindIdentifier(this, Link, AddParam);
        if (r != idError) return r;
    }
    if (Link.ObjectType == -1) {
        // A name that is no member: the modules' global members, the last module first.
        for (Integer u = units_->Count() - 1; u >= 0; --u) {
            const TABLTypeDef* def = units_->Get(u)->DefaultType();
            if (!def) continue;
            if (const TABLMemberDef* m = def->FindBy(Link.Name)) {
                BindMember(Link, *m, *def, AddParam);
                return idExtProc;
            }
        }
    } else {
        const Integer t = TransType(Link.ObjectType);
        // The type, then its base types; a cycle in the bases ends the walk.
        std::vector<const TABLTypeDef*> seen;
        // The walk starts at the type itself, so a member hides one of the same name in a base.
        // Holder is the type where the member was found, not the one asked for. Bases up to 7 are
        // built-in and end the walk.
        for (const TABLTypeDef* type = units_->FindType(t); type;) {
            if (const TABLMemberDef* m = type->FindBy(Link.Name)) {
                BindMember(Link, *m, *type, AddParam);
                return idExtProc;
            }
            seen.push_back(type);
            type = type->Base > 7 ? units_->FindType(type->Base) : nullptr;
            for (const TABLTypeDef* s : seen)
                if (s == type) type = nullptr;
        }
        // After a module name: the module's types and aliases.
        if ((t & kLocalMask) == 0 && !Link.Name.empty())
            if (const TABLUnitDef* unit = units_->FindUnit(ModuleOf(t)))
                if (const TABLTypeDef* type = unit->FindBy(Link.Name)) {
                    // Static: it is named after a module, where only static names bind.
                    Link.Type =
                        (Int64(units_->BaseTypeOf(type->Id)) << 32) | Int64(uint32_t(type->Id));
                    Link.Flags = lnkStatic;
                    return idType;
                }
    }
    // Reached only when no declaration matched, so a declared member wins over a standard
    // procedure of the same name. A bare name is tried here only when NoStdProcs is set.
    if ((Link.ObjectType == -1 && compiler_->NoStdProcs) || Link.ObjectType == 0) {
        if (compiler_->BindStdFunc(Link, AddParam) == idExtProc) {
            Link.Flags |= lnkStatic;
            return idExtProc;
        }
    }
    return idError;
}

// ---- loading ----------------------------------------------------------------------------

void TQuickCPU::LoadVars(TStream* stream) {
    // Code straight from the compiler takes its variables from the compiler's pool in memory; any
    // other stream is read by TProcessor. The values are appended in pool order, which keeps their
    // positions relative to each other.
    if (stream != compiler_->Code()) {
        TProcessor::LoadVars(stream);
        return;
    }
    const TVarList& pool = compiler_->Pool();
    std::vector<Variant>& out = PoolLoad();
    out.reserve(out.size() + size_t(pool.Count));
    for (Integer i = 0; i < pool.Count; ++i) out.push_back(pool.GetVar(i));
}

// ---- ITypeFill --------------------------------------------------------------------------

int32_t TQuickCPU::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, ITypeFill::IID(), WideOf(ClassName()),
                                   WideString());
}

HRESULT TQuickCPU::raw_AddType(const WideString& Name, Integer Id, Integer BaseType,
                               Integer DefaultMember) {
    // AddType throws on a reserved number, and a C++ exception must not cross a COM call, so the
    // body runs inside SafeCallBody.
    return SafeCallBody(this, [&] { AddType(AnsiOf(Name), Id, BaseType, DefaultMember); });
}

HRESULT TQuickCPU::raw_AddIdent(const WideString& Name, Integer Id, Integer Type, Integer Flags) {
    return SafeCallBody(this, [&] { AddIdent(AnsiOf(Name), Id, Type, Flags); });
}

HRESULT TQuickCPU::raw_AddParam(const WideString& Name, Integer Type) {
    return SafeCallBody(this, [&] { AddParam(AnsiOf(Name), Type); });
}

// An OLE string value is kept as the script's own 8-bit string.
HRESULT TQuickCPU::raw_AddConst(const WideString& Name, const Variant& Value) {
    return SafeCallBody(this, [&] {
        if (VarType(Value) == varOleStr)
            AddConst(AnsiOf(Name), Variant(AnsiOf(Value.AsWideString())));
        else
            AddConst(AnsiOf(Name), Value);
    });
}

HRESULT TQuickCPU::raw_AddComment(const WideString& Text) {
    return SafeCallBody(this, [&] { AddComment(AnsiOf(Text)); });
}

HRESULT TQuickCPU::raw_FindType(const WideString&, Integer* Id) {
    return SafeCallBody(this, [&] {
        if (Id) *Id = 0;
    });
}

HRESULT TQuickCPU::raw_FindIID(const TGUID& IID, WordBool CanCreate, Integer* Id) {
    return SafeCallBody(this, [&] {
        // Without a handler the answer is 0. The handler is called even when the caller passes no
        // place for the result.
        const Integer r = OnFindIID ? OnFindIID(IID, CanCreate != 0) : 0;
        if (Id) *Id = r;
    });
}

HRESULT TQuickCPU::raw_EditType(Integer Id, WordBool* Found) {
    return SafeCallBody(this, [&] {
        const bool found = SetType(Id);
        // COM's true is -1, all bits set. A type that is not found is reported through Found and
        // is not an error.
        if (Found) *Found = found ? WordBool(-1) : WordBool(0);
    });
}
