/*
 * Components that each keep five resources of one kind (string lists, pictures, fonts or bitmaps)
 * and publish them as numbered properties. The slot objects are created with the component and
 * stay in place; setters assign into them. The bitmap component also keeps resource names, and a
 * change of name or module loads the affected bitmaps again from the module's resources.
 */
#include "views/Resources.h"

#include <cstring>

#include "platform/classes/Streams.h"
#include "platform/gui/ImageList.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Slots are counted from 0 to 4, although the published names end in 1 to 5. Anything else raises
// an exception that starts with the class name.
void CheckIndex(const char* Class, int Index) {
    if (Index < 0 || Index > 4) throw Exception(AnsiString(Class) + ": " + "Индекс вне границ"_a);
}

}  // namespace

// ---- TStringsRes ----------------------------------------------------------------------

#define ZV_FIVE(Class, Prop)                                             \
    PublishedProp<&Class::Prop##1, &Class::Set##Prop##1>(#Prop "1"),     \
        PublishedProp<&Class::Prop##2, &Class::Set##Prop##2>(#Prop "2"), \
        PublishedProp<&Class::Prop##3, &Class::Set##Prop##3>(#Prop "3"), \
        PublishedProp<&Class::Prop##4, &Class::Set##Prop##4>(#Prop "4"), \
        PublishedProp<&Class::Prop##5, &Class::Set##Prop##5>(#Prop "5")

const TPropTable& TStringsRes::StaticPropTable() {
    // The macro expands to the entries Strings1 to Strings5, so the class must have a getter and a
    // setter under each of those names.
    static const TPropTable t{&TComponent::StaticPropTable(), {ZV_FIVE(TStringsRes, Strings)}};
    return t;
}

TStringsRes::TStringsRes(TComponent* AOwner) : TComponent(AOwner) {
    // Every slot is filled here, so the getter and setter can use it without a null test.
    for (auto& l : lists_) l = std::make_unique<TStringList>();
}

TStringsRes::~TStringsRes() = default;

TStrings* TStringsRes::GetStrings(int Index) const {
    CheckIndex("TStringsRes", Index);
    return lists_[Index].get();
}

void TStringsRes::SetStrings(int Index, TStrings* List) {
    CheckIndex("TStringsRes", Index);
    // The list in the slot is kept and only assigned to: pointers from GetStrings stay good, and
    // List still belongs to the caller.
    lists_[Index]->Assign(List);
}

// ---- TImageResource -------------------------------------------------------------------

const TPropTable& TImageResource::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(), {ZV_FIVE(TImageResource, Picture)}};
    return t;
}

TImageResource::TImageResource(TComponent* AOwner) : TComponent(AOwner) {
    for (auto& p : pictures_) p = std::make_unique<TPicture>();
}

TImageResource::~TImageResource() = default;

TPicture* TImageResource::GetPicture(int Index) const {
    CheckIndex("TImageResource", Index);
    return pictures_[Index].get();
}

void TImageResource::SetPicture(int Index, TPicture* Picture) {
    CheckIndex("TImageResource", Index);
    // As with the string lists, the caller keeps its Picture and the slot keeps its own object.
    pictures_[Index]->Assign(Picture);
}

// ---- TFontRes -------------------------------------------------------------------------

const TPropTable& TFontRes::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(), {ZV_FIVE(TFontRes, Font)}};
    return t;
}

TFontRes::TFontRes(TComponent* AOwner) : TComponent(AOwner) {
    for (auto& f : fonts_) f = std::make_unique<TFont>();
}

TFontRes::~TFontRes() = default;

TFont* TFontRes::GetFonts(int Index) const {
    CheckIndex("TFontRes", Index);
    return fonts_[Index].get();
}

void TFontRes::SetFonts(int Index, TFont* Font) {
    CheckIndex("TFontRes", Index);
    fonts_[Index]->Assign(Font);
}

// ---- TResBitmap -----------------------------------------------------------------------

bool LoadResourceBitmap(HMODULE Module, const AnsiString& Name, TBitmap* Bitmap) {
    // Emptied first, so that a false result leaves no earlier picture behind.
    Bitmap->SetHandle(nullptr);
    if (Name.empty()) return false;
    if (HRSRC res = FindResource(Module, Name.c_str(), RT_BITMAP)) {
        const auto* dib = static_cast<const uint8_t*>(LockResource(LoadResource(Module, res)));
        DWORD size = SizeofResource(Module, res);
        // A DIB: the info header (its size first), the colour table and the pixels. The file
        // header the bitmap reader wants is put in front, its offset from the header's counts.
        auto u32 = [&](size_t at) {
            uint32_t v;
            memcpy(&v, dib + at, 4);
            return v;
        };
        // The null and size tests come first because the header fields are read up to byte 36. A
        // header that claims to be longer than the resource is refused.
        if (!dib || size < 40 || u32(0) < 40 || u32(0) > size) return false;
        uint32_t header = u32(0);
        uint16_t bits;
        memcpy(&bits, dib + 14, 2);
        uint32_t compression = u32(16), used = u32(32);
        // A count of 0 means the full table for up to 8 bits per pixel: 16 entries at 4 bits, none
        // at 24.
        uint64_t colours = used ? used : bits <= 8 ? (1u << bits) : 0;
        // An 8-bit image with a 40-byte header and a full table gives 14 + 40 + 1024 = 1078; a
        // 24-bit one gives 54. The extra 12 bytes are the three colour masks, which follow the
        // header only when it is 40 bytes long. The 64-bit sum keeps a huge colour count from
        // wrapping round.
        uint64_t offset =
            14 + uint64_t(header) + colours * 4 + (header == 40 && compression == 3 ? 12 : 0);
        if (colours > 256 || offset > 14 + uint64_t(size)) return false;
        TMemoryStream m;
        uint8_t file[14] = {'B', 'M'};
        uint32_t total = uint32_t(14 + size), off = uint32_t(offset);
        memcpy(file + 2, &total, 4);
        memcpy(file + 10, &off, 4);
        m.Write(file, 14);
        m.Write(dib, Integer(size));
        m.SetPosition(0);
        try {
            Bitmap->LoadFromStream(&m);
        } catch (const EInvalidGraphic&) {
            // A failed read may leave the bitmap half set, so it is emptied again. Other
            // exceptions pass to the caller.
            Bitmap->SetHandle(nullptr);
            return false;
        }
        return true;
    }
    // The package's own drawings.
    if (!Module)
        if (HBITMAP b = LoadBitmap(nullptr, Name.c_str())) {
            // Tried only without a module and when no resource was found; a malformed one has
            // already returned false.
            Bitmap->SetHandle(b);
            return true;
        }
    return false;
}

const TPropTable& TResBitmap::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(), {ZV_FIVE(TResBitmap, Picture)}};
    return t;
}

TResBitmap::TResBitmap(TComponent* AOwner) : TComponent(AOwner) {
    for (auto& b : bitmaps_) b = std::make_unique<TBitmap>();
}

TResBitmap::~TResBitmap() = default;

TBitmap* TResBitmap::GetPicture(int Index) const {
    CheckIndex("TResBitmap", Index);
    return bitmaps_[Index].get();
}

AnsiString TResBitmap::GetPictureName(int Index) const {
    CheckIndex("TResBitmap", Index);
    return names_[Index];
}

void TResBitmap::SetPictureName(int Index, const AnsiString& Name) {
    CheckIndex("TResBitmap", Index);
    names_[Index] = Name;
    // The name is kept even if loading fails and leaves the bitmap empty, so a later SetInstance
    // can still find it.
    Load(Index);
}

void TResBitmap::SetInstance(HMODULE Module) {
    instance_ = Module;
    // Names are looked up in the current module, so all five are loaded again. Setting names
    // before or after the module therefore ends with the same bitmaps.
    UpdateImages();
}

void TResBitmap::UpdateImages() {
    for (int i = 0; i < 5; ++i) Load(i);
}

void TResBitmap::Load(int Index) {
    // The result is dropped: a failed load shows only as an empty bitmap.
    LoadResourceBitmap(instance_, names_[Index], bitmaps_[Index].get());
}
