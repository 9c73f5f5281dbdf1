#pragma once

#include "accounts/KYProfileListController.h"
#include "kit/KYScreenRequest.h"

#include "platform/foundation/Lifetime.h"

#include <memory>
#include <vector>

namespace platform {
class View;
}

// The app-level actions: the about screen, rating the app in the store,
// clearing the picture cache and signing out.
class KYSettingController : public KYProfileListController {
public:
    static inline const QString kTitle = QStringLiteral("设置");
    static inline const QString kAboutTitle = QStringLiteral("关于我们");
    static inline const QString kGradeTitle = QStringLiteral("给我评分");
    static inline const QString kCleanTitle = QStringLiteral("清除缓存");
    static inline const QString kClearedNotice = QStringLiteral("已清除");
    static inline const QString kSignOutTitle = QStringLiteral("退出登录");
    static inline const QString kSignOutQuestion = QStringLiteral("确定要退出登录？");
    static inline const QString kConfirm = QStringLiteral("确定");
    static inline const QString kCancel = QStringLiteral("取消");
    // The store page: the form of its address ("%1": the product's store
    // identifier) and the identifier, both settings. Without them (or
    // without an https address) the rating row is left out.
    static inline const QString kStorePageFormatSetting = QStringLiteral("store_page_format");
    static inline const QString kStoreIdentifierSetting = QStringLiteral("store_identifier");
    // The notice follows the clearing after this long, whatever the loader does.
    static constexpr double kClearDelay = 1.0;
    static constexpr double kFootHeight = 200;
    static constexpr double kButtonWidth = 195;
    static constexpr double kButtonHeight = 40;
    static constexpr double kButtonTop = 95;

    KYSettingController();
    ~KYSettingController() override;

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    const std::shared_ptr<platform::View>& footView();
    // The store page's address; empty unless it is an https address.
    static QString storePageAddress();

    void setupUIData();
    void gotoAppStore();
    void clearCache();
    void signOut();

    // ViewController:
    void viewDidLoad() override;

protected:
    // KYProfileListController:
    void didSelectRowWithoutDestination(const platform::IndexPath& indexPath) override;

private:
    std::shared_ptr<platform::View> footView_;
    KYScreenRequest clearing_{*this, KYScreenRequest::Overlay::Screen};
};
