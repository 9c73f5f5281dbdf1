#include "accounts/KYMessageCenterController.h"

#include "accounts/KYMessageCenterCell.h"
#include "kit/KYAppEvents.h"
#include "kit/KYSchemeUrl.h"
#include "controls/UIViewControllerKYPullRefresh.h"

#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/TableView.h"

#include <algorithm>

using namespace platform;

KYMessageCenterController::KYMessageCenterController() = default;

KYMessageCenterController::~KYMessageCenterController() = default;

std::shared_ptr<KYViewController> KYMessageCenterController::initWithParams(const Json&) {
    return std::make_shared<KYMessageCenterController>();
}

const std::shared_ptr<KYNoDataView>& KYMessageCenterController::noDataView() {
    if (!noDataView_) {
        noDataView_ = View::create<KYNoDataView>(noDataFrame());
        noDataView_->setTips(kNoDataTips);
    }
    return noDataView_;
}

QRectF KYMessageCenterController::noDataFrame() const {
    const QSizeF list = tableView()->bounds().size();
    return QRectF(0, 0, list.width(), std::max(0.0, list.height() - kNoDataBottomInset));
}

void KYMessageCenterController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    setTitle(kTitle);
    UIViewControllerKYPullRefresh::initPullRefreshWithScrollView(
        *this, *tableView(), owner(), UIViewControllerKYPullRefresh::PageAction{[this] { loadMore(); }});
    // Until a page says more exist.
    tableView()->refreshFooter()->setHidden(true);
    loadData();
}

void KYMessageCenterController::viewDidLayoutSubviews() {
    KYTableViewController::viewDidLayoutSubviews();
    if (noDataView_) {
        noDataView_->setFrame(noDataFrame());
    }
}

void KYMessageCenterController::loadData() {
    lastID_ = 0;
    loadMore();
}

void KYMessageCenterController::loadMore() {
    const bool firstPage = lastID_ == 0;
    // Only an empty list waits under the overlay.
    const auto overlay =
        firstPage && messages_.empty() ? KYScreenRequest::Overlay::Screen : KYScreenRequest::Overlay::None;
    query_.send(overlay, [&] {
        return KYMessageCenterModel::queryWithLastID(
            lastID_, query_.done([this, firstPage](KYMessageCenterModel::Page page, bool hasMore) {
                pageArrived(firstPage, std::move(page), hasMore);
            }),
            query_.failed([this, firstPage](const std::optional<QString>&) {
                if (!firstPage) {
                    tableView()->refreshFooter()->endRefreshing();
                }
            }));
    });
}

void KYMessageCenterController::pageArrived(bool firstPage, KYMessageCenterModel::Page page, bool hasMore) {
    const auto& footer = tableView()->refreshFooter();
    if (!firstPage) {
        footer->endRefreshing();
    } else {
        messages_.clear();
        if (!page.empty()) {
            KYAppEvents::messagesRead().post({});
        }
    }
    if (!page.empty()) {
        lastID_ = page.back()->messageID();
        messages_.insert(messages_.end(), page.begin(), page.end());
        footer->setHidden(!hasMore);
    } else if (messages_.empty()) {
        // Only over an empty list: a later empty page keeps what is shown.
        tableView()->addSubview(noDataView());
    } else {
        footer->setHidden(true);
    }
    if (!messages_.empty() && noDataView_) {
        noDataView_->removeFromSuperview();
    }
    tableView()->reloadData();
}

// TableViewDataSource:

int KYMessageCenterController::numberOfRowsInSection(TableView&, int) {
    return int(messages_.size());
}

std::shared_ptr<TableViewCell> KYMessageCenterController::cellForRowAtIndexPath(TableView& table,
                                                                                const IndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<KYMessageCenterCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = View::create<KYMessageCenterCell>(kCellIdentifier);
    }
    cell->setMessageCenterModel(messages_.at(indexPath.row));
    return cell;
}

// TableViewDelegate:

double KYMessageCenterController::heightForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    return messages_.at(indexPath.row)->rowHeight(table.bounds().width());
}

void KYMessageCenterController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    KYSchemeUrl::sharedInstance().openSchemeUrl(messages_.at(indexPath.row)->link(), shared_from_this());
}
