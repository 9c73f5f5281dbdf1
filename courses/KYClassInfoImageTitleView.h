#pragma once

#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

class KYClassInfoModel;

// The title block of an image-and-text class, 45 high: in a series the
// catalogue icon, the class's number ("3 / 12", the 3 large) and the title
// centred together as one row (icon and number are the catalogue button);
// outside a series the title alone, centred. The minutes are centred under
// it, and a rule closes the block.
class KYClassInfoImageTitleView : public platform::View {
public:
    explicit KYClassInfoImageTitleView(const QRectF& frame = QRectF());
    ~KYClassInfoImageTitleView() override;

    const std::shared_ptr<KYClassInfoModel>& model() const { return model_; }
    void setModel(const std::shared_ptr<KYClassInfoModel>& model);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& currentClassLabel() const { return currentClassLabel_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& accompanyLabel() const { return accompanyLabel_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::Button>& sectionButton() const { return sectionButton_; }

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> currentClassLabel_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> accompanyLabel_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::Button> sectionButton_;
    std::shared_ptr<KYClassInfoModel> model_;
};
