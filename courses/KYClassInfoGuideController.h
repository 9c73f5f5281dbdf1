#pragma once

#include "courses/KYClassContentPlayers.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYClassSectionController.h"
#include "courses/KYStructureView.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "media/KYPhotoBrowser.h"
#include "controls/KYMaskView.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Image.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace platform {
class Button;
}

// The guide page of a series: a title row whose button carries the guide's
// title and opens the series' catalogue, the guide's content (text, links,
// pictures, voice and video) and a share button. The bar is white without
// its hairline while it shows. One voice and one video play at a time;
// leaving stops the voice and pauses the videos. The first guide page ever
// loaded points at the catalogue button with an overlay. A load that fails
// closes the page.
class KYClassInfoGuideController : public KYTableViewController,
                                   public KYClassSectionControllerDelegate,
                                   public KYStructureViewDelegate,
                                   public KYMaskViewDelegate,
                                   public KYPhotoBrowserDelegate {
public:
    static inline const QString kShareTitle = QStringLiteral("分享");
    static constexpr int kSectionButtonTag = 101;

    KYClassInfoGuideController(qint64 classID, qint64 seriesID);
    ~KYClassInfoGuideController() override;

    // Routing: the guide class id under "id" and the series id under
    // "sid"; no screen without both.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params) {
        using NSDictionaryKYSafeObjectForKey::safeObjectForKey;
        const qint64 classID = safeObjectForKey(params, QStringLiteral("id")).intValue();
        const qint64 seriesID = safeObjectForKey(params, QStringLiteral("sid")).intValue();
        if (classID == 0 || seriesID == 0) {
            return nullptr;
        }
        return std::make_shared<KYClassInfoGuideController>(classID, seriesID);
    }

    qint64 classID() const { return classID_; }
    qint64 seriesID() const { return seriesID_; }
    const std::shared_ptr<KYClassInfoGuideModel>& model() const { return model_; }
    bool loading() const { return request_.isRunning(); }

    // Built from the first loaded model and kept.
    const std::shared_ptr<platform::View>& headView();
    const std::shared_ptr<platform::View>& titleView();
    const std::shared_ptr<platform::View>& footerView();
    const std::shared_ptr<::KYStructureView>& structureView() const { return structureView_; }
    const std::shared_ptr<KYMaskView>& userGuideView() const { return userGuideView_; }
    const std::shared_ptr<KYClassContentPlayers>& players() const { return players_; }

    void loadData();
    void sectionClick();
    void shareClick();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // TableViewDelegate:
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;

    // KYClassSectionControllerDelegate:
    void KYClassSectionController(::KYClassSectionController& sheet,
                                  const std::shared_ptr<KYBaseModel>& courseDidSelect) override;
    // KYStructureViewDelegate:
    void KYStructureView(::KYStructureView& view, ::KYStructureLinkView& linkDidClick,
                         const std::shared_ptr<KYStructureTextModel>& model) override;
    void KYStructureView(::KYStructureView& view, ::KYStructureImageView& imageDidClick,
                         const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                         quint64 selectedIndex) override;
    void KYStructureView(::KYStructureView& view, ::KYStructureAudioView& audioDidClick,
                         const std::shared_ptr<KYStructureAudioModel>& model) override;
    void KYStructureView(::KYStructureView& view, ::KYStructureVideoView& videoDidClick,
                         const std::shared_ptr<KYStructureVideoModel>& model) override;
    // KYMaskViewDelegate:
    void KYMaskViewDidClick(KYMaskView& mask) override;
    // KYPhotoBrowserDelegate:
    void KYPhotoBrowserAppear(KYPhotoBrowser& browser) override;

private:
    // The title row and the content at the list's width; the header as tall as they are.
    void layoutHeadView(double width);
    void placeUserGuide();
    void loadFailed(const std::optional<QString>& message);
    void handleUserGuideView();
    void popPage();

    qint64 classID_;
    qint64 seriesID_;
    std::shared_ptr<KYClassInfoGuideModel> model_;
    std::optional<platform::Image> shadowImage_;
    std::shared_ptr<platform::View> headView_;
    std::shared_ptr<platform::View> titleView_;
    std::shared_ptr<platform::View> titleRule_;
    std::shared_ptr<platform::View> footerView_;
    std::shared_ptr<::KYStructureView> structureView_;
    std::shared_ptr<KYMaskView> userGuideView_;
    std::shared_ptr<KYClassContentPlayers> players_ = KYClassContentPlayers::make();
    KYScreenRequest request_{*this, KYScreenRequest::Overlay::Screen};
    // Last, so it ends first.
};
