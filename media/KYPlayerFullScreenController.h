#pragma once

#include "media/KYPlayerView.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <QString>

#include <memory>

// Hears that the full-screen screen has gone.
class KYPlayerFullScreenControllerDelegate {
public:
    virtual ~KYPlayerFullScreenControllerDelegate() = default;
    // Sent after the dismissal ended.
    virtual void KYPlayerFullScreenControllerExitFullScreen() = 0;
};

// The landscape screen a player view fills while it is full screen: the
// one screen of the app that allows landscape. It borrows the player view
// from the page (a weak link; the page's controller owns it), turns the
// device to landscape as it loads and back to portrait as it leaves, and
// lets the player view follow later turns only on an iPod touch. Made anew
// for each entry into full screen, through create().
class KYPlayerFullScreenController : public platform::ViewController,
                                     public platform::ViewControllerTransitioning,
                                     public KYPlayerViewDelegate {
public:
    static std::shared_ptr<KYPlayerFullScreenController> create();
    KYPlayerFullScreenController();
    ~KYPlayerFullScreenController() override;

    std::shared_ptr<KYPlayerFullScreenControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYPlayerFullScreenControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<KYPlayerView> playerView() const { return playerView_.lock(); }
    void setPlayerView(const std::shared_ptr<KYPlayerView>& view) { playerView_ = view; }
    bool canAutorotate() const { return canAutorotate_; }
    // The player view's rectangle in the window when full screen began.
    QRectF containerRect() const { return containerRect_; }
    void setContainerRect(const QRectF& rect) { containerRect_ = rect; }

    // Whether the device's model name names `model` ("iPod").
    static bool checkDevice(const QString& model);
    // Turns the device to portrait and closes; the delegate hears of it
    // once the screen has gone. Also when the borrowed player view is gone.
    void exitFullScreen();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override { return canAutorotate_; }
    int supportedInterfaceOrientations() const override { return platform::OrientationMaskAllButUpsideDown; }
    int preferredInterfaceOrientationForPresentation() const { return platform::OrientationPortrait; }
    // ViewControllerTransitioning:
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForPresented(platform::ViewController& presented, platform::ViewController& presenting) override;
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForDismissed(platform::ViewController& dismissed) override;
    // KYPlayerViewDelegate:
    void KYPlayerViewScreenRotate(bool rotate) override;
    void KYPlayerViewExitFullScreen(platform::Button& button) override;

private:
    void configDeviceOrientationObserver();
    void onDeviceOrientationDidChange();
    void layoutPlayer();

    std::weak_ptr<KYPlayerFullScreenControllerDelegate> delegate_;
    std::weak_ptr<KYPlayerView> playerView_;
    bool canAutorotate_ = true;
    bool exiting_ = false;
    bool observing_ = false;
    QRectF containerRect_;
    platform::Subscription orientation_;
};
