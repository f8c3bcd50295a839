// Components that keep five string lists, pictures, bitmap resources or fonts in a form:
// TStringsRes (Strings1..Strings5), TImageResource (Picture1..Picture5), TFontRes
// (Font1..Font5) and TResBitmap (Picture1..Picture5 name bitmap resources of a module, loaded
// into its five bitmaps). Writing a property copies the given object into the owned one;
// indices outside 0..4 raise "<class>: Индекс вне границ".
#pragma once

#include <memory>

#include "platform/classes/Components.h"
#include "platform/classes/ModuleResources.h"
#include "platform/classes/Strings.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Pictures.h"

class TStringsRes : public TComponent {
public:
    ZV_COMPONENT(TStringsRes, TComponent)
    ZV_PUBLISHED()
    explicit TStringsRes(TComponent* AOwner);
    ~TStringsRes() override;
    TStrings* GetStrings(int Index) const;
    void SetStrings(int Index, TStrings* List);
    TStrings* Strings1() const { return GetStrings(0); }
    void SetStrings1(TStrings* v) { SetStrings(0, v); }
    TStrings* Strings2() const { return GetStrings(1); }
    void SetStrings2(TStrings* v) { SetStrings(1, v); }
    TStrings* Strings3() const { return GetStrings(2); }
    void SetStrings3(TStrings* v) { SetStrings(2, v); }
    TStrings* Strings4() const { return GetStrings(3); }
    void SetStrings4(TStrings* v) { SetStrings(3, v); }
    TStrings* Strings5() const { return GetStrings(4); }
    void SetStrings5(TStrings* v) { SetStrings(4, v); }

private:
    std::unique_ptr<TStringList> lists_[5];
};

class TImageResource : public TComponent {
public:
    ZV_COMPONENT(TImageResource, TComponent)
    ZV_PUBLISHED()
    explicit TImageResource(TComponent* AOwner);
    ~TImageResource() override;
    TPicture* GetPicture(int Index) const;
    void SetPicture(int Index, TPicture* Picture);
    TPicture* Picture1() const { return GetPicture(0); }
    void SetPicture1(TPicture* v) { SetPicture(0, v); }
    TPicture* Picture2() const { return GetPicture(1); }
    void SetPicture2(TPicture* v) { SetPicture(1, v); }
    TPicture* Picture3() const { return GetPicture(2); }
    void SetPicture3(TPicture* v) { SetPicture(2, v); }
    TPicture* Picture4() const { return GetPicture(3); }
    void SetPicture4(TPicture* v) { SetPicture(3, v); }
    TPicture* Picture5() const { return GetPicture(4); }
    void SetPicture5(TPicture* v) { SetPicture(4, v); }

private:
    std::unique_ptr<TPicture> pictures_[5];
};

class TFontRes : public TComponent {
public:
    ZV_COMPONENT(TFontRes, TComponent)
    ZV_PUBLISHED()
    explicit TFontRes(TComponent* AOwner);
    ~TFontRes() override;
    TFont* GetFonts(int Index) const;
    void SetFonts(int Index, TFont* Font);
    TFont* Font1() const { return GetFonts(0); }
    void SetFont1(TFont* v) { SetFonts(0, v); }
    TFont* Font2() const { return GetFonts(1); }
    void SetFont2(TFont* v) { SetFonts(1, v); }
    TFont* Font3() const { return GetFonts(2); }
    void SetFont3(TFont* v) { SetFonts(2, v); }
    TFont* Font4() const { return GetFonts(3); }
    void SetFont4(TFont* v) { SetFonts(3, v); }
    TFont* Font5() const { return GetFonts(4); }
    void SetFont5(TFont* v) { SetFonts(4, v); }

private:
    std::unique_ptr<TFont> fonts_[5];
};

class TResBitmap : public TComponent {
public:
    ZV_COMPONENT(TResBitmap, TComponent)
    ZV_PUBLISHED()
    explicit TResBitmap(TComponent* AOwner);
    ~TResBitmap() override;
    // The bitmap of slot Index (empty when its resource is missing).
    TBitmap* GetPicture(int Index) const;
    AnsiString GetPictureName(int Index) const;
    void SetPictureName(int Index, const AnsiString& Name);
    AnsiString Picture1() const { return GetPictureName(0); }
    void SetPicture1(const AnsiString& v) { SetPictureName(0, v); }
    AnsiString Picture2() const { return GetPictureName(1); }
    void SetPicture2(const AnsiString& v) { SetPictureName(1, v); }
    AnsiString Picture3() const { return GetPictureName(2); }
    void SetPicture3(const AnsiString& v) { SetPictureName(2, v); }
    AnsiString Picture4() const { return GetPictureName(3); }
    void SetPicture4(const AnsiString& v) { SetPictureName(3, v); }
    AnsiString Picture5() const { return GetPictureName(4); }
    void SetPicture5(const AnsiString& v) { SetPictureName(4, v); }
    // The module the bitmaps come from (nil: the package's own); a change reloads all five.
    HMODULE Instance() const { return instance_; }
    void SetInstance(HMODULE Module);
    void UpdateImages();

private:
    void Load(int Index);
    std::unique_ptr<TBitmap> bitmaps_[5];
    AnsiString names_[5];
    HMODULE instance_ = nullptr;
};

// The bitmap resource Name of Module into Bitmap; false (and an empty bitmap) when the module
// has none or its bytes are not a bitmap.
bool LoadResourceBitmap(HMODULE Module, const AnsiString& Name, TBitmap* Bitmap);
