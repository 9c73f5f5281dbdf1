/*
 * Provides swipe-to-reveal row actions for a table. Its own single-touch pan on the table lets
 * shouldBegin pick which row a horizontal drag grabs. begin then puts an ActionsView of buttons
 * into that cell, panChanged slides the cell's swipe offset within 0..revealWidth, and settle
 * opens the row fully or closes it. row_, cell_ and actionsView_ describe the one open row, begin
 * closes any other open row first, and close clears all three. A tapped button closes the row
 * before its action's handler runs.
 */
#include "platform/toolkit/scroll/TableSwipeActions.h"

#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/text/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform {

namespace {

// The row stays touchable while it slides.
AnimationOptions slideAnimation() {
    AnimationOptions options;
    options.duration = TableSwipeActions::kSlideDuration;
    options.curve = AnimationCurve::EaseOut;
    options.allowUserInteraction = true;
    return options;
}

} // namespace

// The buttons of one opening, side by side, the first action at the right.
// It lives in the cell just past its right edge, so the cell's content
// sliding left uncovers it.
class TableSwipeActions::ActionsView : public View {
public:
    using Tapped = std::function<void(const ActionsView*, size_t)>;

    ActionsView(std::vector<TableViewRowAction> actions, const Owner& owner, Tapped tapped)
        : actions_(std::move(actions)) {
        const Font font = Font::system(kButtonFontSize);
        for (size_t i = 0; i < actions_.size(); ++i) {
            auto button = View::create<Button>(ButtonType::Custom);
            button->setTitle(actions_[i].title);
            button->setTitleColor(Color::white());
            button->titleLabel()->setFont(font);
            button->setBackgroundColor(actions_[i].backgroundColor);
            // The tap passes this view so that actionTapped can ignore buttons of a view that is
            // no longer the open one.
            button->addTarget(owner, ControlEvent::TouchUpInside, [this, i, tapped](Control&) { tapped(this, i); });
            // Each button is as wide as its title plus padding on both sides, and no narrower than
            // kMinimumButtonWidth.
            widths_.push_back(std::max(kMinimumButtonWidth,
                                       std::ceil(TextEngine::width(actions_[i].title, font)) + 2 * kButtonPadding));
            buttons_.push_back(button);
            addSubview(button);
        }
    }

    double revealWidth() const {
        double width = 0;
        for (double w : widths_) {
            width += w;
        }
        return width;
    }
    const TableViewRowAction& action(size_t index) const { return actions_[index]; }

    // View:
    void layoutSubviews() override {
        // Lays the buttons out from the right edge leftwards. For example, with bounds 150 and
        // widths [80, 70], the first button covers 70..150 and the second 0..70.
        double right = bounds().width();
        for (size_t i = 0; i < buttons_.size(); ++i) {
            buttons_[i]->setFrame(QRectF(right - widths_[i], 0, widths_[i], bounds().height()));
            right -= widths_[i];
        }
    }

private:
    std::vector<TableViewRowAction> actions_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<double> widths_;
};

TableSwipeActions::TableSwipeActions(TableView& table) : table_(table) {
    pan_ = std::make_shared<PanGestureRecognizer>();
    // One touch only, so a second finger cannot change which row slides.
    pan_->setMaximumNumberOfTouches(1);
    pan_->addTarget(lifetime_.owner(), [this](GestureRecognizer& recognizer) {
        panChanged(static_cast<PanGestureRecognizer&>(recognizer));
    });
    table_.addGestureRecognizer(pan_);
}

TableSwipeActions::~TableSwipeActions() = default;

bool TableSwipeActions::owns(const GestureRecognizer& recognizer) const {
    return pan_ && &recognizer == pan_.get();
}

std::vector<TableViewRowAction> TableSwipeActions::actionsForRow(const IndexPath& indexPath) {
    auto delegate = table_.delegate();
    if (!delegate) {
        return {};
    }
    if (auto source = table_.dataSource(); source && !source->canEditRowAtIndexPath(table_, indexPath)) {
        return {};
    }
    return delegate->editActionsForRowAtIndexPath(table_, indexPath);
}

bool TableSwipeActions::shouldBegin() {
    candidate_.reset();
    candidateActions_.clear();
    const QPointF translation = pan_->translationInView(&table_);
    // The drag counts as a swipe only when it moves more across than down. A tie goes to vertical,
    // which leaves the gesture to the table's own scrolling.
    if (std::abs(translation.x()) <= std::abs(translation.y())) {
        return false;
    }
    // Takes the translation back off the current location to find where the finger went down, and
    // uses that point to pick the row.
    const QPointF start = pan_->locationInView(&table_) - translation;
    const auto indexPath = table_.indexPathForRowAtPoint(start);
    if (!indexPath) {
        return false;
    }
    if (row_ == indexPath) {
        candidate_ = indexPath; // the open row slides either way
        return true;
    }
    // A row that is not open can only be opened by dragging left, toward the buttons.
    if (translation.x() >= 0) {
        return false;
    }
    // The actions are kept for begin, so the delegate is asked only once per gesture.
    candidateActions_ = actionsForRow(*indexPath);
    if (candidateActions_.empty()) {
        return false;
    }
    candidate_ = indexPath;
    return true;
}

void TableSwipeActions::panChanged(PanGestureRecognizer& pan) {
    using State = GestureRecognizer::State;
    // Began is handled before the switch, so the same event also slides the row from its newly set
    // start.
    if (pan.state() == State::Began) {
        begin(pan);
    }
    auto cell = cell_.lock();
    if (!cell || !actionsView_ || !row_) {
        return;
    }
    const double width = actionsView_->revealWidth();
    switch (pan.state()) {
    case State::Began:
    case State::Changed:
        // For example, starting closed and dragging 40 points left gives an offset of 40. The
        // clamp keeps the row from sliding past fully open or past closed.
        slide(*cell, std::clamp(startOffset_ - pan.translationInView(&table_).x(), 0.0, width), false);
        break;
    case State::Ended: {
        const double velocity = pan.velocityInView(&table_).x();
        const bool pulledFar = cell->swipeOffset() > width / 2;
        // A fast leftward flick opens the row and a fast rightward one closes it. Otherwise the
        // row opens if it is more than half open. For example, width 160, offset 90 and no
        // velocity open it.
        settle(velocity < -kFlickSpeed || (velocity <= kFlickSpeed && pulledFar));
        break;
    }
    case State::Cancelled:
        settle(cell->swipeOffset() > width / 2);
        break;
    default:
        break;
    }
}

void TableSwipeActions::begin(PanGestureRecognizer&) {
    if (!candidate_) {
        return;
    }
    const IndexPath indexPath = *candidate_;
    candidate_.reset();
    // A drag on a different row first closes the open one with an animation, which also clears
    // row_.
    if (row_ && *row_ != indexPath) {
        close(true);
    }
    auto cell = table_.cellForRowAtIndexPath(indexPath);
    if (!cell) {
        return;
    }
    // When the open row is grabbed again it keeps its buttons; only a newly opened row gets a new
    // ActionsView.
    if (!row_) {
        showActions(*cell, std::move(candidateActions_));
        candidateActions_.clear();
    }
    row_ = indexPath;
    cell_ = cell;
    // Picks the row up where it shows now, mid-slide or not.
    const double shown = cell->appearance().bounds.x();
    // Stops any settle or close animation still running, so the drag continues from where the row
    // shows instead of jumping to the animation's end.
    Animator::removeAllAnimations(*cell);
    slide(*cell, shown, false);
    startOffset_ = shown;
}

void TableSwipeActions::showActions(TableViewCell& cell, std::vector<TableViewRowAction> actions) {
    actionsView_ =
        View::create<ActionsView>(std::move(actions), lifetime_.owner(),
                                  [this](const ActionsView* view, size_t index) { actionTapped(view, index); });
    cell.addSubview(actionsView_);
    layoutActionsView(cell);
}

void TableSwipeActions::layoutActions() {
    if (auto cell = cell_.lock(); cell && actionsView_) {
        layoutActionsView(*cell);
    }
}

void TableSwipeActions::layoutActionsView(TableViewCell& cell) {
    const QSizeF size = cell.bounds().size();
    Animator::performWithoutAnimation(
        [&] { actionsView_->setFrame(QRectF(size.width(), 0, actionsView_->revealWidth(), size.height())); });
}

void TableSwipeActions::settle(bool open) {
    auto cell = cell_.lock();
    // Closes instead of opening when the cell or its buttons are gone.
    if (!open || !cell || !actionsView_) {
        close(true);
        return;
    }
    slide(*cell, actionsView_->revealWidth(), true);
}

void TableSwipeActions::slide(TableViewCell& cell, double offset, bool animated) {
    if (animated) {
        Animator::animate(slideAnimation(), [&] { cell.setSwipeOffset(offset); });
    } else {
        Animator::performWithoutAnimation([&] { cell.setSwipeOffset(offset); });
    }
}

void TableSwipeActions::close(bool animated) {
    if (!row_) {
        return;
    }
    // Clears the open-row state before any animation starts, so a drag that begins during the
    // closing slide starts fresh. The buttons stay in a local until they can be removed.
    row_.reset();
    auto cell = cell_.lock();
    cell_.reset();
    std::shared_ptr<View> view = std::move(actionsView_);
    actionsView_.reset();
    if (!cell) {
        if (view) {
            view->removeFromSuperview();
        }
        return;
    }
    if (!animated) {
        Animator::removeAllAnimations(*cell);
        slide(*cell, 0, false);
        if (view) {
            view->removeFromSuperview();
        }
        return;
    }
    Animator::animate(
        slideAnimation(), [&] { cell->setSwipeOffset(0); },
        guarded(lifetime_.owner(), [this, weak = std::weak_ptr<View>(view)](bool) {
            // Unless the row opened again with these very buttons.
            if (auto gone = weak.lock(); gone && gone != actionsView_) {
                gone->removeFromSuperview();
            }
        }));
}

void TableSwipeActions::cellWillLeave(TableViewCell& cell) {
    if (cell_.lock().get() == &cell) {
        // No animation here, because the cell is leaving and must end up closed right away.
        close(false);
    }
    // A close still sliding when the cell went: drop its buttons now.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(cell.subviews())) {
        if (dynamic_cast<ActionsView*>(sub.get())) {
            sub->removeFromSuperview();
        }
    }
    Animator::performWithoutAnimation([&] { cell.setSwipeOffset(0); });
}

bool TableSwipeActions::isActionView(const View& view) const {
    // Returns true for the open buttons view and anything inside it, and false when no row is
    // open.
    return actionsView_ && (&view == actionsView_.get() || view.isDescendantOf(actionsView_.get()));
}

void TableSwipeActions::actionTapped(const ActionsView* view, size_t index) {
    // Ignores taps from buttons of a view that has been replaced, or when no row is open.
    if (view != actionsView_.get() || !row_) {
        return;
    }
    // Copies the action and the path before close runs, because close releases actionsView_ and,
    // with it, the actions the reference points into.
    const TableViewRowAction action = view->action(index);
    const IndexPath indexPath = *row_;
    close(true);
    // The handler may delete the row or pop the table's screen: nothing of
    // this object is touched after it.
    if (action.handler) {
        action.handler(indexPath);
    }
}

} // namespace platform
