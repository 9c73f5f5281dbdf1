#pragma once

#include "kit/KYPalette.h"
#include "kit/KYViewController.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

class KYButton;

namespace platform {
class Player;
class PlayerViewController;
class View;
} // namespace platform

// The first-run intro, the window's root until the user has seen it once:
// a looping video over most of the screen, three slogans below it that
// swipe page by page with a row of dots, and a start button that ends the
// intro for good and hands the window to the root choice.
//
// The video waits for the app's first frame: the first player loads the
// media module (Qt Multimedia and the codecs), which the first frame must
// not wait for. Until then, and whenever no clip can be played (no file,
// no decoder, no module), the slogans and the button show over white.
class KYStartController : public KYViewController, public platform::ScrollViewDelegate {
public:
    // Layout, in points: the slogans, dots and button sit in a footer this
    // tall at the bottom; the video fills the rest.
    static constexpr double kFooterHeight = 135;
    static constexpr double kSloganTop = 43;
    static constexpr double kSloganHeight = 18;
    static constexpr double kSloganFontSize = 18;
    static constexpr double kDotRowTop = 20;
    static constexpr double kDotSize = 8;
    static constexpr double kDotSpacing = 10;
    static constexpr double kDotBorderWidth = 0.5;
    static constexpr double kButtonTop = 81;
    static constexpr double kButtonWidth = 90;
    static constexpr double kButtonHeight = 30;
    // Dot i carries tag kDotTagBase + i.
    static constexpr int kDotTagBase = 100;
    static constexpr quint32 kSloganColor = KYPalette::kHintText;
    static constexpr quint32 kLitDotColor = KYPalette::kAccent;
    static constexpr quint32 kUnlitDotBorderColor = KYPalette::kHintText;
    static constexpr quint32 kUnlitDotColor = KYPalette::kWhite;

    // The app's resource that plays behind the slogans.
    static inline const QString kVideoResource = QStringLiteral("start.mp4");
    static inline const QString kJoinTitle = QStringLiteral("立即体验");
    // What "立即体验" stores under the root choice's key (see KYAuthManager).
    static inline const QString kInitedValue = QStringLiteral("1");

    KYStartController();
    ~KYStartController() override;

    // The slogans, in page order.
    const std::vector<QString>& textArray() const { return textArray_; }
    // The video's screen, a child of this one; made on first use, without a
    // player until startVideo().
    const std::shared_ptr<platform::PlayerViewController>& playerController();
    // The pages of slogans: a transparent pager over the whole screen.
    const std::shared_ptr<platform::ScrollView>& footerView();
    // The row of page dots.
    const std::shared_ptr<platform::View>& pageView();
    const std::shared_ptr<KYButton>& joinButton();
    // The slogan page whose dot is lit.
    std::size_t currentPage() const { return currentPage_; }

    // Starts the video, once: the app calls it when its first frame is on
    // screen. A missing clip makes no player (and loads no media module);
    // a clip that fails takes the video away, leaving white.
    void startVideo();
    // The clip reached its end: it starts again from the beginning.
    void playbackFinished();
    // Ends the intro: the video stops, the intro is marked as seen and the
    // key window gets the root screen the root choice picks now.
    void open();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // ScrollViewDelegate: the lit dot follows the middle of the screen.
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;

private:
    void layoutPages();
    void lightDot(std::size_t page, bool lit);
    void videoFailed();

    std::vector<QString> textArray_;
    std::shared_ptr<platform::PlayerViewController> playerController_;
    std::shared_ptr<platform::ScrollView> footerView_;
    std::shared_ptr<platform::View> pageView_;
    std::shared_ptr<KYButton> joinButton_;
    std::size_t currentPage_ = 0;
    bool videoStarted_ = false;
    // Last: the video's subscriptions end before anything they touch.
    platform::Lifetime videoLifetime_;
};
