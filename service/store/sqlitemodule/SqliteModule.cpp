/*
 * Exports the entry point the service resolves by name, returning one static table of SQLite's
 * functions that every caller shares.
 */
#include "service/store/SqliteApi.h"

extern "C" __attribute__((visibility("default"))) const sql::SqliteApi* kylum_sqlite_api() {
    // Filled by position, so the order must match SqliteApi's fields.
    static const sql::SqliteApi api{
        &sqlite3_open_v2,     &sqlite3_close_v2,    &sqlite3_busy_timeout,    &sqlite3_errmsg,
        &sqlite3_errstr,      &sqlite3_db_handle,   &sqlite3_total_changes64, &sqlite3_prepare_v3,
        &sqlite3_step,        &sqlite3_reset,       &sqlite3_clear_bindings,  &sqlite3_finalize,
        &sqlite3_bind_null,   &sqlite3_bind_int64,  &sqlite3_bind_double,     &sqlite3_bind_blob64,
        &sqlite3_bind_text64, &sqlite3_column_type, &sqlite3_column_int64,    &sqlite3_column_double,
        &sqlite3_column_text, &sqlite3_column_blob, &sqlite3_column_bytes,
    };
    return &api;
}
