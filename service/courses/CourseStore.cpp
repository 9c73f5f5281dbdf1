/*
 * Reads series, classes, their pages and each user's collections from the service database. Every
 * list goes through courseStatement, which wraps a source of (course_id, k) rows with the course
 * columns. readCourses runs that statement, sorts the rows by k and id in memory, trims them to a
 * limit, and has addTags fetch the series tags in one more query. The page methods each run a few
 * selects of their own. The collection writes each run inside a database transaction.
 */
#include "service/courses/CourseStore.h"

#include <algorithm>
#include <set>

namespace {

// A list of courses in one statement: the columns of each course over a
// source of (course_id, k) rows, k the key the list is ordered by. The
// first bound value is the user whose collections mark the courses, then
// the source's own. Exactly one of `s` (a series of the id) and `c` (else a
// class of it) is a row, so COALESCE picks whichever it is. The rows come
// in no order: sorting them here would build a temporary b-tree for every
// run, so the few rows are put in order after reading.
QString courseStatement(const char* source) {
    // The column order is tied to courseOfRow (columns 0 to 13) and to kOrderKeyColumn (p.k at
    // 14). Column 0 is 1 for a series, 2 for a class and 0 when the id names neither; readCourses
    // drops rows where it is 0. The classes join also requires s.id IS NULL, so a class row only
    // fills in when no series has that id. A series' duration is the sum over its classes. The
    // collected test compares suite_id with 0 for a series, because c is NULL for a series, which
    // matches how collect stores it.
    return QStringLiteral(
               "SELECT CASE WHEN s.id IS NOT NULL THEN 1 WHEN c.id IS NOT NULL THEN 2 ELSE 0 END, p.course_id,"
               " COALESCE(c.suite_id, 0), COALESCE(s.name, c.name), COALESCE(s.player_role, c.player_role),"
               " COALESCE(s.picture_uuid, c.picture_uuid), COALESCE(s.list_picture_uuid, c.list_picture_uuid),"
               " COALESCE(s.share_picture_uuid, c.share_picture_uuid),"
               " CASE WHEN s.id IS NOT NULL THEN (SELECT COALESCE(SUM(d.duration), 0) FROM classes d"
               " WHERE d.suite_id = s.id) ELSE c.duration END,"
               " COALESCE(c.video_id, 0), c.resource_url, cs.name,"
               " COALESCE((SELECT g.id FROM guides g WHERE g.suite_id = s.id), 0),"
               " EXISTS (SELECT 1 FROM collections x WHERE x.user_id = ? AND x.course_id = p.course_id"
               " AND x.suite_id = COALESCE(c.suite_id, 0)), p.k"
               " FROM (%1) p LEFT JOIN series s ON s.id = p.course_id"
               " LEFT JOIN classes c ON s.id IS NULL AND c.id = p.course_id"
               " LEFT JOIN series cs ON cs.id = c.suite_id")
        .arg(QLatin1String(source));
}
// The index of p.k, the fifteenth selected column; it must move if a column is added before it in
// courseStatement.
constexpr int kOrderKeyColumn = 14;

// Reads every recommended series keyed by position, with no LIMIT, so the only bound value is the
// user for the collected test.
const QString& picksStatement() {
    static const QString statement =
        courseStatement("SELECT id AS course_id, position AS k FROM series WHERE recommended <> 0");
    return statement;
}

// The inner ORDER BY matters here: with LIMIT and OFFSET it decides which series make the page.
// The outer query still loses that order, so readCourses sorts again by position and id. The bound
// values are the user, then the LIMIT, then the OFFSET.
const QString& otherSeriesStatement() {
    static const QString statement =
        courseStatement("SELECT id AS course_id, position AS k FROM series WHERE recommended = 0 ORDER BY position, id"
                        " LIMIT ? OFFSET ?");
    return statement;
}

// The key is collected_at, newest first. The first bound value is the user for the collected test
// in the outer query, and the second is the user whose collections are listed here. The tie-break
// on course_id DESC matches readCourses' descending sort on (key, id).
const QString& collectedStatement() {
    static const QString statement =
        courseStatement("SELECT course_id, collected_at AS k FROM collections WHERE user_id = ?"
                        " ORDER BY collected_at DESC, course_id DESC LIMIT ? OFFSET ?");
    return statement;
}

// Ids come from a JSON array via json_each. The key is always 0, so callers pass Order::None. Ids
// naming nothing come back as rows whose column 0 is 0.
const QString& idsStatement() {
    static const QString statement = courseStatement("SELECT value AS course_id, 0 AS k FROM json_each(?)");
    return statement;
}

// A JSON array of ids, for json_each.
QString idList(const std::vector<quint64>& ids) {
    QString list = QStringLiteral("[");
    for (const quint64 id : ids) {
        if (list.size() > 1) {
            list += QLatin1Char(',');
        }
        list += QString::number(id);
    }
    return list + QLatin1Char(']');
}

// Any kind value other than 1 becomes Class. readCourses only calls this for rows whose column 0
// is not 0, which leaves 2.
CourseStore::Course courseOfRow(const sql::Rows& row) {
    CourseStore::Course course;
    course.kind = row.integer(0) == 1 ? CourseStore::Kind::Series : CourseStore::Kind::Class;
    course.id = row.id(1);
    course.suiteId = row.id(2);
    course.name = row.text(3);
    course.playerRole = row.maybeText(4);
    course.picture = row.maybeText(5);
    course.listPicture = row.maybeText(6);
    course.sharePicture = row.maybeText(7);
    course.duration = row.integer(8);
    course.videoId = row.integer(9);
    course.resourceUrl = row.maybeText(10);
    course.suiteName = row.maybeText(11);
    course.guideId = row.id(12);
    course.collected = row.integer(13) != 0;
    return course;
}

// Reads the eight ITEM_COLUMNS in their order starting at `first`. That is 0 in contentItems and 1
// in classPage, where the section column comes first.
CourseStore::ContentItem itemOfRow(const sql::Rows& row, int first) {
    return CourseStore::ContentItem{row.text(first),
                                    row.maybeText(first + 1),
                                    row.maybeText(first + 2),
                                    row.maybeInteger(first + 3),
                                    row.maybeInteger(first + 4),
                                    row.maybeInteger(first + 5),
                                    row.maybeText(first + 6),
                                    row.maybeText(first + 7)};
}

// A macro so it can be pasted into QStringLiteral literals. Its order must match itemOfRow.
#define ITEM_COLUMNS "content_type, content, hyperlink, pic_width, pic_height, duration, resource_name, cover"

} // namespace

// The EXISTS pair always yields one row, and a series wins when both are true. No row at all, for
// example on a failed select, reads as None.
CourseStore::Kind CourseStore::kindOf(quint64 courseId) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM series WHERE id = ?), EXISTS (SELECT 1 FROM classes WHERE id = ?)"),
        {courseId, courseId});
    if (!row.next()) {
        return Kind::None;
    }
    return row.integer(0) != 0 ? Kind::Series : row.integer(1) != 0 ? Kind::Class : Kind::None;
}

// toULongLong turns an invalid or NULL value into 0, which covers both a class outside any series
// and an unknown id.
quint64 CourseStore::seriesOfClass(quint64 classId) const {
    return database_.sql().value(QStringLiteral("SELECT suite_id FROM classes WHERE id = ?"), {classId}).toULongLong();
}

std::vector<CourseStore::Course> CourseStore::readCourses(const QString& statement, const QVariantList& values,
                                                          Order order, bool withTags, int limit, bool* hasMore) const {
    // Rows naming nothing are kept until after trimming, so they count toward `limit` and hasMore.
    // A page can then hold fewer courses than `limit`.
    struct Read {
        double key;
        quint64 id;
        std::optional<Course> course; // none for an id that names nothing
    };
    std::vector<Read> read;
    {
        sql::Rows row = database_.sql().select(statement, values);
        while (row.next()) {
            // The key is read as a double because k is either an integer position or a
            // collected_at time.
            read.push_back({row.value(kOrderKeyColumn).toDouble(), row.id(1),
                            row.integer(0) != 0 ? std::optional<Course>(courseOfRow(row)) : std::nullopt});
        }
    }
    if (order != Order::None) {
        // Sorts by the (key, id) pair; Descending swaps the arguments. For example, (2,5), (2,3)
        // and (1,9) in ascending order become (1,9), (2,3), (2,5). Order::None keeps the order the
        // rows were read in.
        std::sort(read.begin(), read.end(), [order](const Read& a, const Read& b) {
            const auto keyOf = [](const Read& r) { return std::pair(r.key, r.id); };
            return order == Order::Ascending ? keyOf(a) < keyOf(b) : keyOf(b) < keyOf(a);
        });
    }
    // One more than asked for tells that more follow.
    const bool more = limit >= 0 && int(read.size()) > limit;
    if (hasMore) {
        *hasMore = more;
    }
    if (more) {
        read.resize(size_t(limit));
    }
    std::vector<Course> courses;
    for (Read& entry : read) {
        if (entry.course) {
            courses.push_back(std::move(*entry.course));
        }
    }
    if (withTags) {
        addTags(courses);
    }
    return courses;
}

// Gathers each distinct series id, which is a series' own id or a class's suiteId, leaving out 0.
// The tags for all of them are then read in one json_each query.
void CourseStore::addTags(std::vector<Course>& courses) const {
    std::set<quint64> series;
    for (const Course& course : courses) {
        const quint64 seriesId = course.kind == Kind::Series ? course.id : course.suiteId;
        if (seriesId != 0) {
            series.insert(seriesId);
        }
    }
    if (series.empty()) {
        return;
    }
    // By series, in their positions (put in order here, see courseStatement).
    std::map<quint64, std::map<qint64, QString>> tags;
    {
        sql::Rows row =
            database_.sql().select(QStringLiteral("SELECT t.series_id, t.position, t.display_value FROM json_each(?) j"
                                                  " JOIN series_tags t ON t.series_id = j.value"),
                                   {idList(std::vector<quint64>(series.begin(), series.end()))});
        while (row.next()) {
            // The inner map keeps one tag per position and iterates in ascending position order.
            tags[row.id(0)][row.integer(1)] = row.text(2);
        }
    }
    // A class gets its series' tags, so a class and its series carry the same list. Tags are
    // appended to whatever the course already holds.
    for (Course& course : courses) {
        const auto found = tags.find(course.kind == Kind::Series ? course.id : course.suiteId);
        if (found != tags.end()) {
            for (const auto& [position, tag] : found->second) {
                course.tags.push_back(tag);
            }
        }
    }
}

std::optional<CourseStore::Course> CourseStore::course(quint64 courseId, quint64 userId) const {
    // Binds the user for the collected test, then a one-id JSON array. An id naming nothing leaves
    // found empty.
    std::vector<Course> found = readCourses(idsStatement(), {userId, idList({courseId})}, Order::None, true);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::vector<CourseStore::Course> CourseStore::picks(quint64 userId) const {
    // Ascending by position, then by id.
    return readCourses(picksStatement(), {userId}, Order::Ascending, true);
}

// Asks SQL for limit + 1 rows; the extra row only sets hasMore. For example, offset 20 and limit
// 10 give LIMIT 11 OFFSET 20.
CourseStore::Page CourseStore::otherSeries(quint64 userId, int offset, int limit) const {
    Page page;
    page.courses =
        readCourses(otherSeriesStatement(), {userId, limit + 1, offset}, Order::Ascending, true, limit, &page.hasMore);
    return page;
}

CourseStore::Page CourseStore::collected(quint64 userId, int offset, int limit) const {
    Page page;
    // userId is bound twice: first for the collected test in the outer query, then for the
    // collections source.
    page.courses = readCourses(collectedStatement(), {userId, userId, limit + 1, offset}, Order::Descending, true,
                               limit, &page.hasMore);
    return page;
}

std::map<quint64, CourseStore::Course> CourseStore::classes(const std::vector<quint64>& ids) const {
    std::map<quint64, Course> classes;
    // An empty list returns at once, without a query.
    if (ids.empty()) {
        return classes;
    }
    // User 0 is bound for the collected test, and tags are skipped. Series ids are dropped by the
    // kind check, and emplace keeps the first copy of a repeated id.
    for (Course& course : readCourses(idsStatement(), {0, idList(ids)}, Order::None, false)) {
        if (course.kind == Kind::Class) {
            classes.emplace(course.id, std::move(course));
        }
    }
    return classes;
}

// --- Pages of courses ---------------------------------------------------------------

std::vector<CourseStore::ContentItem> CourseStore::contentItems(const QString& owner, quint64 ownerId,
                                                                const QString& section) const {
    std::vector<ContentItem> items;
    // Items come in ascending position within the one owner and section.
    sql::Rows row = database_.sql().select(QStringLiteral("SELECT " ITEM_COLUMNS " FROM content_items"
                                                          " WHERE owner = ? AND owner_id = ? AND section = ?"
                                                          " ORDER BY position"),
                                           {owner, ownerId, section});
    while (row.next()) {
        items.push_back(itemOfRow(row, 0));
    }
    return items;
}

CourseStore::SeriesRows CourseStore::seriesRows(quint64 seriesId) const {
    sql::Connection& sql = database_.sql();
    SeriesRows rows;
    {
        // Only the first guide row is used if several share the series.
        sql::Rows guide = sql.select(QStringLiteral("SELECT id, name FROM guides WHERE suite_id = ?"), {seriesId});
        if (guide.next()) {
            rows.guide = SeriesRows::Guide{guide.id(0), guide.text(1)};
        }
    }
    sql::Rows row =
        sql.select(QStringLiteral("SELECT id, video_id, name, course_pre, duration, player_role FROM classes"
                                  " WHERE suite_id = ? ORDER BY rank, id"),
                   {seriesId});
    while (row.next()) {
        rows.classes.push_back(
            {row.id(0), row.integer(1), row.text(2), row.maybeText(3), row.integer(4), row.maybeText(5)});
    }
    return rows;
}

std::optional<CourseStore::SeriesPage> CourseStore::seriesPage(quint64 seriesId, quint64 userId) const {
    // Goes through course() so the page carries the user's collected flag and the tags. A class id
    // is rejected by the kind check.
    std::optional<Course> course = this->course(seriesId, userId);
    if (!course || course->kind != Kind::Series) {
        return std::nullopt;
    }
    // The brief comes from the "series" owner's "suite_brief" section. shareUrl starts empty and
    // is filled below, because Course has no share URL.
    SeriesPage page{std::move(*course), contentItems(QStringLiteral("series"), seriesId, QStringLiteral("suite_brief")),
                    std::nullopt, seriesRows(seriesId)};
    sql::Rows row = database_.sql().select(QStringLiteral("SELECT share_url FROM series WHERE id = ?"), {seriesId});
    if (row.next()) {
        page.shareUrl = row.maybeText(0);
    }
    return page;
}

std::optional<CourseStore::ClassPage> CourseStore::classPage(quint64 classId, quint64 userId) const {
    sql::Connection& sql = database_.sql();
    ClassPage page;
    {
        // The bound values are the user for the collected test, then the class. The count compares
        // with c.suite_id, and = NULL never matches, so a NULL series gives 0. The collected test
        // uses suite_id 0 for such a class, as collect stores it.
        sql::Rows row = sql.select(
            QStringLiteral("SELECT c.id, COALESCE(c.suite_id, 0), c.player_role, c.name, c.duration, c.studied_num,"
                           " c.video_id, c.resource_url, c.cover_uuid, COALESCE(c.rank, 0), c.share_url,"
                           " c.share_picture_uuid, s.name,"
                           " (SELECT COUNT(*) FROM classes o WHERE o.suite_id = c.suite_id),"
                           " EXISTS (SELECT 1 FROM collections x WHERE x.user_id = ? AND x.course_id = c.id"
                           " AND x.suite_id = COALESCE(c.suite_id, 0))"
                           " FROM classes c LEFT JOIN series s ON s.id = c.suite_id WHERE c.id = ?"),
            {userId, classId});
        // An unknown class returns before any of the other queries run.
        if (!row.next()) {
            return std::nullopt;
        }
        page.id = row.id(0);
        page.suiteId = row.id(1);
        page.playerRole = row.maybeText(2);
        page.name = row.text(3);
        page.duration = row.integer(4);
        page.studiedCount = row.integer(5);
        page.videoId = row.integer(6);
        page.resourceUrl = row.maybeText(7);
        page.cover = row.maybeText(8);
        page.rank = row.integer(9);
        page.shareUrl = row.maybeText(10);
        page.sharePicture = row.maybeText(11);
        page.seriesName = row.maybeText(12);
        page.classesInSeries = row.integer(13);
        page.collected = row.integer(14) != 0;
    }
    {
        sql::Rows row = sql.select(
            QStringLiteral("SELECT picture_uuid FROM class_learners WHERE class_id = ? ORDER BY position"), {classId});
        while (row.next()) {
            page.learners.push_back(row.text(0));
        }
    }
    {
        // Sorting by section, then position lets each section's list fill in order. Item columns
        // start at 1, after the section column. A section with no items has no key in the map.
        sql::Rows row = sql.select(QStringLiteral("SELECT section, " ITEM_COLUMNS " FROM content_items"
                                                  " WHERE owner = 'class' AND owner_id = ? ORDER BY section, position"),
                                   {classId});
        while (row.next()) {
            page.sections[row.text(0)].push_back(itemOfRow(row, 1));
        }
    }
    sql::Rows row = sql.select(
        QStringLiteral("SELECT photo_uuid, photo_desc FROM photo_albums WHERE class_id = ? ORDER BY position"),
        {classId});
    while (row.next()) {
        page.photos.push_back({row.text(0), row.maybeText(1)});
    }
    return page;
}

quint64 CourseStore::seriesOfGuide(quint64 guideId) const {
    return database_.sql().value(QStringLiteral("SELECT suite_id FROM guides WHERE id = ?"), {guideId}).toULongLong();
}

std::optional<CourseStore::GuidePage> CourseStore::guidePage(quint64 guideId) const {
    GuidePage page;
    {
        sql::Rows row = database_.sql().select(
            QStringLiteral("SELECT g.name, s.name, s.share_url, s.share_picture_uuid FROM guides g"
                           " JOIN series s ON s.id = g.suite_id WHERE g.id = ?"),
            {guideId});
        // The inner join also yields nothing when the guide's series row is missing.
        if (!row.next()) {
            return std::nullopt;
        }
        page.id = guideId;
        page.name = row.text(0);
        page.seriesName = row.text(1);
        page.shareUrl = row.maybeText(2);
        page.sharePicture = row.maybeText(3);
    }
    // The body is the "guide" owner's "guide_course_detail" section.
    page.body = contentItems(QStringLiteral("guide"), guideId, QStringLiteral("guide_course_detail"));
    return page;
}

// --- Collections ------------------------------------------------------------------

bool CourseStore::collect(quint64 userId, quint64 courseId, quint64 suiteId, double now) {
    return database_.transaction([&] {
        // OR IGNORE skips a row that conflicts with an existing one instead of failing. `now`
        // becomes collected_at, the key that collected() sorts newest first.
        return database_.sql().run(
            QStringLiteral("INSERT OR IGNORE INTO collections (user_id, course_id, suite_id, collected_at)"
                           " VALUES (?, ?, ?, ?)"),
            {userId, courseId, suiteId, now});
    });
}

bool CourseStore::uncollect(quint64 userId, quint64 courseId, quint64 suiteId) {
    return database_.transaction([&] {
        // All three values must match the row collect wrote, suiteId included.
        return database_.sql().run(
            QStringLiteral("DELETE FROM collections WHERE user_id = ? AND course_id = ? AND suite_id = ?"),
            {userId, courseId, suiteId});
    });
}

bool CourseStore::isCollected(quint64 userId, quint64 courseId, quint64 suiteId) const {
    // value() only yields a valid QVariant when a matching row exists.
    return database_.sql()
        .value(QStringLiteral("SELECT 1 FROM collections WHERE user_id = ? AND course_id = ? AND suite_id = ?"),
               {userId, courseId, suiteId})
        .isValid();
}
