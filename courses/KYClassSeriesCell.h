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

// A class row of the series page: a video or picture icon, the class's
// prefix label over its name, the minutes top right, an arrow, and a bottom
// rule that the list's last row hides.
class KYClassSeriesCell : public platform::TableViewCell {
public:
    static std::shared_ptr<KYClassSeriesCell> cellWithTableView(platform::TableView& tableView,
                                                                const platform::IndexPath& indexPath);

    KYClassSeriesCell(platform::TableViewCellStyle style, const QString& reuseIdentifier);
    ~KYClassSeriesCell() override;

    const std::shared_ptr<KYCourseListItemModel>& model() const { return model_; }
    void setModel(const std::shared_ptr<KYCourseListItemModel>& model);
    bool hideBorderBottom() const { return hideBorderBottom_; }
    void setHideBorderBottom(bool hide);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::ImageView>& rightIcon() const { return rightIcon_; }
    const std::shared_ptr<platform::View>& lineView() const { return lineView_; }

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<KYCourseListItemModel> model_;
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> detailLabel_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::ImageView> rightIcon_;
    std::shared_ptr<platform::View> lineView_;
    bool hideBorderBottom_ = false;
};
