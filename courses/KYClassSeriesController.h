#pragma once

#include "courses/KYSeriesCourseModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"
#include "controls/KYMaskView.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QtGlobal>

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
} // namespace platform

class KYLabel;

// The page of one series: its cover with the collect and share buttons,
// title, tags and summary (two lines until its arrow opens it), then the
// rows "全部任务" (the guide first, when the series has one, then its
// classes), and "加入亲子计划" along the bottom, which opens the
// join-a-series screen. The series loads once; a failed load leaves the
// page empty. The first series page to load in an installation points at
// the join button with a guide mask, unless a class page did so first.
class KYClassSeriesController : public KYTableViewController, public KYMaskViewDelegate {
public:
    explicit KYClassSeriesController(qint64 seriesID);
    ~KYClassSeriesController() override;

    // Routing: the series id under "id"; no screen without one.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    qint64 seriesID() const { return seriesID_; }
    // Absent until the first answer.
    const std::shared_ptr<KYSeriesCourseModel>& model() const { return model_; }
    // Built once, from the loaded model.
    const std::shared_ptr<platform::View>& headView();
    const std::shared_ptr<platform::Button>& collectButton() const { return collectButton_; }
    const std::shared_ptr<platform::Button>& shareButton() const { return shareButton_; }
    // Null until the series has loaded.
    const std::shared_ptr<platform::Button>& footButton() const { return footButton_; }
    const std::shared_ptr<KYMaskView>& userGuideView() const { return userGuideView_; }

    // Actions.
    void clickCollectionButton();
    void clickShareButton();
    void clickJoinButton();
    // The summary's arrow: opens or closes it.
    void clickOpenButton();
    // The summary's height closed to two lines, as this platform's fonts set
    // them (taller than the 40 points a denser font needs).
    static double closedSummaryHeight(double pageWidth);

    // ViewController:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // KYMaskViewDelegate:
    void KYMaskViewDidClick(KYMaskView& mask) override;

    // TableViewDataSource:
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;

    // TableViewDelegate:
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

private:
    void loadData();
    void loaded(std::shared_ptr<KYSeriesCourseModel> model);
    void handleUserGuideView();
    // The summary's full height at the page's width.
    double summaryHeight(double pageWidth) const;
    // The header's parts at the page's width, the summary open or closed.
    void layoutHeadView(double width);
    void placeUserGuide();
    const std::shared_ptr<platform::View>& sectionView();

    qint64 seriesID_;
    std::shared_ptr<KYSeriesCourseModel> model_;
    std::shared_ptr<platform::View> headView_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Button> collectButton_;
    std::shared_ptr<platform::Button> shareButton_;
    std::shared_ptr<platform::View> titleBar_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::ScrollView> tagStrip_;
    std::shared_ptr<KYLabel> summaryLabel_;
    std::shared_ptr<platform::Button> openButton_;
    // Whether the summary's arrow was used: its row is a little lower then.
    bool openUsed_ = false;
    std::shared_ptr<platform::View> gapView_;
    std::shared_ptr<platform::View> sectionView_;
    std::shared_ptr<platform::Button> footButton_;
    std::shared_ptr<KYMaskView> userGuideView_;
    KYScreenRequest load_{*this, KYScreenRequest::Overlay::Screen};
    // One collect or uncollect at a time: a second tap waits for the answer.
    KYScreenRequest collect_{*this};
};
