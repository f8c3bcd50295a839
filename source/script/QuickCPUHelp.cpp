// QuickCPU: help texts, prompts and completion lists over the declared object model.
#include <cstdint>
#include <map>
#include <set>

#include "platform/rtl/Format.h"
#include "platform/rtl/StrBasics.h"
#include "script/QuickCPU.h"
#include "script/ZARCommon.h"

namespace {

// ---- the help table of the standard procedures --------------------------------------------
// What an editor shows for each standard procedure: the parameter names (optional ones in
// brackets) with their type ids, and the result type. It is help text only; the compiler
// binds the procedures by their own signatures.

struct THelpParam {
    const char* Name;
    Integer Type;
};

// One row of the help table. Only the first Count slots of Params are filled; the rest are
// zero-initialised with a null Name, so readers must stop at Count.
struct THelpEntry {
    bool Known;  // false: the procedure shows no parameters and no result
    Integer Count;
    THelpParam Params[4];
    Integer Result;
};

// The row index is the standard procedure's number, the same index that picks its name from the
// vocabulary's StdProcs, so rows can't be reordered or skipped. A row left out at the end would be
// zero-filled and read as Known = false.
const THelpEntry kHelp[ZARStdProcCount] = {
    /*  0 */ {true, 3, {{"Подстрока"_z, 3}, {"Стр"_z, 3}, {"[От]"_z, 1}}, 1},
    /*  1 */ {true, 1, {{"Стр"_z, 3}}, 1},
    /*  2 */ {true, 1, {{"Стр"_z, 3}}, 3},
    /*  3 */ {true, 3, {{"Стр"_z, 3}, {"[Заголовок]"_z, 3}, {"[Флаги]"_z, 1}}, 0},
    /*  4 */ {true, 1, {{"Значение"_z, 1}}, 3},
    /*  5 */ {true, 2, {{"Значение"_z, 3}, {"[ПоУмолчанию]"_z, 1}}, 1},
    /*  6 */ {true, 3, {{"Стр"_z, 3}, {"Позиция"_z, 1}, {"[Количество]"_z, 1}}, 3},
    /*  7 */ {true, 1, {{"Значение"_z, 2}}, 3},
    /*  8 */ {true, 2, {{"Значение"_z, 3}, {"[ПоУмолчанию]"_z, 2}}, 2},
    /*  9 */ {true, 3, {{"Год"_z, 1}, {"Месяц"_z, 1}, {"День"_z, 1}}, 2},
    /* 10 */ {true, 4, {{"Дата"_z, 2}, {"Год"_z, 1}, {"[Месяц]"_z, 1}, {"[День]"_z, 1}}, 0},
    /* 11 */ {true, 3, {{"Часы"_z, 1}, {"Минуты"_z, 1}, {"Секунды"_z, 1}}, 2},
    /* 12 */ {true, 4, {{"Время"_z, 2}, {"Часы"_z, 1}, {"Минуты"_z, 1}, {"Секунды"_z, 1}}, 0},
    /* 13 */ {true, 0, {}, 2},
    /* 14 */ {true, 1, {{"Дата"_z, 2}}, 3},
    /* 15 */ {true, 1, {{"Стр"_z, 3}}, 2},
    /* 16 */ {true, 1, {{"Время"_z, 2}}, 3},
    /* 17 */ {true, 1, {{"Стр"_z, 3}}, 2},
    /* 18 */ {true, 1, {{"Значение"_z, 2}}, 1},
    /* 19 */ {false, 0, {}, 0},
    /* 20 */ {true, 2, {{"Идентификатор"_z, 3}, {"[Компьютер]"_z, 3}}, 5},
    /* 21 */ {true, 1, {{"Объект"_z, 5}}, 0},
    /* 22 */ {true, 2, {{"Формат"_z, 3}, {"Значение"_z, 2}}, 3},
    /* 23 */ {true, 2, {{"Формат"_z, 3}, {"Значение"_z, 2}}, 3},
    /* 24 */ {true, 0, {}, 3},
    /* 25 */ {true, 1, {{"Стр"_z, 3}}, 3},
    /* 26 */ {true, 3, {{"Значение1"_z, 0}, {"Значение2"_z, 0}, {"[Флаги]"_z, 1}}, 1},
    /* 27 */ {true, 0, {}, 1},
    /* 28 */ {true, 1, {{"Значение"_z, 2}}, 1},
    /* 29 */ {true, 2, {{"Значение"_z, 0}, {"[ПоУмолчанию]"_z, 1}}, 1},
    /* 30 */ {true, 2, {{"Значение"_z, 0}, {"[ПоУмолчанию]"_z, 2}}, 2},
};

// Type ids ride in a string list's object slots.
TObject* TypeObject(Integer type) {
    // The number itself becomes the pointer value, so such an object must never be dereferenced or
    // freed, and the list holding it must not own its objects.
    return reinterpret_cast<TObject*>(intptr_t(type));
}
// Undoes TypeObject; going through intptr_t first keeps the conversion valid where pointers are
// wider than Integer.
Integer ObjectType(TObject* object) {
    return Integer(reinterpret_cast<intptr_t>(object));
}

// The parameter list text: a name whose type equals the next one's is followed by ", ";
// otherwise the type follows (": type", "; " before the next name) or, with pfNames, only
// ", " before the next name.
template <typename NameAt, typename TypeAt, typename TypeName>
AnsiString FormatParams(Integer count, NameAt nameAt, TypeAt typeAt, TypeName typeName,
                        TABLHelpFmts fmt) {
    // Row 0 of the table, with types 3, 3 and 1, gives "Подстрока, Стр: string; [От]: integer" in
    // a vocabulary with those type words: the first name shares the type written after the second.
    // With pfNames the same row gives "Подстрока, Стр, [От]".
    AnsiString s;
    for (Integer i = 0; i < count; ++i) {
        s += nameAt(i);
        const bool last = i + 1 == count;
        // The test for the last item must come first, because typeAt(i + 1) would read past the
        // end of the list.
        if (!last && typeAt(i) == typeAt(i + 1)) {
            s += ", ";
        } else if (!fmt.Contains(pfNames)) {
            s += ": " + typeName(typeAt(i));
            if (!last) s += "; ";
        } else if (!last) {
            s += ", ";
        }
    }
    // An empty list stays empty even with pfBrace, so a member without parameters is shown without
    // "()".
    if (fmt.Contains(pfBrace) && !s.empty()) s = "(" + s + ")";
    return s;
}

// A comment of the help text: every line break that more text follows gets five spaces
// after it, so the continuation lines stand under the comment's first line.
AnsiString IndentComment(const AnsiString& comment) {
    AnsiString s;
    const size_t n = comment.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = comment[i];
        s += c;
        bool lineBreak = false;
        if (c == '\r') {
            // CR LF is taken as one break. Otherwise the LF would count as a second break and the
            // indent would be put between the two characters.
            if (i + 1 < n && comment[i + 1] == '\n') s += comment[++i];
            lineBreak = true;
        } else if (c == '\n') {
            lineBreak = true;
        }
        if (lineBreak && i + 1 < n) s += "     ";
    }
    return s;
}

bool IsBlankKey(const AnsiString& key) {
    // The one-character string is built explicitly because a literal "\0" would compare as an
    // empty string.
    return key.empty() || key == " " || key == AnsiString(1, '\0');
}

}  // namespace

AnsiString TQuickCPU::StdProcIdent(Integer I) const {
    const TABLTokens* tokens = GetZARTokens();
    // The empty result for an index past the end is also what stops the loop in ListStdProcs.
    if (!tokens || I < 0 || I >= ZARStdProcCount) return AnsiString();
    return tokens->StdProcs[I];
}

bool TQuickCPU::StdProcParams(Integer I, TStrings* Strings, Integer& ResultType) const {
    // The list is emptied before the index is checked, so a caller that ignores a False result
    // doesn't see the parameters of an earlier call.
    if (Strings) Strings->Clear();
    ResultType = 0;
    // The range checks come before the table is read; kHelp[I] with an index outside it would be
    // undefined.
    if (I < 0 || I >= ZARStdProcCount || !kHelp[I].Known) return false;
    const THelpEntry& e = kHelp[I];
    if (Strings)
        for (Integer i = 0; i < e.Count; ++i)
            Strings->AddObject(e.Params[i].Name, TypeObject(e.Params[i].Type));
    ResultType = e.Result;
    return true;
}

// Works for procedures without a help row too: StdProcParams then leaves the list empty and the
// result 0, and the prompt is the bare name. Row 13, without parameters and with result 2, gives
// the name, ": " and the word for type 2.
AnsiString TQuickCPU::StdProcPrompt(Integer I) const {
    AnsiString s = StdProcIdent(I);
    if (s.empty()) return s;
    TStringList params;
    Integer result = 0;
    StdProcParams(I, &params, result);
    if (params.Count() > 0) s += FmtParams(&params, {pfBrace});
    if (result != 0) s += ": " + GetTypeIdent(result);
    return s;
}

void TQuickCPU::ListStdProcs(TStrings* Strings) const {
    for (Integer i = 0;; ++i) {
        AnsiString prompt = StdProcPrompt(i);
        // Ends at the first procedure without a name, at the latest at index ZARStdProcCount, and
        // at once when there is no vocabulary.
        if (prompt.empty()) break;
        Strings->Add(prompt);
    }
}

void TQuickCPU::ListTypes(TStrings* Strings) const {
    for (Integer u = Units()->Count(); u-- > 0;) {
        const TABLUnitDef* unit = Units()->Get(u);
        // Default types have an empty name and are skipped, since a script can't write them as a
        // type.
        for (Integer i = 0; i < unit->Count(); ++i)
            if (!unit->Get(i)->Name.empty()) Strings->Add(unit->Get(i)->Name);
        for (Integer i = 0; i < unit->Aliases.Count(); ++i)
            Strings->Add(unit->Aliases.Get(i)->Name);
    }
    if (const TABLTokens* tokens = GetZARTokens())
        for (Integer i = 0; i < ZARTypeNameCount; ++i) Strings->Add(tokens->TypeNames[i]);
}

// The objects put in the list are pointers to members owned by the component. They are valid only
// until the declarations are cleared, which every compile with Remap does through DoRemap, so a
// list must not be used after the next one.
void TQuickCPU::ListTypeMembers(Integer T, TStrings* Strings, TABLHelpFmts Fmt) const {
    auto addMembers = [&](const TABLTypeDef& type, TABLHelpFmts fmt) {
        for (Integer i = 0; i < type.Count(); ++i) {
            TABLMemberDef* m = type.Get(i);
            AnsiString line = m->Name;
            if (!fmt.Contains(pfNames))
                line += FmtParams(m->Params, {pfBrace}) + FmtResult(m->Type, m->Flags);
            Strings->AddObject(line, reinterpret_cast<TObject*>(m));
        }
    };
    // A type and its base types in turn; a chain that comes back to a type it passed ends.
    auto addChain = [&](Integer type, TABLHelpFmts fmt) {
        // The ids already visited, per chain; a type whose base leads back to itself would
        // otherwise loop forever.
        std::set<Integer> seen;
        Integer t = TransType(type);
        for (;;) {
            const TABLTypeDef* def = Units()->FindType(t);
            if (!def || !seen.insert(t).second) break;
            addMembers(*def, fmt);
            // Bases up to 7 are script types or the with context, not declared host types, so the
            // chain ends there.
            if (def->Base <= 7) break;
            // The type's own members come before those of its base. Names are not compared, so a
            // member declared in both is listed twice.
            t = def->Base;
        }
    };
    if (T == -1) {
        for (Integer u = Units()->Count(); u-- > 0;)
            if (const TABLTypeDef* def = Units()->Get(u)->DefaultType()) addMembers(*def, Fmt);
    } else if (T == 7) {
        const std::vector<Integer>& with = Compiler()->WithTypes;
        // The last with entry is listed first. An entry of 7 is the with context itself and has no
        // members of its own. The empty format gives these lines parameters and result types
        // whatever Fmt says.
        for (size_t w = with.size(); w-- > 0;)
            if (with[w] != 7) addChain(with[w], {});
    } else {
        addChain(T, Fmt);
        // Type 0 is where the standard procedures live at run time, so they are listed with module
        // 0's globals. GenerateDropDown relies on this and adds them itself only for -1.
        if (T == 0) ListStdProcs(Strings);
    }
}

void TQuickCPU::ListConsts(TStrings* Strings) const {
    for (Integer u = Units()->Count(); u-- > 0;) {
        const TABLUnitDef* unit = Units()->Get(u);
        for (Integer i = 0; i < unit->ConstNames.Count(); ++i)
            Strings->Add(unit->ConstNames.Get(i)->Name);
    }
}

void TQuickCPU::ListLocals(TStrings* Strings, const AnsiString& Key) const {
    TABLCompiler* c = Compiler();
    const Integer scope = c->CurrentScope();
    // Constants are offered only once a real key was typed; for a blank key the list holds just
    // variables and functions.
    const bool constants = !IsBlankKey(Key);
    for (Integer i = 0; i < c->Symbols().ItemCount(); ++i) {
        const TABLVarRec* r = c->Symbols().Item(i);
        // Scope 0 is kept along with the scope current when the compile ended; symbols of other
        // scopes are left out.
        if (r->Scope != 0 && r->Scope != scope) continue;
        if (r->Kind == idConst) {
            if (constants) Strings->Add(r->Name);
        } else {
            Strings->Add(r->Name + ": " + GetTypeIdent(ZarTypeNumber(r->Type)));
        }
    }
    for (const TZarFuncRow& f : c->Functions().Funcs()) Strings->Add(f.Name);
}

AnsiString TQuickCPU::FmtParams(const std::vector<TABLParamDef>& Params, TABLHelpFmts Fmt) const {
    return FormatParams(
        Integer(Params.size()), [&](Integer i) { return Params[size_t(i)].Name; },
        [&](Integer i) { return Params[size_t(i)].Type; },
        [this](Integer t) { return GetTypeIdent(t); }, Fmt);
}

AnsiString TQuickCPU::FmtParams(const TStrings* Params, TABLHelpFmts Fmt) const {
    return FormatParams(
        Params->Count(), [&](Integer i) { return Params->Strings(i); },
        [&](Integer i) { return ObjectType(Params->Objects(i)); },
        [this](Integer t) { return GetTypeIdent(t); }, Fmt);
}

AnsiString TQuickCPU::FmtResult(Integer Type, Integer Flags) const {
    const AnsiString name = Type == 0 ? AnsiString() : GetTypeIdent(Type);
    // Writable is tested first, so an assignable result shows ":= " in place of ": ". Type 3 gives
    // ":= string" with flag 0x10000 and ": string" without it.
    if (Flags & lnkWritable) return ":= " + name;
    return name.empty() ? name : ": " + name;
}

bool TQuickCPU::GenerateHelp(const AnsiString& Text) {
    AnsiString text = Text;
    // Blank text is replaced by code the compiler builds from empty parts, so that there is
    // something to compile and the after-compile hook can run.
    if (Trim(text).empty()) text = Compiler()->BuildCode(AnsiString(), AnsiString(), false);
    HelpGenerated = false;
    // The host's own handler is set aside for this compile and put back below; it is not called
    // while the help is generated.
    TNotifyEvent saved = Compiler()->OnAfterCompile;
    Compiler()->OnAfterCompile = [this](TObject* Sender) { TextCompiled(Sender); };
    // Must be set before CompileText: its Remap makes the host declare everything again, and
    // AddComment stores comments only in this mode.
    HelpMode = true;
    try {
        CompileText(text, true);
    } catch (...) {
        // The help text is written from the declarations; errors in the text do not matter.
    }
    // Reached after success and failure alike because the catch above swallows everything; without
    // it the component would stay in help mode with the hook still installed.
    HelpMode = false;
    Compiler()->OnAfterCompile = saved;
    return HelpGenerated;
}

Integer TQuickCPU::GenerateDropDown(const AnsiString& Text, const AnsiString& Key,
                                    TStrings* Strings) {
    Strings->Clear();
    if (Key == ":") {
        // The result is ignored: the compile is run for its remap, so that the types listed are
        // the host's current ones.
        CompileTest(Text, true);
        ListTypes(Strings);
        if (auto* list = dynamic_cast<TStringList*>(Strings)) list->Sort();
        return -1;
    }
    Integer result = -1;
    // True means the compile failed exactly at the end of the text, as with "Obj." while the user
    // is typing. Only then does BindObjectType describe what stands before the dot; for other keys
    // or results the general list is given.
    const bool atEnd = CompileTest(Text, true);
    if (Key == "." && atEnd) result = Compiler()->BindObjectType;
    // The members of type 0 (module 0's globals) come with the standard procedures already.
    if (result == -1) ListStdProcs(Strings);
    ListTypeMembers(result, Strings, {});
    if (result == -1) ListLocals(Strings, Key);
    return result;
}

AnsiString TQuickCPU::GenerateParamsHint(const AnsiString& Text) {
    if (!CompileTest(Text, true)) return AnsiString();
    // The last binding of the failed compile names the member being called: its holder type and,
    // as address, its member id. A call to something that isn't a declared member finds nothing
    // and gives an empty hint.
    const TABLMemberDef* m = FindMember(Compiler()->BindObjectType, Compiler()->BindAddress);
    return m ? FmtParams(m->Params, {}) : AnsiString();
}

void TQuickCPU::OutHelpText(const AnsiString& Text) {
    if (OnHelpTextOut) OnHelpTextOut(this, Text);
}

void TQuickCPU::TextCompiled(TObject* Sender) {
    if (Sender != Compiler()) return;
    // A refusal returns before HelpGenerated is set, so GenerateHelp reports False.
    if (OnHelpGeneration && !OnHelpGeneration(this)) return;
    const TABLTokens* tokens = GetZARTokens();
    const AnsiString objectWord = tokens ? tokens->TypeNames[atObject] : AnsiString();
    for (Integer u = 0; u < Units()->Count(); ++u) {
        const TABLUnitDef* unit = Units()->Get(u);
        if (!unit->Help) continue;
        OutHelpText(unit->Name);
        // Underlines the module name with one dash for each of its bytes.
        OutHelpText(AnsiString(unit->Name.size(), '-'));
        OutHelpText(AnsiString());

        OutHelpText("Константы"_a);
        OutHelpText("---------");
        for (Integer i = 0; i < unit->ConstNames.Count(); ++i) {
            const TABLConstRef* c = unit->ConstNames.Get(i);
            // A name entry holds only a position; the value is looked up with it in the module's
            // separate constant list.
            OutHelpText("  " + c->Name + " = " + VarWatch(unit->Consts.GetVar(c->Position), '"'));
        }
        OutHelpText(AnsiString());

        OutHelpText("Функции и объекты"_a);
        OutHelpText("-----------------");
        // Standard procedures belong to module 0 and are printed there only. One without a help
        // row still gets a line, its name and ";".
        if (unit->Id == 0)
            for (Integer i = 0; i < ZARStdProcCount; ++i)
                OutHelpText("  " + StdProcPrompt(i) + ";");
        OutHelpText(AnsiString());

        for (Integer t = 0; t < unit->Count(); ++t) {
            const TABLTypeDef* type = unit->Get(t);
            // A module's default type holds its globals and gets no header of its own.
            AnsiString header;
            if (type->Id != 0 && !type->Name.empty()) {
                header = objectWord + " " + type->Name;
                // The base is shown only when it is a declared host type that can be found; type T
                // over B gives "T(B);" after the object word, otherwise just "T;".
                if (type->Base > 7)
                    if (const TABLTypeDef* base = Units()->FindType(type->Base))
                        header += "(" + base->Name + ")";
                header += ";";
                for (Integer a = 0; a < unit->Aliases.Count(); ++a) {
                    const TABLConstRef* alias = unit->Aliases.Get(a);
                    // For an alias, Position holds the full id of the type it names. Each match is
                    // appended to the header built so far, so several aliases follow one another.
                    if (alias->Position == type->Id)
                        header = ::Format("%s синоним %s;"_a, {header, alias->Name});
                }
            }
            OutHelpText(header);

            // Members of one id are one entry: the first by name carries the others as
            // synonyms.
            std::vector<AnsiString> lines;
            // Maps a member id to an index in lines, not to a pointer, because push_back may move
            // the strings. The index is also not the member's number, as comments take lines of
            // their own.
            std::map<Integer, size_t> lineOfId;
            for (Integer i = 0; i < type->Count(); ++i) {
                const TABLMemberDef* m = type->Get(i);
                auto first = lineOfId.find(m->Value);
                if (first != lineOfId.end()) {
                    AnsiString& line = lines[first->second];
                    line = ::Format("%s синоним %s%s;"_a,
                                    {line, m->Name, FmtParams(m->Params, {pfNames, pfBrace})});
                    // A synonym adds only its name and parameter names to the first entry's line;
                    // its own comment and result type are not printed.
                    continue;
                }
                if (!m->Comment.empty())
                    lines.push_back("  /* " + IndentComment(m->Comment) + " */");
                AnsiString line = "  " + m->Name + FmtParams(m->Params, {pfBrace}) +
                                  FmtResult(m->Type, m->Flags) + ";";
                // -1 means the type has no default member. The mark follows the line's closing
                // ";", so later synonyms are appended after it.
                if (type->DefaultProp != -1 && m->Value == type->DefaultProp)
                    line += " поумолчанию;"_a;
                // Taken just before push_back, the size is the index the line is about to get; any
                // comment line is already in place above it.
                lineOfId[m->Value] = lines.size();
                lines.push_back(line);
            }
            AnsiString block;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i > 0) block += "\r\n";
                block += lines[i];
            }
            // A type's members go out as one text with CR LF between lines and none at the end; a
            // type without members gives an empty text.
            OutHelpText(block);
        }
        OutHelpText(AnsiString());
    }
    // Set only when every module has been written; an exception from a host handler on the way
    // leaves it False.
    HelpGenerated = true;
}
