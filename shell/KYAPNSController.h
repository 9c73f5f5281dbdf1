#pragma once

#include "kit/KYPalette.h"
#include "kit/KYViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
class View;
} // namespace platform

// The one-time prompt that asks the user to turn notifications on: a card
// over the dimmed screen, dropping in from above and leaving upwards. Its
// only control is the button; once the prompt has gone, the acceptance is
// stored and "RegAPNSNotification" posted, and the app registers.
//
//   if (KYAPNS::initStatus() == KYAPNS::NotAsked) {
//       presentViewController(KYAPNSController::create(), true);
//   }
class KYAPNSController : public KYViewController, public platform::ViewControllerTransitioning {
public:
    // Layout, in points.
    static constexpr double kPopWidth = 260;
    // Where the card starts in the pop view; a taller top picture overlaps it.
    static constexpr double kCardTop = 26;
    static constexpr double kCardCornerRadius = 10;
    // The label sits this far below the top picture.
    static constexpr double kLabelSpacing = 35;
    static constexpr double kLabelHeight = 30;
    static constexpr double kLabelFontSize = 15;
    static constexpr double kFeatureSpacing = 20;
    static constexpr double kButtonSpacing = 48;
    static constexpr double kButtonHeight = 40;
    static constexpr double kButtonFontSize = 16;
    static constexpr double kDimAlpha = 0.5;
    static constexpr quint32 kLabelColor = kTitleColor;
    static constexpr quint32 kButtonColor = kAccent;
    static constexpr quint32 kButtonTitleColor = KYPalette::kWhite;

    static inline const QString kTopImageName = QStringLiteral("icon_apns_top");
    static inline const QString kFeatureImageName = QStringLiteral("icon_apns_func");
    static inline const QString kMessage = QStringLiteral("不开启消息通知，你会错过这些");
    static inline const QString kButtonTitle = QStringLiteral("开启通知");

    // A prompt ready to present: custom presentation, its own transition.
    static std::shared_ptr<KYAPNSController> create();
    KYAPNSController();
    ~KYAPNSController() override;

    // The card and the picture above it, made on first use above the
    // screen (its bottom at the top edge).
    const std::shared_ptr<platform::View>& popView();
    // Where the card goes on a screen of that size: waiting just above it,
    // in its middle, or gone up a screen's height.
    enum class PopPlace { Waiting, Shown, Gone };
    QRectF popFrame(const QSizeF& screen, PopPlace place) const;
    // Parts of the pop view, for the transition and for tests.
    const std::shared_ptr<platform::View>& cardView();
    const std::shared_ptr<platform::Button>& openButton();

    // The button: dismisses the prompt, then stores the acceptance and
    // asks the app to register.
    void openAPNS();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // ViewControllerTransitioning:
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForPresented(platform::ViewController& presented, platform::ViewController& presenting) override;
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForDismissed(platform::ViewController& dismissed) override;

private:
    void buildPopView();

    std::shared_ptr<platform::View> popView_;
    std::shared_ptr<platform::View> cardView_;
    std::shared_ptr<platform::ImageView> topImageView_;
    std::shared_ptr<platform::Label> messageLabel_;
    std::shared_ptr<platform::ImageView> featureImageView_;
    std::shared_ptr<platform::Button> openButton_;
};
