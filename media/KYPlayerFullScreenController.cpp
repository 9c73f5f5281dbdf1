/*
 * Runs the full-screen screen from loading to dismissal. viewDidLoad moves the borrowed player
 * view into this screen, becomes its delegate, forces landscape and starts observing device turns;
 * each turn refits the player to the new bounds. exitFullScreen is the one way out, reached from
 * the back button or the full-screen button: it forces portrait, dismisses with the custom
 * transition and tells the delegate when that ends. The destructor ends the orientation
 * observation and forces portrait if the screen goes without exiting.
 */
#include "media/KYPlayerFullScreenController.h"

#include "media/KYPlayerControl.h"
#include "media/KYPlayerFullScreenControllerAnimationController.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Device.h"

using namespace platform;

namespace {

const QString kIPodModel = QStringLiteral("iPod");

// Forces the device (and with it the interface) to an orientation.
void interfaceOrientation(DeviceOrientation orientation) {
    Device::current().setOrientation(orientation);
}

} // namespace

std::shared_ptr<KYPlayerFullScreenController> KYPlayerFullScreenController::create() {
    auto screen = std::make_shared<KYPlayerFullScreenController>();
    // Being its own transitioning delegate makes both presentation and dismissal use the animation
    // controller.
    screen->setTransitioningDelegate(screen);
    return screen;
}

KYPlayerFullScreenController::KYPlayerFullScreenController() {
    setModalPresentationStyle(ModalPresentationStyle::Custom);
    // It turns the interface: its answers count while it shows.
    setCapturesSystemQuestions(true);
}

KYPlayerFullScreenController::~KYPlayerFullScreenController() {
    // The subscription, whose callback uses this, is dropped before the notifications end.
    orientation_.reset();
    if (observing_) {
        Device::current().endGeneratingDeviceOrientationNotifications();
    }
    // Gone without leaving (its presenter released with the page): the app
    // is never left in landscape.
    if (!exiting_) {
        interfaceOrientation(DeviceOrientation::Portrait);
    }
}

bool KYPlayerFullScreenController::checkDevice(const QString& model) {
    return Device::current().model().contains(model);
}

void KYPlayerFullScreenController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto playerView = playerView_.lock()) {
        view()->addSubview(playerView);
        // Taking the delegate routes the player's full-screen and back buttons here until the
        // page's controller takes it back.
        playerView->setDelegate(std::dynamic_pointer_cast<KYPlayerFullScreenController>(shared_from_this()));
        setBackArrow(playerView->backButton());
    }
    // Landscape is forced before the observer starts, so this first turn is not handled as a
    // device turn.
    interfaceOrientation(DeviceOrientation::LandscapeLeft);
    configDeviceOrientationObserver();
}

void KYPlayerFullScreenController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Only on an iPod may the interface follow later device turns; on other models it stays in the
    // landscape forced at load.
    canAutorotate_ = checkDevice(kIPodModel);
}

void KYPlayerFullScreenController::configDeviceOrientationObserver() {
    Device& device = Device::current();
    device.beginGeneratingDeviceOrientationNotifications();
    observing_ = true;
    orientation_ = device.observeOrientation([this](DeviceOrientation) { onDeviceOrientationDidChange(); });
}

void KYPlayerFullScreenController::onDeviceOrientationDidChange() {
    // The interface has turned already: the screen is its new size.
    layoutPlayer();
}

void KYPlayerFullScreenController::layoutPlayer() {
    // The player fills the screen, unless it is on its way back to the page.
    const auto playerView = playerView_.lock();
    // isBeingDismissed keeps this from overriding the dismissal animation, which moves the player
    // view back to its page rectangle.
    if (playerView && playerView->superview() == view() && !isBeingDismissed()) {
        playerView->setFrame(view()->bounds());
    }
}

void KYPlayerFullScreenController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutPlayer();
}

void KYPlayerFullScreenController::exitFullScreen() {
    // Both buttons can lead here; the flag lets the exit happen once and tells the destructor not
    // to force portrait again.
    if (exiting_) {
        return;
    }
    exiting_ = true;
    // shouldAutorotate answers this flag, so it is set before the portrait turn on every device
    // model.
    canAutorotate_ = true;
    interfaceOrientation(DeviceOrientation::Portrait);
    if (auto playerView = playerView_.lock()) {
        // The full-screen button goes back to its unselected image, as on the page.
        playerView->videoControl()->fullButton()->setSelected(false);
    }
    // The delegate is captured weakly: if the page's controller is gone when the dismissal ends,
    // nothing is called.
    dismissViewController(true, [weak = std::weak_ptr<KYPlayerFullScreenControllerDelegate>(delegate_)] {
        if (auto delegate = weak.lock()) {
            delegate->KYPlayerFullScreenControllerExitFullScreen();
        }
    });
}

std::shared_ptr<AnimatedTransitioning> KYPlayerFullScreenController::animationControllerForPresented(ViewController&,
                                                                                                     ViewController&) {
    return std::make_shared<KYPlayerFullScreenControllerAnimationController>(
        KYPlayerFullScreenControllerAnimationController::Present);
}

std::shared_ptr<AnimatedTransitioning> KYPlayerFullScreenController::animationControllerForDismissed(ViewController&) {
    return std::make_shared<KYPlayerFullScreenControllerAnimationController>(
        KYPlayerFullScreenControllerAnimationController::Dismiss);
}

void KYPlayerFullScreenController::KYPlayerViewScreenRotate(bool rotate) {
    // True asks for full screen, which this screen already is; only a deselecting tap of the
    // full-screen button leaves.
    if (rotate) {
        return;
    }
    canAutorotate_ = true;
    exitFullScreen();
}

void KYPlayerFullScreenController::KYPlayerViewExitFullScreen(Button&) {
    canAutorotate_ = true;
    exitFullScreen();
}
