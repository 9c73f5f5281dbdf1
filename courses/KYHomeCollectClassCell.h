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

// A single class as a grey card: the series name, then a clock, the class
// name and the approximate minutes. Used by the home screen and the plan
// list, each giving its own height. No selection highlight.
class KYHomeCollectClassCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("classCell");
    static inline const QString kMinutesFormat = QStringLiteral("约%1分钟");

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYHomeCollectClassCell> cellWithTableView(platform::TableView& tableView,
                                                                     const platform::IndexPath& indexPath);

    explicit KYHomeCollectClassCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = kReuseIdentifier);
    ~KYHomeCollectClassCell() override;

    const std::shared_ptr<KYCourseModel>& model() const { return model_; }
    // Keeps the course and shows it, replacing all the card showed before.
    void setModel(const std::shared_ptr<KYCourseModel>& model);

    const std::shared_ptr<platform::View>& backView() const { return backView_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& detailTitle() const { return detailTitle_; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }

    // Lays every part out anew.
    void updateConstraints();

private:
    void configUI();

    std::shared_ptr<KYCourseModel> model_;
    std::shared_ptr<platform::View> backView_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> detailTitle_;
    std::shared_ptr<platform::Label> timeLabel_;
};
