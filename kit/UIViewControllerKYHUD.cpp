#include "kit/UIViewControllerKYHUD.h"

#include "kit/KYLoading.h"
#include "kit/NSStringKYAdditions.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Window.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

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

// What a notice says: its icon (none for a toast) and its text.
struct Saying {
    QString icon;
    QString text;
    bool operator==(const Saying&) const = default;
};

// A notice's band across the screen's view: what the notice says, so that
// a second copy of it is never stacked over it, the hide that ends its time
// and what runs once it has gone.
class NoticeBand : public View {
public:
    using View::View;

    std::optional<Saying> saying; // none: never taken for another notice
    std::weak_ptr<HeadsUpView> hud;
    platform::Subscription hiding;
    std::shared_ptr<std::vector<std::function<void()>>> completions =
        std::make_shared<std::vector<std::function<void()>>>();

    // Hides the notice after the wait, from now.
    void hideAfter(double duration) {
        hiding = platform::Scheduler::main().scheduleAfter(wholeSeconds(duration), [weak = hud] {
            if (auto shown = weak.lock()) {
                shown->hide(true);
            }
        });
    }
};

// The band of the notice saying that up (or fading) on `host`, if any.
std::shared_ptr<NoticeBand> bandSaying(const View& host, const std::optional<Saying>& saying) {
    if (!saying) {
        return nullptr;
    }
    for (const auto& subview : host.subviews()) {
        auto band = std::dynamic_pointer_cast<NoticeBand>(subview);
        if (band && band->saying == saying && band->hud.lock()) {
            return band;
        }
    }
    return nullptr;
}

// Adds a band `height` tall across the screen's view, centred vertically,
// with a notice filling it; shows the notice, and after the wait hides it,
// removes the band and runs the completion. The same notice asked for
// again while it is up is not added over itself: the one up shows again,
// for the new wait from now, and runs both completions when it goes.
void present(ViewController& controller, const std::optional<Saying>& saying, double height, double duration,
             std::function<void()> completion, const std::function<void(HeadsUpView&)>& configure) {
    const auto host = controller.view();
    if (const auto band = bandSaying(*host, saying)) {
        host->bringSubviewToFront(band.get());
        const auto hud = band->hud.lock();
        if (!hud->isShowing()) {
            hud->show(true); // turns its fade back
        }
        if (completion) {
            band->completions->push_back(std::move(completion));
        }
        band->hideAfter(duration);
        return;
    }
    const QRectF area = host->bounds();
    double top = area.height() / 2 - height / 2;
    if (controller.navigationController()) {
        top -= kNavigationLift;
    }
    auto band = View::create<NoticeBand>(QRectF(0, top, area.width(), height));
    band->setOpaque(false);
    band->saying = saying;
    if (completion) {
        band->completions->push_back(std::move(completion));
    }
    host->addSubview(band);

    const auto hud = HeadsUpView::addedTo(*band);
    band->hud = hud;
    hud->setDetailsFont(textFont());
    hud->setBoxCornerRadius(kCornerRadius);
    hud->setMargin(kMargin);
    hud->setRemovesFromSuperviewOnHide(true);
    configure(*hud);
    // The band owns the notice, so the notice holds its band weakly.
    hud->setHiddenCallback([weakBand = std::weak_ptr<NoticeBand>(band), completions = band->completions] {
        if (auto band = weakBand.lock()) {
            band->removeFromSuperview();
        }
        for (const auto& completion : std::exchange(*completions, {})) {
            completion();
        }
    });
    hud->show(true);
    band->hideAfter(duration);
}

// A notice of `view` above the text.
void showAbove(ViewController& controller, const std::optional<Saying>& saying, std::shared_ptr<View> view,
               const QString& text, double duration, std::function<void()> completion) {
    // Measured at the full width, and no empty-text check: an icon may
    // show alone.
    const double width = controller.view()->bounds().width();
    const double textHeight = NSStringKYAdditions::heightWithFont(text, textFont(), width);
    const double iconHeight = view ? view->frame().height() : 0;
    const double content = textHeight + iconHeight + kIconContentPadding;
    present(controller, saying, content + kIconBandPadding, duration, std::move(completion), [&](HeadsUpView& hud) {
        hud.setMode(HeadsUpView::Mode::CustomView);
        hud.setCustomView(std::move(view));
        hud.setDetailsText(text);
    });
}

void showIcon(ViewController& controller, const QString& icon, const QString& text, double duration,
              std::function<void()> completion) {
    const platform::Image image = platform::Image::named(icon);
    auto view = View::create<platform::ImageView>(image);
    view->setFrame(QRectF(QPointF(0, 0), image.size()));
    showAbove(controller, Saying{icon, text}, std::move(view), text, duration, std::move(completion));
}

} // namespace

void showToast(ViewController& controller, const QString& text, double duration, std::function<void()> completion) {
    if (text.isEmpty()) {
        return;
    }
    const double width = controller.view()->bounds().width();
    const double textHeight = NSStringKYAdditions::heightWithFont(text, textFont(), width - kToastTextInset);
    present(controller, Saying{QString(), text}, textHeight + kToastBandPadding, duration, std::move(completion),
            [&](HeadsUpView& hud) {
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
    // Views of their own may differ: such notices are never the same.
    showAbove(controller, std::nullopt, std::move(view), text, duration, std::move(completion));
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
