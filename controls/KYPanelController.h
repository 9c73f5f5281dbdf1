#pragma once

#include "controls/KYPanelAction.h"

#include "kit/KYPalette.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Button;
class Label;
class View;
} // namespace platform

class KYPanelController;

// Hears every closing of the sheet, once it has gone from the screen.
class KYPanelControllerDelegate {
public:
    virtual ~KYPanelControllerDelegate() = default;
    virtual void KYPanelControllerDismiss(KYPanelController& sheet) {}
};

// A bottom sheet: a white panel slides up from the bottom edge over the
// dimmed screen with a grid of items, four to a row, under an optional
// title and subtitle. A tap on an item closes the sheet and then runs the
// item's handler; a tap on the dim closes it with no action. It presents
// itself (custom presentation, the app's modal transition).
//
//   auto sheet = KYPanelController::panelControllerWithTitle("分享到", {});
//   sheet->addAction(KYPanelAction::actionWithTitle("QQ", "icon_share_qq", handler));
//   screen->presentViewController(sheet, true);
//
// The items are laid out again from the list at every layout pass, so the
// list may be emptied and refilled before the sheet is shown again.
class KYPanelController : public platform::ViewController, public platform::ViewControllerTransitioning {
public:
    static constexpr int kColumns = 4;
    static constexpr double kTitleFontSize = 16;
    static constexpr double kSubtitleFontSize = 14;
    static constexpr quint32 kHeaderColor = KYPalette::kDarkRule;
    static constexpr double kHeaderInset = 15;
    static constexpr double kTitleTop = 25;
    static constexpr double kTitleHeight = 16;
    static constexpr double kSubtitleTop = 15;
    static constexpr double kSubtitleLineSpacing = 3;
    static constexpr double kContentGap = 10;
    // An item: its icon's side is a third of its width, lifted this much
    // above the centre, with the title under it.
    static constexpr double kIconLift = 11;
    static constexpr double kItemTitleInset = 10;
    static constexpr double kItemTitleHeight = 22;
    static constexpr double kItemTitleFontSize = 12;
    static constexpr quint32 kItemTitleColor = 0x555555;

    // Where everything goes for a screen width, a number of items and the
    // texts shown; a pure calculation.
    struct Layout {
        double itemWidth = 0;
        double itemHeight = 0;
        int rows = 0;
        double gridHeight = 0;
        bool titleShown = false;
        double titleTop = 0;
        double titleHeight = 0;
        bool subtitleShown = false;
        double subtitleTop = 0;
        double subtitleHeight = 0;
        double headerHeight = 0;
        double gap = 0;
        double panelHeight = 0;

        // The item's frame in the grid, and its icon's and title's in it.
        QRectF itemFrame(int index) const;
        QRectF iconFrame() const;
        QRectF titleFrame() const;
    };
    static Layout layoutFor(double screenWidth, int actionCount, const QString& title, const QString& subtitle);

    static std::shared_ptr<KYPanelController> panelControllerWithTitle(const QString& title, const QString& subtitle);
    // A sheet with no title, no subtitle and no items.
    static std::shared_ptr<KYPanelController> create();
    ~KYPanelController() override;

    std::shared_ptr<KYPanelControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYPanelControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The texts of the two labels; empty hides them.
    void setTitle(const QString& title) override;
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);

    // A copy of the list, in the order the items were added.
    std::vector<std::shared_ptr<KYPanelAction>> actions() const { return mutableActions_; }
    void addAction(const std::shared_ptr<KYPanelAction>& action);
    void removeAllActions();

    // The parts, each made on first use. The mask covers the sheet's view
    // and catches the taps beside the panel.
    const std::shared_ptr<platform::View>& maskView();
    const std::shared_ptr<platform::View>& panelView();
    const std::shared_ptr<platform::Label>& titleLabel();
    const std::shared_ptr<platform::Label>& subtitleLabel();
    const std::shared_ptr<platform::View>& contentView();

    // The closings; each dismisses the sheet (animated) once. An item's
    // handler runs, then the delegate hears of it, after the dismissal.
    void buttonClick(platform::Button& button);
    void dismissController();

    // Where the panel rests: just below the bottom edge (until presented)
    // or on it. The transition moves it.
    bool isPanelRaised() const { return panelRaised_; }
    void setPanelRaised(bool raised);

    // ViewController:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void updateViewConstraints() override;
    // The sheet leaves the status bar as the screen behind has it.
    bool prefersStatusBarHidden() const override;

    // ViewControllerTransitioning:
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForPresented(platform::ViewController& presented, platform::ViewController& presenting) override;
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForDismissed(platform::ViewController& dismissed) override;

private:
    KYPanelController();

    void initSubViews();
    void makeButton();
    void placePanel();
    // Starts the one dismissal; `after` runs, with the sheet, once it has
    // completed.
    void close(std::function<void(KYPanelController&)> after);
    static void removeSubviewsInView(platform::View& view);

    std::vector<std::shared_ptr<KYPanelAction>> mutableActions_;
    std::weak_ptr<KYPanelControllerDelegate> delegate_;
    std::shared_ptr<platform::View> maskView_;
    std::shared_ptr<platform::View> panelView_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> subtitleLabel_;
    std::shared_ptr<platform::View> contentView_;
    Layout layout_;
    // The screen's width the constraints were made for.
    double constrainedWidth_ = 0;
    bool panelRaised_ = false;
    bool closing_ = false;
    // Vouches for the sheet in its buttons' and recognisers' actions. Last,
    // so it ends first.
};
