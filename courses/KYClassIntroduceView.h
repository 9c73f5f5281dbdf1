#pragma once

#include "courses/KYClassInfoModel.h"
#include "platform/foundation/Lifetime.h"
#include "platform/ui/core/View.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {
class ImageView;
}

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

// The introduction of a video class, laid out once when made: "专家介绍"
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

    explicit KYClassIntroduceView(std::shared_ptr<KYClassInfoModel> infoModel);
    ~KYClassIntroduceView() override;

    const std::shared_ptr<KYClassInfoModel>& infoModel() const { return infoModel_; }
    std::shared_ptr<KYClassIntroduceViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYClassIntroduceViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Absent without an expert section; the host becomes its delegate.
    const std::shared_ptr<KYStructureView>& expertStructureView() const { return expertStructureView_; }
    double viewHeight() const { return viewHeight_; }
    const std::shared_ptr<platform::View>& underLine() const { return underLine_; }
    const std::vector<std::shared_ptr<platform::ImageView>>& photoViews() const { return photoViews_; }

    // A tap on the photo view with this tag.
    void imageClick(int tag);

private:
    void configUI();
    void handleExpertStructureData(const KYStructureList& items, const QString& title);
    void handleTextData(const KYStructureList& items, const QString& title);
    void handleDetailImage(const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& photos);
    // The accent bar and heading of a section, from viewHeight; answers its bottom.
    double addHeading(const QString& title);

    std::shared_ptr<KYClassInfoModel> infoModel_;
    std::weak_ptr<KYClassIntroduceViewDelegate> delegate_;
    std::shared_ptr<KYStructureView> expertStructureView_;
    double viewHeight_ = 0;
    std::shared_ptr<platform::View> underLine_;
    std::vector<std::shared_ptr<platform::ImageView>> photoViews_;
};
