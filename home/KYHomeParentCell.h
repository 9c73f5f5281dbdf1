#pragma once

#include "home/KYHomeModel.h"
#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <QString>

#include <memory>

namespace platform {
class ImageView;
class Label;
class TableView;
class View;
} // namespace platform

// One planned task of the selected day on the home screen: the course's
// picture, its series and class names, whose task it is, who handed it
// over, and a badge once it is done. Every wording follows the reader's
// role: a father reads 爸爸 for himself and 妈妈 for the other parent; any
// other reader (a mother, or a user who gave no role) the other way round.
// 90 points high; no selection highlight.
class KYHomeParentCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("parentCell");
    static inline const QString kFatherName = QStringLiteral("爸爸");
    static inline const QString kMotherName = QStringLiteral("妈妈");
    static inline const QString kOwnerFormat = QStringLiteral("%1任务");
    static inline const QString kAssignerFormat = QStringLiteral("由%1分配");
    static inline const QString kFinishedText = QStringLiteral("已完成");

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYHomeParentCell> cellWithTableView(platform::TableView& tableView,
                                                               const platform::IndexPath& indexPath);

    explicit KYHomeParentCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                              const QString& reuseIdentifier = kReuseIdentifier);
    ~KYHomeParentCell() override;

    // The course picture.
    const std::shared_ptr<platform::ImageView>& icon();
    // The series name.
    const std::shared_ptr<platform::Label>& title();
    // The class name.
    const std::shared_ptr<platform::Label>& describeTitle();
    // Whose task: "爸爸任务".
    const std::shared_ptr<platform::Label>& rightTopLabel();
    // Who handed it over: "由妈妈分配"; empty for a parent's own task.
    const std::shared_ptr<platform::Label>& rightLabel();
    // The icon of the parent who handed it over.
    const std::shared_ptr<platform::ImageView>& rightIcon();
    const std::shared_ptr<platform::View>& lineView();
    // The done badge over the picture.
    const std::shared_ptr<platform::View>& finishView();

    const std::shared_ptr<KYHomeParentsTaskModel>& model() const { return model_; }
    // Keeps the task and fills every part of the row from it alone, so a
    // reused row shows nothing of its previous task.
    void setModel(const std::shared_ptr<KYHomeParentsTaskModel>& model);

    bool hideBorderBottom() const { return hideBorderBottom_; }
    void setHideBorderBottom(bool hide);

    // Lays the parts out anew; the owner's label follows its text's width.
    void updateConstraints();

    // TableViewCell:
    void prepareForReuse() override;

private:
    void configUI();

    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> describeTitle_;
    std::shared_ptr<platform::Label> rightTopLabel_;
    std::shared_ptr<platform::Label> rightLabel_;
    std::shared_ptr<platform::ImageView> rightIcon_;
    std::shared_ptr<platform::View> lineView_;
    std::shared_ptr<platform::View> finishView_;
    std::shared_ptr<KYHomeParentsTaskModel> model_;
    bool hideBorderBottom_ = false;
};
