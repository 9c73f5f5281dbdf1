/*
 * Declares the guide row's cell: a factory for the table, the constructor that builds its fixed
 * views, and the model it shows, whose setter changes the title text.
 */
#pragma once

#include "courses/KYSeriesCourseModel.h"

#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <memory>

namespace platform {
class ImageView;
class Label;
class TableView;
class View;
} // namespace platform

// The guide row of the series page: a book icon, the guide's title and an
// arrow, laid out by constraints.
class KYClassSeriesGuideCell : public platform::TableViewCell {
public:
    // Reuses a queued guide cell when the table has one, else makes one.
    static std::shared_ptr<KYClassSeriesGuideCell> cellWithTableView(platform::TableView& tableView,
                                                                     const platform::IndexPath& indexPath);

    KYClassSeriesGuideCell(platform::TableViewCellStyle style, const QString& reuseIdentifier);
    ~KYClassSeriesGuideCell() override;

    const std::shared_ptr<KYGuideCourseListItemModel>& model() const { return model_; }
    // A null model clears the title.
    void setModel(const std::shared_ptr<KYGuideCourseListItemModel>& model);

    const std::shared_ptr<platform::Label>& label() const { return label_; }

private:
    // Held shared with the caller; the cell keeps it until the next setModel.
    std::shared_ptr<KYGuideCourseListItemModel> model_;
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<platform::ImageView> arrow_;
    std::shared_ptr<platform::View> borderBottom_;
};
