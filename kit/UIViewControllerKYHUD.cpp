#include "kit/UIViewControllerKYHUD.h"

#include "kit/KYLoading.h"
#include "kit/NSStringKYAdditions.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Window.h"

#include <cmath>

using platform::HeadsUpView;
using platform::View;
using platform::ViewController;

namespace UIViewControllerKYHUD {

namespace {

const QString kSuccessIcon = QStringLiteral("icon_success_white");
const QString kErrorIcon = QStringLiteral("icon_error_white");

platform::Font textFont() {
    return platform::Font::system(kTextFontSize);
}

// Notices count their time in whole seconds: 1.5 shows for 1 s, and
// anything under a second starts fading as soon as it has shown.
double wholeSeconds(double duration) {
    return std::isfinite(duration) && duration > 0 ? std::trunc(duration) : 0;
}

// Adds a band `height` tall across the screen's view, centred vertically,
// with a notice filling it; shows the notice, and after the wait hides it,
// removes the band and runs the completion.
void present(ViewController& controller, double height, double duration, std::function<void()> completion,
             const std::function<void(HeadsUpView&)>& configure) {
    const auto host = controller.view();
    const QRectF area = host->bounds();
    double top = area.height() / 2 - height / 2;
    if (controller.navigationController()) {
        top -= kNavigationLift;
    }
    auto band = View::create(QRectF(0, top, area.width(), height));
    band->setOpaque(false);
    host->addSubview(band);

    const auto hud = HeadsUpView::addedTo(*band);
    hud->setDetailsFont(textFont());
    hud->setBoxCornerRadius(kCornerRadius);
    hud->setMargin(kMargin);
    hud->setRemovesFromSuperviewOnHide(true);
    configure(*hud);
    // The band owns the notice, so the notice holds its band weakly.
    hud->setHiddenCallback([weakBand = std::weak_ptr<View>(band), completion = std::move(completion)] {
        if (auto band = weakBand.lock()) {
            band->removeFromSuperview();
        }
        if (completion) {
            completion();
        }
    });
    hud->show(true);
    platform::Scheduler::main().after(wholeSeconds(duration), hud, [weak = std::weak_ptr<HeadsUpView>(hud)] {
        if (auto hud = weak.lock()) {
            hud->hide(true);
        }
    });
}

void showIcon(ViewController& controller, const QString& icon, const QString& text, double duration,
              std::function<void()> completion) {
    const platform::Image image = platform::Image::named(icon);
    auto view = View::create<platform::ImageView>(image);
    view->setFrame(QRectF(QPointF(0, 0), image.size()));
    showCustomView(controller, std::move(view), text, duration, std::move(completion));
}

} // namespace

void showToast(ViewController& controller, const QString& text, double duration, std::function<void()> completion) {
    if (text.isEmpty()) {
        return;
    }
    const double width = controller.view()->bounds().width();
    const double textHeight = NSStringKYAdditions::heightWithFont(text, textFont(), width - kToastTextInset);
    present(controller, textHeight + kToastBandPadding, duration, std::move(completion), [&](HeadsUpView& hud) {
        hud.setMode(HeadsUpView::Mode::Text);
        hud.setDetailsText(text);
    });
}

void showSuccess(ViewController& controller, const QString& text, double duration, std::function<void()> completion) {
    showIcon(controller, kSuccessIcon, text, duration, std::move(completion));
}

void showError(ViewController& controller, const QString& text, double duration, std::function<void()> completion) {
    showIcon(controller, kErrorIcon, text, duration, std::move(completion));
}

void showCustomView(ViewController& controller, std::shared_ptr<View> view, const QString& text, double duration,
                    std::function<void()> completion) {
    // Measured at the full width, and no empty-text check: an icon may
    // show alone.
    const double width = controller.view()->bounds().width();
    const double textHeight = NSStringKYAdditions::heightWithFont(text, textFont(), width);
    const double iconHeight = view ? view->frame().height() : 0;
    const double content = textHeight + iconHeight + kIconContentPadding;
    present(controller, content + kIconBandPadding, duration, std::move(completion), [&](HeadsUpView& hud) {
        hud.setMode(HeadsUpView::Mode::CustomView);
        hud.setCustomView(std::move(view));
        hud.setDetailsText(text);
    });
}

void showLoading(ViewController& controller, const QString& text, LockScreen lock) {
    if (lock == LockScreen::Yes) {
        KYLoading::showLoadingInWindow(text);
    } else {
        KYLoading::showLoading(text, controller.view());
    }
}

void showLoadingInWindow(ViewController& controller, const QString& text) {
    showLoading(controller, text, LockScreen::Yes);
}

void hideHUD(ViewController& controller) {
    if (controller.isViewLoaded()) {
        HeadsUpView::hideAllIn(*controller.view(), true);
    }
    if (auto* window = platform::Window::keyWindow()) {
        HeadsUpView::hideAllIn(*window, true);
    }
    KYLoading::hideLoading();
}

void bringHUDToFront(ViewController& controller) {
    if (!controller.isViewLoaded()) {
        return;
    }
    const auto host = controller.view();
    for (const auto& hud : HeadsUpView::allIn(*host)) {
        host->bringSubviewToFront(hud.get());
    }
}

} // namespace UIViewControllerKYHUD
