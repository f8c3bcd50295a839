// The compiler against a host: members bound through OnBindIdentifier and OnGetTypeInfo,
// late binding, with-objects, the address operator, and included texts.
#include <cstdio>
#include <filesystem>
#include <map>

#include "ZarCompileHelper.h"

namespace {

// A host with one object type "Counter" (type 8, stored as an object) whose members are
// Value (a writable property, 200) and Add (a method of two arguments, 201), and one global
// procedure Log (100) of one text argument.
struct THost {
    Integer Value = 0;
    Integer OldCalls = 0;
    std::vector<AnsiString> Logged;
    // Each link is copied as the compiler passed it in, before the binder changes it, so a test
    // can see which ObjectType a name was looked up under.
    std::vector<TABLLink> Asked;

    // The lambdas hold this, so the host has to live as long as the compiler that may call them.
    // The addresses given out here are the indexes the other Attach branches on, so a new member
    // that is to run needs a branch there too.
    void Attach(TABLCompiler& c) {
        // Also a module "Lib" (static, module 1) with the type "Lib.Item" (65537).
        c.OnGetTypeInfo = [](TObject*, TZarTypeInfo& info) {
            // Scope is -1 for a name with no module in front, and the module's type after one.
            // Lib.Item is thus asked in two steps: Lib at scope -1 gives type 0x10000, then Item
            // at scope 0x10000 gives 0x10001, which is 65537.
            if (info.Scope == -1 && AnsiSameText(info.Name, "Counter")) {
                // The low 32 bits hold the type number and the high 32 bits how it is stored. The
                // cast to Int64 comes first because a 32-bit value can't be shifted by 32.
                info.Descriptor = 8 | (Int64(atObject) << 32);
                return true;
            }
            if (info.Scope == -1 && AnsiSameText(info.Name, "Lib")) {
                info.Descriptor = 0x10000 | ZARStaticType;
                return true;
            }
            if (info.Scope == 0x10000 && AnsiSameText(info.Name, "Item")) {
                info.Descriptor = 0x10001 | (Int64(atObject) << 32);
                return true;
            }
            return false;
        };
        c.OnBindIdentifier = [this](TObject*, TABLLink& link, const TAddParamProc& add) {
            Asked.push_back(link);
            if (link.ObjectType == 8 && AnsiSameText(link.Name, "Value")) {
                link.Address = 200;
                link.Type = atInteger;
                link.Flags = lnkWritable;
                return idExtProc;
            }
            if (link.ObjectType == 8 && AnsiSameText(link.Name, "Add")) {
                link.Address = 201;
                link.Type = atInteger;
                // Both bytes carry the argument count, 0x0202 here and 0x0101 for the members of
                // one argument, and add is called once per argument to give its type.
                link.Flags = 0x0202;
                add(varInteger);
                add(varInteger);
                return idExtProc;
            }
            if (link.ObjectType == 0x10000 && AnsiSameText(link.Name, "Twice")) {
                link.Address = 300;
                link.Type = atInteger;
                link.Flags = 0x0101 | lnkStatic;
                add(varInteger);
                return idExtProc;
            }
            if (link.ObjectType == 0x10000 && AnsiSameText(link.Name, "Plain")) {
                link.Address = 301;
                link.Flags = 0;
                return idExtProc;
            }
            if (link.ObjectType == 8 && AnsiSameText(link.Name, "Old")) {
                link.Address = 203;
                link.Flags = 0x00FF | lnkObsolete;
                return idExtProc;
            }
            // An empty name asks for the type's default property: c(4) arrives here with
            // ObjectType 8 and no name.
            if (link.ObjectType == 8 && link.Name.empty()) {
                link.Address = 202;
                link.Type = atInteger;
                link.Flags = 0x0101;
                add(varInteger);
                return idExtProc;
            }
            if (link.ObjectType == -1 && AnsiSameText(link.Name, "Log")) {
                link.ObjectType = 0;
                link.Address = 100;
                link.Type = ZARNoResultType;
                link.Flags = 0x0101;
                add(varString);
                return idExtProc;
            }
            return idError;
        };
    }
    void Attach(TProcessor& p) {
        // index is the Address set at binding. An index with no branch falls through without an
        // error or a result, so the numbers here have to stay in step with the binder.
        p.OnGetExternalResult = [this](TProcessor* q, Integer index, Integer, Word) {
            if (index == 200)
                q->Set_IntResult(Value);
            else if (index == 201)
                q->Set_IntResult(q->Get_IntParam(0) + q->Get_IntParam(1));
            else if (index == 202)
                q->Set_IntResult(q->Get_IntParam(0) * 10);
            else if (index == 203)
                ++OldCalls;
            else if (index == 300)
                q->Set_IntResult(q->Get_IntParam(0) * 2);
            else if (index == 100)
                Logged.push_back(AnsiOf(q->Get_StrParam(0)));
        };
        p.OnSetExternalResult = [this](TProcessor* q, Integer index, Integer, Word) {
            if (index == 200) Value = q->Get_IntResult();
        };
    }
};

// Compiles and runs source with the host attached to both the compiler and the processor. Unlike
// ZarRun it leaves positions out of Messages, so the expected texts here have no "@start-end", and
// it doesn't fill Listing or Linked.
TZarRun HostRun(THost& host, const char* source) {
    TZarRun out;
    TABLCompiler c(nullptr);
    c.OnCompileMessage = [&](TObject*, TCompileMessageKind k, const AnsiString& m, const TLexeme&) {
        if (!out.Messages.empty()) out.Messages += " | ";
        // The kind indexes the string, which relies on errors, warnings and hints being numbered
        // 0, 1 and 2.
        out.Messages += AnsiString(1, "EWH"[k]) + ":" + m;
    };
    host.Attach(c);
    c.CompileText(AnsiString("language Eng;") + AnsiFromUtf8(source));
    if (c.Code()->Size() == 0) return out;
    TProcessor p(nullptr);
    host.Attach(p);
    c.Code()->SetPosition(0);
    p.SetCode(c.Code());
    p.OnEndProcess = [&](TProcessor* q) { q->GetMainResult(out.Result); };
    try {
        p.Execute();
    } catch (const Exception& e) {
        out.RunError = e.Message();
    }
    return out;
}

TEST(ZarCompileHost, MembersAndGlobals) {
    THost host;
    // Value becomes 5, then 5 + 1 = 6, so Add(6, 10) gives 16, and the host still holds 6
    // afterwards.
    TZarRun r = HostRun(host,
                        "P: integer; var c: Counter; begin c.Value := 5; c.Value := c.Value + 1; "
                        "P := c.Add(c.Value, 10); Log('done') end");
    EXPECT_EQ(r.Messages, "");
    EXPECT_EQ(r.RunError, "");
    EXPECT_EQ(host.Value, 6);
    EXPECT_EQ(VarToStr(r.Result), "16");
    ASSERT_EQ(host.Logged.size(), 1u);
    EXPECT_EQ(host.Logged[0], "done");
}

// Arguments after an object variable call its type's default property.
TEST(ZarCompileHost, DefaultProperty) {
    THost host;
    TZarRun r = HostRun(host, "P: integer; var c: Counter; begin P := c(4) + 1 end");
    EXPECT_EQ(r.Messages, "");
    EXPECT_EQ(ZarText(r.Result), "41");
    r = HostRun(host, "P: integer; var x: integer; begin P := x(4) end");
    EXPECT_EQ(r.Messages, AnsiFromUtf8("E:Переменная не должна иметь параметров"));
}

// An obsolete member is dropped with its arguments, with a warning.
TEST(ZarCompileHost, ObsoleteDropped) {
    THost host;
    // The second argument has brackets of its own, so dropping the call has to get past the inner
    // bracket to the matching outer one. P := 5 shows that reading goes on at the right place, and
    // OldCalls that external 203 didn't run.
    TZarRun r = HostRun(host, "P: integer; var c: Counter; begin c.Old(P, (1 + 2)); P := 5 end");
    EXPECT_EQ(r.Messages, AnsiFromUtf8("W:Данный вызов устарел и будет проигнорирован (obsolete)"));
    EXPECT_EQ(host.OldCalls, 0);
    EXPECT_EQ(ZarText(r.Result), "5");
}

// A module name opens a static context: only static members follow it.
TEST(ZarCompileHost, StaticMembers) {
    THost host;
    TZarRun r = HostRun(host, "P: integer; begin P := Lib.Twice(21) end");
    EXPECT_EQ(r.Messages, "");
    EXPECT_EQ(ZarText(r.Result), "42");
    r = HostRun(host, "P: integer; begin Lib.Plain end");
    EXPECT_EQ(r.Messages, AnsiFromUtf8("E:Использование Plain невозможно в статическом контексте"));
}

TEST(ZarCompileHost, WithObject) {
    THost host;
    TZarRun r = HostRun(
        host, "var c: Counter; begin with c do begin .Value := 2; .Value := .Value * 3 end end");
    EXPECT_EQ(r.Messages, "");
    EXPECT_EQ(host.Value, 6);
}

// A member after "." binds through the object's type only: neither a global of that name
// nor a standard procedure takes it.
TEST(ZarCompileHost, MemberBindsThroughItsType) {
    THost host;
    // The global and the member share a name. The hint that the global is unused, together with
    // host.Value being 4, proves that the assignment went to the member.
    TZarRun r = HostRun(host, "var c: Counter; Value: integer = 9; begin c.Value := 4 end");
    EXPECT_EQ(r.Messages,
              AnsiFromUtf8("H:Объявленная глобальная переменная \"Value\" нигде не используется"));
    EXPECT_EQ(host.Value, 4);
    host.Asked.clear();
    r = HostRun(host, "var c: Counter; begin c.StrLen('a') end");
    EXPECT_EQ(r.Messages, AnsiFromUtf8("E:Неизвестный идентификатор \"StrLen\""));
    ASSERT_FALSE(host.Asked.empty());
    EXPECT_EQ(host.Asked.back().ObjectType, 8);
}

// Types: a module only before "."; a "." only after a module; a type of a module.
TEST(ZarCompileHost, TypeNames) {
    // x := x keeps the unused variable hint out of the first case. For Lib.Nothing the error names
    // just Nothing, since Lib is already resolved and the rest is asked in its scope.
    struct TCase {
        const char* Source;
        const char* Messages;
    } cases[] = {
        {"var x: Lib.Item; begin x := x end", ""},
        {"var x: Lib; begin end", "E:Типизация статическим типом Lib невозможна"},
        {"var x: Counter.Item; begin end",
         "E:Использование . возможно только в статическом контексте"},
        {"var x: Lib.Nothing; begin end", "E:Неизвестный тип \"Nothing\""},
        {"var x: integer; begin x := integer('12') + 1 end",
         "W:Опасное приведение типов (строка как целое)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Source);
        THost host;
        TZarRun r = HostRun(host, c.Source);
        EXPECT_EQ(r.Messages, AnsiFromUtf8(c.Messages));
    }
}

TEST(ZarCompileHost, LateBindingWritesTheName) {
    TABLCompiler c(nullptr);
    c.LateBinding = true;
    bool asked = false;
    // Claims nothing and records the call: a member of an oleobject under late binding mustn't
    // reach the binder, which is checked once the compile is over.
    c.OnBindIdentifier = [&](TObject*, TABLLink&, const TAddParamProc&) {
        asked = true;
        return idError;
    };
    c.OnCompileMessage = [](TObject*, TCompileMessageKind k, const AnsiString& m, const TLexeme&) {
        ADD_FAILURE() << "EWH"[k] << ": " << Utf8Of(m);
    };
    Integer slot = -1, op2 = -1, count = -1;
    // The instruction list is read inside this event, because the linked stream stays empty for
    // this program and gives nothing to inspect.
    c.OnAfterCompile = [&](TObject*) {
        TZarCodeList& list = c.CodeList();
        for (Integer i = 0; i < list.Count(); ++i) {
            const TABLCodeRec& rec = list.Record(i);
            if (rec.Kind == crInstruction && rec.Cmd == cmdGet_Result) {
                // Op1 packs two numbers: the low 24 bits are the slot of the name and the top 8
                // the argument count. Slot 8 with 2 arguments would be 0x02000008. The unsigned
                // cast keeps a count of 128 or more from coming out negative.
                slot = rec.Op1 & 0xFFFFFF;
                count = Integer(uint32_t(rec.Op1) >> 24);
                op2 = rec.Op2;
            }
        }
        // Pool entry 0 is slot 8, so a lower slot would give a negative index. The guard skips the
        // lookup then, and the check on slot below fails instead.
        if (slot >= 8) {
            EXPECT_EQ(c.Pool().GetVar(slot - 8).AsString(), "Anything");
        }
    };
    c.CompileText("language Eng; var o: oleobject; begin o.Anything(1, 2) end");
    EXPECT_FALSE(asked);
    EXPECT_EQ(op2, 5);
    EXPECT_EQ(count, 2);
    EXPECT_GE(slot, 8);
    EXPECT_EQ(c.Code()->Size(), 0);  // not linked
}

// Late-bound code lets a text operation on an open value pass; without late binding it is
// an error.
TEST(ZarCompileHost, LateBindingTextOperation) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late);
        TABLCompiler c(nullptr);
        c.LateBinding = late;
        AnsiString messages;
        c.OnCompileMessage = [&](TObject*, TCompileMessageKind k, const AnsiString& m,
                                 const TLexeme&) { messages += AnsiString(1, "EWH"[k]) + ":" + m; };
        c.CompileText("language Eng; var s: string; v: void; begin s := s - v end");
        EXPECT_EQ(messages,
                  late ? AnsiString() : AnsiFromUtf8("E:Неверная двуместная операция \"-\""));
    }
}

TEST(ZarCompileHost, AddressOfAFunction) {
    TZarRun r =
        ZarRun("P: integer; function F: integer; begin Result := 42 end; begin P := @F end");
    EXPECT_EQ(r.Messages, "");
    // The address itself depends on the code layout, so the test asks just for a non-negative
    // multiple of the instruction size, that is, a place where an instruction can start.
    EXPECT_EQ(r.Result.AsInteger() % TInstruction::Size, 0);
    EXPECT_GE(r.Result.AsInteger(), 0);
}

// ---- included texts ---------------------------------------------------------------------

struct TIncludeCase {
    const char* Name;
    const char* Source;
    const char* Messages;
    const char* Result;
};

// An error inside an included text is reported at the include statement of the main text,
// semicolon included: in ErrorInIncluded it starts at 12 and ends at 12 + 13 + 1 = 26. When the
// event fails on the main text's own include, the place is the semicolon alone, 26-27.
// ErrorAfterInclude shows that an included text doesn't shift the positions after it. A failed
// include doesn't keep the program from running, hence the Result of 1.
const TIncludeCase kIncludes[] = {
    {"Constants", "P: integer; include 'a'; begin P := A1 + B1 end", "", "3"},
    {"Nested", "P: integer; include 'n1'; begin P := N2 end", "", "7"},
    {"ErrorInIncluded", "P: integer; include 'bad'; begin P := 1 end",
     "E:Ошибка во включенном тексте: Неизвестный идентификатор \"Zz\"@12-26", "1"},
    {"ErrorAfterInclude", "P: integer; include 'a'; begin P := Q end",
     "E:Неизвестный идентификатор \"Q\"@36-37", "0"},
    {"SelfInclude", "P: integer; include 'self'; begin P := 1 end",
     "E:Ошибка во включенном тексте: Ошибка включения файла \"self\": текст включает сам "
     "себя@12-27",
     "1"},
    {"TooDeep", "P: integer; include 'd0'; begin P := 1 end",
     "E:Ошибка во включенном тексте: Ошибка включения файла \"d16\": слишком глубокая вложенность "
     "включений@12-25",
     "1"},
    {"EventFails", "P: integer; include 'fail'; begin P := 1 end",
     "E:Ошибка включения файла \"fail\": no such unit@26-27", "1"},
};

class ZarCompileInclude : public ::testing::TestWithParam<TIncludeCase> {};

TEST_P(ZarCompileInclude, Mapping) {
    const TIncludeCase& ic = GetParam();
    std::map<AnsiString, AnsiString> texts = {
        {"a", "const A1 = 1; B1 = 2;"}, {"n1", "include 'n2'; const N1 = 3;"},
        {"n2", "const N2 = 7;"},        {"bad", "const X = Zz;"},
        {"self", "include 'self';"},
    };
    // The chain is longer than the limit, so that the depth bound stops it and not a missing text.
    // The error names d16, so the sixteen texts d0 to d15 were opened before it.
    for (int i = 0; i < 40; ++i) texts["d" + IntToStr(i)] = "include 'd" + IntToStr(i + 1) + "';";
    TZarRun r = ZarRun(ic.Source, "Eng", true, [&](TABLCompiler& c) {
        c.OnIncludeText = [&](TObject*, const AnsiString& name) -> AnsiString {
            auto it = texts.find(name);
            if (it == texts.end()) throw Exception("no such unit");
            return it->second;
        };
    });
    EXPECT_EQ(r.Messages, AnsiFromUtf8(ic.Messages));
    EXPECT_EQ(ZarText(r.Result), ic.Result);
}

INSTANTIATE_TEST_SUITE_P(Texts, ZarCompileInclude, ::testing::ValuesIn(kIncludes),
                         [](const auto& info) { return std::string(info.param.Name); });

// Without OnIncludeText the name is a file: Cyrillic names (UTF-8 on disk) and both path
// delimiters find it; a missing file or a folder is an include error naming the file.
TEST(ZarCompileIncludeFile, CyrillicNamesAndBothDelimiters) {
    TTempDir dir;
    std::filesystem::create_directory(dir.Path() / std::string("Папка"));
    {
        std::FILE* f = std::fopen(
            (dir.Path() / std::string("Папка") / std::string("Модуль.zar")).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("const A1 = 5;", f);
        std::fclose(f);
    }
    const std::string base = dir.Path().string();
    std::string back = base;
    for (char& c : back)
        if (c == '/') c = '\\';
    struct TCase {
        const char* Name;
        // ZarRun turns the source into 1251, so the name reaches the compiler in 1251 and has to
        // go back to UTF-8 to match the disk.
        std::string File;  // UTF-8
        const char* Result;
        bool Fails;
    };
    const TCase cases[] = {
        {"slashes", base + "/Папка/Модуль.zar", "5", false},
        {"backslashes", back + "\\Папка\\Модуль.zar", "5", false},
        {"mixed", base + "/Папка\\Модуль.zar", "5", false},
        {"missing", base + "/Папка/Нет.zar", "0", true},
        {"folder", base + "/Папка", "0", true},
    };
    for (const TCase& c : cases) {
        const std::string text = "P: integer; include '" + c.File + "'; begin P := 0; P := A1 end";
        // A1 is left out here: after a failed include it would be unknown and add a second error.
        const std::string quiet = "P: integer; include '" + c.File + "'; begin P := 0 end";
        TZarRun r = ZarRun((c.Fails ? quiet : text).c_str());
        if (c.Fails) {
            // Searched for and not compared whole, because the message also carries a position and
            // more wording around the file name.
            EXPECT_NE(r.Messages.find(AnsiFromUtf8("Не удалось открыть файл \"" + c.File + "\"")),
                      std::string::npos)
                << c.Name << ": " << r.Messages;
        } else {
            EXPECT_EQ(r.Messages, "") << c.Name;
            EXPECT_EQ(ZarText(r.Result), c.Result) << c.Name;
        }
    }
}

}  // namespace
