// TQuickCPU: a host declaring modules, types, members and constants, compiling and running
// programs that call them; the template, CompileTest, the binding order, the loaded pool and
// ITypeFill.
#include <gtest/gtest.h>

#include "ZarCompileHelper.h"
#include "platform/com/ErrorInfo.h"
#include "platform/rtl/CodePage.h"
#include "script/QuickCPU.h"
#include "script/ZARCommon.h"

namespace {

// The source literals are UTF-8, while the component works with AnsiString. Cyrillic texts must
// pass through here on both sides of a comparison, the program source as well as the expected
// result.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// Programs hold an account only as a pointer inside a Variant, made by ToVar and cast back in
// Answer, so the object must stay alive and in place while a program can reach it.
struct TAccount {
    double Balance = 0;
};

// One COM object, counted.
struct TUnk : IUnknown {
    // Starts at 0 because the object is never handed out as an owned reference. The count is kept
    // but nothing depends on its reaching 0.
    Integer Refs = 0;
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        // Any other interface is turned down and obj is left untouched, so a caller has to look at
        // the result before using the pointer.
        if (iid != IUnknown::IID()) return E_NOINTERFACE;
        *obj = this;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return uint32_t(++Refs); }
    // Never deletes the object, which is why a static instance can be given to reference-counting
    // holders.
    uint32_t Release() override { return uint32_t(--Refs); }
};

// A full type id holds the module id in the high 16 bits and the local type id in the low 16:
// module 1 and type 8 give 0x10008, which the call records show in decimal as 65544.
constexpr Integer kAccount = 0x10008;
constexpr Integer kSavings = 0x10009;

// The host: module Sys (0) with global members, module Bank (1) with a global member, two
// constants and the types Account (8, an object), Savings (9, based on Account) and the
// alias Konto of Account. Members answer through the processor events; every call is
// recorded as "objType:index".
class QuickCPUHost : public ::testing::Test {
protected:
    TQuickCPU Q{nullptr};
    TAccount Main, Second;
    AnsiString Greeting = "hi";
    std::vector<AnsiString> Calls;
    // Runs after Declare on every remap. A remap drops all earlier declarations, so a test that
    // wants extra ones in a compiled program puts them here instead of adding them beforehand.
    // Bank is the current module when it starts.
    std::function<void()> MoreDeclarations;

    void SetUp() override {
        // The sender is the component itself, not its inner compiler, which is what some of the
        // other events pass.
        Q.OnRemap = [this](TObject* sender) {
            EXPECT_EQ(sender, &Q);
            Declare();
            if (MoreDeclarations) MoreDeclarations();
        };
        // Reads and method calls arrive here and assignments arrive at the set event. Both go to
        // Answer, and only the last argument tells them apart.
        Q.OnGetExternalResult = [this](TProcessor* p, Integer index, Integer objType, Word) {
            Answer(p, index, objType, false);
        };
        Q.OnSetExternalResult = [this](TProcessor* p, Integer index, Integer objType, Word) {
            Answer(p, index, objType, true);
        };
    }

    // The order of these calls is the structure: AddParam extends the member added last, AddIdent
    // adds to the current type, and AddType and AddModule change what is current. Moving a line
    // can attach it to another owner without an error.
    void Declare() {
        // Sys is current after the remap.
        Q.AddIdent("Twice", 100, atInteger, 0x0101);
        Q.AddParam("X", atInteger);
        // The overload taking a bool: false makes the member writable, which the program assigning
        // to Greeting relies on.
        Q.AddIdent("Greeting", 101, atString, false);
        // ZARFullTypeFlag says that the type is already a full id. Without it a local id would be
        // completed with the current module, which is Sys here, while Account belongs to Bank.
        // Bank need not be declared yet, since only the number is stored.
        Q.AddIdent("MainAccount", 102, kAccount, ZARFullTypeFlag);
        Q.AddIdent("SecondAccount", 103, kSavings, ZARFullTypeFlag);
        // Declared in both modules under different ids, and Answer gives 1 for this one and 2 for
        // Bank's, so the result shows which of the two a program reached.
        Q.AddIdent("Shared", 104, atInteger, 0);
        Q.AddConst("Title", Variant(A("Банк")));
        // From here on new members belong to the default type of module 1, and their calls arrive
        // with object type 0x10000, that is 65536.
        Q.AddModule("Bank", 1);
        Q.AddIdent("Rate", 10, atFloat, 0);
        Q.AddIdent("Shared", 20, atInteger, 0);
        Q.AddConst("MaxSum", Variant(1000));
        Q.AddConst("MaxSum", Variant(5));  // a known name keeps its first value
        Q.AddType("Account", 8, atObject, -1);
        Q.AddIdent("Balance", 1, atFloat, lnkWritable);
        Q.AddIdent("Deposit", 2, atVoid, 0x0101);
        Q.AddParam("Sum", atFloat);
        // The base is given as local id 8 and completed with the current module, so Savings is
        // based on 0x10008.
        Q.AddType("Savings", 9, 8, -1);
        Q.AddIdent("Interest", 3, atFloat, 0);
        // Id 8 is taken, so this only adds a second name for Account. The base of 0 passed here is
        // not used.
        Q.AddType("Konto", 8, 0, -1);
    }

    // Serves both processor events: it records the call, finds the member by the pair of object
    // type and index, and either stores the assigned value or sets a result. An unknown pair
    // yields -1, which tests use to see that a call reached the host.
    void Answer(TProcessor* p, Integer index, Integer objType, bool set) {
        Calls.push_back(IntToStr(objType) + ":" + IntToStr(index));
        Variant a;
        // Read for every call, even for members without parameters; only Twice and Deposit use the
        // value.
        p->GetParam(0, a);
        // A lambda, so that the object is fetched only in branches for members of Account and
        // Savings. Global members are called without one.
        auto account = [p] {
            Variant o;
            p->GetVarObj(o);
            return static_cast<TAccount*>(ToPtr(o));
        };
        // Packs both numbers into one comparable key: type 0x10008 and index 1 give
        // 0x1000800000001. The cast to uint32_t matters, because a negative index would otherwise
        // be sign-extended and overwrite the type half.
        const Int64 key = (Int64(objType) << 32) | uint32_t(index);
        auto is = [key](Integer t, Integer i) { return key == ((Int64(t) << 32) | uint32_t(i)); };
        // On an assignment the processor's result slot holds the new value, so it is read here,
        // and the branch leaves without setting a result.
        if (set) {
            if (is(0, 101))
                Greeting = p->GetVarResult().AsString();
            else if (is(kAccount, 1))
                account()->Balance = p->GetVarResult().AsDouble();
            return;
        }
        // Stays empty for Deposit, which changes the account and has nothing to return.
        Variant r;
        if (is(0, 100))
            r = Variant(a.AsInteger() * 2);
        else if (is(0, 101))
            r = Variant(Greeting);
        else if (is(0, 102))
            r = ToVar(&Main);
        else if (is(0, 103))
            r = ToVar(&Second);
        else if (is(0, 104))
            r = Variant(1);
        else if (is(0x10000, 10))
            r = Variant(0.5);
        else if (is(0x10000, 20))
            r = Variant(2);
        else if (is(kAccount, 1))
            r = Variant(account()->Balance);
        else if (is(kAccount, 2))
            account()->Balance += a.AsDouble();
        else if (is(kSavings, 3))
            r = Variant(account()->Balance * 0.1);
        else
            r = Variant(-1);
        p->SetVarResult(r);
    }

    // Compiles (with the remap) and runs; the program's result as text.
    AnsiString Run(const char* utf8) {
        Variant result;
        // The main result is collected by this event while Execute runs, so the handler has to be
        // in place before the call. Each Run replaces the handler of the one before.
        Q.OnEndProcess = [&](TProcessor* p) { p->GetMainResult(result); };
        Q.CompileText(A(utf8), true);
        Q.Execute();
        return ZarText(result);
    }
    // Joins the records with single spaces, so the order and the number of calls are compared in
    // one string. No calls give an empty text.
    AnsiString CallsText() const {
        AnsiString r;
        for (const AnsiString& c : Calls) r += (r.empty() ? "" : " ") + c;
        return r;
    }
};

// Calls lists "objType:index" pairs in decimal, separated by spaces; an empty text demands that
// the host is not called at all.
struct TProgramCase {
    const char* Name;
    const char* Source;
    const char* Result;
    const char* Calls;  // the host calls, in order
};

// In ObjectMembers the balance goes 0, 5 after Deposit, then is read, written as 6 and read again,
// hence three records of 65544:1. In MemberOfBaseType the inherited Balance is called with the id
// of Account (65544), the type that declares it, and only Interest with that of Savings (65545);
// 50 * 0.1 + 50 gives 55.
const TProgramCase kPrograms[] = {
    {"GlobalFunction", "P: integer; begin P := Twice(21) end", "42", "0:100"},
    {"GlobalPropertyWritten", "P: string; begin Greeting := 'abc'; P := Greeting + '!' end", "abc!",
     "0:101 0:101"},
    {"StaticMemberAfterModule", "P: float; begin P := Bank.Rate * 2 end", "1", "65536:10"},
    {"GlobalOfLaterModuleBare", "P: float; begin P := Rate end", "0.5", "65536:10"},
    {"SameNameLastModuleFirst", "P: integer; begin P := Shared end", "2", "65536:20"},
    {"SameNameThroughModule", "P: integer; begin P := Sys.Shared end", "1", "0:104"},
    {"ObjectMembers",
     "P: float; var a: Bank.Account; begin a := MainAccount; a.Deposit(5); "
     "a.Balance := a.Balance + 1; P := a.Balance end",
     "6", "0:102 65544:2 65544:1 65544:1 65544:1"},
    {"MemberOfBaseType",
     "P: float; var s: Bank.Savings; begin s := SecondAccount; s.Balance := 50; "
     "P := s.Interest + s.Balance end",
     "55", "0:103 65544:1 65545:3 65544:1"},
    {"AliasNamesTheType",
     "P: float; var k: Bank.Konto; begin k := MainAccount; k.Balance := 7; P := k.Balance end", "7",
     "0:102 65544:1 65544:1"},
    {"ModuleTypeAsCast", "P: float; begin P := Bank.Account(SecondAccount).Balance end", "0",
     "0:103 65544:1"},
    {"Constants", "P: string; begin P := Title + IntToStr(MaxSum) end", "Банк1000", ""},
    {"StdProcAfterSys", "P: integer; begin P := Sys.StrLen('abcd') end", "4", ""},
};

TEST_F(QuickCPUHost, ProgramsCallTheDeclaredModel) {
    for (const TProgramCase& c : kPrograms) {
        SCOPED_TRACE(c.Name);
        // The programs change the accounts and the greeting, and all rows share one fixture, so
        // the state is put back before each row. Otherwise a result would depend on the rows
        // before it.
        Main = TAccount();
        Second = TAccount();
        Greeting = "hi";
        Calls.clear();
        // The sources use the English keywords, so the language is chosen ahead of the program
        // text.
        AnsiString text = AnsiString("language Eng; ") + c.Source;
        EXPECT_EQ(Run(text.c_str()), A(c.Result));
        EXPECT_EQ(CallsText(), AnsiString(c.Calls));
    }
}

// The host's event is asked first; an idError answer leaves the name to the declarations.
TEST_F(QuickCPUHost, HostBindingComesFirst) {
    std::vector<AnsiString> asked;
    Q.OnBindIdentifier = [&](TObject* sender, TABLLink& link, const TAddParamProc& add) {
        EXPECT_EQ(sender, &Q);
        asked.push_back(link.Name);
        // Shared takes this way out and is then found among the declarations, in Bank, the module
        // declared last.
        if (!AnsiSameText(link.Name, "Twice")) return idError;
        // These values come back unchanged in the call: object type 0x50000 is 327680 in decimal,
        // which gives the record "327680:555". The declared Twice with its id 100 is not used.
        link.Address = 555;
        link.ObjectType = 0x50000;
        link.Type = atInteger;
        link.Flags = 0x0101;
        // Called once, for the single argument that Twice takes in the program.
        add(varInteger);
        return idExtProc;
    };
    // Answer does not know the pair 0x50000 and 555 and returns -1; with 2 from Bank's Shared the
    // sum is 1.
    EXPECT_EQ(Run("language Eng; P: integer; begin P := Twice(1) + Shared end"), "1");
    EXPECT_EQ(CallsText(), "327680:555 65536:20");
    EXPECT_EQ(asked, (std::vector<AnsiString>{"Twice", "Shared"}));
}

// Without NoStdProcs the compiler binds the standard procedures before the host is asked;
// with it a host member of that name wins and the standard procedures come last.
TEST_F(QuickCPUHost, StandardProceduresAndNoStdProcs) {
    MoreDeclarations = [this] {
        // Declare leaves Bank current, so without this step StrLen would become a member of module
        // 1 and be recorded with 65536 instead of 0.
        Q.SetModule(0);
        Q.AddIdent("StrLen", 300, atInteger, 0x0101);
        Q.AddParam("S", atString);
    };
    // The second row gets -1 because Answer has no branch for 0:300, which proves that the host
    // was called. The third shows that a standard procedure is still found when no host member has
    // its name.
    struct {
        bool NoStdProcs;
        const char* Source;
        const char* Result;
        const char* Calls;
    } cases[] = {
        {false, "P: integer; begin P := StrLen('abc') end", "3", ""},
        {true, "P: integer; begin P := StrLen('abc') end", "-1", "0:300"},
        {true, "P: string; begin P := UpperCase('ab') end", "AB", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        Calls.clear();
        // Has to be set before Run, since names are bound during the compile.
        Q.Compiler()->NoStdProcs = c.NoStdProcs;
        AnsiString text = AnsiString("language Eng; ") + c.Source;
        EXPECT_EQ(Run(text.c_str()), c.Result);
        EXPECT_EQ(CallsText(), c.Calls);
    }
}

TEST_F(QuickCPUHost, TypeInformation) {
    // Fills the declarations through OnRemap without compiling anything.
    Q.DoRemap();
    // Scope -1 searches all modules, and another value limits the search to one. With an empty
    // name the id in ById is looked up instead. In the expected descriptor the low 32 bits hold
    // the type id and the high 32 bits the built-in type at the root of its bases: Savings leads
    // through Account to atObject, while Base names only the direct parent.
    struct {
        const char* Name;
        Integer Scope;
        Integer ById;
        bool Found;
        Int64 Descriptor;
        const char* AnswerName;
        Integer Base;
    } cases[] = {
        {"Bank", -1, 0, true, 0x10000 | ZARStaticType, "Bank", 0},
        {"Savings", -1, 0, true, kSavings | (Int64(atObject) << 32), "Savings", kAccount},
        {"Konto", 0x10000, 0, true, kAccount | (Int64(atObject) << 32), "Konto", atObject},
        {"Savings", 0, 0, false, 0, "", 0},  // not in module 0
        {"Nothing", -1, 0, false, 0, "", 0},
        {"", -1, kSavings, true, kSavings | (Int64(atObject) << 32), "Savings", kAccount},
        {"", -1, 0, true, ZARStaticType, "", 0},  // module 0's default type
        {"", -1, 0x10077, false, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AnsiString(c.Name) + "/" + IntToStr(c.ById));
        TZarTypeInfo info;
        info.Name = c.Name;
        info.Scope = c.Scope;
        info.Descriptor = c.ById;
        info.Flags = {atfBaseType};
        // Asked through the compiler's own event, the way the compiler asks during a compile, so
        // the component's answer to it is what gets checked.
        ASSERT_EQ(Q.Compiler()->OnGetTypeInfo(Q.Compiler(), info), c.Found);
        if (!c.Found) continue;
        EXPECT_EQ(info.Descriptor, c.Descriptor);
        EXPECT_EQ(info.Name, c.AnswerName);
        EXPECT_EQ(info.Base, c.Base);
    }
    // The host's answer is final.
    Q.OnGetTypeInfo = [](TObject*, TZarTypeInfo& info) {
        info.Descriptor = 0x30008;
        return true;
    };
    // Bank is declared and would resolve to the static type 0x10000, so getting 0x30008 shows that
    // the declarations did not replace the host's answer.
    TZarTypeInfo info;
    info.Name = "Bank";
    ASSERT_TRUE(Q.Compiler()->OnGetTypeInfo(Q.Compiler(), info));
    EXPECT_EQ(info.Descriptor, 0x30008);
}

TEST_F(QuickCPUHost, ConstantWithInterfaceValueReachesTheProgram) {
    static TUnk unk;  // outlives the component, which holds references to it
    // Added inside the remap, because CompileText with the remap would drop a constant declared
    // before it.
    MoreDeclarations = [&] { Q.AddConst("Obj", Variant(static_cast<IUnknown*>(&unk))); };
    Variant result;
    Q.OnEndProcess = [&](TProcessor* p) { p->GetMainResult(result); };
    Q.CompileText(A("language Eng; P: Interface; begin P := Obj end"), true);
    Q.Execute();
    // The value has to arrive as the same interface pointer, neither converted to another kind nor
    // wrapped.
    EXPECT_EQ(result.VType(), varUnknown);
    EXPECT_EQ(result.AsUnknown(), static_cast<IUnknown*>(&unk));
}

// An image from any other stream is read by the processor itself.
TEST_F(QuickCPUHost, ImageFromAnotherStream) {
    Q.CompileText(A("language Eng; P: integer; begin P := Twice(MaxSum) end"), true);
    TMemoryStream copy;
    // The stream is rewound first so that the copy holds the image from its first byte.
    Q.Compiler()->Code()->SetPosition(0);
    copy.CopyFrom(Q.Compiler()->Code(), 0);
    // This component gets no declarations. The image already carries the member ids and constant
    // values, so the external result event is all it needs to run the program.
    TQuickCPU other(nullptr);
    // The copied handler still refers to the fixture, so Answer serves the second component as
    // well.
    other.OnGetExternalResult = Q.OnGetExternalResult;
    Variant result;
    other.OnEndProcess = [&](TProcessor* p) { p->GetMainResult(result); };
    other.SetCode(&copy);
    other.Execute();
    // Twice the first value of MaxSum, 1000. Had the second declaration replaced it with 5, the
    // result would be 10.
    EXPECT_EQ(ZarText(result), "2000");
}

// A constant declared while the compile runs (here from an included text) is known at once.
TEST_F(QuickCPUHost, ConstantDeclaredDuringTheCompile) {
    // The included text is empty; the handler is used only for its side effect in the middle of
    // the compile. By then the remap is over, so the new constant is not wiped out.
    Q.OnIncludeText = [this](TObject* sender, const AnsiString& name) {
        EXPECT_EQ(sender, &Q);
        EXPECT_EQ(name, "late");
        Q.AddConst("Late", Variant(7));
        return AnsiString();
    };
    EXPECT_EQ(Run("language Eng; P: integer; include 'late'; begin P := Late end"), "7");
}

// The template's text (every line ended by CR LF) with "%s" replaced by the text.
TEST_F(QuickCPUHost, Template) {
    AnsiString source;
    // Runs when the template has already been applied, so the parser holds the exact text about to
    // be compiled. Here the sender is the compiler.
    Q.OnBeforeCompile = [&](TObject* sender) {
        source = static_cast<TABLCompiler*>(sender)->Parser()->Text;
    };
    TStringList t;
    t.Add("begin %s end");
    Q.SetFormat(&t);
    Q.CompileTest("x := 1", false);
    EXPECT_EQ(source, "begin x := 1 end\r\n");

    t.Clear();
    // The template works as a format string, so "%%" becomes a single "%". The line also proves
    // the line breaks: if the lines were joined without one, the comment would swallow the rest of
    // the program.
    t.Add("language Eng; // 100%% sure");
    t.Add("P: integer; begin %s end");
    Q.SetFormat(&t);
    // Only a statement is passed, since the language, the result declaration and begin and end
    // come from the template.
    EXPECT_EQ(Run("P := Twice(4)"), "8");
    EXPECT_EQ(source, "language Eng; // 100% sure\r\nP: integer; begin P := Twice(4) end\r\n");

    // Null empties the template, and the text is then compiled as it is, without the CR LF that a
    // template line adds.
    Q.SetFormat(nullptr);
    EXPECT_EQ(Q.Format()->Count(), 0);
    EXPECT_EQ(Run("language Eng; P: integer; begin P := 3 end"), "3");
    EXPECT_EQ(source, "language Eng; P: integer; begin P := 3 end");
}

// CompileTest answers true only where the error is that the text stops too early, so that more
// input could still make it correct. A correct program, an empty text and an error in the middle
// all give false.
TEST_F(QuickCPUHost, CompileTestOutcomes) {
    // Must still be 0 after the loop, although several sources do not compile: CompileTest keeps
    // its errors from the host.
    Integer hostErrors = 0;
    Q.OnCompileError = [&](TObject*, const AnsiString&, const TLexeme&) { ++hostErrors; };
    struct {
        const char* Name;
        const char* Source;
        bool Result;
    } cases[] = {
        {"UnfinishedExpression", "language Eng; var x: integer; begin x := 1 +", true},
        {"UnfinishedCall", "language Eng; var x: integer; begin x := Twice(", true},
        {"Correct", "language Eng; var x: integer; begin x := 1 end", false},
        {"ErrorBeforeTheEnd", "language Eng; var x: integer; begin x := ); x := 2 end", false},
        {"Empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Q.CompileTest(A(c.Source), true), c.Result);
    }
    EXPECT_EQ(hostErrors, 0);
    // The host's handlers are back: errors reach it and nothing raises or loads.
    Q.CompileText(A("language Eng; P: integer; begin P := 5 end"), true);
    ASSERT_TRUE(Q.GetIsReady());
    // A failed compile must leave the loaded program alone, so the size is compared before and
    // after.
    const Integer size = Q.CodeSize;
    // x is not declared. The handler takes the error, so CompileText returns normally instead of
    // raising.
    Q.CompileText(A("language Eng; begin x := 1 end"), true);
    EXPECT_GT(hostErrors, 0);
    EXPECT_EQ(Q.CodeSize, size);
}

TEST_F(QuickCPUHost, CompileErrorsRaiseWithoutAHandler) {
    std::vector<AnsiString> messages;
    // No OnCompileError handler is set here. The message event reports the error exactly once, and
    // the exception carries the same text.
    Q.OnCompileMessage = [&](TObject* sender, TCompileMessageKind, const AnsiString& m,
                             const TLexeme&) {
        EXPECT_EQ(sender, Q.Compiler());
        messages.push_back(m);
    };
    try {
        Q.CompileText(A("language Eng; begin Nothing := 1 end"), true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Format(_SUnknownIdentifier, {AnsiString("Nothing")}));
    }
    EXPECT_EQ(messages,
              std::vector<AnsiString>{Format(_SUnknownIdentifier, {AnsiString("Nothing")})});
    // An empty text loads no program: the earlier one is not run in its place.
    Q.CompileText(A("language Eng; P: integer; begin P := 5 end"), true);
    ASSERT_TRUE(Q.GetIsReady());
    Q.CompileText("", true);
    EXPECT_FALSE(Q.GetIsReady());
}

TEST_F(QuickCPUHost, PredefineAndIncludeDefaults) {
    // With no handlers set, an include adds nothing and no name counts as defined, so the else
    // branch is compiled.
    EXPECT_EQ(Run("language Eng; P: integer; include 'none'; begin /$if HOST$/ P := 1 /$else$/ P "
                  ":= 2 /$end$/ end"),
              "2");
    // The sender is the compiler here, unlike OnIncludeText, which passes the component.
    Q.OnPredefine = [this](TObject* sender, const AnsiString& name) {
        EXPECT_EQ(sender, Q.Compiler());
        return name == "HOST";
    };
    EXPECT_EQ(Run("language Eng; P: integer; begin /$if HOST$/ P := 1 /$else$/ P := 2 /$end$/ end"),
              "1");
}

// ---- declarations -------------------------------------------------------------------------

TEST(QuickCPU, AddIdentBeforeAnyModule) {
    TQuickCPU q(nullptr);
    // With no module present the call creates module 0, named Sys, with a default type of id 0,
    // and makes both current before adding the member.
    q.AddIdent("Foo", 40, atInteger, 0);
    ASSERT_EQ(q.Units()->Count(), 1);
    const TABLUnitDef* sys = q.Units()->Get(0);
    EXPECT_EQ(sys->Name, "Sys");
    EXPECT_EQ(sys->Id, 0);
    ASSERT_NE(sys->DefaultType(), nullptr);
    EXPECT_EQ(sys->DefaultType()->Id, 0);
    EXPECT_EQ(q.CurType(), sys->DefaultType());
    ASSERT_NE(q.CurMember(), nullptr);
    EXPECT_EQ(q.CurMember()->Name, "Foo");
    EXPECT_EQ(q.CurMember()->Value, 40);
}

TEST(QuickCPU, AddTypeWithKnownIdMakesAnAlias) {
    TQuickCPU q(nullptr);
    q.AddModule("Lib", 2);
    q.AddType("First", 8, atObject, -1);
    const TABLTypeDef* first = q.CurType();
    // The id is already taken, so the existing type gets a second name and the new default
    // property, while atInteger as its base is ignored.
    q.AddType("Second", 8, atInteger, 3);
    EXPECT_EQ(q.CurType(), first);
    EXPECT_EQ(first->DefaultProp, 3);
    EXPECT_EQ(first->Base, atObject);  // the alias changes no base
    EXPECT_EQ(q.Units()->FindType("Second"), first);
    EXPECT_EQ(q.Units()->FindType(0x20008)->Name, "First");
    // The name is looked up before the id, so no type 9 appears; only the default property
    // changes, back to -1.
    q.AddType("First", 9, atInteger, -1);  // a known name: the same type
    EXPECT_EQ(q.CurType(), first);
    EXPECT_EQ(first->DefaultProp, -1);
}

TEST(QuickCPU, RedeclaredMemberLosesItsParameters) {
    TQuickCPU q(nullptr);
    q.AddModule("Lib", 1);
    q.AddIdent("M", 1, atInteger, 0x0202);
    q.AddParam("A", atInteger);
    // A local type id: 8 in module 1 is stored as 0x10008. Parameters of a member declared with
    // ZARFullTypeFlag are stored as given instead.
    q.AddParam("B", 8);
    ASSERT_EQ(q.CurMember()->Params.size(), 2u);
    EXPECT_EQ(q.CurMember()->Params[1].Type, 0x10008);
    // Names are compared without regard to case, so this replaces M. Its old parameters have to
    // go, or the new declaration would carry two that it never named.
    q.AddIdent("m", 2, 0x20008, ZARFullTypeFlag);
    EXPECT_TRUE(q.CurMember()->Params.empty());
    EXPECT_EQ(q.CurMember()->Value, 2);
    EXPECT_EQ(q.CurMember()->Type, 0x20008);
    q.AddParam("C", 0x20009);
    q.AddParam("D", -1);
    EXPECT_EQ(q.CurMember()->Params[0].Type, 0x20009);
    EXPECT_EQ(q.CurMember()->Params[1].Type, -1);  // a full id list takes -1 as it is
    // The bool overload turns true into 0xFF and false into 0x100FF, the extra bit being the one
    // that permits writing.
    q.AddIdent("R", 3, 5, true);
    EXPECT_EQ(q.CurMember()->Flags, 0xFF);
    q.AddIdent("W", 4, 5, false);
    EXPECT_EQ(q.CurMember()->Flags, 0x100FF);
    // Only the low 16 bits of the last argument are kept and the write bit comes from the bool:
    // 0x7F0102 with false gives 0x10102.
    q.AddIdent2("F", 5, 5, false, 0x7F0102);
    EXPECT_EQ(q.CurMember()->Flags, 0x10102);
}

TEST(QuickCPU, AddParamWithoutMember) {
    TQuickCPU q(nullptr);
    try {
        q.AddParam("X", atInteger);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), A("Нет текущего метода"));
    }
}

// Member ids 0..30 of module 0's default type would be standard procedures at run time, and
// local type ids 1..7 of module 0 would be script types: both are refused.
TEST(QuickCPU, IdsThatClashWithTheMachineAreRefused) {
    // The high bits are dropped before the check, so 0x1000005 and 0x50005 both count as 5 and are
    // refused. Member id -1 does not fall into 0..30 and is accepted.
    struct {
        const char* Name;
        Integer Module;
        bool IsType;
        Integer Id;
        bool Refused;
    } cases[] = {
        {"Member0", 0, false, 0, true},
        {"Member30", 0, false, 30, true},
        {"Member31", 0, false, 31, false},
        {"MemberHighBits", 0, false, 0x1000005, true},
        {"MemberNegative", 0, false, -1, false},
        {"MemberOtherModule", 1, false, 5, false},
        {"Type0", 0, true, 0, false},
        {"Type1", 0, true, 1, true},
        {"Type7", 0, true, 7, true},
        {"Type8", 0, true, 8, false},
        {"TypeHighBits", 0, true, 0x50005, true},
        {"TypeOtherModule", 1, true, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh component for each row, so that an earlier declaration cannot influence whether
        // the next id is refused.
        TQuickCPU q(nullptr);
        q.AddModule("M", c.Module);
        bool refused = false;
        try {
            if (c.IsType)
                q.AddType("T", c.Id, 0, -1);
            else
                q.AddIdent("I", c.Id, atInteger, 0);
        } catch (const Exception&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.Refused);
        if (!c.IsType && !refused) {
            // An accepted id is stored unchanged, including the negative one.
            EXPECT_EQ(q.CurMember()->Value, c.Id);
        }
    }
    // A member of a named type of module 0 is reached with that type's id: any id is fine.
    TQuickCPU q(nullptr);
    q.AddType("Named", 8, atObject, -1);
    q.AddIdent("Small", 3, atInteger, 0);
    EXPECT_EQ(q.CurMember()->Value, 3);
}

TEST(QuickCPU, ModulesAndCurrentDeclarations) {
    TQuickCPU q(nullptr);
    EXPECT_EQ(q.AddModule("A", 1), 1);
    q.AddType("T", 8, 0, -1);
    EXPECT_EQ(q.AddModule("Other", 1), 0);  // known id: the name stays
    EXPECT_EQ(q.CurModule()->Name, "A");
    // Selecting a module, even the one already current, clears the current type, so SetType has to
    // follow before members can be added to a named type.
    EXPECT_EQ(q.CurType(), nullptr);
    EXPECT_TRUE(q.SetType(8));
    EXPECT_EQ(q.CurType()->Name, "T");
    EXPECT_TRUE(q.SetType(0x70008));  // only the low 16 bits count
    EXPECT_FALSE(q.SetType(9));
    // A failed SetType leaves the earlier selection in place.
    EXPECT_EQ(q.CurType()->Name, "T");
    EXPECT_FALSE(q.SetType(-1));
    // An unknown module id leaves no module current, which is why the next SetType fails even for
    // id 8, known in A.
    q.SetModule(5);
    EXPECT_EQ(q.CurModule(), nullptr);
    EXPECT_FALSE(q.SetType(8));
    q.AddConst("C", Variant(1));  // without a module: Sys
    EXPECT_EQ(q.CurModule()->Name, "Sys");
    EXPECT_EQ(q.Units()->Count(), 2);
    // Both A and Sys are dropped; a new first module takes their place and becomes current, with
    // no member selected.
    q.DoRemap();
    EXPECT_EQ(q.Units()->Count(), 1);
    EXPECT_EQ(q.CurModule(), q.Units()->Get(0));
    EXPECT_EQ(q.CurMember(), nullptr);
}

TEST(QuickCPU, TypeHelpers) {
    TQuickCPU q(nullptr);
    q.AddModule("Lib", 1);
    q.AddType("Account", 8, atObject, -1);
    q.AddIdent("Deposit", 2, atVoid, 0x0101);
    q.AddType("Savings", 9, 8, -1);
    // Its base 0x10077 is never declared, for the case where the chain of bases cannot be followed
    // to its end.
    q.AddType("Broken", 10, 0x10077, -1);
    // Lets TransType turn local id 9 into 0x10009. Id 8 has no entry in the list and so stays 8.
    q.TransTypes()->Add(0x10009);

    // GetUniType completes local ids from 8 up with the current module, so 8 becomes 0x10008 while
    // 7 stays a script type. GetFullType adds the root built-in type in the high 32 bits, but only
    // for a declared type whose bases can all be found.
    struct {
        Integer T;
        Integer Uni;
        Int64 Full;
        Integer Trans;
    } types[] = {
        {-1, 0, -1, -1},
        {0, 0, 0, 0},
        {7, 7, 7, 7},
        {8, 0x10008, 8, 8},
        {9, 0x10009, 9, 0x10009},
        {0xFFFF, 0x1FFFF, 0xFFFF, 0xFFFF},
        {0x10000, 0x10000, 0x10000, 0x10000},
        {0x10008, 0x10008, 0x10008 | (Int64(atObject) << 32), 0x10008},
        {0x10009, 0x10009, 0x10009 | (Int64(atObject) << 32), 0x10009},
        {0x1000A, 0x1000A, 0x1000A, 0x1000A},  // its base is not declared
        {0x10077, 0x10077, 0x10077, 0x10077},
    };
    for (const auto& c : types) {
        SCOPED_TRACE(c.T);
        EXPECT_EQ(q.GetUniType(c.T), c.Uni);
        EXPECT_EQ(q.GetFullType(c.T), c.Full);
        EXPECT_EQ(q.TransType(c.T), c.Trans);
    }
    // Types rooted in atObject are held as varAny, built-in types have their own variant type, and
    // an undeclared id gives 0.
    EXPECT_EQ(q.GetVarType(0x10009), varAny);
    EXPECT_EQ(q.GetVarType(atFloat), varDouble);
    EXPECT_EQ(q.GetVarType(0x10077), 0);

    ASSERT_NE(MainZARTokens(), nullptr);
    ASSERT_EQ(q.GetZARTokens(), MainZARTokens());
    const TABLTokens& rus = *MainZARTokens();
    EXPECT_EQ(q.GetTypeIdent(0), rus.TypeNames[0]);
    EXPECT_EQ(q.GetTypeIdent(6), rus.TypeNames[6]);
    EXPECT_EQ(q.GetTypeIdent(9), "Savings");  // through the translation list
    EXPECT_EQ(q.GetTypeIdent(0x10008), "Account");
    EXPECT_EQ(q.GetTypeIdent(0x10077), rus.Words[wdTypeError]);

    ASSERT_NE(q.FindMember(0x10008, 2), nullptr);
    EXPECT_EQ(q.FindMember(0x10008, 2)->Name, "Deposit");
    EXPECT_EQ(q.FindMember(0x10008, 3), nullptr);
    EXPECT_EQ(q.FindMember(0x10055, 2), nullptr);
}

TEST(QuickCPU, CommentsOnlyInHelpMode) {
    TQuickCPU q(nullptr);
    q.AddIdent("M", 40, atInteger, 0);
    q.AddComment("outside");
    EXPECT_EQ(q.CurMember()->Comment, "");
    q.HelpMode = true;
    q.AddComment("inside");
    // An empty comment does not erase the one already stored.
    q.AddComment("");
    EXPECT_EQ(q.CurMember()->Comment, "inside");
}

TEST(QuickCPU, PublishedInOrder) {
    TQuickCPU q(nullptr);
    std::vector<AnsiString> names;
    for (const TPropInfo* p : GetPropList(&q)) names.push_back(p->Name);
    const std::vector<AnsiString> tail = {"Format",
                                          "OnGetTypeInfo",
                                          "OnBindIdentifier",
                                          "OnBeforeCompile",
                                          "OnCompileError",
                                          "OnCompileMessage",
                                          "OnIncludeText",
                                          "OnHelpTextOut",
                                          "OnHelpGeneration",
                                          "OnPredefine",
                                          "OnRemap",
                                          "OnFindIID",
                                          "OnGetExternalResult",
                                          "OnSetExternalResult",
                                          "OnStartProcess",
                                          "OnCommandTrace",
                                          "OnCodeLineTrace",
                                          "OnEndProcess"};
    // Guards the subtraction below, which would step before the beginning if fewer names were
    // published.
    ASSERT_GE(names.size(), tail.size());
    // Only the end of the list is compared, because inherited properties come ahead of the
    // component's own.
    EXPECT_EQ(std::vector<AnsiString>(names.end() - Integer(tail.size()), names.end()), tail);
}

// ---- ITypeFill ----------------------------------------------------------------------------

TEST(QuickCPU, TypeFillThroughTheInterface) {
    TQuickCPU q(nullptr);
    ComPtr<ITypeFill> fill;
    ASSERT_EQ(q.QueryInterface(ITypeFill::IID(), reinterpret_cast<void**>(fill.Put())), S_OK);
    ComPtr<IProcessor> proc;
    ASSERT_EQ(fill->QueryInterface(IProcessor::IID(), reinterpret_cast<void**>(proc.Put())), S_OK);
    // The interface reached through ITypeFill has to be the very one the processor hands out, not
    // a second object.
    EXPECT_EQ(static_cast<TProcessor*>(&q)->GetItf(), proc.Get());

    // Errors become error results, with the message.
    EXPECT_TRUE(Failed(fill->raw_AddParam(WideOf(A("Икс")), atInteger)));
    try {
        fill->AddParam(WideOf(A("Икс")), atInteger);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), A("Нет текущего метода"));
    }
    // Id 3 lies in the range 0..30 that is refused for the default type of module 0.
    EXPECT_TRUE(Failed(fill->raw_AddIdent(WideOf("Std"), 3, atInteger, 0)));

    fill->AddType(WideOf(A("Счёт")), 8, atObject, -1);
    EXPECT_EQ(q.CurType()->Name, A("Счёт"));
    EXPECT_EQ(q.CurType()->Id, 8);
    fill->AddIdent(WideOf(A("Остаток")), 1, atFloat, lnkWritable);
    fill->AddParam(WideOf(A("Дата")), atFloat);
    // Dropped because HelpMode is off, so the member's comment is still empty below.
    fill->AddComment(WideOf(A("не сохраняется")));
    EXPECT_EQ(q.CurMember()->Name, A("Остаток"));
    EXPECT_EQ(q.CurMember()->Params.at(0).Name, A("Дата"));
    EXPECT_EQ(q.CurMember()->Comment, "");

    fill->AddConst(WideOf(A("Город")), Variant(WideOf(A("Москва"))));
    fill->AddConst(WideOf("N"), Variant(3));
    const TABLUnitDef* sys = q.CurModule();
    // ConstNames maps a name to a position, and the value itself lies in Consts at that position.
    // The wide string passed in is stored there as varString.
    const TABLConstRef* city = sys->ConstNames.FindBy(A("Город"));
    ASSERT_NE(city, nullptr);
    const Variant v = sys->Consts.GetVar(city->Position);
    EXPECT_EQ(v.VType(), varString);
    EXPECT_EQ(v.AsString(), A("Москва"));

    EXPECT_EQ(fill->FindType(WideOf(A("Счёт"))), 0);
    // Without an OnFindIID handler the answer is 0; with one, both arguments are handed on and its
    // result is returned as it is.
    EXPECT_EQ(fill->FindIID(IProcessor::IID(), true), 0);
    TGUID asked{};
    bool askedCreate = false;
    q.OnFindIID = [&](const TGUID& iid, bool canCreate) {
        asked = iid;
        askedCreate = canCreate;
        return 0x10008;
    };
    EXPECT_EQ(fill->FindIID(ITypeFill::IID(), true), 0x10008);
    EXPECT_EQ(asked, ITypeFill::IID());
    EXPECT_TRUE(askedCreate);

    // Selects the existing module again just to clear the current type, so that the type found
    // afterwards can only come from EditType.
    q.AddModule("Sys", 0);
    EXPECT_EQ(q.CurType(), nullptr);
    EXPECT_TRUE(fill->EditType(8));
    EXPECT_EQ(q.CurType()->Name, A("Счёт"));
    EXPECT_FALSE(fill->EditType(9));
    EXPECT_FALSE(fill->EditType(-1));
}

}  // namespace

namespace {

// A host call carries its argument count in one byte: up to 255 arguments reach the host as
// written, more are a compile error (not a count cut to its low byte).
TEST(QuickCPUArguments, CountFitsItsByte) {
    struct TCase {
        const char* Call;  // "%s" receives the arguments
        Integer Count;
        bool Compiles;
    } cases[] = {
        {"P := Args(%s)", 0, true},    {"P := Args(%s)", 255, true},  {"P := Args(%s)", 256, false},
        {"P := Args(%s)", 300, false}, {"Args(%s) := 1", 256, false}, {"o.Any(%s)", 256, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Call) + " " + std::to_string(c.Count));
        TQuickCPU q(nullptr);
        // Id 40 stays clear of the refused range 0..30, and false makes Args writable, so that
        // "Args(...) := 1" fails on its argument count alone.
        q.OnRemap = [&q](TObject*) { q.AddIdent("Args", 40, 1, false); };
        Word seen = 0;
        // The count is both kept in seen and returned to the program, so it is checked on the
        // host's side and in the program's result. Cut to one byte, 256 would show up as 0 and 300
        // as 44.
        q.OnGetExternalResult = [&](TProcessor* p, Integer index, Integer, Word n) {
            if (index == 40) seen = n, p->SetVarResult(Variant(Integer(n)));
        };
        std::vector<AnsiString> errors;
        // Collecting the errors also keeps CompileText from raising, so the refused rows can go on
        // to examine the message.
        q.OnCompileError = [&](TObject*, const AnsiString& m, const TLexeme&) {
            errors.push_back(m);
        };
        AnsiString args;
        // Builds "1, 1, 1" with as many values as Count; for 0 the parentheses stay empty.
        for (Integer i = 0; i < c.Count; ++i) args += i ? ", 1" : "1";
        AnsiString text =
            "language Eng; P: integer; var o: oleobject; begin " + Format(c.Call, {args}) + " end";
        Variant result;
        q.OnEndProcess = [&](TProcessor* p) { p->GetMainResult(result); };
        q.CompileText(text, true);
        if (c.Compiles) {
            EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : Utf8Of(errors[0]));
            q.Execute();
            EXPECT_EQ(result.AsInteger(), c.Count);
            EXPECT_EQ(seen, c.Count);
        } else {
            ASSERT_FALSE(errors.empty());
            // The first error has to be this one and has to name the real number of arguments, 256
            // or 300, together with the limit.
            EXPECT_EQ(errors[0], Format(ZARMsgTooManyArgs, {c.Count, ZARMaxExtArgs}));
            EXPECT_FALSE(q.GetIsReady());
        }
    }
}

}  // namespace
