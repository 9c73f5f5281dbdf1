#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/ui/text/Keyboard.h"
#include "platform/ui/text/TextInput.h"

#include <QRectF>
#include <QVariant>

#include <functional>
#include <memory>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace platform {

class Responder;
class Timer;
class Window;

// What a text control reports after the user acted on it.
struct TextInputChange {
    bool text = false;      // text() changed
    bool selection = false; // the caret or selection moved
    bool marked = false;    // the marked text changed
};

// A responder that takes typing. The desktop host hands key presses and
// input method events to the window's first responder through deliver();
// a text control implements the hooks and gets the keys and the input
// method interpreted the same way as every other text control:
//
//   printable text  inserted at the caret (through the model's filter,
//                   maximum length and change check)
//   Backspace/Del   delete the selection or one character
//   Left/Right      move (Shift: extend the selection); Home/End to the ends
//   Up/Down         moveVertically (to the ends by default)
//   Return/Enter    returnPressed
//   Ctrl+A/C/X/V    select all, copy, cut, paste
//
// An input method's preedit becomes marked text; its commit string is an
// edit like typing.
class TextInputClient {
public:
    virtual ~TextInputClient() = default;

    // The host's default handler: the event goes to the first responder if
    // it is a text input client that is editing. Answers whether it was
    // taken.
    static bool deliver(Responder& firstResponder, QEvent& event);
    // Asks the desktop's input method to read the editing state again (the
    // caret moved, editing began or ended).
    static void updateInputMethod();

    // Typing from code, as the keyboard types: through the same checks and
    // with the same reports as the user's typing.
    void insertText(const QString& text);
    void deleteBackward();

protected:
    virtual TextInput& textInput() = 0;
    virtual bool isEditing() const = 0;
    // Called after every user action that changed something.
    virtual void textInputDidChange(TextInputChange change) = 0;
    // Return or Enter was pressed.
    virtual void returnPressed() = 0;
    // Up (-1) or down (+1) a line.
    virtual void moveVertically(int lines, TextInput::Selection selection);
    // The caret, in window points, for the input method's candidate window.
    virtual QRectF caretRectInWindow() const = 0;
    virtual Qt::InputMethodHints inputMethodHints() const { return Qt::ImhNone; }
    virtual Qt::EnterKeyType enterKeyType() const { return Qt::EnterKeyDefault; }
    // Secure text is never copied out.
    virtual bool allowsCopy() const { return true; }

    // Focus moves to `self`: whatever else is the window's first responder
    // resigns first, the keyboard staying up if it was a text control.
    // False when it refuses.
    static bool takeFocus(Window& window, Responder& self);
    // `self` resigned: the window's focus goes, and the keyboard with it
    // unless something else has taken the focus meanwhile.
    static void releaseFocus(Window* window, Responder& self);

    bool handleKeyPress(QKeyEvent& event);
    bool handleInputMethod(QInputMethodEvent& event);
    QVariant inputMethodQuery(Qt::InputMethodQuery query);

    // Runs a user action on the model and reports what it changed.
    void edit(const std::function<void(TextInput&)>& action);
};

// The caret's blink while a control edits: on from the start and after
// every change, then on and off every kInterval, on the scheduler in Common
// mode so it goes on while a scroll view tracks.
class CaretBlink {
public:
    static constexpr double kInterval = 0.5;

    CaretBlink() = default;
    CaretBlink(const CaretBlink&) = delete;
    CaretBlink& operator=(const CaretBlink&) = delete;
    ~CaretBlink();

    // (Re)starts with the caret on; `changed` runs at each toggle while
    // `owner` lives.
    void start(Owner owner, std::function<void()> changed);
    void stop();
    bool isOn() const { return on_; }

private:
    std::shared_ptr<Timer> timer_;
    bool on_ = false;
};

} // namespace platform
