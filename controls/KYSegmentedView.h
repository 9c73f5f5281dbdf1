#pragma once

#include "kit/KYPalette.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {
class SegmentedControl;
}

class KYSegmentedView;

// Gives a segmented view its segments: the titles, then one page per title.
class KYSegmentedViewDataSource {
public:
    virtual ~KYSegmentedViewDataSource() = default;
    virtual std::vector<QString> sectionTitlesInKYSegmentedView(::KYSegmentedView& view) = 0;
    // The page of segment `index`, asked for once per segment.
    virtual std::shared_ptr<platform::View> KYSegmentedView(::KYSegmentedView& view, std::size_t index) = 0;
};

// Hears the current page change; both methods are optional.
class KYSegmentedViewDelegate {
public:
    virtual ~KYSegmentedViewDelegate() = default;
    // Before the change: the view's selectedIndex() is still `fromIndex`.
    virtual void KYSegmentedView(::KYSegmentedView& view, std::size_t segmentWillChange, std::size_t fromIndex) {}
    // After the change.
    virtual void KYSegmentedView(::KYSegmentedView& view, std::size_t segmentDidChange) {}
};

// A segmented control above a horizontally paging area with one page per
// segment. Tapping a segment scrolls to its page; swiping the pages moves
// the control's selection along live. The current page (selectedIndex)
// changes only when the pages come to rest, and the control is then put on
// that page whatever happened meanwhile. Of the pages that are scroll views,
// only the current one scrolls to the top on a status-bar tap.
class KYSegmentedView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double kDefaultTitleWidth = 100;
    // Room the segments leave beside them at least; narrower views shrink them.
    static constexpr double kMinimumSideRoom = 10;
    // From the top to the control, and from the control to the pages.
    static constexpr double kControlTop = 20;
    static constexpr double kPagesGap = 20;
    static constexpr double kTitleFontSize = 15;
    static constexpr quint32 kTintHex = KYPalette::kAccent;

    // Made through create(), which finishes it with initView(): the view is
    // its paging area's delegate, which takes a shared owner.
    explicit KYSegmentedView(const QRectF& frame = QRectF());
    ~KYSegmentedView() override;
    static std::shared_ptr<KYSegmentedView> create(const QRectF& frame = QRectF());
    void initView();

    // Set it once: it builds a segment and a page per title. Setting it again
    // adds further segments and pages.
    void setDataSource(const std::shared_ptr<KYSegmentedViewDataSource>& dataSource);
    std::shared_ptr<KYSegmentedViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<KYSegmentedViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYSegmentedViewDelegate>& delegate) { delegate_ = delegate; }

    std::size_t selectedIndex() const { return selectedIndex_; }
    // Scrolls to the page; selectedIndex follows when the scroll ends.
    void setSelectedIndex(std::size_t index);

    bool tapToSwitch() const { return tapToSwitch_; }
    void setTapToSwitch(bool tapToSwitch) { tapToSwitch_ = tapToSwitch; }
    const std::vector<QString>& sectionTitles() const { return sectionTitles_; }
    const std::vector<std::shared_ptr<platform::View>>& sectionViews() const { return sectionViews_; }
    std::size_t sectionCount() const { return sectionCount_; }
    double titleWidth() const { return titleWidth_; }
    void setTitleWidth(double width) { titleWidth_ = width; }

    // Made on first use.
    std::shared_ptr<platform::SegmentedControl> segmentedControl();
    std::shared_ptr<platform::ScrollView> scrollView();

    // A tap on a segment.
    void segmentedControlChange(platform::SegmentedControl& control);
    // The paging area came to rest.
    void onScrollStop(platform::ScrollView& scrollView);

    // View:
    void layoutSubviews() override;
    // ScrollViewDelegate:
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) override;

private:
    // The page an offset shows most of, within the pages there are.
    std::size_t pageOf(const platform::ScrollView& scrollView) const;
    double pageWidth() const { return bounds().width(); }
    static void setAnswersStatusBarTap(const std::shared_ptr<platform::View>& page, bool answers);

    bool tapToSwitch_ = false;
    std::vector<QString> sectionTitles_;
    std::vector<std::shared_ptr<platform::View>> sectionViews_;
    std::size_t sectionCount_ = 0;
    double titleWidth_ = kDefaultTitleWidth;
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::weak_ptr<KYSegmentedViewDelegate> delegate_;
    std::weak_ptr<KYSegmentedViewDataSource> dataSource_;
    std::size_t selectedIndex_ = 0;
    // Vouches for this view in its control's action. Last, so it ends first.
};
