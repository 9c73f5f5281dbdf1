/*
 * Drives the invite screen as a table with two sections. Section 0 holds the WeChat and QQ share
 * rows; a row is squeezed to a near-zero height when its app is missing. Section 1 holds the
 * account-link row. The model from the single query sent at load supplies both the share data and
 * the state of the link row. An app-wide event for a sent link request marks that state pending
 * locally, and a query answer that arrives afterwards keeps the pending mark. The link row changes
 * its look and its behaviour by that state.
 */
#include "accounts/KYInviteController.h"

#include "accounts/KYAccountRelateController.h"
#include "accounts/KYFamilyWords.h"
#include "kit/KYOutcome.h"
#include "kit/KYAppEvents.h"
#include "kit/KYShare.h"
#include "kit/KYTableViewCell.h"
#include "kit/KYUserInfo.h"

#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
namespace Statuses = KYInviteRequestStatuses;

// Whether each app is installed is read only here, so the share-row heights do not follow an
// install or removal while the screen is open.
KYInviteController::KYInviteController()
    : wechatInstalled_(KYShare::isPlatformInstalled(KYSharePlatforms::WechatSession)),
      qqInstalled_(KYShare::isPlatformInstalled(KYSharePlatforms::QQ)) {}

KYInviteController::~KYInviteController() = default;

std::shared_ptr<KYViewController> KYInviteController::initWithParams(const Json&) {
    return std::make_shared<KYInviteController>();
}

void KYInviteController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    // The title's placeholder is filled with the other parent's word, chosen by the user's own
    // gender.
    setTitle(kTitleFormat.arg(KYFamilyWords::otherParent(KYUserInfo::sharedUserInfo().gender())));
    // Whenever a link request is sent anywhere in the app, this screen's link row turns pending,
    // with no new query.
    lifetime().add(KYAppEvents::accountRelateRequestSent().observe(
        [this](const KYAppEvents::AccountRelateRequestSent&) { accountRelateRequestSuccess(); }));
    // The subscription comes before the query, so a request sent while the answer is on its way is
    // already recorded when the answer arrives.
    queryInviteInfo();
}

void KYInviteController::accountRelateRequestSuccess() {
    // Before the query answers there is no model. A bare one is made just to hold the pending
    // state, and it has no share model, so the share rows do nothing until the answer replaces it.
    if (model_) {
        model_->setInviteRequest(Statuses::Pending);
    } else {
        auto pending = std::make_shared<KYInviteModel>();
        pending->setInviteRequest(Statuses::Pending);
        model_ = pending;
    }
    tableView()->reloadData();
}

void KYInviteController::queryInviteInfo() {
    query_.send([&] {
        return KYInviteModel::queryInviteInfo(
            query_.done([this](std::shared_ptr<KYInviteModel> model) {
                // A request sent while the answer was on its way stays pending.
                if (model_ && model_->inviteRequest() == Statuses::Pending) {
                    // The pending mark is copied onto the fresh model, which replaces the old one
                    // just below.
                    model->setInviteRequest(Statuses::Pending);
                }
                model_ = std::move(model);
                tableView()->reloadData();
            }),
            query_.failed(KYOutcome::Kind::Nothing, [this](const std::optional<QString>& message) {
                // A transport failure has been announced already: the screen just goes.
                (message ? KYOutcome::error(*message) : KYOutcome::nothing()).thenPop().show(*this);
            }));
    });
}

void KYInviteController::shareWithPlatform(KYSharePlatform platform) {
    // Taps before the share data arrives are ignored here, although didSelectRowAtIndexPath still
    // logs the analytics event.
    if (!model_ || !model_->shareModel()) {
        return;
    }
    model_->shareModel()->setPlatform(platform);
    KYShare::shareWithData(model_->shareModel(), shared_from_this());
}

bool KYInviteController::linkRowOpensTheRequest() const {
    // Having no model counts as having no request, so the link row opens the link screen even
    // before the query answers.
    return !model_ || model_->inviteRequest() == Statuses::None || model_->inviteRequest() == Statuses::Denied;
}

// TableViewDataSource:

int KYInviteController::numberOfRowsInSection(TableView&, int section) {
    // Two share rows in section 0 and the single link row in section 1.
    return section == 0 ? 2 : 1;
}

std::shared_ptr<TableViewCell> KYInviteController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    // Share rows and an openable link row use the subtitle style; a pending or allowed link row
    // uses Value1, which puts its state on the right. Each style has its own reuse identifier, so
    // a dequeued cell always has the style it needs.
    const bool subtitle = indexPath.section == 0 || linkRowOpensTheRequest();
    const QString identifier = subtitle ? QStringLiteral("inviteCell") : QStringLiteral("inviteCell_2");
    auto cell = std::dynamic_pointer_cast<KYTableViewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = View::create<KYTableViewCell>(subtitle ? TableViewCellStyle::Subtitle : TableViewCellStyle::Value1,
                                             identifier);
        // Clipping keeps a share row that is squeezed to the hidden height from drawing outside
        // it.
        cell->setClipsToBounds(true);
    }
    QString icon;
    QString title;
    QString detail;
    bool arrow = true;
    if (indexPath.section == 0) {
        icon = indexPath.row == 0 ? QStringLiteral("icon_wechat_small") : QStringLiteral("icon_qq_small");
        title = indexPath.row == 0 ? kWechatTitle : kQQTitle;
        cell->setCustomSeparatorStyle(indexPath.row == 0 ? KYTableViewCell::kSeparatorBottomRule
                                                         : KYTableViewCell::kSeparatorNone);
    } else {
        icon = QStringLiteral("icon_person_small");
        title = kRelateTitle;
        cell->setCustomSeparatorStyle(KYTableViewCell::kSeparatorNone);
        // With no model yet, the link row shows no detail but keeps its arrow.
        if (model_) {
            switch (model_->inviteRequest()) {
            case Statuses::Pending:
                detail = kPendingDetail;
                // A pending or allowed request has nothing to open, so the arrow is dropped.
                arrow = false;
                break;
            case Statuses::Allowed:
                detail = kAllowedDetail;
                arrow = false;
                break;
            // None and Denied invite a new request, so the row keeps its arrow and shows the
            // relate hint.
            default:
                detail = kRelateDetail;
                break;
            }
        }
    }
    cell->imageView()->setImage(Image::named(icon));
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(detail);
    cell->setAccessoryType(arrow ? TableViewCellAccessoryType::DisclosureIndicator : TableViewCellAccessoryType::None);
    return cell;
}

// TableViewDelegate:

double KYInviteController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        const bool installed = indexPath.row == 0 ? wechatInstalled_ : qqInstalled_;
        // A missing app keeps its row at a height of 0.01: with QQ missing, row 1 collapses while
        // row 0 stays 65 tall.
        return installed ? kRowHeight : kHiddenRowHeight;
    }
    return kRowHeight;
}

double KYInviteController::heightForHeaderInSection(TableView&, int section) {
    // Section 0 has, in effect, no header; section 1 is set off by a 10-point gap.
    return section == 0 ? kHiddenRowHeight : kSectionHeaderHeight;
}

double KYInviteController::heightForFooterInSection(TableView&, int) {
    return kHiddenRowHeight;
}

void KYInviteController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        if (indexPath.row == 0) {
            shareWithPlatform(KYSharePlatforms::WechatSession);
            Analytics::shared().event(QStringLiteral("INVITE_SHARE_WECHAT"));
        } else {
            shareWithPlatform(KYSharePlatforms::QQ);
            Analytics::shared().event(QStringLiteral("INVITE_SHARE_QQ"));
        }
        return;
    }
    // A pending or allowed request leaves the link row inert.
    if (linkRowOpensTheRequest()) {
        pushViewController(std::make_shared<KYAccountRelateController>());
        Analytics::shared().event(QStringLiteral("INVITE_ACCOUNT_RELATE"));
    }
}
