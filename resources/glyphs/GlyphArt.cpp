// The library's glyph bitmaps, drawn by code: this program paints each resource's strip of
// cells and writes them as a C++ source of pixel tables that the build compiles into the
// library (Glyphs.cpp serves them by name). Each cell starts as the mask colour; the
// painters put opaque pixels with a few primitives and a 3 x 5 pixel font for digits and
// Roman numerals.
//
// Usage: zv_glyphart <output.cpp>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using COLORREF = uint32_t;
using BYTE = uint8_t;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return r | (g << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>(c >> 16);
}

namespace {

constexpr COLORREF kOlive = RGB(128, 128, 0), kTeal = RGB(0, 128, 128), kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = 0, kNavy = RGB(0, 0, 128), kRed = RGB(255, 0, 0),
                   kGray = RGB(128, 128, 128), kGreen = RGB(0, 128, 0), kBlue = RGB(0, 0, 255),
                   kMaroon = RGB(128, 0, 0), kYellow = RGB(255, 255, 0),
                   kSilver = RGB(192, 192, 192);

class TCell {
public:
    TCell(uint32_t* px, int stride, int x0, int w, int h)
        : px_(px), stride_(stride), x0_(x0), w_(w), h_(h) {}
    int W() const { return w_; }
    int H() const { return h_; }
    // Later drawing lands moved by (dx, dy): the pressed face of a button.
    void Shift(int dx, int dy) {
        dx_ = dx;
        dy_ = dy;
    }
    void Dot(int x, int y, COLORREF c) {
        x += dx_;
        y += dy_;
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        px_[static_cast<size_t>(y) * stride_ + x0_ + x] =
            (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
    void Fill(int l, int t, int r, int b, COLORREF c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Dot(x, y, c);
    }
    void Frame(int l, int t, int r, int b, COLORREF c) {
        Fill(l, t, r, t + 1, c);
        Fill(l, b - 1, r, b, c);
        Fill(l, t, l + 1, b, c);
        Fill(r - 1, t, r, b, c);
    }
    // Both ends included.
    void Line(int x0, int y0, int x1, int y1, COLORREF c) {
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1,
            sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Dot(x0, y0, c);
            if (x0 == x1 && y0 == y1) break;
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // A solid triangle of n rows pointing in dir ('u', 'd', 'l', 'r'), its tip at (x, y).
    void Arrow(char dir, int x, int y, int n, COLORREF c) {
        for (int i = 0; i < n; ++i) {
            switch (dir) {
                case 'u':
                    Fill(x - i, y + i, x + i + 1, y + i + 1, c);
                    break;
                case 'd':
                    Fill(x - i, y - i, x + i + 1, y - i + 1, c);
                    break;
                case 'l':
                    Fill(x + i, y - i, x + i + 1, y + i + 1, c);
                    break;
                default:
                    Fill(x - i, y - i, x - i + 1, y + i + 1, c);
                    break;
            }
        }
    }
    // The 3 x 5 font (I is one pixel wide); answers the width drawn.
    int Text(int x, int y, const char* s, COLORREF c) {
        int start = x;
        for (; *s; ++s) {
            const char* rows = Glyph(*s);
            int w = *s == 'I' ? 1 : 3;
            for (int r = 0; r < 5; ++r)
                for (int k = 0; k < w; ++k)
                    if (rows[r * 3 + (w == 1 ? 1 : k)] == '#') Dot(x + k, y + r, c);
            x += w + 1;
        }
        return x - start - 1;
    }
    static int TextWidth(const char* s) {
        int w = 0;
        for (const char* p = s; *p; ++p) w += (*p == 'I' ? 1 : 3) + 1;
        return w ? w - 1 : 0;
    }

private:
    int dx_ = 0, dy_ = 0;
    static const char* Glyph(char ch) {
        switch (ch) {
            case '0':
                return "####.##.##.####";
            case '1':
                return ".#.##..#..#.###";
            case '2':
                return "###..#####..###";
            case '3':
                return "###..####..####";
            case '4':
                return "#.##.####..#..#";
            case '5':
                return "####..###..####";
            case '6':
                return "####..####.####";
            case '7':
                return "###..#..#..#..#";
            case '8':
                return "####.#####.####";
            case '9':
                return "####.####..####";
            case 'I':
                return ".#..#..#..#..#.";
            case 'V':
                return "#.##.##.##.#.#.";
            case 'X':
                return "#.##.#.#.#.##.#";
            case '+':
                return "....#.###.#....";
            case '-':
                return "......###......";
            case '*':
                return "#.#.#.###.#.#.#";
            default:
                return "...............";
        }
    }
    uint32_t* px_;
    int stride_, x0_, w_, h_;
};

void SmallArrow(TCell& c, char dir) {
    switch (dir) {
        case 'u':
            c.Arrow('u', 3, 2, 4, kBlack);
            break;
        case 'd':
            c.Arrow('d', 3, 4, 4, kBlack);
            break;
        case 'l':
            c.Arrow('l', 2, 3, 4, kBlack);
            break;
        default:
            c.Arrow('r', 4, 3, 4, kBlack);
            break;
    }
}

void Check(TCell& c, int x, int y, COLORREF col) {
    for (int i = 0; i < 7; ++i) {
        int yy = i < 3 ? y + 2 + i : y + 4 - (i - 2);
        c.Fill(x + i, yy, x + i + 1, yy + 2, col);
    }
}

void Small(TCell& c, int, const char* name) {
    if (!strcasecmp(name, "CHECKED"))
        Check(c, 0, 0, kBlack);
    else if (!strcasecmp(name, "ARLEFT"))
        SmallArrow(c, 'l');
    else if (!strcasecmp(name, "ARUP"))
        SmallArrow(c, 'u');
    else if (!strcasecmp(name, "ARRIGHT"))
        SmallArrow(c, 'r');
    else if (!strcasecmp(name, "ARDOWN"))
        SmallArrow(c, 'd');
    else if (!strcasecmp(name, "HORIZONTAL")) {
        c.Fill(1, 3, 6, 4, kBlack);
        c.Arrow('l', 0, 3, 3, kBlack);
        c.Arrow('r', 6, 3, 3, kBlack);
    } else if (!strcasecmp(name, "VERTICAL")) {
        c.Fill(3, 1, 4, 6, kBlack);
        c.Arrow('u', 3, 0, 3, kBlack);
        c.Arrow('d', 3, 6, 3, kBlack);
    } else if (!strcasecmp(name, "BULLET")) {
        c.Fill(2, 1, 5, 6, kBlack);
        c.Fill(1, 2, 6, 5, kBlack);
    } else if (!strcasecmp(name, "REQUIRED")) {
        c.Fill(3, 0, 4, 7, kRed);
        c.Line(0, 1, 6, 5, kRed);
        c.Line(0, 5, 6, 1, kRed);
    } else {
        c.Line(0, 0, 6, 6, kBlack);
        c.Line(0, 6, 6, 0, kBlack);
        c.Line(1, 0, 6, 5, kBlack);
        c.Line(0, 1, 5, 6, kBlack);
    }
}

void RomanMonths(TCell& c, int i, const char*) {
    static const char* kNum[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                   "VII", "VIII", "IX",  "X",  "XI", "XII"};
    if (i == 12) {
        // Today: a filled frame.
        c.Frame(1, 0, 8, 6, kMaroon);
        c.Fill(3, 2, 6, 4, kRed);
        return;
    }
    int w = TCell::TextWidth(kNum[i]);
    c.Text((c.W() - w) / 2, 0, kNum[i], kBlack);
}

void ButtonImages(TCell& c, int, const char*) {
    // A small calendar page.
    c.Frame(0, 1, 8, 8, kBlack);
    c.Fill(0, 1, 8, 3, kNavy);
    c.Dot(2, 0, kBlack);
    c.Dot(5, 0, kBlack);
    for (int y = 4; y < 7; y += 2)
        for (int x = 2; x < 7; x += 2) c.Dot(x, y, kBlack);
}

void Diamond(TCell& c, COLORREF fill, COLORREF edge) {
    int cx = 7, cy = 6;
    for (int r = -5; r <= 5; ++r) {
        int half = 5 - std::abs(r);
        if (fill != kOlive) c.Fill(cx - half, cy + r, cx + half + 1, cy + r + 1, fill);
        c.Dot(cx - half, cy + r, edge);
        c.Dot(cx + half, cy + r, edge);
    }
}

void Diamonds(TCell& c, int i, const char*) {
    if (i == 0) return Diamond(c, kGreen, kBlack);
    if (i == 16) return Diamond(c, kOlive, kGray);
    if (i == 15) return Diamond(c, kGray, kBlack);
    // The blink: from bright to dim and back.
    int k = i <= 7 ? i : 15 - i;
    BYTE v = static_cast<BYTE>(255 - k * 25);
    Diamond(c, RGB(0, v, 0), kBlack);
}

void Updates(TCell& c, int i, const char*) {
    switch (i) {
        case 0:
            c.Frame(3, 2, 13, 12, kGray);
            break;  // unmodified
        case 1:
            c.Line(4, 11, 11, 3, kNavy);
            c.Line(5, 11, 12, 3, kNavy);
            break;  // modified
        case 2:
            c.Fill(7, 3, 9, 12, kGreen);
            c.Fill(3, 6, 13, 8, kGreen);
            break;  // inserted
        case 3:
            c.Line(3, 3, 12, 11, kRed);
            c.Line(3, 11, 12, 3, kRed);
            c.Line(4, 3, 13, 11, kRed);
            c.Line(4, 11, 13, 3, kRed);
            break;  // deleted
        case 4:
            c.Arrow('l', 3, 7, 5, kBlue);
            c.Fill(7, 6, 13, 8, kBlue);
            break;  // undo
        default:
            Check(c, 2, 3, kGreen);
            break;  // applied
    }
}

void ScrollArrows(TCell& c, int i, const char*) {
    if (i == 0)
        c.Arrow('u', 7, 2, 5, kBlack);
    else
        c.Arrow('d', 7, c.H() - 3, 5, kBlack);
}

void PlusMinus(TCell& c, int i, const char*) {
    bool hot = i == 1 || i == 3;
    COLORREF sign = hot ? kBlue : kBlack;
    c.Fill(1, 1, 8, 8, kWhite);
    c.Frame(0, 0, 9, 9, hot ? kBlue : kGray);
    c.Fill(2, 4, 7, 5, sign);
    if (i < 2) c.Fill(4, 2, 5, 7, sign);
}

void Indicator(TCell& c, int i, const char*) {
    switch (i) {
        case 0:
            c.Arrow('r', 4, 4, 4, kBlack);
            break;  // current row
        case 1:
            c.Fill(2, 1, 3, 9, kBlack);
            c.Fill(1, 1, 4, 2, kBlack);
            c.Fill(1, 8, 4, 9, kBlack);
            break;
        case 2:
            c.Text(1, 2, "*", kBlack);
            break;  // insert
        case 3:
            c.Arrow('r', 3, 2, 3, kBlack);
            c.Text(1, 5, "*", kBlack);
            break;
        case 4:
            c.Fill(1, 3, 5, 7, kBlack);
            break;  // marked
        case 5:
            c.Arrow('r', 4, 4, 4, kRed);
            break;
        default:
            c.Text(1, 2, "+", kBlack);
            break;
    }
}

void Title(TCell& c, int i, const char*) {
    COLORREF col = (i == 2 || i == 5) ? kGray : kBlack;
    int d = (i == 1 || i == 4) ? 1 : 0;
    switch (i) {
        case 0:
        case 1:
        case 2:
            c.Arrow('l', 2 + d, 5 + d, 4, col);
            break;
        case 3:
        case 4:
        case 5:
            c.Arrow('r', 4 + d, 5 + d, 4, col);
            break;
        case 6:
        case 7: {
            // A funnel; dropped down it is drawn in the highlight colour.
            COLORREF f = i == 7 ? kNavy : kBlack;
            c.Fill(0, 3, 7, 4, f);
            c.Fill(1, 4, 6, 5, f);
            c.Fill(2, 5, 5, 6, f);
            c.Fill(3, 6, 4, 10, f);
            break;
        }
        case 8:
            c.Fill(1, 4, 6, 5, kRed);
            c.Fill(2, 5, 5, 6, kRed);
            c.Fill(3, 6, 4, 8, kRed);
            break;
        default:
            c.Arrow('d', 3, 7, 4, kBlack);
            break;  // drop arrow
    }
}

void Marker(TCell& c, int i, const char*) {
    if (i < 3) {
        c.Fill(1, 1, 9, 9, i == 2 ? kSilver : kWhite);
        c.Frame(0, 0, 10, 10, kGray);
        if (i >= 1) Check(c, 1, 1, i == 2 ? kGray : kBlack);
        return;
    }
    static const COLORREF kCols[] = {kRed, kGreen, kBlue, kYellow, kNavy, kMaroon, kTeal};
    c.Fill(2, 2, 8, 8, kCols[i - 3]);
    c.Frame(2, 2, 8, 8, kBlack);
}

void Menu(TCell& c, int i, const char*) {
    static const COLORREF kCols[] = {kNavy, kGreen, kMaroon, kBlue, kRed, kOlive, kGray, kBlack};
    COLORREF col = kCols[i % 8];
    if (col == kOlive) col = kMaroon;
    c.Frame(1, 1, 15, 13, col);
    char digits[3] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), 0};
    const char* s = i < 10 ? digits + 1 : digits;
    c.Text((16 - TCell::TextWidth(s)) / 2, 4, s, col);
}

// Three faces a button, in the order of the grid's navigator (first, prior, next, last,
// insert, delete, post, cancel, refresh): normal, pressed (moved one pixel right and down)
// and disabled (grey).
void Navigator(TCell& c, int i, const char*) {
    const int button = i / 3, face = i % 3;
    if (face == 1) c.Shift(1, 1);
    const COLORREF ink = face == 2 ? kGray : kBlack;
    switch (button) {
        case 0:
            c.Fill(2, 1, 3, 10, ink);
            c.Arrow('l', 4, 5, 5, ink);
            break;  // first
        case 1:
            c.Arrow('l', 4, 5, 5, ink);
            break;  // prior
        case 2:
            c.Arrow('r', 7, 5, 5, ink);
            break;  // next
        case 3:
            c.Arrow('r', 7, 5, 5, ink);
            c.Fill(9, 1, 10, 10, ink);
            break;  // last
        case 4:
            c.Fill(2, 5, 9, 6, ink);
            c.Fill(5, 2, 6, 9, ink);
            break;  // insert
        case 5:
            c.Fill(2, 5, 9, 6, ink);
            break;  // delete
        case 6:
            Check(c, 2, 2, face == 2 ? kGray : kGreen);
            break;  // post
        case 7:
            c.Line(2, 2, 8, 8, face == 2 ? kGray : kMaroon);
            c.Line(2, 8, 8, 2, face == 2 ? kGray : kMaroon);
            break;  // cancel
        default:
            c.Frame(2, 2, 10, 9, face == 2 ? kGray : kNavy);
            c.Arrow('d', 9, 5, 3, face == 2 ? kGray : kNavy);
            break;  // refresh
    }
}

void SortIndex(TCell& c, int i, const char*) {
    char s[2] = {static_cast<char>('0' + i), 0};
    c.Text(1, 1, s, kBlack);
}

void TitleMenuImages(TCell& c, int i, const char*) {
    switch (i) {
        case 0:
            c.Arrow('u', 7, 3, 5, kBlack);
            c.Fill(6, 8, 9, 12, kBlack);
            break;  // sort up
        case 1:
            c.Arrow('d', 7, 11, 5, kBlack);
            c.Fill(6, 3, 9, 7, kBlack);
            break;  // sort down
        case 2:
            c.Fill(2, 3, 15, 4, kBlack);
            c.Fill(4, 4, 13, 5, kBlack);
            c.Fill(6, 5, 11, 6, kBlack);
            c.Fill(7, 6, 10, 12, kBlack);
            break;  // filter
        case 3:
            c.Frame(2, 2, 14, 13, kNavy);
            c.Fill(2, 2, 14, 5, kNavy);
            break;  // columns
        default:
            c.Line(3, 3, 12, 12, kRed);
            c.Line(3, 12, 12, 3, kRed);
            break;  // clear
    }
}

// A tree node's box by its state: collapsed (plus), expanded (minus), without children
// (a filled square).
void NodeState(TCell& c, int i, const char*) {
    c.Fill(1, 1, 8, 8, kWhite);
    c.Frame(0, 0, 9, 9, kGray);
    if (i == 2) {
        c.Fill(2, 2, 7, 7, kGray);
        return;
    }
    c.Fill(2, 4, 7, 5, kBlack);
    if (i == 0) c.Fill(4, 2, 5, 7, kBlack);
}

using TPainter = void (*)(TCell&, int, const char*);
struct TEntry {
    const char* Name;
    int CellWidth, CellHeight, Count;
    COLORREF MaskColor;
    TPainter Paint;
};

const std::vector<TEntry>& Entries() {
    static const std::vector<TEntry> entries = {
        {"CHECKED", 7, 7, 1, kOlive, Small},
        {"ARLEFT", 7, 7, 1, kOlive, Small},
        {"ARUP", 7, 7, 1, kOlive, Small},
        {"HORIZONTAL", 7, 7, 1, kOlive, Small},
        {"VERTICAL", 7, 7, 1, kOlive, Small},
        {"ARRIGHT", 7, 7, 1, kOlive, Small},
        {"ARDOWN", 7, 7, 1, kOlive, Small},
        {"BULLET", 7, 7, 1, kOlive, Small},
        {"REQUIRED", 7, 7, 1, kOlive, Small},
        {"CROSS", 7, 7, 1, kOlive, Small},
        {"RomanMonths", 9, 6, 13, kOlive, RomanMonths},
        {"ButtonImages", 8, 8, 1, kOlive, ButtonImages},
        {"DIAMONDS", 16, 14, 17, kTeal, Diamonds},
        {"UPDATES", 16, 14, 6, kTeal, Updates},
        {"ScrollArrows", 15, 9, 2, kOlive, ScrollArrows},
        {"PLUSMINUS", 9, 9, 4, kOlive, PlusMinus},
        {"INDICATOR", 6, 10, 7, kWhite, Indicator},
        {"TITLE", 7, 12, 10, kOlive, Title},
        {"MARKER", 10, 10, 10, kOlive, Marker},
        {"MENU", 16, 14, 16, kTeal, Menu},
        {"NAVIGATOR", 12, 11, 27, kOlive, Navigator},
        {"SORTINDEX", 6, 7, 10, kTeal, SortIndex},
        {"TITLEMENUIMAGES", 16, 15, 5, kTeal, TitleMenuImages},
        {"NODESTATE", 9, 9, 3, kOlive, NodeState},
    };
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_glyphart <output.cpp>\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(
        out, "// Written by zv_glyphart from resources/glyphs/GlyphArt.cpp; not edited by hand.\n");
    std::fprintf(out, "#include \"platform/gui/GlyphData.h\"\n\nnamespace {\n");
    const auto& entries = Entries();
    for (size_t k = 0; k < entries.size(); ++k) {
        const TEntry& e = entries[k];
        int w = e.CellWidth * e.Count, h = e.CellHeight;
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        COLORREF m = e.MaskColor;
        std::fill(px.begin(), px.end(),
                  (static_cast<uint32_t>(GetRValue(m)) << 16) | (GetGValue(m) << 8) | GetBValue(m));
        for (int i = 0; i < e.Count; ++i) {
            TCell cell(px.data(), w, i * e.CellWidth, e.CellWidth, e.CellHeight);
            e.Paint(cell, i, e.Name);
        }
        std::fprintf(out, "const uint32_t kPixels%zu[] = {", k);
        for (size_t i = 0; i < px.size(); ++i)
            std::fprintf(out, "%s0x%06X,", i % 12 ? "" : "\n    ", px[i]);
        std::fprintf(out, "\n};\n");
    }
    std::fprintf(out, "}  // namespace\n\nconst TGlyphData kGlyphData[] = {\n");
    for (size_t k = 0; k < entries.size(); ++k) {
        const TEntry& e = entries[k];
        std::fprintf(out, "    {\"%s\", %d, %d, %d, 0x%06X, kPixels%zu},\n", e.Name, e.CellWidth,
                     e.CellHeight, e.Count, e.MaskColor, k);
    }
    std::fprintf(out, "};\nconst size_t kGlyphDataCount = %zu;\n", entries.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
