/*
 * Loads a separate video tools module once per process and hands probing, first-frame and MPEG-4
 * export calls to it. When the module is missing, each call gets an unavailable error saying why.
 * The first caller loads it on its own thread (or preload() does so on a detached one), and
 * callers arriving meanwhile block until the load ends. Each export writes into a file named by
 * the milliseconds since 2001, claimed by an exclusive create before any work starts. The
 * asynchronous export claims the name on the calling thread, exports in the background and answers
 * through the owner.
 */
#include "platform/photos/VideoExport.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LibraryLog.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/VideoToolsBackend.h"

#include <QFile>
#include <QLibrary>
#include <QtDebug>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// 2001-01-01 00:00:00 UTC, where the output names count from.
constexpr double kNameEpoch = 978307200.0;
// Names tried after "<ms>.mp4" is taken, before giving up.
constexpr int kMaxNameSuffix = 1000;

// Done also covers a failed load, which is never tried again.
enum class Load { NotStarted, Loading, Done };

// Any thread: the first caller loads, later ones wait for it.
struct ModuleState {
    std::mutex mutex;
    std::condition_variable loaded;
    Load load = Load::NotStarted;
    // Never unloaded: exports on other threads may still run in it.
    QLibrary* library = nullptr;
    VideoTools* tools = nullptr;
    QString failure;
};

ModuleState& state() {
    // Allocated once and never freed, so no destructor runs at exit under threads that may still
    // use its mutex.
    static ModuleState* module = new ModuleState(); // lives as long as the process
    return *module;
}

// Loads outside the lock, so other callers wait on the condition rather than on the mutex. Only
// the caller that set Loading loads. The failure text is copied out under the lock.
VideoTools* loadedTools(QString* failure = nullptr) {
    ModuleState& module = state();
    std::unique_lock lock(module.mutex);
    if (module.load == Load::NotStarted) {
        module.load = Load::Loading;
        lock.unlock();
        const QString file = VideoExport::defaultModuleFile();
        auto* library = new QLibrary(file);
        VideoTools* tools = nullptr;
        QString why;
        if (!library->load()) {
            why = library->errorString();
        } else if (auto factory = reinterpret_cast<VideoToolsFactory>(library->resolve(kVideoToolsFactoryName))) {
            tools = factory(LibraryLog::shown());
        } else {
            why = QStringLiteral("%1 has no %2").arg(file, QString::fromLatin1(kVideoToolsFactoryName));
        }
        if (!tools) {
            qWarning("video: probing and export are unavailable: %s", qPrintable(why));
        }
        // Published together under the lock; then every waiter is woken.
        lock.lock();
        module.library = library;
        module.tools = tools;
        module.failure = why;
        module.load = Load::Done;
        module.loaded.notify_all();
    }
    module.loaded.wait(lock, [&module] { return module.load == Load::Done; });
    if (failure) {
        *failure = module.failure;
    }
    return module.tools;
}

Error unavailable(const QString& why) {
    return Error{VideoExport::kErrorDomain, VideoExport::kUnavailable, why};
}

Error systemError(const QString& what, int code) {
    return Error{VideoExport::kErrorDomain, VideoExport::kFailed,
                 QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)))};
}

// Creates `path` empty, failing when anything is there already (a link
// included).
Result<void> createExclusively(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    // O_EXCL makes the claim atomic, and O_NOFOLLOW refuses a link at the path. The file is left
    // empty for the exporter.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // EEXIST is kept as the code so that createOutputFile can tell a taken name, worth another
        // try, from any other failure.
        return Error{VideoExport::kErrorDomain, errno == EEXIST ? EEXIST : VideoExport::kFailed,
                     QStringLiteral("cannot create the output: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    }
    ::close(fd);
    return {};
}

// Into a file this call created (and removes on failure).
Result<void> exportInto(const QString& source, const QString& output) {
    QString why;
    VideoTools* tools = loadedTools(&why);
    Result<void> exported = tools ? tools->exportMpeg4(source, output) : Result<void>(unavailable(why));
    // Any failure, a module that did not load included, removes the claimed output.
    if (!exported) {
        QFile::remove(output);
    }
    return exported;
}

} // namespace

// A quick check under the lock, then the load goes to a detached thread. Two racing calls may both
// start a thread, but loadedTools lets only one of them load.
void VideoExport::preload() {
    ModuleState& module = state();
    {
        std::lock_guard lock(module.mutex);
        if (module.load != Load::NotStarted) {
            return;
        }
    }
    std::thread([] { loadedTools(); }).detach();
}

QString VideoExport::defaultModuleFile() {
    return AppDirs::moduleFile(QStringLiteral(KYLUM_VIDEO_TOOLS_MODULE_NAME),
                               QStringLiteral(KYLUM_VIDEO_TOOLS_MODULE_BUILT));
}

Result<VideoInfo> VideoExport::probe(const QString& path) {
    QString why;
    VideoTools* tools = loadedTools(&why);
    return tools ? tools->probe(path) : Result<VideoInfo>(unavailable(why));
}

Result<QImage> VideoExport::firstFrame(const QString& path) {
    QString why;
    VideoTools* tools = loadedTools(&why);
    return tools ? tools->firstFrame(path) : Result<QImage>(unavailable(why));
}

Result<QString> VideoExport::defaultOutputFolder() {
    const QString temp = AppDirs::tempDir();
    const QString folder = temp + QStringLiteral("/Video");
    if (auto made = files::ensurePrivateFolder(folder, temp); !made) {
        return made.error();
    }
    return folder;
}

Result<QString> VideoExport::createOutputFile(const QString& outputFolder) {
    // Milliseconds since kNameEpoch, rounded, and formatted with 'f' and no decimals to avoid
    // exponent notation. At 700000000.1234 s past the epoch, the first try is
    // "<folder>/700000000123.mp4", then "700000000123-1.mp4" up to "-1000.mp4": 1001 names in all.
    const double milliseconds = std::round((Date::now().timeIntervalSince1970() - kNameEpoch) * 1000);
    const QString stem = outputFolder + QStringLiteral("/%1").arg(milliseconds, 0, 'f', 0);
    for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
        const QString path = suffix ? QStringLiteral("%1-%2.mp4").arg(stem).arg(suffix) : stem + QStringLiteral(".mp4");
        auto created = createExclusively(path);
        if (created) {
            return path;
        }
        if (created.error().code != EEXIST) {
            return Error{kErrorDomain, kFailed, created.error().message};
        }
    }
    // Every name was taken; reported under kFailed with the EEXIST text.
    return systemError(QStringLiteral("cannot create the output"), EEXIST);
}

// Synchronous, on the caller's thread. outputFile must not exist yet, and it is removed again if
// the export fails.
Result<void> VideoExport::exportMpeg4Now(const QString& source, const QString& outputFile) {
    if (auto created = createExclusively(outputFile); !created) {
        return Error{kErrorDomain, kFailed, created.error().message};
    }
    return exportInto(source, outputFile);
}

void VideoExport::exportMpeg4(const QString& source, const QString& outputFolder, Owner owner,
                              std::function<void(Result<QString>)> done) {
    expectOwner(owner);
    // The name is taken here, on the main thread, where the device clock is
    // read; the work goes to the background.
    auto output = createOutputFile(outputFolder);
    if (!output) {
        // Sent through the main scheduler, so `done` never runs inside this call.
        Scheduler::main().async(owner, [done = std::move(done), error = output.error()] { done(error); });
        return;
    }
    // Shared by both steps: the background step stores an error in it, and the completion answers
    // with that error or, when it is empty, with the path.
    auto outcome = std::make_shared<std::optional<Error>>();
    Scheduler::main().background(
        [source, path = *output, outcome] {
            if (auto exported = exportInto(source, path); !exported) {
                *outcome = exported.error();
            }
        },
        std::move(owner),
        [done = std::move(done), path = *output, outcome] {
            if (*outcome) {
                done(**outcome);
            } else {
                done(path);
            }
        });
}

} // namespace platform
