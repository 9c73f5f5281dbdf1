#pragma once

#include "accounts/KYProfileListController.h"
#include "kit/KYPalette.h"

#include <memory>
#include <vector>

namespace platform {
class View;
}

// The logo, the version, the product's description and the maker's line,
// and the two agreements, each opened as the service's web page.
class KYAboutController : public KYProfileListController {
public:
    static inline const QString kTitle = QStringLiteral("关于我们");
    static inline const QString kVersionFormat = QStringLiteral("版本：%1");
    static inline const QString kDescription = QStringLiteral(
        "彩云梯是一款专注家庭亲子陪伴方法的App工具，由星河工坊研发。彩云梯里提供各种有趣的带娃计划，妈妈可以根据实际"
        "情况进行选择，并管理爸爸相应的带娃任务。和孩子一起学英语，和孩子一起锻炼，和孩子一起郊游，和孩子一起打发空闲时"
        "间，我们提倡把带娃变成一种有趣且有成就感的生活方式。");
    static inline const QString kMakerLine = QStringLiteral("Copyright © 2026 星河工坊 版权所有");
    static inline const QString kUseAgreementPath = QStringLiteral("/account/use_agreement");
    static inline const QString kPrivacyAgreementPath = QStringLiteral("/account/privacy_agreement");

    // The header, points; T is the description's height.
    static constexpr double kHeaderExtra = 190; // the header is T + this high
    static constexpr double kLogoTop = 33;
    static constexpr double kLogoCornerRadius = 4;
    static constexpr double kVersionWidth = 150;
    static constexpr double kVersionHeight = 15;
    static constexpr double kVersionGap = 10;
    static constexpr double kRuleGap = 35;
    static constexpr double kRuleInset = 10;
    static constexpr quint32 kRuleColor = KYPalette::kRule;
    static constexpr double kDescriptionGap = 15;
    static constexpr double kDescriptionInset = 17.5;
    static constexpr double kDescriptionFontSize = 14;
    static constexpr double kVersionFontSize = 15;
    static constexpr quint32 kTextColor = KYPalette::kBodyText;
    static constexpr double kFootHeight = 50;
    static constexpr double kFootFontSize = 12;
    static constexpr quint32 kFootColor = KYPalette::kSecondaryText;

    KYAboutController();
    ~KYAboutController() override;

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    // The header's height for a list width and a description.
    static double headerHeight(double screenWidth, const QString& description);

    const std::shared_ptr<platform::View>& headView();
    const std::shared_ptr<platform::View>& footView();
    void setupUIData();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    // The description the header shows.
    virtual QString description() const { return kDescription; }

private:
    std::shared_ptr<platform::View> headView_;
    std::shared_ptr<platform::View> footView_;
};
