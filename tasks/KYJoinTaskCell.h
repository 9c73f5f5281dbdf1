#pragma once

#include "tasks/KYJoinTaskListModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <memory>

namespace platform {
class Button;
class Control;
class ImageView;
class Label;
class TableView;
class View;
} // namespace platform

class KYJoinTaskCell;

// Hears which parent a row was handed to.
class KYJoinTaskCellDelegate {
public:
    virtual ~KYJoinTaskCellDelegate() = default;
    virtual void KYJoinTaskCellAssignedTo(KYJoinTaskCell& cell, quint64 userID,
                                          const platform::IndexPath& indexPath) = 0;
};

// One class of the join-a-series list: its day badge (a calendar picture
// until the row has a day), title, minutes with the recommendation, and,
// when the user had a linked spouse as the cell was made, the two
// assignee buttons "自己" and the other parent.
class KYJoinTaskCell : public platform::TableViewCell {
public:
    static std::shared_ptr<KYJoinTaskCell> cellWithTableView(platform::TableView& tableView,
                                                             const platform::IndexPath& indexPath);

    KYJoinTaskCell(platform::TableViewCellStyle style, const QString& reuseIdentifier);
    ~KYJoinTaskCell() override;

    const platform::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const platform::IndexPath& indexPath) { indexPath_ = indexPath; }
    void setDelegate(std::weak_ptr<KYJoinTaskCellDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<KYJoinTaskListModel>& model() const { return model_; }
    // Shows the row; reports nothing to the delegate.
    void setModel(const std::shared_ptr<KYJoinTaskListModel>& model);

    const std::shared_ptr<platform::ImageView>& iconImage() const { return iconImage_; }
    const std::shared_ptr<platform::Label>& iconLabel() const { return iconLabel_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& detailLabel() const { return detailLabel_; }
    // Null in a cell made while no spouse was linked.
    const std::shared_ptr<platform::View>& taskView() const { return taskView_; }
    const std::shared_ptr<platform::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
    // The selected one of the two; neither until a row is shown.
    platform::Button* selectButton() const { return selectButton_; }

    // View:
    void layoutSubviews() override;

private:
    void buildAssigneeBox();
    std::shared_ptr<platform::Button> makeAssigneeButton(const QString& title, int tag);
    void select(platform::Button* button);
    void assigneeTapped(platform::Control& sender);

    platform::IndexPath indexPath_;
    std::shared_ptr<platform::ImageView> iconImage_;
    std::shared_ptr<platform::Label> iconLabel_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> detailLabel_;
    std::shared_ptr<platform::View> taskView_;
    std::shared_ptr<platform::View> pill_;
    std::shared_ptr<platform::Label> boxLabel_;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<platform::Button> rightButton_;
    platform::Button* selectButton_ = nullptr;
    std::shared_ptr<platform::View> line_;
    std::weak_ptr<KYJoinTaskCellDelegate> delegate_;
    std::shared_ptr<KYJoinTaskListModel> model_;
};
