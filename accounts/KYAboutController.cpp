/*
 * Builds the about screen: a list of two agreement rows, a header (logo, version, rule and
 * description) and a one-line footer. viewDidLoad fills the rows and attaches the header and
 * footer. Both are built on first access and kept for the controller's life. The header's height
 * depends on the description wrapping at the list's width. So viewDidLayoutSubviews recomputes it
 * with headerHeight and sets the header again whenever its size changes. For this to work,
 * headerHeight and the header's own layoutSubviews must use the same font and inset for the
 * description.
 */
#include "accounts/KYAboutController.h"

#include "kit/KYDevice.h"
#include "kit/KYSchemeMap.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

namespace {

// The logo and the version over a rule, and the description below it,
// wrapped at the header's width.
class AboutHeaderView : public View {
public:
    // Only the description comes from outside. The version line is filled from the device's app
    // version through kVersionFormat.
    explicit AboutHeaderView(const QString& text) {
        setBackgroundColor(Color::white());
        logo_->setImage(Image::named(QStringLiteral("icon_logo")));
        logo_->setCornerRadius(KYAboutController::kLogoCornerRadius);
        logo_->setClipsToBounds(true);
        addSubview(logo_);
        version_->setFont(Font::system(KYAboutController::kVersionFontSize));
        version_->setTextColor(colorWithHex(KYAboutController::kTextColor));
        version_->setTextAlignment(TextAlignment::Center);
        version_->setText(KYAboutController::kVersionFormat.arg(KYDevice::currentDevice().appVersion()));
        addSubview(version_);
        rule_->setBackgroundColor(colorWithHex(KYAboutController::kRuleColor));
        addSubview(rule_);
        description_->setFont(Font::system(KYAboutController::kDescriptionFontSize));
        description_->setTextColor(colorWithHex(KYAboutController::kTextColor));
        // Zero lines lets the description wrap to as many lines as its frame is tall.
        description_->setNumberOfLines(0);
        description_->setText(text);
        addSubview(description_);
    }

    // View:
    void layoutSubviews() override {
        View::layoutSubviews();
        using Look = KYAboutController;
        const double width = bounds().width();
        const QSizeF logoSize = logo_->image().size();
        // The logo is centred at its image's natural size. Example: in a 375-point header an
        // 80-point-wide logo starts at x 147.5.
        logo_->setFrame(QRectF((width - logoSize.width()) / 2, Look::kLogoTop, logoSize.width(), logoSize.height()));
        version_->setFrame(QRectF((width - Look::kVersionWidth) / 2, logo_->frame().bottom() + Look::kVersionGap,
                                  Look::kVersionWidth, Look::kVersionHeight));
        // A half-point line, inset 10 on each side and 35 below the version's bottom.
        rule_->setFrame(
            QRectF(Look::kRuleInset, version_->frame().bottom() + Look::kRuleGap, width - 2 * Look::kRuleInset, 0.5));
        const double textWidth = width - 2 * Look::kDescriptionInset;
        const double textHeight = NSStringKYAdditions::heightWithFont(
            description_->text(), Font::system(Look::kDescriptionFontSize), textWidth);
        // The description is placed 15 below the rule's top. Its height uses the same font and
        // width as headerHeight, so both wrap at 340 in a 375-point header.
        description_->setFrame(
            QRectF(Look::kDescriptionInset, rule_->frame().y() + Look::kDescriptionGap, textWidth, textHeight));
    }

private:
    std::shared_ptr<ImageView> logo_ = View::create<ImageView>();
    std::shared_ptr<Label> version_ = View::create<Label>();
    std::shared_ptr<View> rule_ = View::create();
    std::shared_ptr<Label> description_ = View::create<Label>();
};

} // namespace

KYAboutController::KYAboutController() : KYProfileListController(QStringLiteral("aboutCell")) {}

KYAboutController::~KYAboutController() = default;

std::shared_ptr<KYViewController> KYAboutController::initWithParams(const Json&) {
    return std::make_shared<KYAboutController>();
}

// Example: in a 375-point list the description wraps at 375 − 35 = 340 points. If that takes 100
// points, the header is 100 + 190 = 290 high.
double KYAboutController::headerHeight(double screenWidth, const QString& description) {
    return NSStringKYAdditions::heightWithFont(description, Font::system(kDescriptionFontSize),
                                               screenWidth - 2 * kDescriptionInset)
           + kHeaderExtra;
}

void KYAboutController::viewDidLoad() {
    KYProfileListController::viewDidLoad();
    setTitle(kTitle);
    setupUIData();
    tableView()->setTableHeaderView(headView());
    tableView()->setTableFooterView(footView());
}

const std::shared_ptr<View>& KYAboutController::headView() {
    // Built only once, so the virtual description() is read for the header's text only on this
    // first call.
    if (!headView_) {
        headView_ = View::create<AboutHeaderView>(description());
    }
    return headView_;
}

const std::shared_ptr<View>& KYAboutController::footView() {
    if (!footView_) {
        // Only the height is given here; the label is then pinned to all four edges of this view.
        footView_ = View::create(QRectF(0, 0, 0, kFootHeight));
        auto label = View::create<Label>();
        label->setFont(Font::system(kFootFontSize));
        label->setTextColor(colorWithHex(kFootColor));
        label->setTextAlignment(TextAlignment::Center);
        label->setText(kMakerLine);
        footView_->addSubview(label);
        Constraints::make(label, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    }
    return footView_;
}

void KYAboutController::viewDidLayoutSubviews() {
    KYProfileListController::viewDidLayoutSubviews();
    // The description wraps at the list's width, which sets the header's
    // height; the list takes a header of a new height when it is set again.
    const double width = tableView()->bounds().width();
    const QSizeF header(width, headerHeight(width, description()));
    // Comparing first means the header is set on the list again only when its size really changed,
    // not on every layout pass.
    if (headView()->frame().size() != header) {
        headView()->setFrame(QRectF(QPointF(0, 0), header));
        tableView()->setTableHeaderView(headView());
    }
}

void KYAboutController::setupUIData() {
    // Each row's destination is a lambda, so the web page route is made only when it is called,
    // not while the rows are set up.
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
    // One section holding the two rows, the use agreement first.
    setSections({{use, privacy}});
}
