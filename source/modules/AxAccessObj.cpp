/*
 * Answers rights questions by whole-line comparison and keeps a module's current rights in step
 * with its defaults. Text and OLE collections both enter through a setter that replaces the
 * current list and then merges, while a reset copies the defaults directly.
 */
#include "modules/AxAccessObj.h"

#include "platform/rtl/Locale.h"

namespace {
bool HasLine(const TStrings* rights, const AnsiString& line) {
    for (Integer i = 0; i < rights->Count(); ++i)
        if (AnsiSameText(rights->Strings(i), line)) return true;
    return false;
}

AnsiString NameOf(const AnsiString& line) {
    // Only the first "=" separates: "A=1=2" has the name "A" and the value "1=2". A line without
    // "=" is all name with an empty value, so the "0" test keeps it.
    size_t p = line.find('=');
    return p == AnsiString::npos ? line : line.substr(0, p);
}

AnsiString ValueOf(const AnsiString& line) {
    size_t p = line.find('=');
    return p == AnsiString::npos ? AnsiString() : line.substr(p + 1);
}

void DropNothingLines(TStringList* list) {
    // Runs backwards because a deletion shifts the later lines.
    for (Integer i = list->Count() - 1; i >= 0; --i)
        if (ValueOf(list->Strings(i)) == "0") list->Delete(i);
    list->Sort();
}
}  // namespace

bool AxRightGranted(const TStrings* Rights, const AnsiString& Right) {
    if (!Rights) return false;
    return HasLine(Rights, Right + "=1") && !HasLine(Rights, Right + "=-1");
}

bool AxRightDenied(const TStrings* Rights, const AnsiString& Right) {
    return Rights && HasLine(Rights, Right + "=-1");
}

TAxAccess::TAxAccess(TStrings* Defaults)
    : access_(std::make_unique<TStringList>()), defaults_(Defaults) {
    access_->SetCaseSensitive(false);
}

void TAxAccess::SetAccessText(const AnsiString& Text) {
    access_->SetText(Text);
    Merge();
}

void TAxAccess::ResetAccess() {
    access_->Assign(defaults_);
    DropNothingLines(access_.get());
}

void TAxAccess::Merge() {
    for (Integer i = 0; i < defaults_->Count(); ++i) {
        const AnsiString line = defaults_->Strings(i);
        const AnsiString name = NameOf(line);
        bool held = false;
        // Names alone are compared, so a current line wins over the default whatever its value.
        for (Integer j = 0; j < access_->Count() && !held; ++j)
            held = AnsiSameText(NameOf(access_->Strings(j)), name);
        if (!held) access_->Add(line);
    }
    // Zero lines go only after the merge, so they can block a default: current "Print=0" with
    // defaults "Print=1" and "Edit=1" ends as "Edit=1" alone.
    DropNothingLines(access_.get());
    if (access_->Count() == 0) access_->Add("");
}

HRESULT TAxAccess::GetAccessStrings(IStrings** Strings) {
    if (!Strings) return E_FAIL;
    *Strings = GetOleStrings(access_.get()).Detach();
    return S_OK;
}

HRESULT TAxAccess::GetDefAccessStrings(IStrings** Strings) {
    if (!Strings) return E_FAIL;
    *Strings = GetOleStrings(defaults_).Detach();
    return S_OK;
}

HRESULT TAxAccess::SetAccessStrings(IStrings* Strings) {
    if (!Strings) return E_FAIL;
    HRESULT hr = SetOleStrings(access_.get(), Strings);
    // A failed transfer returns its code without merging.
    if (Failed(hr)) return hr;
    Merge();
    return S_OK;
}
