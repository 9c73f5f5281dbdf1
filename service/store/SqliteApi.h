#pragma once

#include <sqlite3.h>

namespace sql {

// What the SQLite module offers the store's connections. The module is the
// one part of the service that links SQLite, whose library has more
// symbols to bind than any other the service maps: a shared module of its
// own, loaded when the first connection opens (on the service's thread,
// after the app's first frame), so that no start maps it. Both sides are
// built together, by the same compiler, from this header; only SQLite's
// types are taken from its header here.
struct SqliteApi {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_errstr) errstr;
    decltype(&sqlite3_db_handle) db_handle;
    decltype(&sqlite3_total_changes64) total_changes64;
    decltype(&sqlite3_prepare_v3) prepare_v3;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_bind_null) bind_null;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_bind_double) bind_double;
    decltype(&sqlite3_bind_blob64) bind_blob64;
    decltype(&sqlite3_bind_text64) bind_text64;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_blob) column_blob;
    decltype(&sqlite3_column_bytes) column_bytes;
};

// The module's one entry point, looked up by this name: its table, filled
// and never changed. Any thread.
using SqliteApiGetter = const SqliteApi* (*)();
inline constexpr const char* kSqliteApiName = "kylum_sqlite_api";

// The table, the module loaded by the first call (from any thread) and
// kept; null when the module cannot be loaded, which the first call
// reports once.
const SqliteApi* sqliteApi();

} // namespace sql
