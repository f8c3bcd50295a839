// zvSys edit masks, person names and macro substitution in texts.
#include <vector>

#include "core/zvSysText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

namespace {

// Plain char may be signed, so a letter above 127 would compare as negative; the cast keeps it
// above blanks and control characters.
inline unsigned char U(char c) {
    return static_cast<unsigned char>(c);
}

// MaskLength, MaskPower and MaskOfChar all decide by this set, so a character added here changes
// all three together.
bool IsPlaceholder(char c) {
    switch (c) {
        case '#':
        case '0':
        case '9':
        case 'A':
        case 'C':
        case 'L':
        case 'a':
        case 'c':
        case 'l':
            return true;
        default:
            return false;
    }
}

// Must stay a subset of IsPlaceholder, because MaskPower drops whatever IsPlaceholder refuses
// before it asks here.
bool IsDigitPlaceholder(char c) {
    return c == '#' || c == '0' || c == '9';
}
bool IsModifier(char c) {
    return c == '!' || c == '<' || c == '>';
}

// Calls f(c, escaped) for every character of the mask part before the first ';', escape
// backslashes left out.
template <typename F>
void WalkMask(const AnsiString& mask, F f) {
    for (size_t i = 0; i < mask.size() && mask[i] != ';'; ++i) {
        // Stepping over the backslash here also keeps an escaped ';' from ending the walk, since
        // the loop condition never sees it. A backslash that is the last character has nothing to
        // escape and is passed on as an ordinary one.
        if (mask[i] == '\\' && i + 1 < mask.size())
            f(mask[++i], true);
        else
            f(mask[i], false);
    }
}

}  // namespace

// ---- Edit masks

Integer MaskLength(const AnsiString& mask) {
    Integer n = 0;
    WalkMask(mask, [&](char c, bool escaped) {
        if (!escaped && IsPlaceholder(c)) ++n;
    });
    return n;
}

// Counts the digit placeholders, but a single placeholder of another kind makes the result 0:
// "##0.00" gives 5, "00L" gives 0.
Integer MaskPower(const AnsiString& mask) {
    Integer digits = 0;
    bool other = false;
    WalkMask(mask, [&](char c, bool escaped) {
        if (escaped || !IsPlaceholder(c)) return;
        if (IsDigitPlaceholder(c))
            ++digits;
        else
            other = true;
    });
    return other ? 0 : digits;
}

// Builds the blank form of the mask: with '_', "!(999) 00-00" becomes "(___) __-__". An escaped
// character is copied even when it looks like a placeholder or a modifier.
AnsiString MaskOfChar(const AnsiString& mask, char ch) {
    AnsiString r;
    WalkMask(mask, [&](char c, bool escaped) {
        if (escaped)
            r += c;
        else if (IsPlaceholder(c))
            r += ch;
        else if (!IsModifier(c))
            r += c;
    });
    return r;
}

AnsiString AdjustMaskValue(const AnsiString& value, const AnsiString& mask,
                           const AnsiString& fill) {
    size_t len = size_t(MaskLength(mask));
    char pad = fill.empty() ? ' ' : fill[0];
    bool right = fill.size() >= 2 && fill[1] == '!';
    // An overlong value loses characters on the side away from its alignment. With mask "0000" and
    // fill "0!", "12345" gives "2345" and "42" gives "0042". Returning here also keeps the
    // unsigned subtraction below from wrapping.
    if (value.size() >= len) return right ? value.substr(value.size() - len) : value.substr(0, len);
    AnsiString padding(len - value.size(), pad);
    return right ? padding + value : value + padding;
}

// ---- Person names

AnsiString LastNameOf(const AnsiString& fullName, AnsiString& initials) {
    // Cleared before fullName is read, so the two arguments must not be the same string.
    initials.clear();
    size_t firstDot = fullName.find('.');
    AnsiString surname;
    if (firstDot != AnsiString::npos) {
        size_t dotPos = firstDot + 1;  // 1-based
        // The place of the first dot tells the order of the parts. In "Иванов И.И." it is
        // character 9 of 11, past the half, so the cut falls at 7, just before the first initial;
        // in "И.И. Иванов" it is character 2.
        if (dotPos > fullName.size() / 2) {
            // "Иванов И.И.": the surname ends two characters before the dot.
            size_t cut = dotPos >= 2 ? dotPos - 2 : 0;
            surname = Trim(fullName.substr(0, cut));
            initials = Trim(fullName.substr(cut));
        } else {
            // "И.И. Иванов": the surname follows the last dot.
            size_t lastDot = fullName.rfind('.');
            surname = Trim(fullName.substr(lastDot + 1));
            initials = fullName.substr(0, lastDot + 1);
        }
    }
    // Reached with no dot, or when the split leaves no surname, as for "И.И."; the whole text is
    // then the surname.
    if (surname.empty()) {
        surname = fullName;
        initials.clear();
    }
    return surname;
}

// An empty first name gives no initials (rather than a lone "."), and a missing part
// leaves no stray blank.
AnsiString MakeFIO(const AnsiString& surname, const AnsiString& firstName,
                   const AnsiString& middleName, bool initialsFirst) {
    AnsiString initials = Trim(firstName);
    // Initials already written with dots are kept whole and middleName is ignored; otherwise
    // "Иван" and "Петрович" give "И.П.".
    if (!initials.empty() && initials.find('.') == AnsiString::npos) {
        AnsiString middle = Trim(middleName);
        initials = initials.substr(0, 1) + ".";
        if (!middle.empty()) initials += middle.substr(0, 1) + ".";
    }
    initials = AnsiUpperCase(initials);
    if (surname.empty()) return initials;
    if (initials.empty()) return surname;
    return initialsFirst ? initials + " " + surname : surname + " " + initials;
}

// ---- Passwords

Integer PassRate(const AnsiString& password, AnsiString& messages, const AnsiString& rules) {
    // Starting weight at 1 keeps the division valid and gives 100 when there are no rules. A
    // length rule weighs 2 and a set rule 1: with one of each the weight is 4, so a password that
    // is only too short scores (4 - 2) * 100 / 4 = 50.
    Integer weight = 1, score = 0;
    std::vector<TCharSet> required;
    TStringDynArray lines;
    Integer pos = 0;
    while (pos <= Length(rules)) {
        AnsiString item = Trim(UnDelim(rules, pos, ','));
        if (item.empty()) continue;
        if (TextStarting(item, "Min:")) {
            required.push_back(Str2CharSet(item.substr(4), 1));
            weight += 1;
            continue;
        }
        Integer minLength = StrToIntDef(item, -1);
        weight += 2;
        if (Length(password) < minLength) {
            lines.push_back(Format("Минимальная длина пароля: %d символов"_a, {minLength}));
            score -= 2;
        }
    }
    // Sets are tested after the whole list is read, so length messages come first whatever the
    // order of the rules.
    for (const TCharSet& set : required) {
        if (CharsPos(set, password, 1) == 0) {
            lines.push_back("Пароль должен содержать символы из множества: "_a +
                            CharSet2Str(set, 1));
            score -= 1;
        }
    }
    messages.clear();
    for (const AnsiString& line : lines) AddDelim(messages, line, "\r\n");
    return Integer(Round(Extended(weight + score) * 100 / weight));
}

bool PassIsGood(const AnsiString& password, AnsiString& messages, const AnsiString& rules) {
    return PassRate(password, messages, rules) == 100;
}

// ---- Macro substitution

namespace {

// Edits a copy in place from left to right; everything before i is finished text. An opening
// character at the very end has no name after it and stays.
template <typename Resolve>
AnsiString LookupWith(const AnsiString& text, char open, char close, Resolve resolve) {
    AnsiString r = text;
    size_t i = 0;
    while (i + 1 < r.size()) {
        if (r[i] != open) {
            ++i;
            continue;
        }
        // One of the pair is removed and the other stepped over, so "{{a}" becomes "{a}" and is
        // not taken for a macro.
        if (r[i + 1] == open) {
            r.erase(i, 1);
            ++i;
            continue;
        }
        size_t end;  // one past the macro
        AnsiString name;
        if (close != '\0') {
            size_t j = r.find(close, i + 1);
            // Without a closing character the rest of the text stays exactly as it is, doubled
            // openings included.
            if (j == AnsiString::npos) break;
            name = r.substr(i + 1, j - i - 1);
            end = j + 1;
        } else {
            // These pointers look into r and die when it is changed, so the end is turned into an
            // index before the replacement.
            const char* start = r.c_str() + i + 1;
            const char* p = start;
            if (*p == '"') {
                name = ExtractQStr(p, '"');
            } else if (*p == '(') {
                name = ExtractExpr(p, TCharSet());
            } else {
                while (U(*p) > 32) ++p;
                name.assign(start, size_t(p - start));
            }
            end = size_t(p - r.c_str());
        }
        AnsiString value = resolve(name);
        r.replace(i, end - i, value);
        // Skips the inserted value, so macro characters inside it are not expanded again and a
        // value naming its own macro cannot loop forever.
        i += value.size();
    }
    return r;
}

}  // namespace

AnsiString LookupText(const AnsiString& text, char open, char close,
                      const TLookupValueFunc& resolver) {
    if (!resolver) return text;
    return LookupWith(text, open, close, resolver);
}

AnsiString LookupText(const AnsiString& text, char open, char close,
                      AnsiString (*func)(void* data, const AnsiString& name), void* data) {
    if (!func) return text;
    // The lambda carries data along to every call, so both overloads share one scanner.
    return LookupWith(text, open, close, [&](const AnsiString& name) { return func(data, name); });
}
