#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace platform {

// A stretch of UTF-16 units: what text controls count in.
struct TextRange {
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    bool isEmpty() const { return length == 0; }
    bool operator==(const TextRange&) const = default;
};

// What user edits may put in the text. Code may set anything.
enum class TextFilter {
    None,
    Digits, // ASCII digits only: a number pad types nothing else
};

// The editing model every text control shares, with no view: the text, a
// selection (an anchor and a caret, which is the end that moves), and an
// input method's marked text.
//
// Positions never fall inside a character: the caret moves, and Backspace
// deletes, by whole user-perceived characters, so a surrogate pair (an
// emoji) goes at once.
//
// Marked text (an input method's preedit) is shown where the selection was
// and will replace it when committed, but it is not part of text() until
// then: a screen that limits the length counts committed text only.
//
// User edits (typing, pasting, deleting, committing) go through the filter,
// the maximum length and then the change check, which may veto them;
// setText() from code goes through none of them.
class TextInput {
public:
    // Asked before a user edit replaces `range` of text() with
    // `replacement` (what is left of it after the filter and the maximum
    // length); false vetoes the edit.
    using ChangeCheck = std::function<bool(TextRange range, const QString& replacement)>;
    enum class Selection { Move, Extend };

    const QString& text() const { return text_; }
    // Puts the caret at the end and drops marked text.
    void setText(const QString& text);
    // Counts changes of text(), from code or the user.
    unsigned revision() const { return revision_; }

    TextFilter filter() const { return filter_; }
    void setFilter(TextFilter filter) { filter_ = filter; }
    // In UTF-16 units; 0: no limit. An edit that would pass it is cut to
    // fit, at a character boundary.
    int maximumLength() const { return maximumLength_; }
    void setMaximumLength(int length) { maximumLength_ = length; }
    void setChangeCheck(ChangeCheck check) { check_ = std::move(check); }

    // Selection. Set ranges are clamped to the text and widened to whole
    // characters; the caret goes to the range's end.
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    int caret() const { return caret_; }
    int anchor() const { return anchor_; }
    QString selectedText() const;

    // Marked text. While there is some, the selection is the range it will
    // replace.
    bool hasMarkedText() const { return !marked_.isEmpty(); }
    const QString& markedText() const { return marked_; }
    // Where the marked text stands in displayText(); none without any.
    std::optional<TextRange> markedTextRange() const;
    // Empty text ends the composition without committing anything.
    void setMarkedText(const QString& text, int caretInMarkedText);

    // What a control shows: text() with the marked text in place of the
    // range it will replace. Positions of text() map into it.
    QString displayText() const;
    int toDisplayIndex(int index) const;
    // A position of displayText() in text(): one inside the marked text
    // goes to where the marked text stands.
    int fromDisplayIndex(int displayIndex) const;
    // The caret in displayText(): within the marked text while composing.
    int displayCaret() const;

    // User edits; each says whether text() changed.
    // Typing or pasting: replaces the marked text, else the selection.
    bool insertText(const QString& text);
    // The selection, else the character before (after) the caret.
    bool deleteBackward();
    bool deleteForward();
    bool replace(TextRange range, const QString& text);
    // Makes the marked text part of text(), as an edit.
    bool commitMarkedText();

    // Caret movement; each drops marked text first. Without Extend, a move
    // with a selection lands at the selection's edge on that side.
    void moveLeft(Selection selection = Selection::Move);
    void moveRight(Selection selection = Selection::Move);
    void moveToStart(Selection selection = Selection::Move);
    void moveToEnd(Selection selection = Selection::Move);
    void moveTo(int index, Selection selection = Selection::Move);
    void selectAll();

    // Character boundaries around an index (the text's ends at most).
    int previousCharacter(int index) const;
    int nextCharacter(int index) const;
    // The boundary at or before an index.
    int characterStart(int index) const;

private:
    QString filtered(const QString& text) const;
    bool apply(TextRange range, QString replacement);

    QString text_;
    int anchor_ = 0;
    int caret_ = 0;
    QString marked_;
    int markedCaret_ = 0;
    TextFilter filter_ = TextFilter::None;
    int maximumLength_ = 0;
    ChangeCheck check_;
    unsigned revision_ = 0;
};

} // namespace platform
