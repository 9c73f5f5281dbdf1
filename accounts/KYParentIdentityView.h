#pragma once

#include "kit/KYGender.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {
class Button;
class Label;
} // namespace platform

class KYParentIdentityView;

// Hears the identity view's next button.
class KYParentIdentityViewDelegate {
public:
    virtual ~KYParentIdentityViewDelegate() = default;
    virtual void KYParentIdentityViewNextButtonDidClick(KYParentIdentityView& view, platform::Button& button,
                                                        qint64 parentType) = 0;
};

// The parent-role question: a title, the mother and father pictures (the
// chosen one ringed in the accent colour and marked with a tick) and the
// next button, enabled once a role is chosen. Vertical gaps scale with the
// screen's height.
class KYParentIdentityView : public platform::View {
public:
    enum Tag { kMotherTag = 1, kFatherTag = 2, kCheckMarkTag = 3, kNextTag = 4 };

    static constexpr double kDesignHeight = 667;
    static constexpr double kTitleTop = 95;
    static constexpr double kTitleWidth = 200;
    static constexpr double kTitleHeight = 18;
    static constexpr double kTitleFontSize = 18;
    static constexpr double kSubtitleGap = 10;
    static constexpr double kSubtitleHeight = 12;
    static constexpr double kSubtitleFontSize = 12;
    static constexpr double kRolesGap = 75;
    static constexpr double kRoleWidth = 80;
    static constexpr double kRoleHeight = 110;
    static constexpr double kRoleSpacing = 75;
    static constexpr double kRoleFontSize = 15;
    // The title sits centred this far below the picture.
    static constexpr double kRoleTitleGap = 6;
    static constexpr double kRoleTitleHeight = 18;
    static constexpr double kPictureBorderWidth = 0.5;
    static constexpr double kPictureCornerRadius = 40;
    // The round picture at the top of a role button; the tick sits in its
    // lower right corner.
    static constexpr double kPictureSize = 80;
    static constexpr double kNextGap = 165;
    static constexpr double kNextWidth = 240;
    static constexpr double kNextHeight = 40;

    static inline const QString kTitle = QStringLiteral("选择你的身份");
    static inline const QString kSubtitle = QStringLiteral("定制家庭陪伴计划");
    static inline const QString kMotherTitle = QStringLiteral("妈妈");
    static inline const QString kFatherTitle = QStringLiteral("爸爸");
    static inline const QString kNextTitle = QStringLiteral("下一步");
    static inline const QString kMotherImageName = QStringLiteral("image_mom");
    static inline const QString kFatherImageName = QStringLiteral("image_dad");
    static inline const QString kCheckImageName = QStringLiteral("icon_checkbox_checked");

    explicit KYParentIdentityView(const QRectF& frame = QRectF());
    ~KYParentIdentityView() override;

    std::shared_ptr<KYParentIdentityViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYParentIdentityViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // The chosen KYGender code; 0 until a role is chosen.
    qint64 parentType() const { return parentType_; }

    void doNext(platform::Button& button);
    void buttonTouchDown(platform::Button& button);
    void selectRole(platform::Button& button);

    // View:
    void layoutSubviews() override;

private:
    void inintView();
    std::shared_ptr<platform::Button> roleButton(const QString& title, const QString& imageName, int tag);

    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> subtitle_;
    std::weak_ptr<KYParentIdentityViewDelegate> delegate_;
    qint64 parentType_ = 0;
};
