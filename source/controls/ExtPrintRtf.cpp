// ExtPrint: rich-text run lists, their RTF writer and reader, and the rich-text builder.
//
// The RTF written (one line; the reader takes the same subset back):
//   {\rtf1\ansi\deff0{\fonttbl{\f0\fnil \fcharset204 Face;}...}{\colortbl\red0\green0\blue0;...}
//   \deflang1033\pard\plain <body>\par }
// The body switches fonts with \fN\fsH (H half points) and \b \i \ul \strike, colours with
// \cfN, marks placeholders with "^" and line breaks with \par. The characters \ { } and ^
// are written as the control symbols \\ \{ \} \^, so that every text reads back as written.
#include <algorithm>
#include <map>
#include <memory>

#include "controls/ExtPrint.h"
#include "platform/rtl/Numbers.h"

// ---- Run lists ----

TRichInfo* AddRichItem(TRichInfo* Prev, TRichToken Token, intptr_t Value, Integer Count) {
    auto* r = new TRichInfo;
    r->Token = Token;
    r->Value = Value;
    r->Count = Count;
    // A new run goes in right behind Prev and takes over Prev's successor. Without Prev it stands
    // alone, and the caller has to keep it as the head.
    if (Prev) {
        r->Next = Prev->Next;
        Prev->Next = r;
    }
    return r;
}

// The successor is read before the node is deleted, and List is null at the end. Pass ReleaseFonts
// as false when the list does not own its font references.
void FreeRichInfo(TRichInfo*& List, bool ReleaseFonts) {
    while (List) {
        TRichInfo* next = List->Next;
        if (ReleaseFonts && List->Token == rtFont)
            DeleteFontHandle(reinterpret_cast<HFONT>(List->Value));
        delete List;
        List = next;
    }
}

namespace {

bool FontLog(HFONT h, LOGFONT& lf) {
    lf = LOGFONT{};
    return h && GetObjectType(h) == OBJ_FONT && GetObject(h, sizeof lf, &lf) == sizeof lf;
}

// One more cache reference of a font the cache holds (the same handle back).
HFONT AddFontRef(HFONT h) {
    LOGFONT lf;
    return FontLog(h, lf) ? InitFontHandle(lf) : h;
}

LOGFONT DefaultLogFont() {
    TFont f;
    LOGFONT lf{};
    GetObject(f.Handle(), sizeof lf, &lf);
    return lf;
}

// The old name is cleared completely, because the cache compares the bytes behind the null as
// well; a longer name is cut to 31 bytes.
void SetFace(LOGFONT& lf, const AnsiString& face) {
    std::memset(lf.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
}

}  // namespace

void UpdateRichInfo(TRichInfo* List, bool Rotated) {
    for (TRichInfo* r = List; r; r = r->Next) {
        if (r->Token != rtFont) continue;
        auto old = reinterpret_cast<HFONT>(r->Value);
        LOGFONT lf;
        if (!FontLog(old, lf)) continue;
        lf.lfEscapement = lf.lfOrientation = Rotated ? 900 : 0;
        // The new reference is taken before the old one is given back. When the rotation does not
        // change, both are the same entry, which could otherwise drop to zero and be destroyed in
        // between.
        r->Value = reinterpret_cast<intptr_t>(InitFontHandle(lf));
        DeleteFontHandle(old);
    }
}

// Puts Strings into the placeholders in list order, with p tracking where each run starts in Text.
// For "Hi?yo" with a colour run of 2, a placeholder run of Value 1 and Count 3, and the string
// "Bob": the "?" at 2 is erased, Count falls to 2, "Bob" goes in, and Value 3 and Count 5 are
// stored. Value then tells a later call how much to replace.
void SetInplaceText(TRichInfo* List, AnsiString& Text, const TStrings* Strings) {
    if (!Strings) return;
    size_t p = 0;
    Integer index = 0;
    for (TRichInfo* r = List; r; r = r->Next) {
        if (r->Token == rtInplace) {
            size_t at = std::min(p, Text.size());
            size_t old =
                std::min(static_cast<size_t>(std::max<intptr_t>(r->Value, 0)), Text.size() - at);
            Text.erase(at, old);
            r->Count = std::max<Integer>(r->Count - static_cast<Integer>(old), 0);
            if (index < Strings->Count()) {
                AnsiString s = Strings->Strings(index);
                Text.insert(at, s);
                r->Value = static_cast<intptr_t>(s.size());
                r->Count += static_cast<Integer>(s.size());
            } else {
                r->Value = 0;
            }
            ++index;
        }
        p += static_cast<size_t>(std::max(r->Count, 0));
    }
}

// ---- Writer ----

namespace {

// Builds the body while collecting the fonts and colours it meets; an entry's place in Fonts or
// Colors is its number in \f or \cf. TextToRich writes the tables from these lists once the body
// is finished.
struct TRtfWriter {
    const AnsiString& Text;
    std::vector<HFONT> Fonts;
    std::vector<LOGFONT> Logs;
    std::vector<COLORREF> Colors;
    AnsiString Body;
    // The last colour switch, repeated after a \plain that FontSwitch writes, because \plain
    // resets the colour as well.
    AnsiString ColorSwitch;
    bool AfterWord = false;
    int Style = 0;
    size_t P = 0;

    explicit TRtfWriter(const AnsiString& text) : Text(text) {}

    void Word(const AnsiString& w) {
        Body += w;
        AfterWord = true;
    }
    static int StyleOf(const LOGFONT& lf) {
        return (lf.lfWeight >= FW_BOLD ? 1 : 0) | (lf.lfItalic ? 2 : 0) | (lf.lfUnderline ? 4 : 0) |
               (lf.lfStrikeOut ? 8 : 0);
    }
    void FontSwitch(HFONT h) {
        LOGFONT lf;
        if (!FontLog(h, lf)) lf = DefaultLogFont();
        size_t idx = std::find(Fonts.begin(), Fonts.end(), h) - Fonts.begin();
        if (idx == Fonts.size()) {
            Fonts.push_back(h);
            Logs.push_back(lf);
        }
        int style = StyleOf(lf);
        // No words that switch a style off are written, so a change of style goes back to \plain
        // first. Font, size and the wanted styles follow in full.
        if (style != Style) Word("\\plain" + ColorSwitch);
        Style = style;
        // \fs counts half points, 144 to the inch: a height of -16 at 96 pixels per inch gives 144
        // * 16 / 96 = 24, that is 12 points. abs drops the sign of the height.
        AnsiString w = "\\f" + IntToStr(Integer(idx)) + "\\fs" +
                       IntToStr(std::abs(MulDiv(144, lf.lfHeight, kScreenPixelsPerInch)));
        if (style & 1) w += "\\b";
        if (style & 2) w += "\\i";
        if (style & 4) w += "\\ul";
        if (style & 8) w += "\\strike";
        Word(w);
    }
    void ColorRun(COLORREF c) {
        size_t idx = std::find(Colors.begin(), Colors.end(), c) - Colors.begin();
        if (idx == Colors.size()) Colors.push_back(c);
        ColorSwitch = "\\cf" + IntToStr(Integer(idx));
        Word(ColorSwitch);
    }
    // Writes up to count characters from P and moves P on, stopping at the end of Text, so a count
    // larger than the rest is allowed.
    void Chars(size_t count) {
        size_t end = std::min(Text.size(), P + count);
        for (; P < end; ++P) {
            char c = Text[P];
            switch (c) {
                case '\0':
                    break;
                // A carriage return already became \par, so a CR LF pair gives one break. A line
                // feed on its own turns into a space before an ordinary character.
                case '\n':
                    AfterWord = true;
                    break;
                case '\r':
                    Word("\\par");
                    break;
                case '\\':
                case '{':
                case '}':
                case '^':
                    Body += '\\';
                    Body += c;
                    AfterWord = false;
                    break;
                default:
                    // Without the space, \b followed by "old" would read as the word \bold, and
                    // \fs24 followed by 5 as \fs245. The reader swallows this one space.
                    if (AfterWord) Body += ' ';
                    Body += c;
                    AfterWord = false;
                    break;
            }
        }
    }
};

}  // namespace

AnsiString TextToRich(const AnsiString& Text, const TRichState& Defaults, const TRichInfo* Info) {
    if (Text.empty()) return AnsiString();
    TRtfWriter w(Text);
    // The defaults are entered first and so get number 0 in both tables; \deff0 in the header
    // refers to that font.
    w.Colors.push_back(Defaults.Color);
    w.FontSwitch(Defaults.Font);
    TRichToken prev = rtFlag;
    for (const TRichInfo* r = Info; r; r = r->Next) {
        Integer count = r->Count;
        switch (r->Token) {
            case rtFont:
                if (prev == rtFont) {
                    w.Word("\\plain");
                    w.ColorSwitch.clear();
                }
                w.FontSwitch(reinterpret_cast<HFONT>(r->Value));
                break;
            case rtColor:
                w.ColorRun(static_cast<COLORREF>(r->Value));
                break;
            case rtInplace: {
                // The placeholder's own text is left out, and '^' stands for it: with Value 3 and
                // Count 5, three characters are skipped and two written.
                size_t skip = static_cast<size_t>(std::clamp<intptr_t>(r->Value, 0, r->Count));
                w.P = std::min(w.Text.size(), w.P + skip);
                w.Body += '^';
                w.AfterWord = false;
                count -= static_cast<Integer>(skip);
                break;
            }
            default:
                break;
        }
        w.Chars(static_cast<size_t>(std::max(count, 0)));
        prev = r->Token;
    }
    // Characters behind the last run are written in the state it left; with no runs at all this
    // writes the whole text.
    w.Chars(Text.size());
    AnsiString out = "{\\rtf1\\ansi\\deff0{\\fonttbl";
    for (size_t i = 0; i < w.Logs.size(); ++i)
        out += "{\\f" + IntToStr(Integer(i)) + "\\fnil \\fcharset" +
               IntToStr(Integer(w.Logs[i].lfCharSet)) + " " +
               AnsiString(w.Logs[i].lfFaceName, strnlen(w.Logs[i].lfFaceName, LF_FACESIZE)) + ";}";
    out += "}{\\colortbl";
    for (COLORREF c : w.Colors)
        out += "\\red" + IntToStr(Integer(GetRValue(c))) + "\\green" +
               IntToStr(Integer(GetGValue(c))) + "\\blue" + IntToStr(Integer(GetBValue(c))) + ";";
    // The closing \par is part of the frame, not of the text; ControlWord recognises it by the few
    // characters left and adds no line break for it.
    out += "}\\deflang1033\\pard\\plain" + w.Body + "\\par }";
    return out;
}

// ---- Reader ----

namespace {

// Leaves the reader from any depth when the input does not parse; RichToText catches it and gives
// the input back.
struct TMalformed {};

struct TRtfReader {
    const AnsiString& S;
    size_t I = 0;
    AnsiString Text;
    LOGFONT Base{}, Cur{};
    // Collects several font words into one switch: \f1\fs24\b before a letter makes one cached
    // font, not three.
    bool FontPending = false;
    struct TTableFont {
        AnsiString Face;
        BYTE Charset = RUSSIAN_CHARSET;
    };
    std::map<Integer, TTableFont> FontTable;
    std::map<Integer, COLORREF> ColorTable;
    Integer FontKey = 0, ColorKey = 0;
    TRichInfo* First = nullptr;
    TRichInfo* Current = nullptr;
    size_t RunStart = 0;
    bool HasFont = false, HasColor = false;
    HFONT LastFont = nullptr;
    COLORREF LastColor = 0;
    bool Placeholders = false;
    TRichState& State;

    TRtfReader(const AnsiString& s, TRichState& state) : S(s), State(state) {}
    ~TRtfReader() { FreeRichInfo(First, true); }
    TRtfReader(const TRtfReader&) = delete;
    TRtfReader& operator=(const TRtfReader&) = delete;

    bool More() const { return I < S.size(); }
    static bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void CloseCurrent() {
        if (Current) Current->Count = static_cast<Integer>(Text.size() - RunStart);
    }
    // Runs count from the text's start: text read before the first run gets a run of the
    // base font, so that later runs cover the characters they were made for.
    void LeadingRun() {
        if (First || Text.empty()) return;
        First = Current =
            AddRichItem(nullptr, rtFont, reinterpret_cast<intptr_t>(InitFontHandle(Base)), 0);
        RunStart = 0;
        HasFont = true;
        LastFont = reinterpret_cast<HFONT>(First->Value);
    }
    void Append(TRichToken token, intptr_t value) {
        LeadingRun();
        CloseCurrent();
        TRichInfo* r = AddRichItem(Current, token, value, 0);
        if (!First) First = r;
        Current = r;
        RunStart = Text.size();
    }
    // A font or colour run; the font's reference passes to the run or is given back.
    void StartRun(TRichToken token, intptr_t value) {
        LeadingRun();
        bool same = token == rtFont ? HasFont && reinterpret_cast<HFONT>(value) == LastFont
                                    : HasColor && static_cast<COLORREF>(value) == LastColor;
        if (same) {
            if (token == rtFont) DeleteFontHandle(reinterpret_cast<HFONT>(value));
            return;
        }
        if (token == rtFont) {
            HasFont = true;
            LastFont = reinterpret_cast<HFONT>(value);
        } else {
            HasColor = true;
            LastColor = static_cast<COLORREF>(value);
        }
        // The current run covers no characters yet, so its value is replaced: \cf1\cf2 before a
        // letter leaves one run with colour 2. A font it held is released.
        if (Current && Current->Token == token && Text.size() == RunStart) {
            if (token == rtFont) DeleteFontHandle(reinterpret_cast<HFONT>(Current->Value));
            Current->Value = value;
            return;
        }
        Append(token, value);
    }
    void FlushFont() {
        if (!FontPending) return;
        FontPending = false;
        StartRun(rtFont, reinterpret_cast<intptr_t>(InitFontHandle(Cur)));
    }
    // The pending font must start its run before the character is added, or the character would
    // count to the previous run.
    void AddChar(char c) {
        FlushFont();
        Text += c;
    }
    void ApplyFontKey() {
        auto it = FontTable.find(FontKey);
        if (it == FontTable.end()) return;
        SetFace(Cur, it->second.Face);
        Cur.lfCharSet = it->second.Charset;
        FontPending = true;
    }
    void ApplyColorKey() {
        auto it = ColorTable.find(ColorKey);
        if (it != ColorTable.end()) StartRun(rtColor, static_cast<intptr_t>(it->second));
    }

    // A control word or symbol after its backslash; answers the word ("" for a symbol).
    AnsiString ReadWord(Integer& param, bool& hasParam) {
        param = 0;
        hasParam = false;
        if (!More()) throw TMalformed{};
        char c = S[I];
        if (c == '\'') {
            ++I;
            if (I + 2 > S.size() || Hex(S[I]) < 0 || Hex(S[I + 1]) < 0) throw TMalformed{};
            param = Hex(S[I]) * 16 + Hex(S[I + 1]);
            hasParam = true;
            I += 2;
            return "'";
        }
        // Digits, punctuation and capital letters count as symbols. The answer is a backslash plus
        // the character, and callers recognise a symbol by that leading backslash.
        if (!IsLetter(c) && c != '*') {
            ++I;
            AnsiString sym(1, c);
            return "\\" + sym;  // a control symbol: its character
        }
        AnsiString word;
        if (c == '*') {
            word = "*";
            ++I;
        } else {
            while (More() && IsLetter(S[I])) word += S[I++];
        }
        bool negative = false;
        if (More() && S[I] == '-' && I + 1 < S.size() && S[I + 1] >= '0' && S[I + 1] <= '9') {
            negative = true;
            ++I;
        }
        Int64 v = 0;
        while (More() && S[I] >= '0' && S[I] <= '9') {
            // The number stops growing at 0x7FFFFFFF, so a long row of digits cannot overflow v or
            // param.
            v = std::min<Int64>(v * 10 + (S[I] - '0'), 0x7FFFFFFF);
            hasParam = true;
            ++I;
        }
        param = static_cast<Integer>(negative ? -v : v);
        // One space ends the word and is dropped; a second one is text.
        if (More() && S[I] == ' ') ++I;
        return word;
    }

    // Stops at the closing brace of the table and leaves it unread, because Parse counted the
    // opening one and needs it to bring depth back.
    void ReadFontTable() {
        while (More() && S[I] != '}') {
            if (S[I] != '{') {
                if (S[I] == '\\') {
                    ++I;
                    Integer p;
                    bool hp;
                    ReadWord(p, hp);
                } else {
                    ++I;
                }
                continue;
            }
            ++I;  // an entry
            Integer key = -1;
            TTableFont font;
            bool faceDone = false;
            while (true) {
                if (!More()) throw TMalformed{};
                char c = S[I];
                if (c == '}') {
                    ++I;
                    break;
                }
                if (c == '{') {  // a nested group inside the entry is skipped
                    int depth = 0;
                    do {
                        if (!More()) throw TMalformed{};
                        if (S[I] == '\\' && I + 1 < S.size())
                            ++I;
                        else if (S[I] == '{')
                            ++depth;
                        else if (S[I] == '}')
                            --depth;
                        ++I;
                    } while (depth > 0);
                    continue;
                }
                if (c == '\\') {
                    ++I;
                    Integer p;
                    bool hp;
                    AnsiString w = ReadWord(p, hp);
                    if (w == "f")
                        key = p;
                    else if (w == "fcharset")
                        font.Charset = static_cast<BYTE>(p);
                    else if (!faceDone && w.size() == 2 && w[0] == '\\')
                        font.Face += w[1];
                    continue;
                }
                ++I;
                if (faceDone || c == '\r' || c == '\n' || c == '\0') continue;
                if (c == ';')
                    faceDone = true;
                else if (c != ' ' || !font.Face.empty())
                    font.Face += c;
            }
            if (key >= 0) FontTable[key] = font;
        }
        if (!More()) throw TMalformed{};
    }

    // Each semicolon completes one entry, and components not given count as 0, so a lone semicolon
    // makes black. The closing brace is left for Parse here too.
    void ReadColorTable() {
        Integer index = 0;
        int r = 0, g = 0, b = 0;
        while (More() && S[I] != '}') {
            char c = S[I];
            if (c == '\\') {
                ++I;
                Integer p;
                bool hp;
                AnsiString w = ReadWord(p, hp);
                if (w == "red")
                    r = p & 0xFF;
                else if (w == "green")
                    g = p & 0xFF;
                else if (w == "blue")
                    b = p & 0xFF;
                continue;
            }
            ++I;
            if (c == ';') {
                COLORREF col = RGB(BYTE(r), BYTE(g), BYTE(b));
                ColorTable[index] = col;
                if (index == 0) State.Color = col;
                ++index;
                r = g = b = 0;
            }
        }
        if (!More()) throw TMalformed{};
    }

    void ControlWord() {
        Integer p;
        bool hp;
        AnsiString w = ReadWord(p, hp);
        if (w.size() == 2 && w[0] == '\\') {
            char c = w[1];
            if (c != '\0' && c != '\r' && c != '\n') AddChar(c);
        } else if (w == "'") {
            AddChar(static_cast<char>(p));
        } else if (w == "par") {
            // The final \par before the closing brace makes no line break. Written text ending in
            // a break finishes with \par\par }: after the first, the six characters \par } remain
            // and it counts; after the second, with its space gone, one remains.
            if (S.size() - I >= 6) {
                AddChar('\r');
                AddChar('\n');
            }
        } else if (w == "plain") {
            // The size set here is 24 half points: at 96 pixels per inch, a height of -16. The
            // current table font and colour are then applied again, so \plain resets size and
            // styles but keeps the chosen font number and colour.
            Cur.lfWeight = FW_NORMAL;
            Cur.lfItalic = Cur.lfUnderline = Cur.lfStrikeOut = 0;
            Cur.lfHeight = -MulDiv(24, kScreenPixelsPerInch, 144);
            FontPending = true;
            ApplyFontKey();
            ApplyColorKey();
        } else if (w == "fonttbl") {
            ReadFontTable();
        } else if (w == "colortbl") {
            ReadColorTable();
        } else if (w == "f") {
            if (FontTable.count(p)) {
                FontKey = p;
                ApplyFontKey();
            }
        } else if (w == "cf") {
            if (ColorTable.count(p)) {
                ColorKey = p;
                ApplyColorKey();
            }
        } else if (w == "b") {
            Cur.lfWeight = FW_BOLD;
            FontPending = true;
        } else if (w == "i") {
            Cur.lfItalic = 1;
            FontPending = true;
        } else if (w == "ul") {
            Cur.lfUnderline = 1;
            FontPending = true;
        } else if (w == "strike") {
            Cur.lfStrikeOut = 1;
            FontPending = true;
        } else if (w == "fs") {
            Cur.lfHeight = -MulDiv(p, kScreenPixelsPerInch, 144);
            FontPending = true;
        } else if (w == "deff") {
            // The font table usually follows this word, so the number is not checked here; a later
            // \plain looks it up unless \f has changed it.
            FontKey = p;
        }
    }

    // Reads the document; TMalformed when its groups do not parse.
    void Parse() {
        int depth = 0;
        while (More()) {
            char c = S[I];
            if (c == '{') {
                ++depth;
                ++I;
            } else if (c == '}') {
                --depth;
                ++I;
                if (depth == 0) {
                    // Only blanks and line ends may follow the outermost group.
                    for (; More(); ++I)
                        if (S[I] != ' ' && S[I] != '\r' && S[I] != '\n' && S[I] != '\0')
                            throw TMalformed{};
                    return;
                }
            } else if (c == '\\') {
                ++I;
                ControlWord();
            } else if (c == '^') {
                ++I;
                // The font run goes before the placeholder, which belongs to the new font. Its
                // Value is 0 because Text holds nothing for it until SetInplaceText fills it.
                FlushFont();
                Append(rtInplace, 0);
                Placeholders = true;
            } else {
                ++I;
                if (c != '\0' && c != '\r' && c != '\n') AddChar(c);
            }
        }
        // The outermost group may end with the input; a nested one may not.
        if (depth > 1) throw TMalformed{};
    }

    // Drops the font and colour runs at the end that cover no characters.
    void DropEmptyTail() {
        CloseCurrent();
        // The nodes are collected because the list has no backward links. Placeholders stay even
        // when empty, since they mark a position.
        std::vector<TRichInfo*> nodes;
        for (TRichInfo* r = First; r; r = r->Next) nodes.push_back(r);
        size_t keep = nodes.size();
        while (keep > 0 && nodes[keep - 1]->Count == 0 && nodes[keep - 1]->Token != rtInplace)
            --keep;
        if (keep == nodes.size()) return;
        TRichInfo* tail = nodes[keep];
        if (keep == 0)
            First = nullptr;
        else
            nodes[keep - 1]->Next = nullptr;
        FreeRichInfo(tail, true);
        Current = keep ? nodes[keep - 1] : nullptr;
    }

    // Every run of each kind covers either nothing or the whole text.
    bool Uniform() const {
        if (Placeholders) return false;
        const size_t total = Text.size();
        // A run's reach goes to the next run of its own kind, not just over its Count. In a text
        // of 5, a colour run with Count 0 followed by a font run with Count 5 is uniform, as both
        // reach over all 5; a second font starting at 2 gives the first a reach of 2 and answers
        // false.
        for (TRichToken kind : {rtFont, rtColor}) {
            size_t pos = 0, start = 0;
            bool open = false;
            for (const TRichInfo* r = First; r; r = r->Next) {
                if (r->Token == kind) {
                    if (open && pos - start != 0 && pos - start != total) return false;
                    open = true;
                    start = pos;
                }
                pos += static_cast<size_t>(std::max(r->Count, 0));
            }
            if (open && total - start != 0 && total - start != total) return false;
        }
        return true;
    }
};

}  // namespace

AnsiString RichToText(const AnsiString& RTF, TRichState& State, TRichInfo*& Info, bool Rotated) {
    // The list passed in is released first, so Info must be null or a list that owns its font
    // references.
    FreeRichInfo(Info, true);
    State.Flags = 0;
    if (RTF.empty()) return AnsiString();
    if (RTF[0] != '{') return RTF;
    TRtfReader rd(RTF, State);
    LOGFONT base;
    if (!FontLog(State.Font, base)) base = DefaultLogFont();
    // Control words never touch the rotation, so each font made from Cur inherits it from here.
    base.lfEscapement = base.lfOrientation = Rotated ? 900 : 0;
    rd.Base = rd.Cur = base;
    COLORREF entryColor = State.Color;
    try {
        rd.Parse();
    } catch (const TMalformed&) {
        // ReadColorTable may have changed the colour already. The runs built so far are freed by
        // the reader's destructor.
        State.Color = entryColor;
        return RTF;
    }
    rd.DropEmptyTail();
    // Taken from the reader and not from the runs, so switches at the very end that DropEmptyTail
    // removed still count.
    CheckCurrentValues.Font = rd.Cur;
    CheckCurrentValues.Color = rd.HasColor ? rd.LastColor : State.Color;
    if (rd.Placeholders) State.Flags |= rsInplace;
    for (const TRichInfo* r = rd.First; r; r = r->Next)
        if (r->Token == rtFont) {
            // A reference besides the run's own, as the run is freed with the reader or goes to
            // the caller in Info.
            State.Font = AddFontRef(reinterpret_cast<HFONT>(r->Value));
            State.Flags |= rsFont;
            break;
        }
    for (const TRichInfo* r = rd.First; r; r = r->Next)
        if (r->Token == rtColor) {
            State.Color = static_cast<COLORREF>(r->Value);
            State.Flags |= rsColor;
            break;
        }
    // Taking First out of the reader keeps its destructor from freeing the list handed to the
    // caller. A uniform text leaves Info null.
    if (!rd.Uniform()) Info = std::exchange(rd.First, nullptr);
    return rd.Text;
}

// ---- Rich-text builder ----

TRichTextConvertor::TRichTextConvertor() {
    font_.lfHeight = -MulDiv(8, kScreenPixelsPerInch, FontScaleRate);
    font_.lfWeight = FW_NORMAL;
    font_.lfCharSet = RUSSIAN_CHARSET;
    font_.lfOutPrecision = 5;
    SetFace(font_, TFont().Name());
}

TRichTextConvertor::~TRichTextConvertor() {
    FreeRichInfo(first_, true);
    delete stream_;
}

void TRichTextConvertor::Reset() {
    FreeRichInfo(first_, true);
    // FreeRichInfo nulls just first_; a last_ left behind would make the next Append link to a
    // deleted run. font_ and color_ are kept for the next piece.
    last_ = nullptr;
    text_.clear();
    defaults_ = TRichState{};
}

void TRichTextConvertor::SetName(const AnsiString& Name) {
    SetFace(font_, Name);
    fontChanged_ = true;
}

void TRichTextConvertor::SetSize(Integer Points) {
    font_.lfHeight = -MulDiv(Points, kScreenPixelsPerInch, FontScaleRate);
    fontChanged_ = true;
}

void TRichTextConvertor::SetStyle(TFontStyles Styles) {
    font_.lfWeight = Styles.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    font_.lfItalic = Styles.Contains(fsItalic);
    font_.lfUnderline = Styles.Contains(fsUnderline);
    font_.lfStrikeOut = Styles.Contains(fsStrikeOut);
    fontChanged_ = true;
}

void TRichTextConvertor::SetColor(TColor Color) {
    color_ = Color;
    colorChanged_ = true;
}

TRichInfo* TRichTextConvertor::Append(TRichToken Token, intptr_t Value, Integer Count) {
    TRichInfo* r = AddRichItem(last_, Token, Value, Count);
    if (!first_) first_ = r;
    last_ = r;
    return r;
}

void TRichTextConvertor::Add(const AnsiString& S) {
    if (S.empty()) return;
    text_ += S;
    const auto len = static_cast<Integer>(S.size());
    if (!first_) {
        defaults_.Font = InitFontHandle(font_);
        defaults_.Color = ColorToRGB(color_);
        defaults_.Flags = rsFont | rsColor;
        // The colour run covers nothing and the font run takes all characters, so they are counted
        // once. defaults_.Font borrows the reference of the font run and must not be released
        // separately.
        Append(rtColor, static_cast<intptr_t>(defaults_.Color), 0);
        Append(rtFont, reinterpret_cast<intptr_t>(defaults_.Font), len);
        fontChanged_ = colorChanged_ = false;
    } else if (fontChanged_) {
        // After "ab", a new colour and style before "cde" add a colour run of 0 and a font run of
        // 3; the Counts still add up to 5.
        if (colorChanged_) {
            Append(rtColor, static_cast<intptr_t>(ColorToRGB(color_)), 0);
            colorChanged_ = false;
        }
        Append(rtFont, reinterpret_cast<intptr_t>(InitFontHandle(font_)), len);
        fontChanged_ = false;
    } else if (colorChanged_) {
        Append(rtColor, static_cast<intptr_t>(ColorToRGB(color_)), len);
        colorChanged_ = false;
    } else {
        last_->Count += len;
    }
}

void TRichTextConvertor::AddConvertor(const TRichTextConvertor* Other) {
    if (!Other || Other->IsEmpty()) return;
    // An empty builder takes the other's base font and colour (its first run's, which the
    // copies below hold a reference to).
    if (!first_) defaults_ = Other->defaults_;
    text_ += Other->text_;
    for (const TRichInfo* r = Other->first_; r; r = r->Next) {
        intptr_t v = r->Value;
        // Each copy needs its own font reference, because both builders release their lists.
        if (r->Token == rtFont)
            v = reinterpret_cast<intptr_t>(AddFontRef(reinterpret_cast<HFONT>(v)));
        Append(r->Token, v, r->Count);
    }
    // The last run now has the other builder's state, so the next Add must write this builder's
    // own font and colour again.
    fontChanged_ = colorChanged_ = true;
}

TStream* TRichTextConvertor::GetStream() {
    delete stream_;
    // Cleared before the new stream is built, so an exception there leaves no deleted pointer for
    // the destructor.
    stream_ = nullptr;
    stream_ = new TStringStream(TextToRich(text_, defaults_, first_));
    return stream_;
}
