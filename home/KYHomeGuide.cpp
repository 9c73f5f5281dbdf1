/*
 * Drives the home screen's first-use guide on a single KYMaskView. guideMaskView builds the mask
 * once, at the invitation step. show places a step's picture and highlight from placement, then
 * writes the step as the mask's object ID, which step() reads back, so the mask holds the only
 * record of progress. Taps arrive in KYMaskViewDidClick, which moves from step 1 to 2 to 3 and
 * removes the mask after the last. Step 3 starts hidden until scrollViewDidEndDecelerating sees
 * the list resting at its end.
 */
#include "home/KYHomeGuide.h"

#include "kit/NSObjectKYAdditions.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <cassert>
#include <cmath>
#include <utility>

using namespace platform;

namespace {

namespace Look {
inline constexpr const char* kInviteImage = "image_guide_invite";
inline constexpr const char* kTasksImage = "image_guide_parentsTask";
inline constexpr const char* kCollectImage = "image_guide_collect";
inline constexpr double kInviteImageTop = 365;
inline constexpr double kInviteHighlightInset = 15;
inline constexpr double kInviteHighlightTop = 251;
inline constexpr double kInviteHighlightHeight = 104;
// The tasks picture ends this far below the edge it sits under, inset from
// the right; the highlight starts a little lower and spans the rows.
inline constexpr double kTasksImageRight = 10;
inline constexpr double kTasksImageBottom = 64;
inline constexpr double kTasksHighlightTop = 74;
inline constexpr double kTasksHighlightHeight = 142;
// The collected-plans picture ends this far above the screen's bottom, over
// the highlight of the footer's add button.
inline constexpr double kCollectImageBottom = 105;
inline constexpr double kCollectHighlightInset = 15;
inline constexpr double kCollectHighlightBottom = 100;
inline constexpr double kCollectHighlightHeight = 55;
} // namespace Look

} // namespace

KYHomeGuide::KYHomeGuide(Host host) : host_(std::move(host)) {
    // tasksTop is required because show calls it for the tasks step without checking; afterTasks
    // may stay empty.
    assert(host_.tasksTop);
}

KYHomeGuide::~KYHomeGuide() = default;

void KYHomeGuide::prepareImages() {
    Image::prepareNamed({QString::fromLatin1(Look::kInviteImage), QString::fromLatin1(Look::kTasksImage),
                         QString::fromLatin1(Look::kCollectImage)});
}

// Pure geometry: pictures keep their image size, and highlights use fixed insets. On a screen 375
// wide with a 300-wide invite picture, the picture's x is (375 - 300) / 2 = 37.5 at top 365, and
// the highlight is x 15, 345 wide. For tasks with tasksTop 200 and a 120x80 picture, the picture
// sits at x 375 - 10 - 120 = 245, y 200 + 64 - 80 = 184, and the highlight starts at y 274.
KYHomeGuide::Placement KYHomeGuide::placement(const QString& step, QSizeF screen, double tasksTop) {
    const double w = screen.width();
    const double h = screen.height();
    if (step == kInviteStep) {
        const QSizeF picture = Image::named(QString::fromLatin1(Look::kInviteImage)).size();
        return {Look::kInviteImage, QRectF(QPointF((w - picture.width()) / 2, Look::kInviteImageTop), picture),
                QRectF(Look::kInviteHighlightInset, Look::kInviteHighlightTop, w - 2 * Look::kInviteHighlightInset,
                       Look::kInviteHighlightHeight)};
    }
    if (step == kTasksStep) {
        const QSizeF picture = Image::named(QString::fromLatin1(Look::kTasksImage)).size();
        return {Look::kTasksImage,
                QRectF(QPointF(w - Look::kTasksImageRight - picture.width(),
                               tasksTop + Look::kTasksImageBottom - picture.height()),
                       picture),
                QRectF(0, tasksTop + Look::kTasksHighlightTop, w, Look::kTasksHighlightHeight)};
    }
    // Any step other than "1" or "2", an empty one included, falls through to the collected-plans
    // placement.
    const QSizeF picture = Image::named(QString::fromLatin1(Look::kCollectImage)).size();
    return {Look::kCollectImage,
            QRectF(QPointF((w - picture.width()) / 2, h - Look::kCollectImageBottom - picture.height()), picture),
            QRectF(Look::kCollectHighlightInset, h - Look::kCollectHighlightBottom,
                   w - 2 * Look::kCollectHighlightInset, Look::kCollectHighlightHeight)};
}

const std::shared_ptr<KYMaskView>& KYHomeGuide::guideMaskView() {
    // mask_ is built only once and then returned as is. The delegate is shared_from_this, so the
    // guide must already be owned by a shared_ptr when this first runs.
    if (!mask_) {
        mask_ = View::create<KYMaskView>();
        mask_->setDelegate(shared_from_this());
        // show needs mask_ to exist, so it runs only after creation. The new mask's bounds may
        // still be empty here; start places the step again once the frame is set.
        show(kInviteStep);
    }
    return mask_;
}

QString KYHomeGuide::step() const {
    // A mask without an object ID reads as the empty step.
    return mask_ ? NSObjectKYAdditions::objectID(*mask_).value_or(QString()) : QString();
}

void KYHomeGuide::show(const QString& step) {
    // tasksTop is asked for only on the tasks step; the other placements never read the value, so
    // they are given 0.
    const Placement place = placement(step, mask_->bounds().size(), step == kTasksStep ? host_.tasksTop() : 0);
    mask_->imageView()->setImage(Image::named(QString::fromLatin1(place.image)));
    mask_->imageView()->setFrame(place.picture);
    mask_->moveShapeLayerWithRect(place.highlight, kCornerRadius);
    // The step is recorded last; step() and every later decision read only this tag.
    NSObjectKYAdditions::setObjectID(*mask_, step);
}

void KYHomeGuide::start(Window& window, bool spouseLinked) {
    // The first call builds the mask at the invitation step; later calls reuse it at whatever step
    // it holds.
    const auto& mask = guideMaskView();
    // Over the whole window, the step placed for its size.
    mask->setFrame(window.bounds());
    // Places the held step again now that the mask covers the window, whose size placement needs.
    show(step());
    if (spouseLinked) {
        // With a spouse linked, a simulated tap moves the guide one step on before the mask is
        // shown, so a fresh guide opens at the tasks step.
        KYMaskViewDidClick(*mask);
    }
    // Added only after placement, so the first frame drawn already shows the right step.
    window.addSubview(mask);
}

void KYHomeGuide::placeAgain() {
    // Does nothing before start or after the mask has been removed from the window.
    if (mask_ && mask_->superview()) {
        show(step());
    }
}

void KYHomeGuide::KYMaskViewDidClick(KYMaskView& mask) {
    const QString current = step();
    if (current == kInviteStep) {
        show(kTasksStep);
    } else if (current == kTasksStep) {
        // The last step waits, hidden, until the list has been scrolled to
        // its end, where the collected plans are.
        mask.setHidden(true);
        // The step is set while hidden, so step() already reports "3" when the scroll callback
        // checks it.
        show(kCollectStep);
        if (host_.afterTasks) {
            host_.afterTasks();
        }
    } else {
        // After the last step the mask leaves the window but mask_ stays. guideMaskView does not
        // rebuild it, and placeAgain ignores it.
        mask.removeFromSuperview();
    }
}

void KYHomeGuide::scrollViewDidEndDecelerating(const ScrollView& scrollView, double viewHeight) {
    // Acts only on a hidden collected-plans step whose mask is still on a window; any other state
    // returns at once.
    if (!mask_ || !mask_->isHidden() || step() != kCollectStep || !mask_->superview()) {
        return;
    }
    // Both sides are rounded so fractional offsets still match: a content height of 1200.4 with a
    // view height of 600 gives an end of 600, and an offset of 599.8 rounds to 600, so the mask
    // shows.
    const double end = std::round(scrollView.contentSize().height() - viewHeight);
    if (end == std::round(scrollView.contentOffset().y())) {
        mask_->setHidden(false);
    }
}
