#pragma once

#include "courses/KYClassInfoModel.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace platform {
class ImageView;
class Label;
} // namespace platform

class KYClassInfoDetailImageModel;
class KYClassInfoModel;
class KYClassIntroduceView;
class KYStructureView;

// Told about a tap on a detail photo; optional.
class KYClassIntroduceViewDelegate {
public:
    virtual ~KYClassIntroduceViewDelegate() = default;
    // The tapped photo view and its photo, every photo and every photo
    // view, in photo order.
    virtual void KYClassIntroduceView(::KYClassIntroduceView& view, platform::ImageView& imageViewDidClick,
                                      const std::shared_ptr<KYClassInfoDetailImageModel>& model,
                                      const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& models,
                                      const std::vector<std::shared_ptr<platform::ImageView>>& imageViews) {}
};

// The introduction of a video class, laid out at its width: "专家介绍"
// (text and pictures of the expert's content), "所需材料", "任务目的",
// "任务要点" and "细节图" (a horizontal strip of photos, view tags 100, 101,
// ...), each only when it has items, then a grey band. With no section at
// all the block is 0 high and has no band.
class KYClassIntroduceView : public platform::View {
public:
    static inline const QString kExpertTitle = QStringLiteral("专家介绍");
    static inline const QString kToolTitle = QStringLiteral("所需材料");
    static inline const QString kPurposeTitle = QStringLiteral("任务目的");
    static inline const QString kPointTitle = QStringLiteral("任务要点");
    static inline const QString kPictureTitle = QStringLiteral("细节图");

    // Built for its first width, the frame's.
    explicit KYClassIntroduceView(std::shared_ptr<KYClassInfoModel> infoModel, const QRectF& frame = QRectF());
    ~KYClassIntroduceView() override;

    const std::shared_ptr<KYClassInfoModel>& infoModel() const { return infoModel_; }
    std::shared_ptr<KYClassIntroduceViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYClassIntroduceViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Absent without an expert section; the host becomes its delegate.
    const std::shared_ptr<KYStructureView>& expertStructureView() const { return expertStructureView_; }
    // The height it needs at its current width.
    double viewHeight() const { return sizeThatFits(bounds().size()).height(); }
    const std::shared_ptr<platform::View>& underLine() const { return underLine_; }
    const std::vector<std::shared_ptr<platform::ImageView>>& photoViews() const { return photoViews_; }

    // A tap on the photo view with this tag.
    void imageClick(int tag);

    // View: the sections stacked at a width.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    // A section: the accent bar and the heading, then its body (the expert's
    // content or the photo strip) or its texts.
    struct Section {
        std::shared_ptr<platform::View> bar;
        std::shared_ptr<platform::Label> heading;
        std::shared_ptr<platform::View> body;
        double bodyHeight = 0; // the photo strip's; the expert's follows the width
        std::vector<std::pair<std::shared_ptr<platform::Label>, QString>> lines;
    };
    // Where everything goes at a width, in the order of the sections' views
    // (bar, heading, body or lines), the band last; none and 0 high without
    // any section.
    struct Layout {
        std::vector<QRectF> frames;
        double height = 0;
    };
    Layout layoutFor(double width) const;
    Section& addSection(const QString& title);
    void configUI();
    void handleExpertStructureData(const KYStructureList& items, const QString& title);
    void handleTextData(const KYStructureList& items, const QString& title);
    void handleDetailImage(const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& photos);

    std::shared_ptr<KYClassInfoModel> infoModel_;
    std::weak_ptr<KYClassIntroduceViewDelegate> delegate_;
    std::shared_ptr<KYStructureView> expertStructureView_;
    std::vector<Section> sections_;
    std::shared_ptr<platform::View> underLine_;
    std::vector<std::shared_ptr<platform::ImageView>> photoViews_;
};
