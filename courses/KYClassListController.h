#pragma once

#include "courses/KYClassListModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/TableView.h"

#include <memory>
#include <optional>

class KYNoDataView;

namespace platform {
class SegmentedControl;
}

// "计划列表": the plans and classes the user collected ("我的收藏") and all
// plans ("全部计划": the experts' picks, then further plans), each a table
// paged at its end, side by side in a paging area; the segments in the
// navigation bar or a swipe change the tab. A row opens its series page or
// its class. The all-plans rows follow collect changes made elsewhere.
class KYClassListController : public KYViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate {
public:
    using List = KYClassListModel::List;

    static inline const QString kTitle = QStringLiteral("计划列表");
    static inline const QString kCollectionTab = QStringLiteral("我的收藏");
    static inline const QString kAllTab = QStringLiteral("全部计划");
    static inline const QString kExpertTitle = QStringLiteral("专家推荐");
    static inline const QString kMoreTitle = QStringLiteral("更多亲子计划");
    static inline const QString kNoCollection = QStringLiteral("暂无收藏");
    static inline const QString kNoMore = QStringLiteral("暂无更多计划，敬请期待");

    static constexpr double kClassRowHeight = 72;
    static constexpr double kSectionHeaderHeight = 55;
    // What the table lays out for "nothing" (0 would mean its default).
    static constexpr double kNothingHeight = 0.01;

    // Opens on "我的收藏" for tab 0, on "全部计划" for any other.
    explicit KYClassListController(qint64 type = 0);
    ~KYClassListController() override;
    // Routing: needs no parameters and always opens on the first tab.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    qint64 type() const { return type_; }
    // Shows the tab's table and loads its page when it has nothing yet.
    void setType(qint64 type);
    const List& collectionCourses() const { return collectionCourses_; }
    const std::optional<List>& expertCourses() const { return expertCourses_; }
    const List& courses() const { return courses_; }
    quint64 collectionPage() const { return collectionPage_; }
    quint64 coursePage() const { return coursePage_; }

    // Made on first use.
    std::shared_ptr<platform::SegmentedControl> titleSegment();
    std::shared_ptr<platform::ScrollView> backScrollView();
    std::shared_ptr<platform::TableView> collectTable();
    std::shared_ptr<platform::TableView> moreClassTable();
    std::shared_ptr<platform::View> expertHeadView();
    std::shared_ptr<platform::View> moreHeadView();
    std::shared_ptr<KYNoDataView> noCollectView();
    std::shared_ptr<KYNoDataView> noMoreView();

    // Loading, one request per tab at a time.
    void queryCollection();
    void queryCourse();
    // The footers' action: a page of the shown tab.
    void loadMore();
    void segmentedControlValueChanged();

    // Row heights in a table of the width.
    static double collectionSeriesRowHeight(double tableWidth);
    static double allPlansSeriesRowHeight(double tableWidth);

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // TableViewDataSource:
    int numberOfSections(platform::TableView& tableView) override;
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    // TableViewDelegate:
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    // ScrollViewDelegate (the paging area's):
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

private:
    std::shared_ptr<KYClassListController> sharedSelf();
    bool isCollectTable(const platform::TableView& tableView) const { return &tableView == collectTable_.get(); }
    const List* listOf(platform::TableView& tableView, int section) const;
    std::shared_ptr<platform::TableView> makeTable();
    std::shared_ptr<platform::View> makeSectionHeader(const QString& title);
    void pageEnded(platform::TableView& table, bool firstPage);
    void showEmpty(platform::TableView& table, const std::shared_ptr<KYNoDataView>& empty);
    void courseCollectionChanged(const KYCourseCollectionNotificationModel& change);

    qint64 type_ = 0;
    List collectionCourses_;
    std::optional<List> expertCourses_;
    List courses_;
    quint64 collectionPage_ = 1;
    quint64 coursePage_ = 1;
    std::shared_ptr<platform::SegmentedControl> titleSegment_;
    std::shared_ptr<platform::ScrollView> backScrollView_;
    std::shared_ptr<platform::TableView> collectTable_;
    std::shared_ptr<platform::TableView> moreClassTable_;
    std::shared_ptr<platform::View> expertHeadView_;
    std::shared_ptr<platform::View> moreHeadView_;
    std::shared_ptr<KYNoDataView> noCollectView_;
    std::shared_ptr<KYNoDataView> noMoreView_;
    KYScreenRequest collectionRequest_{*this};
    KYScreenRequest courseRequest_{*this};
    // Observers and the guarded actions of the views. Last, so it ends first.
};
