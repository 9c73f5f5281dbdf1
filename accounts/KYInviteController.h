#pragma once

#include "accounts/KYInviteModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"

#include "platform/foundation/Lifetime.h"

#include <memory>

// Inviting the other parent: share an invitation to WeChat or QQ (rows
// shown only when that app is installed), or link the other parent's
// existing account by phone, a row that shows the state of the user's own
// request. The service is asked once, when the screen loads; a request sent
// meanwhile marks the row pending without asking again.
class KYInviteController : public KYTableViewController {
public:
    static inline const QString kTitleFormat = QStringLiteral("邀请%1加入");
    static inline const QString kWechatTitle = QStringLiteral("通过微信邀请");
    static inline const QString kQQTitle = QStringLiteral("通过QQ邀请");
    static inline const QString kRelateTitle = QStringLiteral("关联配偶彩云梯账号");
    static inline const QString kRelateDetail = QStringLiteral("配偶已有账号，可直接进行关联");
    static inline const QString kPendingDetail = QStringLiteral("待确认");
    static inline const QString kAllowedDetail = QStringLiteral("已关联");
    static constexpr double kRowHeight = 65;
    static constexpr double kHiddenRowHeight = 0.01;
    static constexpr double kSectionHeaderHeight = 10;

    KYInviteController();
    ~KYInviteController() override;

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    const std::shared_ptr<KYInviteModel>& model() const { return model_; }
    bool wechatInstalled() const { return wechatInstalled_; }
    bool qqInstalled() const { return qqInstalled_; }

    void accountRelateRequestSuccess();
    void queryInviteInfo();
    void shareWithPlatform(KYSharePlatform platform);

    // ViewController:
    void viewDidLoad() override;

    // TableViewDataSource:
    int numberOfSections(platform::TableView&) override { return 2; }
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;

    // TableViewDelegate:
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

private:
    bool linkRowOpensTheRequest() const;

    std::shared_ptr<KYInviteModel> model_;
    bool wechatInstalled_ = false;
    bool qqInstalled_ = false;
    KYScreenRequest query_{*this, KYScreenRequest::Overlay::Screen};
};
