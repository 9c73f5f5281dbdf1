#pragma once

#include "accounts/KYMessageCenterModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"
#include "controls/KYNoDataView.h"

#include "platform/foundation/Lifetime.h"

#include <memory>
#include <vector>

// The service's messages to the user, newest first, paged by the last id
// seen through the load-more footer. The first page, when it holds a
// message, announces that the messages were read. A tap hands the
// message's link to the router as it is.
class KYMessageCenterController : public KYTableViewController {
public:
    static inline const QString kTitle = QStringLiteral("消息中心");
    static inline const QString kNoDataTips = QStringLiteral("暂无消息~");
    static inline const QString kCellIdentifier = QStringLiteral("infoCell");
    static constexpr double kSectionFooterHeight = 20;
    static constexpr double kNoHeight = 0.01;
    // The empty view covers the list but for this margin at its bottom.
    static constexpr double kNoDataBottomInset = 80;

    KYMessageCenterController();
    ~KYMessageCenterController() override;

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    const std::vector<std::shared_ptr<KYMessageCenterModel>>& messages() const { return messages_; }
    quint64 lastID() const { return lastID_; }
    const std::shared_ptr<KYNoDataView>& noDataView();
    bool isLoading() const { return query_.isRunning(); }

    void loadData();
    void loadMore();
    // A page as the service answered it: the first replaces the list.
    void pageArrived(bool firstPage, KYMessageCenterModel::Page page, bool hasMore);

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // TableViewDataSource:
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;

    // TableViewDelegate:
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView&, int) override { return kNoHeight; }
    double heightForFooterInSection(platform::TableView&, int) override { return kSectionFooterHeight; }
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

private:
    QRectF noDataFrame() const;

    std::vector<std::shared_ptr<KYMessageCenterModel>> messages_;
    quint64 lastID_ = 0;
    std::shared_ptr<KYNoDataView> noDataView_;
    KYScreenRequest query_{*this};
};
