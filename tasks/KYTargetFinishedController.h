#pragma once

#include "kit/KYPalette.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "media/KYPhotoPicker.h"
#include "media/KYUploader.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"
#include "tasks/KYEditFeelingController.h"
#include "tasks/KYTargetFinishModel.h"
#include "controls/KYCalendarPickerController.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace platform {
class Button;
class ImageView;
struct KeyboardTransition;
class Label;
class ScrollView;
class TextField;
class View;
} // namespace platform

// The form "标记完成": records a companionship task as done with a photo, a
// feeling, the day and the minutes, then continues to the finish poster on
// the same navigation stack. Opened for a planned task (its id and day) or
// for a class done without one (class and series, no day); other folders
// open it by its routes (KYRoutes::MarkTaskDone, MarkClassDone), which make
// it with one of the two makers and present it.
//
// The photo is uploaded the moment it is picked; a save made while it is
// on its way waits for it. Only the newest photo counts: an older upload
// that ends later changes nothing.
class KYTargetFinishedController : public KYViewController,
                                   public KYCalendarPickerControllerDelegate,
                                   public KYUploaderDelegate,
                                   public KYEditFeelingControllerDelegate,
                                   public KYPhotoPickerDelegate {
public:
    static inline const QString kTitle = QStringLiteral("标记完成");
    static inline const QString kSaveTitle = QStringLiteral("保存");
    static inline const QString kNoDayText = QStringLiteral("请输入陪伴日期");
    static inline const QString kNoMinutesText = QStringLiteral("请输入陪伴时长");
    static inline const QString kUploadFailedText = QStringLiteral("图片上传失败，请重试！");
    static inline const QString kLeaveQuestion = QStringLiteral("确认退出？");
    static inline const QString kStayTitle = QStringLiteral("取消");
    static inline const QString kLeaveTitle = QStringLiteral("确定");
    static inline const QString kCaption = QStringLiteral("以同框照片为证");
    static inline const QString kFeelingPlaceholder = QStringLiteral("陪伴感受");
    static inline const QString kDayLabelText = QStringLiteral("陪伴日期");
    static inline const QString kMinutesLabelText = QStringLiteral("陪伴时长");
    static inline const QString kMinutesUnit = QStringLiteral("分钟");
    static inline const QString kPhotoTargetImage = QStringLiteral("image_takePhoto_target");
    static inline const QString kPencilImage = QStringLiteral("icon_pencil_gray");
    static inline const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
    static inline const QString kTaskFinishedRecordKey = QStringLiteral("course_id");

    // Minutes of one day at most; the field takes this many digits.
    static constexpr qint64 kMaxMinutes = 1440;
    static constexpr int kMinutesDigits = 4;
    // How far back the day sheet goes from the service's now.
    static constexpr double kDayRange = 31536000;
    // The minutes field ends this far above the keyboard.
    static constexpr double kKeyboardGap = 10;
    static constexpr double kKeyboardAnimation = 0.3;

    // Look.
    static constexpr double kCardTop = 25;
    static constexpr double kCardPadding = 7;
    static constexpr double kCaptionHeight = 43;
    static constexpr quint32 kBorderColor = KYPalette::kDarkRule;
    static constexpr quint32 kCardBackground = KYPalette::kPageBackground;
    static constexpr double kCardRadius = 10;
    static constexpr double kCaptionFontSize = 16;
    static constexpr quint32 kGreyText = KYPalette::kSecondaryText;
    static constexpr double kRowInset = 15;
    static constexpr double kFeelingRowGap = 20;
    static constexpr double kFeelingRowHeight = 40;
    static constexpr double kLabelFontSize = 15;
    static constexpr double kFieldFontSize = 14;
    static constexpr double kLabelToControl = 43;
    static constexpr double kDayButtonWidth = 150;
    static constexpr double kMinutesFieldWidth = 110;
    static constexpr double kControlHeight = 30;
    static constexpr double kBottomMargin = 70;

    // A planned task, on the day it was planned for.
    static std::shared_ptr<KYTargetFinishedController> initWithTaskID(quint64 taskID, platform::Date date);
    // A class done from its page, outside any plan; the day is picked in the form.
    static std::shared_ptr<KYTargetFinishedController> initWithCourseID(quint64 courseID, quint64 suiteID);

    KYTargetFinishedController();
    ~KYTargetFinishedController() override;

    // Wraps the form in a navigation stack of its own and presents it,
    // animated, from the root screen of the key window.
    void present();

    quint64 taskID() const { return taskID_; }
    quint64 courseID() const { return courseID_; }
    quint64 suiteID() const { return suiteID_; }
    const std::optional<platform::Date>& date() const { return date_; }
    // Also titles the day button.
    void setDate(std::optional<platform::Date> date);
    // The key of the newest photo's upload once it succeeded; empty before,
    // and again after a failed one.
    const QString& imageUUID() const { return imageUUID_; }
    bool isUploading() const { return uploadIng_; }
    // A save was tapped while the photo was on its way: what it checked
    // goes out once the photo's key is in.
    bool isWaitingToSubmit() const { return submitIng_.has_value(); }

    const std::shared_ptr<platform::ScrollView>& backScrollView();
    const std::shared_ptr<platform::View>& imageView();
    const std::shared_ptr<platform::ImageView>& pictureView();
    const std::shared_ptr<platform::View>& textView();
    const std::shared_ptr<platform::TextField>& textField();
    const std::shared_ptr<platform::Label>& accompanyDate();
    const std::shared_ptr<platform::Label>& accompanyTime();
    const std::shared_ptr<platform::Button>& dateButton();
    const std::shared_ptr<platform::TextField>& timeField();
    const std::shared_ptr<platform::Label>& minLabel();
    const std::shared_ptr<KYUploader>& uploader();

    // Actions.
    void back();
    void submit();
    void chooseAccompanyDate();
    void choosePicture();
    void jumpToEditFeeling();
    void closeKeyboard();
    void queryAccompanyTime();
    void showAlertController();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // KYCalendarPickerControllerDelegate:
    void valueChanged(KYCalendarPickerController& sheet, const KYCalendarPickerValue& value) override;
    void cancelButtonDidClick(KYCalendarPickerController& sheet, platform::Button& button) override;
    // KYEditFeelingControllerDelegate:
    void KYEditFeelingControllerCompleteEdit(const QString& text) override;
    // KYPhotoPickerDelegate:
    void KYPhotoPickerDidClipImage(KYPhotoPicker& picker, const platform::Image& image) override;
    // KYUploaderDelegate:
    void uploadWillStart(KYUploader& uploader, const KYUploaderFile& file) override;
    void uploadDidSuccess(KYUploader& uploader, const KYUploaderFile& file) override;
    void uploadDidError(KYUploader& uploader, const KYUploaderFile& file, const KYUploaderError& error) override;

private:
    void layoutForm();
    // The minutes the field holds, when they are a whole number of a day's
    // minutes at most and above 0.
    std::optional<quint64> minutes() const;
    void setSaveEnabled(bool enabled);
    void dismissFlow();
    void keyboardWillShow(const platform::KeyboardTransition& transition);
    void keyboardWillHide();
    void moveForm(double y);
    // What a tap on "保存" checked: the save sends these, whenever it goes.
    struct CheckedSave {
        platform::Date day;
        quint64 minutes = 0;
        QString feeling;
    };
    void didSave(const CheckedSave& save, const KYTargetFinishModel::Pointer& model);
    // Sends the save, or holds it under the overlay while the photo is on
    // its way.
    void sendSave(const CheckedSave& save);

    quint64 taskID_ = 0;
    quint64 courseID_ = 0;
    quint64 suiteID_ = 0;
    QString imageUUID_;
    std::shared_ptr<platform::ScrollView> backScrollView_;
    std::shared_ptr<platform::View> imageView_;
    std::shared_ptr<platform::ImageView> pictureView_;
    std::shared_ptr<platform::View> textView_;
    std::shared_ptr<platform::View> feelingRule_;
    std::shared_ptr<platform::Button> feelingCover_;
    // How far the form is raised over the keyboard: 0 or less.
    double formTop_ = 0;
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::Label> accompanyDate_;
    std::shared_ptr<platform::Label> accompanyTime_;
    std::shared_ptr<platform::Button> dateButton_;
    std::shared_ptr<platform::TextField> timeField_;
    std::shared_ptr<platform::Label> minLabel_;
    std::optional<platform::Date> date_;
    std::shared_ptr<KYUploader> uploader_;
    bool uploadIng_ = false;
    // The save waiting for the photo's upload to end, if one is.
    std::optional<CheckedSave> submitIng_;
    // The uploader's id of the newest photo's upload.
    QString photoTaskID_;
    KYScreenRequest proposal_{*this};
    KYScreenRequest save_{*this, KYScreenRequest::Overlay::Screen};
};
