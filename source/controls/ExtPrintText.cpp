// ExtPrint: aligned, wrapped text output (plain and rich), the wrap-and-ellipsis splitter
// and the list-text drawing of grid titles and cells.
#include <algorithm>
#include <memory>
#include <vector>

#include "controls/ExtPrint.h"
#include "core/zvSysStr.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"

namespace {

// One line of BreakLines' result, as a range into the source text. Width is the sum of the
// per-character widths given for that range, with no blank or break that ended the line counted
// in.
struct TLineSpan {
    size_t Start = 0, Len = 0;
    int Width = 0;
};

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// The line splitting of WriteText: lines end before a CR or LF (a pair of them is one
// break), at the last blank before the character that would pass Max, and at the end of the
// text. A line without a blank that is wider than Max is cut at Max (at least one character
// a line, so that a character wider than the line still makes progress).
std::vector<TLineSpan> BreakLines(const AnsiString& text, const std::vector<int>& w, int max) {
    std::vector<TLineSpan> out;
    const size_t n = text.size();
    size_t s = 0;
    while (s < n) {
        // The last blank is remembered together with the width before it, so falling back to it
        // needs no second summing of the line.
        size_t i = s, blank = AnsiString::npos;
        int width = 0, blankWidth = 0;
        for (;;) {
            if (i >= n) {
                out.push_back({s, i - s, width});
                s = n;
                break;
            }
            char c = text[i];
            if (IsBreak(c)) {
                out.push_back({s, i - s, width});
                s = i + 1;
                // A break at the very end of the text adds no empty line after it, because s then
                // equals n and the outer loop stops.
                if (s < n && IsBreak(text[s])) ++s;
                break;
            }
            if (c == ' ') {
                blank = i;
                blankWidth = width;
            }
            // The blank is recorded before this test, so a blank that itself passes max ends the
            // line just before it. With characters 10 wide and max 30, "ab cd" passes at 'c' (30 +
            // 10), giving "ab" with width 20 and a next line starting at 'c'.
            if (width + w[i] > max && i > s) {
                if (blank != AnsiString::npos) {
                    out.push_back({s, blank - s, blankWidth});
                    s = blank + 1;
                } else {
                    out.push_back({s, i - s, width});
                    s = i;
                }
                break;
            }
            width += w[i];
            ++i;
        }
    }
    return out;
}

// The look of each character of a rich text: its font on the measuring DC and on the
// drawing DC (nil: the DC's own), and its colour.
struct TRichLook {
    HFONT Measure = nullptr, Draw = nullptr;
    bool HasColor = false;
    COLORREF Color = 0;
};
// LookOf holds an index into Looks for each character. Entry 0 of Looks is the default look with
// the DC's own font and colour, so plain text uses it throughout.
struct TRichLayout {
    std::vector<TRichLook> Looks;
    std::vector<int> LookOf;  // per character
};

// Turns the linked runs into a look for each character. Fonts made by CopyScaleFont are appended
// to copies, and the caller has to delete them once drawing is done.
TRichLayout LayoutOf(const AnsiString& text, const TRichInfo* info, bool scaled, double scale,
                     std::vector<HFONT>& copies) {
    TRichLayout l;
    l.Looks.push_back(TRichLook{});
    l.LookOf.assign(text.size(), 0);
    size_t p = 0;
    for (const TRichInfo* r = info; r; r = r->Next) {
        // Each look starts as a copy of the previous one, so a colour run keeps the font set
        // earlier. A font run of 3 and then a colour run of 2 over 7 characters give the indexes
        // 1,1,1,2,2,2,2.
        TRichLook look = l.Looks.back();
        bool changed = false;
        if (r->Token == rtFont) {
            auto h = reinterpret_cast<HFONT>(r->Value);
            if (h && GetObjectType(h) == OBJ_FONT) {
                look.Measure = h;
                look.Draw = h;
                if (scaled) {
                    look.Draw = CopyScaleFont(h, scale);
                    copies.push_back(look.Draw);
                }
                changed = true;
            }
        } else if (r->Token == rtColor) {
            look.HasColor = true;
            look.Color = static_cast<COLORREF>(r->Value);
            changed = true;
        }
        if (changed) l.Looks.push_back(look);
        int idx = static_cast<int>(l.Looks.size()) - 1;
        // A run that changes nothing still uses up its Count characters. A negative count is taken
        // as 0, and a run passing the end of the text is cut there.
        size_t end = std::min(text.size(), p + static_cast<size_t>(std::max(r->Count, 0)));
        for (size_t i = p; i < end; ++i) l.LookOf[i] = idx;
        p = end;
    }
    // The characters after the last run keep the last look.
    for (size_t i = p; i < text.size(); ++i) l.LookOf[i] = static_cast<int>(l.Looks.size()) - 1;
    return l;
}

HFONT SelectLookFont(HDC dc, HFONT font, HFONT base) {
    return static_cast<HFONT>(SelectObject(dc, font ? font : base));
}

// WriteText, PrintText, WriteRichText and PrintRichText: measured on mdc, drawn on dc.
SIZE OutputText(HDC mdc, HDC dc, const RECT& R, const AnsiString& text, TPrintStyles styles,
                THorzAlignment ha, TVertAlignment va, const TRichInfo* info, bool rich) {
    const bool vert = styles.Contains(psVertical);
    // Returning here also protects the code below, which takes the largest element of h and
    // indexes n - 1; both need at least one character.
    if (text.empty()) {
        SIZE s{};
        GetTextExtentPoint32(dc, CharSample, 1, &s);
        return vert ? SIZE{s.cy + 1, s.cx + 1} : SIZE{s.cx + 1, s.cy + 1};
    }
    double sx = 1, sy = 1;
    // With two different DCs, sizes measured on mdc are converted by the ratio of their
    // resolutions: 96 dpi measured and 600 dpi drawn gives 6.25. A resolution reported as 0 leaves
    // the factor at 1.
    if (mdc != dc) {
        int mx = GetDeviceCaps(mdc, LOGPIXELSX), my = GetDeviceCaps(mdc, LOGPIXELSY);
        if (mx > 0) sx = double(GetDeviceCaps(dc, LOGPIXELSX)) / mx;
        if (my > 0) sy = double(GetDeviceCaps(dc, LOGPIXELSY)) / my;
    }
    // Vertical text runs along the y axis and stacks its lines along x, so the two scales and the
    // two sides of R change places. From here on W is the room along a line and H the room across
    // the lines.
    const double charScale = vert ? sy : sx, lineScale = vert ? sx : sy;
    const int W = vert ? R.Height() : R.Width(), H = vert ? R.Width() : R.Height();
    const size_t n = text.size();

    std::vector<HFONT> copies;
    TRichLayout layout =
        LayoutOf(text, rich ? info : nullptr, rich && mdc != dc, lineScale, copies);
    HFONT mBase = static_cast<HFONT>(GetCurrentObject(mdc, OBJ_FONT));
    HFONT dBase = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
    COLORREF baseColor = GetTextColor(dc);

    // Every character measured alone, in its own font.
    std::vector<int> w(n), h(n);
    // No look has the index -1, so the first character always selects its font.
    int look = -1;
    for (size_t i = 0; i < n; ++i) {
        if (layout.LookOf[i] != look) {
            look = layout.LookOf[i];
            SelectLookFont(mdc, layout.Looks[size_t(look)].Measure, mBase);
        }
        SIZE s{};
        GetTextExtentPoint32(mdc, &text[i], 1, &s);
        // Widths are truncated and heights rounded, both in units of the drawing DC: at 6.25 a
        // character 7 wide becomes 43 and one 16 high becomes 100. The same widths serve for
        // breaking, aligning and drawing, which keeps the drawn line as long as the one that was
        // fitted.
        w[i] = static_cast<int>(Trunc(s.cx * static_cast<Extended>(charScale)));
        h[i] = static_cast<int>(Round(s.cy * static_cast<Extended>(lineScale)));
    }
    SelectObject(mdc, mBase);

    std::vector<TLineSpan> lines = BreakLines(text, w, W);
    // Plain text has one line height, the tallest character; rich lines each their own.
    std::vector<int> lh(lines.size());
    int all = *std::max_element(h.begin(), h.end());
    for (size_t k = 0; k < lines.size(); ++k) {
        if (!rich) {
            lh[k] = all;
            continue;
        }
        const TLineSpan& l = lines[k];
        // Starting from the character at the line's start gives an empty line a height too, that
        // of the break or blank it stands on.
        size_t at = std::min(l.Start, n - 1);
        lh[k] = h[at];
        for (size_t i = l.Start; i < l.Start + l.Len; ++i) lh[k] = std::max(lh[k], h[i]);
    }
    int total = 0, widest = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        total += lh[k];
        widest = std::max(widest, lines[k].Width);
    }
    // The offset may be negative: text 130 high centred in 100 starts 15 before the edge, so it
    // overhangs equally on both sides.
    int off = va == alVertBottom ? H - total : va == alVertCenter ? (H - total) / 2 : 0;
    int x = R.Left, y = vert ? R.Bottom : R.Top;
    if (vert)
        x += off;
    else
        y += off;

    if (!styles.Contains(psCalcOnly)) {
        UINT flags = (styles.Contains(psClipped) ? ETO_CLIPPED : 0) |
                     (styles.Contains(psOpaque) ? ETO_OPAQUE : 0);
        const int rightGap = static_cast<int>(Round(charScale));
        look = -1;
        for (size_t k = 0; k < lines.size(); ++k) {
            const TLineSpan& l = lines[k];
            // With W 100 and a line of 60 at scale 1, right alignment starts at 39, leaving a gap
            // of one unit, and centring starts at 20. For vertical text this offset is taken
            // upwards from the bottom edge.
            int lo = ha == alHorzRight    ? W - l.Width - rightGap
                     : ha == alHorzCenter ? (W - l.Width) / 2
                                          : 0;
            int px = vert ? x : x + lo, py = vert ? y - lo : y;
            size_t i = l.Start;
            while (i < l.Start + l.Len) {
                size_t j = i;
                int pw = 0, ph = 0;
                // Neighbouring characters with the same look go out in a single call; pw and ph
                // become the size of that piece.
                while (j < l.Start + l.Len && layout.LookOf[j] == layout.LookOf[i]) {
                    pw += w[j];
                    ph = std::max(ph, h[j]);
                    ++j;
                }
                if (layout.LookOf[i] != look) {
                    look = layout.LookOf[i];
                    const TRichLook& lk = layout.Looks[size_t(look)];
                    SelectLookFont(dc, lk.Draw, dBase);
                    SetTextColor(dc, lk.HasColor ? lk.Color : baseColor);
                }
                int lower = rich ? MulDiv(lh[k] - ph, 8, 10) : 0;
                int tx = vert ? px + lower : px, ty = vert ? py : py + lower;
                RECT cell = vert ? RECT{tx, ty - pw, tx + ph, ty} : RECT{tx, ty, tx + pw, ty + ph};
                // The rectangle serves both for clipping and for the opaque fill. Filling all of R
                // for each piece would erase the pieces already drawn, so an opaque piece gets
                // only its own cell, cut to R when clipping is also asked for.
                RECT box = R;
                if (flags & ETO_OPAQUE) {
                    box = cell;
                    if (flags & ETO_CLIPPED)
                        box = RECT{std::max(cell.Left, R.Left), std::max(cell.Top, R.Top),
                                   std::min(cell.Right, R.Right), std::min(cell.Bottom, R.Bottom)};
                }
                // Passing w as the character advances makes the output follow the measured widths
                // instead of the drawing font's own.
                ExtTextOut(dc, tx, ty, flags, flags ? &box : nullptr, &text[i], UINT(j - i), &w[i]);
                if (vert)
                    py -= pw;
                else
                    px += pw;
                i = j;
            }
            if (vert)
                x += lh[k];
            else
                y += lh[k];
        }
        // The base font must be back in the DC before the scaled copies are deleted below, since a
        // font may not be deleted while it is selected.
        SelectObject(dc, dBase);
        SetTextColor(dc, baseColor);
    }
    for (HFONT c : copies) DeleteFontHandle(c);
    // One unit, scaled per axis, is added to the extent. Vertical text reports the stacked line
    // heights as cx and the longest line as cy.
    int ax = static_cast<int>(Round(sx)), ay = static_cast<int>(Round(sy));
    return vert ? SIZE{total + ax, widest + ay} : SIZE{widest + ax, total + ay};
}

struct TSplitLine {
    AnsiString Text;
    size_t Start = 0;  // where the line starts in the text
    int Width = 0;     // of the final text
};

int WidthOf(const std::vector<int>& w, size_t start, size_t len) {
    int s = 0;
    for (size_t i = start; i < start + len; ++i) s += w[i];
    return s;
}

// SplitText's lines with the positions they start at.
std::vector<TSplitLine> SplitLines(HDC dc, int width, int height, const AnsiString& text,
                                   SIZE& size) {
    std::vector<TSplitLine> out;
    size = SIZE{0, 0};
    if (text.empty()) return out;
    SIZE sample{};
    GetTextExtentPoint32(dc, CharSample, 1, &sample);
    size.cy = sample.cy;
    // At least one line is allowed even when the height is too small for it. A height of 50 with
    // lines of 16 allows 3.
    const size_t maxLines = static_cast<size_t>(std::max(size.cy > 0 ? height / size.cy : 1, 1));
    const size_t n = text.size();
    std::vector<int> w(n);
    for (size_t i = 0; i < n; ++i) {
        SIZE s{};
        GetTextExtentPoint32(dc, &text[i], 1, &s);
        w[i] = s.cx;
    }
    // Only CR followed by LF breaks a line here; a single CR or LF is treated as an ordinary
    // character, unlike in BreakLines.
    auto crlf = [&](size_t i) { return i + 1 < n && text[i] == '\r' && text[i + 1] == '\n'; };
    auto skipBlanks = [&](size_t i) {
        while (i < n && text[i] == ' ') ++i;
        return i;
    };
    std::vector<std::pair<size_t, size_t>> spans;  // start, length
    size_t pos = 0;
    while (pos < n) {
        // The last permitted line takes all the remaining text, including any later line breaks,
        // and is shortened below if it is too wide.
        if (spans.size() + 1 >= maxLines) {
            spans.emplace_back(pos, n - pos);
            break;
        }
        size_t i = pos, next = n, len = n - pos;
        int run = 0;
        for (; i < n; ++i) {
            if (crlf(i)) {
                len = i - pos;
                next = skipBlanks(i + 2);
                break;
            }
            run += w[i];
            if (run > width) {
                size_t j = i;
                while (j > pos && text[j] != ' ') --j;
                // A blank at pos itself does not count, as breaking there would leave a line of
                // nothing but that blank.
                if (j > pos) {
                    len = j - pos + 1;  // the blank stays at the line's end
                    next = skipBlanks(j + 1);
                } else {
                    // No blank: the word is never split, so the line runs to its end.
                    size_t k = i;
                    while (k < n && text[k] != ' ' && !crlf(k)) ++k;
                    len = k - pos;
                    next = crlf(k) ? skipBlanks(k + 2) : skipBlanks(k);
                }
                break;
            }
        }
        spans.emplace_back(pos, len);
        pos = next;
    }
    // Trailing blanks and control characters are dropped, while Start stays valid. The cast to
    // unsigned keeps characters above 127 from comparing as negative and being dropped as well.
    for (auto [start, len] : spans) {
        while (len > 0 && static_cast<unsigned char>(text[start + len - 1]) <= ' ') --len;
        TSplitLine line;
        line.Start = start;
        line.Text = text.substr(start, len);
        line.Width = WidthOf(w, start, len);
        // Taken before the shortening, so size.cx tells how wide the lines would need to be and
        // can exceed width. AdjustTextWidth and the Overflow result depend on this.
        size.cx = std::max<LONG>(size.cx, line.Width);
        if (line.Width > width) {
            // Shortened: the first k characters, where the k-th passes the width, with the
            // last two of them (one when k <= 2) and one more as dots.
            size_t k = 0;
            int r = 0;
            // With characters 10 wide and a width of 35, "abcdef" passes at k = 4, and "abcd"
            // becomes "ab...". The result is measured anew because the dots have no entry in w.
            while (k < len) {
                r += w[start + k];
                ++k;
                if (r > width) break;
            }
            AnsiString s = text.substr(start, k);
            s[k - 1] = '.';
            if (k > 2) s[k - 2] = '.';
            s += '.';
            SIZE e{};
            GetTextExtentPoint32(dc, s.data(), static_cast<int>(s.size()), &e);
            line.Text = s;
            line.Width = e.cx;
        }
        out.push_back(std::move(line));
    }
    return out;
}

int ExtentOf(HDC dc, const AnsiString& s, size_t from, size_t len) {
    SIZE e{};
    if (len) GetTextExtentPoint32(dc, s.data() + from, static_cast<int>(len), &e);
    return e.cx;
}

}  // namespace

// With one DC for both roles the scales stay 1 and nothing is converted.
SIZE WriteText(HDC DC, const RECT& R, const AnsiString& Text, TPrintStyles Styles,
               THorzAlignment HorzAlign, TVertAlignment VertAlign) {
    return OutputText(DC, DC, R, Text, Styles, HorzAlign, VertAlign, nullptr, false);
}

// Line breaks follow the fonts of MeasureDC, scaled to DC, so the output keeps the layout measured
// there.
SIZE PrintText(HDC MeasureDC, HDC DC, const RECT& R, const AnsiString& Text, TPrintStyles Styles,
               THorzAlignment HorzAlign, TVertAlignment VertAlign) {
    return OutputText(MeasureDC, DC, R, Text, Styles, HorzAlign, VertAlign, nullptr, false);
}

SIZE WriteRichText(HDC DC, const RECT& R, const AnsiString& Text, TPrintStyles Styles,
                   THorzAlignment HorzAlign, TVertAlignment VertAlign, TRichInfo* Info) {
    return OutputText(DC, DC, R, Text, Styles, HorzAlign, VertAlign, Info, true);
}

SIZE PrintRichText(HDC MeasureDC, HDC DC, const RECT& R, const AnsiString& Text,
                   TPrintStyles Styles, THorzAlignment HorzAlign, TVertAlignment VertAlign,
                   TRichInfo* Info) {
    return OutputText(MeasureDC, DC, R, Text, Styles, HorzAlign, VertAlign, Info, true);
}

// Size is filled even when Lines is nil, which allows measuring only. The object slot of each line
// carries its width in pixels as an integer, so readers must cast it back and never use it as an
// object.
void SplitText(HDC DC, Integer Width, Integer Height, const AnsiString& Text, TStrings* Lines,
               SIZE& Size) {
    std::vector<TSplitLine> lines = SplitLines(DC, Width, Height, Text, Size);
    if (!Lines) return;
    Lines->BeginUpdate();
    Lines->Clear();
    for (const TSplitLine& l : lines)
        Lines->AddObject(l.Text, reinterpret_cast<TObject*>(static_cast<intptr_t>(l.Width)));
    Lines->EndUpdate();
}

// Finds the smallest width the widest line can shrink to within Height. With characters 10 wide
// and room for two lines, "aaaa bb" goes from 70 down to 40. A TextWidth of 0 or less is replaced
// by the text's width on one line.
Integer AdjustTextWidth(HDC DC, Integer Height, Integer MinWidth, Integer TextWidth,
                        const AnsiString& Text) {
    if (TextWidth <= 0) TextWidth = ExtentOf(DC, Text, 0, Text.size());
    if (TextWidth < MinWidth) return TextWidth;
    Integer best = TextWidth;
    // Every width is tried, and each try measures the whole text again, so the cost grows with the
    // range times the text length.
    for (Integer w = std::max(MinWidth, 0); w <= TextWidth; ++w) {
        SIZE s{};
        SplitLines(DC, w, Height, Text, s);
        best = std::min<Integer>(best, s.cx);
    }
    return best;
}

void DrawListTextEx(HDC DC, const AnsiString& Text, TStrings* Lines, const RECT& R, bool Vertical,
                    THorzAlignment HorzAlign, TVertAlignment VertAlign, TListTextInfo* Info) {
    const int W = Vertical ? R.Height() : R.Width(), H = Vertical ? R.Width() : R.Height();
    const AnsiString text = TrimRight(Text);
    // A WrapWidth larger than the room lets lines run wider than R; drawing then clips them at its
    // edge instead of shortening them with dots.
    const int wrap = Info && Info->WrapWidth > W ? Info->WrapWidth : W;
    SIZE size{};
    std::vector<TSplitLine> lines = SplitLines(DC, wrap, H, text, size);
    if (Lines) {
        Lines->BeginUpdate();
        Lines->Clear();
        for (const TSplitLine& l : lines)
            Lines->AddObject(l.Text, reinterpret_cast<TObject*>(static_cast<intptr_t>(l.Width)));
        Lines->EndUpdate();
    }
    const int L = size.cy, count = static_cast<int>(lines.size());
    // Unlike in OutputText the offset never goes negative, so text that is too high keeps its
    // beginning visible.
    int off = VertAlign == alVertBottom   ? std::max(H - count * L, 0)
              : VertAlign == alVertCenter ? std::max((H - count * L) / 2, 0)
                                          : 0;
    int x = R.Left, y = Vertical ? R.Bottom : R.Top;
    if (Vertical)
        x += off;
    else
        y += off;

    // The highlighted range of the text, [hs, he); hs = he when there is none.
    size_t hs = 0, he = 0;
    if (Info && !Info->Highlight.empty()) {
        Integer p = TextPos(Info->Highlight, text);
        if (p > 0) {
            // TextPos counts from 1, with 0 for not found, while hs counts from 0.
            hs = static_cast<size_t>(p - 1);
            he = hs + Info->Highlight.size();
        }
    }
    for (const TSplitLine& l : lines) {
        const int lo = HorzAlign == alHorzRight    ? std::max(W - l.Width - 1, 0)
                       : HorzAlign == alHorzCenter ? std::max((W - l.Width) / 2, 0)
                                                   : 0;
        int px = Vertical ? x : x + lo, py = Vertical ? y - lo : y;
        const size_t len = l.Text.size();
        // The range is clamped to this line and made relative to it, so a highlight running over a
        // wrap is marked on both lines. For the range 4 to 9 and a line starting at 6 with 10
        // characters, a is 0 and b is 3, and the cuts are 0, 0, 3, 10.
        size_t a = std::clamp(hs, l.Start, l.Start + len) - l.Start;
        size_t b = std::clamp(he, l.Start, l.Start + len) - l.Start;
        size_t cuts[4] = {0, a, b, len};
        // Without a highlight on this line the first part covers it whole and the other two are
        // empty.
        if (a >= b) cuts[1] = cuts[2] = len;
        for (int part = 0; part < 3; ++part) {
            size_t from = cuts[part], to = cuts[part + 1];
            if (from >= to) continue;
            bool inverted = part == 1;
            COLORREF fg = GetTextColor(DC), bg = GetBkColor(DC);
            int mode = GetBkMode(DC);
            // Text and background colours are swapped, and the opaque mode is needed for the
            // swapped background to show behind the characters. All three settings are put back
            // before the next part.
            if (inverted) {
                SetTextColor(DC, bg);
                SetBkColor(DC, fg);
                SetBkMode(DC, OPAQUE);
            }
            ExtTextOut(DC, px, py, ETO_CLIPPED, &R, l.Text.data() + from, UINT(to - from), nullptr);
            if (inverted) {
                SetTextColor(DC, fg);
                SetBkColor(DC, bg);
                SetBkMode(DC, mode);
            }
            int pw = ExtentOf(DC, l.Text, from, to - from);
            if (Vertical)
                py -= pw;
            else
                px += pw;
        }
        if (Vertical)
            x += L;
        else
            y += L;
    }
    if (Info) {
        // TextWidth is the width before shortening, and Overflow compares it with the room in R,
        // not with the wrap width: a line of 100 wrapped at 120 in a cell of 80 counts as
        // overflowing.
        Info->TextWidth = size.cx;
        Info->LineHeight = size.cy;
        Info->Overflow = Info->TextWidth > W;
    }
}

void DrawListText(HDC DC, const AnsiString& Text, TStrings* Lines, const RECT& R, bool Vertical,
                  THorzAlignment HorzAlign, TVertAlignment VertAlign) {
    DrawListTextEx(DC, Text, Lines, R, Vertical, HorzAlign, VertAlign, nullptr);
}
