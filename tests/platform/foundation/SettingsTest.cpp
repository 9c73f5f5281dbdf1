#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace settings_test {

using namespace platform;

TEST(Settings, FileValuesWithEnvironmentOverrides) {
    const QString path = testing_support::makeTestFolder("settings") + "/settings.json";
    ASSERT_TRUE(files::writeAtomically(path, R"({"service_base_url": "https://api.example.test",
        "own_domain_suffixes": [".example.test", ".example.org"], "oauth_client_secret": "from-file"})")
                    .ok());
    qputenv("KYLUM_OAUTH_CLIENT_SECRET", "from-env");
    qputenv("KYLUM_APP_SCHEME", "kylum");
    auto loaded = Settings::load(path);
    qunsetenv("KYLUM_OAUTH_CLIENT_SECRET");
    qunsetenv("KYLUM_APP_SCHEME");
    ASSERT_TRUE(loaded.ok());
    const Settings& settings = loaded.value();
    EXPECT_EQ(settings.string("service_base_url"), "https://api.example.test");
    EXPECT_EQ(settings.stringList("own_domain_suffixes"), (QStringList{".example.test", ".example.org"}));
    EXPECT_EQ(settings.string("oauth_client_secret"), "from-env");
    EXPECT_EQ(settings.string("app_scheme"), "kylum");
}

TEST(Settings, MissingRequiredSettingsAreNamedWithoutValues) {
    Settings settings(Json::object({{"service_base_url", "https://api.example.test"},
                                    {"oauth_client_secret", ""},
                                    {"share_key", "s3cret-value"}}));
    EXPECT_TRUE(settings.require({"service_base_url", "share_key"}).ok());
    auto missing = settings.require({"service_base_url", "oauth_client_secret", "image_base_url", "share_key"});
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.contains("oauth_client_secret"));
    EXPECT_TRUE(missing.error().message.contains("image_base_url"));
    EXPECT_FALSE(missing.error().message.contains("service_base_url"));
    EXPECT_FALSE(missing.error().message.contains("s3cret"));
}

TEST(Settings, EveryChangeOfValuesChangesTheRevision) {
    // What readers cache from the settings is good while this number stays.
    Settings settings;
    quint64 seen = Settings::revision();
    const auto changed = [&seen] {
        const quint64 now = Settings::revision();
        const bool moved = now != seen;
        seen = now;
        return moved;
    };
    settings.set("image_base_url", "https://img.example.test");
    EXPECT_TRUE(changed());
    settings.set("image_base_url", "https://img.example.test");
    EXPECT_TRUE(changed()); // not compared: a set is a change
    const Settings copy = settings;
    EXPECT_FALSE(changed());
    settings = Settings(Json::object({{"image_base_url", "https://other.example.test"}}));
    EXPECT_TRUE(changed());
    settings = copy;
    EXPECT_TRUE(changed());
    EXPECT_EQ(settings.string("image_base_url"), "https://img.example.test");
    EXPECT_EQ(settings.string("nothing"), "");
    EXPECT_FALSE(changed()); // reading changes nothing
}

TEST(Settings, MalformedFileIsAClearError) {
    const QString path = testing_support::makeTestFolder("settings") + "/settings.json";
    ASSERT_TRUE(files::writeAtomically(path, "[1, 2").ok());
    auto loaded = Settings::load(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().message.contains(path));
}

TEST(AppInfo, RecordsPlatformScreenAndAStableInstallId) {
    AppInfo& info = AppInfo::shared();
    EXPECT_EQ(info.platform(), "iOS");
    const QString id = info.installId();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    AppInfo fresh; // as after a restart: read back from disk
    EXPECT_EQ(fresh.installId(), id);
    const ScreenMetrics screen = info.screen();
    EXPECT_EQ(screen.width, 375);
    EXPECT_EQ(screen.height, 667);
    EXPECT_EQ(screen.scale, 2);
}

// The window's pixel buffer is sized from the screen settings: a value no
// screen has keeps the default instead of becoming a size.
TEST(AppInfo, ScreenSettingsThatNoScreenHasKeepTheDefaults) {
    const double inf = std::numeric_limits<double>::infinity();
    const Json hostile[] = {Json(1e19),  Json(-1e19), Json(1e300), Json("1e999"), Json(std::nan("")),
                            Json(inf),   Json(-inf),  Json(-0.0),  Json(0),       Json(quint64(1) << 63),
                            Json("abc"), Json(-375)};
    for (const Json& value : hostile) {
        SCOPED_TRACE(value.dump().toStdString());
        for (const char* key : {"screen_width", "screen_height", "screen_scale"}) {
            Settings::shared().set(key, value);
        }
        const ScreenMetrics screen = AppInfo::shared().screen();
        EXPECT_EQ(screen.width, 375);
        EXPECT_EQ(screen.height, 667);
        EXPECT_EQ(screen.scale, 2);
    }
    Settings::shared().set("screen_width", 414.5);
    Settings::shared().set("screen_scale", "3");
    EXPECT_EQ(AppInfo::shared().screen().width, 414.5);
    EXPECT_EQ(AppInfo::shared().screen().scale, 3);
    for (const char* key : {"screen_width", "screen_height", "screen_scale"}) {
        Settings::shared().set(key, Json());
    }
}

// The monitor's ratio replaces the phone's default scale; a scale in the
// settings still wins, and a ratio no screen has changes nothing.
TEST(AppInfo, TheHostRatioIsTheScaleUnlessTheSettingsNameOne) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double hostRatio;
        Json setting; // "screen_scale"; null for none
        double scale;
    };
    const Case cases[] = {
        {"no host ratio", 0, Json(), 2},
        {"a 1x monitor", 1, Json(), 1},
        {"a fractional ratio", 1.25, Json(), 1.25},
        {"a 3x monitor", 3, Json(), 3},
        {"the setting wins", 1, Json(3), 3},
        {"a setting no screen has falls back to the host", 1, Json(-2), 1},
        {"not a number", std::nan(""), Json(), 2},
        {"infinite", inf, Json(), 2},
        {"negative", -1, Json(), 2},
        {"beyond any screen", 11, Json(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppInfo::shared().setHostScale(c.hostRatio);
        Settings::shared().set("screen_scale", c.setting);
        EXPECT_EQ(AppInfo::shared().screen().scale, c.scale);
        // The points stay the phone's whatever the scale.
        EXPECT_EQ(AppInfo::shared().screen().width, 375);
    }
    AppInfo::shared().setHostScale(0);
    Settings::shared().set("screen_scale", Json());
    EXPECT_EQ(AppInfo::shared().screen().scale, 2);
}

} // namespace settings_test
