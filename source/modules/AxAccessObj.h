// AxAccessObj: TAxAccess, the rights list of a module.
//
// A rights line is a right's name, "=" and a value: "1" grants, "-1" denies, "0" means
// nothing and is dropped. The current rights are owned; the defaults belong to the module
// (its DefAccess list) and must outlive the object. After the current rights are set they
// are merged with the defaults: each default whose name the current rights lack is added,
// "0" lines go, the list is sorted without case, and an empty result keeps one empty line
// (so that the next activation does not reset the rights to the defaults).
//
// The rights are advisory: any holder of the module's IAxAccess may set them (hosts are
// trusted).
#pragma once

#include <memory>

#include "platform/classes/Strings.h"
#include "platform/com/OleStrings.h"

// A right is granted when the rights hold Right + "=1" and not Right + "=-1" (lines compared
// whole, without case): a right both granted and denied is denied. Pages and report modules
// both answer by this rule.
bool AxRightGranted(const TStrings* Rights, const AnsiString& Right);
// The rights hold Right + "=-1".
bool AxRightDenied(const TStrings* Rights, const AnsiString& Right);

class TAxAccess : public TObject {
public:
    ZV_CLASS(TAxAccess, TObject)
    // REQUIRES: Defaults outlives the object.
    explicit TAxAccess(TStrings* Defaults);

    // Texts with lines ended by CR LF.
    AnsiString DefAccessText() const { return defaults_->Text(); }
    AnsiString AccessText() const { return access_->Text(); }
    // The lines of Text, then the merge.
    void SetAccessText(const AnsiString& Text);
    // A copy of the defaults without "0" lines, sorted.
    void ResetAccess();
    bool CanAccess(const AnsiString& Right) const { return AxRightGranted(access_.get(), Right); }
    bool NoAccess(const AnsiString& Right) const { return AxRightDenied(access_.get(), Right); }

    // Both lists as OLE string collections; writing sets the current rights, then merges.
    // A nil out pointer or collection answers E_FAIL.
    HRESULT GetAccessStrings(IStrings** Strings);
    HRESULT GetDefAccessStrings(IStrings** Strings);
    HRESULT SetAccessStrings(IStrings* Strings);

    TStringList* Access() const { return access_.get(); }
    TStrings* Defaults() const { return defaults_; }

private:
    void Merge();
    std::unique_ptr<TStringList> access_;
    TStrings* defaults_;
};
