#include "service/store/StoreSchema.h"

#include "service/sample/SampleBusyDay.h"
#include "service/sample/SampleClassPages.h"
#include "service/sample/SampleFamily.h"

namespace store_schema {

const std::vector<QStringList>& steps() {
    static const std::vector<QStringList> steps = {
        // 1: the course and planning side of the family.
        {
            QStringLiteral("CREATE TABLE notes (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE families (id INTEGER PRIMARY KEY, baby_status TEXT, baby_gender TEXT,"
                           " baby_birthday INTEGER)"),
            QStringLiteral("CREATE TABLE members (user_id INTEGER PRIMARY KEY,"
                           " family_id INTEGER NOT NULL REFERENCES families(id) ON DELETE CASCADE,"
                           " role TEXT NOT NULL CHECK (role IN ('mother', 'father')),"
                           " UNIQUE (family_id, role))"),
            QStringLiteral("CREATE TABLE pictures (uuid TEXT PRIMARY KEY, width INTEGER NOT NULL,"
                           " height INTEGER NOT NULL, hue INTEGER NOT NULL, motif TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE series (id INTEGER PRIMARY KEY, name TEXT NOT NULL, expert TEXT,"
                           " player_role TEXT, picture_uuid TEXT, list_picture_uuid TEXT, share_picture_uuid TEXT,"
                           " recommended INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL,"
                           " share_url TEXT)"),
            QStringLiteral(
                "CREATE TABLE series_tags (series_id INTEGER NOT NULL REFERENCES series(id) ON DELETE CASCADE,"
                " position INTEGER NOT NULL, display_value TEXT NOT NULL,"
                " PRIMARY KEY (series_id, position))"),
            QStringLiteral("CREATE TABLE guides (id INTEGER PRIMARY KEY,"
                           " suite_id INTEGER NOT NULL UNIQUE REFERENCES series(id) ON DELETE CASCADE,"
                           " name TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE classes (id INTEGER PRIMARY KEY,"
                           " suite_id INTEGER REFERENCES series(id) ON DELETE SET NULL, rank INTEGER,"
                           " course_pre TEXT, name TEXT NOT NULL, duration INTEGER NOT NULL, player_role TEXT,"
                           " video_id INTEGER NOT NULL DEFAULT 0, resource_url TEXT, cover_uuid TEXT,"
                           " picture_uuid TEXT, list_picture_uuid TEXT, share_picture_uuid TEXT,"
                           " studied_num INTEGER NOT NULL DEFAULT 0, share_url TEXT)"),
            QStringLiteral("CREATE INDEX classes_by_series ON classes (suite_id, rank)"),
            // The structured items of a page: a series' summary, a class's
            // body and its sections, a guide's body.
            QStringLiteral(
                "CREATE TABLE content_items (owner TEXT NOT NULL CHECK (owner IN ('series', 'class', 'guide')),"
                " owner_id INTEGER NOT NULL, section TEXT NOT NULL, position INTEGER NOT NULL,"
                " content_type TEXT NOT NULL, content TEXT, hyperlink TEXT, pic_width INTEGER,"
                " pic_height INTEGER, duration INTEGER, resource_name TEXT, cover TEXT,"
                " PRIMARY KEY (owner, owner_id, section, position))"),
            QStringLiteral(
                "CREATE TABLE photo_albums (class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,"
                " position INTEGER NOT NULL, photo_uuid TEXT NOT NULL, photo_desc TEXT,"
                " PRIMARY KEY (class_id, position))"),
            // A series: its own id and series 0; a class: its id and series.
            QStringLiteral("CREATE TABLE collections (user_id INTEGER NOT NULL, course_id INTEGER NOT NULL,"
                           " suite_id INTEGER NOT NULL DEFAULT 0, collected_at REAL NOT NULL,"
                           " PRIMARY KEY (user_id, course_id, suite_id))"),
            QStringLiteral("CREATE INDEX collections_by_time ON collections (user_id, collected_at)"),
            QStringLiteral("CREATE TABLE tasks (id INTEGER PRIMARY KEY,"
                           " family_id INTEGER NOT NULL REFERENCES families(id) ON DELETE CASCADE,"
                           " class_id INTEGER NOT NULL REFERENCES classes(id), suite_id INTEGER NOT NULL DEFAULT 0,"
                           " schedule_day INTEGER NOT NULL, assigned_by INTEGER NOT NULL,"
                           " assigned_to INTEGER NOT NULL,"
                           " status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'finished')),"
                           " created_at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX tasks_by_day ON tasks (family_id, schedule_day)"),
            QStringLiteral("CREATE INDEX tasks_by_doer ON tasks (assigned_to, schedule_day)"),
            // A record outlives its task: "done" stays done.
            QStringLiteral("CREATE TABLE finish_records (id INTEGER PRIMARY KEY,"
                           " task_id INTEGER REFERENCES tasks(id) ON DELETE SET NULL,"
                           " class_id INTEGER NOT NULL REFERENCES classes(id), suite_id INTEGER NOT NULL DEFAULT 0,"
                           " user_id INTEGER NOT NULL, schedule_day INTEGER NOT NULL,"
                           " consumed_minutes INTEGER NOT NULL, text_log TEXT, image_log TEXT,"
                           " finished_at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX finish_records_by_user ON finish_records (user_id, schedule_day)"),
            QStringLiteral("CREATE INDEX finish_records_by_class ON finish_records (class_id)"),
            QStringLiteral("CREATE TABLE messages (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,"
                           " body TEXT NOT NULL, sent_at REAL NOT NULL, read INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX messages_by_user ON messages (user_id, read)"),
        },
        // 2: what a class page shows beyond its items: the recordings and
        // videos the service serves, and the parents who learnt a class.
        {
            QStringLiteral("CREATE TABLE media (name TEXT PRIMARY KEY,"
                           " kind TEXT NOT NULL CHECK (kind IN ('voice', 'video')), seconds INTEGER NOT NULL,"
                           " content_type TEXT NOT NULL)"),
            QStringLiteral(
                "CREATE TABLE class_learners (class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,"
                " position INTEGER NOT NULL, picture_uuid TEXT NOT NULL,"
                " PRIMARY KEY (class_id, position))"),
        },
        // 3: the accounts, kept with the family they belong to. An id is
        // never given twice (AUTOINCREMENT), tokens are kept only as their
        // SHA-256.
        {
            QStringLiteral("CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, phone TEXT NOT NULL UNIQUE,"
                           " name TEXT NOT NULL, avatar TEXT NOT NULL DEFAULT '',"
                           " gender TEXT NOT NULL DEFAULT 'unknown', filled_up_profile INTEGER NOT NULL DEFAULT 0,"
                           " spouse_id INTEGER NOT NULL DEFAULT 0, baby_status TEXT NOT NULL DEFAULT '',"
                           " baby_gender TEXT NOT NULL DEFAULT '', baby_birthday INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE TABLE social_accounts (oauth_type TEXT NOT NULL, account_id TEXT NOT NULL,"
                           " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                           " PRIMARY KEY (oauth_type, account_id))"),
            QStringLiteral("CREATE TABLE temp_tokens (token_hash TEXT PRIMARY KEY, oauth_type TEXT NOT NULL,"
                           " account_id TEXT NOT NULL, created_at REAL NOT NULL)"),
            QStringLiteral("CREATE TABLE grants (access_hash TEXT PRIMARY KEY, refresh_hash TEXT NOT NULL UNIQUE,"
                           " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                           " expires_at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX grants_by_user ON grants (user_id)"),
        },
        // 4: limits on validation codes per phone, kept across restarts
        // (one row per code sent and per wrong guess, dropped after a
        // day), the titles drawn on the series' pictures, and indexes in
        // the orders of the course lists.
        {
            QStringLiteral("CREATE TABLE code_events (phone TEXT NOT NULL,"
                           " kind TEXT NOT NULL CHECK (kind IN ('sent', 'wrong')), at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX code_events_by_phone ON code_events (phone, kind, at)"),
            QStringLiteral("CREATE INDEX code_events_by_time ON code_events (at)"),
            QStringLiteral("ALTER TABLE pictures ADD COLUMN title TEXT"),
            // The orders the lists of courses are paged in, read from an
            // index rather than sorted at every request.
            QStringLiteral("CREATE INDEX series_by_position ON series (recommended, position)"),
            QStringLiteral("DROP INDEX collections_by_time"),
            QStringLiteral("CREATE INDEX collections_by_time ON collections (user_id, collected_at, course_id)"),
            QStringLiteral("UPDATE pictures SET title = (SELECT s.name FROM series s"
                           " WHERE pictures.uuid IN (s.picture_uuid, s.list_picture_uuid, s.share_picture_uuid))"),
        },
        // 5: the parents' requests to link their accounts, and the system
        // messages with a title and a link; the notices kept before come
        // along as messages of their own.
        {
            QStringLiteral("CREATE TABLE link_requests (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " from_user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                           " to_user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                           " status TEXT NOT NULL DEFAULT 'pending'"
                           " CHECK (status IN ('pending', 'allowed', 'denied', 'closed')),"
                           " created_at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX link_requests_by_sender ON link_requests (from_user_id, id)"),
            QStringLiteral("CREATE INDEX link_requests_by_receiver ON link_requests (to_user_id, status)"),
            QStringLiteral("CREATE TABLE system_messages (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " user_id INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL,"
                           " link TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL,"
                           " read INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX system_messages_by_user ON system_messages (user_id, id)"),
            QStringLiteral("CREATE INDEX system_messages_unread ON system_messages (user_id, read)"),
            QStringLiteral("INSERT INTO system_messages (user_id, title, content, created_at, read)"
                           " SELECT user_id, '系统消息', body, CAST(sent_at AS INTEGER), read FROM messages"
                           " ORDER BY sent_at, id"),
            QStringLiteral("DROP TABLE messages"),
        },
        // 6: upload credentials (tokens only as their SHA-256) and the
        // keys issued with them, each taken once; a stored key names a file
        // in the uploads folder.
        {
            QStringLiteral("CREATE TABLE upload_tokens (token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL,"
                           " kind TEXT NOT NULL CHECK (kind IN ('avatar', 'task_record')),"
                           " expires_at REAL NOT NULL)"),
            QStringLiteral("CREATE TABLE uploads (key TEXT PRIMARY KEY,"
                           " token_hash TEXT NOT NULL REFERENCES upload_tokens(token_hash),"
                           " state TEXT NOT NULL CHECK (state IN ('issued', 'taken', 'stored')),"
                           " content_type TEXT)"),
            QStringLiteral("CREATE INDEX uploads_by_token ON uploads (token_hash)"),
        },
        // 7: the sample plans the class pages are shown with; no change
        // of the schema.
        {},
        // 8: no new tables; a day on which the sample mother holds nine
        // tasks, to show the most a parent may hold on a day.
        {},
        // 9: what keeps the uploads in bounds: each user's tokens and bytes
        // of a day, when a key was issued and its file stored (and how
        // large), so that a file nothing names goes after a grace, and
        // indexes on what names one. Uploads stored before this step are
        // taken as stored by it.
        {
            QStringLiteral("CREATE TABLE upload_days (user_id INTEGER NOT NULL, day INTEGER NOT NULL,"
                           " tokens INTEGER NOT NULL DEFAULT 0, bytes INTEGER NOT NULL DEFAULT 0,"
                           " PRIMARY KEY (user_id, day))"),
            QStringLiteral("ALTER TABLE uploads ADD COLUMN issued_at REAL"),
            QStringLiteral("ALTER TABLE uploads ADD COLUMN stored_at REAL"),
            QStringLiteral("ALTER TABLE uploads ADD COLUMN bytes INTEGER"),
            QStringLiteral("CREATE INDEX uploads_by_age ON uploads (state, stored_at)"),
            QStringLiteral("CREATE INDEX users_by_avatar ON users (avatar)"),
            QStringLiteral("CREATE INDEX finish_records_by_image ON finish_records (image_log)"
                           " WHERE image_log IS NOT NULL"),
        },
        // 10: no change of the schema. Tasks go with the parent who is to
        // do them; an earlier service left a parent's tasks behind in the
        // family they left, seen by neither parent: each goes back to its
        // parent's family.
        {
            QStringLiteral("UPDATE tasks SET family_id = (SELECT m.family_id FROM members m"
                           " WHERE m.user_id = tasks.assigned_to) WHERE family_id <> (SELECT m.family_id"
                           " FROM members m WHERE m.user_id = tasks.assigned_to)"),
        },
        // 11: no change of the schema. Every series and class has a share
        // address, which the poster's code carries: one kept as a path of
        // the service's own, which the answers give whole on its address,
        // whatever port it has this time.
        {
            QStringLiteral("UPDATE series SET share_url = '/share/series/' || id"
                           " WHERE share_url IS NULL OR share_url = ''"),
            QStringLiteral("UPDATE classes SET share_url = '/share/class/' || id"
                           " WHERE share_url IS NULL OR share_url = ''"),
        },
    };
    return steps;
}

bool seed(int version, sql::Connection& sql, double now) {
    switch (version) {
    case 1:
        return seedSampleFamily(sql, now);
    case 2:
        return seedSampleLessons(sql);
    case 3:
        return seedSampleAccounts(sql);
    case 7:
        return seedSampleClassPages(sql);
    case 8:
        return seedSampleBusyDay(sql, now);
    case 9:
        return sql.run(QStringLiteral("UPDATE uploads SET issued_at = ?,"
                                      " stored_at = CASE WHEN state = 'stored' THEN ? END"),
                       {now, now});
    default:
        return true;
    }
}

} // namespace store_schema
