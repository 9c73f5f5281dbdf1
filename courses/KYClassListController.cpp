/*
 * Drives the two-tab course list: a horizontal paging scroll view holds the collection table on
 * its left page and the all-plans table on its right, and the navigation bar's segments, a swipe
 * and setType keep the segment, type_ and the shown page in step. Both tables use this controller
 * as data source and delegate; listOf maps a table and section to collectionCourses_,
 * expertCourses_ or courses_. queryCollection and queryCourse fetch one page at a time through
 * their KYScreenRequest, append to the lists, advance the page counter and reload. Views are built
 * on first access, and collect notifications update the all-plans entries.
 */
#include "courses/KYClassListController.h"

#include "courses/KYClassInfoController.h"
#include "courses/KYClassListCell.h"
#include "courses/KYClassSeriesController.h"
#include "courses/KYHomeCollectClassCell.h"
#include "courses/KYHomeCollectImageCell.h"
#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"
#include "controls/KYNoDataView.h"
#include "controls/UIViewControllerKYPullRefresh.h"

#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/SegmentedControl.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>
#include <cmath>

using namespace platform;
using UIColorKYAdditions::colorWithHex;

namespace {

namespace Look {
inline constexpr quint32 kPageColor = KYPalette::kPageBackground;
inline constexpr double kSegmentWidth = 200;
inline constexpr double kSegmentHeight = 30;
inline constexpr double kTableHeaderHeight = 10;
// The bar starts 22.5 down and is 10 high, so its centre sits at 27.5, the middle of the 55-point
// section header.
inline constexpr QRectF kAccentBar{10, 22.5, 2, 10};
inline constexpr double kHeaderTitleX = 17;
inline constexpr double kHeaderTitleWidth = 100;
inline constexpr double kHeaderFontSize = 15;
inline constexpr const char* kNoCollectionImage = "image_nodata";
inline constexpr const char* kNoMoreImage = "image_noCollection";
} // namespace Look

// Sends the named event to the shared Analytics service; the names are Latin-1 literals.
void report(const char* event) {
    Analytics::shared().event(QString::fromLatin1(event));
}

// Entries count as one only when both suite and course IDs match; the collection pages use this to
// drop repeats.
bool sameEntry(const KYClassListModel& a, const KYClassListModel& b) {
    return a.suiteID() == b.suiteID() && a.courseID() == b.courseID();
}

// Only the first page keeps the person waiting; later ones show in the
// list's footer.
KYScreenRequest::Overlay firstPageOverlay(quint64 page) {
    return page == 1 ? KYScreenRequest::Overlay::Screen : KYScreenRequest::Overlay::None;
}

} // namespace

// type_ 0 is the collection tab; every other value is treated as all plans.
KYClassListController::KYClassListController(qint64 type) : type_(type) {}

KYClassListController::~KYClassListController() = default;

std::shared_ptr<KYViewController> KYClassListController::initWithParams(const Json&) {
    return std::make_shared<KYClassListController>();
}

std::shared_ptr<KYClassListController> KYClassListController::sharedSelf() {
    // Locks the weak self-reference and casts it down; it yields a controller only while a
    // shared_ptr owns this object, and the views' delegates and data sources are taken from it.
    return std::static_pointer_cast<KYClassListController>(weak_from_this().lock());
}

// Series banner on the collection tab: 2/5 of the width less a 10-point margin, plus 10; at width
// 375 that is 365 * 2 / 5 + 10 = 156.
double KYClassListController::collectionSeriesRowHeight(double tableWidth) {
    return (tableWidth - 10) * 2 / 5 + 10;
}

// Series row on the all-plans tab: 2/5 of the full width plus 10; at width 375 that is 160.
double KYClassListController::allPlansSeriesRowHeight(double tableWidth) {
    return tableWidth * 2 / 5 + 10;
}

// ViewController:

void KYClassListController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    // Two pages side by side, a table each, the shown one in the window.
    const QSizeF page = view()->bounds().size();
    const auto& pager = backScrollView();
    // Taken before the pager is resized, so the width check below can see a change.
    const double oldWidth = pager->bounds().width();
    pager->setFrame(QRectF(QPointF(0, 0), page));
    // Content is two pages wide: x 0 shows the collection, x = page width shows all plans.
    pager->setContentSize(QSizeF(2 * page.width(), page.height()));
    collectTable()->setFrame(QRectF(QPointF(0, 0), page));
    moreClassTable()->setFrame(QRectF(QPointF(page.width(), 0), page));
    // Pages of a new width: the tab shown stays in view.
    if (page.width() != oldWidth) {
        // viewDidLoad sets no offset, so the pager is put on the shown tab's page here; at width
        // 375 and type 1 the offset is 375.
        pager->setContentOffset(QPointF(type_ != 0 ? page.width() : 0, 0));
    }
    // The no-data views exist only once one was needed, hence the null checks; each layout resizes
    // them to the page.
    for (const auto& empty : {noCollectView_, noMoreView_}) {
        if (empty) {
            empty->setFrame(QRectF(QPointF(0, 0), page));
        }
    }
}

void KYClassListController::viewDidLoad() {
    KYViewController::viewDidLoad();
    // Collect changes made on other screens reach courseCollectionChanged; the subscription is
    // held by lifetime().
    lifetime().add(KYCourseModel::courseCollectionNotification().observe(
        [this](const KYCourseCollectionNotificationModel& change) { courseCollectionChanged(change); }));
    // These first calls create the paging area and both tables.
    view()->addSubview(backScrollView());
    backScrollView()->addSubview(collectTable());
    backScrollView()->addSubview(moreClassTable());
    setTitle(kTitle);
    navigationItem().setTitleView(titleSegment());
    const bool collection = type_ == 0;
    titleSegment()->setSelectedSegmentIndex(collection ? 0 : 1);
    // Exactly one table has scrolls-to-top set, the shown one; setType keeps this in step.
    collectTable()->setScrollsToTop(collection);
    moreClassTable()->setScrollsToTop(!collection);
    // Only the opening tab loads now; the other loads on its first switch through setType.
    if (collection) {
        queryCollection();
    } else {
        queryCourse();
    }
}

// Views.

std::shared_ptr<SegmentedControl> KYClassListController::titleSegment() {
    if (!titleSegment_) {
        titleSegment_ = View::create<SegmentedControl>();
        titleSegment_->insertSegmentWithTitle(kCollectionTab, 0, false);
        titleSegment_->insertSegmentWithTitle(kAllTab, 1, false);
        titleSegment_->setFrame(QRectF(0, 0, Look::kSegmentWidth, Look::kSegmentHeight));
        // Each of the two segments takes half of the 200-point control.
        titleSegment_->setWidth(Look::kSegmentWidth / 2, 0);
        titleSegment_->setWidth(Look::kSegmentWidth / 2, 1);
        titleSegment_->setTintColor(colorWithHex(KYPalette::kAccent));
        // A default only: viewDidLoad and setType select the segment from type_.
        titleSegment_->setSelectedSegmentIndex(1);
        titleSegment_->addTarget(owner(), ControlEvent::ValueChanged,
                                 [this](Control&) { segmentedControlValueChanged(); });
    }
    return titleSegment_;
}

std::shared_ptr<ScrollView> KYClassListController::backScrollView() {
    if (!backScrollView_) {
        backScrollView_ = View::create<ScrollView>();
        // Paging snaps to whole pages and no bounce keeps the offset between 0 and one page width,
        // which the page arithmetic in the scroll callbacks assumes.
        backScrollView_->setPagingEnabled(true);
        backScrollView_->setShowsHorizontalScrollIndicator(false);
        backScrollView_->setBounces(false);
        // Left off here so a status bar tap goes to the shown table instead.
        backScrollView_->setScrollsToTop(false);
        backScrollView_->setBackgroundColor(colorWithHex(Look::kPageColor));
        backScrollView_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(sharedSelf()));
    }
    return backScrollView_;
}

std::shared_ptr<TableView> KYClassListController::makeTable() {
    // Both tables share one data source and delegate, so every callback tells them apart with
    // isCollectTable.
    auto table = View::create<TableView>(QRectF(), TableViewStyle::Grouped);
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(colorWithHex(Look::kPageColor));
    const auto self = sharedSelf();
    table->setDataSource(self);
    table->setDelegate(self);
    // The footer's action is loadMore, which chooses the request by type_, not by which table's
    // footer fired.
    UIViewControllerKYPullRefresh::initPullRefreshWithScrollView(
        *this, *table, owner(), UIViewControllerKYPullRefresh::PageAction{[this] { loadMore(); }});
    return table;
}

std::shared_ptr<TableView> KYClassListController::collectTable() {
    if (!collectTable_) {
        collectTable_ = makeTable();
        // A 10-point white strip above the collection rows; the all-plans table gets none.
        auto strip = View::create(QRectF(0, 0, 0, Look::kTableHeaderHeight));
        strip->setBackgroundColor(colorWithHex(KYPalette::kWhite));
        collectTable_->setTableHeaderView(strip);
    }
    return collectTable_;
}

std::shared_ptr<TableView> KYClassListController::moreClassTable() {
    if (!moreClassTable_) {
        moreClassTable_ = makeTable();
    }
    return moreClassTable_;
}

std::shared_ptr<View> KYClassListController::makeSectionHeader(const QString& title) {
    // The header is kSectionHeaderHeight high; expertHeadView and moreHeadView cache one each, so
    // a section always gets the same view.
    auto header = View::create(QRectF(0, 0, 0, kSectionHeaderHeight));
    header->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    auto bar = View::create(Look::kAccentBar);
    bar->setBackgroundColor(colorWithHex(KYPalette::kAccent));
    header->addSubview(bar);
    auto label = View::create<Label>(QRectF(Look::kHeaderTitleX, 0, Look::kHeaderTitleWidth, kSectionHeaderHeight));
    label->setFont(Font::system(Look::kHeaderFontSize));
    label->setTextColor(colorWithHex(KYPalette::kBodyText));
    label->setText(title);
    header->addSubview(label);
    return header;
}

std::shared_ptr<View> KYClassListController::expertHeadView() {
    if (!expertHeadView_) {
        expertHeadView_ = makeSectionHeader(kExpertTitle);
    }
    return expertHeadView_;
}

std::shared_ptr<View> KYClassListController::moreHeadView() {
    if (!moreHeadView_) {
        moreHeadView_ = makeSectionHeader(kMoreTitle);
    }
    return moreHeadView_;
}

std::shared_ptr<KYNoDataView> KYClassListController::noCollectView() {
    if (!noCollectView_) {
        // Sized to the controller's view when made; viewDidLayoutSubviews keeps it sized
        // afterwards.
        noCollectView_ = View::create<KYNoDataView>(QRectF(QPointF(0, 0), view()->bounds().size()));
        noCollectView_->setImage(Image::named(QString::fromLatin1(Look::kNoCollectionImage)));
        noCollectView_->setTips(kNoCollection);
    }
    return noCollectView_;
}

std::shared_ptr<KYNoDataView> KYClassListController::noMoreView() {
    if (!noMoreView_) {
        noMoreView_ = View::create<KYNoDataView>(QRectF(QPointF(0, 0), view()->bounds().size()));
        noMoreView_->setImage(Image::named(QString::fromLatin1(Look::kNoMoreImage)));
        noMoreView_->setTips(kNoMore);
    }
    return noMoreView_;
}

// Loading.

void KYClassListController::pageEnded(TableView& table, bool firstPage) {
    // The first page's overlay went with its request.
    if (!firstPage && table.refreshFooter()) {
        // Only later pages used the footer's loading state; the table may have no footer yet,
        // hence the check.
        table.refreshFooter()->endRefreshing();
    }
}

// The table turns white behind the no-data view, which is added to the table itself; a first-page
// answer undoes both.
void KYClassListController::showEmpty(TableView& table, const std::shared_ptr<KYNoDataView>& empty) {
    table.setBackgroundColor(colorWithHex(KYPalette::kWhite));
    table.addSubview(empty);
}

void KYClassListController::queryCollection() {
    // A request under way refuses the ask: its answer serves it too.
    const quint64 page = collectionPage_;
    // send takes the overlay and a factory for the data task; done and failed wrap the handlers
    // the request runs when it ends.
    collectionRequest_.send(firstPageOverlay(page), [&] {
        return KYClassListModel::queryCollectionWithPage(
            page, collectionRequest_.done([this, page](List entries, bool hasMore) {
                auto table = collectTable();
                pageEnded(*table, page == 1);
                // A first-page answer clears what an earlier empty result left: the white
                // background and the no-data view.
                if (page == 1) {
                    table->setBackgroundColor(colorWithHex(Look::kPageColor));
                    noCollectView()->removeFromSuperview();
                }
                // An empty page shows the no-data view only when nothing is listed yet; the footer
                // hides either way and the page counter stays put.
                if (entries.empty()) {
                    if (collectionCourses_.empty()) {
                        showEmpty(*table, noCollectView());
                    }
                    table->refreshFooter()->setHidden(true);
                    return;
                }
                // The footer stays visible only while the server reports more pages.
                table->refreshFooter()->setHidden(!hasMore);
                // A collect made since the page before shifts the pages:
                // what is shown already is not shown twice.
                for (auto& entry : entries) {
                    // Each new entry is checked against every kept entry by sameEntry before being
                    // appended.
                    const bool shown = std::any_of(collectionCourses_.begin(), collectionCourses_.end(),
                                                   [&](const auto& kept) { return sameEntry(*kept, *entry); });
                    if (!shown) {
                        collectionCourses_.push_back(std::move(entry));
                    }
                }
                table->reloadData();
                // Advances only after a page added at least one answer entry, so the next loadMore
                // asks for the following page.
                collectionPage_ += 1;
            }),
            collectionRequest_.failed(
                [this, page](const std::optional<QString>&) { pageEnded(*collectTable(), page == 1); }));
    });
}

void KYClassListController::queryCourse() {
    // Same flow as queryCollection, for the all-plans tab and coursePage_.
    const quint64 page = coursePage_;
    courseRequest_.send(firstPageOverlay(page), [&] {
        return KYClassListModel::queryCourseWithPage(
            page, courseRequest_.done([this, page](List recommend, List other, bool hasMore) {
                auto table = moreClassTable();
                pageEnded(*table, page == 1);
                if (page == 1) {
                    table->setBackgroundColor(colorWithHex(Look::kPageColor));
                    noMoreView()->removeFromSuperview();
                }
                // Empty means neither expert picks nor further plans; the no-data view appears
                // only when the tab shows nothing from either.
                if (recommend.empty() && other.empty()) {
                    if (!expertCourses_ && courses_.empty()) {
                        showEmpty(*table, noMoreView());
                    }
                    table->refreshFooter()->setHidden(true);
                    return;
                }
                table->refreshFooter()->setHidden(!hasMore);
                // Expert picks are taken from page 1 only; an empty first-page pick list leaves
                // expertCourses_ unset, so section 0 has no rows and no header.
                if (!recommend.empty() && page == 1) {
                    expertCourses_ = std::move(recommend);
                }
                // Further plans are appended without the repeat check the collection tab applies.
                courses_.insert(courses_.end(), other.begin(), other.end());
                table->reloadData();
                coursePage_ += 1;
            }),
            courseRequest_.failed(
                [this, page](const std::optional<QString>&) { pageEnded(*moreClassTable(), page == 1); }));
    });
}

void KYClassListController::loadMore() {
    // type_ 0 pages the collection; any other value pages all plans.
    if (type_ == 0) {
        queryCollection();
    } else {
        queryCourse();
    }
}

// Tabs.

void KYClassListController::setType(qint64 type) {
    type_ = type;
    // Any nonzero type selects the second segment; the pager itself is moved by the caller.
    titleSegment()->setSelectedSegmentIndex(type != 0 ? 1 : 0);
    collectTable()->setScrollsToTop(type == 0);
    moreClassTable()->setScrollsToTop(type != 0);
    // A tab loads only when it shows nothing: for all plans that means no expert picks were set
    // and courses_ is empty.
    if (type == 0) {
        if (collectionCourses_.empty()) {
            queryCollection();
        }
    } else if (!expertCourses_ && courses_.empty()) {
        queryCourse();
    }
}

void KYClassListController::segmentedControlValueChanged() {
    const bool all = titleSegment()->selectedSegmentIndex() == 1;
    // The pager animates first, to x 0 or one page width, then setType records the tab and loads
    // it if empty.
    backScrollView()->animateContentOffset(QPointF(all ? backScrollView()->bounds().width() : 0, 0));
    setType(all ? 1 : 0);
}

void KYClassListController::scrollViewDidScroll(ScrollView& scrollView) {
    // Only the paging area moves the segment; calls for any other scroll view are ignored.
    if (&scrollView != backScrollView_.get()) {
        return;
    }
    const double width = scrollView.bounds().width();
    if (width <= 0) {
        return;
    }
    // Rounds to the nearest page: at width 375, offset 200 gives floor(387.5 / 375) = 1 and offset
    // 150 gives floor(337.5 / 375) = 0, so the segment flips once a swipe passes halfway.
    const int page = int(std::floor((scrollView.contentOffset().x() + width / 2) / width));
    // Writes only on a change, and only for the two valid pages.
    if ((page == 0 || page == 1) && titleSegment()->selectedSegmentIndex() != page) {
        titleSegment()->setSelectedSegmentIndex(page);
    }
}

void KYClassListController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    if (&scrollView != backScrollView_.get()) {
        return;
    }
    const double width = scrollView.bounds().width();
    if (width <= 0) {
        return;
    }
    // After a paged swipe settles, the offset is 0 or one page width, so a plain floor gives 0 or
    // 1; setType then records the tab and loads it if empty.
    const int page = int(std::floor(scrollView.contentOffset().x() / width));
    if (page == 0 || page == 1) {
        setType(page);
    }
}

// Table content.

const KYClassListController::List* KYClassListController::listOf(TableView& tableView, int section) const {
    // The collection table has one section; the all-plans table has the expert picks in section 0,
    // null while unset, and the further plans in section 1; any other section gets null.
    if (isCollectTable(tableView)) {
        return section == 0 ? &collectionCourses_ : nullptr;
    }
    if (section == 0) {
        return expertCourses_ ? &*expertCourses_ : nullptr;
    }
    return section == 1 ? &courses_ : nullptr;
}

int KYClassListController::numberOfSections(TableView& tableView) {
    // The all-plans table always has two sections; an unset pick list just leaves section 0 with
    // no rows.
    return isCollectTable(tableView) ? 1 : 2;
}

int KYClassListController::numberOfRowsInSection(TableView& tableView, int section) {
    const List* list = listOf(tableView, section);
    return list ? int(list->size()) : 0;
}

std::shared_ptr<TableViewCell> KYClassListController::cellForRowAtIndexPath(TableView& tableView,
                                                                            const IndexPath& indexPath) {
    const auto& entry = listOf(tableView, indexPath.section)->at(std::size_t(indexPath.row));
    // Single classes use the compact class cell in both tables; series use the image cell on the
    // collection tab and the banner cell on all plans, matching the heights below.
    if (entry->courseType() == KYCourseTypeSingle) {
        auto cell = KYHomeCollectClassCell::cellWithTableView(tableView, indexPath);
        cell->setModel(entry);
        return cell;
    }
    if (isCollectTable(tableView)) {
        auto cell = KYHomeCollectImageCell::cellWithTableView(tableView, indexPath);
        cell->setModel(entry);
        return cell;
    }
    auto cell = KYClassListCell::cellWithTableView(tableView, indexPath);
    cell->setModel(entry);
    return cell;
}

double KYClassListController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const auto& entry = listOf(tableView, indexPath.section)->at(std::size_t(indexPath.row));
    if (entry->courseType() == KYCourseTypeSingle) {
        // Single classes have a fixed 72-point row; series rows scale with the table width, for
        // example 156 or 160 at width 375.
        return kClassRowHeight;
    }
    const double width = tableView.bounds().width();
    return isCollectTable(tableView) ? collectionSeriesRowHeight(width) : allPlansSeriesRowHeight(width);
}

double KYClassListController::heightForHeaderInSection(TableView& tableView, int section) {
    // Headers appear only on the all-plans table and only over sections with rows; otherwise
    // kNothingHeight.
    return !isCollectTable(tableView) && numberOfRowsInSection(tableView, section) > 0 ? kSectionHeaderHeight
                                                                                       : kNothingHeight;
}

double KYClassListController::heightForFooterInSection(TableView&, int) {
    return kNothingHeight;
}

std::shared_ptr<View> KYClassListController::viewForHeaderInSection(TableView& tableView, int section) {
    // Must agree with heightForHeaderInSection, so the same condition decides.
    if (isCollectTable(tableView) || numberOfRowsInSection(tableView, section) == 0) {
        return nullptr;
    }
    return section == 0 ? expertHeadView() : moreHeadView();
}

void KYClassListController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const List* list = listOf(tableView, indexPath.section);
    // A section with no list or a row outside it is ignored.
    if (!list || indexPath.row < 0 || std::size_t(indexPath.row) >= list->size()) {
        return;
    }
    const auto& entry = (*list)[std::size_t(indexPath.row)];
    const bool single = entry->courseType() == KYCourseTypeSingle;
    if (single) {
        // A single class opens its info page with course and suite IDs; a series opens its series
        // page by course ID.
        pushViewController(
            std::make_shared<KYClassInfoController>(qint64(entry->courseID()), qint64(entry->suiteID())));
    } else {
        pushViewController(std::make_shared<KYClassSeriesController>(qint64(entry->courseID())));
    }
    // One analytics event per tap: on the collection tab by single or series, on all plans by the
    // expert section or further plans.
    if (isCollectTable(tableView)) {
        report(single ? "COURSELIST_COLLECTION_SINGLE" : "COURSELIST_COLLECTION_SERIES");
    } else {
        report(indexPath.section == 0 ? "COURSELIST_COURSE_EXPERT" : "COURSELIST_COURSE_MORE");
    }
}

void KYClassListController::courseCollectionChanged(const KYCourseCollectionNotificationModel& change) {
    // Every entry in a list whose suite and course IDs match the change takes its new collected
    // flag.
    const auto mark = [&change](List& list) {
        for (const auto& entry : list) {
            if (entry->suiteID() == change.suiteID && entry->courseID() == change.courseID) {
                entry->setCollected(change.collect);
            }
        }
    };
    // Only the all-plans lists are updated; the collection list is left as it is.
    if (expertCourses_) {
        mark(*expertCourses_);
    }
    mark(courses_);
    // Reloads only when the all-plans table was already made.
    if (moreClassTable_) {
        moreClassTable_->reloadData();
    }
}
