/*
 * Declares the spouse screen: a table controller whose data source reads sections_. setupUIData
 * fills those sections with KYProfileToolModel rows. The screen also has a lazily made footer and
 * the divorce_ request. Section headers use the shared 10-point height, and footers use kNoHeight.
 */
#pragma once

#include "accounts/KYProfileToolModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"

#include "platform/foundation/Lifetime.h"

#include <memory>
#include <vector>

namespace platform {
class View;
}

// The linked spouse: avatar, nickname and phone, and the button that
// undoes the link after a confirmation. Without a linked spouse it says so
// and closes.
class KYSpouseAccountController : public KYTableViewController {
public:
    static inline const QString kTitle = QStringLiteral("配偶账号");
    static inline const QString kNoSpouseNotice = QStringLiteral("尚未绑定配偶账号");
    static inline const QString kUnlinkTitle = QStringLiteral("解除账号关联关系");
    static inline const QString kConfirmMessage =
        QStringLiteral("解除配偶账号关联关系后，您不能再为TA添加陪伴任务，不能再共享陪伴周任务。\n"
                       "您确定要解除与TA的关联关系吗？");
    static inline const QString kConfirmTitle = QStringLiteral("确定解除关系");
    static inline const QString kKeepTitle = QStringLiteral("不解除关系");
    static inline const QString kUnlinkedNotice = QStringLiteral("已成功解除账号关联");
    // The avatar's side length; its corner radius is half of this.
    static constexpr double kAvatarSize = 35;
    static constexpr double kFootHeight = 200;
    static constexpr double kButtonWidth = 194;
    static constexpr double kButtonHeight = 40;
    // Offset from the footer's top edge inside the 200-tall footer.
    static constexpr double kButtonTop = 74;

    KYSpouseAccountController();
    ~KYSpouseAccountController() override;

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    // Read-only view of the same vector the data source methods index.
    const std::vector<std::vector<KYProfileToolModel>>& sections() const { return sections_; }
    const std::shared_ptr<platform::View>& footView();

    void setupUIData();
    void clickRemoveRelationShip();
    void divorceAccount();

    // ViewController:
    void viewDidLoad() override;

    // TableViewDataSource:
    int numberOfSections(platform::TableView&) override { return int(sections_.size()); }
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;

    // TableViewDelegate:
    double heightForHeaderInSection(platform::TableView&, int) override {
        return KYProfileToolModel::kSectionHeaderHeight;
    }
    double heightForFooterInSection(platform::TableView&, int) override { return KYProfileToolModel::kNoHeight; }

private:
    // The outer index is the section and the inner one the row; the vector is empty until
    // setupUIData runs, so counts are 0 before that.
    std::vector<std::vector<KYProfileToolModel>> sections_;
    std::shared_ptr<platform::View> footView_;
    // Uses KYScreenRequest's default overlay, unlike the Overlay::Screen given by the rename and
    // settings screens.
    KYScreenRequest divorce_{*this};
};
