// kylum-service: the app's service API over one store, for every copy of
// the app pointed at it (service_base_url and service_key in its settings).
// See ProgramSettings.h for what it is given. It says where it listens on
// its output once it is ready, logs validation codes as
// "code NNNNNN for <phone>" on its error output, and ends cleanly on
// SIGTERM or SIGINT: a write under way is finished first.

#include "ProgramSettings.h"
#include "TerminationSignals.h"

#include "platform/foundation/DeviceClock.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/uploads/UploadEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "service/store/ServiceStoreHandle.h"

#include <QCoreApplication>

#include <cstdio>

#include <sys/stat.h>

namespace {

constexpr int kBadSettings = 2;
constexpr int kCannotStart = 1;

void say(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "kylum-service: %s\n", qPrintable(text));
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    // The store, its journal and its pictures are this user's alone.
    ::umask(077);
    QCoreApplication application(argc, argv);
    // From the first moment: a signal before the loop runs ends it as soon
    // as it does.
    const TerminationSignals termination([] { QCoreApplication::quit(); });
    if (!termination.isInstalled()) {
        say(stderr, QStringLiteral("cannot watch for termination signals"));
        return kCannotStart;
    }

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (ProgramSettings::asksForHelp(arguments)) {
        std::fputs(qPrintable(ProgramSettings::usage()), stdout);
        return 0;
    }
    auto settings = ProgramSettings::fromArguments(arguments);
    if (!settings) {
        say(stderr, settings.error().message);
        std::fputs(qPrintable(ProgramSettings::usage()), stderr);
        return kBadSettings;
    }
    const ProgramSettings& given = settings.value();

    // Opened (and, the first time, made and seeded) before anyone can ask:
    // a store that cannot be written stops the program here.
    auto opened = ServiceStore::open(given.storePath, platform::DeviceClock::now());
    if (!opened) {
        say(stderr, QStringLiteral("the store %1 cannot be opened for writing: %2")
                        .arg(given.storePath, opened.error().message));
        return kCannotStart;
    }
    auto store = std::make_shared<ServiceStoreHandle>(std::shared_ptr<ServiceStore>(std::move(opened).value()));

    LocalService service(given.accessKey, given.address, given.port);
    if (!service.isListening()) {
        say(stderr, QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(given.address.toString())
                        .arg(given.port)
                        .arg(service.listenError()));
        return kCannotStart;
    }
    const auto accounts = AccountEndpoints::install(service, store);
    accounts->setClientSecret(given.clientSecret);
    const auto courses = CourseEndpoints::install(service, accounts, store);
    const auto uploads = UploadEndpoints::install(service, accounts);
    // What a run killed midway left goes before any upload begins or any
    // picture is asked for.
    uploads->startSweeping();
    courses->sweepPictures();

    say(stdout, QStringLiteral("listening on %1").arg(service.baseUrl()));
    const int status = QCoreApplication::exec();
    say(stdout, QStringLiteral("stopped"));
    return status;
}
