/*
 * A single-line editable text control built on a TextInput model: it lays out the text as shown
 * (bullets when secure, any preedit underlined) through a cached layout, scrolls it sideways while
 * editing to keep the caret in view, and draws the border, text, selection, caret, placeholder and
 * clear button. shown() is the shared step behind drawing, caret placement and tap handling, and
 * it updates the mutable scrollX_, so each call's scroll starts from the last one. User edits
 * reach the field through the TextInputClient methods, which redraw and send EditingChanged plus a
 * notification. The weakly held delegate is asked before editing begins, ends or changes, on
 * Return and before clearing; an absent or expired delegate allows everything.
 */
#include "platform/toolkit/text/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Window.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The cross inside the clear button's circle, as a share of its size.
constexpr double kClearCrossShare = 0.28;
// Pen width of the two strokes of the cross.
constexpr double kClearCrossWidth = 1.5;
// The selection shows in the tint colour at this alpha.
constexpr double kSelectionAlpha = 0.25;

// How many characters (not UTF-16 units) precede `index`: a secure field
// shows one bullet for each.
int characterCount(const QString& text, int index) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Counts grapheme boundaries after 0 up to and including `index`. For "ab" and index 1 the
    // boundaries are 1 and 2, so the count is 1. An index inside a character (the middle of a
    // surrogate pair) counts only the characters that end at or before it, and index 0 gives 0.
    for (qsizetype at = finder.toNextBoundary(); at != -1 && at <= index; at = finder.toNextBoundary()) {
        ++count;
    }
    return count;
}

// The UTF-16 index where the character numbered `count` starts.
int characterIndex(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int index = 0;
    // Steps over `count` grapheme boundaries. A count past the end stops at the text's end, and 0
    // or a negative count gives 0. For "e" plus a combining accent followed by "x", count 1 gives
    // 2, not 1.
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            break;
        }
        index = int(next);
    }
    return index;
}

// The result goes negative when `width` exceeds `available`, so callers floor it at 0. Natural and
// Justified place text like Left. For available 100 and width 40, Center gives 30 and Right gives
// 60.
double alignedOffset(TextAlignment alignment, double available, double width) {
    switch (alignment) {
    case TextAlignment::Center:
        return (available - width) / 2;
    case TextAlignment::Right:
        return available - width;
    case TextAlignment::Left:
    case TextAlignment::Natural:
    case TextAlignment::Justified:
        return 0;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

} // namespace

// Holds the layout by reference, not as a copy, so use a Shown straight away rather than keeping
// it across calls that may lay out again.
struct TextField::Shown {
    const TextEngine::Layout& layout; // the field's cached layout
    QRectF rect;                      // where the text goes
    double x = 0;                     // the layout's left edge
    // Top of the line box, picked by the vertical content alignment.
    double top = 0;
    int caret = 0; // in the shown text
};

Color TextField::placeholderColor() {
    return Color::rgb(0xC7 / 255.0, 0xC7 / 255.0, 0xCD / 255.0);
}

Color TextField::roundedRectBorderColor() {
    return Color::grey(0.8);
}

Color TextField::clearButtonColor() {
    return Color::grey(0.7);
}

// Not opaque, because draw fills only inside the rounded border and leaves the rest of the bounds
// alone. The change check lives in input_, a member, so capturing `this` cannot outlive the field.
// With no delegate, or one that has gone away, every change passes.
TextField::TextField(const QRectF& frame) : Control(frame), tintColor_(Button::defaultTintColor()) {
    setOpaque(false);
    setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    input_.setChangeCheck([this](TextRange range, const QString& replacement) {
        const auto delegate = delegate_.lock();
        return !delegate || delegate->textFieldShouldChangeCharacters(*this, range, replacement);
    });
}

TextField::~TextField() = default;

// Content

void TextField::setText(const QString& text) {
    // The same text with no preedit changes nothing. With a preedit pending, the call still goes
    // to the model even though text() already matches.
    if (text == input_.text() && !input_.hasMarkedText()) {
        return;
    }
    input_.setText(text);
    // The scroll starts over for new text; shown() sets it again when it next runs.
    scrollX_ = 0;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> placeholder) {
    attributedPlaceholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setTintColor(const Color& color) {
    tintColor_ = color;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    // The border adds insets, which change both the text rect and the fitted size.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view leaves this field before the new one joins; passing null only removes.
    if (leftView_) {
        leftView_->removeFromSuperview();
    }
    leftView_ = std::move(view);
    if (leftView_) {
        addSubview(leftView_);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_) {
        rightView_->removeFromSuperview();
    }
    rightView_ = std::move(view);
    if (rightView_) {
        addSubview(rightView_);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setKeyboardType(KeyboardType type) {
    keyboardType_ = type;
    // Only the number pad filters input; every other type clears the filter. inputMethodHints()
    // reports the same choice to the platform.
    input_.setFilter(type == KeyboardType::NumberPad ? TextFilter::Digits : TextFilter::None);
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange range) {
    input_.setSelectedRange(range);
    setNeedsDisplay();
}

// Geometry

bool TextField::showsAccessory(TextFieldViewMode mode) const {
    // Reads the editing state on each call. Beginning or ending editing can therefore show or hide
    // accessories, which is why didBeginEditing and didEndEditing ask for layout.
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return isEditing();
    case TextFieldViewMode::UnlessEditing:
        return !isEditing();
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

bool TextField::showsClearButton() const {
    // Needs committed text; a preedit alone does not show the button.
    return !input_.text().isEmpty() && showsAccessory(clearButtonMode_);
}

QRectF TextField::leftViewRectForBounds(const QRectF& bounds) const {
    const QSizeF size = leftView_ ? leftView_->bounds().size() : QSizeF();
    // Flush left and centred vertically. With no view, this is a zero-size rect at the middle of
    // the left edge.
    return QRectF(bounds.left(), bounds.center().y() - size.height() / 2, size.width(), size.height());
}

QRectF TextField::rightViewRectForBounds(const QRectF& bounds) const {
    const QSizeF size = rightView_ ? rightView_->bounds().size() : QSizeF();
    return QRectF(bounds.right() - size.width(), bounds.center().y() - size.height() / 2, size.width(), size.height());
}

QRectF TextField::clearButtonRectForBounds(const QRectF& bounds) const {
    // Sits a margin in from the right edge, or flush against a visible right view. For bounds
    // 0..200 with no right view, `right` is 195 and the button spans 176..195.
    double right = bounds.right() - kClearButtonMargin;
    if (rightView_ && showsAccessory(rightViewMode_)) {
        right = rightViewRectForBounds(bounds).left();
    }
    return QRectF(right - kClearButtonSize, bounds.center().y() - kClearButtonSize / 2, kClearButtonSize,
                  kClearButtonSize);
}

// Starts from the border inset, then each visible side view and the clear button can only narrow
// the rect. For bounds 0..200 with a rounded border and the clear button showing, left is 7 and
// right is min(193, 176) = 176, giving a width of 169. The width never drops below 0.
QRectF TextField::textRectForBounds(const QRectF& bounds) const {
    const double inset = borderStyle_ == TextBorderStyle::RoundedRect ? kRoundedRectHorizontalInset : 0;
    double left = bounds.left() + inset;
    double right = bounds.right() - inset;
    if (leftView_ && showsAccessory(leftViewMode_)) {
        left = std::max(left, leftViewRectForBounds(bounds).right());
    }
    if (rightView_ && showsAccessory(rightViewMode_)) {
        right = std::min(right, rightViewRectForBounds(bounds).left());
    }
    if (showsClearButton()) {
        right = std::min(right, clearButtonRectForBounds(bounds).left());
    }
    return QRectF(left, bounds.top(), std::max(0.0, right - left), bounds.height());
}

QString TextField::shownText() const {
    const QString display = input_.displayText();
    if (!secure_) {
        return display;
    }
    // Secure text shows one bullet per grapheme of the display text, preedit included.
    return QString(characterCount(display, int(display.size())), kSecureBullet);
}

int TextField::toShownIndex(int displayIndex) const {
    return secure_ ? characterCount(input_.displayText(), displayIndex) : displayIndex;
}

int TextField::fromShownIndex(int shownIndex) const {
    return secure_ ? characterIndex(input_.displayText(), shownIndex) : shownIndex;
}

TextField::Shown TextField::shown() const {
    const QRectF bounds = this->bounds();
    // Subclasses may give editing its own rect.
    const QRectF rect = isEditing() ? editingRectForBounds(bounds) : textRectForBounds(bounds);
    const QString text = shownText();
    AttributedString attributed(text, TextAttributes{.font = font_, .foregroundColor = textColor_});
    // Marked ranges are in display indices, which do not line up with the bullet string, so secure
    // fields skip the underline.
    if (const auto marked = input_.markedTextRange(); marked && !secure_) {
        attributed.addAttributes(TextAttributes{.underline = UnderlineStyle::Single}, marked->location, marked->length);
    }
    TextOptions options;
    options.wrap = TextWrap::None;
    options.maximumLines = 1;
    // While editing, the line is laid out whole and scrolled instead of truncated.
    double maxWidth = TextEngine::kUnbounded;
    if (!isEditing()) {
        // At rest, a text too long for the field ends in an ellipsis.
        options.truncation = TextTruncation::Tail;
        maxWidth = rect.width();
    }
    // The cache lays out again only when the attributed text, font, width or options differ.
    Shown shown{shownLayout_.get(attributed, font_, maxWidth, options), rect};

    // Places the line by the font's line height; Fill centres it like Center.
    const double lineHeight = font_.lineHeight();
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Top:
        shown.top = shown.rect.top();
        break;
    case ContentVerticalAlignment::Bottom:
        shown.top = shown.rect.bottom() - lineHeight;
        break;
    case ContentVerticalAlignment::Center:
    case ContentVerticalAlignment::Fill:
        shown.top = shown.rect.center().y() - lineHeight / 2;
        break;
    }

    const double width = shown.layout.size().width();
    // Keeps room for the caret so that it still fits after the last character.
    const double room = std::max(0.0, shown.rect.width() - kCaretWidth);
    // When the text fits, or the field is at rest, there is no scroll and the alignment applies.
    // With a rect 100 wide and a layout 40 wide, Right puts the text at left + 60. `fitted` caps a
    // layout that is wider than the rect.
    if (!isEditing() || width <= room) {
        scrollX_ = 0;
        const double fitted = std::min(width, shown.rect.width());
        shown.x = shown.rect.left() + std::max(0.0, alignedOffset(alignment_, shown.rect.width(), fitted));
        shown.caret = toShownIndex(input_.displayCaret());
        return shown;
    }
    // Too long to show whole while editing: scroll just enough to keep the
    // caret in sight.
    shown.caret = toShownIndex(input_.displayCaret());
    // The first clamp moves the window just enough to hold the caret; the second keeps either end
    // from scrolling past the text. Both ranges are ordered, since room ≥ 0 and here width > room.
    // With room 98, width 300, caret at 250 and scroll 0, the scroll becomes clamp(0, 152, 250) =
    // 152, which is within 0..202. Moving the caret to 10 then gives clamp(152, -88, 10) = 10.
    const double caretX = shown.layout.cursorX(shown.caret);
    scrollX_ = std::clamp(scrollX_, caretX - room, caretX);
    scrollX_ = std::clamp(scrollX_, 0.0, width - room);
    shown.x = shown.rect.left() - scrollX_;
    return shown;
}

QRectF TextField::caretRect() const {
    return isEditing() ? caretRect(shown()) : QRectF();
}

QRectF TextField::caretRect(const Shown& shown) const {
    double x = shown.x;
    // With no shown text, the caret is aligned as if it were a line one caret wide.
    if (shown.layout.lines().empty()) {
        x = shown.rect.left() + std::max(0.0, alignedOffset(alignment_, shown.rect.width(), kCaretWidth));
    } else {
        x += shown.layout.cursorX(shown.caret);
    }
    return QRectF(x, shown.top, kCaretWidth, font_.lineHeight());
}

QRectF TextField::caretRectInWindow() const {
    return convertRectTo(caretRect(), nullptr);
}

QSizeF TextField::sizeThatFits(const QSizeF&) const {
    // Ignores the proposed size. An empty field is measured by its placeholder; otherwise by the
    // shown text, bullets and preedit included. A rounded field with text 80.3 wide is 80.3 + 2 +
    // 14 = 96.3, rounded up to 97. The clear button adds nothing.
    const QString sample = input_.text().isEmpty() ? placeholder_ : shownText();
    const bool rounded = borderStyle_ == TextBorderStyle::RoundedRect;
    double width = TextEngine::width(sample, font_) + kCaretWidth;
    if (rounded) {
        width += 2 * kRoundedRectHorizontalInset;
    }
    double height = std::ceil(font_.lineHeight());
    if (rounded) {
        height += 2 * kRoundedRectVerticalInset;
    }
    for (const auto& [view, mode] : {std::pair(leftView_, leftViewMode_), std::pair(rightView_, rightViewMode_)}) {
        if (view && showsAccessory(mode)) {
            width += view->bounds().width();
            height = std::max(height, view->bounds().height());
        }
    }
    return QSizeF(std::ceil(width), height);
}

QSizeF TextField::intrinsicContentSize() const {
    return sizeThatFits(QSizeF());
}

// Focus

bool TextField::shouldBeginEditing() {
    const auto delegate = delegate_.lock();
    return !delegate || delegate->textFieldShouldBeginEditing(*this);
}

void TextField::didBeginEditing() {
    // Accessories and the rect used for the text depend on editing, so both layout and display are
    // redone.
    setNeedsLayout();
    setNeedsDisplay();
    if (const auto delegate = delegate_.lock()) {
        delegate->textFieldDidBeginEditing(*this);
    }
    sendActions(ControlEvent::EditingDidBegin);
}

bool TextField::shouldEndEditing() {
    const auto delegate = delegate_.lock();
    return !delegate || delegate->textFieldShouldEndEditing(*this);
}

void TextField::didEndEditing() {
    // Resting text is never scrolled.
    scrollX_ = 0;
    setNeedsLayout();
    setNeedsDisplay();
    if (const auto delegate = delegate_.lock()) {
        delegate->textFieldDidEndEditing(*this);
    }
    sendActions(ControlEvent::EditingDidEnd);
}

// Control

void TextField::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    // A disabled field cannot be first responder, so it stops editing as well.
    if (!enabled && isEditing()) {
        resignFirstResponder();
    }
}

void TextField::endTracking(const Touch* touch, const TouchEvent* event) {
    Control::endTracking(touch, event);
    if (!touch) {
        return;
    }
    const QPointF point = touch->locationIn(this);
    // A lift outside the bounds, after dragging off, does nothing.
    if (!bounds().contains(point)) {
        return;
    }
    // A hit on the clear button clears without beginning editing.
    if (showsClearButton() && clearButtonRectForBounds(bounds()).contains(point)) {
        clearFromButton();
        return;
    }
    // Becoming first responder runs delegate calls and actions that may release the field. The
    // weak pointer shows whether it still exists, and isEditing shows whether editing was refused.
    const std::weak_ptr<View> weak = weak_from_this();
    if (!isEditing() && !becomeFirstResponder()) {
        return;
    }
    if (weak.expired() || !isEditing()) {
        return;
    }
    // The caret goes where the finger lifted, between characters.
    const Shown shown = this->shown();
    // The layout's x is relative to its left edge. Only x matters on a single line.
    const int shownIndex = shown.layout.cursorIndexAt(QPointF(point.x() - shown.x, 0));
    // The tap point maps back through three index spaces: shown (bullets), display (with preedit),
    // then model.
    const int index = input_.fromDisplayIndex(fromShownIndex(shownIndex));
    edit([index](TextInput& input) { input.moveTo(index); });
}

void TextField::clearFromButton() {
    if (const auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldClear(*this)) {
        return;
    }
    // Clears through edit(), like a user change, not through setText.
    edit([](TextInput& input) { input.setText(QString()); });
}

// TextInputClient

void TextField::textInputDidChange(TextInputChange change) {
    // Actions sent below may release the field, so the notification is posted only if it is still
    // alive, with a shared pointer to it as the object.
    const std::weak_ptr<View> weak = weak_from_this();
    if (isEditing()) {
        restartCaretBlink(); // steady while the user types or moves
    }
    setNeedsLayout();
    setNeedsDisplay();
    // A change that leaves the text alone, such as a caret move, only redraws.
    if (!change.text) {
        return;
    }
    sendActions(ControlEvent::EditingChanged);
    if (const auto self = std::static_pointer_cast<TextField>(weak.lock())) {
        NotificationCenter::defaultCenter().post(kTextDidChangeNotification, self);
    }
}

void TextField::returnPressed() {
    const std::weak_ptr<View> weak = weak_from_this();
    if (const auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldReturn(*this)) {
        return;
    }
    // The delegate may have released the field.
    if (weak.expired()) {
        return;
    }
    // A target for "did end on exit" means the keyboard should go.
    const bool dismisses = bool(allControlEvents() & ControlEvent::EditingDidEndOnExit);
    sendActions(ControlEvent::EditingDidEndOnExit);
    if (dismisses && !weak.expired()) {
        resignFirstResponder();
    }
}

Qt::InputMethodHints TextField::inputMethodHints() const {
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (keyboardType_ == KeyboardType::NumberPad) {
        hints |= Qt::ImhDigitsOnly;
    }
    if (secure_) {
        // Secure entry also asks the input method to hide, not learn, not predict and not
        // capitalise the text.
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    }
    return hints;
}

Qt::EnterKeyType TextField::enterKeyType() const {
    switch (returnKeyType_) {
    case ReturnKeyType::Default:
        return Qt::EnterKeyDefault;
    case ReturnKeyType::Go:
        return Qt::EnterKeyGo;
    case ReturnKeyType::Next:
        return Qt::EnterKeyNext;
    case ReturnKeyType::Search:
        return Qt::EnterKeySearch;
    case ReturnKeyType::Send:
        return Qt::EnterKeySend;
    case ReturnKeyType::Done:
        return Qt::EnterKeyDone;
    }
    // Reached only for a value outside the enumerators.
    return Qt::EnterKeyDefault;
}

// View

void TextField::layoutSubviews() {
    // Side views get their frames even while hidden, so showing one needs only a change of mode or
    // editing state.
    Control::layoutSubviews();
    const QRectF bounds = this->bounds();
    if (leftView_) {
        leftView_->setHidden(!showsAccessory(leftViewMode_));
        leftView_->setFrame(leftViewRectForBounds(bounds));
    }
    if (rightView_) {
        rightView_->setHidden(!showsAccessory(rightViewMode_));
        rightView_->setFrame(rightViewRectForBounds(bounds));
    }
}

void TextField::draw(QPainter& painter, const QRectF&) {
    const QRectF bounds = this->bounds();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (borderStyle_ == TextBorderStyle::RoundedRect) {
        // Inset by half the stroke so that the border lies wholly inside the bounds.
        const double half = kRoundedRectBorderWidth / 2;
        QPainterPath outline;
        outline.addRoundedRect(bounds.adjusted(half, half, -half, -half), kRoundedRectCornerRadius,
                               kRoundedRectCornerRadius);
        painter.fillPath(outline, Color::white().qcolor());
        painter.strokePath(outline, QPen(roundedRectBorderColor().qcolor(), kRoundedRectBorderWidth));
    }

    // May update scrollX_ before anything is drawn.
    const Shown shown = this->shown();
    // The caret may stand just outside the text at either end. Cut at the
    // sides only, as a label does: a field shorter than its line shows the
    // line whole, centred on it.
    painter.setClipRect(shown.rect.adjusted(-kCaretWidth, -kLineOverflowAllowance, kCaretWidth, kLineOverflowAllowance),
                        Qt::IntersectClip);
    // No laid-out line means no shown text, so the placeholder draws, even while editing.
    if (shown.layout.lines().empty()) {
        drawPlaceholder(painter, placeholderRectForBounds(bounds));
    } else {
        const TextRange selection = input_.selectedRange();
        // The selection draws only while editing and with no preedit. Its ends map to shown
        // indices so that they fall on the bullets of a secure field.
        if (isEditing() && !selection.isEmpty() && !input_.hasMarkedText()) {
            const double from = shown.layout.cursorX(toShownIndex(selection.location));
            const double to = shown.layout.cursorX(toShownIndex(selection.end()));
            painter.fillRect(QRectF(shown.x + from, shown.top, to - from, font_.lineHeight()),
                             tintColor_.withAlpha(kSelectionAlpha).qcolor());
        }
        painter.setPen(textColor_.qcolor());
        shown.layout.draw(painter, QPointF(shown.x, shown.top));
    }
    // The caret hides while a selection is showing.
    if (isEditing() && isCaretBlinkOn() && input_.selectedRange().isEmpty()) {
        painter.fillRect(caretRect(shown), tintColor_.qcolor());
    }
    // Restored before the clear button so that the button is not cut by the text clip.
    painter.restore();

    if (showsClearButton()) {
        drawClearButton(painter, clearButtonRectForBounds(bounds));
    }
}

void TextField::drawPlaceholder(QPainter& painter, const QRectF& rect) const {
    // The attributed placeholder wins; the plain one is wrapped without attributes.
    AttributedString placeholder = attributedPlaceholder_.value_or(AttributedString(placeholder_));
    if (placeholder.isEmpty()) {
        return;
    }
    // Fills in only what each run lacks; a run's own font and colour stay.
    placeholder.updateAttributes(0, placeholder.length(), [&](TextAttributes& run) {
        run.font = run.font.value_or(font_);
        run.foregroundColor = run.foregroundColor.value_or(placeholderColor());
    });
    TextOptions options;
    options.wrap = TextWrap::None;
    options.maximumLines = 1;
    options.truncation = TextTruncation::Tail;
    const TextEngine::Layout& layout = placeholderLayout_.get(placeholder, font_, rect.width(), options);
    const double height = layout.size().height();
    // Centred on the layout's own height by default, including for Fill.
    double top = rect.center().y() - height / 2;
    if (contentVerticalAlignment() == ContentVerticalAlignment::Top) {
        top = rect.top();
    } else if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom) {
        top = rect.bottom() - height;
    }
    // A placeholder wider than the rect starts at its left edge.
    const double x = rect.left() + std::max(0.0, alignedOffset(alignment_, rect.width(), layout.size().width()));
    layout.draw(painter, QPointF(x, top));
}

void TextField::drawClearButton(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(clearButtonColor().qcolor());
    painter.drawEllipse(rect);
    // Half the arm length: for the 19-point button this is 19 × 0.28 / 2 = 2.66, so each stroke
    // runs about 5.3 points across.
    const double half = rect.width() * kClearCrossShare / 2;
    const QPointF c = rect.center();
    painter.setPen(QPen(Color::white().qcolor(), kClearCrossWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
    painter.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
    painter.restore();
}

} // namespace platform
