/*
 * Checks that the local analytics client appends one JSON line per call to a file, stamped with
 * the device clock, and never writes the app key. Writes go through the shared background writer,
 * so the test waits for it to go idle before reading the file.
 */
#include "platform/services/Analytics.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Files.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace analytics_test {

using platform::Json;

TEST(AnalyticsTest, TheLocalClientAppendsOneTimedLinePerCallAndNeverTheKey) {
    // A fixed clock source gives every line the time 1700000000.5. It is reset before the checks
    // so later tests see the real clock.
    platform::DeviceClock::setSource([] { return 1700000000.5; });
    const QString path = testing_support::makeTestFolder(QStringLiteral("analytics")) + "/analytics.jsonl";
    {
        platform::LocalAnalytics analytics(path);
        analytics.start("secret-app-key");
        analytics.beginLogPageView("KYHomeController");
    }
    // A second client on the same path appends to the file rather than replacing it, which is why
    // three lines are expected.
    platform::LocalAnalytics(path).event("share", Json::object({{"to", "wechat"}}));
    platform::DeviceClock::resetSource();

    platform::BackgroundWriter::shared().waitUntilIdle();
    const QByteArray text = platform::files::read(path).valueOr({});
    EXPECT_FALSE(text.contains("secret-app-key"));
    const QList<QByteArray> lines = text.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(Json::parse(lines[0]).valueOr({}),
              Json::object({{"time", 1700000000.5}, {"call", "start"}, {"hasAppKey", true}}));
    EXPECT_EQ(Json::parse(lines[1]).valueOr({}),
              Json::object({{"time", 1700000000.5}, {"call", "beginLogPageView"}, {"name", "KYHomeController"}}));
    EXPECT_EQ(Json::parse(lines[2]).valueOr({})["attributes"], Json::object({{"to", "wechat"}}));
    // Only the group and other bits are checked: the file must grant no read or write access to
    // anyone but its owner.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
}

} // namespace analytics_test
