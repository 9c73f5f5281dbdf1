/*
 * Runs a segmented control over a paging scroll area, with one page per title the data source
 * gives. A tap marks a tap-driven switch, locks the control and scrolls to the page. A swipe moves
 * the control's selection along while scrolling. Either kind of scroll ends in onScrollStop. It
 * commits the page under the offset as selectedIndex_, tells the delegate before and after, moves
 * the status-bar tap to that page and unlocks the control. Layout shrinks segments that would
 * crowd the width and stacks the pages side by side, one view width each.
 */
#include "controls/KYSegmentedView.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/SegmentedControl.h"
#include "platform/toolkit/text/Font.h"

#include <algorithm>
#include <cmath>

using namespace platform;

KYSegmentedView::KYSegmentedView(const QRectF& frame) : View(frame) {}

KYSegmentedView::~KYSegmentedView() = default;

std::shared_ptr<KYSegmentedView> KYSegmentedView::create(const QRectF& frame) {
    auto view = View::create<KYSegmentedView>(frame);
    // initView runs here, not in the constructor, because scrollView() calls shared_from_this,
    // which needs the shared owner that create has just made.
    view->initView();
    return view;
}

void KYSegmentedView::initView() {
    selectedIndex_ = 0;
    titleWidth_ = kDefaultTitleWidth;
    setBackgroundColor(Color::white());
    addSubview(segmentedControl());
    addSubview(scrollView());
}

std::shared_ptr<SegmentedControl> KYSegmentedView::segmentedControl() {
    if (!segmentedControl_) {
        segmentedControl_ = View::create<SegmentedControl>();
        segmentedControl_->setTintColor(UIColorKYAdditions::colorWithHex(kTintHex));
        segmentedControl_->setTitleFont(Font::system(kTitleFontSize), ControlState::Normal);
        segmentedControl_->setTitleFont(Font::system(kTitleFontSize), ControlState::Selected);
        // Every value change routes the tapped control into segmentedControlChange.
        segmentedControl_->addTarget(owner(), ControlEvent::ValueChanged, [this](Control& control) {
            segmentedControlChange(static_cast<SegmentedControl&>(control));
        });
    }
    return segmentedControl_;
}

std::shared_ptr<ScrollView> KYSegmentedView::scrollView() {
    if (!scrollView_) {
        scrollView_ = View::create<ScrollView>();
        scrollView_->setPagingEnabled(true);
        scrollView_->setShowsHorizontalScrollIndicator(false);
        scrollView_->setShowsVerticalScrollIndicator(false);
        scrollView_->setBounces(false);
        scrollView_->setScrollsToTop(false);
        scrollView_->setDelegate(std::static_pointer_cast<KYSegmentedView>(shared_from_this()));
    }
    return scrollView_;
}

void KYSegmentedView::layoutSubviews() {
    const double w = bounds().width();
    const double h = bounds().height();
    const auto control = segmentedControl();
    // Segments shrink when they would leave less than kMinimumSideRoom: at width 320 with 4
    // segments of 100, 320 - 400 < 10, so each becomes (320 - 10) / 4 = 77.5.
    if (sectionCount_ > 0 && w - titleWidth_ * static_cast<double>(sectionCount_) < kMinimumSideRoom) {
        titleWidth_ = (w - kMinimumSideRoom) / static_cast<double>(sectionCount_);
        for (std::size_t i = 0; i < sectionCount_; ++i) {
            control->setWidth(titleWidth_, i);
        }
        control->sizeToFit();
    }
    const QSizeF controlSize = control->bounds().size();
    control->setFrame(QRectF((w - controlSize.width()) / 2, kControlTop, controlSize.width(), controlSize.height()));

    // The pages start kPagesGap below the control, and their height is clamped at 0 when the view
    // is too short.
    const double y0 = control->frame().bottom() + kPagesGap;
    const double pageHeight = std::max(0.0, h - y0);
    const auto pages = scrollView();
    pages->setFrame(QRectF(0, y0, w, pageHeight));
    // The content is one view width per section, so paging stops exactly on each page.
    pages->setContentSize(QSizeF(w * static_cast<double>(sectionCount_), pageHeight));
    for (std::size_t i = 0; i < sectionViews_.size(); ++i) {
        sectionViews_[i]->setFrame(QRectF(w * static_cast<double>(i), 0, w, pageHeight));
    }
}

void KYSegmentedView::setAnswersStatusBarTap(const std::shared_ptr<View>& page, bool answers) {
    if (auto scrolling = std::dynamic_pointer_cast<ScrollView>(page)) {
        scrolling->setScrollsToTop(answers);
    }
}

void KYSegmentedView::setDataSource(const std::shared_ptr<KYSegmentedViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    // A null source only drops the weak reference; segments and pages already built stay.
    if (!dataSource) {
        return;
    }
    sectionTitles_ = dataSource->sectionTitlesInKYSegmentedView(*this);
    sectionCount_ = sectionTitles_.size();
    const auto control = segmentedControl();
    std::vector<std::shared_ptr<View>> views;
    for (std::size_t i = 0; i < sectionCount_; ++i) {
        control->insertSegmentWithTitle(sectionTitles_[i], i, false);
        control->setWidth(titleWidth_, i);
        auto page = dataSource->KYSegmentedView(*this, i);
        // A missing page becomes an empty view, so each segment still has a page to scroll to.
        if (!page) {
            page = View::create();
        }
        views.push_back(page);
        scrollView()->addSubview(page);
        // Only the selected page answers status-bar taps.
        setAnswersStatusBarTap(page, i == selectedIndex_);
    }
    // The control is selected and sized only after every segment and its width exist.
    control->setSelectedSegmentIndex(static_cast<int>(selectedIndex_));
    control->sizeToFit();
    sectionViews_ = std::move(views);
    setNeedsLayout();
}

std::size_t KYSegmentedView::pageOf(const ScrollView& scrollView) const {
    const double w = pageWidth();
    // Before layout the width is zero, and with no sections there is no page; both give 0 rather
    // than dividing by zero.
    if (w <= 0 || sectionCount_ == 0) {
        return 0;
    }
    // The page past its half wins: at width 320, offset 170 gives floor(330 / 320) = 1 and offset
    // 150 gives floor(310 / 320) = 0.
    const double page = std::floor((scrollView.contentOffset().x() + w / 2) / w);
    // Overscroll beyond either end is clamped to the first or last page.
    return static_cast<std::size_t>(std::clamp(page, 0.0, static_cast<double>(sectionCount_ - 1)));
}

void KYSegmentedView::setSelectedIndex(std::size_t index) {
    if (index == selectedIndex_) {
        return;
    }
    // selectedIndex_ is not set here; onScrollStop commits it when the animation ends.
    const QPointF target(static_cast<double>(index) * pageWidth(), 0);
    const auto pages = scrollView();
    pages->animateContentOffset(target);
    // Already there: no scroll runs, so none will end; settle now.
    if (pages->contentOffset() == target) {
        onScrollStop(*pages);
    }
}

void KYSegmentedView::segmentedControlChange(SegmentedControl& control) {
    // Set so that scrollViewDidScroll leaves the control alone while the pages pass intermediate
    // pages.
    tapToSwitch_ = true;
    // The control stays locked until onScrollStop unlocks it, so taps cannot pile up mid-scroll.
    control.setUserInteractionEnabled(false);
    // A selected index of -1, meaning no selection, is treated as segment 0.
    const auto index = static_cast<std::size_t>(std::max(0, control.selectedSegmentIndex()));
    const auto pages = scrollView();
    const QPointF target(static_cast<double>(index) * pageWidth(), 0);
    if (index != selectedIndex_) {
        setSelectedIndex(index);
    } else if (pages->contentOffset() != target) {
        // The pages are on their way elsewhere (still coasting from a
        // swipe): the tap brings them back to the current page.
        pages->animateContentOffset(target);
    }
    // This settles a tap on the current page while the pages are at rest. The flag check skips the
    // case where setSelectedIndex already settled and cleared it. Without this call the control
    // would stay locked.
    if (pages->contentOffset() == target && tapToSwitch_) {
        onScrollStop(*pages);
    }
}

void KYSegmentedView::onScrollStop(ScrollView& scrollView) {
    // Only the paging area counts; any other scroll view passed in is ignored.
    if (&scrollView != scrollView_.get()) {
        return;
    }
    const std::size_t page = pageOf(scrollView);
    if (page != selectedIndex_) {
        const std::size_t old = selectedIndex_;
        // The will-change call comes before selectedIndex_ moves, so the delegate still reads the
        // old index.
        if (auto d = delegate()) {
            d->KYSegmentedView(*this, page, old);
        }
        // These guards keep the indexes within the pages actually built.
        if (old < sectionViews_.size()) {
            setAnswersStatusBarTap(sectionViews_[old], false);
        }
        selectedIndex_ = page;
        if (page < sectionViews_.size()) {
            setAnswersStatusBarTap(sectionViews_[page], true);
        }
        if (auto d = delegate()) {
            d->KYSegmentedView(*this, page);
        }
    }
    // Clearing tap mode lets swipes drive the control live again.
    tapToSwitch_ = false;
    // Whatever the control showed while the pages moved (a tap that the
    // pages' coasting overtook), it now shows the page that is current.
    if (sectionCount_ > 0) {
        segmentedControl_->setSelectedSegmentIndex(static_cast<int>(selectedIndex_));
    }
    segmentedControl_->setUserInteractionEnabled(true);
}

void KYSegmentedView::scrollViewDidScroll(ScrollView& scrollView) {
    // During a tap-driven scroll the tapped segment stays selected instead of following each page
    // passed.
    if (&scrollView != scrollView_.get() || tapToSwitch_ || sectionCount_ == 0) {
        return;
    }
    const auto page = static_cast<int>(pageOf(scrollView));
    if (page != segmentedControl_->selectedSegmentIndex()) {
        segmentedControl_->setSelectedSegmentIndex(page);
    }
}

// A swipe's coasting ends here, and a programmatic scroll ends in the next method; both commit
// through onScrollStop.
void KYSegmentedView::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    onScrollStop(scrollView);
}

void KYSegmentedView::scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {
    onScrollStop(scrollView);
}
