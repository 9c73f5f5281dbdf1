#pragma once

#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {
class ImageView;
class Label;
} // namespace platform

class KYClassInfoModel;

// The strip of parents who learnt a class: an icon, "已有N位爸妈学过" and
// one small round avatar per learner (view tags 100, 101, ...), over a grey
// 10-point band. Without avatars it shrinks at once to the band alone, so
// the host can read its frame right after setModel.
class KYClassInfoParentsTryView : public platform::View {
public:
    static inline const QString kTitleFormat = QStringLiteral("已有%1位爸妈学过");

    explicit KYClassInfoParentsTryView(const QRectF& frame = QRectF());
    ~KYClassInfoParentsTryView() override;

    const std::shared_ptr<KYClassInfoModel>& model() const { return model_; }
    // Setting the same model again leaves one avatar per learner.
    void setModel(const std::shared_ptr<KYClassInfoModel>& model);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::View>& underView() const { return underView_; }
    const std::shared_ptr<platform::View>& underLine() const { return underLine_; }
    size_t avatarCount() const { return avatarCount_; }

    // View:
    void layoutSubviews() override;

private:
    void loadShownAvatars();
    void configUI();

    std::shared_ptr<KYClassInfoModel> model_;
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::View> underView_;
    std::shared_ptr<platform::View> underLine_;
    size_t avatarCount_ = 0;
    // The avatars in learner order, also found by their tags.
    std::vector<std::shared_ptr<platform::ImageView>> avatars_;
};
