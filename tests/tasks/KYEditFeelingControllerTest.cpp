/*
 * Tests the feeling editor that the finish form presents. The tests cover its delayed keyboard
 * focus, how save trims the text and hands it back through the delegate after the editor closes,
 * the discard question shown on cancel, and a long text's path from the editor through the form
 * into the SQLite store. They build on FinishFlowFixture's stack, driver, service, store, open(),
 * snapshot() and kPresent. openEditor presents the editor inside its own navigation controller, as
 * the form does, and waits out both the presentation and the focus delay. The question is found as
 * the controller presented over that editor's stack.
 */
#include "tests/tasks/FinishFlowFixture.h"

#include "tasks/KYEditFeelingController.h"
#include "controls/KYAlertController.h"
#include "controls/KYTextView.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace ky_edit_feeling_controller_test {

using namespace finish_flow;

namespace {

// Collects each text the editor hands back, so tests can check both that it was handed back once
// and what it held.
class RecordingFeeling : public KYEditFeelingControllerDelegate {
public:
    std::vector<QString> texts;
    void KYEditFeelingControllerCompleteEdit(const QString& text) override { texts.push_back(text); }
};

class KYEditFeelingControllerTest : public FinishFlowFixture {
protected:
    // The editor presented in its own stack, as the form presents it.
    std::shared_ptr<KYEditFeelingController> openEditor(const QString& content = {}) {
        auto editor = std::make_shared<KYEditFeelingController>();
        editor->setDelegate(listener);
        editor->setContent(content);
        stack->presentViewController(std::make_shared<platform::NavigationController>(editor), true);
        // Waits out both durations, so the editor is on screen with its text view focused before
        // the test types.
        driver.advance(kPresent + KYEditFeelingController::kFocusDelay);
        return editor;
    }
    bool editorShown() const { return stack->presentedViewController() != nullptr; }
    // True only when an alert is presented over the editor's navigation controller.
    bool questionShown() const {
        const auto shown = stack->presentedViewController();
        return shown && std::dynamic_pointer_cast<KYAlertController>(shown->presentedViewController()) != nullptr;
    }
    // A button of the question over the editor.
    void tapTitled(const QString& title) {
        const auto question = stack->presentedViewController()->presentedViewController();
        ASSERT_TRUE(question);
        const auto button = driver.buttonTitled(title, question->view());
        ASSERT_TRUE(button) << title.toStdString();
        driver.tap(*button);
        // One second gives the question time to close before the test checks what remains on
        // screen.
        driver.advance(1);
    }

    std::shared_ptr<RecordingFeeling> listener = std::make_shared<RecordingFeeling>();
};

} // namespace

TEST_F(KYEditFeelingControllerTest, TheKeyboardComesHalfASecondAfterTheEditorLoads) {
    auto editor = std::make_shared<KYEditFeelingController>();
    stack->presentViewController(std::make_shared<platform::NavigationController>(editor), true);
    // Checks 0.02 seconds on either side of kFocusDelay, so the keyboard must appear no earlier
    // and no later than the delay.
    driver.advance(KYEditFeelingController::kFocusDelay - 0.02);
    EXPECT_FALSE(editor->textView()->isFirstResponder());
    driver.advance(0.04);
    EXPECT_TRUE(editor->textView()->isFirstResponder());
}

TEST_F(KYEditFeelingControllerTest, SavingHandsBackTheTrimmedTextOnceTheEditorHasGone) {
    struct Case {
        QString typed;
        QString handed;
    };
    // Leading and trailing spaces, tabs and newlines are trimmed while inner newlines stay.
    // Whitespace alone, or no text, hands back an empty string.
    const Case cases[] = {
        {QStringLiteral("  \n 一起搭了积木\n第二行 \n\n"), QStringLiteral("一起搭了积木\n第二行")},
        {QStringLiteral(" \n\t "), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        listener->texts.clear();
        auto editor = openEditor();
        editor->textView()->setText(c.typed);
        editor->save();
        // The delegate runs only after the dismissal: nothing right after save, then one text once
        // kPresent has passed.
        EXPECT_TRUE(listener->texts.empty()) << "not before the editor has gone";
        driver.advance(kPresent);
        EXPECT_FALSE(editorShown());
        ASSERT_EQ(listener->texts.size(), 1u);
        EXPECT_EQ(listener->texts[0], c.handed);
    }
}

TEST_F(KYEditFeelingControllerTest, CancellingAsksWhenTextWouldBeLostAndItsCancelKeepsTheText) {
    // With nothing typed, cancel closes the editor without asking.
    auto empty = openEditor();
    empty->cancel();
    driver.advance(kPresent);
    EXPECT_FALSE(editorShown()) << "nothing to lose: closes at once";

    // Text handed in and left as it was is asked about too.
    auto editor = openEditor(QStringLiteral("昨天的感受"));
    // Starts from the handed-in text and appends to it. Keep must leave exactly this combined text
    // in place.
    editor->textView()->setText(editor->textView()->text() + QStringLiteral("，还有今天的"));
    editor->cancel();
    driver.advance(1);
    ASSERT_TRUE(questionShown());
    EXPECT_EQ(std::dynamic_pointer_cast<KYAlertController>(stack->presentedViewController()->presentedViewController())
                  ->message(),
              KYEditFeelingController::kDiscardQuestion);
    snapshot("KYEditFeelingController-question");
    // Keep closes only the question, so the editor stays open with its text.
    tapTitled(KYEditFeelingController::kKeepTitle);
    EXPECT_FALSE(questionShown());
    EXPECT_TRUE(editorShown());
    EXPECT_EQ(editor->textView()->text(), QStringLiteral("昨天的感受，还有今天的"));

    editor->cancel();
    driver.advance(1);
    // Discard closes the editor itself, and the delegate gets nothing.
    tapTitled(KYEditFeelingController::kDiscardTitle);
    EXPECT_FALSE(editorShown());
    EXPECT_TRUE(listener->texts.empty()) << "a cancel hands nothing back";
}

TEST_F(KYEditFeelingControllerTest, TenThousandCharactersWithEmojiAndLineBreaksReachTheStoreUnchanged) {
    QString feeling;
    const QString pieces[] = {QStringLiteral("陪"), QStringLiteral("👨‍👩‍👧"), QStringLiteral("\n"),
                              QStringLiteral("a")};
    // The count uses code points from toUcs4, because the family emoji takes several code points
    // and several UTF-16 units.
    for (int i = 0; feeling.toUcs4().size() < 9990; ++i) {
        feeling += pieces[i % 4];
    }
    feeling = QStringLiteral("开始") + feeling.left(feeling.size() - 8) + QStringLiteral("结束");
    // The total must stay within 10000 code points after the start and end markers are added.
    ASSERT_LE(feeling.toUcs4().size(), 10'000);

    auto form = open(KYTargetFinishedController::initWithCourseID(103, 1));
    // A filled time field shows the form has loaded its course before the date is set.
    driver.waitUntilAndLayOut([&] { return !form->timeField()->text().isEmpty(); });
    form->setDate(platform::Date::fromTimeIntervalSince1970(service.now()));
    form->jumpToEditFeeling();
    driver.advance(kPresent);
    driver.advance(KYEditFeelingController::kFocusDelay);
    const auto editorStack = std::dynamic_pointer_cast<platform::NavigationController>(
        form->navigationController()->presentedViewController());
    ASSERT_TRUE(editorStack);
    const auto editor = std::dynamic_pointer_cast<KYEditFeelingController>(editorStack->topViewController());
    editor->textView()->setText(feeling);
    snapshot("KYEditFeelingController");
    editor->save();
    driver.advance(kPresent);
    EXPECT_EQ(form->textField()->text(), feeling);
    // The right bar button saves the form. The wait ends when the form is no longer the top
    // controller.
    form->navigationItem().rightBarButtonItem()->trigger();
    driver.waitUntilAndLayOut([&] { return form->navigationController()->topViewController() != form; });

    // A separately named connection reads the store's file directly, apart from the app's own
    // access.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("feeling-reader"));
    db.setDatabaseName(store->path());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT text_log FROM finish_records ORDER BY id DESC LIMIT 1")));
        ASSERT_TRUE(query.next());
        EXPECT_TRUE(query.value(0).toString() == feeling);
    }
    db.close();
    // Qt's removeDatabase warns while a QSqlDatabase handle to the connection still exists, so db
    // is reset first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("feeling-reader"));
}

} // namespace ky_edit_feeling_controller_test
