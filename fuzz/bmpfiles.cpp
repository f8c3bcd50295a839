// libFuzzer target: arbitrary bytes read as a BMP file, through the reader and the bitmap's
// stream loader.
#include "platform/classes/Streams.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        HBITMAP b = BitmapFromBmp(data, size);
        DeleteObject(b);
    } catch (const EInvalidGraphic&) {
    }
    TMemoryStream s;
    s.WriteBuffer(data, static_cast<Integer>(size));
    s.SetPosition(0);
    TBitmap bmp;
    try {
        bmp.LoadFromStream(&s);
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
