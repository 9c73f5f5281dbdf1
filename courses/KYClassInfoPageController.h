#pragma once

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassSectionController.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"
#include "controls/KYMaskView.h"

#include "platform/foundation/Lifetime.h"

#include <QString>

#include <memory>

namespace platform {
class Button;
class Label;
} // namespace platform

// What the video class page and the image-and-text class page share: the
// class they show, the bottom bar ("加入亲子计划" and "标记完成 (第N次)"), the
// finish records as rows under a "完成记录（N）" heading, kept current by
// "TaskFinishNotification" for this class, collect (one request at a time),
// share, join, mark done, the catalogue and its pick, and the join and
// mark-done overlays of the first-use guide.
class KYClassInfoPageController : public KYTableViewController,
                                  public KYClassSectionControllerDelegate,
                                  public KYMaskViewDelegate {
public:
    // Texts.
    static inline const QString kJoinTitle = QStringLiteral("加入亲子计划");
    static inline const QString kTargetTitle = QStringLiteral("标记完成 ");
    static inline const QString kTargetCountFormat = QStringLiteral("(第%1次)");
    static inline const QString kFinishFormat = QStringLiteral("完成记录（%1）");
    static inline const QString kCollectedNotice = QStringLiteral("已收藏");
    static inline const QString kUncollectedNotice = QStringLiteral("已取消收藏");
    static constexpr int kFinishLabelTag = 100;
    static constexpr int kFinishLeftRuleTag = 101;
    static constexpr int kFinishRightRuleTag = 102;

    enum class Overlay { Catalogue, Join, Finish };

    explicit KYClassInfoPageController(std::shared_ptr<KYClassInfoModel> model);
    ~KYClassInfoPageController() override;

    const std::shared_ptr<KYClassInfoModel>& model() const { return model_; }
    quint64 recordCount() const { return model_->records() ? model_->records()->size() : 0; }

    // Made on first use and kept.
    const std::shared_ptr<platform::View>& footView();
    const std::shared_ptr<platform::Button>& joinTaskButton();
    const std::shared_ptr<platform::Button>& targetButton();
    // The heading of the records, refreshed from the model at each call.
    const std::shared_ptr<platform::View>& finishView();
    // The header of the page, built the first time and brought up to date
    // (the records' heading and the height) at every call.
    virtual std::shared_ptr<platform::View> headView() = 0;
    // The button the page collects with.
    virtual std::shared_ptr<platform::Button> collectButton() = 0;

    // The overlay shown now, if any.
    std::shared_ptr<KYMaskView> shownOverlay() const;
    const std::shared_ptr<KYMaskView>& overlay(Overlay which) const { return overlays_[int(which)]; }

    void updateTargetButton();
    void taskFinishNotification(const KYClassInfoRecordModel::Pointer& record);
    // The actions of the page's buttons.
    void clickSectionButton();
    void clickCollectionButton();
    void clickShareButton();
    void clickJoinTaskButton();
    void clickTargetButton();
    bool collecting() const { return collectRequest_.isRunning(); }

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // TableViewDataSource:
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    // TableViewDelegate:
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;

    // KYClassSectionControllerDelegate:
    void KYClassSectionController(::KYClassSectionController& sheet,
                                  const std::shared_ptr<KYBaseModel>& courseDidSelect) override;
    // KYMaskViewDelegate:
    void KYMaskViewDidClick(KYMaskView& mask) override;

protected:
    // The video page shows a refused collect as an error notice, the
    // image-and-text page as a toast.
    enum class RefusalNotice { Error, Toast };
    void setRefusalNotice(RefusalNotice notice) { refusalNotice_ = notice; }
    // Shows an overlay over everything in the key window.
    void showOverlay(Overlay which);
    // Places an overlay's picture for the size of the mask (the window's).
    void placeOverlay(Overlay which, KYMaskView& mask);
    // Where the catalogue overlay's picture and highlight go (video page).
    virtual void placeCatalogueOverlay(KYMaskView& mask) {}
    std::shared_ptr<KYClassInfoPageController> sharedPage();

private:
    std::shared_ptr<KYClassInfoModel> model_;
    std::shared_ptr<platform::View> footView_;
    std::shared_ptr<platform::Button> joinTaskButton_;
    std::shared_ptr<platform::Button> targetButton_;
    std::shared_ptr<platform::View> finishView_;
    std::shared_ptr<KYMaskView> overlays_[3];
    RefusalNotice refusalNotice_ = RefusalNotice::Error;
    KYScreenRequest collectRequest_{*this};
    platform::Subscription taskFinish_;

protected:
    // The pages' guarded actions and observers. Last, so it ends first.
};
