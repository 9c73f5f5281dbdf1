/*
 * Owns the player view of one embedded video and moves it between the page and a full-screen
 * screen. The view is made lazily with this controller as its delegate. A true rotate request
 * presents a new KYPlayerFullScreenController that borrows the view, and that screen's exit
 * callback puts the view back here.
 */
#include "media/KYPlayerController.h"

#include "platform/toolkit/core/Window.h"

using namespace platform;

KYPlayerController::KYPlayerController(QUrl url) : url_(std::move(url)) {}

KYPlayerController::~KYPlayerController() {
    // Releasing the controller shuts the player down and closes any full-screen screen still
    // showing it.
    destory();
}

std::shared_ptr<KYPlayerController> KYPlayerController::self() {
    return std::static_pointer_cast<KYPlayerController>(shared_from_this());
}

const std::shared_ptr<KYPlayerView>& KYPlayerController::playerView() {
    if (!playerView_) {
        // Sized to the page's view at creation; setting the delegate here routes the full-screen
        // button to this controller.
        playerView_ = View::create<KYPlayerView>(url_, view()->bounds());
        playerView_->setDelegate(self());
    }
    return playerView_;
}

void KYPlayerController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->addSubview(playerView());
}

void KYPlayerController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // Only while the page shows it: in full screen it is the other screen's.
    if (playerView_ && playerView_->superview() == view()) {
        playerView_->setFrame(view()->bounds());
    }
}

void KYPlayerController::destory() {
    if (!playerView_) {
        return;
    }
    // Cleared before shutting down, so a second call returns at once.
    const auto playerView = std::exchange(playerView_, nullptr);
    playerView->shutdown();
    playerView->removeFromSuperview();
    // A full-screen screen left without its player closes.
    if (auto fullScreen = fullScreen_.lock()) {
        fullScreen->exitFullScreen();
    }
}

void KYPlayerController::KYPlayerViewScreenRotate(bool rotate) {
    if (!rotate) {
        return;
    }
    // Without a key window or a root screen nothing is presented and the player stays on the page.
    Window* window = Window::keyWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        return;
    }
    auto fullScreen = KYPlayerFullScreenController::create();
    fullScreen->setDelegate(self());
    fullScreen->setPlayerView(playerView());
    fullScreen_ = fullScreen;
    root->presentViewController(fullScreen, true);
}

void KYPlayerController::KYPlayerFullScreenControllerExitFullScreen() {
    if (!playerView_) {
        return;
    }
    // The full-screen screen had taken the delegate, so it is taken back here; the relayout fits
    // the view to the page now that it is a subview here again.
    view()->addSubview(playerView_);
    playerView_->setDelegate(self());
    view()->setNeedsLayout();
}
