#pragma once

#include "courses/KYCourseModel.h"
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

// An expert's pick of a single class on the home screen: the square
// picture, the series name over the class name, and the minutes at the
// right. No selection highlight; the owner gives the height (90).
class KYHomeExpertViewCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("expertCell");
    static inline const QString kMinutesFormat = QStringLiteral("%1分钟");

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYHomeExpertViewCell> cellWithTableView(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath);

    explicit KYHomeExpertViewCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = kReuseIdentifier);
    ~KYHomeExpertViewCell() override;

    const std::shared_ptr<KYCourseModel>& model() const { return model_; }
    // Keeps the course and shows it, replacing all the row showed before.
    void setModel(const std::shared_ptr<KYCourseModel>& model);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& detailTitle() const { return detailTitle_; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::View>& lineView() const { return lineView_; }

    // Lays every part out anew.
    void updateConstraints();

private:
    void configUI();

    std::shared_ptr<KYCourseModel> model_;
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> detailTitle_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::View> lineView_;
};
