// A text field in a real window, typed into through the desktop host.
#include "platform/toolkit/text/TextField.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace text_field_test {

using namespace platform;
using text_input_testing::NotificationLog;
using text_input_testing::Typist;

namespace {

const QString kGrin = QStringLiteral("\U0001F600");

// Answers as told and writes down what it was asked.
class RecordingDelegate : public TextFieldDelegate {
public:
    // These three flags are what the should-begin, should-end and should-return callbacks answer;
    // tests flip them to refuse each step.
    bool beginAllowed = true;
    bool endAllowed = true;
    bool returnAllowed = true;
    QString vetoed; // replacements containing this are refused
    // Holds "did-begin", "did-end" and "should-return" in the order the field called them.
    QStringList log;
    // Every change the field asked about, refused ones included, as the range it would replace and
    // the replacement.
    std::vector<std::pair<TextRange, QString>> changes;

    bool textFieldShouldBeginEditing(TextField&) override { return beginAllowed; }
    void textFieldDidBeginEditing(TextField&) override { log << "did-begin"; }
    bool textFieldShouldEndEditing(TextField&) override { return endAllowed; }
    void textFieldDidEndEditing(TextField&) override { log << "did-end"; }
    bool textFieldShouldChangeCharacters(TextField&, TextRange range, const QString& replacement) override {
        // The change is recorded before the answer is worked out, so refused edits still show up
        // here.
        changes.emplace_back(range, replacement);
        // While vetoed is empty every replacement is allowed.
        return vetoed.isEmpty() || !replacement.contains(vetoed);
    }
    bool textFieldShouldReturn(TextField&) override {
        log << "should-return";
        return returnAllowed;
    }
};

// A 375 x 667 window with two fields, hosted so that keys can be typed.
struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    std::shared_ptr<View> root = View::create();
    // Both fields are 200 by 30 and lie 100 points apart vertically, so a tap on one never lands
    // on the other.
    std::shared_ptr<TextField> field = View::create<TextField>(QRectF(20, 100, 200, 30));
    std::shared_ptr<TextField> other = View::create<TextField>(QRectF(20, 200, 200, 30));
    // Only field gets this delegate; other has none.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    QStringList events;
    // Keeps each target subscription for as long as the scene exists.
    std::vector<Subscription> subscriptions;
    // Records each post of the text-did-change notification, so tests can count them and read
    // their object.
    NotificationLog textChanges{TextField::kTextDidChangeNotification};

    Scene() {
        window->setRootView(root);
        root->addSubview(field);
        root->addSubview(other);
        field->setDelegate(delegate);
        const std::pair<ControlEvent, const char*> names[] = {
            {ControlEvent::EditingDidBegin, "begin"},
            {ControlEvent::EditingChanged, "changed"},
            {ControlEvent::EditingDidEnd, "end"},
        };
        for (auto [event, name] : names) {
            subscriptions.push_back(
                field->addTarget(event, [this, name = QString(name)](Control&) { events << name; }));
        }
        // Runs layout once so each test starts from a window whose frames are already settled.
        window->layoutIfNeededNow();
    }
    // Counts how many times one event name was recorded.
    int count(const QString& event) const { return int(events.count(event)); }
};

} // namespace

TEST(TextField, TypingThroughTheHostEditsOnlyTheFocusedFieldAndReportsEachChange) {
    Scene scene;
    Typist typist(scene.window);
    EXPECT_FALSE(typist.press(Qt::Key_unknown, "a")) << "nothing is focused: the host does not take the key";
    EXPECT_EQ(scene.field->text(), "");

    // Nothing is typed until the field is first responder; the keypress above, with no focus, was
    // refused by the host.
    ASSERT_TRUE(scene.field->becomeFirstResponder());
    EXPECT_EQ(scene.window->firstResponder(), scene.field.get());
    typist.type("hi");
    EXPECT_EQ(scene.field->text(), "hi");
    EXPECT_EQ(scene.other->text(), "");
    // Each typed character is a separate change: two characters give two events and two
    // notifications.
    EXPECT_EQ(scene.count("changed"), 2);
    ASSERT_EQ(scene.textChanges.count(), 2u);
    EXPECT_EQ(scene.textChanges.posted[0].objectAs<TextField>(), scene.field);

    // Text from code is not the user's: no event, no notification.
    scene.field->setText("code");
    EXPECT_EQ(scene.count("changed"), 2);
    EXPECT_EQ(scene.textChanges.count(), 2u);
    typist.type("x");
    EXPECT_EQ(scene.field->text(), "codex") << "the caret went to the end of the new text";
    EXPECT_EQ(scene.count("changed"), 3);
    EXPECT_EQ(scene.textChanges.count(), 3u);
}

TEST(TextField, EditingKeysWorkAtTheCaretAndBackspaceTakesAnEmojiWhole) {
    Scene scene;
    Typist typist(scene.window);
    // The emoji lies above U+FFFF, so it takes two UTF-16 code units in a QString; the backspace
    // test uses it to check that both units go in one step.
    scene.field->setText("a" + kGrin);
    scene.field->becomeFirstResponder();

    // Trace: "a" plus the emoji loses the whole emoji, giving "a"; "c" gives "ac"; Left and "b"
    // give "abc"; Home and "0" give "0abc"; End, then Shift+Left twice, selects "bc" as location
    // 2, length 2; Backspace leaves "0a". That makes five edits: two backspaces and three
    // characters.
    typist.press(Qt::Key_Backspace);
    EXPECT_EQ(scene.field->text(), "a");
    typist.type("c");
    typist.press(Qt::Key_Left);
    typist.type("b");
    EXPECT_EQ(scene.field->text(), "abc");
    typist.press(Qt::Key_Home);
    typist.type("0");
    typist.press(Qt::Key_End);
    typist.press(Qt::Key_Left, QString(), Qt::ShiftModifier);
    typist.press(Qt::Key_Left, QString(), Qt::ShiftModifier);
    EXPECT_EQ(scene.field->selectedRange(), (TextRange{2, 2}));
    typist.press(Qt::Key_Backspace);
    EXPECT_EQ(scene.field->text(), "0a");
    EXPECT_EQ(scene.count("changed"), 5) << "one per change; moves change nothing";
    EXPECT_EQ(scene.textChanges.count(), 5u);
}

TEST(TextField, NumberPadTakesDigitsOnlyFromTypingAndPasting) {
    Scene scene;
    Typist typist(scene.window);
    scene.field->setKeyboardType(KeyboardType::NumberPad);
    scene.field->becomeFirstResponder();

    // The letter is dropped, so "1a2" gives "12" from two accepted changes.
    typist.type("1a2");
    EXPECT_EQ(scene.field->text(), "12");
    EXPECT_EQ(scene.count("changed"), 2) << "the letter changed nothing";

    QGuiApplication::clipboard()->setText("3-4 x5");
    // The clipboard text "3-4 x5" is filtered to "345" and appended in one change, so the count
    // goes from 2 to 3.
    typist.press(Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(scene.field->text(), "12345");
    EXPECT_EQ(scene.count("changed"), 3);
}

TEST(TextField, TheDelegateSeesEveryChangeAndCanVetoIt) {
    Scene scene;
    Typist typist(scene.window);
    scene.delegate->vetoed = "x";
    scene.field->becomeFirstResponder();

    // "a" is asked about at {0, 0}. "x" is asked about at {1, 0} and refused. "b" is then asked
    // about at {1, 0} again, because the refused "x" never went in.
    typist.type("axb");
    EXPECT_EQ(scene.field->text(), "ab");
    ASSERT_EQ(scene.delegate->changes.size(), 3u);
    EXPECT_EQ(scene.delegate->changes[1], std::make_pair(TextRange{1, 0}, QString("x")));
    EXPECT_EQ(scene.delegate->changes[2], std::make_pair(TextRange{1, 0}, QString("b")));
    EXPECT_EQ(scene.count("changed"), 2);
    EXPECT_EQ(scene.textChanges.count(), 2u);
}

TEST(TextField, AnInputMethodPreeditIsMarkedTextUntilItsCommit) {
    Scene scene;
    Typist typist(scene.window);
    scene.field->setText("a");
    scene.field->becomeFirstResponder();

    // Each preedit replaces the marked text before it, so after "ni" then "nih" the marked range
    // is location 1, length 3, just after "a".
    typist.preedit("ni");
    typist.preedit("nih");
    EXPECT_EQ(scene.field->text(), "a") << "length limits read text(): the preedit is not in it";
    EXPECT_EQ(scene.field->markedTextRange(), (TextRange{1, 3}));
    EXPECT_EQ(scene.field->markedText(), "nih");
    EXPECT_EQ(scene.count("changed"), 0);
    EXPECT_EQ(scene.textChanges.count(), 0u);

    // The commit replaces the marked text with the final string. It is the only step that reaches
    // the delegate or raises a change.
    typist.commit(QStringLiteral("你好"));
    EXPECT_EQ(scene.field->text(), QStringLiteral("a你好"));
    EXPECT_FALSE(scene.field->markedTextRange());
    EXPECT_EQ(scene.count("changed"), 1);
    EXPECT_EQ(scene.textChanges.count(), 1u);
    ASSERT_EQ(scene.delegate->changes.size(), 1u) << "the commit is asked about, the preedit is not";
    EXPECT_EQ(scene.delegate->changes[0].second, QStringLiteral("你好"));
}

TEST(TextField, ReturnAsksTheDelegateThenEndsOnExit) {
    Scene scene;
    Typist typist(scene.window);
    int endedOnExit = 0;
    // Counts EditingDidEndOnExit firings; the test expects that having a target for this event is
    // what lets Return end editing.
    scene.subscriptions.push_back(
        scene.field->addTarget(ControlEvent::EditingDidEndOnExit, [&](Control&) { ++endedOnExit; }));
    scene.field->becomeFirstResponder();

    scene.delegate->returnAllowed = false;
    // With Return refused, the delegate is still asked, but no exit event fires and the field
    // keeps the focus.
    typist.press(Qt::Key_Return);
    EXPECT_EQ(scene.delegate->log.count("should-return"), 1);
    EXPECT_EQ(endedOnExit, 0);
    EXPECT_TRUE(scene.field->isFirstResponder());

    scene.delegate->returnAllowed = true;
    typist.press(Qt::Key_Return);
    EXPECT_EQ(endedOnExit, 1);
    EXPECT_FALSE(scene.field->isFirstResponder()) << "a target for the event dismisses the keyboard";
    // Return adds no "changed" event, only the begin and end of the single editing session.
    EXPECT_EQ(scene.events, QStringList({"begin", "end"}));
    EXPECT_EQ(scene.field->text(), "") << "Return types nothing into a field";
}

TEST(TextField, ATapFocusesTheFieldAndFocusMovesBetweenFields) {
    Scene scene;
    testing_support::UiDriver ui(scene.window);

    ui.tap(*scene.field);
    EXPECT_TRUE(scene.field->isFirstResponder());
    EXPECT_EQ(scene.window->firstResponder(), scene.field.get());
    // The tap asked the delegate and began editing. Only "did-begin" is logged, because
    // should-begin is not recorded.
    EXPECT_EQ(scene.delegate->log, QStringList({"did-begin"}));

    ui.tap(*scene.other);
    EXPECT_FALSE(scene.field->isFirstResponder());
    EXPECT_TRUE(scene.other->isFirstResponder());
    EXPECT_EQ(scene.window->firstResponder(), scene.other.get());
    // Only field has targets, so moving focus to other logs just field's begin and end.
    EXPECT_EQ(scene.events, QStringList({"begin", "end"}));

    // A field that may not end editing keeps the focus.
    ui.tap(*scene.field);
    // The veto is set after field has focus again; the tap on other then asks field to end, is
    // refused, and other never gains focus.
    scene.delegate->endAllowed = false;
    ui.tap(*scene.other);
    EXPECT_TRUE(scene.field->isFirstResponder());
    EXPECT_FALSE(scene.other->isFirstResponder());

    scene.delegate->endAllowed = true;
    // Ending is allowed again so the field can give up the focus before the begin veto is tried.
    scene.field->resignFirstResponder();
    scene.delegate->beginAllowed = false;
    // With begin refused, the tap leaves the window with no first responder.
    ui.tap(*scene.field);
    EXPECT_FALSE(scene.field->isFirstResponder());
    EXPECT_EQ(scene.window->firstResponder(), nullptr);
}

TEST(TextField, ATapWhileEditingPutsTheCaretWhereTheFingerLifts) {
    Scene scene;
    Typist typist(scene.window);
    testing_support::UiDriver ui(scene.window);
    scene.field->setText("abcdef");
    scene.field->becomeFirstResponder();
    // After setText the caret sits at the end of "abcdef"; its left edge is kept to check that the
    // tap moves it left.
    const double right = scene.field->caretRect().left();

    // The point is one point inside the field's left edge, converted to window coordinates, so it
    // lands before the first character.
    ui.tapAt(scene.field->convertPointTo(QPointF(1, 15), nullptr));
    EXPECT_EQ(scene.field->selectedRange(), (TextRange{0, 0}));
    EXPECT_LT(scene.field->caretRect().left(), right);
    typist.type("z");
    EXPECT_EQ(scene.field->text(), "zabcdef");
}

TEST(TextField, TheClearButtonClearsAsTheUsersOwnEdit) {
    Scene scene;
    testing_support::UiDriver ui(scene.window);
    scene.field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    scene.field->setText("abc");
    // The button's rect is read before editing starts, while text still spans the full 200-point
    // width.
    const QRectF clear = scene.field->clearButtonRectForBounds(scene.field->bounds());
    EXPECT_EQ(scene.field->textRectForBounds(scene.field->bounds()).right(), 200) << "no button while not editing";

    scene.field->becomeFirstResponder();
    EXPECT_LE(scene.field->textRectForBounds(scene.field->bounds()).right(), clear.left());
    // Tapping the button empties the field as one user change, one event and one notification, and
    // the field keeps the focus.
    ui.tapAt(scene.field->convertPointTo(clear.center(), nullptr));
    EXPECT_EQ(scene.field->text(), "");
    EXPECT_TRUE(scene.field->isFirstResponder());
    EXPECT_EQ(scene.count("changed"), 1);
    EXPECT_EQ(scene.textChanges.count(), 1u);
}

TEST(TextField, TheCaretStaysInSightAndBlinksOnTheClock) {
    Scene scene;
    Typist typist(scene.window);
    scene.field->becomeFirstResponder();
    EXPECT_TRUE(scene.field->isCaretBlinkOn());
    // One blink interval on the main scheduler turns the caret off; typing then turns it back on.
    Scheduler::main().advance(TextField::kCaretBlinkInterval);
    EXPECT_FALSE(scene.field->isCaretBlinkOn());
    typist.type("w");
    EXPECT_TRUE(scene.field->isCaretBlinkOn()) << "steady right after a change";

    // Forty more characters overflow the 200-point field, so the text scrolls to keep the caret
    // inside the bounds.
    typist.type(QString(40, 'w'));
    const QRectF bounds = scene.field->bounds();
    EXPECT_LE(scene.field->caretRect().right(), bounds.right());
    EXPECT_GT(scene.field->caretRect().left(), bounds.center().x()) << "the text scrolled, the caret is at its end";
    typist.press(Qt::Key_Home);
    // Home scrolls back until the caret is within one caret width of the left edge.
    EXPECT_NEAR(scene.field->caretRect().left(), bounds.left(), TextField::kCaretWidth);
}

TEST(TextField, LeavingTheWindowEndsEditing) {
    Scene scene;
    scene.field->becomeFirstResponder();
    // Removing the field from the view tree ends editing and hides the keyboard, with no resign
    // call.
    scene.field->removeFromSuperview();
    EXPECT_FALSE(scene.field->isFirstResponder());
    EXPECT_EQ(scene.window->firstResponder(), nullptr);
    EXPECT_EQ(scene.events, QStringList({"begin", "end"}));
    EXPECT_FALSE(Keyboard::of(*scene.window).isVisible());
}

// A field only as tall as its font's size (as a form's rows measured from a
// design are) shows its line whole, descenders and all: the same ink as a
// field tall enough for the line, moved up by half what the frame lacks.
TEST(TextField, AFieldShorterThanItsLineShowsTheLineWhole) {
    // The snapshot draws 2 pixels per point, so shifts in points are doubled in the ink box.
    constexpr double kScale = 2;
    // The margin leaves room in the image for ink drawn outside the field's frame, such as
    // descenders below a short field.
    constexpr double kMargin = 30;
    const Font font = Font::system(15);
    // Builds a field of the given height on a stage that is in no window and returns the bounding
    // box of every pixel with nonzero alpha; untouched pixels must stay transparent for that box
    // to be the ink.
    const auto inkOf = [&](double height) {
        auto stage = View::create(QRectF(0, 0, 300, height + 2 * kMargin));
        auto field = View::create<TextField>(QRectF(kMargin, kMargin, 240, height));
        field->setFont(font);
        // The sample has descenders (y, g, p, j) and CJK glyphs, so both the bottom and the top of
        // the line are checked.
        field->setText(QString::fromUtf8("Happy gypsy jog 好开心"));
        stage->addSubview(field);
        const QImage image = stage->snapshot(kScale);
        QRect ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() > 0) {
                    // Each inked pixel is added to the union, so the box grows to enclose them
                    // all.
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        return ink;
    };
    const double line = font.lineHeight();
    const QRect whole = inkOf(line);
    // The first field is exactly one line tall; this one is only as tall as the 15-point font
    // size.
    const QRect shown = inkOf(15);
    // Guards against an empty snapshot, which would let the comparisons below pass for no reason.
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_NEAR(shown.height(), whole.height(), 1) << "the line was cut";
    // The shortfall in points is halved and scaled to pixels. For example, a line height of 18
    // lacks 3 points, which gives 1.5 points, or 3 pixels higher than the whole line's top.
    EXPECT_NEAR(shown.top(), whole.top() - kScale * (line - 15) / 2, 1.5);
}

} // namespace text_field_test
