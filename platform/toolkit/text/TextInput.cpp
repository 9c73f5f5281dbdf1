/*
 * Keeps the editing state behind a text control: the committed text, a selection held as an anchor
 * and a caret, and an input method's marked text with its own caret. Every user edit funnels
 * through apply(), which filters, trims to the maximum length, asks the change check and only then
 * replaces, bumps the revision and collapses the caret after the new text. Marked text sits over
 * the selection in displayText() and the index mappings until an edit or movement clears it.
 * Position snapping to whole graphemes comes from QTextBoundaryFinder through previousCharacter,
 * nextCharacter and characterStart.
 */
#include "platform/toolkit/text/TextInput.h"

#include "platform/foundation/TextUtil.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace platform {

// Text

void TextInput::setText(const QString& text) {
    marked_.clear();
    markedCaret_ = 0;
    // The revision only moves when the text really differs, so setting the same text is not
    // reported as a change.
    if (text != text_) {
        text_ = text;
        ++revision_;
    }
    anchor_ = caret_ = int(text_.size());
}

// Selection

TextRange TextInput::selectedRange() const {
    // The anchor may lie after the caret: anchor 5 and caret 2 give {2, 3}.
    const int start = std::min(anchor_, caret_);
    return TextRange{start, std::abs(caret_ - anchor_)};
}

void TextInput::setSelectedRange(TextRange range) {
    const int size = int(text_.size());
    // The start snaps back and the end widens forward to whole characters. With "a" plus a
    // surrogate pair (size 3), {2, 0} gives start 1 and end 3, so the selection is {1, 2}.
    const int start = characterStart(std::clamp(range.location, 0, size));
    const int endIndex = std::clamp(range.end(), start, size);
    const int end = characterStart(endIndex) == endIndex ? endIndex : nextCharacter(endIndex);
    marked_.clear();
    anchor_ = start;
    caret_ = end;
}

QString TextInput::selectedText() const {
    const TextRange range = selectedRange();
    return text_.mid(range.location, range.length);
}

// Marked text

std::optional<TextRange> TextInput::markedTextRange() const {
    if (marked_.isEmpty()) {
        return std::nullopt;
    }
    // The marked text starts where the selection does in displayText(); it is counted in its own
    // length, not the selection's.
    return TextRange{selectedRange().location, int(marked_.size())};
}

void TextInput::setMarkedText(const QString& text, int caretInMarkedText) {
    marked_ = text;
    markedCaret_ = std::clamp(caretInMarkedText, 0, int(text.size()));
}

QString TextInput::displayText() const {
    if (marked_.isEmpty()) {
        return text_;
    }
    const TextRange replaced = selectedRange();
    // With text "hello", selection {1, 3} and marked "XY", this gives "hXYo".
    return text_.left(replaced.location) + marked_ + text_.mid(replaced.end());
}

int TextInput::toDisplayIndex(int index) const {
    if (marked_.isEmpty()) {
        return index;
    }
    // With the "hello" example: index 1 stays 1, 2 and 4 both map to 3, and 5 maps to 4.
    const TextRange replaced = selectedRange();
    if (index <= replaced.location) {
        return index;
    }
    // Inside the replaced range maps to the end of the marked text.
    return replaced.location + int(marked_.size()) + std::max(0, index - replaced.end());
}

int TextInput::fromDisplayIndex(int displayIndex) const {
    if (marked_.isEmpty()) {
        return displayIndex;
    }
    const TextRange replaced = selectedRange();
    if (displayIndex <= replaced.location) {
        return displayIndex;
    }
    // With the "hello" example markedEnd is 3: display 2 goes to 1, 3 to 4 and 4 to 5.
    const int markedEnd = replaced.location + int(marked_.size());
    if (displayIndex < markedEnd) {
        return replaced.location;
    }
    return replaced.end() + displayIndex - markedEnd;
}

int TextInput::displayCaret() const {
    if (marked_.isEmpty()) {
        return caret_;
    }
    // markedCaret_ counts within the marked text, so it is offset by where that text starts.
    return selectedRange().location + markedCaret_;
}

// Edits

QString TextInput::filtered(const QString& text) const {
    if (filter_ == TextFilter::None) {
        return text;
    }
    // Any filter other than None keeps only ASCII digits: "12a3" becomes "123".
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    return digits;
}

bool TextInput::apply(TextRange range, QString replacement) {
    const int size = int(text_.size());
    range.location = std::clamp(range.location, 0, size);
    range.length = std::clamp(range.length, 0, size - range.location);
    // This is read before filtering so typing made up only of rejected characters can be told
    // apart from a plain deletion.
    const bool wantedText = !replacement.isEmpty();
    replacement = filtered(replacement);
    if (maximumLength_ > 0) {
        // The room left is the limit minus what survives the edit: limit 10, size 8, replacing 2
        // units leaves 10 - 6 = 4.
        const int room = std::max(0, maximumLength_ - (size - range.length));
        replacement = text::cutUtf16(replacement, room);
    }
    // Nothing of what was typed may go in: the edit does not happen at all,
    // rather than deleting the selection it would have replaced.
    if ((wantedText && replacement.isEmpty()) || (replacement.isEmpty() && range.isEmpty())) {
        return false;
    }
    if (check_) {
        // The revision is compared after the callback to see whether it changed the text itself.
        const unsigned before = revision_;
        if (!check_(range, replacement)) {
            return false;
        }
        // The check set the text itself (and said yes anyway): what it set
        // stands, and our range no longer means anything.
        if (revision_ != before) {
            return false;
        }
    }
    text_.replace(range.location, range.length, replacement);
    ++revision_;
    marked_.clear();
    markedCaret_ = 0;
    // Any selection collapses to a caret right after the inserted text.
    anchor_ = caret_ = range.location + int(replacement.size());
    return true;
}

bool TextInput::insertText(const QString& text) {
    return apply(selectedRange(), text);
}

bool TextInput::deleteBackward() {
    // A deletion ends any composition first.
    marked_.clear();
    const TextRange selection = selectedRange();
    if (!selection.isEmpty()) {
        return apply(selection, QString());
    }
    // At the start, previousCharacter gives 0, so the range is empty and apply refuses it.
    const int start = previousCharacter(caret_);
    return apply(TextRange{start, caret_ - start}, QString());
}

bool TextInput::deleteForward() {
    marked_.clear();
    const TextRange selection = selectedRange();
    if (!selection.isEmpty()) {
        return apply(selection, QString());
    }
    // At the end, nextCharacter returns the size, so the range is empty and nothing changes.
    return apply(TextRange{caret_, nextCharacter(caret_) - caret_}, QString());
}

bool TextInput::replace(TextRange range, const QString& text) {
    marked_.clear();
    return apply(range, text);
}

bool TextInput::commitMarkedText() {
    if (marked_.isEmpty()) {
        return false;
    }
    // The marked text is moved out before apply, so the composition ends even if the edit is
    // refused.
    const QString committed = std::exchange(marked_, QString());
    markedCaret_ = 0;
    return apply(selectedRange(), committed);
}

// Movement

void TextInput::moveLeft(Selection selection) {
    marked_.clear();
    if (selection == Selection::Move && anchor_ != caret_) {
        // Without Extend, an existing selection collapses to its left edge instead of moving a
        // character.
        anchor_ = caret_ = selectedRange().location;
        return;
    }
    moveTo(previousCharacter(caret_), selection);
}

void TextInput::moveRight(Selection selection) {
    marked_.clear();
    if (selection == Selection::Move && anchor_ != caret_) {
        anchor_ = caret_ = selectedRange().end();
        return;
    }
    moveTo(nextCharacter(caret_), selection);
}

void TextInput::moveToStart(Selection selection) {
    moveTo(0, selection);
}

void TextInput::moveToEnd(Selection selection) {
    moveTo(int(text_.size()), selection);
}

void TextInput::moveTo(int index, Selection selection) {
    marked_.clear();
    // The index is clamped and snapped back to a character start; Extend leaves the anchor where
    // it was.
    caret_ = characterStart(std::clamp(index, 0, int(text_.size())));
    if (selection == Selection::Move) {
        anchor_ = caret_;
    }
}

void TextInput::selectAll() {
    marked_.clear();
    anchor_ = 0;
    caret_ = int(text_.size());
}

// Characters

int TextInput::previousCharacter(int index) const {
    if (index <= 0) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(std::min(index, int(text_.size())));
    // toPreviousBoundary returns -1 when there is no earlier boundary, which maps to 0.
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : int(previous);
}

int TextInput::nextCharacter(int index) const {
    const int size = int(text_.size());
    if (index >= size) {
        return size;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(std::max(index, 0));
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? size : int(next);
}

int TextInput::characterStart(int index) const {
    // Both ends of the text are always boundaries, so no finder is needed there; out-of-range
    // indexes are clamped.
    if (index <= 0 || index >= int(text_.size())) {
        return std::clamp(index, 0, int(text_.size()));
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(index);
    return finder.isAtBoundary() ? index : previousCharacter(index);
}

} // namespace platform
