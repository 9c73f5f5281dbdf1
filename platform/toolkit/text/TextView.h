#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/core/Geometry.h"
#include "platform/toolkit/text/Keyboard.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/text/TextEngine.h"
#include "platform/toolkit/text/TextInputClient.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class TapGestureRecognizer;
class TextView;

// What a text view asks and tells about editing, besides its scrolling.
// Every method has a default that allows.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // Before a user edit replaces `range` of text() with `replacement`
    // (Return is "\n"); false vetoes it.
    virtual bool textViewShouldChangeText(TextView&, TextRange range, const QString& replacement) { return true; }
    // After each user change of the text.
    virtual void textViewDidChange(TextView&) {}
    // After the user moved the caret or the selection (typing included).
    virtual void textViewDidChangeSelection(TextView&) {}
};

// Editable text of many lines, wrapped at the view's width and scrolled.
// The text sits inside textContainerInset (and kLineFragmentPadding more
// at the sides); the content size follows the text's laid-out height, with
// room for the caret's line when the text is empty or ends in a line break.
// While editing, the view scrolls to keep the caret in sight.
//
// A tap makes an editable text view first responder, like a text field;
// Return types a line break. Each user change calls textViewDidChange and
// posts kTextDidChangeNotification with the view as object; text set from
// code does neither.
class TextView : public ScrollView, public TextInputClient {
public:
    static inline const QString kTextDidChangeNotification = QStringLiteral("TextViewTextDidChangeNotification");

    static constexpr double kDefaultFontSize = 12;
    static constexpr EdgeInsets kDefaultTextContainerInset{8, 0, 8, 0};
    static constexpr double kLineFragmentPadding = 5;
    static constexpr double kCaretWidth = 2;

    explicit TextView(const QRectF& frame = QRectF());
    ~TextView() override;

    // kTextDidChangeNotification of this view alone; the observer ends
    // with the subscription.
    Subscription observeTextDidChange(std::function<void()> handler);

    const QString& text() const { return input_.text(); }
    // From code: the caret goes to the end, nothing is reported. Virtual,
    // like setFont, for a subclass whose looks follow the text or the font.
    virtual void setText(const QString& text);

    const Font& font() const { return font_; }
    virtual void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // The caret and the selection.
    const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);
    EdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const EdgeInsets& inset);

    // A text view that is not editable never becomes first responder.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    // User edits stop at this many UTF-16 units (0: no limit).
    int maximumLength() const { return input_.maximumLength(); }
    void setMaximumLength(int length) { input_.setMaximumLength(length); }

    // Also the scroll view's delegate.
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    TextRange selectedRange() const { return input_.selectedRange(); }
    void setSelectedRange(TextRange range);
    std::optional<TextRange> markedTextRange() const { return input_.markedTextRange(); }
    const QString& markedText() const { return input_.markedText(); }

    // The caret in content coordinates (empty while not editing).
    QRectF caretRect() const;
    // Scrolls as little as needed to show the text of a range.
    void scrollRangeToVisible(TextRange range);

    // Responder:
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override { return beginEditing(); }
    bool resignFirstResponder() override { return endEditing(); }
    bool isFirstResponder() const override { return isEditing(); }
    // View:
    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    // The width given, and the height the text needs at that width.
    QSizeF sizeThatFits(const QSizeF& size) const override;

protected:
    // TextInputClient:
    TextInput& textInput() override { return input_; }
    View& textInputView() override { return *this; }
    bool shouldBeginEditing() override;
    void didBeginEditing() override;
    bool shouldEndEditing() override;
    void didEndEditing() override;
    KeyboardType editingKeyboardType() const override { return keyboardType_; }
    void textInputDidChange(TextInputChange change) override;
    void returnPressed() override;
    void moveVertically(int lines, TextInput::Selection selection) override;
    QRectF caretRectInWindow() const override;
    Qt::InputMethodHints inputMethodHints() const override;

private:
    // Where the text's top-left is, in content coordinates.
    QPointF textOrigin() const;
    double textWidth(double viewWidth) const;
    // The display text laid out at the current width, cached until it or
    // the look changes.
    const TextEngine::Layout& textLayout() const;
    void invalidateText();
    // The height of the text with room for the caret's line.
    double textHeight(const TextEngine::Layout& layout) const;
    // A caret before a display index, relative to the text's origin.
    QRectF caretRectAt(int displayIndex) const;
    void updateContentSize();
    void scrollCaretToVisible();
    void scrollToShow(const QRectF& contentRect);
    void tapped(const QPointF& point);

    TextInput input_;
    Font font_ = Font::system(kDefaultFontSize);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    Color tintColor_;
    EdgeInsets textContainerInset_ = kDefaultTextContainerInset;
    bool editable_ = true;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::weak_ptr<TextViewDelegate> delegate_;

    std::shared_ptr<TapGestureRecognizer> tap_;
    mutable std::optional<TextEngine::Layout> layout_;
    mutable double layoutWidth_ = 0;
    // Vouches for this view in its tap's action, set up in its constructor.
};

} // namespace platform
