#include "accounts/KYAboutController.h"

#include "frame/KYDevice.h"
#include "frame/KYSchemeMap.h"
#include "frame/NSStringKYAdditions.h"
#include "frame/NSURLKYAdditions.h"
#include "frame/UIColorKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Color.h"
#include "platform/ui/core/Image.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

KYAboutController::KYAboutController() : KYProfileListController(QStringLiteral("aboutCell")) {}

KYAboutController::~KYAboutController() = default;

std::shared_ptr<KYViewController> KYAboutController::initWithParams(const Json&) {
    return std::make_shared<KYAboutController>();
}

double KYAboutController::headerHeight(double screenWidth, const QString& description) {
    return NSStringKYAdditions::heightWithFont(description, Font::system(kDescriptionFontSize),
                                               screenWidth - 2 * kDescriptionInset) +
           kHeaderExtra;
}

void KYAboutController::viewDidLoad() {
    KYProfileListController::viewDidLoad();
    setTitle(kTitle);
    setupUIData();
    tableView()->setTableHeaderView(headView());
    tableView()->setTableFooterView(footView());
}

const std::shared_ptr<View>& KYAboutController::headView() {
    if (!headView_) {
        const double width = AppInfo::shared().screen().width;
        const QString text = description();
        const double textWidth = width - 2 * kDescriptionInset;
        const double textHeight = NSStringKYAdditions::heightWithFont(text, Font::system(kDescriptionFontSize), textWidth);
        headView_ = View::create(QRectF(0, 0, width, headerHeight(width, text)));
        headView_->setBackgroundColor(Color::white());

        auto logo = View::create<ImageView>();
        logo->setImage(Image::named(QStringLiteral("icon_logo")));
        const QSizeF logoSize = logo->image().size();
        logo->setFrame(QRectF((width - logoSize.width()) / 2, kLogoTop, logoSize.width(), logoSize.height()));
        logo->setCornerRadius(kLogoCornerRadius);
        logo->setClipsToBounds(true);
        headView_->addSubview(logo);

        auto version = View::create<Label>(QRectF((width - kVersionWidth) / 2, logo->frame().bottom() + kVersionGap,
                                                  kVersionWidth, kVersionHeight));
        version->setFont(Font::system(kVersionFontSize));
        version->setTextColor(colorWithHex(kTextColor));
        version->setTextAlignment(TextAlignment::Center);
        version->setText(kVersionFormat.arg(KYDevice::currentDevice().appVersion()));
        headView_->addSubview(version);

        auto rule = View::create(QRectF(kRuleInset, version->frame().bottom() + kRuleGap, width - 2 * kRuleInset, 0.5));
        rule->setBackgroundColor(colorWithHex(kRuleColor));
        headView_->addSubview(rule);

        auto label = View::create<Label>(
            QRectF(kDescriptionInset, rule->frame().y() + kDescriptionGap, textWidth, textHeight));
        label->setFont(Font::system(kDescriptionFontSize));
        label->setTextColor(colorWithHex(kTextColor));
        label->setNumberOfLines(0);
        label->setText(text);
        headView_->addSubview(label);
    }
    return headView_;
}

const std::shared_ptr<View>& KYAboutController::footView() {
    if (!footView_) {
        const double width = AppInfo::shared().screen().width;
        footView_ = View::create(QRectF(0, 0, width, kFootHeight));
        auto label = View::create<Label>(QRectF(0, 0, width, kFootHeight));
        label->setFont(Font::system(kFootFontSize));
        label->setTextColor(colorWithHex(kFootColor));
        label->setTextAlignment(TextAlignment::Center);
        label->setText(kMakerLine);
        footView_->addSubview(label);
    }
    return footView_;
}

void KYAboutController::setupUIData() {
    KYProfileToolModel use;
    use.title = QStringLiteral("使用协议");
    use.destination = [] {
        return KYSchemeMap::make(KYRoutes::WebPage{NSURLKYAdditions::webURLWithPath(kUseAgreementPath)});
    };
    KYProfileToolModel privacy;
    privacy.title = QStringLiteral("隐私协议");
    privacy.destination = [] {
        return KYSchemeMap::make(KYRoutes::WebPage{NSURLKYAdditions::webURLWithPath(kPrivacyAgreementPath)});
    };
    setSections({{use, privacy}});
}
