#pragma once

#include "kit/KYBackBarButtonProtocol.h"
#include "kit/KYPalette.h"
#include "kit/KYViewController.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Image.h"
#include "tasks/KYTargetFinishModel.h"

#include <QRectF>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
} // namespace platform
class KYTraceLabel;

// The finish poster: this week's minutes and completion rate over a poster
// of the task's photo (the equivalent everyday minutes, the day, the
// user's avatar, the plan and a QR code of its address), shared as a
// picture to the social apps that are installed. Leaving it closes the
// whole mark-done flow.
class KYEditFinishedController : public KYViewController, public KYBackBarButtonProtocol {
public:
    static inline const QString kTitle = QStringLiteral("标记完成");
    static inline const QString kHeadlineFormat = QStringLiteral("本周高效陪伴累计时长%1分钟\n亲子任务完成率%2%");
    static inline const QString kDetailText = QStringLiteral("本次陪伴海报已生成，请分享");
    static inline const QString kBoxText = QStringLiteral("已完成亲子陪伴任务\n相当于平时陪娃");
    static inline const QString kMinutesUnit = QStringLiteral("分钟");
    static inline const QString kPlanFormat = QStringLiteral("本次计划：%1");
    static inline const QString kHintText = QStringLiteral("扫描二维码，和我一起做亲子任务");
    static inline const QString kShareEvent = QStringLiteral("COURSEFINISH_SHARE_SUCCESS");
    static inline const QString kPhotoPlaceholder = QStringLiteral("image_placeholder");
    static inline const QString kNoPhotoImage = QStringLiteral("image_finish_bg");
    static inline const QString kLogoImage = QStringLiteral("icon_finish_logo");
    static inline const QString kAvatarPlaceholder = QStringLiteral("image_user_avatar");
    // A share button's tag is its platform code plus this.
    static constexpr int kShareTagBase = 100;

    // Look.
    static constexpr double kHeadlineHeight = 140;
    static constexpr double kHeadlineFontSize = 16;
    static constexpr quint32 kHeadlineColor = KYPalette::kBodyText;
    static constexpr double kDetailWidth = 190;
    static constexpr double kDetailHeight = 19;
    static constexpr double kDetailFontSize = 14;
    static constexpr quint32 kDetailColor = KYPalette::kSecondaryText;
    static constexpr quint32 kRuleColor = KYPalette::kRule;
    static constexpr double kRuleInset = 15;
    static constexpr double kShareRowHeight = 94;
    static constexpr double kEmptyShareRowHeight = 10;
    static constexpr double kShareButtonWidth = 45;
    static constexpr double kShareButtonHeight = 65;
    static constexpr double kShareButtonTop = 18;
    static constexpr double kShareButtonGap = 30;
    static constexpr double kShareTitleFontSize = 12;
    static constexpr double kShareTitleTop = 50;
    static constexpr double kShareTitleOverhang = 15;
    static constexpr double kPosterInset = 15;
    static constexpr double kFooterHeight = 85;
    static constexpr double kBottomMargin = 70;
    static constexpr double kBoxWidth = 160;
    static constexpr double kBoxHeight = 100;
    static constexpr quint32 kBoxShade = 0x000000;
    static constexpr double kBoxAlpha = 0.5;
    static constexpr double kMinutesFontSize = 46;
    static constexpr double kMinutesLineHeight = 56;
    static constexpr double kSmallFontSize = 12;
    static constexpr double kBoxTextFontSize = 13;
    static constexpr double kLogoRightInset = 28;
    static constexpr quint32 kAvatarBackground = KYPalette::kPageBackground;
    static constexpr double kAvatarSide = 45;
    static constexpr double kQRCodeSide = 50;
    static constexpr double kPlanFontSize = 14;
    static constexpr double kHintFontSize = 10;
    static constexpr double kTextToQRCode = 13;
    // What the poster's first frames make on the interface thread, with room
    // to spare.
    static constexpr std::size_t kFirstFramesMemory = 3 << 20;

    // What the poster's code holds when the answer gave no class address a
    // code can hold: the app's own web address, on the service's host.
    static QString ownAddress();
    // Decodes the poster's shipped pictures (its back arrow too) in the
    // background, paints the texts of a sample poster in short turns, then
    // readies the memory of its first frames, for a screen that will push
    // the poster soon (the mark-done form): the push then finds them made.
    static void prepare();

    // One offered share: picture, title, platform code.
    struct ShareEntry {
        QString image;
        QString title;
        qint64 platform = 0;
    };
    // The platforms offered, in order, from what is installed now.
    static std::vector<ShareEntry> shareEntries();
    // Where the n share buttons go in a row `width` wide: centred, 30 apart.
    static std::vector<QRectF> shareButtonFrames(double width, int count);

    explicit KYEditFinishedController(KYTargetFinishModel::Pointer model);
    static std::shared_ptr<KYEditFinishedController> initWithModel(KYTargetFinishModel::Pointer model) {
        return std::make_shared<KYEditFinishedController>(std::move(model));
    }
    ~KYEditFinishedController() override;

    const KYTargetFinishModel::Pointer& model() const { return model_; }
    const std::shared_ptr<platform::ScrollView>& backScroll();
    const std::shared_ptr<platform::Label>& titleLabel();
    const std::shared_ptr<platform::Label>& detailLabel();
    const std::shared_ptr<platform::View>& leftLine();
    const std::shared_ptr<platform::View>& rightLine();
    const std::shared_ptr<platform::View>& shareView();
    const std::shared_ptr<platform::View>& photoView();
    const std::shared_ptr<platform::ImageView>& picture();
    const std::shared_ptr<platform::View>& shadowView();
    const std::shared_ptr<KYTraceLabel>& timeLabel();
    const std::shared_ptr<platform::View>& footView();
    // The snapshot of the poster that a share sends: taken once the view is
    // loaded (and again when the photo is in), with its picture's memory
    // made in the background, so null for a moment after.
    const platform::Image& shareImage() const { return shareImage_; }

    void back();
    void share(platform::Button& button);

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    // KYBackBarButtonProtocol:
    bool clickBackBarButton() override;

private:
    // Paints labels[next] in a turn of its own, then the next ones.
    static void paintInTurns(std::vector<std::shared_ptr<platform::Label>> labels, size_t next);
    void takeSnapshot();
    // The class's code, else one of ownAddress(): the hint under it always
    // asks to scan something.
    platform::Image qrCode() const;
    // The screen's width, which everything spans or is centred in.
    double width();
    // Every frame that follows from the width; the rest are set as the
    // parts are made.
    void layoutPoster();

    KYTargetFinishModel::Pointer model_;
    std::shared_ptr<platform::ScrollView> backScroll_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> detailLabel_;
    std::shared_ptr<platform::View> leftLine_;
    std::shared_ptr<platform::View> rightLine_;
    std::shared_ptr<platform::View> shareView_;
    std::shared_ptr<platform::View> photoView_;
    std::shared_ptr<platform::ImageView> picture_;
    std::shared_ptr<platform::View> shadowView_;
    std::shared_ptr<KYTraceLabel> timeLabel_;
    std::shared_ptr<platform::View> footView_;
    std::shared_ptr<platform::ImageView> logo_;
    std::shared_ptr<platform::ImageView> qrCodeView_;
    std::shared_ptr<platform::Label> planLabel_;
    std::shared_ptr<platform::Label> hintLabel_;
    platform::Image shareImage_;
    // The background pictures asked for, and the one shareImage_ is.
    quint64 snapshotsAsked_ = 0;
    quint64 snapshotTaken_ = 0;
};
