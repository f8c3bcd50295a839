// ExtPrint: settings, font records, logical fonts, the font cache and the text device.
#include "controls/ExtPrint.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/zvSysText.h"
#include "platform/classes/IniFiles.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/Numbers.h"

// Settings read at load scale the font sizes; a TFont is then turned into a LOGFONT and looked up
// in FontResource by comparing the whole record byte for byte, which is why LOGFONTs are built
// from zeroed storage here. InitFontHandle takes references and DeleteFontHandle returns them,
// while FontLockCount puts off destruction until the last EndPrint calls PackFontResource. The
// text device works without the cache: its drawing calls end in SetChar, which grows lines_ on
// demand, and SaveToStream joins the lines into one write.
Integer FontScaleRate = 72;
const char CharSample[] = "x";
bool ErrorBlackFont = false;
double TextScaleX = 5.1;
double TextScaleY = 9.5;
TList* FontResource = nullptr;
Integer FontLockCount = 0;
TRichCurrentValues CheckCurrentValues;

void ExtPrint_Init() {
    const TIniFile ini("Morvane.ini");
    FontScaleRate = ini.ReadInteger("System", "FontScaleRate", 72);
    ErrorBlackFont = ini.ReadInteger("System", "ErrorBlackFont", 0) == 1;
    TextScaleX = StrToFloatDef(ini.ReadString("System", "TextScaleX", ""), TextScaleX);
    TextScaleY = StrToFloatDef(ini.ReadString("System", "TextScaleY", ""), TextScaleY);
}

void ExtPrint_Done() {
    DoneFontResource();
}

// ---- Font records and lists ----

void TFontData::SetName(const AnsiString& Value) {
    // operator== compares all 44 bytes, so leftovers behind a shorter name would make equal fonts
    // differ.
    std::memset(Name, 0, sizeof Name);
    size_t n = std::min<size_t>(Value.size(), sizeof Name - 1);
    Name[0] = static_cast<unsigned char>(n);
    std::memcpy(Name + 1, Value.data(), n);
}

void DataFromFont(TFontData& Data, TFont* Font) {
    std::memset(&Data, 0, sizeof Data);
    if (!Font) return;
    Data.SetName(Font->Name());
    Data.Size = Font->Size();
    Data.Pitch = static_cast<Byte>(Font->Pitch());
    Data.Style = static_cast<Byte>(Font->Style().Bits());
    Data.Charset = Font->Charset();
    Data.Color = Font->Color();
}

void FontFromData(TFont*& Font, const TFontData& Data) {
    if (!Font) Font = new TFont;
    Font->SetName(Data.GetName());
    Font->SetSize(Data.Size);
    Font->SetPitch(Data.Pitch <= static_cast<Byte>(fpFixed) ? static_cast<TFontPitch>(Data.Pitch)
                                                            : fpDefault);
    Font->SetStyle(TFontStyles::FromBits(Data.Style & 0x0F));
    Font->SetCharset(Data.Charset);
    Font->SetColor(Data.Color);
}

// Answers the index of an equal record or appends a copy. Comparing field by field ignores Pad and
// any bytes behind the name.
Integer PutIndexFont(TFont* Font, TList* List) {
    if (!Font || !List) return -1;
    TFontData d;
    DataFromFont(d, Font);
    for (Integer i = 0; i < List->Count(); ++i) {
        auto* e = static_cast<const TFontData*>(List->Get(i));
        if (e && e->GetName() == d.GetName() && e->Size == d.Size && e->Style == d.Style &&
            e->Pitch == d.Pitch && e->Charset == d.Charset && e->Color == d.Color)
            return i;
    }
    return List->Add(new TFontData(d));
}

bool SetIndexFont(TFont* Font, TList* List, Integer Index) {
    if (!Font || !List || Index < 0 || Index >= List->Count()) return false;
    auto* e = static_cast<const TFontData*>(List->Get(Index));
    if (!e) return false;
    // Font is non-null here, so FontFromData fills the caller's object instead of creating one
    // that would be lost.
    FontFromData(Font, *e);
    return true;
}

void SetFontList(TStrings* Strings) {
    if (!Strings) return;
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    Strings->BeginUpdate();
    try {
        EnumFontFamilies(dc, nullptr, [&](const LOGFONT* lf, const TEXTMETRIC*, DWORD) {
            Strings->Add(lf->lfFaceName);
            return 1;
        });
    } catch (...) {
        Strings->EndUpdate();
        DeleteDC(dc);
        throw;
    }
    Strings->EndUpdate();
    DeleteDC(dc);
}

// ---- Logical fonts ----

LOGFONT FontToLogFont(TFont* Font, Integer PixelsPerInch) {
    LOGFONT lf{};
    if (!Font) return lf;
    // 10 points at 96 pixels per inch with FontScaleRate 72 give -MulDiv(10, 96, 72) = -13; the
    // minus sign asks for character height rather than cell height. Below 1 pixel per inch the
    // font's own height is taken as it is.
    lf.lfHeight =
        PixelsPerInch < 1 ? Font->Height() : -MulDiv(Font->Size(), PixelsPerInch, FontScaleRate);
    TFontStyles s = Font->Style();
    lf.lfWeight = s.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = s.Contains(fsItalic);
    lf.lfUnderline = s.Contains(fsUnderline);
    lf.lfStrikeOut = s.Contains(fsStrikeOut);
    lf.lfCharSet = Font->Charset();
    lf.lfOutPrecision = 5;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    switch (Font->Pitch()) {
        case fpVariable:
            lf.lfPitchAndFamily = VARIABLE_PITCH;
            break;
        case fpFixed:
            lf.lfPitchAndFamily = FIXED_PITCH;
            break;
        default:
            lf.lfPitchAndFamily = DEFAULT_PITCH;
            break;
    }
    // At most 31 bytes go into the zeroed field, so the name stays null-terminated and equal names
    // give equal bytes for the cache lookup.
    std::memcpy(lf.lfFaceName, Font->Name().data(),
                std::min<size_t>(Font->Name().size(), LF_FACESIZE - 1));
    return lf;
}

TFont* LogFontToFont(const LOGFONT& LogFont, Integer PixelsPerInch) {
    auto f = std::make_unique<TFont>();
    // Undoes FontToLogFont: -13 at 96 pixels per inch with FontScaleRate 72 gives 9.75, rounded to
    // 10 points.
    if (PixelsPerInch < 1)
        f->SetHeight(LogFont.lfHeight);
    else
        f->SetSize(-MulDiv(LogFont.lfHeight, FontScaleRate, PixelsPerInch));
    TFontStyles s;
    if (LogFont.lfWeight >= FW_BOLD) s << fsBold;
    if (LogFont.lfItalic == 1) s << fsItalic;
    if (LogFont.lfUnderline == 1) s << fsUnderline;
    if (LogFont.lfStrikeOut == 1) s << fsStrikeOut;
    f->SetStyle(s);
    f->SetCharset(LogFont.lfCharSet);
    f->SetName(AnsiString(LogFont.lfFaceName, strnlen(LogFont.lfFaceName, LF_FACESIZE)));
    BYTE pitch = LogFont.lfPitchAndFamily & 0x0F;
    f->SetPitch(pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault);
    return f.release();
}

// ---- Font cache ----

namespace {
TFontResourceItem* ItemAt(Integer i) {
    return static_cast<TFontResourceItem*>(FontResource->Get(i));
}
bool ValidFont(HFONT h) {
    return h && GetObjectType(h) == OBJ_FONT;
}
}  // namespace

HFONT InitFontHandle(const LOGFONT& LogFont) {
    if (!FontResource) FontResource = new TList;
    for (Integer i = 0; i < FontResource->Count(); ++i) {
        TFontResourceItem* e = ItemAt(i);
        // An entry whose handle has died is passed over and a new font made. An entry kept at zero
        // references by a print run comes back into use here.
        if (std::memcmp(&e->LogFont, &LogFont, sizeof LogFont) == 0 && ValidFont(e->Handle)) {
            ++e->RefCount;
            return e->Handle;
        }
    }
    HFONT h = CreateFontIndirect(&LogFont);
    if (!h) throw EFontResource(SFontCreateError);
    auto* e = new TFontResourceItem;
    e->Handle = h;
    e->RefCount = 1;
    e->LogFont = LogFont;
    FontResource->Add(e);
    return h;
}

HFONT CreateFontHandle(TFont* Font, bool Rotated, Integer PixelsPerInch) {
    LOGFONT lf = FontToLogFont(Font, PixelsPerInch);
    // Escapement is in tenths of a degree, so 900 is a quarter turn; being part of the record, it
    // gives rotated fonts their own entries.
    if (Rotated) lf.lfEscapement = lf.lfOrientation = 900;
    return InitFontHandle(lf);
}

// The result carries a new reference, and the one on Handle stays with its owner. Null comes back
// when Handle yields no full LOGFONT.
HFONT CopyScaleFont(HFONT Handle, double Scale) {
    LOGFONT lf{};
    if (GetObject(Handle, sizeof lf, &lf) != sizeof lf) return nullptr;
    lf.lfHeight = static_cast<LONG>(Round(lf.lfHeight * static_cast<Extended>(Scale)));
    // Bytes behind the name's null are cleared so that they cannot spoil the byte comparison in
    // the cache.
    size_t n = strnlen(lf.lfFaceName, LF_FACESIZE);
    if (n < LF_FACESIZE) std::memset(lf.lfFaceName + n, 0, LF_FACESIZE - n);
    return InitFontHandle(lf);
}

Integer DeleteFontHandle(HFONT Handle) {
    if (!FontResource || !Handle) return -1;
    for (Integer i = 0; i < FontResource->Count(); ++i) {
        TFontResourceItem* e = ItemAt(i);
        if (e->Handle != Handle) continue;
        // An entry a print run keeps at no references is not released again.
        if (e->RefCount > 0) --e->RefCount;
        // While a print run is open the entry stays at zero references, for InitFontHandle to
        // revive or PackFontResource to remove.
        if (e->RefCount == 0 && FontLockCount == 0) {
            FontResource->Delete(i);
            if (ValidFont(e->Handle)) DeleteObject(e->Handle);
            delete e;
        }
        return i;
    }
    return -1;
}

void DoneFontHandle(HFONT& Handle) {
    DeleteFontHandle(Handle);
    Handle = nullptr;
}

void BeginPrint() {
    ++FontLockCount;
}

void EndPrint() {
    // An unmatched call is ignored; a negative count would keep DeleteFontHandle from removing
    // entries.
    if (FontLockCount <= 0) return;
    if (--FontLockCount == 0) PackFontResource();
}

void PackFontResource() {
    if (!FontResource) return;
    // Counting down keeps the remaining indexes valid while Delete shifts later entries.
    for (Integer i = FontResource->Count() - 1; i >= 0; --i) {
        TFontResourceItem* e = ItemAt(i);
        if (ValidFont(e->Handle) && e->RefCount > 0) continue;
        FontResource->Delete(i);
        if (ValidFont(e->Handle)) DeleteObject(e->Handle);
        delete e;
    }
}

// Reference counts are not consulted, so handles still held elsewhere are dead afterwards. A later
// InitFontHandle starts a new list.
void DoneFontResource() {
    if (!FontResource) return;
    for (Integer i = 0; i < FontResource->Count(); ++i) {
        TFontResourceItem* e = ItemAt(i);
        if (ValidFont(e->Handle)) DeleteObject(e->Handle);
        delete e;
    }
    delete FontResource;
    FontResource = nullptr;
}

// ---- Text device ----

TTextDevice::TTextDevice(double ScaleX, double ScaleY)
    : scaleX_(std::max(std::fabs(ScaleX), 1.0)),
      scaleY_(std::max(std::fabs(ScaleY), 1.0)),
      lines_(new TStringList) {}

TTextDevice::~TTextDevice() {
    delete lines_;
}

char TTextDevice::GetChar(Integer Col, Integer Row) const {
    if (Row < 0 || Row >= lines_->Count() || Col < 0) return ' ';
    const AnsiString& s = lines_->Get(Row);
    return Col < static_cast<Integer>(s.size()) ? s[static_cast<size_t>(Col)] : ' ';
}

void TTextDevice::SetChar(Integer Col, Integer Row, char Ch) {
    if (Row < 0 || Col < 0) return;
    while (lines_->Count() <= Row) lines_->Add("");
    AnsiString s = lines_->Get(Row);
    // Blanks fill the gap: writing column 5 of a two-character line makes it six long, with blanks
    // in columns 2 to 4.
    if (static_cast<Integer>(s.size()) <= Col) s.resize(static_cast<size_t>(Col) + 1, ' ');
    s[static_cast<size_t>(Col)] = Ch;
    lines_->Put(Row, s);
}

// Both ends are drawn, so H = 3 covers four rows. Horizontal sides come second and overwrite the
// corners with '-'. A zero H or W leaves out the sides along it, which makes a plain line.
void TTextDevice::DrawRect(Integer X, Integer Y, Integer W, Integer H, Integer Sides) {
    if (H != 0)
        for (Integer r = Y; r <= Y + H; ++r) {
            if (Sides & 1) SetChar(X, r, '|');
            if (Sides & 4) SetChar(X + W, r, '|');
        }
    if (W != 0)
        for (Integer c = X; c <= X + W; ++c) {
            if (Sides & 2) SetChar(c, Y, '-');
            if (Sides & 8) SetChar(c, Y + H, '-');
        }
}

void TTextDevice::DrawText(Integer X, Integer Y, Integer W, Integer H, const AnsiString& Text,
                           THorzAlignment HorzAlign, TVertAlignment VertAlign) {
    std::unique_ptr<TStringList> parts(new TStringList);
    parts->SetText(Text);
    Integer count = parts->Count();
    Integer row;
    // Rows leave the frame of DrawRect free: with Y = 2, H = 5 and two lines, the text starts at
    // row 3 for top, 2 + (5 - 2 + 1) / 2 = 4 for centre and 5 for bottom.
    switch (VertAlign) {
        case alVertBottom:
            row = Y + H - count;
            break;
        case alVertCenter:
            row = Y + (H - count + 1) / 2;
            break;
        default:
            row = Y + 1;
            break;
    }
    // Too many bottom-aligned lines would start above the rectangle: Y = 2, H = 3 and six lines
    // give -1, raised to 2. The inner max keeps the bounds ordered for std::clamp when H is
    // negative.
    row = std::clamp(row, Y, std::max(Y, Y + H));
    for (Integer i = 0; i < count; ++i, ++row) {
        AnsiString s = parts->Get(i);
        // Cutting first keeps the start column right of X; a negative W turns cutting off.
        if (W >= 0 && static_cast<Integer>(s.size()) > W) s.resize(static_cast<size_t>(W));
        Integer len = static_cast<Integer>(s.size()), col;
        switch (HorzAlign) {
            case alHorzRight:
                col = X + W - len + 1;
                break;
            case alHorzCenter:
                col = X + (W - len) / 2 + 1;
                break;
            default:
                col = X + 1;
                break;
        }
        for (Integer k = 0; k < len; ++k) SetChar(col + k, row, s[static_cast<size_t>(k)]);
    }
}

Integer TTextDevice::DX(double X) const {
    return static_cast<Integer>(Round(X / scaleX_));
}
Integer TTextDevice::DY(double Y) const {
    return static_cast<Integer>(Round(Y / scaleY_));
}

void TTextDevice::DrawScaleText(Integer X, Integer Y, Integer W, Integer H, const AnsiString& Text,
                                THorzAlignment HorzAlign, TVertAlignment VertAlign) {
    // Sizes are differences of converted edges, so neighbours meet without gaps. With scaleX_ 5.1,
    // X = 20 and W = 8 run from cell 4 to DX(28) = 5, a width of 1, where DX(8) alone would give
    // 2. Adding in double avoids integer overflow.
    DrawText(DX(X), DY(Y), DX(double(X) + W) - DX(X), DY(double(Y) + H) - DY(Y), Text, HorzAlign,
             VertAlign);
}

void TTextDevice::DrawScaleRect(Integer X, Integer Y, Integer W, Integer H, Integer Sides) {
    DrawRect(DX(X), DY(Y), DX(double(X) + W) - DX(X), DY(double(Y) + H) - DY(Y), Sides);
}

void TTextDevice::SaveToStream(TStream* Stream) const {
    AnsiString all;
    for (Integer i = 0; i < lines_->Count(); ++i) {
        all += oemText_ ? OemTranslate(lines_->Get(i), true) : lines_->Get(i);
        all += "\r\n";
    }
    if (!all.empty()) Stream->WriteBuffer(all.data(), static_cast<Integer>(all.size()));
}

void TTextDevice::SaveToFile(const AnsiString& FileName) const {
    TFileStream f(FileName, fmCreate);
    SaveToStream(&f);
}
