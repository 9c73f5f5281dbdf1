#pragma once

#include "kit/KYTableViewCell.h"
#include "tasks/KYAccompanyTaskListModel.h"

#include <memory>

namespace platform {
class Label;
class TableView;
} // namespace platform

// The title row of one day inside a week. 40 points high, set by the list.
class KYAccompanyTaskDayCell : public KYTableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("accompany_day_cell");

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYAccompanyTaskDayCell> cellWithTableView(platform::TableView& tableView);

    explicit KYAccompanyTaskDayCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = kReuseIdentifier);
    ~KYAccompanyTaskDayCell() override;

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<KYAccompanyTaskDayModel>& model() const { return model_; }
    void setModel(const std::shared_ptr<KYAccompanyTaskDayModel>& model);

    // TableViewCell:
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<KYAccompanyTaskDayModel> model_;
};
