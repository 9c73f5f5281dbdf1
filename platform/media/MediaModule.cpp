#include "platform/media/MediaModule.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/LibraryLog.h"
#include "platform/media/MediaBackend.h"

#include <QLibrary>
#include <QtDebug>

namespace platform {

namespace {

// Debian's GStreamer backend has no decoders here; FFmpeg's does. Qt reads
// the choice when the first multimedia object is made.
constexpr const char* kBackendVariable = "QT_MEDIA_BACKEND";
constexpr const char* kBackend = "ffmpeg";

struct ModuleState {
    bool tried = false;
    // Never unloaded: the backend's threads and Qt's plugin registry
    // outlive any one player.
    QLibrary* library = nullptr;
    std::unique_ptr<MediaEngine> engine;
    QString failure;
    std::shared_ptr<MediaEngine> testEngine;
};

ModuleState& state() {
    static ModuleState* module = new ModuleState(); // lives as long as the process
    return *module;
}

} // namespace

QString MediaModule::defaultModuleFile() {
    return AppDirs::moduleFile(QStringLiteral(KYLUM_MEDIA_MODULE_NAME), QStringLiteral(KYLUM_MEDIA_MODULE_BUILT));
}

MediaEngine* MediaModule::engine() {
    ModuleState& module = state();
    if (module.testEngine) {
        return module.testEngine.get();
    }
    if (module.tried) {
        return module.engine.get();
    }
    module.tried = true;
    if (!qEnvironmentVariableIsSet(kBackendVariable)) {
        qputenv(kBackendVariable, kBackend);
    }
    const QString file = defaultModuleFile();
    module.library = new QLibrary(file);
    if (!module.library->load()) {
        module.failure = module.library->errorString();
    } else if (auto factory = reinterpret_cast<MediaEngineFactory>(module.library->resolve(kMediaEngineFactoryName))) {
        module.engine.reset(factory(LibraryLog::shown()));
    } else {
        module.failure = QStringLiteral("%1 has no %2").arg(file, QString::fromLatin1(kMediaEngineFactoryName));
    }
    if (!module.engine) {
        qWarning("media: playback is unavailable: %s", qPrintable(module.failure));
    }
    return module.engine.get();
}

QString MediaModule::failure() {
    return state().failure;
}

void MediaModule::setEngineForTesting(std::shared_ptr<MediaEngine> engine) {
    state().testEngine = std::move(engine);
}

} // namespace platform
