#pragma once

#include "home/KYHomeHeaderInfoView.h"
#include "home/KYHomeModel.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {
class Label;
class SwipeGestureRecognizer;
class TapGestureRecognizer;
} // namespace platform

// The home screen's table header: this week's figures of the user and,
// with a linked spouse, of the spouse. With a spouse there are two
// overlapping white panels: the one in front shows the full figures, the
// one behind a 69-point strip with its avatar and unfinished count; a
// swipe, or a tap on the strip, slides the other one to the front. Without
// a spouse there is one full-width panel.
//
// Which panel is in front is told by the avatars: only the front panel's
// avatar takes touches (the owner's avatar action). The user's panel always
// lies above the spouse's, its shadow on its right edge.
//
// Whether a spouse is linked is read from the current user once, when the
// header is made; the owner makes a new header after every home answer.
class KYHomeHeaderView : public platform::View {
public:
    static inline const QString kMotherTitle = QStringLiteral("妈妈本周亲子陪伴");
    static inline const QString kFatherTitle = QStringLiteral("爸爸本周亲子陪伴");

    // The owner gives (0, 0, W, 187) with a linked spouse and (0, 0, W, 291)
    // without; W is the list's width.
    explicit KYHomeHeaderView(const QRectF& frame);
    ~KYHomeHeaderView() override;

    const std::shared_ptr<KYHomeHeaderModel>& headerSelfModel() const { return headerSelfModel_; }
    // Keeps the user's figures and shows them, and stretches the user's
    // panel to the header's height; the panel in front stays in front.
    void setHeaderSelfModel(const std::shared_ptr<KYHomeHeaderModel>& model);
    const std::shared_ptr<KYHomeHeaderModel>& headerPartModel() const { return headerPartModel_; }
    // Keeps the spouse's figures and shows them (when the header has the
    // spouse's panel).
    void setHeaderPartModel(const std::shared_ptr<KYHomeHeaderModel>& model);
    // The user's avatar again, from the current user's picture.
    void updateMyAvatar();

    // The owner attaches its avatar action to each block's avatarButton.
    const std::shared_ptr<KYHomeHeaderInfoView>& selfInfoView() const { return selfInfoView_; }
    // Null without a linked spouse, like every part of the spouse's panel.
    const std::shared_ptr<KYHomeHeaderInfoView>& partInfoView() const { return partInfoView_; }
    const std::shared_ptr<platform::View>& selfView() const { return selfView_; }
    const std::shared_ptr<platform::View>& target() const { return target_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::View>& parterView() const { return parterView_; }
    const std::shared_ptr<platform::View>& target2() const { return target2_; }
    const std::shared_ptr<platform::Label>& titleLabel2() const { return titleLabel2_; }

    // The slides, each 0.25 s; nothing happens unless a spouse is linked
    // (asked anew at each call) and the header was made with the spouse's
    // panel. Brings the spouse's panel to the front:
    void leftAnimation();
    // Brings the user's panel to the front:
    void rightAnimation();
    // A swipe on either panel: to the left brings the spouse's panel in,
    // to the right the user's.
    void swipeGesture(platform::SwipeGestureRecognizer& recognizer);
    // A tap on the panel at the back brings it to the front.
    void tapGesture(platform::TapGestureRecognizer& recognizer);

    // View:
    void layoutSubviews() override;

private:
    // Which panel a slide brought to the front; none before the first.
    enum class Slide { None, SpouseInFront, UserInFront };
    // Both panels and their blocks where the slide state puts them in the
    // header's bounds.
    void placePanels();
    void configUI();
    void addRecognizers(platform::View& panel);
    void handleModelData();
    // Whether sliding makes sense now.
    bool canSlide() const;

    std::shared_ptr<KYHomeHeaderModel> headerSelfModel_;
    std::shared_ptr<KYHomeHeaderModel> headerPartModel_;
    std::shared_ptr<KYHomeHeaderInfoView> selfInfoView_;
    std::shared_ptr<KYHomeHeaderInfoView> partInfoView_;
    std::shared_ptr<platform::View> selfView_;
    std::shared_ptr<platform::View> target_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::View> parterView_;
    std::shared_ptr<platform::View> target2_;
    std::shared_ptr<platform::Label> titleLabel2_;
    Slide slide_ = Slide::None;
    // Vouches for the header in its recognisers' actions and its slides'
    // completions. Last, so it ends first.
};
