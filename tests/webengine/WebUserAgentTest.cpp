/*
 * Checks that the user agent the platform reports as the default matches the one the engine's
 * default profile sends, and that it contains "Chrome/" followed by the Chromium version the
 * platform reports.
 */
#include "platform/services/WebUserAgent.h"

#include <gtest/gtest.h>

#include <QWebEngineProfile>

#include <unistd.h>

namespace web_user_agent_test {

using namespace platform;

TEST(WebUserAgent, EqualsWhatTheWebEngineSendsByDefault) {
    // The engine's sandbox refuses to run as root (containers, CI).
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    const QString fromEngine = QWebEngineProfile::defaultProfile()->httpUserAgent();
    EXPECT_EQ(WebUserAgent::defaultUserAgent(), fromEngine);
    EXPECT_TRUE(fromEngine.contains("Chrome/" + WebUserAgent::chromiumVersion()));
}

} // namespace web_user_agent_test
