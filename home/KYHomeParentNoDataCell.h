#pragma once

#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <QString>

#include <memory>

namespace platform {
class ImageView;
class Label;
class TableView;
} // namespace platform

// The one row of a day without tasks: on a past day it only says so; today
// and later it shows a plus and takes taps (the owner opens the plan list).
// 90 points high; no selection highlight.
class KYHomeParentNoDataCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("parentNoDataCell");
    static inline const QString kPastText = QStringLiteral("无陪伴任务");
    static inline const QString kAddText = QStringLiteral("暂无任务，来添加一个吧~");

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYHomeParentNoDataCell> cellWithTableView(platform::TableView& tableView,
                                                                     const platform::IndexPath& indexPath);

    explicit KYHomeParentNoDataCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = kReuseIdentifier);
    ~KYHomeParentNoDataCell() override;

    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }

    // The day lies before today.
    bool pass() const { return pass_; }
    void setPass(bool pass);

    // TableViewCell:
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void configUI();

    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Label> label_;
    bool pass_ = false;
};
