// A text view in a real window, typed into through the desktop host.
#include "platform/toolkit/text/TextView.h"

#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace text_view_test {

using namespace platform;
using text_input_testing::NotificationLog;
using text_input_testing::Typist;

namespace {

// Records delegate calls. When returnAllowed is false it vetoes exactly one kind of edit, a
// replacement that is a single "\n", and lets every other edit through.
class RecordingDelegate : public TextViewDelegate {
public:
    bool returnAllowed = true;
    int changes = 0;
    int selectionChanges = 0;
    QStringList log;

    bool textViewShouldChangeText(TextView&, TextRange, const QString& replacement) override {
        return returnAllowed || replacement != "\n";
    }
    void textViewDidBeginEditing(TextView&) override { log << "did-begin"; }
    void textViewDidEndEditing(TextView&) override { log << "did-end"; }
    void textViewDidChange(TextView&) override { ++changes; }
    void textViewDidChangeSelection(TextView&) override { ++selectionChanges; }
};

struct Scene {
    // A 375 by 667 point window at scale 2 holds one 300 by 100 point text view. The log counts
    // posts of the view's text-change notification.
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<TextView> view = View::create<TextView>(QRectF(20, 100, 300, 100));
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    NotificationLog textChanges{TextView::kTextDidChangeNotification};

    Scene() {
        window->setRootView(root);
        root->addSubview(view);
        view->setDelegate(delegate);
        // Laying out once in the constructor gives the view real bounds, so content size and caret
        // rect are measured against them.
        window->layoutIfNeededNow();
    }
};

} // namespace

TEST(TextView, ReturnInsertsALineBreakAndTheContentGrowsWithTheLines) {
    Scene scene;
    Typist typist(scene.window);
    const EdgeInsets inset = scene.view->textContainerInset();
    EXPECT_EQ(inset, (EdgeInsets{8, 0, 8, 0}));
    const double oneLine = scene.view->contentSize().height();
    EXPECT_GT(oneLine, inset.top + inset.bottom) << "an empty view has room for the caret's line";
    ASSERT_TRUE(scene.view->becomeFirstResponder());

    typist.type("a");
    typist.press(Qt::Key_Return);
    EXPECT_EQ(scene.view->text(), "a\n");
    const double twoLines = scene.view->contentSize().height();
    EXPECT_GT(twoLines, oneLine) << "the caret's new line counts";
    // After Return the caret is on the second line, so its top is below the top inset.
    EXPECT_GT(scene.view->caretRect().top(), inset.top);
    typist.type("b");
    // "b" goes on the second line, so the height stays at two lines.
    EXPECT_EQ(scene.view->contentSize().height(), twoLines);
    // The three user edits ("a", Return and "b") give three delegate calls and three
    // notifications, each posted with the view as its object.
    EXPECT_EQ(scene.delegate->changes, 3);
    EXPECT_EQ(scene.textChanges.count(), 3u);
    EXPECT_EQ(scene.textChanges.posted[0].objectAs<TextView>(), scene.view);

    // From code: the size follows, nothing is reported.
    scene.view->setText("one\ntwo\nthree");
    EXPECT_GT(scene.view->contentSize().height(), twoLines);
    EXPECT_EQ(scene.delegate->changes, 3);
    EXPECT_EQ(scene.textChanges.count(), 3u);
}

TEST(TextView, TheDelegateCanTakeReturnForItself) {
    Scene scene;
    Typist typist(scene.window);
    scene.delegate->returnAllowed = false;
    scene.view->becomeFirstResponder();
    typist.type("hi");
    typist.press(Qt::Key_Return);
    EXPECT_EQ(scene.view->text(), "hi");
    // Return was vetoed, so only the two letters count as changes and no line break is stored.
    EXPECT_EQ(scene.delegate->changes, 2);
}

TEST(TextView, TypingPastTheBottomScrollsTheCaretIntoSight) {
    Scene scene;
    Typist typist(scene.window);
    scene.view->becomeFirstResponder();
    // Twelve lines of "line", each followed by a break, leave the caret at the start of an empty
    // thirteenth line, far below the 100 point high view.
    for (int line = 0; line < 12; ++line) {
        typist.type("line");
        typist.press(Qt::Key_Return);
    }
    const QRectF visible = scene.view->bounds();
    // The view's scroll position shows in its bounds origin, so a top above 0 means the content
    // has moved up.
    EXPECT_GT(visible.top(), 0) << "scrolled down";
    EXPECT_TRUE(visible.contains(scene.view->caretRect()));
    EXPECT_GE(scene.view->contentSize().height(), visible.bottom());

    // Up goes a line at a time, keeping to the caret's x.
    typist.press(Qt::Key_Up);
    typist.press(Qt::Key_Up);
    typist.type("!");
    // From the start of line index 12, two Up presses reach the start of line index 10. So "!"
    // goes in after ten full lines, and the last two lines follow it.
    EXPECT_EQ(scene.view->text(), QString("line\n").repeated(10) + "!line\nline\n");
    EXPECT_TRUE(scene.view->bounds().contains(scene.view->caretRect()));
}

TEST(TextView, ATapFocusesAnEditableViewAndPlacesTheCaret) {
    Scene scene;
    testing_support::UiDriver ui(scene.window);
    scene.view->setText("first\nsecond");

    scene.view->setEditable(false);
    ui.tap(*scene.view);
    EXPECT_FALSE(scene.view->isFirstResponder());

    scene.view->setEditable(true);
    const double lineHeight = scene.view->font().lineHeight();
    // 8 is the top inset, and one and a half line heights further down is the middle of the second
    // line. The x is just right of the padding.
    const QPointF startOfSecondLine(TextView::kLineFragmentPadding + 1, 8 + lineHeight * 1.5);
    ui.tapAt(scene.view->convertPointTo(startOfSecondLine, nullptr));
    EXPECT_TRUE(scene.view->isFirstResponder());
    EXPECT_EQ(scene.window->firstResponder(), scene.view.get());
    EXPECT_EQ(scene.delegate->log, QStringList({"did-begin"}));
    // "first\n" is six units long, so the caret lands at the start of "second".
    EXPECT_EQ(scene.view->selectedRange(), (TextRange{6, 0}));

    // A tap at x 200, in the middle of the first line, lies past the end of "first".
    ui.tapAt(scene.view->convertPointTo(QPointF(200, 8 + lineHeight / 2), nullptr));
    EXPECT_EQ(scene.view->selectedRange(), (TextRange{5, 0})) << "past the end of a line: before its break";
}

} // namespace text_view_test
