#pragma once

#include "courses/KYCourseModel.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The display texts of a course's "tags" ({"display_value": text} each, in
// order; an element without a text is skipped), or nothing when "tags" is
// not a list.
std::optional<QStringList> KYCourseTagsForJSON(const platform::Json& tags);

// One entry of the plan list: a course with the user's collected flag and
// its tags.
class KYClassListModel : public KYCourseModel {
public:
    using List = std::vector<std::shared_ptr<KYClassListModel>>;
    using CollectionSuccess = std::function<void(List collection, bool hasMore)>;
    using CourseSuccess = std::function<void(List recommend, List other, bool hasMore)>;
    using Failure = KYCourseModel::Failure;

    static constexpr int kPageSize = 10;

    // KYCourseModel's keys, then "has_collected" and "tags".
    void initWithJSON(const platform::Json& json) override;

    bool collected() const { return collected_; }
    // The one field screens change, after a collect or uncollect.
    void setCollected(bool collected) { collected_ = collected; }
    // Absent when the answer had no list of tags.
    const std::optional<QStringList>& tags() const { return tags_; }

    // One entry per object of a JSON list, in order; anything but a list
    // gives none.
    static List listWithArray(const platform::Json& array);

    // Pages count from 1, ten entries a page. Exactly one callback runs,
    // once; a refusal gives its message, a transport failure none.
    // The user's collected courses ("/api/course/list", tab "collection").
    static KYHttpClient::DataTask queryCollectionWithPage(quint64 page, CollectionSuccess success, Failure failure);
    // All plans: the experts' picks, then further plans (tab "more").
    static KYHttpClient::DataTask queryCourseWithPage(quint64 page, CourseSuccess success, Failure failure);

private:
    bool collected_ = false;
    std::optional<QStringList> tags_;
};
