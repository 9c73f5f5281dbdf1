#pragma once

#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/core/View.h"

#include <QString>

namespace platform {

// A count in a red circle, as on an app icon or a tab. One digit sits in a
// circle; more digits stretch it into a pill. Counts above kMaximumShown
// read "99+" (a badge is a nudge, not a ledger, and stays small). A count
// of zero or less hides the badge.
//
// The badge sizes itself to its text and grows about its centre, since it
// is usually pinned by its centre to the corner of what it marks.
class BadgeView : public View {
public:
    static constexpr int kMaximumShown = 99;
    // At least this tall, and taller for a larger font.
    static constexpr double kHeight = 18;
    static constexpr double kVerticalPadding = 2;
    static constexpr double kHorizontalPadding = 5;
    static constexpr double kFontSize = 13;

    explicit BadgeView(int value = 0);

    int value() const { return value_; }
    void setValue(int value);
    // What the badge reads: "", "7", "42", "99+".
    QString text() const;
    static QString textFor(int value);

    Color badgeColor() const { return badgeColor_; }
    void setBadgeColor(const Color& color);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    const Font& font() const { return font_; }
    void setFont(const Font& font);

    // View:
    QSizeF intrinsicContentSize() const override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void draw(QPainter& painter, const QRectF& rect) override;

private:
    void refit();

    int value_ = 0;
    Color badgeColor_;
    Color textColor_ = Color::white();
    Font font_;
};

} // namespace platform
