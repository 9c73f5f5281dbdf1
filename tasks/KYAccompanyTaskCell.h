#pragma once

#include "kit/KYTableViewCell.h"
#include "tasks/KYAccompanyTaskListModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/IndexPath.h"

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
class TableView;
} // namespace platform

class KYAccompanyTaskCell;
class KYButton;

class KYAccompanyTaskCellDelegate {
public:
    virtual ~KYAccompanyTaskCellDelegate() = default;
    virtual void KYAccompanyTaskCellDeleteButtonDidClick(KYAccompanyTaskCell& cell, platform::Button& button,
                                                         const platform::IndexPath& indexPath) = 0;
    virtual void KYAccompanyTaskCellAssignButtonDidClick(KYAccompanyTaskCell& cell, platform::Button& button,
                                                         const platform::IndexPath& indexPath) = 0;
};

// Which list a row stands in: it decides who a hand-over goes to.
enum class KYAccompanyTaskList { Mine, Spouse };

// One task of a week: its picture (darkened with "已完成" once done), its
// series and class names and who assigned it; in edit mode the delete
// button and, where the task may still move, the hand-over button to the
// other parent. 90 points high, set by the list. The list sets the
// delegate, index path, mode and list before the model.
class KYAccompanyTaskCell : public KYTableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("accompany_task_cell");
    static inline const QString kDoneText = QStringLiteral("已完成");
    static inline const QString kToMum = QStringLiteral("给妈妈");
    static inline const QString kToDad = QStringLiteral("给爸爸");

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYAccompanyTaskCell> cellWithTableView(platform::TableView& tableView);

    explicit KYAccompanyTaskCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kReuseIdentifier);
    ~KYAccompanyTaskCell() override;

    const std::shared_ptr<platform::ImageView>& pictureView() const { return pictureView_; }
    const std::shared_ptr<platform::View>& finishView() const { return finishView_; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<KYButton>& assignButton() const { return assignButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::Label>& distributorLabel() const { return distributorLabel_; }

    std::shared_ptr<KYAccompanyTaskCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYAccompanyTaskCellDelegate>& delegate) { delegate_ = delegate; }
    const platform::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const platform::IndexPath& indexPath) { indexPath_ = indexPath; }
    bool isEdit() const { return isEdit_; }
    void setIsEdit(bool edit) { isEdit_ = edit; }
    KYAccompanyTaskList list() const { return list_; }
    void setList(KYAccompanyTaskList list) { list_ = list; }
    const std::shared_ptr<KYAccompanyTaskModel>& model() const { return model_; }
    void setModel(const std::shared_ptr<KYAccompanyTaskModel>& model);

    // The buttons' actions: tell the delegate.
    void deleteTapped();
    void assignTapped();
    // Measures the distributor's text and lays the row out again for the mode.
    void updateConstraints();

    // TableViewCell:
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> pictureView_;
    std::shared_ptr<platform::View> finishView_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::shared_ptr<KYButton> assignButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> subtitleLabel_;
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Label> distributorLabel_;
    std::shared_ptr<platform::ImageView> doneIcon_;
    std::shared_ptr<platform::Label> doneLabel_;
    double distributorWidth_ = 0;
    std::weak_ptr<KYAccompanyTaskCellDelegate> delegate_;
    platform::IndexPath indexPath_;
    bool isEdit_ = false;
    KYAccompanyTaskList list_ = KYAccompanyTaskList::Mine;
    std::shared_ptr<KYAccompanyTaskModel> model_;
};
