#include "kit/KYLoading.h"

#include "platform/toolkit/gestures/GestureRecognizer.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/core/Window.h"

#include <algorithm>

using platform::ScrollView;
using platform::View;

namespace {

constexpr int kWasScrollable = 1;
constexpr int kWasNotScrollable = 0;

} // namespace

const std::shared_ptr<KYLoading>& KYLoading::sharedInstance() {
    // Never destroyed: the overlay lives as long as the process, and a view
    // must not be torn down after the app's event loop has gone.
    static const auto* shared = new std::shared_ptr<KYLoading>(View::create<KYLoading>());
    return *shared;
}

void KYLoading::showLoading(const QString& text, const std::shared_ptr<View>& host) {
    if (host) {
        sharedInstance()->cover(host);
    }
}

void KYLoading::showLoadingInWindow(const QString& text) {
    if (auto* window = platform::Window::keyWindow()) {
        showLoading(text, window->weak_from_this().lock());
    }
}

void KYLoading::hideLoading() {
    sharedInstance()->uncover();
}

KYLoading::KYLoading() {
    setOpaque(false);

    wrapperView_ = View::create(QRectF(QPointF(0, 0), kCardSize));
    wrapperView_->setBackgroundColor(platform::Color::white().withAlpha(kCardAlpha));
    wrapperView_->setCornerRadius(kCardCornerRadius);
    wrapperView_->setClipsToBounds(true);
    wrapperView_->setOpaque(false);
    addSubview(wrapperView_);

    imageView_ = View::create<platform::ImageView>(platform::Image::named(QString::fromLatin1(kPictureName)));
    imageView_->setFrame(QRectF((kCardSize.width() - kPictureSize.width()) / 2,
                                (kCardSize.height() - kPictureSize.height()) / 2, kPictureSize.width(),
                                kPictureSize.height()));
    wrapperView_->addSubview(imageView_);
}

KYLoading::~KYLoading() = default;

void KYLoading::cover(const std::shared_ptr<View>& host) {
    auto* scroll = dynamic_cast<ScrollView*>(host.get());
    if (superview() != host) {
        uncover();
        setTag(scroll && scroll->isScrollEnabled() ? kWasScrollable : kWasNotScrollable);
    }
    // The bounds origin of a scroll view is its offset: only its size counts.
    const QSizeF size = host->bounds().size();
    double covered = size.height();
    double offsetY = 0;
    if (scroll) {
        covered = std::max(covered, scroll->contentSize().height());
        offsetY = scroll->contentOffset().y();
        scroll->setScrollEnabled(false);
    }
    setFrame(QRectF(0, 0, size.width(), covered));
    host->addSubview(shared_from_this());

    // The card stays in the middle of what is on screen of the host.
    const bool isWindow = dynamic_cast<platform::Window*>(host.get()) != nullptr;
    wrapperView_->setCenter(QPointF(size.width() / 2, offsetY + size.height() / 2 - (isWindow ? 0 : kCardLift)));
}

void KYLoading::uncover() {
    const auto host = superview();
    if (!host) {
        return;
    }
    if (auto* scroll = dynamic_cast<ScrollView*>(host.get())) {
        scroll->setScrollEnabled(tag() == kWasScrollable);
    }
    removeFromSuperview();
}

// View

bool KYLoading::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
    // The host's own recognisers (a scroll view's pan, a screen's taps)
    // must not act on touches the overlay covers.
    if (recognizer.view().get() != this) {
        return false;
    }
    return View::gestureRecognizerShouldBegin(recognizer);
}
