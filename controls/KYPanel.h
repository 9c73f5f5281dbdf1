#pragma once

#include "controls/KYPanelController.h"

#include "kit/KYShareModel.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {
class ViewController;
}

// The app's one share sheet: a bottom sheet titled "分享到" with one item
// per share platform that has a model and whose app is installed, in the
// order WeChat chat, WeChat moments, QQ, QZone. A tap on an item shares
// that platform's model once the sheet has gone.
//
//   KYPanel::sharedInstance()->shareAllWithModel(model);
//   KYPanel::sharedInstance()->presentController(screen);
//
// The models collected are those of the next presentation only: it takes
// them all when it starts, and a dismissal drops whatever was collected.
class KYPanel : public KYPanelControllerDelegate, public std::enable_shared_from_this<KYPanel> {
public:
    static inline const QString kTitle = QStringLiteral("分享到");
    static inline const QString kNothingToShare = QStringLiteral("不存在分享平台");

    // One item of the sheet per platform.
    struct Item {
        KYSharePlatform platform;
        QString title;
        QString iconName;
    };
    static const std::vector<Item>& items();

    // Made on first use, lives until exit.
    static std::shared_ptr<KYPanel> sharedInstance();
    KYPanel() = default;

    const std::vector<std::shared_ptr<KYShareModel>>& shareModels() const { return shareModels_; }
    const std::vector<std::shared_ptr<KYPanelAction>>& actions() const { return actions_; }
    // The sheet, made on first use with no title and this as its delegate.
    const std::shared_ptr<KYPanelController>& panelController();

    // Replaces the models with one copy of `model` per supported platform
    // (through the setters, so the defaults and the address marker apply).
    void shareAllWithModel(const KYShareModel& model);
    // Adds the model as it is; the first model of a platform wins.
    void shareWithModel(const std::shared_ptr<KYShareModel>& model);
    // An extra item after the platforms' items.
    void addItemWithName(const QString& name, const QString& iconName, KYPanelAction::Handler handler);

    // Builds the sheet from what was collected and presents it over
    // `controller`, or shows "不存在分享平台" there when it would be empty.
    // Nothing happens while the sheet is already up.
    void presentController(const std::shared_ptr<platform::ViewController>& controller);
    void presentController(const std::shared_ptr<platform::ViewController>& controller, const QString& title,
                           const QString& subtitle);

    // KYPanelControllerDelegate:
    void KYPanelControllerDismiss(KYPanelController& sheet) override;

private:
    std::vector<std::shared_ptr<KYShareModel>> shareModels_;
    std::vector<std::shared_ptr<KYPanelAction>> actions_;
    std::shared_ptr<KYPanelController> panelController_;
};
