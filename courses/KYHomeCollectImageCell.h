#pragma once

#include "courses/KYCourseModel.h"
#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <QString>

#include <memory>

namespace platform {
class ImageView;
class TableView;
} // namespace platform

// A series as its wide banner picture, with an empty band of 10 points
// below it. Used by the home screen and the plan list, each giving its
// own height. No selection highlight.
class KYHomeCollectImageCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("collectCell");

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYHomeCollectImageCell> cellWithTableView(platform::TableView& tableView,
                                                                     const platform::IndexPath& indexPath);

    explicit KYHomeCollectImageCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = kReuseIdentifier);
    ~KYHomeCollectImageCell() override;

    const std::shared_ptr<KYCourseModel>& model() const { return model_; }
    // Keeps the course and shows its banner, replacing the one before.
    void setModel(const std::shared_ptr<KYCourseModel>& model);

    const std::shared_ptr<platform::ImageView>& pictureView() const { return pictureView_; }

    // Lays the banner out anew.
    void updateConstraints();

private:
    void configUI();

    std::shared_ptr<KYCourseModel> model_;
    std::shared_ptr<platform::ImageView> pictureView_;
};
