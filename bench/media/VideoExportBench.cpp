// The export of a 10-second 1080p clip with sound to "medium quality"
// MPEG-4 (H.264 640x360, AAC 128 kbit/s, index first), next to the ffmpeg
// command-line tool doing the same with the same settings, taken in turns
// in the same run so that the machine's load falls on both alike. Both
// read the same source and write into the same folder.
#include "platform/foundation/AppIdentity.h"
#include "platform/photos/VideoExport.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace platform;

constexpr int kRounds = 7;

bool runFfmpeg(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

void BM_ExportFullHdClip(benchmark::State& state) {
    QTemporaryDir folder;
    const QString source = folder.path() + "/source.mp4";
    if (!runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-f", "lavfi", "-i",
                    "sine=f=440:d=10:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                    "yuv420p", "-c:a", "aac", "-shortest", source})) {
        state.SkipWithError("ffmpeg could not make the source clip");
        return;
    }
    // The module is loaded before the first round: what is timed is the
    // export, as it is once the app has probed its first video.
    VideoExport::preload();
    (void)VideoExport::probe(source);

    // The same settings as the export, said to the tool.
    const QStringList reference = {"-i",   source,    "-vf",       "scale=640:360:flags=bicubic",
                                   "-c:v", "libx264", "-preset",   "medium",
                                   "-crf", "23",      "-pix_fmt",  "yuv420p",
                                   "-c:a", "aac",     "-b:a",      "128k",
                                   "-ar",  "44100",   "-movflags", "+faststart"};
    std::vector<double> ours;
    std::vector<double> tool;
    int round = 0;
    for (auto _ : state) {
        const QString output = folder.path() + QStringLiteral("/ours-%1.mp4").arg(round);
        const QString theirs = folder.path() + QStringLiteral("/tool-%1.mp4").arg(round);
        ++round;
        QElapsedTimer timer;
        timer.start();
        const auto exported = VideoExport::exportMpeg4Now(source, output);
        const double mine = timer.nsecsElapsed() / 1e6;
        if (!exported) {
            state.SkipWithError(exported.error().message.toUtf8().constData());
            return;
        }
        timer.restart();
        if (!runFfmpeg(reference + QStringList{theirs})) {
            state.SkipWithError("the ffmpeg tool failed");
            return;
        }
        const double reference_ms = timer.nsecsElapsed() / 1e6;
        ours.push_back(mine);
        tool.push_back(reference_ms);
        state.SetIterationTime(mine / 1000);
        QFile::remove(output);
        QFile::remove(theirs);
    }
    using bench::FrameStats;
    state.counters["p50_ms"] = FrameStats::percentile(ours, 0.50);
    state.counters["p99_ms"] = FrameStats::percentile(ours, 0.99);
    state.counters["tool_p50_ms"] = FrameStats::percentile(tool, 0.50);
    state.counters["tool_p99_ms"] = FrameStats::percentile(tool, 0.99);
    state.counters["ratio_p50"] = FrameStats::percentile(ours, 0.50) / FrameStats::percentile(tool, 0.50);
}
BENCHMARK(BM_ExportFullHdClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        qputenv(name, (home.path() + '/' + QString::fromLatin1(name)).toUtf8());
    }
    QCoreApplication app(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum-bench"), QStringLiteral("KYLUM_BENCH_")});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
