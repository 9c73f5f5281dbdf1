#pragma once

#include "courses/KYSeriesCourseModel.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"
#include "tasks/KYJoinTaskCell.h"
#include "tasks/KYJoinTaskListModel.h"
#include "tasks/KYJoinTaskModel.h"
#include "controls/KYCalendarPickerController.h"

#include "platform/foundation/Date.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class BarButtonItem;
class Button;
class View;
} // namespace platform

class KYJoinInviteBox;

// Joining a whole series: the user picks a start day, the classes fall on
// consecutive days from it in series order, each handed to the user or to
// the linked spouse, and "加入" sends them as one join request. Without a
// linked spouse every class goes to the user, and an invite box shows when
// the series recommends classes for the other parent. Shown modally in a
// navigation stack of its own (present()).
class KYJoinTaskController : public KYTableViewController,
                             public KYCalendarPickerControllerDelegate,
                             public KYJoinTaskCellDelegate {
public:
    explicit KYJoinTaskController(std::shared_ptr<KYSeriesCourseModel> model);
    ~KYJoinTaskController() override;

    // Presents the screen in a navigation stack of its own from the root
    // screen of the key window.
    void present();

    const std::shared_ptr<KYSeriesCourseModel>& model() const { return model_; }
    const std::optional<platform::Date>& date() const { return date_; }
    const std::vector<std::shared_ptr<KYJoinTaskListModel>>& dataArray() const { return dataArray_; }
    // Builds the rows from the series' rows (the guide row is skipped).
    void setDataArray(const KYSeriesRows& rows);
    bool existSpouseTask() const { return existSpouseTask_; }
    // The join items, made afresh from the rows.
    std::vector<std::shared_ptr<KYJoinTaskModel>> tasks() const;

    const std::shared_ptr<platform::View>& headView();
    const std::shared_ptr<platform::Button>& dateButton() const { return dateButton_; }
    // Null unless the header holds it.
    const std::shared_ptr<KYJoinInviteBox>& inviteView() const { return inviteView_; }
    const std::shared_ptr<platform::BarButtonItem>& joinItem() const { return joinItem_; }

    // Actions.
    void back();
    void chooseDate();
    void clickJoinTask();
    void inviteClick();
    // Dates the rows from the start day and enables "加入" when there is one.
    void handleTaskList();

    // ViewController:
    void viewDidLoad() override;

    // KYCalendarPickerControllerDelegate:
    void valueChanged(KYCalendarPickerController& sheet, const KYCalendarPickerValue& value) override;
    void cancelButtonDidClick(KYCalendarPickerController& sheet, platform::Button& button) override;

    // KYJoinTaskCellDelegate:
    void KYJoinTaskCellAssignedTo(KYJoinTaskCell& cell, quint64 userID, const platform::IndexPath& indexPath) override;

    // TableViewDataSource:
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;

    // TableViewDelegate:
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;

private:
    void setDate(platform::Date day);

    std::shared_ptr<KYSeriesCourseModel> model_;
    std::shared_ptr<platform::View> headView_;
    std::shared_ptr<platform::Button> dateButton_;
    std::optional<platform::Date> date_;
    std::vector<std::shared_ptr<KYJoinTaskListModel>> dataArray_;
    bool existSpouseTask_ = false;
    std::shared_ptr<KYJoinInviteBox> inviteView_;
    std::shared_ptr<platform::BarButtonItem> joinItem_;
    // One join at a time; leaving the screen ends it.
    KYScreenRequest join_{*this, KYScreenRequest::Overlay::Screen};
};
