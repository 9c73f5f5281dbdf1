/*
 * Turns the identity answers into the form the service expects and posts it. parameters maps the
 * numeric role, stage and baby gender to the service's words. It adds the birthday and the baby
 * gender only for the stages that have them. saveInfoWithParentType sends that form and ignores
 * the answer body, so success learns only that the save went through.
 */
#include "accounts/KYIdentityModel.h"

#include "kit/NSDateKYAdditions.h"
#include "kit/NSURLKYAdditions.h"

#include <cassert>
#include <memory>
#include <utility>

using platform::Json;

namespace {

// Any stage other than Preparing or Expectant, including an unknown value, is sent as having
// children.
QString statusWord(qint64 babyType) {
    switch (babyType) {
    case KYBabyStatusPreparing:
        return QStringLiteral("preparing");
    case KYBabyStatusExpectant:
        return QStringLiteral("expectant");
    default:
        return QStringLiteral("has_children");
    }
}

// Any value other than male or female is sent as unknown.
QString babyGenderWord(qint64 gender) {
    switch (gender) {
    case KYGenderMale:
        return QStringLiteral("male");
    case KYGenderFemale:
        return QStringLiteral("female");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace

Json KYIdentityModel::parameters(qint64 parentType, qint64 babyType, qint64 babyGender,
                                 std::optional<platform::Date> babyBirth) {
    Json form = Json::object();
    // Only Female gives "female". Any other role value, including one that was never chosen, is
    // sent as "male".
    form.set(QStringLiteral("gender"),
             parentType == KYGenderFemale ? QStringLiteral("female") : QStringLiteral("male"));
    form.set(QStringLiteral("baby_status"), statusWord(babyType));
    if (babyType != KYBabyStatusPreparing) {
        // A stage with a day is only offered once a day was chosen; should
        // one come without, the service is left to refuse it rather than
        // be sent a made-up day.
        form.set(QStringLiteral("baby_birthday"),
                 babyBirth ? NSDateKYAdditions::dateFormat(*babyBirth, QStringLiteral("yyyy-MM-dd")) : QString());
    }
    // Expectant with a day sends the status and the birthday but no baby_gender; a child stage
    // sends all four fields.
    if (babyType != KYBabyStatusPreparing && babyType != KYBabyStatusExpectant) {
        form.set(QStringLiteral("baby_gender"), babyGenderWord(babyGender));
    }
    return form;
}

KYHttpClient::DataTask KYIdentityModel::saveInfoWithParentType(qint64 parentType, qint64 babyType, qint64 babyGender,
                                                               std::optional<platform::Date> babyBirth, Success success,
                                                               Failure failure) {
    // Both blocks are checked only in debug builds.
    assert(success && failure);
    return KYRequest::send(
        api::filledUpProfile, parameters(parentType, babyType, babyGender, babyBirth),
        [success = std::move(success)](const Json&) { success(); }, KYRequest::messageOnly(std::move(failure)));
}
