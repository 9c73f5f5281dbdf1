/*
 * Keeps the signed-in user's record, a JSON object from the service, in memory, in a file in the
 * app's data folder and as observable properties. Each change builds a new record and writes it,
 * moving the four token keys to the system keyring when that works, then applies it; applyValues
 * sets every property inside one batch. A generation counter is bumped by reset on sign-out, so a
 * call that passes the generation it started in is refused once the user has changed. The request
 * methods ask the service first and, on a zero code, merge their local copy of the change into the
 * record.
 */
#include "frame/KYUserInfo.h"

#include "frame/KYCommonData.h"
#include "frame/KYHttpClient.h"
#include "frame/NSDateKYAdditions.h"
#include "frame/NSURLKYAdditions.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Files.h"
#include "platform/security/SecretStore.h"

#include <QFileInfo>
#include <QtDebug>

#include <cmath>

namespace {

const QString kTokenTypeKey = QStringLiteral("token_type");
const QString kAccessTokenKey = QStringLiteral("access_token");
const QString kRefreshTokenKey = QStringLiteral("refresh_token");
const QString kExpiresInKey = QStringLiteral("expires_in");
const QString kCoupleInfoKey = QStringLiteral("couple_info");
const QString kBabyBirthdayKey = QStringLiteral("baby_birthday");

// The file wraps the record so that a record whose tokens live in the keyring
// is told apart from a signed-out one: only the marker sends us to the keyring.
const QString kFileRecordKey = QStringLiteral("record");
const QString kFileTokensInKeyringKey = QStringLiteral("tokens_in_keyring");
// The keyring entry holds the token keys as one JSON object text.
const QString kKeyringEntry = QStringLiteral("UserInfo.tokens");

constexpr int kAvatarSizeCode = 1;
constexpr int kMonthsPerYear = 12;

const QStringList& tokenKeys() {
    // These keys move between the record and the keyring; every other key stays in the file.
    static const QStringList keys{kTokenTypeKey, kAccessTokenKey, kRefreshTokenKey, kExpiresInKey};
    return keys;
}

// Text rule: a text as it is; anything else is the empty text.
QString safeString(const platform::Json& value) {
    return value.isString() ? value.stringValue() : QString();
}

// Integer rule: a number or a numeric text; anything else is 0. Ids and
// times never exceed 63 bits, so a signed read wraps nothing real.
quint64 safeInteger(const platform::Json& value) {
    if (value.isInteger()) {
        return value.type() == platform::Json::Type::UInt ? value.uint64Value()
                                                           : static_cast<quint64>(value.intValue());
    }
    if (value.isDouble()) {
        // A fraction is truncated toward zero, so 12.9 gives 12.
        return static_cast<quint64>(static_cast<qint64>(value.doubleValue()));
    }
    if (value.isString()) {
        const QString text = value.stringValue().trimmed();
        bool ok = false;
        // Text is tried as an integer first, then as a floating number: " 42 " gives 42 and "3.5"
        // gives 3. Infinite or unparsable text gives 0.
        const qint64 integer = text.toLongLong(&ok);
        if (ok) {
            return static_cast<quint64>(integer);
        }
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number)) {
            return static_cast<quint64>(static_cast<qint64>(number));
        }
    }
    return 0;
}

// Truth of a flag the service sends as a boolean, a number or a text
// ("1", "true", "YES"); null, missing and anything else are false.
bool safeBool(const platform::Json& value) {
    if (value.isBool()) {
        return value.boolValue();
    }
    if (value.isNumber()) {
        return value.doubleValue() != 0;
    }
    if (value.isString()) {
        QString text = value.stringValue().trimmed();
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
            text.remove(0, 1);
        }
        // After trimming, one sign and any leading zeros are dropped. "-0012" leaves "12" and is
        // true, "000" leaves nothing and is false, and "no" is false.
        while (text.startsWith(QLatin1Char('0'))) {
            text.remove(0, 1);
        }
        if (text.isEmpty()) {
            return false;
        }
        const QChar first = text.front();
        return first == QLatin1Char('Y') || first == QLatin1Char('y') || first == QLatin1Char('T')
            || first == QLatin1Char('t') || (first >= QLatin1Char('1') && first <= QLatin1Char('9'));
    }
    return false;
}

QUrl avatarURL(const platform::Json& fileID) {
    // A file id that is not text becomes the empty text before the address is built.
    return NSURLKYAdditions::userAvatarWithUUID(platform::Json(safeString(fileID)), kAvatarSizeCode);
}

} // namespace

struct KYUserInfo::Values {
    bool isLogin = false;
    bool isSetProfile = false;
    QString tokenType;
    QString accessToken;
    QString refreshToken;
    quint64 accessTokenExpiration = 0;
    quint64 userID = 0;
    QUrl userAvatar;
    QString userName;
    QString mobilePhone;
    KYGender gender = KYGenderUnknown;
    quint64 spouseUserID = 0;
    QUrl spouseUserAvatar;
    QString spouseUserName;
    QString spouseMobilePhone;
    KYGender spouseGender = KYGenderUnknown;
    KYBabyStatus babyStatus = KYBabyStatusHasChildren;
    KYGender babyGender = KYGenderUnknown;
    quint64 babyBirth = 0;
};

KYUserInfo& KYUserInfo::sharedUserInfo() {
    // Made on the first call and never deleted, so it is not destroyed with the other statics at
    // exit.
    static KYUserInfo* shared = [] {
        const QString folder = platform::AppDirs::dataDir();
        const auto path = platform::files::childPath(folder, kCacheFileName);
        // When childPath gives no path, the name is joined to the folder by hand.
        return new KYUserInfo(path ? *path : folder + QLatin1Char('/') + kCacheFileName,
                              platform::SecretStore::system(platform::AppDirs::appFolder()));
    }();
    return *shared;
}

KYUserInfo::KYUserInfo(QString cacheFilePath, std::shared_ptr<platform::SecretStore> secrets)
    : cacheFilePath_(std::move(cacheFilePath)), secrets_(std::move(secrets)) {
    // The empty record's avatars and baby text, so a first start with no file
    // announces nothing.
    const Values empty = valuesFor(platform::Json::object());
    userAvatar_.set(empty.userAvatar);
    spouseUserAvatar_.set(empty.spouseUserAvatar);
    babyInfo_.set(babyInfoWithStatus(empty.babyStatus, empty.babyGender, empty.babyBirth));
    // loadFromDisk leaves record_ an empty object on any failure, so applyRecord then gives the
    // signed-out state.
    loadFromDisk();
    applyRecord(record_);
}

KYUserInfo::~KYUserInfo() = default;

// MARK: - Conversions

KYGender KYUserInfo::genderWithString(const QString& word) {
    // Only the exact lower-case words match; any other text, empty included, is unknown.
    if (word == QLatin1String("male")) {
        return KYGenderMale;
    }
    if (word == QLatin1String("female")) {
        return KYGenderFemale;
    }
    return KYGenderUnknown;
}

QString KYUserInfo::stringWithGender(qint64 gender) {
    // Takes any integer; a value outside the two genders writes "unknown".
    switch (gender) {
    case KYGenderMale:
        return QStringLiteral("male");
    case KYGenderFemale:
        return QStringLiteral("female");
    default:
        return QStringLiteral("unknown");
    }
}

KYBabyStatus KYUserInfo::babyStatusWithString(const QString& word) {
    if (word == QLatin1String("preparing")) {
        return KYBabyStatusPreparing;
    }
    if (word == QLatin1String("expectant")) {
        return KYBabyStatusExpectant;
    }
    // Any other word, empty included, counts as having children, the same as the Values default.
    return KYBabyStatusHasChildren;
}

QString KYUserInfo::stringWithBabyStatus(qint64 status) {
    switch (status) {
    case KYBabyStatusPreparing:
        return QStringLiteral("preparing");
    case KYBabyStatusExpectant:
        return QStringLiteral("expectant");
    default:
        return QStringLiteral("has_children");
    }
}

QString KYUserInfo::babyInfoWithStatus(qint64 status, qint64 gender, quint64 birth) {
    // birth is seconds since 1970; for an expectant status it is the due date, shown as
    // yyyy-MM-dd.
    const auto birthDate = platform::Date::fromTimeIntervalSince1970(static_cast<double>(birth));
    switch (status) {
    case KYBabyStatusPreparing:
        return QStringLiteral("备孕");
    case KYBabyStatusExpectant:
        return QStringLiteral("预产期%1").arg(NSDateKYAdditions::dateFormat(birthDate, QStringLiteral("yyyy-MM-dd")));
    case KYBabyStatusHasChildren: {
        // No birthday yet: an age counted from 1970 would be nonsense.
        if (birth == 0) {
            return QString();
        }
        // Now is the service's time, so a wrong device clock does not shift the age.
        const auto now = platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp());
        const int totalMonths = platform::Calendar().monthsBetween(birthDate, now);
        const int years = totalMonths / kMonthsPerYear;
        int months = totalMonths % kMonthsPerYear;
        // A baby under one month shows one month. 0 months gives 0 years and 1 month, 14 gives 1
        // year and 2 months, and 12 gives 1 year with no month part.
        if (years == 0 && months == 0) {
            months = 1;
        }
        // The text is the gender word (any gender but male takes the female word), then the years
        // part only when years > 0, then the months part only when months > 0.
        return QStringLiteral("%1宝，%2%3")
            .arg(gender == KYGenderMale ? QStringLiteral("男") : QStringLiteral("女"),
                 years > 0 ? QStringLiteral("%1岁").arg(years) : QString(),
                 months > 0 ? QStringLiteral("%1个月").arg(months) : QString());
    }
    default:
        return QString();
    }
}

// MARK: - Applying a record

KYUserInfo::Values KYUserInfo::valuesFor(const platform::Json& record) const {
    Values values;
    values.tokenType = safeString(record[kTokenTypeKey]);
    values.accessToken = safeString(record[kAccessTokenKey]);
    values.refreshToken = safeString(record[kRefreshTokenKey]);
    // Being signed in needs both tokens to be non-empty; the token type and expiry do not count.
    values.isLogin = !values.accessToken.isEmpty() && !values.refreshToken.isEmpty();
    // filled_up_profile goes through safeBool, so 1, "1" and true all mark the profile as filled
    // in.
    values.isSetProfile = safeBool(record[QStringLiteral("filled_up_profile")]);
    values.accessTokenExpiration = safeInteger(record[kExpiresInKey]);
    values.userID = safeInteger(record[QStringLiteral("id")]);
    values.userAvatar = avatarURL(record[QStringLiteral("avatar")]);
    values.userName = safeString(record[QStringLiteral("name")]);
    values.mobilePhone = safeString(record[QStringLiteral("mobile_phone")]);
    values.gender = genderWithString(safeString(record[QStringLiteral("gender")]));

    platform::Json spouse = record[kCoupleInfoKey];
    // A missing or non-object couple_info reads as an empty spouse, so each spouse field takes its
    // empty value.
    if (!spouse.isObject()) {
        spouse = platform::Json::object();
    }
    values.spouseUserID = safeInteger(spouse[QStringLiteral("id")]);
    values.spouseUserAvatar = avatarURL(spouse[QStringLiteral("avatar")]);
    values.spouseUserName = safeString(spouse[QStringLiteral("name")]);
    values.spouseMobilePhone = safeString(spouse[QStringLiteral("mobile_phone")]);
    values.spouseGender = genderWithString(safeString(spouse[QStringLiteral("gender")]));

    values.babyStatus = babyStatusWithString(safeString(record[QStringLiteral("baby_status")]));
    values.babyGender = genderWithString(safeString(record[QStringLiteral("baby_gender")]));
    values.babyBirth = safeInteger(record[kBabyBirthdayKey]);
    return values;
}

void KYUserInfo::applyRecord(const platform::Json& record) {
    applyValues(valuesFor(record));
}

void KYUserInfo::applyValues(const Values& values) {
    // The baby text depends on the clock, so it is rebuilt only when one of
    // its inputs changed, never merely because time passed.
    const bool babyChanged = values.babyStatus != babyStatus() || values.babyGender != babyGender()
        || values.babyBirth != babyBirth();

    // Every value is set before the first did-change: an observer reading
    // another property sees the new state.
    platform::PropertyBatch::Scope scope(batch_);
    isLogin_.set(values.isLogin);
    isSetProfile_.set(values.isSetProfile);
    tokenType_.set(values.tokenType);
    accessToken_.set(values.accessToken);
    refreshToken_.set(values.refreshToken);
    accessTokenExpiration_.set(values.accessTokenExpiration);
    userID_.set(values.userID);
    userAvatar_.set(values.userAvatar);
    userName_.set(values.userName);
    mobilePhone_.set(values.mobilePhone);
    gender_.set(values.gender);
    spouseUserID_.set(values.spouseUserID);
    spouseUserAvatar_.set(values.spouseUserAvatar);
    spouseUserName_.set(values.spouseUserName);
    spouseMobilePhone_.set(values.spouseMobilePhone);
    spouseGender_.set(values.spouseGender);
    babyStatus_.set(values.babyStatus);
    babyGender_.set(values.babyGender);
    babyBirth_.set(values.babyBirth);
    if (babyChanged) {
        babyInfo_.set(babyInfoWithStatus(values.babyStatus, values.babyGender, values.babyBirth));
    }
}

// No generation given means the call is not tied to a sign-in and is never stale; a given one goes
// stale once reset has bumped the counter.
bool KYUserInfo::isStale(std::optional<quint64> startedIn) const {
    return startedIn && *startedIn != generation_;
}

// MARK: - Changing the record

bool KYUserInfo::saveUserInfo(const platform::Json& record, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    // Anything but an object is saved as an empty record, which signs out.
    record_ = record.isObject() ? record : platform::Json::object();
    // The record is written before it is applied, so an observer woken by applyRecord finds the
    // file already holding the new record; a failed write is only logged.
    writeToDisk();
    applyRecord(record_);
    return true;
}

bool KYUserInfo::updateUserInfoWithDict(const platform::Json& partial, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    platform::Json merged = record_;
    if (partial.isObject()) {
        for (const auto& [key, value] : partial.members()) {
            // Each top-level key of partial replaces the record's whole value, so a partial
            // couple_info replaces the stored one rather than merging into it.
            merged.set(key, value);
        }
    }
    // Called without startedIn, since the staleness check has already passed on this call.
    return saveUserInfo(merged);
}

bool KYUserInfo::removeUserInfoWithKey(const QString& key, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    platform::Json remaining = record_;
    remaining.remove(key);
    return saveUserInfo(remaining);
}

bool KYUserInfo::removeSpouseInfo(std::optional<quint64> startedIn) {
    return removeUserInfoWithKey(kCoupleInfoKey, startedIn);
}

bool KYUserInfo::updateUserInfoSuccessWithGender(KYGender gender, std::optional<quint64> startedIn) {
    // Marks the profile as filled in with 1, which safeBool reads as true, in the same write as
    // the gender.
    return updateUserInfoWithDict(platform::Json::object({{QStringLiteral("gender"), stringWithGender(gender)},
                                                          {QStringLiteral("filled_up_profile"), 1}}),
                                  startedIn);
}

bool KYUserInfo::saveTokenInfo(const platform::Json& tokenDict, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    // Sets only the four token properties, in one batch; record_, the file, the keyring and
    // isLogin stay as they were.
    platform::PropertyBatch::Scope scope(batch_);
    tokenType_.set(safeString(tokenDict[kTokenTypeKey]));
    accessToken_.set(safeString(tokenDict[kAccessTokenKey]));
    refreshToken_.set(safeString(tokenDict[kRefreshTokenKey]));
    accessTokenExpiration_.set(safeInteger(tokenDict[kExpiresInKey]));
    return true;
}

void KYUserInfo::reset() {
    // Bumped first, so any answer already in flight for the old user is refused by isStale.
    ++generation_;
    if (!platform::files::remove(cacheFilePath_)) {
        // The old record must not come back at the next start.
        const platform::Json emptyFile = platform::Json::object({{kFileRecordKey, platform::Json::object()}});
        if (!platform::files::writeAtomically(cacheFilePath_, emptyFile.dump())) {
            qWarning("KYUserInfo: the signed-out record could not be cleared on disk");
        }
    }
    // The keyring entry is removed only when tokens were mirrored there this run or the file said
    // they were there. The removal's outcome is ignored.
    if (secrets_ && (mirroredTokens_ || keyringMayHoldTokens_)) {
        (void)secrets_->remove(kKeyringEntry);
    }
    mirroredTokens_.reset();
    keyringMayHoldTokens_ = false;
    record_ = platform::Json::object();
    // Applying the empty record signs out and announces each property that changes.
    applyRecord(record_);
}

std::optional<std::pair<QString, QString>> KYUserInfo::authorization() const {
    // Needs both the type and the access token; the refresh token and expiry are not checked.
    if (tokenType().isEmpty() || accessToken().isEmpty()) {
        return std::nullopt;
    }
    return std::make_pair(tokenType(), accessToken());
}

// MARK: - Disk and keyring

void KYUserInfo::loadFromDisk() {
    // Emptied first, so every early return leaves a signed-out record.
    record_ = platform::Json::object();
    if (!platform::files::exists(cacheFilePath_)) {
        return;
    }
    const auto data = platform::files::read(cacheFilePath_);
    if (!data) {
        qWarning("KYUserInfo: the record file could not be read");
        return;
    }
    const auto file = platform::Json::parse(*data);
    // A file that is not JSON, or whose record is not an object, counts as unreadable.
    if (!file || !file->value(kFileRecordKey).isObject()) {
        qWarning("KYUserInfo: the record file is not readable; starting signed out");
        return;
    }
    platform::Json record = file->value(kFileRecordKey);
    // With the marker set but no secret store, the record is used without its tokens and so reads
    // as signed out.
    if (file->value(kFileTokensInKeyringKey).boolValue() && secrets_) {
        // Set before reading, so even after a failed read, writeToDisk and reset can clear the
        // entry later.
        keyringMayHoldTokens_ = true;
        const auto secret = secrets_->read(kKeyringEntry);
        const auto tokens = secret.status == platform::SecretStore::Status::Ok
            ? platform::Json::parse(secret.secret)
            : platform::Result<platform::Json>(platform::Json());
        if (tokens && tokens->isObject()) {
            for (const QString& key : tokenKeys()) {
                // Only the four token keys are copied back, and only those the entry holds.
                if (tokens->contains(key)) {
                    record.set(key, tokens->value(key));
                }
            }
            // The mirror lets writeToDisk skip the keyring when the tokens have not changed.
            mirroredTokens_ = *tokens;
        } else {
            // Without its tokens the record reads as signed out; the profile
            // part stays for the next sign-in to replace.
            qWarning("KYUserInfo: the keyring did not give back the tokens");
        }
    }
    record_ = record;
}

void KYUserInfo::writeToDisk() {
    platform::Json tokens = platform::Json::object();
    platform::Json withoutTokens = record_;
    // Splits the record: token keys go to tokens, and the rest stays in withoutTokens.
    for (const QString& key : tokenKeys()) {
        if (record_.contains(key)) {
            tokens.set(key, record_[key]);
            withoutTokens.remove(key);
        }
    }

    bool tokensInKeyring = false;
    if (secrets_ && !tokens.isEmpty()) {
        // If the tokens match those last read or written, the keyring is not touched and the file
        // still leaves them out.
        if (mirroredTokens_ && *mirroredTokens_ == tokens) {
            tokensInKeyring = true;
        } else if (secrets_->write(kKeyringEntry, tokens.dump()) == platform::SecretStore::Status::Ok) {
            mirroredTokens_ = tokens;
            keyringMayHoldTokens_ = true;
            tokensInKeyring = true;
        } else {
            // After a failed keyring write, the tokens stay in the file itself, with no marker.
            mirroredTokens_.reset();
        }
    } else if (secrets_ && (mirroredTokens_ || keyringMayHoldTokens_)) {
        // The record no longer has tokens: leave none behind in the keyring.
        (void)secrets_->remove(kKeyringEntry);
        mirroredTokens_.reset();
        keyringMayHoldTokens_ = false;
    }

    platform::Json file = platform::Json::object();
    // The marker is written only when the tokens are in the keyring; loadFromDisk reads it to
    // decide whether to ask there.
    file.set(kFileRecordKey, tokensInKeyring ? withoutTokens : record_);
    if (tokensInKeyring) {
        file.set(kFileTokensInKeyringKey, true);
    }
    // The write's outcome does not change the record in memory.
    const auto folder = platform::files::ensurePrivateFolder(QFileInfo(cacheFilePath_).absolutePath());
    // When the folder could not be made private, its error goes to the same log as a failed write.
    const auto written = folder ? platform::files::writeAtomically(cacheFilePath_, file.dump())
                                : platform::Result<void>(folder.error());
    if (!written) {
        qWarning("KYUserInfo: the record file could not be written (%s)", qPrintable(written.error().message));
    }
}

// MARK: - Requests

void KYUserInfo::refreshUserInfo(std::function<void(const platform::Json&)> success, Failure failure) {
    // Holds the generation at the time of asking, so the answer can be checked against it.
    const quint64 startedIn = generation_;
    KYHttpClient::sharedClient().get(
        NSURLKYAdditions::apiURLWithPath(QStringLiteral("/api/account/user_info")), platform::Json::object(),
        platform::guarded(lifetime_.owner(),
                          [this, startedIn, success, failure](int code, const QString& msg, const platform::Json& data) {
                              // A non-zero code gives failure the service's message.
                              if (code != 0) {
                                  if (failure) {
                                      failure(msg);
                                  }
                                  return;
                              }
                              const platform::Json userInfo = data[QStringLiteral("user_info")];
                              if (isStale(startedIn)) {
                                  // Asked for the user who has signed out since.
                                  if (failure) {
                                      failure(std::nullopt);
                                  }
                                  return;
                              }
                              // A user_info that is not an object is not merged, yet success still
                              // receives it.
                              if (userInfo.isObject()) {
                                  updateUserInfoWithDict(userInfo, startedIn);
                              }
                              if (success) {
                                  success(userInfo);
                              }
                          }),
        platform::guarded(lifetime_.owner(), [failure](const platform::Error&) {
            // A transport error reaches failure with no message.
            if (failure) {
                failure(std::nullopt);
            }
        }));
}

void KYUserInfo::postUpdate(const QString& path, const platform::Json& parameters, const platform::Json& localCopy,
                            std::function<void()> success, Failure failure) {
    // Holds the generation at the time of asking, so the local merge can be refused after a
    // sign-out.
    const quint64 startedIn = generation_;
    KYHttpClient::sharedClient().post(
        NSURLKYAdditions::apiURLWithPath(path), parameters,
        platform::guarded(lifetime_.owner(),
                          [this, startedIn, localCopy, success, failure](int code, const QString& msg,
                                                                         const platform::Json&) {
                              if (code != 0) {
                                  // success and failure are called without a check here, so
                                  // postUpdate's callers must pass both.
                                  failure(msg);
                                  return;
                              }
                              // The service took the change, but a sign-out since then refused the
                              // local merge; failure gets no message.
                              if (!updateUserInfoWithDict(localCopy, startedIn)) {
                                  failure(std::nullopt);
                                  return;
                              }
                              success();
                          }),
        platform::guarded(lifetime_.owner(), [failure](const platform::Error&) { failure(std::nullopt); }));
}

void KYUserInfo::updateUserName(const QString& name, std::function<void()> success, Failure failure) {
    const auto change = platform::Json::object({{QStringLiteral("name"), name}});
    // The same object is sent and merged locally, so the record matches what the service was told.
    postUpdate(QStringLiteral("/api/account/update_profile"), change, change, std::move(success), std::move(failure));
}

void KYUserInfo::updateUserAvatar(const QString& fileID, std::function<void()> success, Failure failure) {
    const auto change = platform::Json::object({{QStringLiteral("avatar"), fileID}});
    postUpdate(QStringLiteral("/api/account/update_profile"), change, change, std::move(success), std::move(failure));
}

void KYUserInfo::updateBabyInfoWithStatus(KYBabyStatus status, KYGender gender, platform::Date birth,
                                          std::function<void()> success, Failure failure) {
    platform::Json parameters = platform::Json::object({{QStringLiteral("baby_status"), stringWithBabyStatus(status)},
                                                        {QStringLiteral("baby_gender"), stringWithGender(gender)}});
    platform::Json localCopy = parameters;
    if (status == KYBabyStatusPreparing) {
        // Preparing sends no date; locally the birthday becomes the text "0", which safeInteger
        // reads as 0.
        localCopy.set(kBabyBirthdayKey, QStringLiteral("0"));
    } else {
        parameters.set(kBabyBirthdayKey, NSDateKYAdditions::dateFormat(birth, QStringLiteral("yyyy-MM-dd")));
        // The service gets the date as yyyy-MM-dd text, while the record gets the whole seconds
        // since 1970, with fractions truncated.
        localCopy.set(kBabyBirthdayKey, static_cast<qint64>(std::trunc(birth.timeIntervalSince1970())));
    }
    postUpdate(QStringLiteral("/api/account/update_baby_profile"), parameters, localCopy, std::move(success),
               std::move(failure));
}
