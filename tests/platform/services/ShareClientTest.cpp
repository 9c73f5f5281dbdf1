/*
 * Checks that the local share client reads whether each app is installed from the settings, taking
 * true or the string "1" as yes and a missing key or "0" as no. It also checks that registering
 * platforms and an app key never lets the client claim an incoming URL.
 */
#include "platform/services/ShareClient.h"

#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

namespace share_client_test {

using namespace platform;

TEST(LocalShareClient, AnswersInstalledFromTheSettingsAndNeverClaimsAUrl) {
    struct Case {
        Json settings;
        bool weChat;
        bool qq;
    };
    const Case cases[] = {
        {Json::object(), false, false},
        {Json::object({{"wechat_installed", true}}), true, false},
        {Json::object({{"wechat_installed", "0"}, {"qq_installed", "1"}}), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump().toStdString());
        Settings settings(c.settings);
        LocalShareClient share(settings);
        EXPECT_EQ(share.isWeChatInstalled(), c.weChat);
        EXPECT_EQ(share.isQQInstalled(), c.qq);
    }

    Settings settings;
    LocalShareClient share(settings);
    share.setAppKey("key");
    share.registerPlatform(ShareClient::kWeChat, Json::object({{"appId", "wx1"}, {"secret", "s"}}));
    share.registerPlatform(ShareClient::kQQ, Json::object({{"appId", "q1"}}));
    // Registered platforms come back as lower-case names, here qq before wechat although WeChat
    // was registered first.
    EXPECT_EQ(share.registeredPlatforms(), (QStringList{"qq", "wechat"}));
    // This link's scheme is the registered WeChat appId, and it is still not handled.
    EXPECT_FALSE(share.handleOpenURL(QUrl("wx1://oauth?code=1")));
    // A settings change is seen at the next question.
    settings.set("qq_installed", true);
    EXPECT_TRUE(share.isQQInstalled());
}

} // namespace share_client_test
