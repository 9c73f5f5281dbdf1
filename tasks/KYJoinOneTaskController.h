#pragma once

#include "courses/KYClassInfoModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "controls/KYCalendarPickerController.h"

#include "platform/foundation/Date.h"

#include <QRectF>

#include <memory>
#include <optional>

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Label;
} // namespace platform

class KYJoinInviteBox;

// Adding one class to the plan: the user picks the day and taps the avatar
// of the parent who is to do it; "加入" sends one join item. The class's
// recommended parent is marked under the avatars. Choosing the other parent
// without a linked spouse shows the invite box and keeps "加入" disabled.
// Shown modally in a navigation stack of its own (present()).
class KYJoinOneTaskController : public KYViewController, public KYCalendarPickerControllerDelegate {
public:
    explicit KYJoinOneTaskController(std::shared_ptr<KYClassInfoModel> model);
    ~KYJoinOneTaskController() override;

    void present();

    // Where everything goes on a screen `width` wide: a pure calculation.
    struct Layout {
        QRectF taskLabel;
        QRectF taskButton;
        QRectF allotLabel;
        QRectF myImage;
        QRectF spouseImage;
        QRectF mumLabel;
        QRectF dadLabel;
        QRectF inviteView;
    };
    static Layout layoutFor(double width);

    const std::shared_ptr<KYClassInfoModel>& model() const { return model_; }
    const std::optional<platform::Date>& date() const { return date_; }
    quint64 assignedTo() const { return assignedTo_; }
    const std::shared_ptr<platform::Button>& taskButton() const { return taskButton_; }
    const std::shared_ptr<platform::ImageView>& myImageView() const { return myImageView_; }
    const std::shared_ptr<platform::ImageView>& spouseImageView() const { return spouseImageView_; }
    // Null until a parent was first chosen.
    const std::shared_ptr<platform::ImageView>& checkImageView() const { return checkImageView_; }
    const std::shared_ptr<platform::Label>& mumLabel() const { return mumLabel_; }
    const std::shared_ptr<platform::Label>& dadLabel() const { return dadLabel_; }
    const std::shared_ptr<KYJoinInviteBox>& inviteView() const { return inviteView_; }
    const std::shared_ptr<platform::BarButtonItem>& joinItem() const { return joinItem_; }

    // Actions.
    void back();
    void clickTaskButton();
    // A tap on an avatar.
    void selectedItem(platform::ImageView& avatar);
    void handleJoinButton();
    void clickJoinTask();
    void inviteClick();

    // ViewController:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // KYCalendarPickerControllerDelegate:
    void valueChanged(KYCalendarPickerController& sheet, const KYCalendarPickerValue& value) override;
    void cancelButtonDidClick(KYCalendarPickerController& sheet, platform::Button& button) override;

private:
    std::shared_ptr<platform::ImageView> makeAvatar();
    std::shared_ptr<platform::Label> makeCaption(const QString& text);
    void setDate(platform::Date day);

    std::shared_ptr<KYClassInfoModel> model_;
    std::shared_ptr<platform::Label> taskLabel_;
    std::shared_ptr<platform::Button> taskButton_;
    std::shared_ptr<platform::Label> allotLabel_;
    std::shared_ptr<platform::ImageView> myImageView_;
    std::shared_ptr<platform::ImageView> spouseImageView_;
    std::shared_ptr<platform::ImageView> checkImageView_;
    std::shared_ptr<platform::Label> mumLabel_;
    std::shared_ptr<platform::Label> dadLabel_;
    std::shared_ptr<KYJoinInviteBox> inviteView_;
    std::optional<platform::Date> date_;
    quint64 assignedTo_ = 0;
    std::shared_ptr<platform::BarButtonItem> joinItem_;
    // One join at a time; leaving the screen ends it.
    KYScreenRequest join_{*this, KYScreenRequest::Overlay::Screen};
};
