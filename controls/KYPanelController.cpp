/*
 * Implements a bottom sheet presented over a screen. A clear mask covers the whole view and closes
 * the sheet on a tap; a white panel holds a title, a subtitle and a grid of item buttons. Every
 * size comes from the pure layoutFor, which updateViewConstraints runs again whenever the texts,
 * the items or the screen width change; that pass also remakes the constraints and rebuilds every
 * button. Taps on an item or on the mask both go through close, which dismisses once and
 * afterwards runs the item's handler and tells the delegate.
 */
#include "controls/KYPanelController.h"

#include "controls/KYPanelControllerAnimationController.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/text/Label.h"

#include <cassert>
#include <cmath>

using namespace platform;
using UIColorKYAdditions::colorWithHex;

// Layout

KYPanelController::Layout KYPanelController::layoutFor(double width, int count, const QString& title,
                                                       const QString& subtitle) {
    Layout layout;
    // Example: a width of 375 and six items give items 93.75 wide and 75 high, (6+3)/4 = 2 rows
    // and a grid 150 high.
    layout.itemWidth = width / kColumns;
    layout.itemHeight = layout.itemWidth * 4 / 5;
    layout.rows = (count + kColumns - 1) / kColumns;
    layout.gridHeight = layout.rows * layout.itemHeight;
    layout.titleShown = !title.isEmpty();
    // A title adds its top margin and its height, 25 + 16. Hidden texts add nothing, so their
    // labels collapse to zero height.
    if (layout.titleShown) {
        layout.titleTop = kTitleTop;
        layout.titleHeight = kTitleHeight;
    }
    layout.subtitleShown = !subtitle.isEmpty();
    if (layout.subtitleShown) {
        layout.subtitleTop = kSubtitleTop;
        // The subtitle is measured at the label's width (the screen less both insets) with the
        // same line spacing setSubtitle applies, so the label's height fits its text.
        layout.subtitleHeight = NSStringKYAdditions::heightWithFont(subtitle, Font::system(kSubtitleFontSize),
                                                                    width - 2 * kHeaderInset, kSubtitleLineSpacing);
    }
    layout.headerHeight = layout.titleTop + layout.titleHeight + layout.subtitleTop + layout.subtitleHeight;
    // With a title only, the example's header is 41, the gap 10 and the panel 41 + 10 + 150 = 201.
    // With no texts there is no gap, and with no texts and no items the panel is 0 high.
    layout.gap = layout.headerHeight > 0 ? kContentGap : 0;
    layout.panelHeight = layout.headerHeight + layout.gap + layout.gridHeight;
    return layout;
}

QRectF KYPanelController::Layout::itemFrame(int index) const {
    // Items fill each row from left to right: index 5 in four columns is column 1, row 1, at
    // (93.75, 75).
    return QRectF((index % kColumns) * itemWidth, (index / kColumns) * itemHeight, itemWidth, itemHeight);
}

QRectF KYPanelController::Layout::iconFrame() const {
    const double side = itemWidth / 3;
    // For 93.75×75 items the icon's side is 31.25 and it sits at (31.25, 10.875); the title then
    // spans x from 10 to 83.75, starting at y 42.125 and 22 high.
    return QRectF((itemWidth - side) / 2, (itemHeight - side) / 2 - kIconLift, side, side);
}

QRectF KYPanelController::Layout::titleFrame() const {
    return QRectF(kItemTitleInset, iconFrame().bottom(), itemWidth - 2 * kItemTitleInset, kItemTitleHeight);
}

// Making

std::shared_ptr<KYPanelController> KYPanelController::panelControllerWithTitle(const QString& title,
                                                                               const QString& subtitle) {
    auto sheet = create();
    sheet->setTitle(title);
    sheet->setSubtitle(subtitle);
    return sheet;
}

std::shared_ptr<KYPanelController> KYPanelController::create() {
    // make_shared cannot reach the private constructor, hence new.
    std::shared_ptr<KYPanelController> sheet(new KYPanelController());
    sheet->setModalPresentationStyle(ModalPresentationStyle::Custom);
    // The sheet is its own transitioning delegate and supplies the animators defined at the end of
    // this file.
    sheet->setTransitioningDelegate(sheet);
    return sheet;
}

KYPanelController::KYPanelController() = default;

KYPanelController::~KYPanelController() = default;

// Content

void KYPanelController::setTitle(const QString& title) {
    ViewController::setTitle(title);
    // The label is made here if needed, so a title set before the view loads is kept and shown
    // once initSubViews adds the labels.
    titleLabel()->setText(title);
    setNeedsUpdateConstraints();
}

QString KYPanelController::subtitle() const {
    // The subtitle is read back from the label, so a sheet whose subtitle was never set reports an
    // empty one.
    return subtitleLabel_ ? subtitleLabel_->text() : QString();
}

void KYPanelController::setSubtitle(const QString& subtitle) {
    ParagraphStyle paragraph;
    paragraph.lineSpacing = kSubtitleLineSpacing;
    // The line spacing matches the one layoutFor measures with, so the text fits the height worked
    // out for it.
    subtitleLabel()->setAttributedText(AttributedString(subtitle, TextAttributes{.paragraph = paragraph}));
    setNeedsUpdateConstraints();
}

void KYPanelController::addAction(const std::shared_ptr<KYPanelAction>& action) {
    // The action must be non-null; the grid reads its icon and title.
    assert(action);
    mutableActions_.push_back(action);
    // Each change only marks the constraints dirty; the next pass works out the layout again and
    // rebuilds the grid.
    setNeedsUpdateConstraints();
}

void KYPanelController::removeAllActions() {
    mutableActions_.clear();
    setNeedsUpdateConstraints();
}

// Parts

const std::shared_ptr<View>& KYPanelController::maskView() {
    if (!maskView_) {
        maskView_ = View::create();
        // The mask is clear, so it only catches taps beside the panel and hides nothing behind it.
        maskView_->setBackgroundColor(Color::clear());
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget(owner(), [this](GestureRecognizer&) { dismissController(); });
        maskView_->addGestureRecognizer(tap);
    }
    return maskView_;
}

const std::shared_ptr<View>& KYPanelController::panelView() {
    if (!panelView_) {
        panelView_ = View::create();
        panelView_->setBackgroundColor(Color::white());
    }
    return panelView_;
}

const std::shared_ptr<Label>& KYPanelController::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = View::create<Label>();
        titleLabel_->setFont(Font::system(kTitleFontSize));
        titleLabel_->setTextColor(colorWithHex(kHeaderColor));
        titleLabel_->setTextAlignment(TextAlignment::Center);
    }
    return titleLabel_;
}

const std::shared_ptr<Label>& KYPanelController::subtitleLabel() {
    if (!subtitleLabel_) {
        subtitleLabel_ = View::create<Label>();
        subtitleLabel_->setFont(Font::system(kSubtitleFontSize));
        subtitleLabel_->setTextColor(colorWithHex(kHeaderColor));
        subtitleLabel_->setTextAlignment(TextAlignment::Left);
        subtitleLabel_->setNumberOfLines(0);
    }
    return subtitleLabel_;
}

const std::shared_ptr<View>& KYPanelController::contentView() {
    if (!contentView_) {
        contentView_ = View::create();
    }
    return contentView_;
}

void KYPanelController::removeSubviewsInView(View& view) {
    // The list is copied first because each removal changes the view's subviews.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        subview->removeFromSuperview();
    }
}

// ViewController:

void KYPanelController::viewDidLoad() {
    ViewController::viewDidLoad();
    initSubViews();
}

void KYPanelController::initSubViews() {
    const auto root = view();
    // The mask is sized at once and then pinned to the edges, so it covers the view even before
    // the first constraint pass.
    maskView()->setFrame(root->bounds());
    root->addSubview(maskView());
    root->addSubview(panelView());
    panelView()->addSubview(titleLabel());
    panelView()->addSubview(subtitleLabel());
    panelView()->addSubview(contentView());
    Constraints::make(maskView(), [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    // Builds the first layout and grid right away, from whatever texts and items were set before
    // the view loaded.
    updateViewConstraintsIfNeeded();
}

void KYPanelController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    // The grid and the subtitle follow the screen's width: a screen of
    // another width takes new constraints at once.
    if (view()->bounds().width() != constrainedWidth_) {
        setNeedsUpdateConstraints();
        updateViewConstraintsIfNeeded();
    }
}

void KYPanelController::updateViewConstraints() {
    // The sheet's view is the screen it is presented on.
    const double width = view()->bounds().width();
    constrainedWidth_ = width;
    layout_ = layoutFor(width, int(mutableActions_.size()), titleLabel()->text(), subtitle());
    // Hidden labels keep their constraints, with a zero top and height from the layout, so
    // everything below them moves up.
    titleLabel()->setHidden(!layout_.titleShown);
    subtitleLabel()->setHidden(!layout_.subtitleShown);

    Constraints::remake(titleLabel(), [&](ConstraintMaker& make) {
        make.left().right().equalToSuperview().inset(kHeaderInset);
        make.top().equalToSuperview().offset(layout_.titleTop);
        make.height().equalTo(layout_.titleHeight);
    });
    Constraints::remake(subtitleLabel(), [&](ConstraintMaker& make) {
        make.left().right().equalToSuperview().inset(kHeaderInset);
        // Example: the title takes 25 + 16 and the subtitle starts 15 below it; with no title, the
        // subtitle starts 15 from the panel's top.
        make.top().equalTo(titleLabel()->bottom()).offset(layout_.subtitleTop);
        make.height().equalTo(layout_.subtitleHeight);
    });
    Constraints::remake(contentView(), [&](ConstraintMaker& make) {
        make.left().right().bottom().equalToSuperview();
        // The content's top is the header plus the gap and its bottom is the panel's, so its
        // height equals gridHeight.
        make.top().equalTo(subtitleLabel()->bottom()).offset(layout_.gap);
    });
    Constraints::remake(panelView(), [&](ConstraintMaker& make) {
        make.left().right().equalToSuperview();
        make.width().equalTo(width);
        make.height().equalTo(layout_.panelHeight);
    });
    // remake drops the panel's top constraint, so placePanel must run after it to add the top
    // back.
    placePanel();
    makeButton();
    ViewController::updateViewConstraints();
}

void KYPanelController::placePanel() {
    // Lowered, the panel's top sits on the view's bottom edge, off the screen. Raised, it sits
    // panelHeight above that, so the panel's bottom meets the edge; a 201-high panel gets an
    // offset of −201.
    const double offset = panelRaised_ ? -layout_.panelHeight : 0;
    Constraints::update(panelView(),
                        [&](ConstraintMaker& make) { make.top().equalTo(view()->bottom()).offset(offset); });
}

void KYPanelController::setPanelRaised(bool raised) {
    panelRaised_ = raised;
    // Before the view loads, the flag is only stored; updateViewConstraints calls placePanel and
    // applies it then.
    if (isViewLoaded()) {
        placePanel();
        view()->setNeedsLayout();
    }
}

bool KYPanelController::prefersStatusBarHidden() const {
    // The screens behind answer; asking the window from inside its own
    // question would never end.
    static bool asking = false;
    if (asking) {
        return false;
    }
    asking = true;
    const Window* window = Window::keyWindow();
    // With no key window the answer is false. The guard flag is static, so it is shared by every
    // sheet.
    const bool hidden = window && window->prefersStatusBarHidden();
    asking = false;
    return hidden;
}

// The grid

void KYPanelController::makeButton() {
    const auto& content = contentView();
    // Each pass throws away all the buttons and makes them again from the current list.
    removeSubviewsInView(*content);
    for (size_t i = 0; i < mutableActions_.size(); ++i) {
        const auto& action = mutableActions_[i];
        auto button = View::create<Button>();
        button->setFrame(layout_.itemFrame(int(i)));
        // The tag is the action's index, which buttonClick uses to find the action. The frames
        // come from the same layout that sized the panel.
        button->setTag(int(i));
        button->setClipsToBounds(true);
        button->addTarget(owner(), ControlEvent::TouchUpInside,
                          [this](Control& control) { buttonClick(static_cast<Button&>(control)); });

        auto icon = View::create<ImageView>(Image::named(action->iconName()));
        icon->setFrame(layout_.iconFrame());
        icon->setContentMode(ContentMode::ScaleAspectFit);
        icon->setClipsToBounds(true);
        // Taps on the icon and the title fall through to the button.
        icon->setUserInteractionEnabled(false);
        button->addSubview(icon);

        auto title = View::create<Label>(layout_.titleFrame());
        title->setNumberOfLines(1);
        title->setTextAlignment(TextAlignment::Center);
        title->setFont(Font::system(kItemTitleFontSize));
        title->setTextColor(colorWithHex(kItemTitleColor));
        title->setText(action->title());
        title->setUserInteractionEnabled(false);
        button->addSubview(title);

        content->addSubview(button);
    }
}

// Closing

void KYPanelController::close(std::function<void(KYPanelController&)> after) {
    if (closing_) {
        return;
    }
    closing_ = true;
    // The completion may run before dismissViewController returns; this flag lets the check below
    // tell that case apart from a refusal.
    auto finished = std::make_shared<bool>(false);
    // The sheet is kept until its handler and delegate have run.
    auto self = std::static_pointer_cast<KYPanelController>(shared_from_this());
    dismissViewController(true, [finished, self, after = std::move(after)] {
        *finished = true;
        // closing_ is reset before `after`, so a handler may present the sheet and close it again.
        self->closing_ = false;
        after(*self);
    });
    // Without this reset, a dismissal that neither started nor finished would leave closing_ set,
    // and every later close would return at once.
    if (!isBeingDismissed() && !*finished) {
        closing_ = false; // refused (its presentation still runs): a later tap may close it
    }
}

void KYPanelController::buttonClick(Button& button) {
    const int index = button.tag();
    // Guards against a tag left from an older list, as when items were removed after the grid was
    // last built.
    if (index < 0 || size_t(index) >= mutableActions_.size()) {
        return;
    }
    // The shared_ptr is copied so the action outlives any removeAllActions the delegate calls.
    const auto action = mutableActions_[size_t(index)];
    if (!action->isEnabled()) {
        return;
    }
    // The handler runs first, then the delegate. A delegate that clears the actions, as KYPanel
    // does, runs only after the handler has been called.
    close([action](KYPanelController& sheet) {
        if (const auto handler = action->handler()) {
            handler(*action);
        }
        if (auto delegate = sheet.delegate()) {
            delegate->KYPanelControllerDismiss(sheet);
        }
    });
}

void KYPanelController::dismissController() {
    close([](KYPanelController& sheet) {
        if (auto delegate = sheet.delegate()) {
            delegate->KYPanelControllerDismiss(sheet);
        }
    });
}

// ViewControllerTransitioning:

std::shared_ptr<AnimatedTransitioning> KYPanelController::animationControllerForPresented(ViewController&,
                                                                                          ViewController&) {
    // Each transition gets a fresh animator set to its direction; the sheet keeps no animator of
    // its own.
    return std::make_shared<KYPanelControllerAnimationController>(KYPanelControllerAnimationController::Presenting);
}

std::shared_ptr<AnimatedTransitioning> KYPanelController::animationControllerForDismissed(ViewController&) {
    return std::make_shared<KYPanelControllerAnimationController>(KYPanelControllerAnimationController::Dismissing);
}
