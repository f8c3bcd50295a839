// Compiles a program (UTF-8 source, converted to 1251) and runs it on a processor.
#pragma once

#include <locale>
#include <sstream>
#include <string>

#include "platform/classes/Streams.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "script/ZARProcs.h"
#include "script/ZARTools.h"

struct TZarRun {
    // Every message as "E|W|H:text@start-end", joined by " | ".
    AnsiString Messages;
    Variant Result;       // the program result, read at the end of the run
    AnsiString RunError;  // the message of an error the run raised
    std::vector<AnsiString> Listing;
    bool Linked = false;
};

inline AnsiString ZarMessagesOf(const std::vector<std::pair<TCompileMessageKind, AnsiString>>& m) {
    AnsiString r;
    for (const auto& [k, t] : m) {
        if (!r.empty()) r += " | ";
        r += "EWH"[k];
        r += ":" + t;
    }
    return r;
}

// A value as text, numbers with a "." whatever the locale.
inline AnsiString ZarText(const Variant& v) {
    if (v.VType() != varDouble) return VarToStr(v);
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v.AsDouble();
    return s.str();
}

// language: "Eng" or "Rus" put in front of the text (nil: nothing).
inline TZarRun ZarRun(const char* utf8, const char* language = "Eng", bool run = true,
                      const std::function<void(TABLCompiler&)>& setup = nullptr) {
    TZarRun out;
    TABLCompiler c(nullptr);
    AnsiString prefix = language ? AnsiString("language ") + language + ";" : AnsiString();
    const Integer shift = Integer(prefix.size());
    c.OnCompileMessage = [&](TObject*, TCompileMessageKind k, const AnsiString& m,
                             const TLexeme& l) {
        if (!out.Messages.empty()) out.Messages += " | ";
        out.Messages += "EWH"[k];
        out.Messages +=
            ":" + m + "@" + IntToStr(l.StartPos - shift) + "-" + IntToStr(l.EndPos - shift);
    };
    if (setup) setup(c);
    c.CompileText(prefix + AnsiFromUtf8(utf8));
    for (Integer i = 0; i < c.Listing()->Count(); ++i)
        out.Listing.push_back(c.Listing()->Strings(i));
    out.Linked = c.Code()->Size() > 0;
    if (!run || !out.Linked) return out;
    TProcessor p(nullptr);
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
