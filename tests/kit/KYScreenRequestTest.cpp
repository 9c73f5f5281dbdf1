// A screen's request owns the loading overlay for as long as its purpose
// runs: also across work that is not one request of the client (a hold),
// with the overlay chosen by the send, or over one view of the screen. In a
// real window, through the real HTTP stack, against the local service.
#include "kit/KYScreenRequest.h"

#include "kit/KYHttpClient.h"
#include "kit/KYLoading.h"
#include "kit/KYOutcome.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ky_screen_request_test {

using platform::Json;
using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

// The path the fixture routes to a success envelope; every ask below requests it.
const QString kPath = QStringLiteral("/api/test/screen-request");

// A screen with one request of each kind of overlay.
class Screen : public platform::ViewController {
public:
    // The table is created on first use, in a fixed frame on the screen's view. The covering
    // member's provider calls this, so the list exists once that member needs its overlay or a
    // test asks for it.
    const std::shared_ptr<platform::TableView>& list() {
        if (!list_) {
            list_ = platform::View::create<platform::TableView>(QRectF(0, 100, 375, 400));
            view()->addSubview(list_);
        }
        return list_;
    }

    std::shared_ptr<platform::TableView> list_;
    // The three members differ only in overlay: none by default, the screen's own view, or the
    // view the provider returns; they are declared after list_, which the provider reads.
    KYScreenRequest plain{*this};
    KYScreenRequest overlaid{*this, KYScreenRequest::Overlay::Screen};
    KYScreenRequest covering{*this, [this] { return list(); }};
};

class KYScreenRequestTest : public ::testing::Test {
protected:
    // Reachability is forced to Wi-Fi so the client sees a network. The path answers with code 0
    // and "ok", and the screen sits in a laid-out window so its view can host an overlay.
    KYScreenRequestTest() {
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        service.route(kPath, [](const LocalService::Request&) { return LocalService::envelope(0, "ok"); });
        driver.window().setRootViewController(std::make_shared<platform::NavigationController>(screen));
        driver.window().layoutIfNeededNow();
    }
    // Hides any overlay left behind and drains the main scheduler, so work queued by this test
    // runs now rather than during the next one.
    ~KYScreenRequestTest() override {
        KYLoading::hideLoading();
        driver.window().setRootViewController(std::make_shared<platform::ViewController>());
        platform::Scheduler::main().runUntilIdle();
    }

    // The request under test; its answer counts in `answers`.
    KYHttpClient::DataTask ask(KYScreenRequest& request) {
        // Both outcomes go through request.done so either ends the member's run; only a success
        // counts in answers.
        return KYHttpClient::sharedClient().get(service.baseUrl() + kPath, Json(),
                                                request.done([this](int, const QString&, const Json&) { ++answers; }),
                                                request.done([](const platform::Error&) {}));
    }
    // The superview of the shared loading view, or null while the overlay is not shown anywhere.
    static std::shared_ptr<platform::View> overlayHost() { return KYLoading::sharedInstance()->superview(); }

    LocalService service;
    UiDriver driver;
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    int answers = 0;
};

} // namespace

// A hold starts a run with the overlay but no request; a send during the hold takes it over, and
// the overlay stays until that send is answered. Only one request reaches the service.
TEST_F(KYScreenRequestTest, AHoldKeepsTheOverlayUpUntilTheRequestThatTakesItOverIsAnswered) {
    ASSERT_TRUE(screen->overlaid.hold());
    EXPECT_EQ(overlayHost(), screen->view());
    EXPECT_TRUE(screen->overlaid.isRunning());
    EXPECT_FALSE(screen->overlaid.hold()) << "a second hold while one runs";

    // The upload has ended: the request that records it takes the hold over.
    // Answers arrive through the main loop, so none has yet.
    ASSERT_TRUE(screen->overlaid.send([&] { return ask(screen->overlaid); }));
    EXPECT_EQ(overlayHost(), screen->view());
    EXPECT_FALSE(screen->overlaid.send([&] { return ask(screen->overlaid); })) << "a second send while it runs";

    ASSERT_TRUE(waitUntil([&] { return answers == 1; }));
    EXPECT_EQ(service.requestsTo(kPath).size(), 1u);
    EXPECT_EQ(overlayHost(), nullptr);
    EXPECT_FALSE(screen->overlaid.isRunning());
}

// A hold ends either by cancel or by calling a block wrapped with done, which runs the block
// first; either way the member can hold again.
TEST_F(KYScreenRequestTest, AHoldEndsWithItsBlockOrWhenCancelledAndTheMemberCanRunAgain) {
    ASSERT_TRUE(screen->overlaid.hold());
    screen->overlaid.cancel();
    EXPECT_EQ(overlayHost(), nullptr);
    EXPECT_FALSE(screen->overlaid.isRunning());

    bool ran = false;
    ASSERT_TRUE(screen->overlaid.hold());
    const std::function<void()> finished = screen->overlaid.done([&] { ran = true; });
    finished();
    EXPECT_TRUE(ran);
    EXPECT_EQ(overlayHost(), nullptr);
    EXPECT_TRUE(screen->overlaid.hold()) << "ended, it holds again";
}

// Without an asked overlay the member's own applies; an overlay passed to send replaces it for
// that run only.
TEST_F(KYScreenRequestTest, TheOverlayIsTheSendsOwnOrCoversTheViewTheMemberWasMadeWith) {
    struct Case {
        const char* name;
        KYScreenRequest& request;
        std::optional<KYScreenRequest::Overlay> asked;
        std::function<std::shared_ptr<platform::View>()> host;
    };
    const std::vector<Case> cases = {
        {"no overlay", screen->plain, std::nullopt, [] { return nullptr; }},
        {"the screen's, asked by the send", screen->plain, KYScreenRequest::Overlay::Screen,
         [this] { return screen->view(); }},
        {"over the list", screen->covering, std::nullopt, [this] { return screen->list(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = answers;
        const auto start = [&] { return ask(c.request); };
        ASSERT_TRUE(c.asked ? c.request.send(*c.asked, start) : c.request.send(start));
        EXPECT_EQ(overlayHost(), c.host());
        ASSERT_TRUE(waitUntil([&] { return answers == before + 1; }));
        EXPECT_EQ(overlayHost(), nullptr);
    }
}

// Per case: untold failures show a text toast, Error shows a custom-view notice, Nothing shows
// none, and no message shows nothing even for Error. The overlay is gone and any notice is up
// before the screen's block hears the message.
TEST_F(KYScreenRequestTest, AFailureTellsTheServicesMessageAsAskedOnceTheOverlayHasGoneThenRunsTheScreensBlock) {
    using Kind = KYOutcome::Kind;
    using Mode = platform::HeadsUpView::Mode;
    // The message the service is taken to have refused with; the notice must show it as its
    // details text.
    const QString refusal = QStringLiteral("宝宝信息不完整");
    struct Case {
        const char* name;
        std::optional<Kind> told;
        std::optional<QString> message;
        // The notice shown, as its heads-up view draws it; none when empty.
        std::optional<Mode> notice;
    };
    const std::vector<Case> cases = {
        {"a toast unless told", std::nullopt, refusal, Mode::Text},
        {"as a toast", Kind::Toast, refusal, Mode::Text},
        {"as an error notice", Kind::Error, refusal, Mode::CustomView},
        {"left to the screen", Kind::Nothing, refusal, std::nullopt},
        {"a transport failure, announced elsewhere", Kind::Error, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<QString>> heard;
        const auto then = [&](const std::optional<QString>& message) {
            EXPECT_EQ(overlayHost(), nullptr) << "the overlay goes first";
            EXPECT_EQ(driver.noticeShown(refusal), c.notice.has_value()) << "told before the block runs";
            heard.push_back(message);
        };
        const KYRequest::MessageFailed failed =
            c.told ? screen->overlaid.failed(*c.told, then) : screen->overlaid.failed(then);
        // The hold gives the failure a running member to end.
        ASSERT_TRUE(screen->overlaid.hold());
        ASSERT_EQ(overlayHost(), screen->view());
        // Called directly with the case's message, as the request would on failing.
        failed(c.message);

        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard.front(), c.message);
        EXPECT_FALSE(screen->overlaid.isRunning());
        const auto notices = driver.findAllByType<platform::HeadsUpView>();
        if (c.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices.front()->detailsText(), refusal);
            EXPECT_EQ(notices.front()->mode(), *c.notice);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        // Past the notice and its fade.
        driver.advance(UIViewControllerKYHUD::kDefaultDuration + platform::HeadsUpView::kAnimationDuration + 0.1);
        ASSERT_TRUE(driver.findAllByType<platform::HeadsUpView>().empty());
    }
}

} // namespace ky_screen_request_test
