#include "platform/foundation/JsonLinesLog.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <future>

namespace json_lines_log_test {

using platform::Json;
using platform::JsonLinesLog;

namespace {

// What the file holds once the writer has done what it was handed.
QList<QByteArray> lines(const QString& path) {
    platform::BackgroundWriter::shared().waitUntilIdle();
    return platform::files::read(path).valueOr({}).trimmed().split('\n');
}

} // namespace

TEST(JsonLinesLog, MakesItsPrivateFolderAndStartsOverPastItsSizeKeepingThePreviousFile) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("records")) + "/missing";
    const QString path = folder + "/calls.jsonl";
    const QByteArray first = JsonLinesLog(path).append("first", Json::object({{"n", 1}}));
    EXPECT_EQ(lines(path), QList<QByteArray>{first});
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());

    // The first line already passes a tiny limit: the second starts afresh.
    JsonLinesLog small(path, 8);
    const QByteArray second = small.append("second");
    EXPECT_EQ(Json::parse(second).valueOr({})["call"].stringValue(), "second");
    EXPECT_EQ(lines(path), QList<QByteArray>{second});
    EXPECT_EQ(lines(path + ".1"), QList<QByteArray>{first});
}

TEST(JsonLinesLog, TheCallerNeverWaitsForTheDiskAndTheRecordsKeepTheirOrder) {
    const QString path = testing_support::makeTestFolder(QStringLiteral("records-later")) + "/calls.jsonl";
    // The writer's thread is held: a record written on the caller's thread
    // would be in the file at once.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    platform::BackgroundWriter::shared().perform([released] { released.wait(); });
    JsonLinesLog log(path);
    const QByteArray first = log.append("first");
    const QByteArray second = JsonLinesLog(path).append("second");
    EXPECT_FALSE(QFile::exists(path));
    release.set_value();
    EXPECT_EQ(lines(path), (QList<QByteArray>{first, second}));
}

} // namespace json_lines_log_test
