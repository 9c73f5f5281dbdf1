/*
 * Implements a scrolled, wrapping, multi-line text editor on top of a ScrollView and a TextInput.
 * The TextInput holds the text, the selection and any marked text. Every setter or input change
 * drops the cached layout, and textLayout rebuilds it lazily at the current text width.
 * updateContentSize turns the layout's height plus the insets into the content size. Caret
 * geometry is first computed relative to the text origin, then translated into content coordinates
 * for drawing and scrolling. The delegate is held weakly; each question put to it is answered yes
 * when it is gone.
 */
#include "platform/toolkit/text/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/core/Window.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The selection shows in the tint colour at this alpha.
constexpr double kTextViewSelectionAlpha = 0.25;

// True when the last UTF-16 unit is a line feed or carriage return. The engine opens no line after
// such a break, so callers add one for the caret.
bool endsWithBreak(const QString& text) {
    return !text.isEmpty() && (text.back() == u'\n' || text.back() == u'\r');
}

// Gives the horizontal offset of a run `width` wide inside `available`, clamped to 0 so an
// over-wide run starts at the left. Example: Center with available 100 and width 40 gives 30.
// Natural and Justified are treated like Left.
double textViewAlignedOffset(TextAlignment alignment, double available, double width) {
    switch (alignment) {
    case TextAlignment::Center:
        return std::max(0.0, (available - width) / 2);
    case TextAlignment::Right:
        return std::max(0.0, available - width);
    case TextAlignment::Left:
    case TextAlignment::Natural:
    case TextAlignment::Justified:
        return 0;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

} // namespace

TextView::TextView(const QRectF& frame) : ScrollView(frame), tintColor_(Button::defaultTintColor()) {
    setBackgroundColor(Color::white());
    // Every user edit through input_ passes this check. With no delegate, or one already
    // destroyed, the edit is allowed.
    input_.setChangeCheck([this](TextRange range, const QString& replacement) {
        const auto delegate = delegate_.lock();
        return !delegate || delegate->textViewShouldChangeText(*this, range, replacement);
    });
    // Run before any layout pass, so even an empty view already reserves one line plus the insets.
    updateContentSize();
    tap_ = std::make_shared<TapGestureRecognizer>();
    // The recognizer stays installed whether or not the view is editable; taps reach tapped only
    // while editable_ is set.
    tap_->addTarget(owner(), [this](GestureRecognizer& recognizer) {
        if (editable_) {
            tapped(recognizer.locationInView(this));
        }
    });
    addGestureRecognizer(tap_);
}

TextView::~TextView() = default;

Subscription TextView::observeTextDidChange(std::function<void()> handler) {
    // The observer is keyed on this view as sender, so notifications posted by other text views
    // never reach the handler.
    const TextView* self = this;
    return NotificationCenter::defaultCenter().addObserver(
        kTextDidChangeNotification, self, [handler = std::move(handler)](const Notification&) { handler(); });
}

// Content

void TextView::setText(const QString& text) {
    // Skipped only when the text matches and no marked text is pending. With marked text, even the
    // same string still goes through input_.setText.
    if (text == input_.text() && !input_.hasMarkedText()) {
        return;
    }
    input_.setText(text);
    // Text set from code invalidates directly and posts nothing, unlike textInputDidChange.
    invalidateText();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    invalidateText();
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    invalidateText();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    invalidateText();
}

void TextView::setTintColor(const Color& color) {
    tintColor_ = color;
    // Tint only colours the selection and the caret, not the layout, so a redraw is enough.
    setNeedsDisplay();
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
    textContainerInset_ = inset;
    invalidateText();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    // Turning editing off while focused goes through resignFirstResponder, which runs the
    // end-editing path.
    if (!editable && isEditing()) {
        resignFirstResponder();
    }
}

void TextView::setKeyboardType(KeyboardType type) {
    keyboardType_ = type;
    // NumberPad also limits input_ to digits, matching the ImhDigitsOnly hint given to the input
    // method.
    input_.setFilter(type == KeyboardType::NumberPad ? TextFilter::Digits : TextFilter::None);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    delegate_ = delegate;
    // The same delegate is handed to ScrollView, so one object receives both scroll and text
    // callbacks.
    ScrollView::setDelegate(std::move(delegate));
}

void TextView::setSelectedRange(TextRange range) {
    input_.setSelectedRange(range);
    setNeedsDisplay();
}

// Text layout

QPointF TextView::textOrigin() const {
    // The line fragment padding is added on the left only; textWidth removes it from both sides.
    return QPointF(textContainerInset_.left + kLineFragmentPadding, textContainerInset_.top);
}

double TextView::textWidth(double viewWidth) const {
    // Example: a 200-wide view with left and right insets of 0 leaves 200 - 2*5 = 190. Clamped to
    // 0 when the view is narrower than the insets plus the padding.
    return std::max(0.0, viewWidth - textContainerInset_.left - textContainerInset_.right - 2 * kLineFragmentPadding);
}

const TextEngine::Layout& TextView::textLayout() const {
    const double width = textWidth(bounds().width());
    // Rebuilt when invalidated or when the bounds width has changed since the last build, so a
    // resize needs no explicit invalidation.
    if (!layout_ || layoutWidth_ != width) {
        // Lays out the display text, which includes marked text, and underlines the marked range
        // so the composition is visible.
        AttributedString text(input_.displayText(), TextAttributes{.font = font_, .foregroundColor = textColor_});
        if (const auto marked = input_.markedTextRange()) {
            text.addAttributes(TextAttributes{.underline = UnderlineStyle::Single}, marked->location, marked->length);
        }
        TextOptions options;
        options.alignment = alignment_;
        layout_.emplace(TextEngine::layout(text, font_, width, options));
        layoutWidth_ = width;
    }
    return *layout_;
}

void TextView::invalidateText() {
    // The layout is dropped before updateContentSize, which rebuilds it, so the new content size
    // reflects the new text.
    layout_.reset();
    updateContentSize();
    setNeedsDisplay();
}

double TextView::textHeight(const TextEngine::Layout& layout) const {
    // An empty text and a final line break both leave the caret on a line
    // of its own, which the engine does not count.
    double height = layout.size().height();
    // Example: with lineHeight 15, an empty text measures 15, and two lines ending in a break
    // measure 30 + 15 = 45.
    if (layout.lines().empty()) {
        height = font_.lineHeight();
    } else if (endsWithBreak(input_.displayText())) {
        height += font_.lineHeight();
    }
    return height;
}

QSizeF TextView::sizeThatFits(const QSizeF& size) const {
    // A non-positive width falls back to the current bounds width.
    const double width = size.width() > 0 ? size.width() : bounds().width();
    // Measures text() alone, without marked text or colour, in a fresh layout, so the cache is not
    // touched by this const call.
    AttributedString text(input_.text(), TextAttributes{.font = font_});
    TextOptions options;
    options.alignment = alignment_;
    const TextEngine::Layout layout = TextEngine::layout(text, font_, textWidth(width), options);
    double height = layout.lines().empty() ? font_.lineHeight() : layout.size().height();
    if (!layout.lines().empty() && endsWithBreak(input_.text())) {
        height += font_.lineHeight();
    }
    // Rounded up so the fitted height never cuts off a fraction of the last line.
    return QSizeF(width, std::ceil(textContainerInset_.top + height + textContainerInset_.bottom));
}

void TextView::updateContentSize() {
    const double height = textContainerInset_.top + textHeight(textLayout()) + textContainerInset_.bottom;
    // Content width follows the bounds, and the height is rounded up to whole units.
    setContentSize(QSizeF(bounds().width(), std::ceil(height)));
}

// Caret

QRectF TextView::caretRectAt(int displayIndex) const {
    const TextEngine::Layout& layout = textLayout();
    const double lineHeight = font_.lineHeight();
    const QString display = input_.displayText();
    // The caret gets its own line when there is no text, or when it sits at or past the end of a
    // text that ends in a break.
    if (layout.lines().empty() || (displayIndex >= int(display.size()) && endsWithBreak(display))) {
        // A line of its own, below whatever text there is.
        const double top = layout.lines().empty() ? 0 : layout.size().height();
        // Aligned as a zero-width run, so Center alignment puts that caret at mid-width.
        const double x = textViewAlignedOffset(alignment_, textWidth(bounds().width()), 0);
        return QRectF(x, top, kCaretWidth, lineHeight);
    }
    // Otherwise the caret takes its x from the engine and its top and height from the line that
    // holds the index.
    const TextEngine::Line& line = layout.lines()[size_t(layout.lineForIndex(displayIndex))];
    return QRectF(layout.cursorX(displayIndex), line.rect.top(), kCaretWidth, line.rect.height());
}

QRectF TextView::caretRect() const {
    // Empty while not editing; scrollCaretToVisible and draw only use it while editing.
    if (!isEditing()) {
        return QRectF();
    }
    return caretRectAt(input_.displayCaret()).translated(textOrigin());
}

QRectF TextView::caretRectInWindow() const {
    // Passing nullptr as the target view converts to window coordinates.
    return convertRectTo(caretRect(), nullptr);
}

void TextView::scrollToShow(const QRectF& rect) {
    const double visibleTop = contentOffset().y();
    const double visibleBottom = visibleTop + bounds().height();
    double y = visibleTop;
    // Scrolls down just enough to bring the bottom into view; if the top is then above, the top
    // wins, so a rect taller than the view shows its top. Example: view height 100, offset 0 and
    // rect 150..170 give y 70.
    if (rect.bottom() > visibleBottom) {
        y = rect.bottom() - bounds().height();
    }
    if (rect.top() < y) {
        y = rect.top();
    }
    // Clamped to the scroll range. The max keeps the upper bound at or above the lower one when
    // the content is shorter than the view.
    y = std::clamp(y, minimumContentOffset().y(), std::max(minimumContentOffset().y(), maximumContentOffset().y()));
    if (y != visibleTop) {
        setContentOffset(QPointF(contentOffset().x(), y));
    }
}

void TextView::scrollCaretToVisible() {
    if (!isEditing()) {
        return;
    }
    // The inset around the text shows too, so the caret never sits on the edge.
    const QRectF caret = caretRect();
    scrollToShow(caret.adjusted(0, -textContainerInset_.top, 0, textContainerInset_.bottom));
}

void TextView::scrollRangeToVisible(TextRange range) {
    // Both ends are mapped to display indices, and the rect unites the carets at each end.
    const int from = input_.toDisplayIndex(range.location);
    const int to = input_.toDisplayIndex(range.end());
    const QRectF rect = caretRectAt(from).united(caretRectAt(to)).translated(textOrigin());
    scrollToShow(rect.adjusted(0, -textContainerInset_.top, 0, textContainerInset_.bottom));
}

// Focus

bool TextView::shouldBeginEditing() {
    const auto delegate = delegate_.lock();
    return !delegate || delegate->textViewShouldBeginEditing(*this);
}

void TextView::didBeginEditing() {
    setNeedsDisplay();
    scrollCaretToVisible();
    if (const auto delegate = delegate_.lock()) {
        delegate->textViewDidBeginEditing(*this);
    }
}

bool TextView::shouldEndEditing() {
    const auto delegate = delegate_.lock();
    return !delegate || delegate->textViewShouldEndEditing(*this);
}

void TextView::didEndEditing() {
    setNeedsDisplay();
    if (const auto delegate = delegate_.lock()) {
        delegate->textViewDidEndEditing(*this);
    }
}

void TextView::tapped(const QPointF& point) {
    // becomeFirstResponder runs delegate callbacks that could destroy this view; the weak pointer
    // catches that before any member is used.
    const std::weak_ptr<View> weak = weak_from_this();
    // Already editing skips focusing; a refused focus ends the tap.
    if (!isEditing() && !becomeFirstResponder()) {
        return;
    }
    if (weak.expired() || !isEditing()) {
        return;
    }
    const QPointF inText = point - textOrigin();
    const TextEngine::Layout& layout = textLayout();
    int index = 0;
    // A tap below the last laid-out line, including the caret's own empty line, goes to the end of
    // the display text.
    if (!layout.lines().empty() && inText.y() >= layout.size().height()) {
        index = int(input_.displayText().size()); // below the last line
    } else {
        index = layout.cursorIndexAt(inText);
    }
    // The display index is mapped back to a text index before the caret moves.
    const int target = input_.fromDisplayIndex(index);
    edit([target](TextInput& input) { input.moveTo(target); });
}

// TextInputClient

void TextView::textInputDidChange(TextInputChange change) {
    // Delegate callbacks below may destroy the view; weak is checked before the notification is
    // posted.
    const std::weak_ptr<View> weak = weak_from_this();
    // Only text or marked-text changes need a new layout; a selection-only change just redraws.
    if (change.text || change.marked) {
        layout_.reset();
        updateContentSize();
    }
    if (isEditing()) {
        restartCaretBlink();
    }
    setNeedsDisplay();
    scrollCaretToVisible();
    // Text changes also report a selection change, since typing moves the caret.
    if (change.selection || change.text) {
        if (const auto delegate = delegate_.lock()) {
            delegate->textViewDidChangeSelection(*this);
        }
    }
    // Selection-only changes stop here, with no textViewDidChange and no notification.
    if (!change.text || weak.expired()) {
        return;
    }
    if (const auto delegate = delegate_.lock()) {
        delegate->textViewDidChange(*this);
    }
    // The notification's object is a shared pointer taken from weak, which keeps the view alive
    // while observers run.
    if (const auto self = std::static_pointer_cast<TextView>(weak.lock())) {
        NotificationCenter::defaultCenter().post(kTextDidChangeNotification, self);
    }
}

void TextView::returnPressed() {
    // Return is inserted as "\n" through insertText, so the delegate's change check sees it like
    // typed text.
    insertText(QStringLiteral("\n"));
}

void TextView::moveVertically(int lines, TextInput::Selection selection) {
    const QRectF caret = caretRectAt(input_.displayCaret());
    // The target lies one line height per step from the caret's vertical centre, at the caret's x.
    // Example: centre 7.5, lineHeight 15 and one line down give 22.5.
    const double y = caret.center().y() + lines * font_.lineHeight();
    const TextEngine::Layout& layout = textLayout();
    int target = 0;
    // Above the text goes to the start; at or below the caret's final line goes to the end.
    if (y < 0) {
        target = 0;
    } else if (y >= textHeight(layout)) {
        target = int(input_.text().size());
    } else if (y >= layout.size().height()) {
        target = int(input_.text().size()); // the empty line after a final break
    } else {
        target = input_.fromDisplayIndex(layout.cursorIndexAt(QPointF(caret.left(), y)));
    }
    edit([&](TextInput& input) { input.moveTo(target, selection); });
}

Qt::InputMethodHints TextView::inputMethodHints() const {
    // Always multi-line; NumberPad adds the digits-only hint.
    Qt::InputMethodHints hints = Qt::ImhMultiLine;
    if (keyboardType_ == KeyboardType::NumberPad) {
        hints |= Qt::ImhDigitsOnly;
    }
    return hints;
}

// View

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The bounds may have changed, and this rebuilds the layout at the new width if it did.
    updateContentSize();
}

void TextView::draw(QPainter& painter, const QRectF&) {
    const TextEngine::Layout& layout = textLayout();
    const QPointF origin = textOrigin();
    const TextRange selection = input_.selectedRange();
    // No band while marked text is pending; the underline shows the composition instead.
    if (isEditing() && !selection.isEmpty() && !input_.hasMarkedText()) {
        // One band for each line the selection touches.
        const QColor band = tintColor_.withAlpha(kTextViewSelectionAlpha).qcolor();
        for (const TextEngine::Line& line : layout.lines()) {
            const int from = std::max(selection.location, line.start);
            const int to = std::min(selection.end(), line.start + line.length);
            if (from >= to) {
                continue;
            }
            const double left = layout.cursorX(from);
            // A selection that reaches the line's end fills to the line's natural right edge.
            const double right = to == line.start + line.length ? line.rect.right() : layout.cursorX(to);
            painter.fillRect(QRectF(origin.x() + left, origin.y() + line.rect.top(), std::max(0.0, right - left),
                                    line.rect.height()),
                             band);
        }
    }
    painter.setPen(textColor_.qcolor());
    // Layout::draw paints with the painter's pen, so the text colour is set on the pen first.
    layout.draw(painter, origin);
    // The caret is drawn only for an empty selection and while the blink phase is on; caretRect
    // already includes textOrigin.
    if (isEditing() && isCaretBlinkOn() && selection.isEmpty()) {
        painter.fillRect(caretRect(), tintColor_.qcolor());
    }
}

} // namespace platform
