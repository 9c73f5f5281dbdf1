/*
 * Shows a video's cover on a black 16:9 row with a centred play icon, and hands a tap to the
 * delegate. setModel fixes the height from the width and starts loading the cover. layoutSubviews
 * fills the row with the cover and with any other subview, and centres the icon at its image's
 * size.
 */
#include "courses/KYStructureVideoView.h"

#include "courses/KYStructureLook.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

using namespace KYStructureLook;

KYStructureVideoView::KYStructureVideoView(const QRectF& frame) : View(frame) {
    setBackgroundColor(UIColorKYAdditions::colorWithHex(kVideoBackground));
    imageView_ = View::create<platform::ImageView>();
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    imageView_->setClipsToBounds(true);
    addSubview(imageView_);
    playIcon_ = View::create<platform::ImageView>(platform::Image::named(QString::fromLatin1(kVideoPlayIcon)));
    addSubview(playIcon_);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(owner(), [this](platform::GestureRecognizer&) { click(); });
    addGestureRecognizer(tap);
}

KYStructureVideoView::~KYStructureVideoView() = default;

void KYStructureVideoView::setModel(std::shared_ptr<KYStructureVideoModel> model) {
    model_ = std::move(model);
    const QRectF old = frame();
    // A 320-wide row becomes 320 × 9/16 = 180 tall.
    setFrame(QRectF(old.x(), old.y(), old.width(), old.width() * kVideoAspect));
    // No placeholder: the black row stands for the cover until it comes.
    imageView_->setImageURL(model_ ? model_->cover() : QUrl());
    // Called directly so the cover and the icon take the new frame at once.
    layoutSubviews();
}

QSizeF KYStructureVideoView::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), size.width() * kVideoAspect);
}

void KYStructureVideoView::layoutSubviews() {
    imageView_->setFrame(bounds());
    const QSizeF icon = playIcon_->image().size();
    // The icon keeps its image's own size, with its centre on the row's centre.
    playIcon_->setFrame(QRectF(bounds().center() - QPointF(icon.width() / 2, icon.height() / 2), icon));
    // A player the delegate mounted here fills the row too.
    for (const auto& view : subviews()) {
        if (view != imageView_ && view != playIcon_) {
            view->setFrame(bounds());
        }
    }
}

void KYStructureVideoView::click() {
    // The cover and the icon are cleared before the delegate hears of the tap, and each later tap
    // reports again.
    imageView_->setImage(platform::Image());
    playIcon_->removeFromSuperview();
    if (auto delegate = delegate_.lock()) {
        delegate->KYStructureVideoView(*this, model_);
    }
}
