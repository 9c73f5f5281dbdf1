#pragma once

#include "media/KYPlayerFullScreenController.h"
#include "media/KYPlayerView.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <QUrl>

#include <memory>

// What a page embeds to show one video: a child screen whose view is
// filled by one KYPlayerView. The player view's full-screen button moves
// the view into the landscape KYPlayerFullScreenController and back;
// releasing the controller shuts the player down.
class KYPlayerController : public platform::ViewController,
                           public KYPlayerViewDelegate,
                           public KYPlayerFullScreenControllerDelegate {
public:
    explicit KYPlayerController(QUrl url);
    ~KYPlayerController() override;

    const QUrl& url() const { return url_; }
    // Made on first use, which starts loading the video.
    const std::shared_ptr<KYPlayerView>& playerView();
    // The view the page put the player into; only recorded, held weakly.
    std::shared_ptr<platform::View> targetView() const { return targetView_.lock(); }
    void setTargetView(const std::shared_ptr<platform::View>& view) { targetView_ = view; }
    // The full-screen screen while it shows.
    std::shared_ptr<KYPlayerFullScreenController> fullScreenController() const { return fullScreen_.lock(); }

    // Shuts the player down and takes it out of whatever shows it.
    void destory();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // KYPlayerViewDelegate:
    void KYPlayerViewScreenRotate(bool rotate) override;
    // KYPlayerFullScreenControllerDelegate:
    void KYPlayerFullScreenControllerExitFullScreen() override;

private:
    std::shared_ptr<KYPlayerController> self();

    QUrl url_;
    std::shared_ptr<KYPlayerView> playerView_;
    std::weak_ptr<platform::View> targetView_;
    std::weak_ptr<KYPlayerFullScreenController> fullScreen_;
};
