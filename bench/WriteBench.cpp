// What saving costs the main thread: handing a 100 KB record or cache
// write to the background writer, the synchronous write it replaced (two
// fsyncs on the caller's thread), and 100 preference changes in one turn,
// each next to a bare Qt write of the same bytes measured in the same run.
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

constexpr qsizetype kWriteBytes = 100 * 1024;
constexpr int kSetsPerTurn = 100;

// Beside the working folder rather than in /tmp, which may be kept in
// memory, where a sync costs nothing.
QString benchFolderTemplate() {
    return QDir::currentPath() + "/write-bench-XXXXXX";
}

QByteArray payload() {
    QByteArray data(kWriteBytes, 'r');
    for (qsizetype i = 0; i < data.size(); i += 61) {
        data[i] = char('a' + i % 26);
    }
    return data;
}

// Lets the writer finish and the done callbacks run, outside the samples.
void settle() {
    platform::BackgroundWriter::shared().waitUntilIdle();
    platform::Scheduler::main().runUntilIdle();
}

void issueWrite(benchmark::State& state, platform::Durability durability) {
    QTemporaryDir folder(benchFolderTemplate());
    const QString path = folder.path() + "/file";
    const QByteArray data = payload();
    auto& writer = platform::BackgroundWriter::shared();
    int done = 0;
    bench::FrameStats stats;
    for (auto _ : state) {
        {
            auto sample = stats.sample();
            writer.write(path, data, durability, platform::noOwner, [&done](const platform::Result<void>&) { ++done; });
        }
        settle();
    }
    benchmark::DoNotOptimize(done);
    stats.report(state);
}

void BM_WriteRecordIssued(benchmark::State& state) {
    issueWrite(state, platform::Durability::Record);
}
BENCHMARK(BM_WriteRecordIssued)->Iterations(200);

void BM_WriteCacheIssued(benchmark::State& state) {
    issueWrite(state, platform::Durability::Cache);
}
BENCHMARK(BM_WriteCacheIssued)->Iterations(200);

// The synchronous path callers took before: content and folder synced on
// the caller's thread.
void BM_WriteSynchronousRecord(benchmark::State& state) {
    QTemporaryDir folder(benchFolderTemplate());
    const QString path = folder.path() + "/file";
    const QByteArray data = payload();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        auto written = platform::files::writeAtomically(path, data);
        benchmark::DoNotOptimize(written);
    }
    stats.report(state);
}
BENCHMARK(BM_WriteSynchronousRecord)->Iterations(200);

// Reference: Qt's own atomic save of the same bytes, without fsync.
void BM_WriteQtSaveFileReference(benchmark::State& state) {
    QTemporaryDir folder(benchFolderTemplate());
    const QString path = folder.path() + "/file";
    const QByteArray data = payload();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        benchmark::DoNotOptimize(file.commit());
    }
    stats.report(state);
}
BENCHMARK(BM_WriteQtSaveFileReference)->Iterations(200);

// 100 changes and the end of their turn: one write handed over.
void BM_Defaults100SetsInOneTurn(benchmark::State& state) {
    QTemporaryDir folder(benchFolderTemplate());
    platform::UserDefaults defaults(folder.path() + "/Preferences.json");
    int turn = 0;
    bench::FrameStats stats;
    for (auto _ : state) {
        ++turn;
        {
            auto sample = stats.sample();
            for (int i = 0; i < kSetsPerTurn; ++i) {
                defaults.setInteger(turn * kSetsPerTurn + i, QStringLiteral("key%1").arg(i));
            }
            platform::Scheduler::main().runUntilIdle();
        }
        settle();
    }
    stats.report(state);
}
BENCHMARK(BM_Defaults100SetsInOneTurn)->Iterations(200);

// Reference: the same preferences as bare Qt JSON written once with
// QSaveFile.
void BM_Defaults100SetsQtReference(benchmark::State& state) {
    QTemporaryDir folder(benchFolderTemplate());
    const QString path = folder.path() + "/Preferences.json";
    int turn = 0;
    bench::FrameStats stats;
    QJsonObject object;
    for (auto _ : state) {
        ++turn;
        auto sample = stats.sample();
        for (int i = 0; i < kSetsPerTurn; ++i) {
            object.insert(QStringLiteral("key%1").arg(i), turn * kSetsPerTurn + i);
        }
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        benchmark::DoNotOptimize(file.commit());
    }
    stats.report(state);
}
BENCHMARK(BM_Defaults100SetsQtReference)->Iterations(200);

// The old way: every change written through, synchronously. Few rounds:
// each is a hundred synced writes.
void BM_Defaults100SetsWrittenThrough(benchmark::State& state) {
    QTemporaryDir folder(benchFolderTemplate());
    const QString path = folder.path() + "/Preferences.json";
    platform::Json stored = platform::Json::object();
    int turn = 0;
    bench::FrameStats stats;
    for (auto _ : state) {
        ++turn;
        auto sample = stats.sample();
        for (int i = 0; i < kSetsPerTurn; ++i) {
            stored.set(QStringLiteral("key%1").arg(i), platform::Json(qint64(turn * kSetsPerTurn + i)));
            auto written = platform::files::writeAtomically(path, stored.dump());
            benchmark::DoNotOptimize(written);
        }
    }
    stats.report(state);
}
BENCHMARK(BM_Defaults100SetsWrittenThrough)->Iterations(5);

} // namespace
