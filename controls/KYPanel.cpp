/*
 * Gathers share models and extra actions on a shared panel, then turns them into one
 * KYPanelController bottom sheet when a screen is passed to presentController. Each platform item
 * comes from the first collected model for that platform and is skipped when that platform's app
 * is not installed. Its action captures the model and the screen to share from. The panel is the
 * sheet's delegate, so every closing of the sheet clears what was collected and the sheet's
 * actions.
 */
#include "controls/KYPanel.h"

#include "kit/KYShare.h"
#include "kit/KYOutcome.h"

#include "platform/toolkit/navigation/ViewController.h"

#include <algorithm>

const std::vector<KYPanel::Item>& KYPanel::items() {
    using namespace KYSharePlatforms;
    // The order of this list is the order of the sheet's items.
    static const std::vector<Item> items = {
        {WechatSession, QStringLiteral("微信好友"), QStringLiteral("icon_share_session")},
        {WechatTimeline, QStringLiteral("朋友圈"), QStringLiteral("icon_share_timeline")},
        {QQ, QStringLiteral("QQ"), QStringLiteral("icon_share_qq")},
        {QZone, QStringLiteral("QQ空间"), QStringLiteral("icon_share_qzone")},
    };
    return items;
}

std::shared_ptr<KYPanel> KYPanel::sharedInstance() {
    // A function-local static is made once, also against concurrent first
    // calls.
    static const std::shared_ptr<KYPanel> panel = std::make_shared<KYPanel>();
    return panel;
}

const std::shared_ptr<KYPanelController>& KYPanel::panelController() {
    if (!panelController_) {
        panelController_ = KYPanelController::panelControllerWithTitle(QString(), QString());
        // weak_from_this is empty unless this panel is owned by a shared_ptr, as sharedInstance's
        // panel is; otherwise the sheet has no delegate and its closings clear nothing here. The
        // weak link keeps the sheet from holding the panel alive.
        panelController_->setDelegate(weak_from_this());
    }
    return panelController_;
}

void KYPanel::shareAllWithModel(const KYShareModel& model) {
    // Clearing first drops models added earlier by shareWithModel. Only the title, content, image,
    // url and completion are carried into each copy.
    shareModels_.clear();
    for (KYSharePlatform platform : KYShareModel::supportedPlatforms()) {
        auto copy = std::make_shared<KYShareModel>();
        copy->setPlatform(platform);
        copy->setTitle(model.title());
        copy->setContent(model.content());
        copy->setImage(model.image());
        copy->setUrl(model.url());
        copy->setCompletion(model.completion());
        shareModels_.push_back(std::move(copy));
    }
}

void KYPanel::shareWithModel(const std::shared_ptr<KYShareModel>& model) {
    if (model) {
        // A null model is ignored. A second model for the same platform is kept, but
        // presentController only ever uses the first.
        shareModels_.push_back(model);
    }
}

void KYPanel::addItemWithName(const QString& name, const QString& iconName, KYPanelAction::Handler handler) {
    actions_.push_back(KYPanelAction::actionWithTitle(name, iconName, std::move(handler)));
}

void KYPanel::presentController(const std::shared_ptr<platform::ViewController>& controller) {
    presentController(controller, kTitle, QString());
}

void KYPanel::presentController(const std::shared_ptr<platform::ViewController>& controller, const QString& title,
                                const QString& subtitle) {
    // What was collected belongs to this presentation alone, whatever
    // becomes of it: a later one never sees these models.
    const auto models = std::exchange(shareModels_, {});
    const auto extras = std::exchange(actions_, {});
    const auto& sheet = panelController();
    // Checking the presenting link and both transition flags covers a sheet that is shown, still
    // coming in or still going out.
    if (!controller || sheet->presentingViewController() || sheet->isBeingPresented() || sheet->isBeingDismissed()) {
        return; // the sheet is up (or on its way): it keeps its own items
    }
    // Starts from an empty grid so that items from an earlier build are not repeated.
    sheet->removeAllActions();
    for (const Item& item : items()) {
        const auto found = std::find_if(models.begin(), models.end(),
                                        [&](const auto& model) { return model && model->platform() == item.platform; });
        // Example: models for WeChat chat and QQ with only QQ installed, plus one extra item, give
        // a sheet of two items: QQ, then the extra.
        if (found == models.end() || !KYShare::isPlatformInstalled(item.platform)) {
            continue;
        }
        sheet->addAction(
            KYPanelAction::actionWithTitle(item.title, item.iconName, [model = *found, controller](KYPanelAction&) {
                KYShare::shareWithData(model, controller);
            }));
    }
    for (const auto& extra : extras) {
        sheet->addAction(extra);
    }
    if (sheet->actions().empty()) {
        // With no items the sheet is not presented; the toast is shown over the screen instead.
        KYOutcome::toast(kNothingToShare).show(*controller);
        return;
    }
    sheet->setTitle(title);
    sheet->setSubtitle(subtitle);
    controller->presentViewController(sheet, true);
    // If the presentation did not start, neither the presenting link nor the presenting flag is
    // set.
    if (!sheet->presentingViewController() && !sheet->isBeingPresented()) {
        sheet->removeAllActions(); // refused: the items must not keep the screen
    }
}

void KYPanel::KYPanelControllerDismiss(KYPanelController& sheet) {
    // Runs after each closing of the sheet. It drops the models and actions collected while the
    // sheet was up, and removing the sheet's actions releases the screens and models their
    // handlers captured.
    shareModels_.clear();
    actions_.clear();
    sheet.removeAllActions();
}
