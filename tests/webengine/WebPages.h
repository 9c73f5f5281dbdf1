#pragma once

// What the tests of web pages with the real engine share: the agent every
// test of this program registers, the bound of a wait for a page, pages as
// the local service answers them, and scripts run in a page screen's main
// frame, and page screens pushed on a stack.

#include "platform/foundation/Json.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/web/WebBridge.h"
#include "web/KYWebViewController.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>

namespace web_pages {

// The agent the app registers at start-up; every web test of this program
// registers the same one, since the first web view fixes it for the
// process.
inline const QString kAgent = QStringLiteral("KylumTest/1.0 (web view)");

// Loading a page with the real engine takes long on a loaded machine.
inline constexpr int kLoadWaitMs = 30000;

// An HTML page as the service answers it.
inline LocalService::Answer html(const QByteArray& body) {
    LocalService::Answer answer;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = body;
    return answer;
}

// Pushes the page screen of `url` on `stack` and lays the window out.
inline std::shared_ptr<KYWebViewController> pushPage(testing_support::UiDriver& driver,
                                                     platform::NavigationController& stack, const QString& url) {
    auto screen = KYWebViewController::initWithURL(url);
    stack.push(screen, false);
    driver.window().layoutIfNeededNow();
    return screen;
}

// The value of `script` in the screen's main frame.
inline platform::Json runScript(KYWebViewController& screen, const QString& script) {
    auto result = std::make_shared<std::optional<platform::Json>>();
    screen.webview()->evaluateJavaScript(script, platform::noOwner,
                                         [result](const platform::Json& value) { *result = value; });
    EXPECT_TRUE(testing_support::waitUntil([&] { return result->has_value(); }, kLoadWaitMs)) << script.toStdString();
    return result->value_or(platform::Json());
}

// Until the screen's bridge has taken `count` messages, and then until the
// page has had time for any answer to them: every check of a message, and
// every answer, waits on one script run in the page, and those runs finish
// in order.
inline void drainBridge(KYWebViewController& screen, int count) {
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.bridge()->receivedCount() >= count; }, kLoadWaitMs))
        << screen.bridge()->receivedCount();
    runScript(screen, QStringLiteral("1"));
    runScript(screen, QStringLiteral("2"));
}

} // namespace web_pages
