/*
 * Builds the JSON answers for course endpoints from CourseStore and PlanStore records. course()
 * renders one course card and is reused by courses(), dayMap() and seriesDetail(). contentItems()
 * renders the rich-content blocks of series, class and guide pages. Stored addresses starting with
 * '/' are relative: wholeAddress() completes them through mediaAddress_ when it is set, or else
 * serviceBase_, while share links always use serviceBase_ through shareAddress(). Optional values
 * are written only when present, so an absent value becomes a missing key rather than a null.
 */
#include "service/courses/CourseAnswers.h"

using platform::Json;

namespace {

// An absent value leaves the key out entirely instead of writing null.
void setText(Json& json, const QString& key, const std::optional<QString>& value) {
    if (value) {
        json.set(key, *value);
    }
}

// Each tag becomes an object {"display_value": tag}. No tags gives an empty array.
Json tagsOf(const std::vector<QString>& tags) {
    Json array = Json::array();
    for (const QString& tag : tags) {
        array.append(Json::object({{QStringLiteral("display_value"), tag}}));
    }
    return array;
}

Json shareInfo(const QString& serviceBase, const QString& title, const QString& content,
               const std::optional<QString>& url, const std::optional<QString>& image) {
    // The url is completed through shareAddress, but the image is passed through exactly as
    // stored.
    Json share = Json::object({{QStringLiteral("title"), title}, {QStringLiteral("content"), content}});
    if (url) {
        share.set(QStringLiteral("url"), CourseAnswers::shareAddress(serviceBase, *url));
    }
    setText(share, QStringLiteral("image"), image);
    return share;
}

} // namespace

QString CourseAnswers::shareAddress(const QString& serviceBase, const QString& stored) {
    // This uses the given base and ignores mediaAddress_. With base B, "/s/1" becomes B + "/s/1",
    // while an address not starting with '/' is returned unchanged.
    return stored.startsWith(QLatin1Char('/')) ? serviceBase + stored : stored;
}

QString CourseAnswers::wholeAddress(const QString& address) const {
    if (!address.startsWith(QLatin1Char('/'))) {
        return address;
    }
    // An empty mediaAddress_ function falls back to plain concatenation with serviceBase_.
    return mediaAddress_ ? mediaAddress_(address) : serviceBase_ + address;
}

Json CourseAnswers::course(const CourseStore::Course& course, bool forUser) const {
    // A series card writes suite_id 0, video_id 0 and its guide_course_id. A single class writes
    // its own suiteId and videoId, plus a suite_name.
    const bool series = course.kind == CourseStore::Kind::Series;
    Json json =
        Json::object({{QStringLiteral("course_type"), series ? QStringLiteral("suite") : QStringLiteral("single")}});
    setText(json, QStringLiteral("player_role"), course.playerRole);
    json.set(QStringLiteral("id"), course.id);
    if (series) {
        json.set(QStringLiteral("suite_id"), 0);
    } else {
        json.set(QStringLiteral("suite_id"), course.suiteId);
    }
    json.set(QStringLiteral("course_name"), course.name);
    setText(json, QStringLiteral("share_picture_uuid"), course.sharePicture);
    setText(json, QStringLiteral("list_picture_uuid"), course.listPicture);
    setText(json, QStringLiteral("picture_uuid"), course.picture);
    json.set(QStringLiteral("duration"), course.duration);
    if (series) {
        json.set(QStringLiteral("video_id"), 0);
        json.set(QStringLiteral("guide_course_id"), course.guideId);
    } else {
        json.set(QStringLiteral("video_id"), course.videoId);
        // resource_url is written only for a class that has a video, so a stored url on a class
        // with videoId 0 is left out.
        if (course.videoId != 0 && course.resourceUrl) {
            json.set(QStringLiteral("resource_url"), wholeAddress(*course.resourceUrl));
        }
        // A card names the series above the class: one outside any series
        // is named as such, never left blank.
        json.set(QStringLiteral("suite_name"),
                 course.suiteName && course.suiteId != 0 ? *course.suiteName : kStandaloneClassSeriesName);
    }
    // collected and tags are user-specific, so they are added only for a signed-in user's view.
    if (forUser) {
        json.set(QStringLiteral("has_collected"), course.collected);
        json.set(QStringLiteral("tags"), tagsOf(course.tags));
    }
    return json;
}

Json CourseAnswers::courses(const std::vector<CourseStore::Course>& courses, bool forUser) const {
    Json array = Json::array();
    for (const CourseStore::Course& item : courses) {
        array.append(course(item, forUser));
    }
    return array;
}

Json CourseAnswers::dayMap(const std::vector<PlanStore::Task>& tasks,
                           const std::map<quint64, CourseStore::Course>& classes) const {
    // The tasks of one day must be adjacent in the vector, because a day's group ends at the first
    // task with a different day.
    Json map = Json::object();
    // Tasks come by day: each day is made whole, then added.
    size_t next = 0;
    while (next < tasks.size()) {
        const qint64 day = tasks[next].day;
        Json courses = Json::array();
        bool completed = true;
        // The inner loop advances `next` through the whole run of one day. `continue` still
        // increments it, so a task whose class is missing from `classes` is skipped without
        // stalling the loop.
        for (; next < tasks.size() && tasks[next].day == day; ++next) {
            const PlanStore::Task& task = tasks[next];
            const auto found = classes.find(task.classId);
            if (found == classes.end()) {
                continue;
            }
            Json item = course(found->second, false);
            item.set(QStringLiteral("task"),
                     Json::object({{QStringLiteral("id"), task.id},
                                   {QStringLiteral("assigned_by"), task.assignedBy},
                                   {QStringLiteral("assigned_to"), task.assignedTo},
                                   {QStringLiteral("task_status"),
                                    task.finished ? QStringLiteral("finished") : QStringLiteral("pending")}}));
            courses.append(std::move(item));
            // Only tasks that were rendered affect whether the day counts as completed.
            completed = completed && task.finished;
        }
        // A day whose tasks all lacked classes gets no entry. Days are keyed by their number as
        // decimal text, so day 19000 becomes "19000".
        if (!courses.isEmpty()) {
            Json dayJson = Json::object({{QStringLiteral("has_completed"), completed}});
            dayJson.set(QStringLiteral("courses"), std::move(courses));
            map.set(QString::number(day), std::move(dayJson));
        }
    }
    return map;
}

Json CourseAnswers::weekFigures(const PlanStore::WeekFigures& figures) {
    // A direct renaming of the three weekly figures into their answer keys.
    return Json::object({{QStringLiteral("consumed_minutes"), figures.minutes},
                         {QStringLiteral("accompany_times"), figures.times},
                         {QStringLiteral("pending_tasks_count"), figures.pending}});
}

Json CourseAnswers::contentItems(const std::vector<CourseStore::ContentItem>& items) const {
    Json array = Json::array();
    for (const CourseStore::ContentItem& item : items) {
        Json json = Json::object({{QStringLiteral("content_type"), item.type}});
        // Voice and video content is an address and is completed through wholeAddress. Any other
        // type's content is copied verbatim.
        if (item.type == QLatin1String("voice") || item.type == QLatin1String("video")) {
            if (item.content) {
                json.set(QStringLiteral("content"), wholeAddress(*item.content));
            }
        } else {
            setText(json, QStringLiteral("content"), item.content);
        }
        setText(json, QStringLiteral("hyperlink"), item.hyperlink);
        // Each of the three optional numbers is written only when it is set, under its Latin-1
        // key.
        for (const auto& [key, value] : {std::pair{"pic_width", item.picWidth}, std::pair{"pic_height", item.picHeight},
                                         std::pair{"duration", item.duration}}) {
            if (value) {
                json.set(QString::fromLatin1(key), *value);
            }
        }
        setText(json, QStringLiteral("resource_name"), item.resourceName);
        setText(json, QStringLiteral("cover"), item.cover);
        array.append(std::move(json));
    }
    return array;
}

Json CourseAnswers::seriesRows(const CourseStore::SeriesRows& rows) {
    Json json = Json::object();
    // guide_course appears only for a series that has a guide. sub_courses is always written,
    // possibly as an empty array.
    if (rows.guide) {
        json.set(QStringLiteral("guide_course"),
                 Json::object({{QStringLiteral("id"), rows.guide->id},
                               {QStringLiteral("guide_course_name"), rows.guide->name}}));
    }
    Json classes = Json::array();
    for (const CourseStore::SeriesRows::Row& row : rows.classes) {
        Json item = Json::object({{QStringLiteral("id"), row.id},
                                  {QStringLiteral("video_id"), row.videoId},
                                  {QStringLiteral("course_name"), row.name}});
        setText(item, QStringLiteral("course_pre"), row.coursePre);
        item.set(QStringLiteral("duration"), row.duration);
        setText(item, QStringLiteral("player_role"), row.playerRole);
        classes.append(std::move(item));
    }
    json.set(QStringLiteral("sub_courses"), std::move(classes));
    return json;
}

Json CourseAnswers::seriesDetail(const CourseStore::SeriesPage& page) const {
    Json info = course(page.course, false);
    Json brief = contentItems(page.brief);
    // The share content is the first brief item's content, taken after rendering, so a voice or
    // video item contributes its completed address. An empty brief gives a null QString.
    const QString firstParagraph = brief.size() > 0 ? brief.at(0)[QStringLiteral("content")].stringValue() : QString();
    info.set(QStringLiteral("suite_brief"), std::move(brief));
    Json detail = seriesRows(page.rows);
    detail.set(QStringLiteral("course_info"), std::move(info));
    detail.set(QStringLiteral("has_collected"), page.course.collected);
    detail.set(QStringLiteral("tags"), tagsOf(page.course.tags));
    detail.set(QStringLiteral("share_info"),
               shareInfo(serviceBase_, page.course.name, firstParagraph, page.shareUrl, page.course.sharePicture));
    return detail;
}

Json CourseAnswers::classDetail(const CourseStore::ClassPage& page,
                                const std::vector<PlanStore::FinishRecord>& records) const {
    Json info = Json::object({{QStringLiteral("id"), page.id}, {QStringLiteral("suite_id"), page.suiteId}});
    setText(info, QStringLiteral("player_role"), page.playerRole);
    info.set(QStringLiteral("course_name"), page.name);
    info.set(QStringLiteral("duration"), page.duration);
    info.set(QStringLiteral("studied_num"), page.studiedCount);
    Json avatars = Json::array();
    for (const QString& learner : page.learners) {
        avatars.append(learner);
    }
    info.set(QStringLiteral("studied_avatar"), std::move(avatars));
    info.set(QStringLiteral("video_id"), page.videoId);
    // A section missing from the page renders as an empty array rather than being left out.
    const auto section = [&](const char* name) {
        const auto found = page.sections.find(QString::fromLatin1(name));
        return contentItems(found != page.sections.end() ? found->second : std::vector<CourseStore::ContentItem>());
    };
    // A class with a video gets its cover, resource url, four tip sections and photos. A class
    // without one gets only single_detail.
    if (page.videoId != 0) {
        if (page.cover) {
            // The cover is joined under picturesBase_ with a slash rather than passed through
            // wholeAddress.
            info.set(QStringLiteral("cover"), picturesBase_ + QLatin1Char('/') + *page.cover);
        }
        if (page.resourceUrl) {
            info.set(QStringLiteral("resource_url"), wholeAddress(*page.resourceUrl));
        }
        for (const char* name : {"single_tool", "single_target", "single_key", "single_expert"}) {
            info.set(QString::fromLatin1(name), section(name));
        }
        Json photos = Json::array();
        for (const CourseStore::ClassPage::Photo& photo : page.photos) {
            Json item = Json::object({{QStringLiteral("photo_uuid"), photo.uuid}});
            setText(item, QStringLiteral("photo_desc"), photo.description);
            photos.append(std::move(item));
        }
        info.set(QStringLiteral("photo_albums"), std::move(photos));
    } else {
        info.set(QStringLiteral("single_detail"), section("single_detail"));
    }
    Json detail = Json::object({{QStringLiteral("has_collected"), page.collected}});
    detail.set(QStringLiteral("course_info"), std::move(info));
    // rank_info appears only for a class inside a series.
    if (page.suiteId != 0) {
        detail.set(QStringLiteral("rank_info"), Json::object({{QStringLiteral("amount"), page.classesInSeries},
                                                              {QStringLiteral("rank"), page.rank}}));
    }
    // The share content is the series name when there is one, or else the class's own name.
    detail.set(QStringLiteral("share_info"), shareInfo(serviceBase_, page.name, page.seriesName.value_or(page.name),
                                                       page.shareUrl, page.sharePicture));
    Json history = Json::array();
    // Each finish record becomes one history entry, in the order the records were given.
    for (const PlanStore::FinishRecord& record : records) {
        history.append(Json::object({{QStringLiteral("id"), record.taskId},
                                     {QStringLiteral("schedule_date"), record.day},
                                     {QStringLiteral("consumed_minutes"), record.minutes},
                                     {QStringLiteral("assigned_to"), record.userId}}));
    }
    detail.set(QStringLiteral("task_history"), std::move(history));
    return detail;
}

Json CourseAnswers::guideDetail(const CourseStore::GuidePage& page) const {
    Json info = Json::object({{QStringLiteral("id"), page.id}, {QStringLiteral("guide_course_name"), page.name}});
    info.set(QStringLiteral("guide_course_detail"), contentItems(page.body));
    Json detail = Json::object();
    detail.set(QStringLiteral("course_info"), std::move(info));
    // A guide's share content is its series name, passed directly as the content.
    detail.set(QStringLiteral("share_info"),
               shareInfo(serviceBase_, page.name, page.seriesName, page.shareUrl, page.sharePicture));
    return detail;
}
