/*
 * Declares the baby editor: getters that build widgets on demand, click handlers that keep stage,
 * gender and day in step, the picker delegate hooks and the save. The state lives in babyStatus_,
 * babyGender_ and date_, and a stage switch resets the last two together.
 */
#pragma once

#include "kit/KYBabyStatus.h"
#include "kit/KYGender.h"
#include "kit/KYPalette.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "controls/KYCalendarPickerController.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"

#include <QRectF>

#include <memory>
#include <optional>

class KYButton;

namespace platform {
class Label;
}

// The baby editor: the stage ("备孕", "待产", "有宝宝"), for a born child its
// gender, and the due date or birthday, saved together. Switching the
// stage starts its gender and day afresh.
class KYBabyInfoController : public KYViewController, public KYCalendarPickerControllerDelegate {
public:
    static inline const QString kTitle = QStringLiteral("宝宝信息");
    static inline const QString kSaveTitle = QStringLiteral("保存");
    static inline const QString kStageLabel = QStringLiteral("宝宝情况");
    static inline const QString kGenderLabel = QStringLiteral("宝宝性别");
    static inline const QString kDueDateLabel = QStringLiteral("预产期");
    static inline const QString kBirthdayLabel = QStringLiteral("宝宝生日");
    static inline const QString kPreparingTitle = QStringLiteral("备孕");
    static inline const QString kExpectantTitle = QStringLiteral("待产");
    static inline const QString kHasChildrenTitle = QStringLiteral("有宝宝");
    static inline const QString kBoyTitle = QStringLiteral("男宝");
    static inline const QString kGirlTitle = QStringLiteral("女宝");
    static inline const QString kSetDueDate = QStringLiteral("请设置预产期");
    static inline const QString kSetBirthday = QStringLiteral("请设置宝宝生日");
    static inline const QString kChooseGender = QStringLiteral("请选择宝宝性别");
    static inline const QString kSavedNotice = QStringLiteral("已保存");
    // How long the saved notice stays before the screen is popped.
    static constexpr double kSavedNoticeSeconds = 2.0;
    // The pattern showDate uses for the date button's title.
    static inline const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

    // Frames, in points from the view's top left.
    static constexpr double kLabelFontSize = 15;
    static constexpr quint32 kLabelColor = KYPalette::kBodyText;
    // Labels are 15 high and placed so their centre meets their row's 30-high buttons: 32.5 + 7.5
    // = 25 + 15 = 40.
    static constexpr QRectF kStageLabelFrame{15, 32.5, 65, 15};
    // Stage buttons are 60 wide with 15 between them: 100, 175, 250.
    static constexpr QRectF kPreparingFrame{100, 25, 60, 30};
    static constexpr QRectF kExpectantFrame{175, 25, 60, 30};
    static constexpr QRectF kHasChildrenFrame{250, 25, 60, 30};
    static constexpr QRectF kGenderLabelFrame{15, 87.5, 65, 15};
    // The gender pair sits 20 apart: 100 + 60 + 20 = 180.
    static constexpr QRectF kBoyFrame{100, 80, 60, 30};
    static constexpr QRectF kGirlFrame{180, 80, 60, 30};
    // The due-date row shares the gender row's y because an expected baby has no gender row; a
    // born child's birthday row moves down to the third row at y 135.
    static constexpr QRectF kDueDateLabelFrame{15, 87.5, 65, 15};
    static constexpr QRectF kDueDateButtonFrame{100, 80, 140, 30};
    static constexpr QRectF kBirthdayLabelFrame{15, 142.5, 65, 15};
    static constexpr QRectF kBirthdayButtonFrame{100, 135, 140, 30};

    KYBabyInfoController();
    ~KYBabyInfoController() override;
    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    // babyGender_ is Unknown until a gender is chosen and date_ empty until a day is; each stage
    // switch resets both.
    KYBabyStatus babyStatus() const { return babyStatus_; }
    KYGender babyGender() const { return babyGender_; }
    const std::optional<platform::Date>& date() const { return date_; }
    // True while the save request is under way.
    bool isSaving() const { return save_.isRunning(); }

    // Each getter builds its widget on first call and returns that same widget afterwards.
    const std::shared_ptr<KYButton>& preparePregnancyButton();
    const std::shared_ptr<KYButton>& expectantButton();
    const std::shared_ptr<KYButton>& babyButton();
    const std::shared_ptr<KYButton>& boyButton();
    const std::shared_ptr<KYButton>& girlButton();
    const std::shared_ptr<KYButton>& birthdayButton();
    const std::shared_ptr<platform::Label>& babygenderLabel();
    const std::shared_ptr<platform::Label>& babyBirthLabel();

    // Called from viewDidLoad after the save item is set; it ends by running initDefault.
    void configUI();
    void initDefault();
    void clickBabyInfoButton(KYButton& button);
    void clickBabyGenderButton(KYButton& button);
    void handleBabyInfoOtherInfomation();
    void clickBirthdayButton();
    void updateBabyInfo();

    // ViewController:
    void viewDidLoad() override;
    // KYCalendarPickerControllerDelegate:
    void valueChanged(KYCalendarPickerController& sheet, const KYCalendarPickerValue& value) override;
    void cancelButtonDidClick(KYCalendarPickerController& sheet, platform::Button& button) override;

private:
    std::shared_ptr<KYButton> makeButton(const QString& title, const QRectF& frame);
    std::shared_ptr<platform::Label> makeLabel(const QString& text, const QRectF& frame);
    static void setChosen(KYButton& button, bool chosen);
    void showDate(const platform::Date& day);

    KYBabyStatus babyStatus_ = KYBabyStatusPreparing;
    KYGender babyGender_ = KYGenderUnknown;
    std::optional<platform::Date> date_;
    // The chosen stage button, held weakly since the members below own the buttons.
    std::weak_ptr<KYButton> babyInfoButton_;
    std::shared_ptr<platform::Label> babyInfoLabel_;
    std::shared_ptr<platform::Label> babygenderLabel_;
    std::shared_ptr<platform::Label> babyBirthLabel_;
    std::shared_ptr<KYButton> preparePregnancyButton_;
    std::shared_ptr<KYButton> expectantButton_;
    std::shared_ptr<KYButton> babyButton_;
    std::shared_ptr<KYButton> boyButton_;
    std::shared_ptr<KYButton> girlButton_;
    std::shared_ptr<KYButton> birthdayButton_;
    // Runs the save; isSaving reads it.
    KYScreenRequest save_{*this, KYScreenRequest::Overlay::Screen};
};
