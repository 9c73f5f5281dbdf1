// Starts the built app as a person would, headless, and checks that it
// draws its first screen.
#include "accounts/KYAuthManager.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/services/SingleInstance.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/types.h>

namespace app_smoke_test {

namespace {

struct AppRun {
    bool finished = false;
    int exitCode = -1;
    QString errors; // what it wrote on stderr
};

// Starts the app with its runtime folder (where the running copy's socket
// is) in `runtime`, and serves this thread's events until it ends.
AppRun runApp(const QStringList& arguments, const QString& runtime) {
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), arguments);
    AppRun run;
    if (!app.waitForStarted()) {
        return run;
    }
    run.finished = testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; });
    if (!run.finished) {
        app.kill();
        app.waitForFinished();
        return run;
    }
    run.exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    run.errors = QString::fromUtf8(app.readAllStandardError());
    return run;
}

} // namespace

TEST(AppSmoke, SavesTheFirstScreenAndExits) {
    // In the run's own data folder, or where the argument says; drawn at
    // the monitor's ratio unless the settings name a scale.
    const QString dataHome = testing_support::makeTestFolder("snapshot-data");
    const QString named = testing_support::makeTestFolder("snapshot-named") + "/screen.png";
    struct Case {
        const char* name;
        QString argument;
        QString expected;
        std::vector<std::pair<QString, QString>> environment;
        double scale;
    };
    const Case cases[] = {
        {"the run's data folder", "--snapshot-and-exit", dataHome + "/kylum/first-screen.png", {}, 1},
        {"a file named", "--snapshot-and-exit=" + named, named, {}, 1},
        {"a 2x monitor", "--snapshot-and-exit=" + named, named, {{"QT_SCALE_FACTOR", "2"}}, 2},
        {"a scale in the settings",
         "--snapshot-and-exit=" + named,
         named,
         {{"QT_SCALE_FACTOR", "2"}, {"KYLUM_SCREEN_SCALE", "3"}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(c.expected);
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        for (const auto& [name, value] : c.environment) {
            environment.insert(name, value);
        }
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(KYLUM_APP_BINARY), {c.argument});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }));

        const QString output = QString::fromUtf8(app.readAllStandardOutput());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << qPrintable(QString::fromUtf8(app.readAllStandardError()));
        const auto saved = QRegularExpression(QStringLiteral("saved to (\\S+\\.png)")).match(output);
        ASSERT_TRUE(saved.hasMatch()) << qPrintable(output);
        EXPECT_EQ(saved.captured(1), c.expected);

        const QImage image(saved.captured(1));
        const platform::ScreenMetrics screen;
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(int(std::ceil(screen.width * c.scale)), int(std::ceil(screen.height * c.scale))));
        // A new user's first screen: the intro, on the white window.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
    }
}

TEST(AppSmoke, LibrariesOfModulesAreNoPartOfTheApp) {
    // Each is linked by a module of its own, loaded when first needed.
    struct Case {
        const char* library;
        const char* loadedWhen;
    };
    const Case cases[] = {
        {"libQt6Qml", "a patch script runs"},
        {"libsqlite3", "the embedded service opens its store"},
    };
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(KYLUM_APP_BINARY)});
    ASSERT_TRUE(ldd.waitForFinished());
    const QByteArray libraries = ldd.readAllStandardOutput();
    ASSERT_TRUE(libraries.contains("libQt6Gui")) << libraries.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + ", loaded when " + c.loadedWhen);
        EXPECT_FALSE(libraries.contains(c.library)) << libraries.toStdString();
    }
}

namespace {

// The first frame, a pause, and the engine's start, all under the
// sanitizers on a busy machine.
constexpr int kEngineStartMilliseconds = 60000;

// A data folder of its own for one start: fresh, or with the intro already
// seen (as "立即体验" leaves it).
QString dataFolder(const QString& name, bool introSeen) {
    const QString folder = testing_support::makeTestFolder(name);
    if (introSeen) {
        const QString appFolder = folder + QStringLiteral("/kylum");
        EXPECT_TRUE(platform::files::ensurePrivateFolder(appFolder).ok());
        platform::UserDefaults defaults(appFolder + QStringLiteral("/Preferences.json"));
        defaults.setObject(platform::Json(QStringLiteral("1")), QStringLiteral("KYLUM_START_INITED"));
        EXPECT_TRUE(defaults.synchronize().ok());
    }
    return folder;
}

} // namespace

TEST(AppSmoke, TheWebEngineStartsOnlyInTheFirstPauseAfterTheFirstFrame) {
    // The engine is a module of its own, with a start that keeps the main
    // thread for about a second: no start maps it before its first frame,
    // and the first pause after that frame (the sign-in screen standing
    // still) starts it, no web screen open, so that the first page opens
    // at once. The dynamic loader says when it loads each library, in this
    // process and in the engine's own, on the same pipe as the app's
    // output, so the two are in the order they happened.
    const QString runtime = testing_support::testHome() + QStringLiteral("/maps-runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder(QStringLiteral("web-pause"), true));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList());
    ASSERT_TRUE(app.waitForStarted());
    QByteArray output;
    const bool started = testing_support::waitUntil(
        [&] {
            output += app.readAll();
            return output.contains("QtWebEngineProcess") || app.state() == QProcess::NotRunning;
        },
        kEngineStartMilliseconds);
    app.kill();
    testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; });
    const qsizetype painted = output.indexOf("first screen painted");
    ASSERT_GE(painted, 0) << output.right(4000).toStdString();
    ASSERT_TRUE(started && output.contains("QtWebEngineProcess")) << output.right(4000).toStdString();
    const QByteArray beforeFirstFrame = output.left(painted);
    for (const char* library : {"libkylum_webengine", "WebEngine", "libQt6WebChannel"}) {
        EXPECT_FALSE(beforeFirstFrame.contains(library)) << library;
    }
    EXPECT_GT(output.indexOf("libkylum_webengine"), painted);
}

// The threads of a process, read from /proc: each one's name and nice value.
std::vector<std::pair<QString, int>> threadsOf(qint64 pid) {
    std::vector<std::pair<QString, int>> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        QFile stat(tasks + "/" + task + "/stat");
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // After the name in brackets: state is the first field, nice the 17th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16) {
            threads.emplace_back(QString::fromUtf8(comm.readAll()).trimmed(), fields[16].toInt());
        }
    }
    return threads;
}

TEST(AppSmoke, OnAnXServerNoThreadOfTheLowestPriorityIsLeftToEndTheApp) {
    // The last thread of a process to leave hands its memory back to the
    // system; one at the lowest priority (the graphics driver's shader
    // cache writer) leaves last on a busy machine and takes seconds over it,
    // long after the window went. Its GL contexts are made as the app
    // starts and as the web engine starts, so both have happened first.
    QProcess display;
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(display.waitForStarted()) << "Xvfb (deps/debian-packages.txt)";
    const auto stopDisplay = qScopeGuard([&] {
        display.kill();
        display.waitForFinished();
    });
    QByteArray number;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        number += display.readAllStandardOutput();
        return number.contains('\n');
    }));
    const QString runtime = testing_support::testHome() + QStringLiteral("/x-runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder(QStringLiteral("x-threads"), true));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), testing_support::makeTestFolder(QStringLiteral("x-cache")));
    environment.remove(QStringLiteral("MESA_SHADER_CACHE_DISABLE"));
    // The X keyboard library reads a name past its length through strndup
    // (a read the sanitizer's wrapper reports, of the library's own bytes).
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + ':') + QStringLiteral("intercept_strndup=0"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList());
    ASSERT_TRUE(app.waitForStarted());
    const auto stopApp = qScopeGuard([&] {
        app.kill();
        app.waitForFinished();
    });
    // Started: the page the engine makes ahead runs in a process of its own.
    const auto engineStarted = [&] {
        QProcess find;
        find.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(app.processId()),
                                             QStringLiteral("-f"), QStringLiteral("QtWebEngineProcess")});
        find.waitForFinished();
        const QByteArray helpers = find.readAllStandardOutput().trimmed().replace('\n', ',');
        if (helpers.isEmpty()) {
            return false;
        }
        QProcess pages;
        pages.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::fromLatin1(helpers)});
        pages.waitForFinished();
        return !pages.readAllStandardOutput().trimmed().isEmpty();
    };
    ASSERT_TRUE(testing_support::waitUntil([&] { return engineStarted() || app.state() == QProcess::NotRunning; },
                                           kEngineStartMilliseconds));
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("_dri.so") || mapped.contains("libgallium")) << "no graphics driver: nothing checked";
    const auto threads = threadsOf(app.processId());
    EXPECT_GT(threads.size(), 10u);
    for (const auto& [name, nice] : threads) {
        EXPECT_LT(nice, 19) << name.toStdString();
    }
}

TEST(AppSmoke, TheStallProbeSwitchPrintsTheGapsAndEndsTheApp) {
    // The start-up benchmark's switch: from the first frame on, a 1 ms
    // timer for the seconds given, then its figures on standard output in
    // the form the benchmark reads, the web engine's start in the first
    // pause counted apart, and the app ends at once.
    const QString runtime = testing_support::testHome() + QStringLiteral("/probe-runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder(QStringLiteral("stall-probe"), true));
    environment.insert(QStringLiteral("KYLUM_BENCH_TIMER_GAPS"), QStringLiteral("0.5"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList());
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, kEngineStartMilliseconds));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << qPrintable(QString::fromUtf8(app.readAllStandardError()));
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    const auto figures =
        QRegularExpression(
            QStringLiteral("timer-gap-spans:( [0-9]+-[0-9]+@-?[0-9]+,-?[0-9]+:[0-9]+!?)*\ntimer-gaps: max_ms=[0-9.]+ "
                           "at_ms=[0-9.]+ "
                           "max_cpu_ms=[0-9.]+ ticks=([0-9]+) engine_start_ms=([0-9.]+) engine_start_cpu_ms=[0-9.]+"
                           "( [a-z_]+=-?[0-9.]+)*\n"))
            .match(output);
    ASSERT_TRUE(figures.hasMatch()) << qPrintable(output);
    EXPECT_GT(figures.captured(2).toLongLong(), 0);
    // The engine's start, far longer than the listing threshold, is listed
    // once and marked, so that the benchmark can leave it out; on a slow
    // machine the probe's half second may end before the engine starts.
    const bool engineStarted = figures.captured(3).toDouble() > 0;
    const QString spans = figures.captured(0).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(spans.count(QRegularExpression(QStringLiteral(":[0-9]+!"))), engineStarted ? 1 : 0) << qPrintable(output);
}

TEST(AppSmoke, NoMultimediaLibraryIsMappedOnceStarted) {
    // Qt Multimedia and the codec libraries come with the media module,
    // which the first player loads: a start that plays nothing (the intro
    // was seen) shows its first screen without them.
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder(QStringLiteral("seen-intro"), true));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList{});
    ASSERT_TRUE(app.waitForStarted());
    QString output;
    const bool started = testing_support::waitUntil([&] {
        output += QString::fromUtf8(app.readAllStandardOutput());
        return output.contains("first screen saved") || app.state() == QProcess::NotRunning;
    });
    const auto maps = platform::files::read(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    app.kill();
    testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; });
    ASSERT_TRUE(started && output.contains("first screen saved"))
        << qPrintable(output) << qPrintable(QString::fromUtf8(app.readAllStandardError()));
    ASSERT_TRUE(maps.ok());
    EXPECT_TRUE(maps.value().contains("libQt6Gui"));
    for (const char* library : {"libQt6Multimedia", "libavcodec", "libavformat", "kylum_playback"}) {
        EXPECT_FALSE(maps.value().contains(library)) << library;
    }
}

TEST(AppSmoke, TheIntroLoadsTheMediaModuleOnlyAfterTheFirstFrame) {
    // A first start: the intro's video needs the media module, which comes
    // only once the first screen is painted. The dynamic loader says when
    // it loads each library, on the same pipe as the app's own output, so
    // the two are in the order they happened.
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder(QStringLiteral("first-start"), false));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList{});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray output;
    const bool loaded = testing_support::waitUntil([&] {
        output += app.readAll();
        return output.contains("libkylum_playback") || app.state() == QProcess::NotRunning;
    });
    app.kill();
    testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; });
    const qsizetype painted = output.indexOf("first screen painted");
    ASSERT_GE(painted, 0) << output.right(4000).toStdString();
    ASSERT_TRUE(loaded && output.contains("libkylum_playback")) << output.right(4000).toStdString();
    const QByteArray beforeFirstFrame = output.left(painted);
    for (const char* library : {"libQt6Multimedia", "libavcodec", "libavformat", "libkylum_playback"}) {
        EXPECT_FALSE(beforeFirstFrame.contains(library)) << library;
    }
    EXPECT_GT(output.indexOf("libkylum_playback"), painted);
}

TEST(AppSmoke, ASecondStartExitsNonZeroAndSaysSoUnlessEverythingWasHandedOver) {
    const QString runtime = testing_support::makeSocketFolder("app");
    platform::SingleInstance running(runtime + "/kylum");
    ASSERT_TRUE(running.start().ok());
    ASSERT_TRUE(running.isListening());
    std::vector<platform::SingleInstance::Message> received;
    auto subscription = running.observeMessages([&](const auto& message) { received.push_back(message); });
    const QString pushFile = testing_support::makeTestFolder("push") + "/push.json";
    ASSERT_TRUE(platform::files::writeAtomically(pushFile, R"({"aps": {"alert": "hi"}})").ok());
    const QString longLink = "kylum://course?q=" + QString(platform::SingleInstance::kMaxMessageBytes, 'q');

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* said; // on stderr; empty when nothing may be said
        size_t delivered;
    };
    const Case cases[] = {
        {"a link", {"kylum://course_list"}, 0, "", 1},
        {"a link too long, then a push", {longLink, pushFile}, 1, "too long", 1},
        {"a missing push file, then a link", {"/no/such/push.json", "kylum://home"}, 1, "/no/such/push.json", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        const AppRun run = runApp(c.arguments, runtime);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.errors);
        if (*c.said) {
            EXPECT_TRUE(run.errors.contains(QLatin1String(c.said))) << qPrintable(run.errors);
        } else {
            EXPECT_FALSE(run.errors.contains(QLatin1String("kylum:"))) << qPrintable(run.errors);
        }
        ASSERT_TRUE(testing_support::waitUntil([&] { return received.size() >= c.delivered; }));
        EXPECT_EQ(received.size(), c.delivered);
    }
}

TEST(AppSmoke, ASecondStartThatCannotHandOverExitsNonZero) {
    const QString runtime = testing_support::makeSocketFolder("app");
    ASSERT_TRUE(platform::files::ensurePrivateFolder(runtime + "/kylum").ok());
    // Answers on the running copy's socket, then hangs up on everyone.
    QLocalServer hangingUp;
    ASSERT_TRUE(hangingUp.listen(runtime + "/kylum/" + platform::SingleInstance::kSocketName));
    QObject::connect(&hangingUp, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = hangingUp.nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });

    const AppRun run = runApp({"kylum://course_list"}, runtime);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("did not reach the running app")) << qPrintable(run.errors);
}

TEST(AppSmoke, AStartRemovesTheTemporariesOfWritesCutShort) {
    // What a write killed before its commit leaves, deep in the app's data
    // folder, beside a file of the person's with a name much like it.
    const QString folder = platform::AppDirs::dataDir() + "/records/old";
    ASSERT_TRUE(platform::files::ensurePrivateFolder(folder).ok());
    const QString stale = folder + "/.UserInfo.atomicwrite-Q7x2Lm";
    const QString kept = folder + "/.UserInfo.backup";
    for (const QString& path : {stale, kept}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"token\": \"in the clear\"}");
    }

    // Started as a person would (no check run), it keeps running: the saved
    // first screen says its start is over.
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList{});
    ASSERT_TRUE(app.waitForStarted());
    QString output;
    const bool started = testing_support::waitUntil([&] {
        output += QString::fromUtf8(app.readAllStandardOutput());
        return output.contains("first screen saved") || app.state() == QProcess::NotRunning;
    });
    app.kill();
    testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; });
    ASSERT_TRUE(started && output.contains("first screen saved"))
        << qPrintable(output) << qPrintable(QString::fromUtf8(app.readAllStandardError()));

    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST(AppSmoke, AnHttpsLinkFromALaterStartOpensAWebScreenInTheRunningApp) {
    // Someone signed in with a profile, past the intro: the tab bar is the
    // first screen, and it is what routes universal links. The service is
    // out of reach (nothing listens on the discard port), so nothing it
    // answers can sign the person out meanwhile.
    testing_support::SignedInAppReset reset;
    testing_support::LocalSignIn person;
    person.filledUpProfile = true;
    testing_support::signInLocally(person);
    // The later tests of this program start as a new user again.
    const auto forgetStart = qScopeGuard([] {
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kStartInitedKey);
        (void)platform::UserDefaults::standard().synchronize();
    });
    platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize().ok());
    platform::BackgroundWriter::shared().waitUntilIdle();

    const QString runtime = testing_support::makeSocketFolder("app");
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("KYLUM_SERVICE_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList());
    ASSERT_TRUE(app.waitForStarted());
    const auto stop = qScopeGuard([&] {
        app.kill();
        app.waitForFinished();
    });
    QByteArray output;
    const bool drawn = testing_support::waitUntil([&] {
        output += app.readAllStandardOutput();
        return output.contains("first screen saved") || app.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(drawn && output.contains("first screen saved"))
        << output.toStdString() << app.readAllStandardError().toStdString();
    const auto mapped = [&] {
        const auto maps = platform::files::read(QStringLiteral("/proc/%1/maps").arg(app.processId()));
        return maps.ok() ? maps.value() : QByteArray();
    };
    ASSERT_TRUE(mapped().contains("libQt6Gui"));
    // Whatever the app and the libraries under it write, the web engine's
    // profile among them, is this user's alone.
    const auto status = platform::files::read(QStringLiteral("/proc/%1/status").arg(app.processId()));
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status.value().contains("\nUmask:\t0077\n")) << status.value().toStdString();

    // The README's way: a later start with the address hands it over.
    const AppRun second = runApp({"https://elsewhere.example/story?id=3&__appScheme=1"}, runtime);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << qPrintable(second.errors);

    // A web screen was pushed for the link: it reports its page view, and
    // its page view maps the engine's module (which the app also maps from
    // its first frame on, ahead of any page).
    EXPECT_TRUE(testing_support::waitUntil([&] {
        const auto reports = platform::files::read(platform::LocalAnalytics::defaultPath());
        return reports.ok() && reports.value().contains("KYWebViewController");
    })) << app.readAllStandardError().toStdString();
    EXPECT_TRUE(testing_support::waitUntil([&] { return mapped().contains("kylum_webengine"); }))
        << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
}

namespace {

// How many files a folder holds (none when it does not exist).
// A start under strace (and the sanitizers, on a busy machine) takes far
// longer than one on its own.
constexpr int kMaxTracedRunMilliseconds = 60000;

int filesIn(const QString& folder) {
    int count = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext(); it.next()) {
        ++count;
    }
    return count;
}

} // namespace

TEST(AppSmoke, ASignedInStartTakesItsHomeAndPicturesFromTheServicesThreadWithNoDurableWriteOnItsOwn) {
    // The mother signed in on her last run: the service's store (made
    // here, as that run left it) honours her token. Her start reloads her
    // home from the app's own service and shows its pictures, which the
    // service draws on its thread the first time they are asked for and
    // the app keeps in its picture cache. The whole start runs under
    // strace, which tells which thread made each durable write or rename:
    // never the main thread.
    testing_support::SignedInAppReset reset;
    // The app runs on the machine's clock, not this test's.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    QString servicePictures;
    {
        auto store = ServiceStore::open(ServiceStore::defaultPath(), now);
        ASSERT_TRUE(store.ok()) << store.error().message.toStdString();
        ASSERT_TRUE((*store)->accounts().addGrant(AccountEndpoints::kMotherId, "acc", "ref", now + 86400));
        servicePictures = (*store)->picturesFolder();
    }
    testing_support::LocalSignIn mother;
    mother.userID = AccountEndpoints::kMotherId;
    mother.filledUpProfile = true;
    mother.expiresIn = now - platform::Date::now().timeIntervalSince1970() + 86400;
    testing_support::signInLocally(mother);
    const auto forgetStart = qScopeGuard([] {
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kStartInitedKey);
        (void)platform::UserDefaults::standard().synchronize();
    });
    platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize().ok());
    platform::BackgroundWriter::shared().waitUntilIdle();
    const QString appPictures = platform::AppDirs::cacheDir() + QStringLiteral("/images");

    const QString trace = testing_support::makeTestFolder(QStringLiteral("strace")) + QStringLiteral("/calls.log");
    QProcess strace;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), testing_support::makeSocketFolder("signed-in"));
    strace.setProcessEnvironment(environment);
    strace.start(QStringLiteral("strace"),
                 {"-f", "-qq", "-o", trace, "-e", "trace=execve,fsync,fdatasync,rename,renameat,renameat2",
                  QStringLiteral(KYLUM_APP_BINARY)});
    ASSERT_TRUE(strace.waitForStarted());
    // Each line: the thread, the call. The app's main thread is the one of
    // its execve.
    // (thread, call, the whole line)
    const auto calls = [&] {
        std::vector<std::tuple<QString, QString, QString>> seen;
        QFile file(trace);
        if (!file.open(QIODevice::ReadOnly)) {
            return seen;
        }
        static const QRegularExpression kLine(QStringLiteral("^([0-9]+) +([a-z0-9_]+)\\("));
        for (const QByteArray& line : file.readAll().split('\n')) {
            const auto match = kLine.match(QString::fromUtf8(line));
            if (match.hasMatch() && (match.captured(2) != QLatin1String("execve") || line.contains("= 0"))) {
                seen.emplace_back(match.captured(1), match.captured(2), QString::fromUtf8(line));
            }
        }
        return seen;
    };
    const auto mainThread = [&] {
        for (const auto& [thread, call, line] : calls()) {
            if (call == QLatin1String("execve")) {
                return thread;
            }
        }
        return QString();
    };
    const auto stop = qScopeGuard([&] {
        if (const QString app = mainThread(); !app.isEmpty()) {
            ::kill(app.toInt(), SIGKILL);
        }
        strace.waitForFinished();
    });

    // The service has drawn the pictures her home shows (scaled copies
    // beside their originals), and the app has them.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            return (filesIn(servicePictures) >= 6 && filesIn(appPictures) >= 3)
                   || strace.state() == QProcess::NotRunning;
        },
        kMaxTracedRunMilliseconds))
        << filesIn(servicePictures) << " " << filesIn(appPictures);
    const QString app = mainThread();
    ASSERT_FALSE(app.isEmpty());
    QStringList threadNames;
    for (QDirIterator it(QStringLiteral("/proc/%1/task").arg(app), QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
        QFile comm(it.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            threadNames << QString::fromUtf8(comm.readAll()).trimmed();
        }
    }
    EXPECT_TRUE(threadNames.contains(QStringLiteral("service"))) << threadNames.join(' ').toStdString();

    int elsewhere = 0;
    for (const auto& [thread, call, line] : calls()) {
        if (call == QLatin1String("execve")) {
            continue;
        }
        EXPECT_TRUE(thread != app) << "the main thread: " << line.toStdString();
        elsewhere += thread != app ? 1 : 0;
    }
    // The store's commits and the pictures' files were written, elsewhere.
    EXPECT_GT(elsewhere, 0);
}

} // namespace app_smoke_test
