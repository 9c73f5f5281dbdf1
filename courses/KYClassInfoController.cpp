#include "courses/KYClassInfoController.h"

#include "courses/KYClassInfoImageController.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYClassInfoVideoController.h"
#include "kit/KYOutcome.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationController.h"

using namespace platform;

namespace {
constexpr double kNoticeDuration = 2.0;
constexpr double kRetryDelay = 0.05;
} // namespace

KYClassInfoController::~KYClassInfoController() = default;

std::shared_ptr<ViewController> KYClassInfoController::page() const {
    const auto& children = childViewControllers();
    return children.empty() ? nullptr : children.front();
}

void KYClassInfoController::refreshWithCouseID(quint64 courseID, quint64 suiteID) {
    classID_ = qint64(courseID);
    seriesID_ = qint64(suiteID);
    loadData();
}

void KYClassInfoController::loadData() {
    // Another course asked for replaces the one under way.
    request_.cancel();
    request_.send([&] {
        return KYClassInfoModel::queryWithCourseID(
            quint64(classID_), quint64(seriesID_), request_.done([this](std::shared_ptr<KYClassInfoModel> model) {
                // A page put in or taken out while the container shows
                // appears or disappears with it.
                const bool shown = appearance() == Appearance::Appeared;
                if (const auto old = page()) {
                    old->willMoveToParentViewController(nullptr);
                    if (shown) {
                        old->beginAppearanceTransition(false, false);
                    }
                    old->view()->removeFromSuperview();
                    if (shown) {
                        old->endAppearanceTransition();
                    }
                    old->removeFromParentViewController();
                }
                std::shared_ptr<ViewController> next;
                if (model->isVideoCourse()) {
                    next = std::make_shared<KYClassInfoVideoController>(std::move(model));
                } else {
                    next = std::make_shared<KYClassInfoImageController>(std::move(model));
                }
                addChildViewController(next);
                // The page's view loads here, which also starts its guide.
                const auto pageView = next->view();
                if (shown) {
                    next->beginAppearanceTransition(true, false);
                }
                pageView->setFrame(view()->bounds());
                view()->addSubview(pageView);
                if (shown) {
                    next->endAppearanceTransition();
                }
                next->didMoveToParentViewController(this);
            }),
            request_.failed(KYOutcome::Kind::Nothing,
                            [this](const std::optional<QString>& message) { loadFailed(message); }));
    });
}

void KYClassInfoController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    // The page fills the container.
    if (const auto shownPage = page(); shownPage && shownPage->isViewLoaded()) {
        shownPage->view()->setFrame(view()->bounds());
    }
}

void KYClassInfoController::loadFailed(const std::optional<QString>& message) {
    if (!message) {
        popContainer();
        return;
    }
    // An error cross, and the whole container leaves after it.
    KYOutcome::error(*message).lasting(kNoticeDuration).show(*this, [this] { popContainer(); });
}

void KYClassInfoController::popContainer() {
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // The stack takes no change while a push or pop runs (a load can fail
    // before the container has finished coming in): once it has ended.
    if (navigation->isTransitioning()) {
        Scheduler::main().after(kRetryDelay, owner(), [this] { popContainer(); });
        return;
    }
    // The whole container leaves, with whatever page it showed, even when
    // another screen has come on top of it meanwhile.
    auto stack = navigation->viewControllers();
    const auto self = shared_from_this();
    if (navigation->topViewController() == self) {
        navigation->pop(true);
        return;
    }
    std::erase(stack, self);
    navigation->setViewControllers(std::move(stack), false);
}

// ViewController:

void KYClassInfoController::viewDidLoad() {
    KYViewController::viewDidLoad();
    if (const auto navigation = navigationController()) {
        interactivePopGestureRecognizerDelegate_ = navigation->interactivePopGestureRecognizer()->delegate();
    }
    loadData();
}

void KYClassInfoController::viewWillAppear(bool animated) {
    KYViewController::viewWillAppear(animated);
    if (const auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
    }
}

void KYClassInfoController::viewDidAppear(bool animated) {
    KYViewController::viewDidAppear(animated);
    // Without the bar the swipe back has no delegate that lets it begin:
    // the container answers yes to every question.
    if (const auto navigation = navigationController()) {
        navigation->interactivePopGestureRecognizer()->setDelegate(
            std::dynamic_pointer_cast<GestureRecognizerDelegate>(shared_from_this()));
    }
}

void KYClassInfoController::viewWillDisappear(bool animated) {
    KYViewController::viewWillDisappear(animated);
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    const auto& gesture = navigation->interactivePopGestureRecognizer();
    if (gesture->delegate().get() == static_cast<GestureRecognizerDelegate*>(this)) {
        gesture->setDelegate(interactivePopGestureRecognizerDelegate_);
    }
    const auto top = navigation->topViewController();
    const auto* screen = dynamic_cast<KYViewController*>(top.get());
    if (top.get() != this && screen && screen->customNavigationBar()) {
        return;
    }
    navigation->setNavigationBarHidden(false, animated);
}

std::shared_ptr<ViewController> KYClassInfoController::childViewControllerForStatusBarHidden() const {
    for (const auto& child : childViewControllers()) {
        if (std::dynamic_pointer_cast<KYClassInfoVideoController>(child)) {
            return child;
        }
    }
    return nullptr;
}
