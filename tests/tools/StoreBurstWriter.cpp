// Writes to a service store as fast as it can until it is killed, for the
// kill harness of the service tests. Each write is one transaction that
// moves the store from one generation to the next: the mother collects
// three classes at odd generations and drops them at even ones, the first
// task goes to the father at odd generations and to the mother at even
// ones, and the generation itself is noted. After each commit it prints
// the generation on a line of its own; it starts by printing "ready" and
// the generation it found.
//
//   service_store_burst_writer <store path>

#include "service/accounts/AccountEndpoints.h"
#include "service/store/ServiceStore.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The sample family is seeded around a fixed instant: every run sees the
// same tasks.
constexpr double kSeedTime = 1'797'436'800; // 2026-12-17 00:00 in China
constexpr quint64 kFirstTask = 1;
constexpr quint64 kSeries = 6;
constexpr quint64 kClasses[] = {121, 122, 123};
const QString kGenerationNote = QStringLiteral("burst_generation");

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <store path>\n", argv[0]);
        return 2;
    }
    auto opened = ServiceStore::open(QString::fromLocal8Bit(argv[1]), kSeedTime);
    if (!opened) {
        std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    ServiceStore& store = **opened;
    qint64 generation = store.note(kGenerationNote).toLongLong();
    std::printf("ready %lld\n", static_cast<long long>(generation));
    std::fflush(stdout);
    for (;;) {
        const qint64 next = generation + 1;
        const bool odd = next % 2 != 0;
        const bool written = store.transaction([&] {
            for (const quint64 classId : kClasses) {
                const bool ok = odd ? store.courses().collect(AccountEndpoints::kMotherId, classId, kSeries, kSeedTime)
                                    : store.courses().uncollect(AccountEndpoints::kMotherId, classId, kSeries);
                if (!ok) {
                    return false;
                }
            }
            return store.plan().assignTask(kFirstTask, odd ? AccountEndpoints::kFatherId : AccountEndpoints::kMotherId,
                                           AccountEndpoints::kMotherId)
                   && store.setNote(kGenerationNote, QString::number(next));
        });
        if (!written) {
            std::fprintf(stderr, "a write failed at generation %lld\n", static_cast<long long>(next));
            return 1;
        }
        generation = next;
        std::printf("%lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}
