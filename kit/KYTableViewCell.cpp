/*
 * Styles a table cell with the app's colours and fonts, shows a count in a badge view made on
 * first use, and draws its own bottom rule. setBadge() stores the count and asks for layout.
 * layoutSubviews() then places the badge at the right, centred vertically, and moves the two
 * labels of a subtitle cell apart. draw() paints the rule unless the custom separator style is
 * kSeparatorNone.
 */
#include "kit/KYTableViewCell.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/BadgeView.h"
#include "platform/toolkit/text/Label.h"

#include <QPainter>

#include <algorithm>
#include <limits>

using UIColorKYAdditions::colorWithHex;

KYTableViewCell::KYTableViewCell(platform::TableViewCellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier) {
    const auto text = textLabel();
    text->setTextColor(colorWithHex(kTextColor));
    text->setFont(platform::Font::system(kTextFontSize));
    // A cell style without a detail label gives none here, and the detail is then left unstyled.
    if (const auto detail = detailTextLabel()) {
        detail->setTextColor(colorWithHex(kDetailTextColor));
        detail->setFont(platform::Font::system(kDetailFontSize));
    }
    setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    setSeparatorInset(platform::EdgeInsets{});
}

KYTableViewCell::~KYTableViewCell() = default;

void KYTableViewCell::setCustomSeparatorStyle(qint64 style) {
    customSeparatorStyle_ = style;
    setNeedsDisplay();
}

const std::shared_ptr<platform::BadgeView>& KYTableViewCell::hub() {
    // The badge view is made on first use and added to the content view once; later calls return
    // the same view.
    if (!hub_) {
        hub_ = std::make_shared<platform::BadgeView>();
        contentView()->addSubview(hub_);
    }
    return hub_;
}

void KYTableViewCell::setBadge(quint64 count) {
    badge_ = count;
    // Counts past what an int holds all read "99+" anyway.
    hub()->setValue(static_cast<int>(std::min<quint64>(count, std::numeric_limits<int>::max())));
    setNeedsLayout();
}

// View:

void KYTableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();

    const auto detail = detailTextLabel();
    // The shift applies only to a subtitle cell whose detail has text, and it moves the labels
    // apart by twice kSubtitleShift.
    if (style() == platform::TableViewCellStyle::Subtitle && detail && !detail->text().isEmpty()) {
        const auto text = textLabel();
        text->setFrame(text->frame().translated(0, -kSubtitleShift));
        detail->setFrame(detail->frame().translated(0, kSubtitleShift));
    }

    // With no count, the badge's frame is left as it was.
    if (badge_ != 0) {
        const QSizeF content = contentView()->bounds().size();
        hub()->setFrame(QRectF(content.width() - kBadgeSize - kBadgeRightMargin, (content.height() - kBadgeSize) / 2,
                               kBadgeSize, kBadgeSize));
    }
}

void KYTableViewCell::draw(QPainter& painter, const QRectF&) {
    if (customSeparatorStyle_ == kSeparatorNone) {
        return;
    }
    // The rule lies along the bottom edge, inside the cell, between the
    // separator insets.
    const QRectF area = bounds();
    const platform::EdgeInsets inset = separatorInset();
    // Insets wider than the cell clamp the rule to zero width rather than a negative one.
    const double width = std::max(0.0, area.width() - inset.left - inset.right);
    painter.fillRect(QRectF(area.left() + inset.left, area.bottom() - kRuleHeight, width, kRuleHeight),
                     colorWithHex(kRuleColor).qcolor());
}
