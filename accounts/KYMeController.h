#pragma once

#include "accounts/KYMeModel.h"
#include "accounts/KYProfileListController.h"
#include "kit/KYPalette.h"
#include "kit/KYScreenRequest.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/gestures/GestureRecognizer.h"

#include <memory>
#include <vector>

namespace platform {
class Button;
class ImageView;
class Label;
class View;
} // namespace platform

// The user's own corner: a header with the avatar, name and baby, the
// spouse row (or the invitation to link one), the message centre with the
// unread count, the task management and the contact button, with back and
// settings buttons over the page. The system bar is hidden while it shows;
// the edge swipe still goes back.
class KYMeController : public KYProfileListController, public platform::GestureRecognizerDelegate {
public:
    static inline const QString kInviteDetail = QStringLiteral("+邀请配偶加入");
    static inline const QString kCellIdentifier = QStringLiteral("meCell");
    static constexpr double kHeaderHeight = 170;
    static constexpr double kAvatarSize = 50;
    static constexpr double kAvatarTop = 55;
    static constexpr quint32 kAvatarBorderColor = KYPalette::kPageBackground;
    static constexpr double kLabelWidth = 200;
    static constexpr double kNameHeight = 18;
    static constexpr double kNameGap = 10;
    static constexpr double kNameFontSize = 15;
    static constexpr quint32 kNameColor = KYPalette::kBodyText;
    static constexpr double kBabyHeight = 14;
    static constexpr double kBabyGap = 8;
    static constexpr double kBabyFontSize = 14;
    static constexpr quint32 kBabyColor = KYPalette::kSecondaryText;
    static constexpr double kBarButtonTop = 20;
    static constexpr double kBarButtonWidth = 50;
    static constexpr double kBarButtonHeight = 44;
    static constexpr double kFootHeight = 100;
    static constexpr double kContactTop = 30;
    static constexpr double kContactOffset = 80; // the button's left edge is half this before the middle
    static constexpr double kContactFontSize = 14;
    static constexpr quint32 kContactColor = KYPalette::kAccent;
    static inline const QString kContactTitle = QStringLiteral("联系客服");
    // The header reaches under the status bar.
    static constexpr double kTopInset = -20;

    KYMeController();
    ~KYMeController() override;

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    const std::shared_ptr<KYMeModel>& model() const { return model_; }
    // Whether the page's request is under way.
    bool isQuerying() const { return query_.isRunning(); }
    const Sections& sectionArray() const { return sections(); }
    const std::shared_ptr<platform::ImageView>& headView();
    const std::shared_ptr<platform::ImageView>& avatar() const { return avatar_; }
    const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<platform::Label>& babyInfo() const { return babyInfo_; }
    const std::shared_ptr<platform::View>& footView();
    const std::shared_ptr<platform::Button>& contactService() const { return contactService_; }
    const std::shared_ptr<platform::Button>& backButton();
    const std::shared_ptr<platform::Button>& settingButton();

    void messageReadedNotification();
    void setupUIData();
    void reloadTable();
    void queryInfo();
    void jumpToContactService();
    void jumpToSettingController();
    void jumpToInfoController();
    void clickBackButton();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // TableViewDelegate:
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;

private:
    std::shared_ptr<KYMeModel> model_;
    std::shared_ptr<platform::ImageView> headView_;
    std::shared_ptr<platform::ImageView> avatar_;
    std::shared_ptr<platform::Label> nameLabel_;
    std::shared_ptr<platform::Label> babyInfo_;
    std::shared_ptr<platform::View> footView_;
    std::shared_ptr<platform::Button> contactService_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::Button> settingButton_;
    // The swipe's delegate before this page took it over, to give it back.
    std::weak_ptr<platform::GestureRecognizerDelegate> interactivePopGestureRecognizerDelegate_;
    KYScreenRequest query_{*this};
};
