#pragma once

#include "kit/KYViewController.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class BadgeView;
}

// The base cell of the app's lists: its text styles, a disclosure arrow,
// no selection highlight, a thin rule drawn along its bottom and an
// optional count in a badge at the right of its content.
class KYTableViewCell : public platform::TableViewCell {
public:
    static constexpr quint32 kTextColor = KYViewController::kTitleColor;
    static constexpr double kTextFontSize = 15;
    static constexpr quint32 kDetailTextColor = KYPalette::kSecondaryText;
    static constexpr double kDetailFontSize = 12;
    static constexpr quint32 kRuleColor = KYPalette::kRule;
    static constexpr double kRuleHeight = 0.5;
    // The badge: a square at this distance before the content's right
    // edge, centred vertically.
    static constexpr double kBadgeSize = 20;
    static constexpr double kBadgeRightMargin = 5;
    // A subtitle cell with a detail moves each label this far apart.
    static constexpr double kSubtitleShift = 4;

    // The rule is drawn unless customSeparatorStyle is 0.
    static constexpr qint64 kSeparatorNone = 0;
    static constexpr qint64 kSeparatorBottomRule = 1;

    explicit KYTableViewCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                             const QString& reuseIdentifier = QString());
    ~KYTableViewCell() override;

    qint64 customSeparatorStyle() const { return customSeparatorStyle_; }
    void setCustomSeparatorStyle(qint64 style);

    // The count shown in the badge; 0 hides it.
    quint64 badge() const { return badge_; }
    void setBadge(quint64 count);
    // The badge view, made on first use inside the content view.
    const std::shared_ptr<platform::BadgeView>& hub();

    // View:
    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;

private:
    qint64 customSeparatorStyle_ = kSeparatorBottomRule;
    quint64 badge_ = 0;
    std::shared_ptr<platform::BadgeView> hub_;
};
