#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/text/Keyboard.h"
#include "platform/toolkit/text/TextInput.h"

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
class View;
class Window;

// What a text control reports after the user acted on it.
struct TextInputChange {
    bool text = false;      // text() changed
    bool selection = false; // the caret or selection moved
    bool marked = false;    // the marked text changed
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
    // A control that dies while editing gives the window's focus back
    // (leaving its window ends editing the usual way).
    virtual ~TextInputClient();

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

    // Between beginning and ending editing: the control is the window's
    // first responder and takes typing.
    bool isEditing() const { return editing_; }
    // Whether the blink shows the caret now.
    bool isCaretBlinkOn() const { return blink_.isOn(); }

protected:
    virtual TextInput& textInput() = 0;
    // The control itself.
    virtual View& textInputView() = 0;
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

    // The focus of a text control, the same for every kind; the control's
    // becomeFirstResponder and resignFirstResponder are these.
    //
    // Beginning: only in a window, when the control can become first
    // responder and shouldBeginEditing agrees. Whatever else is the
    // window's first responder resigns first (the keyboard staying up if it
    // was a text control); if it refuses, or takes this control out of its
    // window as it goes, nothing begins. Then the caret goes to the end and
    // blinks, didBeginEditing runs, and unless that ended editing again the
    // keyboard shows. Answers whether the control is editing.
    bool beginEditing();
    // Ending: shouldEndEditing is asked only while the control is still in
    // the window it began editing in (out of it, the control has no say).
    // What the input method was composing is committed as an edit, the
    // window's focus and the blink stop, didEndEditing runs, and unless
    // that began editing again the keyboard goes (unless another control
    // took the focus). Answers false only when refused.
    bool endEditing();

    // The control's own share of beginning and ending: its delegate's say,
    // then its redrawing and reports.
    virtual bool shouldBeginEditing() { return true; }
    virtual void didBeginEditing() {}
    virtual bool shouldEndEditing() { return true; }
    virtual void didEndEditing() {}
    // The keyboard shown while editing.
    virtual KeyboardType editingKeyboardType() const = 0;

    // The caret shows steadily again and resumes blinking from now (after
    // each change the user makes).
    void restartCaretBlink();

    bool handleKeyPress(QKeyEvent& event);
    bool handleInputMethod(QInputMethodEvent& event);
    QVariant inputMethodQuery(Qt::InputMethodQuery query);

    // Runs a user action on the model and reports what it changed.
    void edit(const std::function<void(TextInput&)>& action);

private:
    // Focus moves to `self`: whatever else is the window's first responder
    // resigns first, the keyboard staying up if it was a text control.
    // False when it refuses.
    static bool takeFocus(Window& window, Responder& self);
    // `self` resigned: the window's focus goes, and the keyboard with it
    // unless something else has taken the focus meanwhile.
    static void releaseFocus(Window* window, Responder& self);
    // The window editing began in while it lives, else the current one.
    Window* focusWindow();

    bool editing_ = false;
    std::weak_ptr<View> focusWindow_;
    // The control as the window's first responder, while editing: the
    // destructor cannot ask textInputView() any more.
    Responder* focusedResponder_ = nullptr;
    CaretBlink blink_;
};

} // namespace platform
