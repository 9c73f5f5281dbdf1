#include "accounts/KYAuthManager.h"
#include "shell/AppDelegate.h"
#include "shell/FirstFrame.h"
#include "platform/diagnostics/TimerGapProbe.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/InterfaceThread.h"
#include "platform/foundation/LibraryLog.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/ShaderCacheOff.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/SingleInstance.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/core/Image.h"
#include "service/courses/CourseEndpoints.h"
#include "service/EmbeddedService.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "web/KYWebViewController.h"
#include "platform/web/WebView.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointF>
#include <QRandomGenerator>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KYLUM_LEAK_CHECKED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define KYLUM_LEAK_CHECKED 1
#endif
#ifdef KYLUM_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The app's name for its folders, keyring entries and script global, and
// the prefix of the environment variables that override its settings.
const QString kAppName = QStringLiteral("kylum");
const QString kEnvironmentPrefix = QStringLiteral("KYLUM_");

// Saves the first screen as soon as it is painted, and quits: a check that
// the app starts and draws. "--snapshot-and-exit=<file>" names where the
// picture goes; otherwise, as for every headless start, it goes to the
// run's data folder.
const QString kSnapshotAndExitArgument = QStringLiteral("--snapshot-and-exit");
const QString kSnapshotFileName = QStringLiteral("first-screen.png");

// For the start-up benchmark only (bench/startup), never for people: with
// this set, the app lays its value (one line of text) over its first
// screen, so that it draws the same text as the bare program it is compared
// with, and ends the moment that frame is painted, without tidying up.
constexpr const char* kBenchFirstFrameVariable = "KYLUM_BENCH_FIRST_FRAME";
constexpr double kBenchTextInset = 16;
constexpr double kBenchTextTop = 100;
constexpr double kBenchTextHeight = 40;

// For the exit benchmark only (bench/startup): with this set, the app
// quits the ordinary way right after its first frame, while the work that
// frame set off (the picture of a headless start, the service's start, the
// first screen's pictures) is still under way.
constexpr const char* kBenchExitAfterFirstFrameVariable = "KYLUM_BENCH_EXIT_AFTER_FIRST_FRAME";

// For the stall benchmark only (bench/startup): with this set to a number
// of seconds, the app runs a 1 ms timer on the main thread from its first
// frame on, for that long, and then prints the longest gap between two of
// its ticks and ends without tidying up. A gap is the longest the main
// thread was kept from its event loop: the stall a person would feel.
// With it, a tap lands on the window kBenchTapSeconds after the first
// frame, where the status bar is, and the wait before the app got it is
// printed too.
constexpr const char* kBenchTimerGapsVariable = "KYLUM_BENCH_TIMER_GAPS";
constexpr double kBenchTapSeconds = 2.1;
constexpr QPointF kBenchTapPoint{4, 4};

// How long the exit lets the embedded service finish the request it is
// answering (or, on a first start, the making of its store).
constexpr double kServiceStopSeconds = 0.5;

const QString kServiceBaseURLSetting = QStringLiteral("service_base_url");
// `true`: the messages of the libraries under the app (Qt, FFmpeg, the web
// engine) reach standard error too; without it only the app's own do.
const QString kLibraryLogSetting = QStringLiteral("library_log");
constexpr int kGeneratedSecretLength = 40;

using platform::SingleInstance;

const QString kImageBaseURLSetting = QStringLiteral("image_base_url");
// The key of a service configured elsewhere (the kylum-service program).
const QString kServiceKeySetting = QStringLiteral("service_key");

// A configured service that wants a key (the kylum-service program) gets it
// with every request to its own origin, and nowhere else; its pictures are
// on the same origin unless configured.
void admitConfiguredService() {
    auto& settings = platform::Settings::shared();
    if (!settings.contains(kServiceKeySetting)) {
        return;
    }
    const QString base = settings.string(kServiceBaseURLSetting);
    platform::net::HttpClient::shared().setOriginHeaders(
        QUrl(base), {{LocalService::kAccessKeyHeader, settings.string(kServiceKeySetting).toUtf8()}});
    if (!settings.contains(kImageBaseURLSetting)) {
        settings.set(kImageBaseURLSetting, base + CourseEndpoints::kPicturesFolder);
    }
}

QString randomSecret() {
    static const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString secret;
    for (int i = 0; i < kGeneratedSecretLength; ++i) {
        secret += kAlphabet.at(int(QRandomGenerator::system()->bounded(kAlphabet.size())));
    }
    return secret;
}

// The service the app talks to when none is configured: the app's own API
// with its sample accounts, for as long as the app runs (see
// EmbeddedService). Its address and key are known at once; its thread, and
// with it the store, starts once the first frame is painted.
std::unique_ptr<EmbeddedService> makeEmbeddedService() {
    auto& settings = platform::Settings::shared();
    if (settings.contains(kServiceBaseURLSetting)) {
        admitConfiguredService();
        return nullptr;
    }
    // Both ends live in this process: a secret made for this run is as good
    // as a configured one, and none is ever written down.
    if (!settings.contains(KYAuthManager::kClientSecretSetting)) {
        settings.set(KYAuthManager::kClientSecretSetting, randomSecret());
    }
    auto embedded = std::make_unique<EmbeddedService>(
        EmbeddedService::Options{ServiceStore::defaultPath(), settings.string(KYAuthManager::kClientSecretSetting),
                                 platform::Image::resourceRoot() + CourseEndpoints::kMediaFolder});
    if (!embedded->isListening()) {
        std::fprintf(stderr, "kylum: the embedded service could not listen on loopback\n");
        return nullptr;
    }
    // Every request of the app goes through the shared client, which now
    // carries the key to this service and nowhere else.
    embedded->admit(platform::net::HttpClient::shared());
    settings.set(kServiceBaseURLSetting, embedded->baseUrl());
    if (!settings.contains(kImageBaseURLSetting)) {
        settings.set(kImageBaseURLSetting, embedded->baseUrl() + CourseEndpoints::kPicturesFolder);
    }
    return embedded;
}

// Takes the check run's argument (with or without a file named) out of
// `arguments`: whether there was one, and the file.
bool takeSnapshotArgument(QStringList& arguments, QString* file) {
    bool found = false;
    const QString withFile = kSnapshotAndExitArgument + QLatin1Char('=');
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (*it == kSnapshotAndExitArgument) {
            found = true;
        } else if (it->startsWith(withFile)) {
            found = true;
            *file = QFileInfo(it->mid(withFile.size())).absoluteFilePath();
        } else {
            ++it;
            continue;
        }
        it = arguments.erase(it);
    }
    return found;
}

// Off the main thread: encoding and writing take far longer than a frame.
bool saveSnapshot(const QImage& screen, const QString& path) {
    const QByteArray png = encodeScreenPng(screen);
    return !png.isEmpty() && platform::files::writeAtomically(path, png).ok();
}

void addBenchText(platform::Window& window, const QString& text) {
    const QRectF bounds = window.bounds();
    auto label = std::make_shared<platform::Label>(
        QRectF(kBenchTextInset, kBenchTextTop, bounds.width() - 2 * kBenchTextInset, kBenchTextHeight));
    label->setText(text);
    window.addSubview(label);
}

// Ends the process once what must outlive it is on disk, without taking
// down what the libraries under the app built (graphics contexts, the
// display connection, plugins, their threads): the system takes all of
// that back at once, while taking it down in order takes up to seconds
// and waits for threads that may never end.
[[noreturn]] void endProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef KYLUM_LEAK_CHECKED
    // The check of leaks that a sanitized build runs as it exits.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

// What the first start was given is delivered as the system would: a push
// file is the launch push, a link is opened once the app runs.
platform::Json launchOptionsFrom(const std::vector<SingleInstance::Message>& messages) {
    platform::Json options = platform::Json::object();
    for (const auto& message : messages) {
        if (message.kind == SingleInstance::Message::Kind::Push) {
            options.set(AppDelegate::kLaunchRemoteNotificationKey, message.payload);
        }
    }
    return options;
}

void deliverAfterLaunch(AppDelegate& delegate, const std::vector<SingleInstance::Message>& messages) {
    for (const auto& message : messages) {
        if (message.kind == SingleInstance::Message::Kind::Url) {
            delegate.openLink(message.url);
        } else if (message.kind == SingleInstance::Message::Kind::Push && delegate.isNotificationCenterDelegate()) {
            // The person opened the app from the notification.
            delegate.didReceiveNotificationResponse(
                AppDelegate::DeliveredNotification{AppDelegate::DeliveredNotification::Trigger::Push, message.payload},
                nullptr);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Everything the app and the libraries under it write (the web
    // engine's profile, caches, pictures) is this user's alone.
    ::umask(077);
    // The web engine, loaded with the first web view, shares its graphics
    // contexts only when told before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Made with the application's graphics context, which ends the
    // process's need of the setting.
    auto shaderCacheOff = std::make_optional<platform::ShaderCacheOff>();
    QGuiApplication app(argc, argv);
    shaderCacheOff.reset();
    platform::AppIdentity::set({kAppName, kEnvironmentPrefix});
    QGuiApplication::setApplicationName(kAppName);
    QGuiApplication::setApplicationVersion(QStringLiteral(KYLUM_VERSION));
    platform::AppInfo::shared().setVersion(QStringLiteral(KYLUM_VERSION));

    if (auto loaded = platform::Settings::loadShared(); !loaded.ok()) {
        std::fprintf(stderr, "kylum: %s\n", qPrintable(loaded.error().message));
        return 2;
    }
    // Before any of those libraries is loaded.
    platform::LibraryLog::setShown(platform::Settings::shared().flag(kLibraryLogSetting, false));
    // Drawn at the monitor's own ratio (unless the settings name a scale),
    // so that its pixels go to the screen as they are, without a second,
    // larger copy to shrink at every paint.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        platform::AppInfo::shared().setHostScale(screen->devicePixelRatio());
    }

    QStringList arguments = QGuiApplication::arguments().mid(1);
    QString snapshotFile;
    const bool snapshotAndExit = takeSnapshotArgument(arguments, &snapshotFile);
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen");

    // A check run stays out of the way of an app that is already running.
    std::unique_ptr<SingleInstance> instance;
    if (!snapshotAndExit) {
        instance = std::make_unique<SingleInstance>(SingleInstance::defaultFolder());
        auto role = instance->start();
        if (!role.ok()) {
            std::fprintf(stderr, "kylum: running without the single-instance channel: %s\n",
                         qPrintable(role.error().message));
            instance.reset();
        } else if (role.value() == SingleInstance::Role::Secondary) {
            const auto handed = instance->handOver(arguments);
            for (const QString& refused : handed.refused) {
                std::fprintf(stderr, "kylum: not handed over: %s\n", qPrintable(refused));
            }
            if (handed.failure) {
                std::fprintf(stderr, "kylum: %s\n", qPrintable(handed.failure->message));
            }
            // Whoever started this copy learns whether all of it arrived.
            return handed.ok() ? 0 : 1;
        }
    }
    // Before any other thread loads a library: the threads the interface
    // thread hands work to, started now, never make it wait for one.
    platform::prepareInterfaceThread();
    // Writes cut short by a crash or a kill leave their temporaries behind,
    // and one may hold the signed-in record. Only the copy of the app that
    // is known to be the only one removes them: a check run or one without
    // the channel could take a file another copy is still writing.
    if (instance) {
        if (auto swept = platform::AppDirs::removeStaleTemporaries(); !swept.ok()) {
            std::fprintf(stderr, "kylum: %s\n", qPrintable(swept.error().message));
        }
    }
    QStringList problems;
    const auto startMessages = SingleInstance::messagesFromArguments(arguments, &problems);
    for (const QString& problem : problems) {
        std::fprintf(stderr, "kylum: %s\n", qPrintable(problem));
    }

    const auto embedded = makeEmbeddedService();
    KYAuthManager::install();

    // The requests the first screen makes (a signed-in home's reload and
    // its pictures) go out once it is painted: none of them is answered
    // in time for that frame.
    platform::net::HttpClient::shared().holdRequests();
    AppDelegate delegate;
    delegate.didFinishLaunchingWithOptions(launchOptionsFrom(startMessages));
    if (instance) {
        delegate.observeInstance(*instance);
    }
    const char* benchText = std::getenv(kBenchFirstFrameVariable);
    if (benchText) {
        addBenchText(*delegate.window(), QString::fromUtf8(benchText));
    }
    FirstFrameHost host(delegate.window());
    host.setTitle(QStringLiteral("KYLUM"));
    // The app is its one window: once that is closed (or destroyed by
    // another program), nothing is left to show, and the next start must
    // not find a copy without a window to hand over to.
    host.setClosedHandler([] { QGuiApplication::quit(); });
    host.show();
    // First in line, so that everything the first frame set off is measured.
    const char* timerGapSeconds = std::getenv(kBenchTimerGapsVariable);
    if (timerGapSeconds) {
        auto* probe = new platform::TimerGapProbe(); // lives until the process ends
        // The web engine's start, which the app puts right after its
        // first frame, has one step that stops this thread for a few
        // hundred milliseconds: reported on its own as well.
        probe->setExpectedPause("engine_start", [] { return platform::WebView::engineProcessStarted(); });
        const auto mouse = [](QEvent::Type type) {
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            return std::make_unique<QMouseEvent>(type, kBenchTapPoint, kBenchTapPoint, Qt::LeftButton, buttons,
                                                 Qt::NoModifier);
        };
        probe->setTap(&host, kBenchTapSeconds, mouse(QEvent::MouseButtonPress), mouse(QEvent::MouseButtonRelease));
        host.afterFirstFrame([probe, seconds = std::atof(timerGapSeconds)] {
            platform::TimerGapProbe::runThenReportAndExit(probe, seconds);
        });
    }
    if (benchText) {
        host.afterFirstFrame([] {
            std::fflush(stdout);
            ::_exit(0);
        });
    }
    // The picture is the frame just painted, taken before anything else
    // runs, and saved on a thread of the background pool. The stall probe
    // measures the window a person uses, so a headless run probed for its
    // stalls takes no picture: taking it copies the whole window, which
    // only a check run ever needs.
    if ((headless && !timerGapSeconds) || snapshotAndExit) {
        if (snapshotFile.isEmpty()) {
            snapshotFile = platform::AppDirs::dataDir() + QLatin1Char('/') + kSnapshotFileName;
        }
        host.afterFirstFrame([&host, snapshotAndExit, snapshotFile] {
            std::printf("kylum: first screen painted\n");
            std::fflush(stdout);
            platform::Scheduler::main().background<bool>(
                [screen = host.firstFrame(), snapshotFile] { return saveSnapshot(screen, snapshotFile); },
                platform::noOwner,
                [snapshotFile, snapshotAndExit](bool saved) {
                    if (saved) {
                        std::printf("kylum: first screen saved to %s\n", qPrintable(snapshotFile));
                    } else {
                        std::fprintf(stderr, "kylum: the first screen could not be saved to %s\n",
                                     qPrintable(snapshotFile));
                    }
                    std::fflush(stdout);
                    if (snapshotAndExit) {
                        QGuiApplication::exit(saved ? 0 : 1);
                    }
                });
        });
    }
    // What the first frame does not need; a check run ends with its picture
    // instead.
    if (embedded) {
        host.afterFirstFrame([&embedded] { embedded->start(); });
    }
    host.afterFirstFrame([] { platform::net::HttpClient::shared().releaseRequests(); });
    if (!snapshotAndExit) {
        host.afterFirstFrame([&delegate, &startMessages] {
            delegate.didPaintFirstFrame();
            deliverAfterLaunch(delegate, startMessages);
        });
        // The web engine starts in steps, one of which stops the main
        // thread for a few hundred milliseconds: once the window is still
        // after its first frame, while a person takes in the screen that
        // just appeared and before they act on it (nothing moving, so the
        // stop freezes nothing on screen), so that the first page opens at
        // once. Its module is mapped from the first frame on, off the main
        // thread, so that the stop comes as early as it may. The user agent
        // is registered by then.
        host.afterFirstFrame([] { platform::WebView::mapEngine(); });
        host.whenFirstStill([] { KYWebViewController::prepareEngine(); });
    }
    if (std::getenv(kBenchExitAfterFirstFrameVariable)) {
        host.afterFirstFrame([] {
            std::printf("kylum: quitting after the first frame\n");
            std::fflush(stdout);
            QGuiApplication::quit();
        });
    }
    const int status = QGuiApplication::exec();
    // The window is gone, and the app goes with it: what is left is to keep
    // what the person saved, and to end. Background work (decoding or
    // encoding a picture, say) is not waited for: it ends with the process.
    platform::Scheduler::main().stopBackground();
    // Nothing the app said was saved is lost to the exit.
    platform::UserDefaults::flushAtExit();
    if (embedded) {
        // Whatever it leaves undone was never answered.
        (void)embedded->stop(kServiceStopSeconds);
    }
    // The next start finds no socket of this run's.
    instance.reset();
    endProcess(status);
}
