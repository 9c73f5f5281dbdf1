// The editing model shared by the text controls, with no view.
#include "platform/toolkit/text/TextInput.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace text_input_test {

using namespace platform;
using Selection = TextInput::Selection;

namespace {

const QString kGrin = QStringLiteral("\U0001F600"); // one character, two UTF-16 units
const QString kThumbs = QStringLiteral("\U0001F44D");

// Builds an input holding `text` with the caret at a UTF-16 index. setText runs first, so moveTo
// places the caret inside the new text.
TextInput withText(const QString& text, int caret) {
    TextInput input;
    input.setText(text);
    input.moveTo(caret);
    return input;
}

} // namespace

TEST(TextInput, EditsWorkOnWholeCharactersNeverHalfAPair) {
    struct Case {
        const char* name;
        QString text;
        int caret;
        std::function<void(TextInput&)> edit;
        QString expected;
        int expectedCaret;
    };
    // Positions count UTF-16 units, so "a" + kGrin is three long. A caret of 3 sits at the end,
    // and backspace there removes units 1 and 2 together, leaving "a" with the caret at 1.
    const std::vector<Case> cases = {
        {"typing goes in at the caret", "ac", 1, [](TextInput& t) { t.insertText("b"); }, "abc", 2},
        {"backspace takes an emoji whole", "a" + kGrin, 3, [](TextInput& t) { t.deleteBackward(); }, "a", 1},
        {"delete takes the emoji after the caret", kGrin + "b", 0, [](TextInput& t) { t.deleteForward(); }, "b", 0},
        {"backspace at the start does nothing", "ab", 0, [](TextInput& t) { t.deleteBackward(); }, "ab", 0},
        {"left steps over a pair", "a" + kGrin, 3,
         [](TextInput& t) {
             t.moveLeft();
             t.insertText("|");
         },
         "a|" + kGrin, 2},
        {"right steps over a pair", kGrin + "a", 0,
         [](TextInput& t) {
             t.moveRight();
             t.insertText("|");
         },
         kGrin + "|a", 3},
        {"a caret set inside a pair goes to its start", kThumbs + kGrin, 0,
         [](TextInput& t) {
             // kThumbs takes units 0-1 and kGrin takes 2-3, so 3 falls between kGrin's halves. The
             // caret goes to 2, and after the bar is inserted it is at 3.
             t.moveTo(3);
             t.insertText("|");
         },
         kThumbs + "|" + kGrin, 3},
        {"typing replaces the selection", "hello", 0,
         [](TextInput& t) {
             // Two extended moves from 0 select "he" (0..2). The insert replaces both letters and
             // leaves the caret after "J", at 1.
             t.moveRight(Selection::Extend);
             t.moveRight(Selection::Extend);
             t.insertText("J");
         },
         "Jllo", 1},
        {"backspace deletes the selection only", "hello", 5,
         [](TextInput& t) {
             t.moveLeft(Selection::Extend);
             t.moveLeft(Selection::Extend);
             t.deleteBackward();
         },
         "hel", 3},
        {"a move without shift collapses to the selection's side", "abcd", 1,
         [](TextInput& t) {
             // The selection runs from 1 to 4. A plain left move collapses it to its start at 1;
             // it does not step one left of the caret.
             t.moveToEnd(Selection::Extend);
             t.moveLeft();
             t.insertText("|");
         },
         "a|bcd", 2},
    };
    // Each case edits a fresh input, and SCOPED_TRACE labels any failure with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextInput input = withText(c.text, c.caret);
        c.edit(input);
        EXPECT_EQ(input.text(), c.expected);
        EXPECT_EQ(input.caret(), c.expectedCaret);
    }
}

TEST(TextInput, DigitsFilterAndMaximumLengthShapeUserEditsButNotCode) {
    TextInput digits;
    digits.setFilter(TextFilter::Digits);
    EXPECT_FALSE(digits.insertText("a"));
    EXPECT_TRUE(digits.insertText("1"));
    // The filter drops "-" and the space but keeps "234", so a paste that is only partly rejected
    // still reports success.
    EXPECT_TRUE(digits.insertText("2-3 4")) << "a paste keeps its digits";
    EXPECT_EQ(digits.text(), "1234");
    digits.selectAll();
    EXPECT_FALSE(digits.insertText("x")) << "a rejected letter does not wipe the selection";
    EXPECT_EQ(digits.text(), "1234");
    // setText does not pass through the filter, so the stored text can hold characters that typing
    // could never add.
    digits.setText("abc");
    EXPECT_EQ(digits.text(), "abc") << "code may set anything";

    TextInput limited;
    limited.setMaximumLength(3);
    // Text past the limit is cut rather than refused. Three of the six letters go in, and the call
    // still returns true.
    EXPECT_TRUE(limited.insertText("abcdef"));
    EXPECT_EQ(limited.text(), "abc");
    EXPECT_FALSE(limited.insertText("d"));
    limited.setText("ab");
    EXPECT_FALSE(limited.insertText(kGrin)) << "one unit of room never takes half an emoji";
    EXPECT_EQ(limited.text(), "ab");
    limited.selectAll();
    // With everything selected, the two existing units are freed, so the three units of emoji plus
    // "x" fit a limit of 3 exactly.
    EXPECT_TRUE(limited.insertText(kGrin + "x"));
    EXPECT_EQ(limited.text(), kGrin + "x");
}

TEST(TextInput, TheChangeCheckSeesTheFinalEditAndMayVetoIt) {
    TextInput input;
    input.setFilter(TextFilter::Digits);
    input.setMaximumLength(4);
    input.setText("12");
    std::vector<std::pair<TextRange, QString>> asked;
    bool allow = true;
    input.setChangeCheck([&](TextRange range, const QString& replacement) {
        asked.emplace_back(range, replacement);
        return allow;
    });

    // The check receives the edit after filtering and trimming. "3a456" loses "a", and with 2 of 4
    // units left only "34" is offered, as an insertion of length 0 at the caret, offset 2.
    EXPECT_TRUE(input.insertText("3a456"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, (TextRange{2, 0}));
    EXPECT_EQ(asked[0].second, "34") << "filtered, then cut to the room left";

    allow = false;
    // Backspace at the end of "1234" is offered as replacing offset 3, length 1, with nothing. The
    // veto keeps the text, and the call returns false.
    EXPECT_FALSE(input.deleteBackward());
    EXPECT_EQ(input.text(), "1234");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, (TextRange{3, 1}));
    EXPECT_EQ(asked[1].second, "");

    // A check that sets the text itself wins, whatever it answers.
    input.setMaximumLength(0);
    input.setChangeCheck([&](TextRange, const QString&) {
        input.setText("99");
        return true;
    });
    EXPECT_FALSE(input.insertText("5"));
    EXPECT_EQ(input.text(), "99");
}

TEST(TextInput, MarkedTextShowsInPlaceOfTheSelectionButIsNotTextUntilCommitted) {
    TextInput input;
    input.setText("ab");
    input.moveTo(1);
    input.moveRight(Selection::Extend); // "b" selected
    // The marked text "ni" stands in for the selected "b", and its own caret is one unit in.
    input.setMarkedText("ni", 1);

    EXPECT_EQ(input.text(), "ab");
    // The display text is the text with the selection swapped for the marked text. So the display
    // caret is 1 + 1 = 2. Text index 2, after "b", maps to display index 3, because "ni" is one
    // unit longer than "b".
    EXPECT_EQ(input.displayText(), "ani");
    EXPECT_EQ(input.markedTextRange(), (TextRange{1, 2}));
    EXPECT_EQ(input.displayCaret(), 2);
    EXPECT_EQ(input.toDisplayIndex(2), 3);
    EXPECT_EQ(input.fromDisplayIndex(2), 1) << "inside the marked text";

    EXPECT_TRUE(input.commitMarkedText());
    EXPECT_EQ(input.text(), "ani");
    EXPECT_FALSE(input.markedTextRange());
    // Committing makes the marked text real text and puts the caret after it, at 1 + 2 = 3.
    EXPECT_EQ(input.caret(), 3);

    // Typing over a composition puts the typed text in its place.
    input.setMarkedText("hao", 3);
    EXPECT_TRUE(input.insertText(QStringLiteral("好")));
    EXPECT_EQ(input.text(), QStringLiteral("ani好"));

    // An empty preedit ends the composition with nothing committed.
    input.setMarkedText("x", 1);
    input.setMarkedText(QString(), 0);
    EXPECT_EQ(input.displayText(), input.text());
    EXPECT_FALSE(input.commitMarkedText());
}

} // namespace text_input_test
