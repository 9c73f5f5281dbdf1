#pragma once

#include "controls/KYAlertAction.h"

#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/TextEngine.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
} // namespace platform

enum class KYAlertControllerStyle {
    Alert = 0,     // title, body, a row of text buttons
    Icon = 1,      // a large picture in the card, pill-shaped buttons
    Closeable = 2, // a coloured header band and a close button, no footer
};

// The app's own modal alert: a white 260-point card centred over the dimmed
// screen, with an optional title, a body that scrolls when it is too tall
// (the message, or any view the caller gives), and footer buttons made from
// the actions. It presents itself (custom presentation, its own transition)
// and runs an action's handler only once it has gone from the screen.
//
//   auto alert = KYAlertController::alertControllerWithTitle("标题", KYAlertControllerStyle::Alert);
//   alert->setMessage("...");
//   alert->addAction(KYAlertAction::actionWithTitle("取消", KYAlertActionStyle::Cancel));
//   alert->addAction(KYAlertAction::actionWithTitle("确定", KYAlertActionStyle::Default, handler));
//   screen->presentViewController(alert, true);
//
// Configure it (title, message or content view, alignment, icon, actions)
// before it is shown: the footer is built when its view is laid out.
class KYAlertController : public platform::ViewController, public platform::ViewControllerTransitioning {
public:
    // The title of the one button an alert without actions offers.
    static const QString kDefaultButtonTitle;
    // How dark the screen behind the card is, once the alert is up.
    static constexpr double kDimAlpha = 0.5;

    // An empty title means no title.
    static std::shared_ptr<KYAlertController> alertControllerWithTitle(const QString& title,
                                                                       KYAlertControllerStyle style);
    static std::shared_ptr<KYAlertController> create(KYAlertControllerStyle style);
    ~KYAlertController() override;

    KYAlertControllerStyle preferredStyle() const { return style_; }

    // The title is the header label's text.
    void setTitle(const QString& title) override;
    // Setting a message makes the body a 230-point wide label of that text,
    // as tall as the text needs.
    const QString& message() const { return message_; }
    void setMessage(const QString& message);
    // Alignment of the message label; centred by default.
    platform::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(platform::TextAlignment alignment);
    // A null image means no icon.
    const platform::Image& icon() const { return icon_; }
    void setIcon(const platform::Image& icon);

    // The body's content and its height (taken from the view's frame; set
    // the height on its own to change only what the next layout uses).
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    void setContentView(const std::shared_ptr<platform::View>& view);
    double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height) { contentHeight_ = height; }

    // A copy of the actions, in the order they were added.
    std::vector<std::shared_ptr<KYAlertAction>> actions() const { return actions_; }
    void addAction(const std::shared_ptr<KYAlertAction>& action);

    // The body's visible height for content of `height` points: all of it,
    // or as much as keeps the card (with what hangs over its edges) within
    // a screen `screenHeight` high less 60 points.
    double contentMaxHeight(double height, double screenHeight) const;

    // Dismisses the alert (animated); taps after the first close do nothing.
    void dismissController();

    // The parts, made on first use. The icon view and the close button sit
    // on the dimmed view beside the card; the header, body and footer are
    // in the card.
    std::shared_ptr<platform::View> alertView();
    std::shared_ptr<platform::Label> headerLabel();
    std::shared_ptr<platform::ScrollView> bodyView();
    std::shared_ptr<platform::View> footerView();
    std::shared_ptr<platform::ImageView> iconView();
    std::shared_ptr<platform::Button> closeButton();

    // The Closeable card waits above the screen until its presentation
    // binds it to the centre, so that it can drop in.
    bool isCardCentred() const { return cardCentred_; }
    void bindCardToCentre();

    // ViewController:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void updateViewConstraints() override;

    // ViewControllerTransitioning:
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForPresented(platform::ViewController& presented, platform::ViewController& presenting) override;
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForDismissed(platform::ViewController& dismissed) override;

private:
    explicit KYAlertController(KYAlertControllerStyle style);

    // What the style, the title and the icon make of the card.
    struct Chrome;
    Chrome chrome() const;
    bool hasTitle() const;
    bool hasIcon() const { return !icon_.isNull(); }
    // The card has the 60-point footer that the pill buttons need.
    bool usesPillButtons() const;

    void initSubViews();
    void makeButton();
    void footerButtonClick(const platform::Button& button);
    // Starts the one dismissal; `after` runs once it has completed.
    void close(std::function<void()> after);
    void relayout();
    static void removeSubviewsInView(platform::View& view);

    KYAlertControllerStyle style_;
    QString message_;
    bool hasMessage_ = false;
    platform::TextAlignment textAlignment_ = platform::TextAlignment::Center;
    platform::Image icon_;
    std::shared_ptr<platform::View> contentView_;
    double contentHeight_ = 0;
    std::vector<std::shared_ptr<KYAlertAction>> actions_;
    bool cardCentred_ = false;
    // The screen's height the constraints were made for.
    double constrainedScreenHeight_ = 0;
    bool closing_ = false;

    std::shared_ptr<platform::View> alertView_;
    std::shared_ptr<platform::Label> headerLabel_;
    std::shared_ptr<platform::ScrollView> bodyView_;
    std::shared_ptr<platform::View> footerView_;
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Button> closeButton_;
};
