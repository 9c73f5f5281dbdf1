#pragma once

#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

class KYClassInfoModel;

// The title block of a video class: in a series, the catalogue icon and the
// class's number within it ("3" large, " / 12" small, in the accent colour)
// as one button; the title, the minutes, and the collect and share buttons
// at the right. setModel sets viewHeight; the width is the view's.
class KYClassInfoTitleView : public platform::View {
public:
    static inline const QString kCollectTitle = QStringLiteral("收藏");
    static inline const QString kCollectedTitle = QStringLiteral("已收藏");
    static inline const QString kShareTitle = QStringLiteral("分享");

    explicit KYClassInfoTitleView(const QRectF& frame = QRectF());
    ~KYClassInfoTitleView() override;

    const std::shared_ptr<KYClassInfoModel>& model() const { return model_; }
    void setModel(const std::shared_ptr<KYClassInfoModel>& model);
    double viewHeight() const { return viewHeight_; }

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& numeratorLabel() const { return numeratorLabel_; }
    const std::shared_ptr<platform::Label>& denominator() const { return denominator_; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::Button>& sectionButton() const { return sectionButton_; }
    const std::shared_ptr<platform::Button>& collectionButton() const { return collectionButton_; }
    const std::shared_ptr<platform::Button>& shareButton() const { return shareButton_; }

    // View:
    void layoutSubviews() override;

private:
    double titleTop() const;

    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> numeratorLabel_;
    std::shared_ptr<platform::Label> denominator_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<KYClassInfoModel> model_;
    std::shared_ptr<platform::Button> sectionButton_;
    std::shared_ptr<platform::Button> collectionButton_;
    std::shared_ptr<platform::Button> shareButton_;
    double viewHeight_ = 0;
};
