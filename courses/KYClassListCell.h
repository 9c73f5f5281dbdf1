#pragma once

#include "courses/KYClassListModel.h"

#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <QString>

#include <memory>

namespace platform {
class ImageView;
class Label;
class ScrollView;
class TableView;
} // namespace platform

// A series of the all-plans list: its banner (2/5 of the screen's width
// high) with its tags in a strip near the bottom left and the favourite
// mark at the top right once collected. No selection highlight.
class KYClassListCell : public platform::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("classListCell");
    static constexpr const char* kPlaceholder = "image_placeholder_750_300";
    static constexpr const char* kFavIcon = "icon_fav";
    static constexpr double kTagHeight = 17;
    static constexpr double kTagBottom = 18; // the strip's bottom above the banner's
    static constexpr double kTagGap = 7;
    static constexpr double kTagPadding = 10;
    static constexpr double kTagFontSize = 12;
    static constexpr quint32 kTagShade = 0x000000;
    static constexpr double kTagAlpha = 0.3;
    static constexpr double kTagCornerRadius = 2;
    static constexpr double kFavTop = 10;

    // A row from the table's pool, or a new one.
    static std::shared_ptr<KYClassListCell> cellWithTableView(platform::TableView& tableView,
                                                              const platform::IndexPath& indexPath);

    explicit KYClassListCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                             const QString& reuseIdentifier = kReuseIdentifier);
    ~KYClassListCell() override;

    const std::shared_ptr<KYClassListModel>& model() const { return model_; }
    // Keeps the entry and shows its banner, tags and favourite mark.
    void setModel(const std::shared_ptr<KYClassListModel>& model);

    const std::shared_ptr<platform::ImageView>& backImageView() const { return backImageView_; }
    const std::shared_ptr<platform::ScrollView>& tagScroll() const { return tagScroll_; }
    const std::shared_ptr<platform::Label>& classTitleLabel() const { return classTitleLabel_; }
    const std::shared_ptr<platform::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<platform::ImageView>& favImageView() const { return favImageView_; }

    // View:
    void layoutSubviews() override;

private:
    void setupTagScrollView();

    std::shared_ptr<KYClassListModel> model_;
    std::shared_ptr<platform::ImageView> backImageView_;
    std::shared_ptr<platform::ScrollView> tagScroll_;
    std::shared_ptr<platform::Label> classTitleLabel_;
    std::shared_ptr<platform::Label> contentLabel_;
    std::shared_ptr<platform::ImageView> favImageView_;
};
