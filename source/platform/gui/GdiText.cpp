// Text: fonts through fontconfig and FreeType over the DejaVu faces, drawn by cairo.
//
// A font is resolved once per (face, em size, weight, italic): the platform's face names
// map to DejaVu Sans, Serif or Sans Mono; cell metrics come from the face's OS/2 Windows
// ascent and descent (as the platform's text metrics do), advances are the hinted integer
// advances of each glyph. Text stays 1251 bytes up to the glyph lookup, which goes through
// the 1251 code table one character at a time.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/gui/GdiFonts.h"
#include "platform/gui/GdiObjects.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"

namespace gdi {

namespace {

// Resolves a LOGFONT to a cached face with whole-pixel advances, then measures, aligns, draws and
// logs text from that face. ExtTextOut and DrawText work out positions in logical units, log them,
// narrow the DC's clip and hand over to RenderText, which lets cairo paint straight into the
// bitmap's own pixels. DrawText first sends its text through Layout to split it into lines.
// Colours, alignment and the current position live in the DC; the font cache is shared by the
// process, guarded by the recursive Lock() and never emptied.
bool HasWord(const AnsiString& lower, const char* word) {
    return lower.find(word) != AnsiString::npos;
}

}  // namespace

const char* DejaVuFamily(const char* face, BYTE pitchAndFamily) {
    AnsiString f = face ? AnsiLowerCase(face) : AnsiString();
    // Fixed pitch is tested first, so it wins over the name: "Times" asked for with FIXED_PITCH
    // gives the mono face. Only the two low bits hold the pitch.
    if ((pitchAndFamily & 0x3) == FIXED_PITCH || HasWord(f, "courier") || HasWord(f, "mono") ||
        HasWord(f, "console") || HasWord(f, "fixedsys") || HasWord(f, "terminal") ||
        HasWord(f, "consolas"))
        return "DejaVu Sans Mono";
    // "MS Serif" lands here, while "MS Sans Serif" contains "sans" and falls through to DejaVu
    // Sans. The FF_ROMAN family bits count only when no face name is given.
    if (HasWord(f, "times") || (HasWord(f, "serif") && !HasWord(f, "sans")) ||
        HasWord(f, "georgia") || HasWord(f, "garamond") || HasWord(f, "roman") ||
        ((pitchAndFamily & 0xF0) == FF_ROMAN && f.empty()))
        return "DejaVu Serif";
    return "DejaVu Sans";
}

namespace {

// Holds only what changes the face or its metrics. Underline, strikeout, quality and escapement
// are left out because RenderText reads them from the LOGFONT at each draw, so fonts that differ
// only in those share one entry.
struct TFontKey {
    AnsiString Family;
    int Em;
    bool Bold, Italic;
    bool operator<(const TFontKey& o) const {
        return std::tie(Family, Em, Bold, Italic) < std::tie(o.Family, o.Em, o.Bold, o.Italic);
    }
};

// Returns a pattern the caller must destroy.
FcPattern* MatchFace(const AnsiString& family, bool bold, bool italic) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    FcChar8* got = nullptr;
    // Fontconfig answers with the nearest font it has when the family is absent, so a match alone
    // proves nothing. The family name of the result is checked to turn such a substitute into an
    // exception.
    if (!match || FcPatternGetString(match, FC_FAMILY, 0, &got) != FcResultMatch ||
        std::strncmp(reinterpret_cast<const char*>(got), "DejaVu", 6) != 0) {
        if (match) FcPatternDestroy(match);
        throw EInvalidOperation("The font " + family +
                                " is not installed (package fonts-dejavu-core)");
    }
    return match;
}

}  // namespace

// Runs for a face that ResolveFont gives up on halfway. Cached faces are not destroyed, because
// the cache itself is never deleted.
TFontFace::~TFontFace() {
    if (Scaled) cairo_scaled_font_destroy(Scaled);
    if (Face) cairo_font_face_destroy(Face);
}

// The returned reference stays valid for the life of the process, since entries are heap objects
// that are never removed. Callers may keep it while other fonts are being resolved.
const TFontFace& ResolveFont(const LOGFONT& lf) {
    static std::map<TFontKey, std::unique_ptr<TFontFace>>* cache =
        new std::map<TFontKey, std::unique_ptr<TFontFace>>;
    // The lock has to be recursive: a positive height makes this function call itself while
    // holding it.
    std::lock_guard g(Lock());
    AnsiString family = DejaVuFamily(lf.lfFaceName, lf.lfPitchAndFamily);
    bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    // A height of zero means the default, an em of 12 pixels.
    LONG h = lf.lfHeight == 0 ? -12 : lf.lfHeight;
    // A positive height is the cell: find the em that gives it, through the face's own
    // ascent and descent at the em of the first guess.
    int64_t wanted = h < 0 ? -int64_t(h) : 0;
    // The probe's negative height takes the other branch, so the recursion ends after one step.
    // CellRatio comes from design units and does not depend on the probe's size. With a ratio of
    // 1.25, a cell height of 20 gives an em of 16.
    if (h > 0) {
        LOGFONT p = lf;
        p.lfHeight = -1000;
        const TFontFace& probe = ResolveFont(p);
        wanted = std::max<int64_t>(1, std::llround(h / probe.CellRatio));
    }
    // Keeps the em between 1 and 2000 pixels, however extreme the requested height. The 64-bit
    // value lets even the lowest LONG be negated without overflow.
    int em = static_cast<int>(std::clamp<int64_t>(wanted, 1, 2000));
    // The key uses the resolved em rather than the height, so in the example above heights 20 and
    // -16 find the same entry.
    TFontKey key{family, em, bold, italic};
    auto it = cache->find(key);
    if (it != cache->end()) return *it->second;

    auto f = std::make_unique<TFontFace>();
    // The face is opened from the matched file by FreeType here, so that the font stays
    // the one matched whatever cairo's own matching would choose.
    FcPattern* match = MatchFace(family, bold, italic);
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // FreeType is initialised once, on the first font that is not cached, and stays up because the
    // faces opened from it are kept.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        FT_Init_FreeType(&lib);
        return lib;
    }();
    FT_Face ftFace = nullptr;
    FT_Error err =
        file ? FT_New_Face(library, reinterpret_cast<const char*>(file), index, &ftFace) : 1;
    // The file name points into the pattern, so the pattern may be released only after FT_New_Face
    // has used it.
    FcPatternDestroy(match);
    if (err || !ftFace) throw EInvalidOperation("The font " + family + " cannot be opened");
    f->FtFace = ftFace;
    // Cairo refers to the FreeType face without owning it, so that face must stay open as long as
    // cairo may use it.
    f->Face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    cairo_matrix_t fm, ctm;
    cairo_matrix_init_scale(&fm, em, em);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* opt = cairo_font_options_create();
    // Metric hinting rounds the advances to whole pixels, which lets the integer Advance table
    // match what is drawn.
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
    f->Scaled = cairo_scaled_font_create(f->Face, &fm, &ctm, opt);
    cairo_font_options_destroy(opt);
    if (cairo_scaled_font_status(f->Scaled) != CAIRO_STATUS_SUCCESS)
        throw EInvalidOperation("The font " + family + " cannot be loaded");
    f->Em = em;
    f->Family = family;
    // The locked face must be unlocked before cairo measures glyphs below, since cairo needs the
    // same face for that. Only the metrics and the glyph lookup happen in between.
    FT_Face ft = cairo_ft_scaled_font_lock_face(f->Scaled);
    double upem = ft->units_per_EM;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    // Without an OS/2 table the general ascender and descender are used. FreeType gives the
    // descender as a negative number below the baseline, hence the minus sign.
    double asc = os2 ? os2->usWinAscent : ft->ascender;
    double desc = os2 ? os2->usWinDescent : -ft->descender;
    f->CellRatio = (asc + desc) / upem;
    // Design units are scaled to pixels and rounded separately. With 1000 units per em, an ascent
    // of 900, a descent of 250 and an em of 16, this gives 14 and 4, a cell of 18.
    f->Ascent = static_cast<int>(std::lround(asc * em / upem));
    f->Descent = static_cast<int>(std::lround(desc * em / upem));
    f->AveWidth = os2 ? static_cast<int>(std::lround(os2->xAvgCharWidth * em / upem)) : em / 2;
    // One fourteenth of the em, but at least one pixel: an em of 6 gives 1 and an em of 28 gives
    // 2.
    f->Underline = std::max(1, static_cast<int>(std::lround(em / 14.0)));
    for (int c = 0; c < 256; ++c) {
        char32_t u =
            c < 0x80 ? static_cast<char32_t>(c) : Cp1251ToUnicode(static_cast<unsigned char>(c));
        // Glyph 0 marks a character the face lacks or a code with no Unicode value. RenderText
        // draws nothing for it but still moves the pen by its advance.
        FT_UInt gi = u ? FT_Get_Char_Index(ft, u) : 0;
        f->Glyph[c] = gi;
    }
    cairo_ft_scaled_font_unlock_face(f->Scaled);
    for (int c = 0; c < 256; ++c) {
        cairo_glyph_t g{f->Glyph[c], 0, 0};
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(f->Scaled, &g, 1, &ext);
        f->Advance[c] = static_cast<int>(std::lround(ext.x_advance));
        // Control characters below 0x20 are left out, so they cannot widen the reported maximum.
        if (c >= 0x20) f->MaxWidth = std::max(f->MaxWidth, f->Advance[c]);
    }
    // Taken before the move, which leaves f empty.
    auto* raw = f.get();
    cache->emplace(key, std::move(f));
    return *raw;
}

// A plain sum without kerning, so the width of a text equals the widths of its pieces added up.
// The cast matters: char may be signed, and Cyrillic bytes from 0x80 up would otherwise index
// below the table.
int TextWidthOf(const TFontFace& f, const char* text, int count) {
    int w = 0;
    for (int i = 0; i < count; ++i) w += f.Advance[static_cast<unsigned char>(text[i])];
    return w;
}

namespace {

TFontObj* FontOf(TDcObj* d) {
    return d->S.Font;
}

// Wraps the DC's target bitmap in a cairo surface without copying, so drawing lands directly in
// Pixels. The bitmap must not be resized or freed while this object lives. Cr stays null when the
// DC has no target, and users must test it.
struct TCairo {
    cairo_surface_t* Surface = nullptr;
    cairo_t* Cr = nullptr;
    TBitmapObj* Bitmap = nullptr;
    explicit TCairo(TDcObj* d, const std::vector<RECT>& clip) {
        Bitmap = TargetOf(d);
        if (!Bitmap) return;
        Surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(Bitmap->Pixels.data()), CAIRO_FORMAT_RGB24,
            Bitmap->Width, Bitmap->Height, Bitmap->Width * 4);
        Cr = cairo_create(Surface);
        // The rectangles form one path, so the clip is their union.
        for (const RECT& r : clip) cairo_rectangle(Cr, r.Left, r.Top, r.Width(), r.Height());
        cairo_clip(Cr);
    }
    ~TCairo() {
        // The context goes first because it draws on the surface. Finishing the surface then ends
        // cairo's use of the pixel memory before the bitmap is used again.
        if (Cr) cairo_destroy(Cr);
        if (Surface) {
            cairo_surface_finish(Surface);
            cairo_surface_destroy(Surface);
        }
    }
    TCairo(const TCairo&) = delete;
    TCairo& operator=(const TCairo&) = delete;
};

void SetColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Draws count characters with their advances at logical (x, y) (the cell's top-left
// corner before rotation). Fills the cell with the background colour when opaque.
void RenderText(TDcObj* d, int x, int y, const char* text, int count, const int* dx,
                const std::vector<RECT>& clip, bool opaqueCell, int extraWidth = -1) {
    TFontObj* font = FontOf(d);
    const TFontFace& f = ResolveFont(font->Log);
    int width = 0;
    for (int i = 0; i < count; ++i)
        width += dx ? dx[i] : f.Advance[static_cast<unsigned char>(text[i])];
    if (extraWidth >= 0) width = extraWidth;
    TCairo c(d, clip);
    if (!c.Cr) return;
    POINT p = ToDevice(d, x, y);
    // Moving the origin to the cell's corner before rotating makes the text turn around that
    // corner, and everything below can use cell coordinates.
    cairo_translate(c.Cr, p.X, p.Y);
    // Escapement is in tenths of a degree, counter-clockwise. Cairo's positive angles turn
    // clockwise on a surface whose y grows downwards, so the sign is reversed: 900 makes the text
    // run upwards.
    double angle = font->Log.lfEscapement / 10.0 * M_PI / 180.0;
    cairo_rotate(c.Cr, -angle);
    int height = f.Ascent + f.Descent;
    if (opaqueCell) {
        SetColor(c.Cr, d->S.BkColor);
        // Without smoothing, the background gets hard edges and does not blend with the pixels
        // around the cell.
        cairo_set_antialias(c.Cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(c.Cr, 0, 0, width, height);
        cairo_fill(c.Cr);
    }
    cairo_set_scaled_font(c.Cr, f.Scaled);
    // The options are set after cairo_set_scaled_font, which replaces the context's font options
    // with those of the cached font. This is where a font asking for no antialiasing gets its way
    // although the cached face was made with grey smoothing.
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_antialias(opt, font->Log.lfQuality == NONANTIALIASED_QUALITY
                                              ? CAIRO_ANTIALIAS_NONE
                                              : CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(c.Cr, opt);
    cairo_font_options_destroy(opt);
    std::vector<cairo_glyph_t> glyphs;
    double pen = 0;
    for (int i = 0; i < count; ++i) {
        auto ch = static_cast<unsigned char>(text[i]);
        // Glyphs are placed on the baseline, which lies Ascent below the top of the cell.
        if (f.Glyph[ch])
            glyphs.push_back(cairo_glyph_t{f.Glyph[ch], pen, static_cast<double>(f.Ascent)});
        pen += dx ? dx[i] : f.Advance[ch];
    }
    SetColor(c.Cr, d->S.TextColor);
    cairo_show_glyphs(c.Cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_set_antialias(c.Cr, CAIRO_ANTIALIAS_NONE);
    if (font->Log.lfUnderline) {
        cairo_rectangle(c.Cr, 0, f.Ascent + 1, pen, f.Underline);
        cairo_fill(c.Cr);
    }
    // The line sits a third of the ascent below the cell's top third boundary upwards from the
    // baseline: an ascent of 15 puts it at 10, five pixels above the baseline.
    if (font->Log.lfStrikeOut) {
        cairo_rectangle(c.Cr, 0, f.Ascent - f.Ascent / 3, pen, f.Underline);
        cairo_fill(c.Cr);
    }
    // Cairo must finish its pending drawing before the pixels are read and changed directly below.
    cairo_surface_flush(c.Surface);
    // cairo may set the unused top byte; a monochrome target keeps black and white only.
    // Unrotated text touches only its cell (underline included).
    RECT touched{0, 0, c.Bitmap->Width, c.Bitmap->Height};
    // The box is widened by a few pixels and by one em on the right for glyphs that overhang their
    // advance. It is computed in 64 bits and saturated, so text placed near the ends of the
    // coordinate range does not wrap around. Rotated text keeps the whole bitmap as its box.
    if (font->Log.lfEscapement == 0)
        touched = RECT{Saturate(int64_t(p.X) - 2), Saturate(int64_t(p.Y) - 2),
                       Saturate(int64_t(p.X) + std::max<int64_t>(width, int64_t(pen)) + f.Em + 2),
                       Saturate(int64_t(p.Y) + height + f.Underline + 3)};
    // Row() takes raw indexes, so the loops rely on the clip rectangles lying inside the bitmap.
    // Both callers pass rectangles cut from DeviceClip.
    for (const RECT& whole : clip) {
        RECT r = Intersect(whole, touched);
        for (int yy = r.Top; yy < r.Bottom; ++yy) {
            uint32_t* row = c.Bitmap->Row(yy);
            for (int xx = r.Left; xx < r.Right; ++xx)
                row[xx] = c.Bitmap->Mono ? MonoOf(row[xx] & 0xFFFFFFu) : row[xx] & 0xFFFFFFu;
        }
    }
}

// Records the logical point as given, before any shift for text alignment, and copies the font's
// attributes so the record does not depend on the font object.
void LogText(TDcObj* d, int x, int y, const char* text, int count, const RECT* rect, DWORD flags) {
    if (!DrawLogRecording()) return;  // no copies of texts and faces for a log that is off
    TDrawRecord r;
    r.Kind = TDrawKind::Text;
    r.Points = {POINT{x, y}};
    if (rect) r.Rect = *rect;
    r.Text.assign(text, static_cast<size_t>(std::max(count, 0)));
    const LOGFONT& lf = FontOf(d)->Log;
    r.FontFace = lf.lfFaceName;
    r.FontHeight = lf.lfHeight;
    r.FontWeight = lf.lfWeight;
    r.FontItalic = lf.lfItalic != 0;
    r.FontEscapement = lf.lfEscapement;
    r.Color = d->S.TextColor;
    r.Color2 = d->S.BkColor;
    r.BkMode = d->S.BkMode;
    r.Flags = flags;
    Log(d, std::move(r));
}

// The cell's top-left corner for the DC's text alignment, and the width of the text.
POINT AlignedOrigin(TDcObj* d, int x, int y, int width) {
    const TFontFace& f = ResolveFont(FontOf(d)->Log);
    UINT a = d->S.TextAlign;
    int64_t ox = x, oy = y;
    // Whole values are compared because the flags overlap: TA_CENTER contains the TA_RIGHT bit,
    // and TA_BASELINE contains TA_BOTTOM. Testing single bits first would treat centred text as
    // right-aligned. With x = 100 and a width of 31, centring gives 85 and right alignment 69.
    if ((a & TA_CENTER) == TA_CENTER)
        ox -= width / 2;
    else if (a & TA_RIGHT)
        ox -= width;
    if ((a & TA_BASELINE) == TA_BASELINE)
        oy -= f.Ascent;
    else if (a & TA_BOTTOM)
        oy -= f.Ascent + f.Descent;
    return POINT{Saturate(ox), Saturate(oy)};
}

}  // namespace
}  // namespace gdi

using namespace gdi;

// Returns the previous alignment, or all bits set when the handle is not a live DC.
UINT SetTextAlign(HDC dc, UINT align) {
    TDcObj* d = FindDc(dc);
    if (!d) return 0xFFFFFFFFu;
    return std::exchange(d->S.TextAlign, align);
}

UINT GetTextAlign(HDC dc) {
    TDcObj* d = FindDc(dc);
    return d ? d->S.TextAlign : 0xFFFFFFFFu;
}

// A negative count draws an empty string here, whereas DrawText takes it to mean text that ends at
// its zero byte.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    return ExtTextOut(dc, x, y, 0, nullptr, text, count < 0 ? 0 : static_cast<UINT>(count),
                      nullptr);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx) {
    TDcObj* d = FindDc(dc);
    if (!d || (count && !text)) return false;
    int n = static_cast<int>(count);
    // With TA_UPDATECP the caller's x and y are ignored and the DC's current position is used, in
    // the log as well.
    if (d->S.TextAlign & TA_UPDATECP) {
        x = d->S.Pos.X;
        y = d->S.Pos.Y;
    }
    LogText(d, x, y, text ? text : "", n, rect, options);
    const TFontFace& f = ResolveFont(FontOf(d)->Log);
    int width = 0;
    for (int i = 0; i < n; ++i)
        width += dx ? dx[i] : f.Advance[static_cast<unsigned char>(text[i])];
    POINT o = AlignedOrigin(d, x, y, width);
    auto clip = DeviceClip(d);
    if (rect && (options & ETO_OPAQUE)) {
        TBrushObj* bk = SolidBrush(d->S.BkColor);
        // The background must replace what is there, so the DC's raster mode is set to plain
        // copying for the fill and put back afterwards.
        int rop = std::exchange(d->S.Rop2, R2_COPYPEN);
        FillDevice(d, ToDevice(d, *rect), bk);
        d->S.Rop2 = rop;
        delete bk;
    }
    // Only the text is narrowed to the rectangle. An empty result skips the drawing, but the
    // position below still moves.
    if (rect && (options & ETO_CLIPPED)) {
        RECT r = ToDevice(d, *rect);
        std::vector<RECT> in;
        for (const RECT& c : clip) {
            RECT i = Intersect(c, r);
            if (!RectEmpty(i)) in.push_back(i);
        }
        clip = std::move(in);
    }
    // A DC without pixels still gets its log entry and its new position; only the painting is
    // skipped.
    if (!clip.empty() && TargetOf(d))
        RenderText(d, o.X, o.Y, text ? text : "", n, dx, clip, d->S.BkMode == OPAQUE);
    // Moves on from the unaligned x: a position of 10 and a width of 30 give 40, whatever the
    // alignment.
    if (d->S.TextAlign & TA_UPDATECP) d->S.Pos.X = Saturate(int64_t(x) + width);
    return true;
}

// Measures one line: line breaks and tabs are not interpreted and count with their own advances.
// The height is that of the cell, even for an empty text.
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
    TDcObj* d = FindDc(dc);
    if (!d || !size || count < 0 || (count && !text)) return false;
    const TFontFace& f = ResolveFont(FontOf(d)->Log);
    *size = SIZE{TextWidthOf(f, text, count), f.Ascent + f.Descent};
    return true;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    TDcObj* d = FindDc(dc);
    if (!d || !tm) return false;
    const LOGFONT& lf = FontOf(d)->Log;
    const TFontFace& f = ResolveFont(lf);
    *tm = TEXTMETRIC{};
    tm->tmAscent = f.Ascent;
    tm->tmDescent = f.Descent;
    tm->tmHeight = f.Ascent + f.Descent;
    // The part of the cell beyond the em: a height of 14 with an em of 12 gives 2.
    tm->tmInternalLeading = tm->tmHeight - f.Em;
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = f.AveWidth;
    tm->tmMaxCharWidth = f.MaxWidth;
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = d->Dpi;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = static_cast<char>(0xFF);
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    // The platform sets the "fixed pitch" bit for variable-pitch fonts.
    bool mono = f.Family == "DejaVu Sans Mono";
    tm->tmPitchAndFamily =
        static_cast<BYTE>((mono ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                          (mono                         ? FF_MODERN
                           : f.Family == "DejaVu Serif" ? FF_ROMAN
                                                        : FF_SWISS));
    // A font created with the default character set reports the Russian one, in line with the 1251
    // tables behind every face.
    tm->tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? RUSSIAN_CHARSET : lf.lfCharSet;
    return true;
}

// Both ends are included, so widths needs room for last - first + 1 values. Codes above 255 are
// refused because the advance table ends there.
BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* widths) {
    TDcObj* d = FindDc(dc);
    if (!d || !widths || first > last || last > 255) return false;
    const TFontFace& f = ResolveFont(FontOf(d)->Log);
    for (UINT c = first; c <= last; ++c) widths[c - first] = f.Advance[c];
    return true;
}

// Reports the name from the LOGFONT, not the DejaVu family that stands in for it. Results count
// the closing zero: a null buffer asks for the size needed, and a five-letter name with room for 4
// copies three letters and returns 4.
int GetTextFace(HDC dc, int count, char* face) {
    TDcObj* d = FindDc(dc);
    if (!d) return 0;
    const char* name = FontOf(d)->Log.lfFaceName;
    int n = static_cast<int>(std::strlen(name));
    if (!face) return n + 1;
    if (count <= 0) return 0;
    int k = std::min(n, count - 1);
    std::memcpy(face, name, static_cast<size_t>(k));
    face[k] = 0;
    return k + 1;
}

namespace {

struct TLine {
    AnsiString Text;
    int Width = 0;
    int Prefix = -1;  // the index of the character to underline
};

// Removes prefix marks: '&' underlines the next character, "&&" is one '&'.
AnsiString StripPrefix(const AnsiString& s, int& prefixAt) {
    AnsiString out;
    prefixAt = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        // "&File" becomes "File" with the mark at 0, and "A&&B" becomes "A&B" without one. With
        // several marks the last one wins, and a lone '&' at the end is dropped.
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != '&') prefixAt = static_cast<int>(out.size());
        } else if (s[i] == '&') {
            continue;
        }
        out += s[i];
    }
    return out;
}

// Tab stops lie every eight average widths from the start of the line. With an average of 7 they
// are 56 apart, so a tab at 60 moves to 112, and so does one at exactly 56. The test for zero
// avoids a division by zero. DrawText repeats this rule when it builds its advances.
int MeasureLine(const TFontFace& f, const AnsiString& s, UINT format) {
    if (!(format & DT_EXPANDTABS)) return TextWidthOf(f, s.data(), static_cast<int>(s.size()));
    int w = 0, tab = 8 * f.AveWidth;
    for (char c : s) {
        if (c == '\t')
            w = tab > 0 ? (w / tab + 1) * tab : w;
        else
            w += f.Advance[static_cast<unsigned char>(c)];
    }
    return w;
}

// Returns at least one line, even for an empty text, because the last paragraph is added without
// needing a line break after it.
std::vector<TLine> Layout(const TFontFace& f, const AnsiString& text, UINT format, int maxWidth) {
    std::vector<AnsiString> paragraphs;
    if (format & DT_SINGLELINE) {
        paragraphs.push_back(text);
    } else {
        AnsiString cur;
        for (size_t i = 0; i < text.size(); ++i) {
            // A carriage return, a line feed or the pair of them ends one paragraph, so "a\r\n"
            // gives "a" and an empty line.
            if (text[i] == '\r' || text[i] == '\n') {
                paragraphs.push_back(cur);
                cur.clear();
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                cur += text[i];
            }
        }
        paragraphs.push_back(cur);
    }
    std::vector<TLine> lines;
    for (AnsiString para : paragraphs) {
        // The prefix marks go before the breaking, so that lines are measured as shown.
        int prefix = -1;
        if (!(format & DT_NOPREFIX)) para = StripPrefix(para, prefix);
        // Turns the paragraph's mark into an index within the line: a mark at 8 in a line that
        // starts at 6 becomes 2. Other lines of the paragraph keep -1.
        auto add = [&](size_t from, size_t length) {
            TLine l{para.substr(from, length), 0, -1};
            if (prefix >= 0 && size_t(prefix) >= from && size_t(prefix) < from + length)
                l.Prefix = prefix - static_cast<int>(from);
            lines.push_back(std::move(l));
        };
        bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
        if (!wrap || MeasureLine(f, para, format) <= maxWidth) {
            add(0, para.size());
            continue;
        }
        // Breaks after the last space that keeps the line within the width; a word wider
        // than the line stays whole on a line of its own. Spaces at a break are dropped.
        size_t pos = 0;
        while (pos < para.size()) {
            // The first word is accepted whatever its width, because lastFit is still unset, and
            // this keeps the loop moving forward. If seven characters fit, "aaa bbb ccc" tries 3,
            // 7 and 11, breaks at 7 and starts the next line at 8.
            size_t end = pos, lastFit = AnsiString::npos;
            while (end <= para.size()) {
                size_t next = para.find(' ', end);
                if (next == AnsiString::npos) next = para.size();
                if (MeasureLine(f, para.substr(pos, next - pos), format) > maxWidth &&
                    lastFit != AnsiString::npos)
                    break;
                lastFit = next;
                if (next == para.size()) break;
                end = next + 1;
            }
            add(pos, lastFit - pos);
            pos = lastFit;
            while (pos < para.size() && para[pos] == ' ') ++pos;
        }
    }
    return lines;
}

}  // namespace

// Lays out the text, measures and shortens each line, and then either reports the size or places,
// logs and draws the lines one by one.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    TDcObj* d = FindDc(dc);
    if (!d || !rect || (count && !text)) return 0;
    AnsiString all = count < 0 ? AnsiString(text) : AnsiString(text, static_cast<size_t>(count));
    const TFontFace& f = ResolveFont(FontOf(d)->Log);
    int lineH = f.Ascent + f.Descent;
    int maxWidth = rect->Width();
    std::vector<TLine> lines = Layout(f, all, format, maxWidth);
    int widest = 0;
    for (TLine& l : lines) {
        l.Width = MeasureLine(f, l.Text, format);
        // All three ellipsis styles cut the end of the line. Characters go until the rest plus the
        // dots fits; in a very narrow rectangle only the dots remain, and they may still be too
        // wide.
        if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) &&
            l.Width > maxWidth) {
            int dots = TextWidthOf(f, "...", 3);
            while (!l.Text.empty() && MeasureLine(f, l.Text, format) + dots > maxWidth)
                l.Text.pop_back();
            l.Text += "...";
            l.Width = MeasureLine(f, l.Text, format);
            // Forgets the underline when its character was cut off: five letters kept plus three
            // dots make 8, so a mark at 5 or beyond is dropped.
            if (l.Prefix >= static_cast<int>(l.Text.size()) - 3) l.Prefix = -1;
        }
        widest = std::max(widest, l.Width);
    }
    int total = lineH * static_cast<int>(lines.size());
    // Only the right and bottom edges change, and nothing is drawn or logged. The incoming width
    // still matters, since wrapping and shortening have already used it.
    if (format & DT_CALCRECT) {
        rect->Right = rect->Left + widest;
        rect->Bottom = rect->Top + total;
        return total;
    }
    int top = rect->Top;
    // Vertical placement applies to single-line text only; several lines start at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->Top + (rect->Height() - lineH) / 2;
        else if (format & DT_BOTTOM)
            top = rect->Bottom - lineH;
    }
    auto clip = DeviceClip(d);
    // DT_NOCLIP lifts only the limit of the rectangle; the DC's own clip still holds.
    if (!(format & DT_NOCLIP)) {
        RECT r = ToDevice(d, *rect);
        std::vector<RECT> in;
        for (const RECT& c : clip) {
            RECT i = Intersect(c, r);
            if (!RectEmpty(i)) in.push_back(i);
        }
        clip = std::move(in);
    }
    int y = top;
    for (const TLine& l : lines) {
        int x = rect->Left;
        if (format & DT_CENTER)
            x = rect->Left + (maxWidth - l.Width) / 2;
        else if (format & DT_RIGHT)
            x = rect->Right - l.Width;
        LogText(d, x, y, l.Text.data(), static_cast<int>(l.Text.size()), rect, format);
        std::vector<int> dx;
        // Turns tab stops into one advance per character, so RenderText needs no knowledge of
        // tabs.
        if (format & DT_EXPANDTABS) {
            int pen = 0, tab = 8 * f.AveWidth;
            for (char c : l.Text) {
                int next = c == '\t' ? (tab > 0 ? (pen / tab + 1) * tab : pen)
                                     : pen + f.Advance[static_cast<unsigned char>(c)];
                dx.push_back(next - pen);
                pen = next;
            }
        }
        if (!clip.empty() && TargetOf(d)) {
            AnsiString shown = l.Text;
            // Tabs are drawn as spaces so that no glyph shows for them; their width comes from dx.
            // The log above has already received the text with its tabs.
            if (format & DT_EXPANDTABS) std::replace(shown.begin(), shown.end(), '\t', ' ');
            RenderText(d, x, y, shown.data(), static_cast<int>(shown.size()),
                       dx.empty() ? nullptr : dx.data(), clip, d->S.BkMode == OPAQUE);
            if (l.Prefix >= 0 && !(format & DT_HIDEPREFIX)) {
                int px = x + TextWidthOf(f, l.Text.data(), l.Prefix);
                int pw =
                    f.Advance[static_cast<unsigned char>(l.Text[static_cast<size_t>(l.Prefix)])];
                TBrushObj* b = SolidBrush(d->S.TextColor);
                // One logical unit high, just below the baseline, and as wide as the marked
                // character's advance.
                RECT u = ToDevice(d, RECT{px, y + f.Ascent + 1, px + pw, y + f.Ascent + 2});
                for (const RECT& c : clip) FillDevice(d, Intersect(u, c), b);
                delete b;
            }
        }
        y += lineH;
    }
    // For placed text the result runs from the rectangle's top to the text's bottom: a line of 14
    // centred in a height of 40 starts at 13 and returns 27.
    if (format & (DT_VCENTER | DT_BOTTOM)) return top - rect->Top + total;
    return total;
}

// Lists the families fontconfig knows, not only DejaVu ones, and calls proc once for each distinct
// name in sorted order.
int EnumFontFamilies(HDC dc, const char* family, const FONTENUMPROC& proc) {
    if (!FindDc(dc) || !proc) return 0;
    FcPattern* pat = FcPatternCreate();
    if (family) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::vector<AnsiString> names;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
        AnsiString n = AnsiFromUtf8(reinterpret_cast<const char*>(name));
        // Compares the converted name again, ignoring case, because a font can carry several
        // family names and the first one read here may not be the one that matched.
        if (family && !AnsiSameText(n, family)) continue;
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    if (set) FcFontSetDestroy(set);
    std::sort(names.begin(), names.end());
    int result = 1;
    for (const AnsiString& n : names) {
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = RUSSIAN_CHARSET;
        // The structure starts zeroed and the last byte is not written, so a name that is too long
        // is cut but still ends in a zero.
        std::strncpy(lf.lfFaceName, n.c_str(), LF_FACESIZE - 1);
        bool mono = n.find("Mono") != AnsiString::npos;
        lf.lfPitchAndFamily = mono ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
        TEXTMETRIC tm{};
        tm.tmHeight = 14;
        tm.tmWeight = FW_NORMAL;
        tm.tmCharSet = RUSSIAN_CHARSET;
        tm.tmPitchAndFamily = lf.lfPitchAndFamily;
        // A zero from the callback stops the listing. The caller gets the last callback's answer,
        // or 1 when no family was found.
        result = proc(&lf, &tm, TRUETYPE_FONTTYPE);
        if (result == 0) break;
    }
    return result;
}
