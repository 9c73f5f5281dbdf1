#pragma once

#include "courses/KYSeriesCourseModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"
#include "platform/toolkit/scroll/TableView.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class Button;
}

class KYClassSectionController;

// Told which row of the catalogue was picked, once the catalogue has left
// the screen: a KYGuideCourseListItemModel or a KYCourseListItemModel.
class KYClassSectionControllerDelegate {
public:
    virtual ~KYClassSectionControllerDelegate() = default;
    virtual void KYClassSectionController(::KYClassSectionController& sheet,
                                          const std::shared_ptr<KYBaseModel>& courseDidSelect) = 0;
};

// The catalogue of a series, "亲子计划目录": a white 280 x 420 card that
// rises to the middle of the dimmed screen and lists the series' guide row
// and class rows, the opener's own row shaded. It closes with its close
// button (telling the opener nothing) or when a row is picked; it takes one
// pick only. A load the service refuses shows its message for 2 s and then
// closes; a transport failure closes it at once (the client announces it).
//
//   auto sheet = KYClassSectionController::initWithSuiteID(suiteID);
//   sheet->setDelegate(delegate); // held weakly
//   sheet->setCurrentCourseID(courseID);
//   page.presentViewController(sheet, true);
class KYClassSectionController : public KYViewController,
                                 public platform::ViewControllerTransitioning,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static inline const QString kTitle = QStringLiteral("亲子计划目录");

    // Custom presentation with the sheet's own transition.
    static std::shared_ptr<KYClassSectionController> initWithSuiteID(quint64 suiteID);
    ~KYClassSectionController() override;

    quint64 suiteID() const { return suiteID_; }
    quint64 currentCourseID() const { return currentCourseID_; }
    void setCurrentCourseID(quint64 courseID) { currentCourseID_ = courseID; }
    bool currentIsGuideCourse() const { return currentIsGuideCourse_; }
    void setCurrentIsGuideCourse(bool guide) { currentIsGuideCourse_ = guide; }
    std::shared_ptr<KYClassSectionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYClassSectionControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // Absent until loaded.
    const std::optional<KYSeriesRows>& courses() const { return courses_; }

    // The card (made just below the screen) and its title bar, made on first use.
    const std::shared_ptr<platform::TableView>& tableView();
    // The card in a view of those bounds: in the middle, or just below them
    // (before it comes in and as it leaves).
    enum class CardPlace { Shown, Below };
    static QRectF cardFrame(const QRectF& bounds, CardPlace place);
    const std::shared_ptr<platform::View>& headerView();
    const std::shared_ptr<platform::Button>& closeButton();

    // The close button's action.
    void dismissController();
    void loadData();
    bool loading() const { return request_.isRunning(); }

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    // ViewControllerTransitioning:
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForPresented(platform::ViewController& presented, platform::ViewController& presenting) override;
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForDismissed(platform::ViewController& dismissed) override;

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

    explicit KYClassSectionController(quint64 suiteID);

private:
    void loadFailed(const std::optional<QString>& message);

    quint64 suiteID_;
    quint64 currentCourseID_ = 0;
    bool currentIsGuideCourse_ = false;
    // Once a row is picked or the sheet started to leave, taps do nothing.
    bool closing_ = false;
    bool dismissWhenShown_ = false;
    std::weak_ptr<KYClassSectionControllerDelegate> delegate_;
    std::optional<KYSeriesRows> courses_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::View> headerView_;
    std::shared_ptr<platform::Button> closeButton_;
    // Over the list: its whole content, and it stops scrolling.
    KYScreenRequest request_{*this, [this] { return tableView(); }};
};
