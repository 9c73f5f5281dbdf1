/*
 * Turns desktop key presses and input method events into TextInput edits for the text control that
 * is the window's first responder, and answers the input method's queries from the same model.
 * Every user action runs through edit(), which snapshots revision, selection and marked state,
 * runs the action, reports the differences through textInputDidChange and then asks the input
 * method to read again. beginEditing and endEditing move the window's first responder and the
 * keyboard, remembering the window and responder so the destructor can give focus back. CaretBlink
 * toggles a flag on a repeating timer that redraws the view.
 */
#include "platform/toolkit/text/TextInputClient.h"

#include "platform/foundation/Timer.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace platform {

namespace {

// The queries an input method event may ask at once; the rest go unanswered.
constexpr Qt::InputMethodQuery kAnsweredQueries[] = {
    Qt::ImEnabled,          Qt::ImHints,
    Qt::ImCursorRectangle,  Qt::ImSurroundingText,
    Qt::ImCursorPosition,   Qt::ImAnchorPosition,
    Qt::ImCurrentSelection, Qt::ImMaximumTextLength,
    Qt::ImEnterKeyType,     Qt::ImAbsolutePosition,
    Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor,
};

// Control characters come with keys such as Escape and Tab; they type nothing.
bool isTypedText(const QString& text) {
    // Empty text types nothing, and any control character rejects the whole string: Tab's "\t" is
    // not inserted.
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

QClipboard* clipboard() {
    // Without a QGuiApplication there is no clipboard, so copy, cut and paste skip it.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

bool TextInputClient::deliver(Responder& firstResponder, QEvent& event) {
    // Only an editing text client takes events; false lets the host handle them otherwise.
    auto* client = dynamic_cast<TextInputClient*>(&firstResponder);
    if (!client || !client->isEditing()) {
        return false;
    }
    // A report may close the screen that holds the control.
    auto* view = dynamic_cast<View*>(&firstResponder);
    const auto keep = view ? view->weak_from_this().lock() : nullptr;
    switch (event.type()) {
    case QEvent::KeyPress:
        return client->handleKeyPress(static_cast<QKeyEvent&>(event));
    case QEvent::KeyRelease:
        // Releases are swallowed while editing so they do not reach other handlers.
        return true;
    case QEvent::InputMethod:
        return client->handleInputMethod(static_cast<QInputMethodEvent&>(event));
    case QEvent::InputMethodQuery: {
        auto& query = static_cast<QInputMethodQueryEvent&>(event);
        // Each asked query in the list gets its own answer; queries outside it are left unset.
        for (const Qt::InputMethodQuery asked : kAnsweredQueries) {
            if (query.queries() & asked) {
                query.setValue(asked, client->inputMethodQuery(asked));
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void TextInputClient::updateInputMethod() {
    // With only a QCoreApplication there is no input method to update.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    }
}

TextInputClient::~TextInputClient() {
    // Only the pointer is used: the control around this base is gone.
    if (auto window = focusWindow_.lock(); editing_ && window && focusedResponder_) {
        releaseFocus(static_cast<Window*>(window.get()), *focusedResponder_);
    }
}

// Focus

Window* TextInputClient::focusWindow() {
    // The remembered window wins while it lives, even if the control has since moved elsewhere.
    if (auto window = focusWindow_.lock()) {
        return static_cast<Window*>(window.get());
    }
    return textInputView().window();
}

bool TextInputClient::beginEditing() {
    // Beginning again while editing changes nothing and reports success.
    if (editing_) {
        return true;
    }
    View& self = textInputView();
    Window* window = self.window();
    if (!window || !self.canBecomeFirstResponder()) {
        return false;
    }
    // The delegate or a resigning control may drop the last owner.
    const auto keep = self.weak_from_this().lock();
    if (!shouldBeginEditing()) {
        return false;
    }
    // A refusal by the current first responder leaves this control unfocused.
    if (!takeFocus(*window, self)) {
        return false;
    }
    if (self.window() != window) {
        // The one that resigned took this control out of its window.
        if (window->firstResponder() == &self) {
            window->setFirstResponder(nullptr);
        }
        return false;
    }
    // Recorded for endEditing and the destructor, which cannot rely on textInputView().
    focusWindow_ = window->weak_from_this();
    focusedResponder_ = &self;
    editing_ = true;
    // The caret goes to the end on every begin, dropping any earlier selection.
    textInput().moveToEnd();
    restartCaretBlink();
    didBeginEditing();
    // didBeginEditing may have ended editing again; then the keyboard is not shown and false is
    // returned.
    if (editing_) {
        Keyboard::of(*window).show(editingKeyboardType());
    }
    updateInputMethod();
    return editing_;
}

bool TextInputClient::endEditing() {
    if (!editing_) {
        return true;
    }
    View& self = textInputView();
    const auto keep = self.weak_from_this().lock();
    // Falls back to the view's current window if the original one is gone.
    Window* window = focusWindow();
    // Out of its window, a control has no say in losing the focus.
    const bool inWindow = window && self.window() == window;
    if (inWindow && !shouldEndEditing()) {
        return false;
    }
    if (!editing_) {
        return true; // the delegate ended editing itself
    }
    // What the input method was composing goes in, as on the phone.
    edit([](TextInput& input) { input.commitMarkedText(); });
    // Cleared before the focus goes, so hooks from here on see the control as not editing.
    editing_ = false;
    if (window && window->firstResponder() == &self) {
        window->setFirstResponder(nullptr);
    }
    blink_.stop();
    didEndEditing();
    // If didEndEditing began editing again, the focus and remembered window stay as they are.
    if (!editing_) {
        releaseFocus(window, self);
        focusWindow_.reset();
        focusedResponder_ = nullptr;
    }
    updateInputMethod();
    return true;
}

void TextInputClient::restartCaretBlink() {
    View& self = textInputView();
    // The timer is tied to the view's lifetime through the weak owner; the view is captured by
    // reference for redraws.
    blink_.start(self.weak_from_this(), [&self] { self.setNeedsDisplay(); });
}

bool TextInputClient::takeFocus(Window& window, Responder& self) {
    Responder* previous = window.firstResponder();
    // Nothing resigns when this responder already has the focus or there is none.
    if (previous && previous != &self) {
        // The handover lives until this function returns, covering the resignation below.
        Keyboard::Handover handover(Keyboard::of(window));
        if (!previous->resignFirstResponder()) {
            return false;
        }
    }
    window.setFirstResponder(&self);
    return true;
}

void TextInputClient::releaseFocus(Window* window, Responder& self) {
    if (!window) {
        return;
    }
    // Another control may already hold the focus; it is left alone.
    if (window->firstResponder() == &self) {
        window->setFirstResponder(nullptr);
    }
    // Unless a callback of the ending edit already focused another control.
    if (!window->firstResponder()) {
        Keyboard::of(*window).hide();
    }
}

void TextInputClient::insertText(const QString& text) {
    edit([&](TextInput& input) { input.insertText(text); });
}

void TextInputClient::deleteBackward() {
    edit([](TextInput& input) { input.deleteBackward(); });
}

void TextInputClient::moveVertically(int lines, TextInput::Selection selection) {
    edit([&](TextInput& input) {
        // The default treats any non-negative count, zero included, as moving to the end.
        if (lines < 0) {
            input.moveToStart(selection);
        } else {
            input.moveToEnd(selection);
        }
    });
}

void TextInputClient::edit(const std::function<void(TextInput&)>& action) {
    TextInput& input = textInput();
    // The snapshot is taken before the action so every kind of change can be compared after it.
    const unsigned revision = input.revision();
    const int anchor = input.anchor();
    const int caret = input.caret();
    const QString marked = input.markedText();
    const int displayCaret = input.displayCaret();
    action(input);
    TextInputChange change;
    // Revisions, not text contents, are compared, so replacing text with equal text still counts
    // as a change.
    change.text = input.revision() != revision;
    change.selection = input.anchor() != anchor || input.caret() != caret;
    // A moved caret within unchanged marked text also counts as a marked change.
    change.marked = input.markedText() != marked || input.displayCaret() != displayCaret;
    // Actions that change nothing, such as Left at position 0, are not reported.
    if (change.text || change.selection || change.marked) {
        textInputDidChange(change);
        // Static: the report may have destroyed this control.
        updateInputMethod();
    }
}

bool TextInputClient::handleKeyPress(QKeyEvent& event) {
    using Selection = TextInput::Selection;
    const Selection selection = event.modifiers() & Qt::ShiftModifier ? Selection::Extend : Selection::Move;
    // Standard shortcuts are tried before the key switch so Ctrl+A and the like never reach
    // typing.
    if (event.matches(QKeySequence::SelectAll)) {
        edit([](TextInput& input) { input.selectAll(); });
        return true;
    }
    if (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut)) {
        const bool cut = event.matches(QKeySequence::Cut);
        const QString selected = textInput().selectedText();
        // Secure or empty selections copy nothing, and a cut then deletes nothing, but the key is
        // still consumed.
        if (allowsCopy() && !selected.isEmpty()) {
            if (QClipboard* board = clipboard()) {
                board->setText(selected);
            }
            if (cut) {
                // The selection is non-empty here, so deleteBackward removes exactly it.
                edit([](TextInput& input) { input.deleteBackward(); });
            }
        }
        return true;
    }
    if (event.matches(QKeySequence::Paste)) {
        if (QClipboard* board = clipboard(); board && !board->text().isEmpty()) {
            insertText(board->text());
        }
        return true;
    }
    switch (event.key()) {
    case Qt::Key_Backspace:
        edit([](TextInput& input) { input.deleteBackward(); });
        return true;
    case Qt::Key_Delete:
        edit([](TextInput& input) { input.deleteForward(); });
        return true;
    case Qt::Key_Left:
        edit([&](TextInput& input) { input.moveLeft(selection); });
        return true;
    case Qt::Key_Right:
        edit([&](TextInput& input) { input.moveRight(selection); });
        return true;
    case Qt::Key_Home:
        edit([&](TextInput& input) { input.moveToStart(selection); });
        return true;
    case Qt::Key_End:
        edit([&](TextInput& input) { input.moveToEnd(selection); });
        return true;
    case Qt::Key_Up:
        moveVertically(-1, selection);
        return true;
    case Qt::Key_Down:
        moveVertically(1, selection);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        returnPressed();
        return true;
    default:
        break;
    }
    // Shortcuts of the desktop (Ctrl+S...) are not typing.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return false;
    }
    // Keys such as Escape or Tab fall through unhandled rather than typing control characters.
    if (!isTypedText(event.text())) {
        return false;
    }
    insertText(event.text());
    return true;
}

bool TextInputClient::handleInputMethod(QInputMethodEvent& event) {
    // The preedit caret defaults to the end of the preedit; a Cursor attribute overrides it, the
    // last one winning.
    int preeditCaret = int(event.preeditString().size());
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCaret = attribute.start;
        }
    }
    edit([&](TextInput& input) {
        if (!event.commitString().isEmpty() || event.replacementLength() > 0) {
            // While composing, the selection is what the marked text replaces, so inserting the
            // commit replaces it.
            if (input.hasMarkedText() || event.replacementLength() == 0) {
                // The commit takes the place of what was being composed.
                input.insertText(event.commitString());
            } else {
                // Replacement is relative to the caret.
                const int start = input.caret() + event.replacementStart();
                // With the caret at 5, a replacement start of -2 and length 2 replace {3, 2}.
                input.replace(TextRange{start, event.replacementLength()}, event.commitString());
            }
        }
        // A number pad has no input method to compose with.
        if (input.filter() == TextFilter::Digits) {
            input.setMarkedText(QString(), 0);
        } else {
            // An empty preedit clears the marked text and ends the composition.
            input.setMarkedText(event.preeditString(), preeditCaret);
        }
    });
    return true;
}

QVariant TextInputClient::inputMethodQuery(Qt::InputMethodQuery query) {
    const TextInput& input = textInput();
    switch (query) {
    case Qt::ImEnabled:
        return isEditing();
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImCursorRectangle:
        return caretRectInWindow();
    case Qt::ImSurroundingText:
        return input.text();
    case Qt::ImCursorPosition:
    // Both positions are reported in text(), ignoring any marked text.
    case Qt::ImAbsolutePosition:
        return input.caret();
    case Qt::ImAnchorPosition:
        return input.anchor();
    case Qt::ImCurrentSelection:
        // Secure text reports an empty selection so it cannot be read out.
        return allowsCopy() ? input.selectedText() : QString();
    case Qt::ImMaximumTextLength:
        // A null value tells the input method there is no limit.
        return input.maximumLength() > 0 ? QVariant(input.maximumLength()) : QVariant();
    case Qt::ImEnterKeyType:
        return int(enterKeyType());
    case Qt::ImTextBeforeCursor:
        return input.text().left(input.caret());
    case Qt::ImTextAfterCursor:
        return input.text().mid(input.caret());
    default:
        return QVariant();
    }
}

// CaretBlink

CaretBlink::~CaretBlink() {
    // The timer callback captures this, so it must be stopped before the object goes.
    stop();
}

void CaretBlink::start(Owner owner, std::function<void()> changed) {
    stop();
    // Every (re)start shows the caret at once, before the first toggle.
    on_ = true;
    // Repeats every kInterval until stopped or until the owner dies.
    timer_ = Timer::scheduled(
        kInterval, true, std::move(owner),
        [this, changed = std::move(changed)](Timer&) {
            on_ = !on_;
            changed();
        },
        RunLoopMode::Common);
}

void CaretBlink::stop() {
    if (timer_) {
        // Invalidation keeps the scheduler from running the callback again after the reference is
        // dropped.
        timer_->invalidate();
        timer_.reset();
    }
    on_ = false;
}

} // namespace platform
