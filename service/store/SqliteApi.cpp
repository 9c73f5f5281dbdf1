/*
 * Finds the SQLite module's file and loads it once, then takes the function table from its entry
 * point. Every later call, from any thread, returns the same pointer, which is null after a failed
 * load.
 */
#include "service/store/SqliteApi.h"

#include "platform/foundation/AppDirs.h"

#include <QLibrary>
#include <QtDebug>

#include <mutex>

namespace sql {

const SqliteApi* sqliteApi() {
    static std::once_flag once;
    static const SqliteApi* api = nullptr;
    static QLibrary* library = nullptr; // never unloaded
    // call_once runs the loader only once, even when threads race. A failure is logged here and
    // never retried, so api stays null.
    std::call_once(once, [] {
        const QString file = platform::AppDirs::moduleFile(QStringLiteral(KYLUM_SQLITE_MODULE_NAME),
                                                           QStringLiteral(KYLUM_SQLITE_MODULE_BUILT));
        library = new QLibrary(file);
        if (!library->load()) {
            qWarning("service store: no store can be opened: %s", qPrintable(library->errorString()));
            return;
        }
        if (auto getter = reinterpret_cast<SqliteApiGetter>(library->resolve(kSqliteApiName))) {
            api = getter();
        } else {
            qWarning("service store: no store can be opened: %s has no %s", qPrintable(file), kSqliteApiName);
        }
    });
    return api;
}

} // namespace sql
