#pragma once

#include "platform/toolkit/scroll/TableViewCell.h"

#include <QString>

#include <memory>

namespace platform {
class ImageView;
class Label;
class TableView;
struct IndexPath;
} // namespace platform

class KYCourseListItemModel;

// A class row of the catalogue, laid out for the card's 280-point width:
// the kind's icon, the row's prefix and, under it, the class name; the
// minutes at the top right and an arrow under them. The opener's own row
// is shaded.
class KYClassSectionCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("section_item_cell");
    static inline const QString kMinutesFormat = QStringLiteral("约%1分钟");

    static std::shared_ptr<KYClassSectionCell> cellWithTableView(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath);

    explicit KYClassSectionCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                const QString& reuseIdentifier = kReuseIdentifier);
    ~KYClassSectionCell() override;

    const std::shared_ptr<KYCourseListItemModel>& model() const { return model_; }
    void setModel(std::shared_ptr<KYCourseListItemModel> model);
    bool current() const { return current_; }
    void setCurrent(bool current);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::ImageView>& rightIcon() const { return rightIcon_; }
    const std::shared_ptr<platform::View>& lineView() const { return lineView_; }

private:
    std::shared_ptr<KYCourseListItemModel> model_;
    bool current_ = false;
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> detailLabel_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::ImageView> rightIcon_;
    std::shared_ptr<platform::View> lineView_;
};

class KYGuideCourseListItemModel;

// The guide row of the catalogue, 55 high: a book icon, the guide's title
// and an arrow. Shaded when a guide page opened the catalogue on it.
class KYClassSectionGuideCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("section_guide_item_cell");

    static std::shared_ptr<KYClassSectionGuideCell> cellWithTableView(platform::TableView& tableView,
                                                                      const platform::IndexPath& indexPath);

    explicit KYClassSectionGuideCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                     const QString& reuseIdentifier = kReuseIdentifier);
    ~KYClassSectionGuideCell() override;

    const std::shared_ptr<KYGuideCourseListItemModel>& model() const { return model_; }
    void setModel(std::shared_ptr<KYGuideCourseListItemModel> model);
    bool current() const { return current_; }
    void setCurrent(bool current);

    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ImageView>& arrorView() const { return arrorView_; }
    const std::shared_ptr<platform::View>& lineView() const { return lineView_; }

private:
    std::shared_ptr<KYGuideCourseListItemModel> model_;
    bool current_ = false;
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::ImageView> arrorView_;
    std::shared_ptr<platform::View> lineView_;
};
