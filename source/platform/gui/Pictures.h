// TPicture: a holder of one graphic (a bitmap or an icon), copied in by Assign or SetGraphic.
#pragma once

#include <memory>

#include "platform/gui/Graphics.h"

class TPicture : public TPersistent {
public:
    ZV_CLASS(TPicture, TPersistent)
    TPicture();
    ~TPicture() override;
    // The graphic held (nil when empty).
    TGraphic* Graphic() const { return graphic_.get(); }
    // Copies a bitmap or an icon (nil empties the picture).
    void SetGraphic(TGraphic* v);
    // The graphic as a bitmap: an empty bitmap replaces any other graphic.
    TBitmap* Bitmap();
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // From another picture, a bitmap, an icon or nil.
    void Assign(const TPersistent* Source) override;
    TNotifyEvent OnChange;

private:
    void Changed();
    std::unique_ptr<TGraphic> graphic_;
};
