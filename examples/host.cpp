// A small host: loads the package, uses a few of its services the way an accounting
// application does, and unloads it. Text inside the library is code page 1251; it is turned
// into UTF-8 only here, at the terminal.
#include <cstdio>
#include <string>

#include "core/MD5.h"
#include "core/zvDateUtils.h"
#include "core/zvErr.h"
#include "core/zvSysDate.h"
#include "core/zvSysFile.h"
#include "demoform.h"
#include "desk.h"
#include "glyphsheet.h"
#include "ledger.h"
#include "package/Package.h"
#include "platform/gui/XDisplay.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

namespace {
void Show(const char* label, const AnsiString& text) {
    std::printf("  %-22s %s\n", label, Utf8Of(text).c_str());
}
}  // namespace

int main(int argc, char** argv) {
    Initialize();
    std::printf("zelvan5 loaded; units initialized in order:\n");
    for (const std::string& name : InitializedUnits()) std::printf("  %s\n", name.c_str());

    std::printf("services:\n");
    Show("host folder", AppPath);
    Show("amount", Format("%n %s", {Extended(1234567.891), CurrencyString}));
    Show("float text", FloatToStr(Extended(2) / 3));
    TDateTime closing = DateExToDate(EncodeDateEx(2024, 13, 0), -1);
    Show("closing period", ConvertToMouthYearEx(20241300) + " -> " + DateToStr(closing));
    Show("long date", ConvertToLongDate(EncodeDate(2024, 1, 5)));
    Show("count form", "5 " + ChooseNounForm(5, "рубль"_a, "рубля"_a, "рублей"_a));
    Show("md5 of \"abc\"", MD5_HashStr("abc"));
    try {
        throw EC("Неверный параметр"_a, "Demo", "Run");
    } catch (const Exception& e) {
        Show("typed error", e.Message());
    }

    const AnsiString png = AppPath + "zv_demo_form.png";
    if (WriteDemoForm(png))
        Show("form snapshot", png);
    else
        Show("form snapshot", "not written");
    const AnsiString sheet = AppPath + "zv_demo_glyphs.png";
    if (WriteGlyphSheet(sheet))
        Show("glyph sheet", sheet);
    else
        Show("glyph sheet", "not written");

    TDeskOptions desk;
    desk.PictureFolder = Utf8Of(AppPath) + "session";
    // --display (or ZV_DISPLAY=x11) shows the desk on the X display after its session.
    desk.Display = XDisplayRequested();
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--display") desk.Display = true;
    const bool ledger = RunLedger(desk);

    Finalize();
    std::printf("zelvan5 unloaded (%zu units left)\n", InitializedUnits().size());
    return ledger ? 0 : 1;
}
