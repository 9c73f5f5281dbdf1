#pragma once

#include "kit/KYBabyStatus.h"
#include "kit/KYGender.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {
class Button;
class Label;
} // namespace platform

class KYBabyIdentityView;

// Hears the baby-stage view: a stage chosen, the date button, the finish
// button.
class KYBabyIdentityViewDelegate {
public:
    virtual ~KYBabyIdentityViewDelegate() = default;
    virtual void KYBabyIdentityViewSwitchBabyType(KYBabyIdentityView& view, qint64 babyType) = 0;
    virtual void KYBabyIdentityViewDateSettingButtonDidClick(KYBabyIdentityView& view, platform::Button& button,
                                                             qint64 babyType) = 0;
    virtual void KYBabyIdentityViewFinishButtonDidClick(KYBabyIdentityView& view, platform::Button& button,
                                                        qint64 babyType, qint64 babyGender, const QString& date) = 0;
};

// The baby-stage question: three stage pictures (the chosen one ringed in
// the accent colour and ticked), the baby's gender for a born child, the
// button that opens the day picker for a due date or birthday, and the
// finish button, which waits for a day unless the family is only trying
// for a baby. Vertical gaps scale with the screen's height.
class KYBabyIdentityView : public platform::View {
public:
    enum Tag {
        kPreparingTag = 1,
        kExpectantTag = 2,
        kHasChildrenTag = 3,
        kCheckMarkTag = 4,
        kBoyTag = 5,
        kGirlTag = 6,
        kDateTag = 7,
        kFinishTag = 8,
    };

    static constexpr double kDesignHeight = 667;
    static constexpr double kTitleTop = 30;
    static constexpr double kTitleWidth = 200;
    static constexpr double kTitleHeight = 18;
    static constexpr double kTitleFontSize = 18;
    static constexpr double kSubtitleGap = 10;
    static constexpr double kSubtitleHeight = 12;
    static constexpr double kSubtitleFontSize = 12;
    static constexpr double kStagesGap = 55;
    static constexpr double kStageWidth = 70;
    static constexpr double kStageHeight = 100;
    static constexpr double kStageSpacing = 30;
    static constexpr double kStageFontSize = 15;
    // The round picture at the top of a stage button; the tick sits in its
    // lower right corner and the title centred below it.
    static constexpr double kPictureSize = 70;
    static constexpr double kPictureBorderWidth = 0.5;
    static constexpr double kPictureCornerRadius = 35;
    static constexpr double kStageTitleGap = 6;
    static constexpr double kStageTitleHeight = 18;
    static constexpr double kGendersGap = 45;
    static constexpr double kGenderWidth = 80;
    static constexpr double kGenderHeight = 15;
    static constexpr double kGenderSpacing = 80;
    static constexpr double kGenderFontSize = 15;
    static constexpr double kGenderTitleInset = 15;
    static constexpr double kDateGap = 35;
    static constexpr double kDateWidth = 210;
    static constexpr double kDateHeight = 40;
    static constexpr double kDateBorderWidth = 0.5;
    static constexpr double kDateCornerRadius = 4;
    static constexpr double kDateFontSize = 15;
    static constexpr double kFinishGap = 60;
    static constexpr double kFinishWidth = 240;
    static constexpr double kFinishHeight = 40;

    static inline const QString kTitle = QStringLiteral("设置宝宝信息");
    static inline const QString kSubtitle = QStringLiteral("推荐定制化陪伴计划");
    static inline const QString kPreparingTitle = QStringLiteral("备孕");
    static inline const QString kExpectantTitle = QStringLiteral("孕期中");
    static inline const QString kHasChildrenTitle = QStringLiteral("已有宝宝");
    static inline const QString kBoyTitle = QStringLiteral("小王子");
    static inline const QString kGirlTitle = QStringLiteral("小公主");
    static inline const QString kDueDatePrompt = QStringLiteral("请设置预产期");
    static inline const QString kBirthdayPrompt = QStringLiteral("请设置宝宝生日");
    static inline const QString kFinishTitle = QStringLiteral("开启你的亲子时光");
    static inline const QString kPreparingImageName = QStringLiteral("image_baby_pre");
    static inline const QString kExpectantImageName = QStringLiteral("image_baby_pregnant");
    static inline const QString kHasChildrenImageName = QStringLiteral("image_baby_born");
    static inline const QString kCheckImageName = QStringLiteral("icon_checkbox_checked");
    static inline const QString kRadioImageName = QStringLiteral("icon_radio_uncheck");
    static inline const QString kRadioCheckedImageName = QStringLiteral("icon_radio_checked");

    explicit KYBabyIdentityView(const QRectF& frame = QRectF());
    ~KYBabyIdentityView() override;

    std::shared_ptr<KYBabyIdentityViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYBabyIdentityViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // The chosen KYBabyStatus; Preparing (0) before any is chosen.
    qint64 babyType() const { return babyType_; }
    // The KYGender whose button shows selected; the boy at first.
    qint64 babyGender() const { return babyGender_; }
    // The chosen day, "yyyy-MM-dd"; empty for none (and always while the
    // stage is Preparing).
    const QString& date() const { return date_; }

    // Shows the day (or the prompt of the stage when empty) and enables the
    // finish button when the stage can be finished with it.
    void updateDate(const QString& date);

    void buttonTouchDown(platform::Button& button);
    void selectRole(platform::Button& button);
    void selectBabyGender(platform::Button& button);
    void setBabyDate(platform::Button& button);
    void doNext(platform::Button& button);

    // View:
    void layoutSubviews() override;

private:
    void inintView();
    std::shared_ptr<platform::Button> stageButton(const QString& title, const QString& imageName, int tag);
    std::shared_ptr<platform::Button> genderButton(const QString& title, int tag);
    std::shared_ptr<platform::Button> buttonWithTag(int tag);

    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> subtitle_;
    std::weak_ptr<KYBabyIdentityViewDelegate> delegate_;
    qint64 babyType_ = KYBabyStatusPreparing;
    qint64 babyGender_ = KYGenderMale;
    QString date_;
};
