/*
 * Keeps the signed-in user's record and turns it into twenty observable properties. Each name is
 * bound to its property by a typed slot, so by-name values can be read, compared and applied. A
 * record goes through recordValues; preprocessUserInfoDict keeps only the values that differ;
 * updateLockPropertyWithDictionary announces them inside one will/did bracket. Every change to the
 * record checks the generation, replaces the record, writes it through the keyring and the file,
 * and only then applies it. The file keeps the tokens until the keyring answers that it holds
 * exactly them.
 */
#include "kit/KYUserInfo.h"

#include "kit/KYCommonData.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Numbers.h"
#include "platform/security/SecretStore.h"

#include <QtDebug>

#include <cmath>

namespace {

// Keys of the service record. The four token keys are read both from a full record and from a
// token dictionary.
const QString kTokenTypeKey = QStringLiteral("token_type");
const QString kAccessTokenKey = QStringLiteral("access_token");
const QString kRefreshTokenKey = QStringLiteral("refresh_token");
const QString kExpiresInKey = QStringLiteral("expires_in");
const QString kCoupleInfoKey = QStringLiteral("couple_info");
const QString kBabyBirthdayKey = QStringLiteral("baby_birthday");

constexpr int kAvatarSizeCode = 1;
constexpr int kMonthsPerYear = 12;

// Text rule: a text as it is; anything else is the empty text.
QString safeString(const platform::Json& value) {
    // Numbers, booleans, null and missing all read as the empty text, so a name sent as a number
    // reads as empty.
    return value.isString() ? value.stringValue() : QString();
}

// Integer rule: a number or a numeric text; anything else is 0. Ids and
// times never exceed 63 bits, so a signed read wraps nothing real.
quint64 safeInteger(const platform::Json& value) {
    // A value typed UInt is read unsigned, so large ids keep their value; every other integer goes
    // through the signed read.
    if (value.isInteger()) {
        return value.type() == platform::Json::Type::UInt ? value.uint64Value()
                                                          : static_cast<quint64>(value.intValue());
    }
    if (value.isDouble()) {
        // Clamping to the qint64 range first means an out-of-range number cannot overflow the
        // conversion.
        return static_cast<quint64>(platform::clampedInteger<qint64>(value.doubleValue()));
    }
    if (value.isString()) {
        // Text is trimmed, so " 42 " reads as 42. The integer parse runs first so long ids keep
        // every digit; only when it fails is the text read as a double, so "1.5e3" gives 1500.
        const QString text = value.stringValue().trimmed();
        bool ok = false;
        const qint64 integer = text.toLongLong(&ok);
        if (ok) {
            return static_cast<quint64>(integer);
        }
        const double number = text.toDouble(&ok);
        // A text that parses to infinity or NaN falls through to 0.
        if (ok && std::isfinite(number)) {
            return static_cast<quint64>(platform::clampedInteger<qint64>(number));
        }
    }
    // Anything not read above, unparsable text included, is 0.
    return 0;
}

// Truth of a flag the service sends as a boolean, a number or a text
// ("1", "true", "YES"); null, missing and anything else are false.
bool safeBool(const platform::Json& value) {
    if (value.isBool()) {
        return value.boolValue();
    }
    if (value.isNumber()) {
        // Any non-zero number is true, 0.5 included.
        return value.doubleValue() != 0;
    }
    if (value.isString()) {
        // One sign and then all leading zeros are dropped before the first character decides. "0",
        // "-0" and "000" become empty and read false; "-2" and "007" read true. "true" and "YES"
        // are true by their first letter; "false" and "no" are false.
        QString text = value.stringValue().trimmed();
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
            text.remove(0, 1);
        }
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
    // The id is read by the text rule, so a missing or non-text id is passed on as the empty text.
    return NSURLKYAdditions::userAvatarWithUUID(platform::Json(safeString(fileID)), kAvatarSizeCode);
}

} // namespace

// MARK: - Properties by name

namespace {

// The twenty observable names, in declaration order.
const QString kIsLogin = QStringLiteral("isLogin");
const QString kIsSetProfile = QStringLiteral("isSetProfile");
const QString kTokenType = QStringLiteral("tokenType");
const QString kAccessToken = QStringLiteral("accessToken");
const QString kRefreshToken = QStringLiteral("refreshToken");
const QString kAccessTokenExpiration = QStringLiteral("accessTokenExpiration");
const QString kUserID = QStringLiteral("userID");
const QString kUserAvatar = QStringLiteral("userAvatar");
const QString kUserName = QStringLiteral("userName");
const QString kMobilePhone = QStringLiteral("mobilePhone");
const QString kGender = QStringLiteral("gender");
const QString kSpouseUserID = QStringLiteral("spouseUserID");
const QString kSpouseUserAvatar = QStringLiteral("spouseUserAvatar");
const QString kSpouseUserName = QStringLiteral("spouseUserName");
const QString kSpouseMobilePhone = QStringLiteral("spouseMobilePhone");
const QString kSpouseGender = QStringLiteral("spouseGender");
const QString kBabyStatus = QStringLiteral("babyStatus");
const QString kBabyGender = QStringLiteral("babyGender");
const QString kBabyBirth = QStringLiteral("babyBirth");
const QString kBabyInfo = QStringLiteral("babyInfo");

const QStringList& observableNames() {
    // Built once, on the first call. Its order matches the addSlot calls in the constructor, and
    // being in this list is what turns off automatic announcing.
    static const QStringList names{
        kIsLogin,          kIsSetProfile,   kTokenType,         kAccessToken,  kRefreshToken, kAccessTokenExpiration,
        kUserID,           kUserAvatar,     kUserName,          kMobilePhone,  kGender,       kSpouseUserID,
        kSpouseUserAvatar, kSpouseUserName, kSpouseMobilePhone, kSpouseGender, kBabyStatus,   kBabyGender,
        kBabyBirth,        kBabyInfo};
    return names;
}

// How a property's value reads from and writes to its by-name form, and
// when two values count as the same.
template <class T>
struct Form;

template <>
struct Form<bool> {
    // The flag rule applies, so a by-name value of "YES" or 1 sets true.
    static bool read(const platform::Json& value) { return safeBool(value); }
    static platform::Json write(bool value) { return platform::Json(value); }
    static bool same(bool a, bool b) { return a == b; }
};

template <>
struct Form<QString> {
    static QString read(const platform::Json& value) { return safeString(value); }
    static platform::Json write(const QString& value) { return platform::Json(value); }
    static bool same(const QString& a, const QString& b) { return a == b; }
};

template <>
struct Form<quint64> {
    // The integer rule applies, so a numeric text such as "123" sets 123.
    static quint64 read(const platform::Json& value) { return safeInteger(value); }
    static platform::Json write(quint64 value) { return platform::Json(value); }
    static bool same(quint64 a, quint64 b) { return a == b; }
};

// Addresses are compared by their text.
template <>
struct Form<QUrl> {
    // An empty or non-text value gives an empty address.
    static QUrl read(const platform::Json& value) { return QUrl(safeString(value)); }
    static platform::Json write(const QUrl& value) { return platform::Json(value.toString()); }
    static bool same(const QUrl& a, const QUrl& b) { return a.toString() == b.toString(); }
};

// Gender and status codes: any code survives, as the enums promise.
template <class Code>
struct CodeForm {
    static Code read(const platform::Json& value) { return static_cast<Code>(value.intValue()); }
    // Codes are written as qint64 numbers, the form babyInfoWithStatus later reads back with
    // intValue.
    static platform::Json write(Code value) { return platform::Json(static_cast<qint64>(value)); }
    static bool same(Code a, Code b) { return a == b; }
};
template <>
struct Form<KYGender> : CodeForm<KYGender> {};
template <>
struct Form<KYBabyStatus> : CodeForm<KYBabyStatus> {};

// The twenty values a record maps to, by name, all but "babyInfo", which
// follows from three of them.
platform::Json recordValues(const platform::Json& record) {
    using platform::Json;
    // isLogin below needs both tokens to be non-empty, so a record with only an access token reads
    // as signed out.
    const QString accessToken = safeString(record[kAccessTokenKey]);
    const QString refreshToken = safeString(record[kRefreshTokenKey]);
    // A missing or non-object "couple_info" becomes an empty object. Every spouse id, text and
    // gender then takes its empty value: id 0, empty texts, unknown gender.
    Json spouse = record[kCoupleInfoKey];
    if (!spouse.isObject()) {
        spouse = Json::object();
    }
    Json values = Json::object();
    values.set(kIsLogin, Form<bool>::write(!accessToken.isEmpty() && !refreshToken.isEmpty()));
    values.set(kIsSetProfile, Form<bool>::write(safeBool(record[QStringLiteral("filled_up_profile")])));
    values.set(kTokenType, Form<QString>::write(safeString(record[kTokenTypeKey])));
    values.set(kAccessToken, Form<QString>::write(accessToken));
    values.set(kRefreshToken, Form<QString>::write(refreshToken));
    values.set(kAccessTokenExpiration, Form<quint64>::write(safeInteger(record[kExpiresInKey])));
    values.set(kUserID, Form<quint64>::write(safeInteger(record[QStringLiteral("id")])));
    values.set(kUserAvatar, Form<QUrl>::write(avatarURL(record[QStringLiteral("avatar")])));
    values.set(kUserName, Form<QString>::write(safeString(record[QStringLiteral("name")])));
    values.set(kMobilePhone, Form<QString>::write(safeString(record[QStringLiteral("mobile_phone")])));
    values.set(kGender,
               Form<KYGender>::write(KYUserInfo::genderWithString(safeString(record[QStringLiteral("gender")]))));
    values.set(kSpouseUserID, Form<quint64>::write(safeInteger(spouse[QStringLiteral("id")])));
    values.set(kSpouseUserAvatar, Form<QUrl>::write(avatarURL(spouse[QStringLiteral("avatar")])));
    values.set(kSpouseUserName, Form<QString>::write(safeString(spouse[QStringLiteral("name")])));
    values.set(kSpouseMobilePhone, Form<QString>::write(safeString(spouse[QStringLiteral("mobile_phone")])));
    values.set(kSpouseGender,
               Form<KYGender>::write(KYUserInfo::genderWithString(safeString(spouse[QStringLiteral("gender")]))));
    // An absent or unrecognised "baby_status" maps to has-children, which is also the property's
    // starting value.
    values.set(kBabyStatus, Form<KYBabyStatus>::write(
                                KYUserInfo::babyStatusWithString(safeString(record[QStringLiteral("baby_status")]))));
    values.set(kBabyGender,
               Form<KYGender>::write(KYUserInfo::genderWithString(safeString(record[QStringLiteral("baby_gender")]))));
    values.set(kBabyBirth, Form<quint64>::write(safeInteger(record[kBabyBirthdayKey])));
    return values;
}

} // namespace

// Type-erased link between one name and one property. It lets the by-name methods compare and set
// values without knowing the property's type.
class KYUserInfo::Slot {
public:
    explicit Slot(QString name) : name_(std::move(name)) {}
    virtual ~Slot() = default;
    const QString& name() const { return name_; }
    virtual void willChange() = 0;
    virtual void didChange() = 0;
    // Whether `value`, read in the property's form, differs from the current one.
    virtual bool differs(const platform::Json& value) const = 0;
    // Silently.
    virtual void set(const platform::Json& value) = 0;

private:
    QString name_;
};

template <class T>
class KYUserInfo::TypedSlot final : public KYUserInfo::Slot {
public:
    // Holds a reference to a member of the store that also owns the slot, so the property outlives
    // the slot.
    TypedSlot(const QString& name, platform::Observable<T>& property) : Slot(name), property_(property) {}
    void willChange() override { property_.willChange(); }
    void didChange() override { property_.didChange(); }
    bool differs(const platform::Json& value) const override {
        // The incoming value is first read into T by that type's rule, so "1" and 1 both compare
        // equal to a true flag.
        return !Form<T>::same(Form<T>::read(value), property_.get());
    }
    void set(const platform::Json& value) override { property_.set(Form<T>::read(value)); }

private:
    platform::Observable<T>& property_;
};

template <class T>
void KYUserInfo::addSlot(const QString& name, platform::Observable<T>& property) {
    // This is false for every registered name, so only the store's brackets announce these
    // properties.
    property.setAnnouncesAutomatically(automaticallyNotifiesObserversForKey(name));
    slots_.push_back(std::make_unique<TypedSlot<T>>(name, property));
    userInfoKeys_.append(name);
}

KYUserInfo::Slot* KYUserInfo::slotNamed(const QString& name) const {
    // Linear search over the slots in registration order. An unknown name gives null, and every
    // caller skips it.
    for (const auto& slot : slots_) {
        if (slot->name() == name) {
            return slot.get();
        }
    }
    return nullptr;
}

bool KYUserInfo::automaticallyNotifiesObserversForKey(const QString& key) {
    // Every store has the same twenty names, so the answer needs no store:
    // asking it never creates the shared one.
    return !observableNames().contains(key);
}

void KYUserInfo::lockKeys(const QStringList& keys) {
    for (const QString& key : keys) {
        // Unknown names are skipped silently, here and in unlockKeys.
        if (Slot* slot = slotNamed(key)) {
            slot->willChange();
        }
    }
}

void KYUserInfo::unlockKeys(const QStringList& keys) {
    for (const QString& key : keys) {
        if (Slot* slot = slotNamed(key)) {
            slot->didChange();
        }
    }
}

void KYUserInfo::updatePropertyWithDictionary(const platform::Json& values) {
    // Sends no will/did, so observers learn nothing from this call alone.
    for (const auto& [key, value] : values.members()) {
        if (Slot* slot = slotNamed(key)) {
            slot->set(value);
        }
    }
}

void KYUserInfo::updateLockPropertyWithDictionary(const platform::Json& values) {
    // The names are taken once, so the same set gets will-change and did-change. Names without a
    // slot are skipped by both loops.
    const QStringList keys = values.keys();
    lockKeys(keys);
    updatePropertyWithDictionary(values);
    unlockKeys(keys);
}

void KYUserInfo::updateValue(const platform::Json& value, const QString& key) {
    // Missing and null are ignored, so an absent field never clears a property. Any other value,
    // even of another type, is read by the property's rule.
    if (value.isMissing() || value.isNull()) {
        return;
    }
    Slot* slot = slotNamed(key);
    // A value equal to the current one announces nothing.
    if (!slot || !slot->differs(value)) {
        return;
    }
    slot->willChange();
    slot->set(value);
    slot->didChange();
}

platform::Json KYUserInfo::preprocessUserInfoDict(const platform::Json& record) const {
    const platform::Json values = recordValues(record);
    platform::Json changed = platform::Json::object();
    for (const auto& [name, value] : values.members()) {
        // slotNamed cannot return null here, because recordValues only produces names registered
        // in the constructor.
        if (slotNamed(name)->differs(value)) {
            changed.set(name, value);
        }
    }
    // The baby text depends on the clock, so it is rebuilt only when one of
    // its inputs changed, never merely because time passed; and it is then
    // announced even if it reads the same, as its inputs did change.
    if (changed.contains(kBabyStatus) || changed.contains(kBabyGender) || changed.contains(kBabyBirth)) {
        // The inputs come from the new record, so the text reflects all three new values even when
        // only one of them changed.
        changed.set(kBabyInfo, babyInfoWithStatus(values[kBabyStatus].intValue(), values[kBabyGender].intValue(),
                                                  safeInteger(values[kBabyBirth])));
    }
    return changed;
}

void KYUserInfo::loadAttributesFromDictionary(const platform::Json& record) {
    // A record that changes no value yields an empty dictionary and so no announcement.
    updateLockPropertyWithDictionary(preprocessUserInfoDict(record));
}

// MARK: - The store

KYUserInfo& KYUserInfo::sharedUserInfo() {
    // Built on the first call and never deleted. When childPath gives nothing, the path falls back
    // to the folder joined with '/' and the file name.
    static KYUserInfo* shared = [] {
        const QString folder = platform::AppDirs::dataDir();
        const auto path = platform::files::childPath(folder, kCacheFileName);
        return new KYUserInfo(path ? *path : folder + QLatin1Char('/') + kCacheFileName,
                              platform::SecretStore::system(platform::AppDirs::appFolder()));
    }();
    return *shared;
}

KYUserInfo::KYUserInfo(QString cacheFilePath, std::shared_ptr<platform::SecretStore> secrets)
    : file_(std::move(cacheFilePath)), keyring_(std::move(secrets), [this] { keyringAnswered(); }) {
    // Slots must be registered before any by-name update below, because
    // updatePropertyWithDictionary skips names it cannot find.
    addSlot(kIsLogin, isLogin_);
    addSlot(kIsSetProfile, isSetProfile_);
    addSlot(kTokenType, tokenType_);
    addSlot(kAccessToken, accessToken_);
    addSlot(kRefreshToken, refreshToken_);
    addSlot(kAccessTokenExpiration, accessTokenExpiration_);
    addSlot(kUserID, userID_);
    addSlot(kUserAvatar, userAvatar_);
    addSlot(kUserName, userName_);
    addSlot(kMobilePhone, mobilePhone_);
    addSlot(kGender, gender_);
    addSlot(kSpouseUserID, spouseUserID_);
    addSlot(kSpouseUserAvatar, spouseUserAvatar_);
    addSlot(kSpouseUserName, spouseUserName_);
    addSlot(kSpouseMobilePhone, spouseMobilePhone_);
    addSlot(kSpouseGender, spouseGender_);
    addSlot(kBabyStatus, babyStatus_);
    addSlot(kBabyGender, babyGender_);
    addSlot(kBabyBirth, babyBirth_);
    addSlot(kBabyInfo, babyInfo_);

    // The empty record's values, so a first start with no file announces
    // nothing.
    const platform::Json empty = recordValues(platform::Json::object());
    // Set silently. babyInfo_ is set directly because recordValues never produces it; for the
    // empty record (has-children, birth 0) it is the empty text.
    updatePropertyWithDictionary(empty);
    babyInfo_.set(babyInfoWithStatus(empty[kBabyStatus].intValue(), empty[kBabyGender].intValue(),
                                     safeInteger(empty[kBabyBirth])));
    // The stored record loads only after the empty values are in place, so applying it announces
    // just the fields it fills in.
    loadFromDisk();
    loadAttributesFromDictionary(record_);
}

KYUserInfo::~KYUserInfo() = default;

// MARK: - Conversions

KYGender KYUserInfo::genderWithString(const QString& word) {
    // Only the exact lowercase words match; "Male" or "" give unknown.
    if (word == QLatin1String("male")) {
        return KYGenderMale;
    }
    if (word == QLatin1String("female")) {
        return KYGenderFemale;
    }
    return KYGenderUnknown;
}

// Takes a raw qint64 code, so values read from JSON can be passed directly. Any code other than
// male and female gives "unknown".
QString KYUserInfo::stringWithGender(qint64 gender) {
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
    // Anything other than the two words, the empty text included, is has-children.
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
    // The date is built for every status but used only by expectant and has-children.
    const auto birthDate = platform::Date::fromTimeIntervalSince1970(static_cast<double>(birth));
    switch (status) {
    case KYBabyStatusPreparing:
        return QStringLiteral("备孕");
    case KYBabyStatusExpectant:
        // For expectant, the birth field holds the due date, shown as year-month-day.
        return QStringLiteral("预产期%1").arg(NSDateKYAdditions::dateFormat(birthDate, QStringLiteral("yyyy-MM-dd")));
    case KYBabyStatusHasChildren: {
        // No birthday yet: an age counted from 1970 would be nonsense.
        if (birth == 0) {
            return QString();
        }
        const auto now = platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp());
        const int totalMonths = platform::Calendar().monthsBetween(birthDate, now);
        // Whole months from birth to the server's now, split into years and months. For example,
        // 14 months gives 1 year and 2 months, and 12 months gives 1 year with no month part.
        const int years = totalMonths / kMonthsPerYear;
        int months = totalMonths % kMonthsPerYear;
        // Under one month counts as 0 months and is shown as 1 month.
        if (years == 0 && months == 0) {
            months = 1;
        }
        // Each part is empty when its count is 0, so that placeholder adds nothing.
        return QStringLiteral("%1宝，%2%3")
            .arg(gender == KYGenderMale ? QStringLiteral("男") : QStringLiteral("女"),
                 years > 0 ? QStringLiteral("%1岁").arg(years) : QString(),
                 months > 0 ? QStringLiteral("%1个月").arg(months) : QString());
    }
    // Codes outside the three statuses give the empty text.
    default:
        return QString();
    }
}

bool KYUserInfo::isStale(std::optional<quint64> startedIn) const {
    // No generation means current. A generation that differs from the current one is stale.
    return startedIn && *startedIn != generation_;
}

// MARK: - Changing the record

bool KYUserInfo::saveUserInfo(const platform::Json& record, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    // A non-object record is stored as an empty object, so later merges always start from an
    // object.
    record_ = record.isObject() ? record : platform::Json::object();
    // Written before it is applied, so when observers hear a value, it has already been handed to
    // disk.
    writeToDisk();
    loadAttributesFromDictionary(record_);
    return true;
}

bool KYUserInfo::updateUserInfoWithDict(const platform::Json& partial, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    // A shallow merge: a partial "couple_info" replaces the whole spouse object and drops its
    // other fields.
    platform::Json merged = record_;
    if (partial.isObject()) {
        for (const auto& [key, value] : partial.members()) {
            merged.set(key, value);
        }
    }
    // The generation was already checked above, so the save passes none.
    return saveUserInfo(merged);
}

bool KYUserInfo::updateProfileWithDict(const platform::Json& partial, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    platform::Json merged = record_;
    if (partial.isObject()) {
        for (const auto& [key, value] : partial.members()) {
            // Token keys are skipped, so such a record never touches the tokens of the grant.
            if (!KYUserInfoKeyring::tokenKeys().contains(key)) {
                merged.set(key, value);
            }
        }
    }
    // A merge that changes nothing returns true without writing or announcing.
    return merged == record_ || saveUserInfo(merged);
}

bool KYUserInfo::removeUserInfoWithKey(const QString& key, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    platform::Json remaining = record_;
    // A key not present leaves the record as it was, but the record is still saved and written
    // again.
    remaining.remove(key);
    return saveUserInfo(remaining);
}

bool KYUserInfo::removeSpouseInfo(std::optional<quint64> startedIn) {
    return removeUserInfoWithKey(kCoupleInfoKey, startedIn);
}

bool KYUserInfo::updateUserInfoSuccessWithGender(KYGender gender, std::optional<quint64> startedIn) {
    // A "filled_up_profile" of 1 reads true by the flag rule, so isSetProfile turns on together
    // with the gender.
    return updateUserInfoWithDict(platform::Json::object({{QStringLiteral("gender"), stringWithGender(gender)},
                                                          {QStringLiteral("filled_up_profile"), 1}}),
                                  startedIn);
}

bool KYUserInfo::saveTokenInfo(const platform::Json& tokenDict, std::optional<quint64> startedIn) {
    if (isStale(startedIn)) {
        return false;
    }
    // Set silently, and the record is left alone. When a full record with these tokens is saved
    // later, preprocessUserInfoDict finds the token properties already equal and announces none of
    // them. isLogin, which comes only from the record, changes then.
    updatePropertyWithDictionary(platform::Json::object({
        {kTokenType, Form<QString>::write(safeString(tokenDict[kTokenTypeKey]))},
        {kAccessToken, Form<QString>::write(safeString(tokenDict[kAccessTokenKey]))},
        {kRefreshToken, Form<QString>::write(safeString(tokenDict[kRefreshTokenKey]))},
        {kAccessTokenExpiration, Form<quint64>::write(safeInteger(tokenDict[kExpiresInKey]))},
    }));
    return true;
}

void KYUserInfo::reset() {
    // Only the sign-out of somebody ends what was under way for them. A
    // store where nobody is signed in (an invalid-token answer to a request
    // sent without a token, say) may be waiting for a sign-in that must
    // still land.
    if (isLogin()) {
        // Bumped before anything is cleared, so answers started for this user are already stale
        // when observers hear the empty values.
        ++generation_;
    }
    file_.remove();
    // The file no longer names the keyring, so whatever is left there is
    // never read again; it is removed all the same.
    keyring_.clear();
    record_ = platform::Json::object();
    // The cleared record is applied like any other, so only properties that held something are
    // announced.
    loadAttributesFromDictionary(record_);
}

std::optional<std::pair<QString, QString>> KYUserInfo::authorization() const {
    // Both are required; a token type without a token, or a token without a type, gives no
    // authorization.
    if (tokenType().isEmpty() || accessToken().isEmpty()) {
        return std::nullopt;
    }
    return std::make_pair(tokenType(), accessToken());
}

// MARK: - Disk and keyring
//
// The keyring answers later, and nothing waits for it. The file is written
// at once, in a form that stands on its own: with the tokens in it unless
// the keyring is known to hold exactly the record's tokens with nothing of
// ours still on its way there. When the keyring confirms, the file is
// written again without them. So at any moment the file, read with the
// keyring as it is, gives back the record last applied.

void KYUserInfo::loadFromDisk() {
    // Reset first, so a missing or unreadable file leaves the empty record.
    record_ = platform::Json::object();
    const auto contents = file_.read();
    if (!contents) {
        return;
    }
    platform::Json record = contents->record;
    // The keyring is read only when the file says its tokens were left there. The keyring's values
    // are then laid over the file's record.
    if (contents->tokensInKeyring && keyring_.exists()) {
        if (const auto tokens = keyring_.readTokens()) {
            for (const auto& [key, value] : tokens->members()) {
                record.set(key, value);
            }
        } else {
            // Without its tokens the record reads as signed out; the profile
            // part stays for the next sign-in to replace.
            qWarning("KYUserInfo: the keyring did not give back the tokens");
        }
    }
    record_ = record;
}

void KYUserInfo::writeToDisk() {
    // The keyring is handed the tokens before the file is written, so writeFile judges by the
    // keyring's state after that hand-over. A record without tokens gives an empty set.
    keyring_.keep(KYUserInfoKeyring::tokensOf(record_));
    writeFile();
}

bool KYUserInfo::tokensMayLeaveTheFile() const {
    const platform::Json tokens = KYUserInfoKeyring::tokensOf(record_);
    // A record without tokens (signed out) is always written whole. Otherwise the tokens leave the
    // file only when the keyring holds exactly these tokens.
    return !tokens.isEmpty() && keyring_.holdsExactly(tokens);
}

void KYUserInfo::writeFile() {
    const bool leaveTokens = tokensMayLeaveTheFile();
    // The flag tells the file that its tokens were left to the keyring.
    file_.write(leaveTokens ? KYUserInfoKeyring::withoutTokens(record_) : record_, leaveTokens);
}

void KYUserInfo::keyringAnswered() {
    // Rewrites only when the file still carries the tokens and the keyring now holds exactly them;
    // any other answer leaves the disk as it is.
    if (!file_.leavesTokensToKeyring() && tokensMayLeaveTheFile()) {
        writeFile();
    }
}
