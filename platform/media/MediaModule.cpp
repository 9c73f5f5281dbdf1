#include "platform/media/MediaModule.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/LibraryLog.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/MediaBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QtDebug>

#include <vector>

namespace platform {

namespace {

// Debian's GStreamer backend has no decoders here; FFmpeg's does. Qt reads
// the choice when the first multimedia object is made.
constexpr const char* kBackendVariable = "QT_MEDIA_BACKEND";
constexpr const char* kBackend = "ffmpeg";
// Before it decodes a video in software, the backend asks FFmpeg for each
// kind of decoding hardware it knows, VDPAU among them; where the machine's
// VDPAU driver is not installed, libvdpau says so on standard error,
// unasked, for every video. The app has no use for VDPAU (each picture is
// read back into memory, and the videos are small): libvdpau is given a
// driver of the app's own that declines without a word, unless the
// environment already names one. libvdpau reads these as it looks for the
// driver, on the backend's thread.
constexpr const char* kVdpauDriverVariable = "VDPAU_DRIVER";
constexpr const char* kVdpauDriverPathVariable = "VDPAU_DRIVER_PATH";

enum class Load { NotStarted, Loading, Done };

// Main thread only, but for what the loading thread hands back.
struct ModuleState {
    Load load = Load::NotStarted;
    // Never unloaded: the backend's threads and Qt's plugin registry
    // outlive any one player.
    QLibrary* library = nullptr;
    std::unique_ptr<MediaEngine> engine;
    QString failure;
    std::shared_ptr<MediaEngine> testEngine;
    bool testHeld = false;
    std::vector<std::pair<Owner, std::function<void(MediaEngine*)>>> waiting;
};

ModuleState& state() {
    static ModuleState* module = new ModuleState(); // lives as long as the process
    return *module;
}

struct Loaded {
    QLibrary* library = nullptr;
    MediaEngine* engine = nullptr;
    QString failure;
};

// On the loading thread: maps the module and makes its engine, which
// starts the backend on a thread of its own.
Loaded loadModule(const QString& file, bool libraryMessages) {
    Loaded loaded;
    loaded.library = new QLibrary(file);
    if (!loaded.library->load()) {
        loaded.failure = loaded.library->errorString();
    } else if (auto factory = reinterpret_cast<MediaEngineFactory>(loaded.library->resolve(kMediaEngineFactoryName))) {
        loaded.engine = factory(libraryMessages);
    } else {
        loaded.failure = QStringLiteral("%1 has no %2").arg(file, QString::fromLatin1(kMediaEngineFactoryName));
    }
    return loaded;
}

// One at a time: a player made by one of them asks again, and is answered
// at once.
void answerWaiting(MediaEngine* engine) {
    auto waiting = std::move(state().waiting);
    for (auto& [owner, ready] : waiting) {
        if (auto alive = owner.lock()) {
            ready(engine);
        }
    }
}

void finishLoad(const Loaded& loaded) {
    ModuleState& module = state();
    module.load = Load::Done;
    module.library = loaded.library;
    module.engine.reset(loaded.engine);
    module.failure = loaded.failure;
    if (!module.engine) {
        qWarning("media: playback is unavailable: %s", qPrintable(module.failure));
    }
    if (!module.testHeld) {
        answerWaiting(module.engine.get());
    }
}

void declineVdpau() {
    if (qEnvironmentVariableIsSet(kVdpauDriverVariable) || qEnvironmentVariableIsSet(kVdpauDriverPathVariable)) {
        return;
    }
    // libvdpau loads "<VDPAU_DRIVER_PATH>/libvdpau_<VDPAU_DRIVER>.so.1".
    const QFileInfo driver(
        AppDirs::moduleFile(QStringLiteral(KYLUM_VDPAU_DRIVER_FILE_NAME), QStringLiteral(KYLUM_VDPAU_DRIVER_BUILT)));
    qputenv(kVdpauDriverPathVariable, QFile::encodeName(driver.absolutePath()));
    qputenv(kVdpauDriverVariable, KYLUM_VDPAU_DRIVER);
}

} // namespace

QString MediaModule::defaultModuleFile() {
    return AppDirs::moduleFile(QStringLiteral(KYLUM_MEDIA_MODULE_NAME), QStringLiteral(KYLUM_MEDIA_MODULE_BUILT));
}

MediaEngine* MediaModule::loadedEngine() {
    ModuleState& module = state();
    return module.testEngine ? module.testEngine.get() : module.engine.get();
}

void MediaModule::requestEngine(Owner owner, std::function<void(MediaEngine*)> ready) {
    expectOwner(owner);
    ModuleState& module = state();
    if (!module.testHeld && (module.testEngine || module.load == Load::Done)) {
        ready(loadedEngine());
        return;
    }
    module.waiting.emplace_back(std::move(owner), std::move(ready));
    if (module.load == Load::Loading || module.testHeld) {
        return;
    }
    module.load = Load::Loading;
    // Set here, on the main thread: the environment is not to be changed
    // while another thread may read it.
    if (!qEnvironmentVariableIsSet(kBackendVariable)) {
        qputenv(kBackendVariable, kBackend);
    }
    declineVdpau();
    // On a thread of the background pool, which the app starts with itself
    // (Scheduler::startBackgroundThreads): a thread started here would make
    // the main thread wait for any library another thread is loading. The
    // engine made there starts its media thread from that one, and that
    // thread starts the decoders': all of them give way to the interface,
    // as the pool's threads do.
    Scheduler::main().background(
        [file = defaultModuleFile(), libraryMessages = LibraryLog::shown()] {
            const Loaded loaded = loadModule(file, libraryMessages);
            // Straight to Qt's event loop: this is the process's state, not
            // a piece of anyone's work a test might drop from the main queue.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [loaded] { finishLoad(loaded); }, Qt::QueuedConnection);
        },
        noOwner, [] {});
}

QString MediaModule::failure() {
    return state().failure;
}

void MediaModule::setEngineForTesting(std::shared_ptr<MediaEngine> engine) {
    state().testEngine = std::move(engine);
}

void MediaModule::holdEngineForTesting(bool held) {
    ModuleState& module = state();
    module.testHeld = held;
    // What a load still under way has not answered, it answers when done.
    if (!held && (module.testEngine || module.load == Load::Done)) {
        answerWaiting(loadedEngine());
    }
}

} // namespace platform
