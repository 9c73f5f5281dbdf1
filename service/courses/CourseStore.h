#pragma once

#include "service/store/ServiceDatabase.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

// The store's courses and collections: expert series with their guide
// class, tags and classes, the structured content items of every page, the
// parents who learnt each class, and the series and classes each user
// collected. Lists of courses are read whole in a few statements, never
// one course at a time. Every write is one transaction.
class CourseStore {
public:
    explicit CourseStore(ServiceDatabase& database) : database_(database) {}

    enum class Kind { None, Series, Class };
    // What the id names. Series and class ids never overlap.
    Kind kindOf(quint64 courseId) const;
    // The series a class belongs to; 0 for none (or no such class).
    quint64 seriesOfClass(quint64 classId) const;

    // A series or a class as a list shows it.
    struct Course {
        Kind kind = Kind::None;
        quint64 id = 0;
        quint64 suiteId = 0; // a class's series; 0 for a series or a class outside any
        QString name;
        std::optional<QString> playerRole;
        std::optional<QString> picture;
        std::optional<QString> listPicture;
        std::optional<QString> sharePicture;
        qint64 duration = 0; // a series: its classes' minutes together
        qint64 videoId = 0;
        std::optional<QString> resourceUrl; // as kept: a path of the service or an address
        std::optional<QString> suiteName;
        quint64 guideId = 0; // a series' guide class; 0 for none
        // For the user the list was read for: whether they collected it, and
        // the tags of its series (none for a class outside any).
        bool collected = false;
        std::vector<QString> tags;
    };
    // Nothing when there is no such course.
    std::optional<Course> course(quint64 courseId, quint64 userId) const;
    // The experts' picks, in their order.
    std::vector<Course> picks(quint64 userId) const;
    struct Page {
        std::vector<Course> courses;
        bool hasMore = false; // whether any follow
    };
    // The further plans (every series that is not a pick), in their order,
    // `limit` of them after skipping `offset`.
    Page otherSeries(quint64 userId, int offset, int limit) const;
    // The user's collected courses, newest first.
    Page collected(quint64 userId, int offset, int limit) const;
    // The classes of these ids that exist, by id, without the user's part
    // (no collected flag, no tags).
    std::map<quint64, Course> classes(const std::vector<quint64>& ids) const;

    // --- Pages of courses -----------------------------------------------------
    // One structured item of a page.
    struct ContentItem {
        QString type;                   // "text", "image", "voice", "video"
        std::optional<QString> content; // the text, picture key or media path
        std::optional<QString> hyperlink;
        std::optional<qint64> picWidth;
        std::optional<qint64> picHeight;
        std::optional<qint64> duration;
        std::optional<QString> resourceName;
        std::optional<QString> cover;
    };
    // The items of one part of a page ("series", "class" or "guide"), in
    // order.
    std::vector<ContentItem> contentItems(const QString& owner, quint64 ownerId, const QString& section) const;

    // A series' rows: its guide class and its classes in their order.
    struct SeriesRows {
        struct Guide {
            quint64 id = 0;
            QString name;
        };
        struct Row {
            quint64 id = 0;
            qint64 videoId = 0;
            QString name;
            std::optional<QString> coursePre;
            qint64 duration = 0;
            std::optional<QString> playerRole;
        };
        std::optional<Guide> guide;
        std::vector<Row> classes;
    };
    SeriesRows seriesRows(quint64 seriesId) const;

    // A series' page for a user; nothing when there is no such series.
    struct SeriesPage {
        Course course; // with the user's part
        std::vector<ContentItem> brief;
        std::optional<QString> shareUrl;
        SeriesRows rows;
    };
    std::optional<SeriesPage> seriesPage(quint64 seriesId, quint64 userId) const;

    // A class's page; nothing when there is no such class.
    struct ClassPage {
        quint64 id = 0;
        quint64 suiteId = 0;
        std::optional<QString> playerRole;
        QString name;
        qint64 duration = 0;
        qint64 studiedCount = 0;
        std::vector<QString> learners; // picture keys of the parents who learnt it
        qint64 videoId = 0;
        std::optional<QString> cover; // a picture key
        std::optional<QString> resourceUrl;
        // The items of each part of the page that holds any.
        std::map<QString, std::vector<ContentItem>> sections;
        struct Photo {
            QString uuid;
            std::optional<QString> description;
        };
        std::vector<Photo> photos;
        qint64 rank = 0;
        qint64 classesInSeries = 0; // 0 outside any series
        std::optional<QString> shareUrl;
        std::optional<QString> sharePicture;
        std::optional<QString> seriesName;
        bool collected = false; // by the user it was read for
    };
    std::optional<ClassPage> classPage(quint64 classId, quint64 userId) const;

    // The series of a guide class; 0 when there is no such guide.
    quint64 seriesOfGuide(quint64 guideId) const;
    struct GuidePage {
        quint64 id = 0;
        QString name;
        QString seriesName;
        std::optional<QString> shareUrl;
        std::optional<QString> sharePicture;
        std::vector<ContentItem> body;
    };
    std::optional<GuidePage> guidePage(quint64 guideId) const;

    // --- Collections --------------------------------------------------------
    // A series is collected with its own id and series id 0; a class with
    // its id and its series id (0 outside any series). Collecting twice or
    // uncollecting what is not collected changes nothing and succeeds.
    bool collect(quint64 userId, quint64 courseId, quint64 suiteId, double now);
    bool uncollect(quint64 userId, quint64 courseId, quint64 suiteId);
    bool isCollected(quint64 userId, quint64 courseId, quint64 suiteId) const;

private:
    // The courses a course statement lists, by its key (then id) in the
    // order asked; `limit` (when not negative) keeps that many, and a row
    // beyond it tells that more follow.
    enum class Order { None, Ascending, Descending };
    std::vector<Course> readCourses(const QString& statement, const QVariantList& values, Order order, bool withTags,
                                    int limit = -1, bool* hasMore = nullptr) const;
    // The tags of the series the courses belong to, set on them.
    void addTags(std::vector<Course>& courses) const;

    ServiceDatabase& database_;
};
