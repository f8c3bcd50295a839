/*
 * Keeps a picture's own copy of a bitmap or icon; Assign goes through SetGraphic, which replaces
 * the copy and then fires OnChange.
 */
#include "platform/gui/Pictures.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
    if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(TGraphic* v) {
    // Also covers nil on an empty picture; OnChange does not fire.
    if (v == graphic_.get()) return;
    // The copy is built aside, so an exception leaves the held graphic unchanged.
    std::unique_ptr<TGraphic> g;
    if (auto* b = dynamic_cast<TBitmap*>(v)) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(b);
        g = std::move(copy);
    } else if (auto* i = dynamic_cast<TIcon*>(v)) {
        auto copy = std::make_unique<TIcon>();
        copy->Assign(i);
        g = std::move(copy);
    } else if (v) {
        throw EConvertError("Cannot assign a " + AnsiString(v->ClassName()) + " to a TPicture");
    }
    // Frees the old graphic, so pointers obtained earlier from Graphic or Bitmap dangle.
    graphic_ = std::move(g);
    Changed();
}

TBitmap* TPicture::Bitmap() {
    // The cast also gives nil for an empty picture; a held icon is discarded, not converted.
    if (!dynamic_cast<TBitmap*>(graphic_.get())) {
        graphic_ = std::make_unique<TBitmap>();
        Changed();
    }
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::Assign(const TPersistent* Source) {
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* p = dynamic_cast<const TPicture*>(Source)) {
        SetGraphic(p->graphic_.get());
        return;
    }
    if (auto* g = dynamic_cast<const TGraphic*>(Source)) {
        SetGraphic(const_cast<TGraphic*>(g));
        return;
    }
    TPersistent::Assign(Source);
}
