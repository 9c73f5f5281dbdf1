/*
 * Builds the list of screens that only another screen opens. Each entry pairs a label and a class
 * name with how the screen is shown and a factory that makes it with sample data. Flags mark
 * screens meant for a signed-out parent and screens that start the media engine. Each call of a
 * factory makes a new controller, so a walk can show every entry fresh. waitForMediaEngine lets a
 * walk wait out the engine load that the player entry starts.
 */
#include "tests/support/app/ScreensOpenedByScreens.h"

#include "accounts/KYBabyIdentityController.h"
#include "accounts/KYLoginDetailController.h"
#include "accounts/KYParentIdentityController.h"
#include "kit/KYGender.h"
#include "controls/KYActionSheet.h"
#include "controls/KYAlertAction.h"
#include "controls/KYAlertController.h"
#include "controls/KYCalendarPickerController.h"
#include "controls/KYPanelAction.h"
#include "controls/KYPanelController.h"
#include "courses/KYClassSectionController.h"
#include "media/KYPhotoBrowser.h"
#include "media/KYPhotoBrowserModel.h"
#include "media/KYPhotoPickerImageHandlerController.h"
#include "media/KYPlayerController.h"
#include "tasks/KYEditFeelingController.h"
#include "tasks/KYEditFinishedController.h"
#include "tasks/KYTargetFinishModel.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Json.h"
#include "platform/media/MediaModule.h"
#include "platform/toolkit/core/Image.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QImage>

namespace testing_support {

namespace {

// Makes a solid-colour RGB32 picture of the given size at scale 1, for screens that only need some
// image to show.
platform::Image colouredPicture(QSize pixels) {
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(QColor(110, 170, 200));
    return platform::Image(image, 1);
}

} // namespace

std::vector<ScreenOpenedByAScreen> screensOpenedByScreens() {
    using KYRoutes::Show;
    using platform::Json;
    // Entries that leave the flags at their defaults are shown to a signed-in parent and start no
    // media. The sign-in detail entry sets signedOut. The player, given an empty URL, sets
    // playsMedia and leaves signedOut false.
    return {
        {QStringLiteral("KYLoginDetailController"), QStringLiteral("KYLoginDetailController"), Show::Push,
         [] { return KYLoginDetailController::initWithToken(QStringLiteral("temp-token")); }, true},
        {QStringLiteral("KYParentIdentityController"), QStringLiteral("KYParentIdentityController"), Show::Push,
         [] { return std::make_shared<KYParentIdentityController>(); }},
        {QStringLiteral("KYBabyIdentityController"), QStringLiteral("KYBabyIdentityController"), Show::Push,
         [] { return KYBabyIdentityController::initWithParentType(KYGenderFemale); }},
        {QStringLiteral("KYClassSectionController"), QStringLiteral("KYClassSectionController"), Show::Presented,
         [] { return KYClassSectionController::initWithSuiteID(31); }},
        {QStringLiteral("KYEditFeelingController"), QStringLiteral("KYEditFeelingController"), Show::OwnStack,
         [] { return std::make_shared<KYEditFeelingController>(); }},
        {QStringLiteral("KYEditFinishedController"), QStringLiteral("KYEditFinishedController"), Show::Push,
         [] {
             // The model is built through KYBaseModel::withJSON, so these fields go through the
             // model's own parsing. The finish date is set afterwards through its setter.
             auto model =
                 KYBaseModel::withJSON<KYTargetFinishModel>(Json::object({{"course_name", "亲子阅读计划"},
                                                                          {"consumed_minutes", 45},
                                                                          {"finish_rate", 0.5},
                                                                          {"equivalence_consumed_minutes", 120}}));
             // A fixed time in seconds since 1970 keeps the screen's date the same on every run.
             model->setFinishDate(platform::Date::fromTimeIntervalSince1970(1'797'442'200));
             return KYEditFinishedController::initWithModel(model);
         }},
        {QStringLiteral("KYAlertController"), QStringLiteral("KYAlertController"), Show::Presented,
         [] {
             auto alert =
                 KYAlertController::alertControllerWithTitle(QStringLiteral("提示"), KYAlertControllerStyle::Alert);
             alert->setMessage(QStringLiteral("确定要解除与配偶账号的关联吗？"));
             alert->addAction(KYAlertAction::actionWithTitle(QStringLiteral("取消"), KYAlertActionStyle::Cancel));
             // Gives the alert two actions, one of style Cancel and one of style Default.
             alert->addAction(KYAlertAction::actionWithTitle(QStringLiteral("确定"), KYAlertActionStyle::Default));
             return alert;
         }},
        {QStringLiteral("KYAlertController (closeable)"), QStringLiteral("KYAlertController"), Show::Presented,
         [] {
             // This closeable alert has a message and no actions. It shares its class name with
             // the entry above and is told apart by its name.
             auto alert =
                 KYAlertController::alertControllerWithTitle(QStringLiteral("提示"), KYAlertControllerStyle::Closeable);
             alert->setMessage(QStringLiteral("宝宝的作息，每周都会更新。"));
             return alert;
         }},
        {QStringLiteral("KYActionSheet"), QStringLiteral("KYActionSheet"), Show::Presented,
         [] {
             auto sheet = KYActionSheet::actionSheetWithTitle(QStringLiteral("退出后不会删除任何数据"));
             // The handlers are empty, so choosing either action runs no code of the test's.
             sheet->addAction(QStringLiteral("退出登录"), KYActionSheet::Style::Destructive, {});
             sheet->addAction(QStringLiteral("取消"), KYActionSheet::Style::Cancel, {});
             return sheet;
         }},
        {QStringLiteral("KYCalendarPickerController"), QStringLiteral("KYCalendarPickerController"), Show::Presented,
         [] { return KYCalendarPickerController::create(); }},
        {QStringLiteral("KYPanelController"), QStringLiteral("KYPanelController"), Show::Presented,
         [] {
             auto panel = KYPanelController::panelControllerWithTitle(QStringLiteral("分享到"),
                                                                      QStringLiteral("邀请好友一起陪伴宝宝成长"));
             // Adds five share targets that all use the same icon name. The titles are UTF-8
             // literals, hence QString::fromUtf8.
             for (const char* name : {"微信好友", "朋友圈", "QQ", "QQ空间", "微博"}) {
                 panel->addAction(
                     KYPanelAction::actionWithTitle(QString::fromUtf8(name), QStringLiteral("icon_share_session"), {}));
             }
             return panel;
         }},
        {QStringLiteral("KYPhotoBrowser"), QStringLiteral("KYPhotoBrowser"), Show::Presented,
         [] {
             return KYPhotoBrowser::initWithModel(
                 KYPhotoBrowserModel::photoWithImage(colouredPicture(QSize(600, 400)), QString(), nullptr));
         }},
        {QStringLiteral("KYPhotoPickerImageHandlerController"), QStringLiteral("KYPhotoPickerImageHandlerController"),
         Show::Push,
         [] {
             // The editor is made empty and then given its picture through setImage.
             auto editor = std::make_shared<KYPhotoPickerImageHandlerController>();
             editor->setImage(colouredPicture(QSize(900, 600)));
             return editor;
         }},
        {QStringLiteral("KYPlayerController"), QStringLiteral("KYPlayerController"), Show::Push,
         [] { return std::make_shared<KYPlayerController>(QUrl()); }, false, true},
    };
}

bool waitForMediaEngine() {
    // The callback holds the flag through a shared pointer. The flag therefore stays valid if the
    // engine loads after the wait has given up and this function has returned.
    auto loaded = std::make_shared<bool>(false);
    platform::MediaModule::requestEngine(platform::noOwner, [loaded](platform::MediaEngine*) { *loaded = true; });
    // Returns false when waitUntil gives up before the callback has run.
    return waitUntil([&] { return *loaded; });
}

} // namespace testing_support
