#pragma once

#include "kit/KYBabyStatus.h"
#include "kit/KYGender.h"
#include "kit/KYUserInfoFile.h"
#include "kit/KYUserInfoKeyring.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Observable.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class SecretStore;
} // namespace platform

// The signed-in user: tokens, own profile, the linked spouse and the baby.
// One record in the service's own form (the "user_info" object with the
// token keys "token_type", "access_token", "refresh_token" and "expires_in",
// the absolute expiry, at its top level) from which twenty observable
// properties are derived. Changes arrive only as whole or partial records;
// each applied record is first handed to the background writer as a record
// (read back from then on, on the disk for good before the writer reports
// it done, whatever kills the app afterwards), then every changed property is
// announced as about to change, then all of them are set, and only then is
// each announced as changed, once.
//
// The twenty properties announce only through the store's own will/did
// brackets (lockKeys / unlockKeys); their setters alone announce nothing.
//
// On disk: the record file (KYUserInfoFile) holds the record; the four
// token values go to the system keyring (KYUserInfoKeyring) instead once
// the keyring has confirmed that it holds them. The keyring answers later,
// so until then (and on machines without one) the tokens stay in the file:
// whatever a save has announced can always be read back at the next start,
// and no update ever waits for the keyring. The service requests that
// change the record are KYUserInfoRequests.
//
// A sign-out of a signed-in user (`reset`) bumps `generation()`. Anything
// that started before and finishes after it (a request's answer) passes the
// generation it saw when it started; a merge from an older generation is
// dropped, so a signed-out store never gets the previous user's data back.
// Clearing a store where nobody was signed in keeps the generation, so a
// sign-in under way is not lost to it.
//
// Main thread only.
class KYUserInfo : public platform::HasLifetime {
public:
    static KYUserInfo& sharedUserInfo();

    // A store of its own, for tests and tools: the record file at
    // `cacheFilePath`, the token values in `secrets` (may be null: file only).
    KYUserInfo(QString cacheFilePath, std::shared_ptr<platform::SecretStore> secrets);
    ~KYUserInfo();
    KYUserInfo(const KYUserInfo&) = delete;
    KYUserInfo& operator=(const KYUserInfo&) = delete;

    // The twenty observable property names, in declaration order.
    const QStringList& userInfoKeys() const { return userInfoKeys_; }
    // False for the twenty names: the store announces them itself, each
    // once per applied record. True for any other name.
    static bool automaticallyNotifiesObserversForKey(const QString& key);

    // Current values.
    bool isLogin() const { return isLogin_.get(); }
    bool isSetProfile() const { return isSetProfile_.get(); }
    QString tokenType() const { return tokenType_.get(); }
    QString accessToken() const { return accessToken_.get(); }
    QString refreshToken() const { return refreshToken_.get(); }
    quint64 accessTokenExpiration() const { return accessTokenExpiration_.get(); }
    quint64 userID() const { return userID_.get(); }
    QUrl userAvatar() const { return userAvatar_.get(); } // empty: the default avatar
    QString userName() const { return userName_.get(); }
    QString mobilePhone() const { return mobilePhone_.get(); }
    KYGender gender() const { return gender_.get(); }
    quint64 spouseUserID() const { return spouseUserID_.get(); } // 0: no spouse linked
    QUrl spouseUserAvatar() const { return spouseUserAvatar_.get(); }
    QString spouseUserName() const { return spouseUserName_.get(); }
    QString spouseMobilePhone() const { return spouseMobilePhone_.get(); }
    KYGender spouseGender() const { return spouseGender_.get(); }
    KYBabyStatus babyStatus() const { return babyStatus_.get(); }
    KYGender babyGender() const { return babyGender_.get(); }
    quint64 babyBirth() const { return babyBirth_.get(); } // seconds since 1970
    QString babyInfo() const { return babyInfo_.get(); }

    // Setters: each sets its property and announces nothing. Neither the
    // record nor its file changes.
    void setIsLogin(bool value) { isLogin_.set(value); }
    void setIsSetProfile(bool value) { isSetProfile_.set(value); }
    void setTokenType(const QString& value) { tokenType_.set(value); }
    void setAccessToken(const QString& value) { accessToken_.set(value); }
    void setRefreshToken(const QString& value) { refreshToken_.set(value); }
    void setAccessTokenExpiration(quint64 value) { accessTokenExpiration_.set(value); }
    void setUserID(quint64 value) { userID_.set(value); }
    void setUserAvatar(const QUrl& value) { userAvatar_.set(value); }
    void setUserName(const QString& value) { userName_.set(value); }
    void setMobilePhone(const QString& value) { mobilePhone_.set(value); }
    void setGender(KYGender value) { gender_.set(value); }
    void setSpouseUserID(quint64 value) { spouseUserID_.set(value); }
    void setSpouseUserAvatar(const QUrl& value) { spouseUserAvatar_.set(value); }
    void setSpouseUserName(const QString& value) { spouseUserName_.set(value); }
    void setSpouseMobilePhone(const QString& value) { spouseMobilePhone_.set(value); }
    void setSpouseGender(KYGender value) { spouseGender_.set(value); }
    void setBabyStatus(KYBabyStatus value) { babyStatus_.set(value); }
    void setBabyGender(KYGender value) { babyGender_.set(value); }
    void setBabyBirth(quint64 value) { babyBirth_.set(value); }
    void setBabyInfo(const QString& value) { babyInfo_.set(value); }

    // Observation. Will-change observers hear a property before any value
    // of the update is set; did-change observers hear it after every value
    // is set, with the value before the update as the old one.
    platform::Observable<bool>& isLoginProperty() { return isLogin_; }
    platform::Observable<bool>& isSetProfileProperty() { return isSetProfile_; }
    platform::Observable<QString>& tokenTypeProperty() { return tokenType_; }
    platform::Observable<QString>& accessTokenProperty() { return accessToken_; }
    platform::Observable<QString>& refreshTokenProperty() { return refreshToken_; }
    platform::Observable<quint64>& accessTokenExpirationProperty() { return accessTokenExpiration_; }
    platform::Observable<quint64>& userIDProperty() { return userID_; }
    platform::Observable<QUrl>& userAvatarProperty() { return userAvatar_; }
    platform::Observable<QString>& userNameProperty() { return userName_; }
    platform::Observable<QString>& mobilePhoneProperty() { return mobilePhone_; }
    platform::Observable<KYGender>& genderProperty() { return gender_; }
    platform::Observable<quint64>& spouseUserIDProperty() { return spouseUserID_; }
    platform::Observable<QUrl>& spouseUserAvatarProperty() { return spouseUserAvatar_; }
    platform::Observable<QString>& spouseUserNameProperty() { return spouseUserName_; }
    platform::Observable<QString>& spouseMobilePhoneProperty() { return spouseMobilePhone_; }
    platform::Observable<KYGender>& spouseGenderProperty() { return spouseGender_; }
    platform::Observable<KYBabyStatus>& babyStatusProperty() { return babyStatus_; }
    platform::Observable<KYGender>& babyGenderProperty() { return babyGender_; }
    platform::Observable<quint64>& babyBirthProperty() { return babyBirth_; }
    platform::Observable<QString>& babyInfoProperty() { return babyInfo_; }

    // Properties by name. A value is given in its property's form: a
    // boolean, a text, a number (ids, times, gender and status codes), an
    // address as its text. Names other than the twenty are skipped.

    // Will-change, then did-change, for each name.
    void lockKeys(const QStringList& keys);
    void unlockKeys(const QStringList& keys);
    // Sets each property of `values` (name -> value); announces nothing.
    void updatePropertyWithDictionary(const platform::Json& values);
    // Will-change for every name of `values`, then every value set, then
    // did-change for every name.
    void updateLockPropertyWithDictionary(const platform::Json& values);
    // Sets one property with its own will/did announcement, only when the
    // value is present, not null and differs from the current one.
    void updateValue(const platform::Json& value, const QString& key);
    // The property values a record maps to, only those that differ from the
    // current ones, by name. "babyInfo" comes with them, built from the new
    // status, gender and birth, whenever any of the three differs.
    platform::Json preprocessUserInfoDict(const platform::Json& record) const;
    // Applies a record: updateLockPropertyWithDictionary of what
    // preprocessUserInfoDict keeps. The record and its file stay as they are.
    void loadAttributesFromDictionary(const platform::Json& record);

    // The stored record (tokens included); an empty object when there is none.
    // Never log it: it holds tokens and phone numbers.
    platform::Json userInfoDict() const { return record_; }
    const QString& cacheFilePath() const { return file_.path(); }

    // Incremented by every reset of a signed-in store.
    quint64 generation() const { return generation_; }

    // Every write below takes the generation its data belongs to; one older
    // than the current generation is dropped and the call returns false.
    // Without one, the data is taken as current.

    // The record replaces the stored one whole (a missing or non-object
    // record counts as empty), reaches disk, then is applied.
    bool saveUserInfo(const platform::Json& record, std::optional<quint64> startedIn = std::nullopt);
    // Stored record plus every top-level entry of `partial` (an entry
    // replaces the stored one whole, "couple_info" included), then saved.
    bool updateUserInfoWithDict(const platform::Json& partial, std::optional<quint64> startedIn = std::nullopt);
    // The same for a user record that came with another answer (the home
    // answer, or the copy of it cached on disk): the token keys are dropped
    // first, so such a record can never replace the tokens of the sign-in.
    // A record that changes nothing is not saved again.
    bool updateProfileWithDict(const platform::Json& partial, std::optional<quint64> startedIn = std::nullopt);
    // Stored record without `key`, then saved.
    bool removeUserInfoWithKey(const QString& key, std::optional<quint64> startedIn = std::nullopt);
    // After the spouse was unlinked.
    bool removeSpouseInfo(std::optional<quint64> startedIn = std::nullopt);
    // After the first-run identity was saved: "gender" and "filled_up_profile".
    bool updateUserInfoSuccessWithGender(KYGender gender, std::optional<quint64> startedIn = std::nullopt);
    // Gives the four token properties the values of a token dictionary right
    // after a grant, so the next request already carries them. Announces
    // nothing; the record, its file and `isLogin` stay as they are, and the
    // following full save announces no token property.
    bool saveTokenInfo(const platform::Json& tokenDict, std::optional<quint64> startedIn = std::nullopt);
    // Sign-out: the record file goes (the keyring entry after it), the
    // temporaries that writes cut short left in the app's folders are swept
    // (in the background, after the file went), the store
    // holds an explicit empty record, every property takes its empty value
    // (announced where it changed) and, when somebody was signed in, the
    // generation moves on. Posts nothing.
    void reset();

    // Token type and access token, when both are non-empty: the API client's
    // authorization provider.
    std::optional<std::pair<QString, QString>> authorization() const;

    static KYGender genderWithString(const QString& word);
    static QString stringWithGender(qint64 gender);
    static KYBabyStatus babyStatusWithString(const QString& word);
    static QString stringWithBabyStatus(qint64 status);
    // "备孕", "预产期yyyy-MM-dd", "男宝，1岁2个月" ... in the default zone, counted
    // to the server's now; a child without a birthday gets the empty text.
    static QString babyInfoWithStatus(qint64 status, qint64 gender, quint64 birth);

    // The record file's name in the data folder.
    static inline const QString kCacheFileName = QStringLiteral("UserInfo");

private:
    class Slot;
    template <class T>
    class TypedSlot;

    template <class T>
    void addSlot(const QString& name, platform::Observable<T>& property);
    Slot* slotNamed(const QString& name) const;
    bool isStale(std::optional<quint64> startedIn) const;
    void loadFromDisk();
    // The record to the keyring and the file.
    void writeToDisk();
    void writeFile();
    bool tokensMayLeaveTheFile() const;
    void keyringAnswered();

    platform::Json record_;
    quint64 generation_ = 0;
    KYUserInfoFile file_;
    KYUserInfoKeyring keyring_;

    QStringList userInfoKeys_;
    std::vector<std::unique_ptr<Slot>> slots_;

    platform::Observable<bool> isLogin_{false};
    platform::Observable<bool> isSetProfile_{false};
    platform::Observable<QString> tokenType_{QString()};
    platform::Observable<QString> accessToken_{QString()};
    platform::Observable<QString> refreshToken_{QString()};
    platform::Observable<quint64> accessTokenExpiration_{0};
    platform::Observable<quint64> userID_{0};
    platform::Observable<QUrl> userAvatar_{QUrl()};
    platform::Observable<QString> userName_{QString()};
    platform::Observable<QString> mobilePhone_{QString()};
    platform::Observable<KYGender> gender_{KYGenderUnknown};
    platform::Observable<quint64> spouseUserID_{0};
    platform::Observable<QUrl> spouseUserAvatar_{QUrl()};
    platform::Observable<QString> spouseUserName_{QString()};
    platform::Observable<QString> spouseMobilePhone_{QString()};
    platform::Observable<KYGender> spouseGender_{KYGenderUnknown};
    platform::Observable<KYBabyStatus> babyStatus_{KYBabyStatusHasChildren};
    platform::Observable<KYGender> babyGender_{KYGenderUnknown};
    platform::Observable<quint64> babyBirth_{0};
    platform::Observable<QString> babyInfo_{QString()};
};
