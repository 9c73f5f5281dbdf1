#pragma once

#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Keyboard.h"
#include "platform/toolkit/text/TextEngine.h"
#include "platform/toolkit/text/TextInputClient.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {

class TextField;

// What a text field asks and tells about editing. Every method has a
// default: editing may begin, end and change, Return and clearing are
// allowed.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;

    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Before a user edit replaces `range` of text() with `replacement`
    // (already filtered for the keyboard type and cut to the maximum
    // length); false vetoes it. The delegate may set the text itself and
    // answer false.
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange range, const QString& replacement) {
        return true;
    }
    // Return was pressed: true sends EditingDidEndOnExit.
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
};

enum class TextBorderStyle { None, RoundedRect };

// When an accessory (the clear button, a side view) shows.
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// A single line of editable text. A tap makes it first responder (the
// window's keyboard focus, which shows the emulated keyboard); typing then
// reaches it through the window's host. Each user change of the text sends
// EditingChanged to the targets and posts kTextDidChangeNotification with
// the field as object; text set from code does neither. Editing begins and
// ends with EditingDidBegin and EditingDidEnd; Return sends
// EditingDidEndOnExit, and when some target listens to that, the field
// also resigns (the keyboard goes away).
//
// An input method's preedit shows underlined at the caret as marked text,
// outside text() until committed. Secure entry shows a bullet for each
// character and never lets the text be copied.
class TextField : public Control, public TextInputClient {
public:
    static inline const QString kTextDidChangeNotification = QStringLiteral("TextFieldTextDidChangeNotification");

    static constexpr double kDefaultFontSize = 17;
    static constexpr double kCaretWidth = 2;
    // The caret blinks on and off this often while editing, and shows
    // steadily right after each change.
    static constexpr double kCaretBlinkInterval = CaretBlink::kInterval;
    // The rounded-rect border and the room it leaves around the text.
    static constexpr double kRoundedRectCornerRadius = 5;
    static constexpr double kRoundedRectBorderWidth = 0.5;
    static constexpr double kRoundedRectHorizontalInset = 7;
    static constexpr double kRoundedRectVerticalInset = 4;
    static constexpr double kClearButtonSize = 19;
    static constexpr double kClearButtonMargin = 5;
    static constexpr QChar kSecureBullet = QChar(0x2022);
    static Color placeholderColor();
    static Color roundedRectBorderColor();
    static Color clearButtonColor();

    explicit TextField(const QRectF& frame = QRectF());
    ~TextField() override;

    // Setting from code puts the caret at the end and reports nothing.
    const QString& text() const { return input_.text(); }
    void setText(const QString& text);

    // The placeholder shows, in placeholderColor(), while there is no text.
    const QString& placeholder() const { return placeholder_; }
    // Virtual so a styled field can turn it into its own attributed one.
    virtual void setPlaceholder(const QString& placeholder);
    // Wins over the plain placeholder; runs without a font or colour take
    // the field's font and placeholderColor().
    const std::optional<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(std::optional<AttributedString> placeholder);

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // The caret and the selection.
    const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);

    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    // Side views sit at the ends, centred vertically, at their own size;
    // they show by their modes (Never by default).
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);

    // The number pad types digits only: other text typed or pasted is
    // dropped (a paste keeps its digits).
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    // User edits stop at this many UTF-16 units (0: no limit), never
    // splitting a character; text from code is not limited.
    int maximumLength() const { return input_.maximumLength(); }
    void setMaximumLength(int length) { input_.setMaximumLength(length); }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    TextRange selectedRange() const { return input_.selectedRange(); }
    void setSelectedRange(TextRange range);
    // The input method's preedit: where it shows (in the text as drawn,
    // the preedit in place of the selection) and what it reads.
    std::optional<TextRange> markedTextRange() const { return input_.markedTextRange(); }
    const QString& markedText() const { return input_.markedText(); }

    // Where things go, in bounds coordinates. Subclasses may move them.
    virtual QRectF textRectForBounds(const QRectF& bounds) const;
    virtual QRectF editingRectForBounds(const QRectF& bounds) const { return textRectForBounds(bounds); }
    virtual QRectF placeholderRectForBounds(const QRectF& bounds) const { return textRectForBounds(bounds); }
    virtual QRectF clearButtonRectForBounds(const QRectF& bounds) const;
    virtual QRectF leftViewRectForBounds(const QRectF& bounds) const;
    virtual QRectF rightViewRectForBounds(const QRectF& bounds) const;
    // The caret, in bounds coordinates (empty while not editing), and
    // whether the blink shows it now.
    QRectF caretRect() const;

    // Responder:
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    // Ends the editing of whatever else was first responder, then begins
    // this field's: caret at the end, EditingDidBegin, the keyboard shown.
    bool becomeFirstResponder() override { return beginEditing(); }
    bool resignFirstResponder() override { return endEditing(); }
    bool isFirstResponder() const override { return isEditing(); }
    // Control:
    void setEnabled(bool enabled) override;
    void endTracking(const Touch* touch, const TouchEvent* event) override;
    // View:
    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    QSizeF intrinsicContentSize() const override;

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
    QRectF caretRectInWindow() const override;
    Qt::InputMethodHints inputMethodHints() const override;
    Qt::EnterKeyType enterKeyType() const override;
    bool allowsCopy() const override { return !secure_; }

private:
    // The text as it shows now, laid out and placed.
    struct Shown;
    Shown shown() const;
    QRectF caretRect(const Shown& shown) const;
    // The text as drawn (bullets when secure, the marked text in place) and
    // positions of the model in it.
    QString shownText() const;
    int toShownIndex(int displayIndex) const;
    int fromShownIndex(int shownIndex) const;
    bool showsAccessory(TextFieldViewMode mode) const;
    bool showsClearButton() const;
    void clearFromButton();
    void drawPlaceholder(QPainter& painter, const QRectF& rect) const;
    void drawClearButton(QPainter& painter, const QRectF& rect) const;

    TextInput input_;
    QString placeholder_;
    std::optional<AttributedString> attributedPlaceholder_;
    Font font_ = Font::system(kDefaultFontSize);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    Color tintColor_;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool secure_ = false;
    std::weak_ptr<TextFieldDelegate> delegate_;

    // How far the text is scrolled left to keep the caret in sight.
    mutable double scrollX_ = 0;
    // The text and the placeholder as last laid out, kept while they and
    // how they are laid out stay the same.
    mutable TextEngine::CachedLayout shownLayout_;
    mutable TextEngine::CachedLayout placeholderLayout_;
};

} // namespace platform
