// Parsers: SQL macro substitution. LookupSQLText edits a working copy of the template in
// place with a cursor; each "[" group is scanned one level deeper. Group nesting is bounded
// (kMaxGroupDepth) because each level is a call; recursive expansion is bounded by
// MacroMaxExpansions and by kMaxRecursiveText, so a value that holds its own macro ends
// with an error instead of looping or growing without end.
#include <deque>
#include <memory>
#include <vector>

#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"
#include "relation/Parsers.h"
#include "relation/ParsersIntern.h"

namespace {

// Expands macros, parameters and optional groups in an SQL template. Scan walks the text from the
// cursor and passes names to the caller's callback through ReadName, Value and Insert. A '$' goes
// to Switch, which decides whether the rest of its level is kept, and a '[' goes to Group, which
// calls Scan one level down and then tidies or formats what came back. They share s_ and i_: a
// step deletes the markup it reads and leaves i_ where scanning goes on.
constexpr Integer kMaxGroupDepth = 256;
constexpr size_t kMaxRecursiveText = size_t(64) << 20;

bool IsNameChar(char c) {
    return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_' || Byte(c) >= 192;
}

bool IsTidy(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';';
}

class TMacroScanner {
public:
    TMacroScanner(const AnsiString& text, char macroChar, const TGetSQLValueProc& proc,
                  TMacroOptions options)
        : s_(text),
          mc_(macroChar),
          proc_(proc),
          options_(options),
          sections_(options.Contains(moSections)),
          skipComment_(options.Contains(moSkipComment)),
          skipString_(options.Contains(moSkipString)),
          recurse_(options.Contains(moRecurse)),
          dupEsc_(options.Contains(moDupEsc)) {}

    AnsiString Run() {
        AnsiString format;
        Scan(0, format, 0);
        return std::move(s_);
    }

private:
    char Cur() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    char Next() const { return i_ + 1 < s_.size() ? s_[i_ + 1] : '\0'; }
    bool IsSpecial(char c) const {
        return c != '\0' &&
               (c == '~' || c == mc_ || (sections_ && (c == '$' || c == '[' || c == ']')) ||
                (dupEsc_ && c == '\\'));
    }
    void Erase(size_t n = 1) { s_.erase(i_, n); }

    AnsiString Value(const AnsiString& name, TSQLParamType type) {
        if (name.empty()) return AnsiString();
        // Without a callback a plain named switch is on, since this text is not empty.
        if (!proc_) return "null";
        return proc_(name, type);
    }

    void Insert(const AnsiString& value, bool rescan) {
        s_.insert(i_, value);
        if (!rescan) {
            // The cursor passes the value, so a '~' or '[' inside it stays plain text.
            i_ += value.size();
            return;
        }
        // The count runs over the whole text and is not reset, so separate macros use it up as
        // well as nested ones. The size is tested once the value is in.
        if (++expansions_ > MacroMaxExpansions || s_.size() > kMaxRecursiveText)
            throw EParsers(
                Format("Рекурсивная подстановка макросов превысила предел (%d подстановок)"_a,
                       {MacroMaxExpansions}),
                "LookupSQLText", nullptr, AnsiString());
    }

    // A bracketed group followed by name characters, or a run of name characters; the name
    // is deleted from the text.
    AnsiString ReadName() {
        size_t start = i_;
        size_t j = i_;
        if (j < s_.size() && s_[j] == '(') {
            Integer depth = 0;
            while (j < s_.size() && s_[j] != '\0') {
                char c = s_[j];
                if (c == '\'' || c == '"') {
                    // Quoted text is passed whole, so the bracket in (a=')') does not end the
                    // group; an unclosed quote takes the rest of the text into the name.
                    size_t close = s_.find(c, j + 1);
                    j = close == AnsiString::npos ? s_.size() : close + 1;
                    continue;
                }
                ++j;
                if (c == '(')
                    ++depth;
                else if (c == ')' && --depth == 0)
                    break;
            }
        }
        while (j < s_.size() && IsNameChar(s_[j])) ++j;
        AnsiString name = s_.substr(start, j - start);
        s_.erase(start, j - start);
        return name;
    }

    bool ExpressionSwitch(const AnsiString& text) {
        // Expression elements keep pointers to these names, and a deque leaves them in place as it
        // grows; a vector could move them.
        std::deque<AnsiString> names;
        struct TContext {
            TMacroScanner* Self;
            std::deque<AnsiString>* Names;
        } ctx{this, &names};
        auto bind = [&ctx](TValRec& v, const AnsiString& ident) {
            if (v.Kind != ivVar) return;
            ctx.Names->push_back(ident);
            v.Data = &ctx.Names->back();
        };
        auto eval = [&ctx](TValRec& v) {
            if (!v.Data) return;
            AnsiString t = ctx.Self->Value(*static_cast<AnsiString*>(v.Data), sptSimple);
            if (v.ValType == vtNull) {
                v.Number = TextEqual(t, "null") ? 1 : 0;
                return;
            }
            // The number is tried on a copy, so the text keeps its own points: with a comma as
            // separator, 1.5 still becomes a number, while 1.5a stays text as written.
            AnsiString local = t;
            for (char& c : local)
                if (c == '.') c = DecimalSeparator;
            double x;
            bool number = TryStrToFloat(local, x);
            v.Number = number ? x : 0;
            v.Text = std::move(t);
            v.ValType = number ? vtNumber : vtChars;
        };
        std::unique_ptr<TExpressionList> list(
            CreateExpressionList(text, TExpBindEvent::OfCallable(bind)));
        return list && list->CalcToBool(TExpEvent::OfCallable(eval));
    }

    // Reads the switch after a "$"; true when it is on.
    bool Switch(Integer level, AnsiString& format) {
        char kind = 0;
        if (Cur() == '!' || Cur() == ':') {
            kind = Cur();
            Erase();
        }
        bool percent = false;
        if (Cur() == '%') {
            percent = true;
            Erase();
        }
        AnsiString name = ReadName();
        AnsiString value;
        if (!name.empty() && name[0] == '(') {
            // The tests below look only at whether value is empty, so a true expression needs some
            // character here.
            if (ExpressionSwitch(name)) value.assign(1, '!');
        } else {
            value = Value(name, sptSection);
        }
        bool on;
        if (kind == '!')
            on = value.empty();
        else if (kind == ':')
            on = lastOff_ == level && (name.empty() || !value.empty());
        else
            on = !value.empty();
        if (on) {
            lastOff_ = -1;
            // An on switch also replaces the level's format, so one without % ends the formatting
            // of the groups after it.
            format = percent ? value : AnsiString();
        } else {
            lastOff_ = level;
        }
        return on;
    }

    void FormatGroup(size_t start, const AnsiString& format) {
        AnsiString content = s_.substr(start, i_ - start);
        std::vector<AnsiString> items;
        size_t pos = 0;
        // At most eight items are taken, and text after an eighth ';' goes when the group is
        // replaced. With the format %s = %s, the content a;b becomes a = b.
        while (items.size() < 8) {
            size_t semi = content.find(';', pos);
            if (semi == AnsiString::npos) {
                items.push_back(content.substr(pos));
                break;
            }
            items.push_back(content.substr(pos, semi - pos));
            pos = semi + 1;
        }
        std::vector<TVarRec> args;
        for (const AnsiString& item : items) args.emplace_back(item);
        AnsiString text = Format(format, TVarRecs(args.data(), args.size()));
        s_.replace(start, i_ - start, text);
        i_ = start + text.size();
    }

    // A "[" group of the level that starts at levelStart; the tidying of an empty group
    // stops there, so an enclosing group's bounds stay where they are.
    void Group(Integer level, const AnsiString& format, size_t levelStart) {
        size_t start = i_;
        Erase();
        char mark = Cur();
        if (mark == '*' || mark == '<' || mark == '>')
            Erase();
        else
            mark = 0;
        // Level 256 is still scanned; a further bracket inside it raises before the call.
        if (level + 1 > kMaxGroupDepth)
            throw EParsers(Format("Группы \"[\" вложены глубже %d уровней"_a, {kMaxGroupDepth}),
                           "LookupSQLText", nullptr, AnsiString());
        AnsiString inner;
        Scan(level + 1, inner, start);
        if (i_ == start) {
            // In the text a, [<$x b], c with x empty, the blank and comma before the group go and
            // a, c is left; i_ steps back with each deletion.
            if (mark == '*' || mark == '<')
                while (start > levelStart && IsTidy(s_[start - 1])) {
                    s_.erase(--start, 1);
                    --i_;
                }
            if (mark == '*' || mark == '>')
                while (i_ < s_.size() && IsTidy(s_[i_])) Erase();
        } else if (!format.empty()) {
            FormatGroup(start, format);
        }
    }

    // Returns past the closing ']' of its level or at the end of the text, with i_ just after what
    // the level produced. format belongs to this level and applies to the groups directly inside
    // it.
    void Scan(Integer level, AnsiString& format, size_t levelStart) {
        while (Byte(Cur()) >= 1 && Byte(Cur()) <= 32) Erase();
        char quote = 0;
        bool comment = false;
        bool removing = false;
        Integer depth = 0;
        while (Cur() != '\0') {
            char c = Cur();
            if (quote) {
                if (c == quote) quote = 0;
                removing ? Erase() : void(++i_);
                continue;
            }
            if (comment) {
                size_t n = c == '*' && Next() == '/' ? 2 : 1;
                if (n == 2) comment = false;
                removing ? Erase(n) : void(i_ += n);
                continue;
            }
            if (skipComment_ && c == '/' && Next() == '*') {
                comment = true;
                removing ? Erase(2) : void(i_ += 2);
                continue;
            }
            if (skipString_ && (c == '\'' || c == '"')) {
                quote = c;
                removing ? Erase() : void(++i_);
                continue;
            }
            // Skipped strings and comments were dealt with above, so a bracket inside one does not
            // count here. Names in removed text do not reach the callback.
            if (removing) {
                if (c == '[')
                    ++depth;
                else if (c == ']')
                    --depth;
                Erase();
                if (depth == 0) return;
                continue;
            }
            if (c == '\\') {
                // With dupEsc_ set, \\~ leaves one backslash and the '~' starts a parameter;
                // without it the first backslash stays and \~ gives a plain '~'.
                if (IsSpecial(Next())) Erase();
                ++i_;
                continue;
            }
            if (sections_ && c == '$') {
                Erase();
                if (!Switch(level, format)) {
                    removing = true;
                    // The group's own '[' counts as 1, so its ']' brings the depth to 0. At level
                    // 0 no bracket is open, and removal can run to the end of the text.
                    depth = 1;
                }
                continue;
            }
            if (sections_ && c == '[') {
                Group(level, format, levelStart);
                continue;
            }
            if (sections_ && c == ']') {
                Erase();
                return;
            }
            if (c == '~') {
                Erase();
                AnsiString name = ReadName();
                Insert(Value(name, sptParam), false);
                continue;
            }
            if (c == mc_) {
                Erase();
                if (Cur() == '#') {
                    AnsiString codes;
                    while (Cur() == '#' && Next() >= '0' && Next() <= '9') {
                        Erase();
                        unsigned code = 0;
                        while (Cur() >= '0' && Cur() <= '9') {
                            // Taking the remainder at each digit keeps long codes from
                            // overflowing: 300 gives 44. The characters are not rescanned, so code
                            // 91 puts in a plain '['.
                            code = (code * 10 + unsigned(Cur() - '0')) % 256;
                            Erase();
                        }
                        codes += char(code);
                    }
                    Insert(codes, false);
                } else {
                    AnsiString name = ReadName();
                    Insert(Value(name, sptSimple), recurse_);
                }
                continue;
            }
            ++i_;
        }
    }

    AnsiString s_;
    size_t i_ = 0;
    char mc_;
    TGetSQLValueProc proc_;
    TMacroOptions options_;
    bool sections_, skipComment_, skipString_, recurse_, dupEsc_;
    Integer lastOff_ = -1;
    Integer expansions_ = 0;
};

}  // namespace

// The scanner edits its own copy, so the caller's string stays as it was. Proc may be empty: Value
// then gives null for a name.
AnsiString LookupSQLText(const AnsiString& Text, char MacroChar, const TGetSQLValueProc& Proc,
                         TMacroOptions Options) {
    if (Text.empty()) return AnsiString();
    return TMacroScanner(Text, MacroChar, Proc, Options).Run();
}
