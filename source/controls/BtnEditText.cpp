// BtnEdit: stepping numbers in texts and the colour texts of colour boxes.
#include <algorithm>

#include "controls/BtnEdit.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"

// Keeps colours as named list entries, converts colours to text and back, and steps numbers held
// as text. The colour value itself is stored in the object slot, so that pointer must never be
// followed or freed. Both conversions search ColorList first and work without it, falling back to
// the "r:g:b" form.
Integer TColorList::AddColor(const AnsiString& Name, TColor Color) {
    return AddObject(Name, reinterpret_cast<TObject*>(static_cast<intptr_t>(Color)));
}

TColor TColorList::Colors(Integer Index) const {
    return static_cast<TColor>(reinterpret_cast<intptr_t>(Objects(Index)));
}

AnsiString IncText(const AnsiString& Text, const AnsiString& DefaultText, Integer Delta,
                   bool KeepWidth) {
    Integer n = 0;
    const AnsiString* used = &Text;
    if (!TryStrToInt(Text, n)) {
        if (!TryStrToInt(DefaultText, n)) return Text;
        used = &DefaultText;
    }
    // Summed wide, so that a step past the integer range neither wraps nor overflows.
    const Int64 sum = Int64(n) + Delta;
    if (!KeepWidth) return IntToStr(sum);
    const size_t width = used->size();
    // Going below zero wraps to the top: "00" less 1 gives "99".
    if (sum < 0) return AnsiString(width, '9');
    // Width nines is the largest value; a width past 18 digits holds every sum.
    Int64 largest = -1;
    if (width <= 18) {
        largest = 0;
        for (size_t i = 0; i < width; ++i) largest = largest * 10 + 9;
    }
    // Going past the top wraps to zero, padded below: "99" plus 1 gives "00", while "05" plus 2
    // gives "07".
    AnsiString digits = largest >= 0 && sum > largest ? AnsiString("0") : IntToStr(sum);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

AnsiString ColorToRGBText(TColor Color) {
    const COLORREF c = ColorToRGB(Color);
    if (ColorList)
        for (Integer i = 0; i < ColorList->Count(); ++i)
            if (COLORREF(ColorList->Colors(i)) == c) return ColorList->Strings(i);
    return Format("%.3d:%.3d:%.3d",
                  {Integer(GetRValue(c)), Integer(GetGValue(c)), Integer(GetBValue(c))});
}

TColor RGBTextToColor(const AnsiString& Text) {
    if (ColorList)
        for (Integer i = 0; i < ColorList->Count(); ++i)
            if (AnsiSameText(ColorList->Strings(i), Text)) return ColorList->Colors(i);
    // Parts that are absent keep 255: "10:20" gives 10, 20, 255.
    BYTE channel[3] = {255, 255, 255};
    size_t at = 0;
    for (int i = 0; i < 3 && at <= Text.size(); ++i) {
        size_t end = Text.find(':', at);
        if (end == AnsiString::npos) end = Text.size();
        // An unreadable part becomes 256, which the clamp turns into 255; "-5" becomes 0.
        const Integer v = StrToIntDef(Trim(Text.substr(at, end - at)), 256);
        channel[i] = static_cast<BYTE>(std::clamp<Integer>(v, 0, 255));
        at = end + 1;
    }
    return TColor(RGB(channel[0], channel[1], channel[2]));
}
