#include "accounts/KYMeController.h"

#include "accounts/KYInviteController.h"
#include "accounts/KYMessageCenterController.h"
#include "accounts/KYPersonalInfoController.h"
#include "accounts/KYSettingController.h"
#include "accounts/KYSpouseAccountController.h"
#include "kit/KYAppEvents.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYSchemeUrl.h"
#include "kit/KYUserInfo.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

KYMeController::KYMeController() : KYProfileListController(kCellIdentifier) {}

KYMeController::~KYMeController() = default;

std::shared_ptr<KYViewController> KYMeController::initWithParams(const Json&) {
    return std::make_shared<KYMeController>();
}

void KYMeController::viewDidLoad() {
    KYProfileListController::viewDidLoad();
    tableView()->setBounces(false);
    lifetime().add(
        KYAppEvents::messagesRead().observe([this](const KYAppEvents::MessagesRead&) { messageReadedNotification(); }));
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    lifetime().add(user.userAvatarProperty().observe([this](const QUrl&, const QUrl&) { reloadTable(); }));
    lifetime().add(user.userNameProperty().observe([this](const QString&, const QString&) { reloadTable(); }));
    lifetime().add(user.spouseUserIDProperty().observe([this](quint64, quint64) { reloadTable(); }));
    lifetime().add(user.babyInfoProperty().observe([this](const QString&, const QString&) { reloadTable(); }));
    if (const auto navigation = navigationController()) {
        interactivePopGestureRecognizerDelegate_ = navigation->interactivePopGestureRecognizer()->delegate();
    }
    setupUIData();
    tableView()->setRowHeight(KYProfileToolModel::kRowHeight);
    tableView()->setContentInset(EdgeInsets{kTopInset, 0, 0, 0});
    tableView()->setTableHeaderView(headView());
    tableView()->setTableFooterView(footView());
    view()->addSubview(settingButton());
    view()->addSubview(backButton());
    reloadTable();
    queryInfo();
}

void KYMeController::viewDidLayoutSubviews() {
    KYProfileListController::viewDidLayoutSubviews();
    // Back and settings over the page's top corners.
    const double width = view()->bounds().width();
    backButton()->setFrame(QRectF(0, kBarButtonTop, kBarButtonWidth, kBarButtonHeight));
    settingButton()->setFrame(QRectF(width - kBarButtonWidth, kBarButtonTop, kBarButtonWidth, kBarButtonHeight));
}

void KYMeController::viewWillAppear(bool animated) {
    KYProfileListController::viewWillAppear(animated);
    if (const auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
    }
}

void KYMeController::viewDidAppear(bool animated) {
    KYProfileListController::viewDidAppear(animated);
    if (const auto navigation = navigationController()) {
        // The page answers none of the swipe's questions: with the bar
        // hidden, the edge swipe still goes back.
        navigation->interactivePopGestureRecognizer()->setDelegate(std::shared_ptr<GestureRecognizerDelegate>(
            shared_from_this(), static_cast<GestureRecognizerDelegate*>(this)));
    }
}

void KYMeController::viewWillDisappear(bool animated) {
    KYProfileListController::viewWillDisappear(animated);
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    const auto& swipe = navigation->interactivePopGestureRecognizer();
    if (swipe->delegate().get() == static_cast<GestureRecognizerDelegate*>(this)) {
        swipe->setDelegate(interactivePopGestureRecognizerDelegate_);
    }
    // A next screen that runs without the system bar keeps it hidden.
    const auto top = std::dynamic_pointer_cast<KYViewController>(navigation->topViewController());
    const bool nextHasOwnBar = top && top.get() != this && top->customNavigationBar();
    if (!nextHasOwnBar) {
        navigation->setNavigationBarHidden(false, animated);
    }
}

const std::shared_ptr<ImageView>& KYMeController::headView() {
    if (!headView_) {
        headView_ = View::create<ImageView>();
        headView_->setFrame(QRectF(0, 0, 0, kHeaderHeight));
        headView_->setImage(Image::named(QStringLiteral("image_profile_top")));
        headView_->setClipsToBounds(true);
        headView_->setUserInteractionEnabled(true);

        avatar_ = View::create<ImageView>();
        avatar_->setCornerRadius(kAvatarSize / 2);
        avatar_->setClipsToBounds(true);
        avatar_->setBorderWidth(1);
        avatar_->setBorderColor(colorWithHex(kAvatarBorderColor));
        avatar_->setContentMode(ContentMode::ScaleAspectFill);
        nameLabel_ = View::create<Label>();
        nameLabel_->setFont(Font::system(kNameFontSize));
        nameLabel_->setTextColor(colorWithHex(kNameColor));
        nameLabel_->setTextAlignment(TextAlignment::Center);
        babyInfo_ = View::create<Label>();
        babyInfo_->setFont(Font::system(kBabyFontSize));
        babyInfo_->setTextColor(colorWithHex(kBabyColor));
        babyInfo_->setTextAlignment(TextAlignment::Center);
        for (const std::shared_ptr<View>& part :
             std::initializer_list<std::shared_ptr<View>>{avatar_, nameLabel_, babyInfo_}) {
            part->setUserInteractionEnabled(true);
            auto tap = std::make_shared<TapGestureRecognizer>();
            tap->addTarget(owner(), [this](GestureRecognizer&) { jumpToInfoController(); });
            part->addGestureRecognizer(tap);
            headView_->addSubview(part);
        }
        // A column down the middle of the header, however wide the list.
        Constraints::make(avatar_, [](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            make.top().equalToSuperview().offset(kAvatarTop);
            make.size().equalTo(QSizeF(kAvatarSize, kAvatarSize));
        });
        Constraints::make(nameLabel_, [&](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            make.top().equalTo(avatar_->bottom()).offset(kNameGap);
            make.size().equalTo(QSizeF(kLabelWidth, kNameHeight));
        });
        Constraints::make(babyInfo_, [&](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            make.top().equalTo(nameLabel_->bottom()).offset(kBabyGap);
            make.size().equalTo(QSizeF(kLabelWidth, kBabyHeight));
        });
    }
    return headView_;
}

const std::shared_ptr<View>& KYMeController::footView() {
    if (!footView_) {
        footView_ = View::create(QRectF(0, 0, 0, kFootHeight));
        contactService_ = View::create<Button>();
        const Image picture = Image::named(QStringLiteral("button_contactService_normal"));
        contactService_->setBackgroundImage(picture);
        contactService_->titleLabel()->setFont(Font::system(kContactFontSize));
        contactService_->setTitle(kContactTitle);
        contactService_->setTitleColor(colorWithHex(kContactColor));
        contactService_->setHidden(true);
        contactService_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { jumpToContactService(); });
        footView_->addSubview(contactService_);
        Constraints::make(contactService_, [&](ConstraintMaker& make) {
            make.left().equalTo(footView_->centerX()).offset(-kContactOffset / 2);
            make.top().equalToSuperview().offset(kContactTop);
            make.size().equalTo(picture.size());
        });
    }
    return footView_;
}

const std::shared_ptr<Button>& KYMeController::backButton() {
    if (!backButton_) {
        backButton_ = View::create<Button>();
        backButton_->setImage(Image::named(QStringLiteral("icon_back")));
        backButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickBackButton(); });
        setBackArrow(backButton_);
    }
    return backButton_;
}

const std::shared_ptr<Button>& KYMeController::settingButton() {
    if (!settingButton_) {
        settingButton_ = View::create<Button>();
        settingButton_->setImage(Image::named(QStringLiteral("icon_setting_cyan")));
        settingButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                                  [this](Control&) { jumpToSettingController(); });
    }
    return settingButton_;
}

void KYMeController::messageReadedNotification() {
    if (model_) {
        model_->setSystemMessageCount(0);
    }
    reloadTable();
}

void KYMeController::setupUIData() {
    const bool linked = KYUserInfo::sharedUserInfo().spouseUserID() != 0;
    KYProfileToolModel spouse;
    spouse.imageName = QStringLiteral("icon_spouse");
    spouse.title = QStringLiteral("配偶账号");
    spouse.detailText = linked ? QStringLiteral("") : kInviteDetail;
    spouse.destination =
        linked ? KYProfileToolModel::Destination([] { return std::make_shared<KYSpouseAccountController>(); })
               : KYProfileToolModel::Destination([] { return std::make_shared<KYInviteController>(); });
    KYProfileToolModel messages;
    messages.imageName = QStringLiteral("icon_message");
    messages.title = QStringLiteral("消息中心");
    messages.badgeNumber = model_ ? model_->systemMessageCount() : 0;
    messages.destination = [] { return std::make_shared<KYMessageCenterController>(); };
    KYProfileToolModel tasks;
    tasks.imageName = QStringLiteral("icon_accompany");
    tasks.title = QStringLiteral("亲子任务管理");
    // The task screens belong to the tasks, above the accounts: made by their route.
    tasks.destination = [] { return KYSchemeMap::make(KYRoutes::AccompanyTask{}); };
    setSections({{spouse}, {messages}, {tasks}});
}

void KYMeController::reloadTable() {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    headView();
    avatar_->setImageURL(user.userAvatar(), Image::named(QStringLiteral("image_user_avatar")));
    nameLabel_->setText(user.userName());
    babyInfo_->setText(user.babyInfo());
    setupUIData();
    tableView()->reloadData();
}

void KYMeController::queryInfo() {
    query_.send([&] {
        return KYMeModel::queryInfo(query_.done([this](std::shared_ptr<KYMeModel> model) {
            model_ = std::move(model);
            contactService_->setHidden(false);
            reloadTable();
        }),
                                    query_.failed(KYOutcome::Kind::Nothing));
    });
}

void KYMeController::jumpToContactService() {
    if (model_) {
        KYSchemeUrl::sharedInstance().openSchemeUrl(model_->serviceUrl(), shared_from_this());
    }
}

void KYMeController::jumpToSettingController() {
    pushViewController(std::make_shared<KYSettingController>());
}

void KYMeController::jumpToInfoController() {
    pushViewController(std::make_shared<KYPersonalInfoController>());
}

void KYMeController::clickBackButton() {
    if (const auto navigation = navigationController()) {
        navigation->pop(true);
    }
}

// TableViewDelegate:

double KYMeController::heightForHeaderInSection(TableView&, int section) {
    return section == 0 ? KYProfileToolModel::kNoHeight : KYProfileToolModel::kSectionHeaderHeight;
}
