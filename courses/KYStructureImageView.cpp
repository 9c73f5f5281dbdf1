/*
 * Shows a picture item at a size worked out before the picture loads, and reports taps on it.
 * displayedSize is the single sizing rule: setModel uses it for the frame height, sizeThatFits for
 * the fitted height, and layoutSubviews to centre the image. setModel reads frame().width(), so
 * the view's width must be set before it is called. A tap on the image goes to a weakly held
 * delegate, together with the image view.
 */
#include "courses/KYStructureImageView.h"

#include "courses/KYStructureLook.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

#include <algorithm>

using namespace KYStructureLook;

// An unknown size gives a square as wide as the row. Otherwise the width is capped at the row and
// the height keeps the aspect ratio: in a 300-wide row, a 600×400 picture shows at 300×200 and a
// 200×400 one at 200×400.
QSizeF KYStructureImageView::displayedSize(quint64 pixelWidth, quint64 pixelHeight, double rowWidth) {
    if (pixelWidth == 0 || pixelHeight == 0) {
        return QSizeF(rowWidth, rowWidth);
    }
    const double width = std::min(double(pixelWidth), rowWidth);
    return QSizeF(width, width * double(pixelHeight) / double(pixelWidth));
}

KYStructureImageView::KYStructureImageView(const QRectF& frame) : View(frame) {
    setBackgroundColor(platform::Color::clear());
    setOpaque(false);
    imageView_ = View::create<platform::ImageView>();
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    // Touches are enabled here so that the tap recognizer on the image view can receive them.
    imageView_->setUserInteractionEnabled(true);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(owner(), [this](platform::GestureRecognizer&) { click(); });
    imageView_->addGestureRecognizer(tap);
    addSubview(imageView_);
}

KYStructureImageView::~KYStructureImageView() = default;

void KYStructureImageView::setModel(std::shared_ptr<KYStructureImageModel> model) {
    model_ = std::move(model);
    const double rowWidth = frame().width();
    const QSizeF shown = model_ ? displayedSize(model_->width(), model_->height(), rowWidth) : QSizeF(0, 0);
    // Only pictures shown taller than kPlaceholderMinimumHeight get the placeholder. A null model
    // has height 0 and gets none.
    const platform::Image placeholder = shown.height() > kPlaceholderMinimumHeight
                                            ? platform::Image::named(QString::fromLatin1(kPicturePlaceholder))
                                            : platform::Image();
    imageView_->setImageURL(model_ ? model_->imageURL() : QUrl(), placeholder);
    const QRectF old = frame();
    // The view keeps its position and width and takes the picture's height, so a null model
    // collapses it to 0.
    setFrame(QRectF(old.x(), old.y(), rowWidth, shown.height()));
    layoutSubviews();
}

QSizeF KYStructureImageView::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), model_ ? displayedSize(model_->width(), model_->height(), size.width()).height() : 0);
}

void KYStructureImageView::layoutSubviews() {
    View::layoutSubviews();
    const double rowWidth = bounds().width();
    const QSizeF shown = model_ ? displayedSize(model_->width(), model_->height(), rowWidth) : QSizeF(0, 0);
    // The image is centred across the row, so a picture narrower than the row leaves equal margins
    // on each side.
    imageView_->setFrame(QRectF((rowWidth - shown.width()) / 2, 0, shown.width(), shown.height()));
}

void KYStructureImageView::click() {
    // The delegate is held weakly; once it is gone, taps are dropped.
    if (auto delegate = delegate_.lock()) {
        delegate->KYStructureImageView(*this, *imageView_, model_);
    }
}
