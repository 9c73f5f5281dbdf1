/*
 * Tests KYUserInfo, the store of the signed-in user's record. The record is merged from service
 * answers and kept in a private file, with its tokens moved to a secret store when one answers. It
 * is exposed as twenty observable properties that announce both will-change and did-change, and
 * reset clears it and bumps a generation, so answers to older requests are dropped. The
 * Announcements helper counts both kinds of announcement per property name, and makeStore builds a
 * new store on the same path and keyring, as the next start would. Later fixtures fix the time
 * zone for the baby text, slow the keyring to check ordering and crash states, and route a local
 * service for the request helpers.
 */
#include "api/KYEndpoints.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"

#include "kit/KYCommonData.h"
#include "kit/KYHttpClient.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/security/RememberingSecretStore.h"
#include "platform/security/SecretStore.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <map>

namespace ky_user_info_test {

using platform::Json;
using platform::MemorySecretStore;
using platform::Scheduler;
using platform::TimeZone;

namespace {

// Token and phone values that are searched for in the file and in the log; none may appear in the
// log.
const QString kAccess = QStringLiteral("acc-5f1e9c");
const QString kRefresh = QStringLiteral("ref-77aa0b");
const QString kPhone = QStringLiteral("13800138000");
const QString kSpousePhone = QStringLiteral("13900139000");

// As on the disk, once the writes handed over so far have landed.
int modeOf(const QString& path) {
    // Writes go through BackgroundWriter, so the mode is read only once the writes already handed
    // over have landed.
    platform::BackgroundWriter::shared().waitUntilIdle();
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// expires_in is 7200 seconds after the scheduler's start time of 1700000000; hobby is a key the
// store does not know and must keep as it came.
Json signedInRecord() {
    return Json::object({
        {"token_type", "Bearer"},
        {"access_token", kAccess},
        {"refresh_token", kRefresh},
        {"expires_in", 1700007200},
        {"id", 42},
        {"avatar", "a1b2"},
        {"name", "Mum"},
        {"mobile_phone", kPhone},
        {"gender", "female"},
        {"filled_up_profile", true},
        {"couple_info",
         Json::object(
             {{"id", 43}, {"avatar", "c3d4"}, {"name", "Dad"}, {"mobile_phone", kSpousePhone}, {"gender", "male"}})},
        {"baby_status", "has_children"},
        {"baby_gender", "male"},
        {"baby_birthday", 1690000000},
        {"hobby", "kept as it came"},
    });
}

// Counts every will-change and did-change of the twenty properties by name.
class Announcements {
public:
    // Each watch call adds two subscriptions whose callbacks capture this, so the object must stay
    // in place while it is subscribed.
    explicit Announcements(KYUserInfo& store) {
        watch("isLogin", store.isLoginProperty());
        watch("isSetProfile", store.isSetProfileProperty());
        watch("tokenType", store.tokenTypeProperty());
        watch("accessToken", store.accessTokenProperty());
        watch("refreshToken", store.refreshTokenProperty());
        watch("accessTokenExpiration", store.accessTokenExpirationProperty());
        watch("userID", store.userIDProperty());
        watch("userAvatar", store.userAvatarProperty());
        watch("userName", store.userNameProperty());
        watch("mobilePhone", store.mobilePhoneProperty());
        watch("gender", store.genderProperty());
        watch("spouseUserID", store.spouseUserIDProperty());
        watch("spouseUserAvatar", store.spouseUserAvatarProperty());
        watch("spouseUserName", store.spouseUserNameProperty());
        watch("spouseMobilePhone", store.spouseMobilePhoneProperty());
        watch("spouseGender", store.spouseGenderProperty());
        watch("babyStatus", store.babyStatusProperty());
        watch("babyGender", store.babyGenderProperty());
        watch("babyBirth", store.babyBirthProperty());
        watch("babyInfo", store.babyInfoProperty());
    }

    // Did-changes since the last take.
    std::map<std::string, int> take() { return std::exchange(counts_, {}); }
    // Will-changes since the last take.
    std::map<std::string, int> takeWills() { return std::exchange(wills_, {}); }
    // Did-changes counted since the last take(), used to show that no did-change has fired yet.
    int didsSoFar() const {
        int total = 0;
        for (const auto& [name, count] : counts_) {
            total += count;
        }
        return total;
    }
    std::function<void()> onEach;     // runs inside every did-change
    std::function<void()> onEachWill; // runs inside every will-change

private:
    template <class T>
    void watch(const std::string& name, platform::Observable<T>& property) {
        // Counts a did-change, then runs the hook, which sees the store as it stands at that
        // moment.
        subscriptions_.push_back(property.observe([this, name](const T&, const T&) {
            ++counts_[name];
            if (onEach) {
                onEach();
            }
        }));
        // Will-changes are counted in their own map, so tests can compare the two sides.
        subscriptions_.push_back(property.observeWillChange([this, name](const T&) {
            ++wills_[name];
            if (onEachWill) {
                onEachWill();
            }
        }));
    }

    std::map<std::string, int> counts_;
    std::map<std::string, int> wills_;
    std::vector<platform::Subscription> subscriptions_;
};

class KYUserInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scheduler time 1700000000 for every test; signedInRecord's expiry is built against it.
        Scheduler::main().resetForTesting(1700000000);
        folder = testing_support::makeTestFolder(QStringLiteral("userinfo"));
        // The record sits one folder down, so the store has to create that folder, and the
        // folder's mode can be checked.
        path = folder + QStringLiteral("/private/UserInfo");
    }

    // A fresh store on the same path and keyring reads what the last one left, as the next start
    // would.
    std::unique_ptr<KYUserInfo> makeStore() { return std::make_unique<KYUserInfo>(path, keyring); }
    // Empty when the file is missing or unreadable.
    QByteArray fileContent() const { return platform::files::read(path).valueOr({}); }

    QString folder;
    QString path;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
};

TEST_F(KYUserInfoTest, AMergeAnnouncesEachChangedPropertyOnceAfterTheFileAndAllValuesAreSet) {
    auto store = makeStore();
    store->saveUserInfo(signedInRecord());
    Announcements heard(*store);

    // The partial record changes the name, the birthday and the spouse, whose object lacks an
    // avatar, a phone and a gender.
    const Json partial = Json::object({{"name", "Mama"},
                                       {"baby_birthday", 1680000000},
                                       {"couple_info", Json::object({{"id", 44}, {"name", "Papa"}})}});
    int checked = 0;
    heard.onEach = [&] {
        // Whichever property is announced first, the whole new state is
        // already readable and already on disk.
        EXPECT_EQ(store->userName(), "Mama");
        EXPECT_EQ(store->spouseUserID(), 44u);
        EXPECT_EQ(store->babyBirth(), 1680000000u);
        EXPECT_TRUE(store->spouseMobilePhone().isEmpty());
        EXPECT_TRUE(fileContent().contains("Mama"));
        ++checked;
    };
    // Eight did-changes, and at each one the hook checked the full state, including the file.
    ASSERT_TRUE(store->updateUserInfoWithDict(partial));
    const std::map<std::string, int> expected{
        {"userName", 1},
        {"babyBirth", 1},
        {"babyInfo", 1},
        // The spouse object is replaced whole: keys it lacks become empty.
        {"spouseUserID", 1},
        {"spouseUserName", 1},
        {"spouseUserAvatar", 1},
        {"spouseMobilePhone", 1},
        {"spouseGender", 1},
    };
    EXPECT_EQ(heard.take(), expected);
    EXPECT_EQ(checked, 8);
    EXPECT_EQ(store->userInfoDict()["hobby"], Json("kept as it came"));

    heard.onEach = nullptr;
    // Merging the same fields again and saving the record as it stands both change nothing, so
    // nothing is announced.
    store->updateUserInfoWithDict(partial);
    store->saveUserInfo(store->userInfoDict());
    EXPECT_TRUE(heard.take().empty());

    // Only the birthday: its property and the baby text, nothing else.
    store->updateUserInfoWithDict(Json::object({{"baby_birthday", "1600000000"}}));
    // The birthday moves from 1680000000 to 1600000000; given as text, it still reads as the
    // number.
    EXPECT_EQ(heard.take(), (std::map<std::string, int>{{"babyBirth", 1}, {"babyInfo", 1}}));

    // The spouse's avatar, phone and gender were already cleared by the merge, so only its id (44
    // to 0) and its name are announced.
    store->removeSpouseInfo();
    EXPECT_EQ(store->spouseUserID(), 0u);
    EXPECT_EQ(heard.take(), (std::map<std::string, int>{{"spouseUserID", 1}, {"spouseUserName", 1}}));
}

TEST_F(KYUserInfoTest, TokenGrantSetsTokensWithoutSigningInAndTheFollowingSaveAnnouncesNoToken) {
    auto store = makeStore();
    Announcements heard(*store);
    // Tokens alone: no sign-in, no file written and no announcement of either kind.
    store->saveTokenInfo(Json::object({{"token_type", "Bearer"},
                                       {"access_token", kAccess},
                                       {"refresh_token", kRefresh},
                                       {"expires_in", 1700007200}}));
    EXPECT_FALSE(store->isLogin());
    EXPECT_EQ(store->authorization(), std::make_pair(QStringLiteral("Bearer"), kAccess));
    EXPECT_FALSE(platform::files::exists(path));
    EXPECT_TRUE(heard.take().empty());
    EXPECT_TRUE(heard.takeWills().empty());

    // The full record carries the same tokens, so none of the four token properties moves; isLogin
    // does.
    store->saveUserInfo(signedInRecord());
    const auto counts = heard.take();
    EXPECT_EQ(counts.count("isLogin"), 1u);
    for (const char* token : {"tokenType", "accessToken", "refreshToken", "accessTokenExpiration"}) {
        EXPECT_EQ(counts.count(token), 0u) << token;
    }
}

TEST_F(KYUserInfoTest, EveryChangedPropertyIsAboutToChangeBeforeAnyValueIsSet) {
    auto store = makeStore();
    store->saveUserInfo(signedInRecord());
    const QString oldBabyText = store->babyInfo();
    Announcements heard(*store);
    std::optional<QString> oldNameHeard;
    // A plain observer receives the old value as its first argument.
    const auto nameObserver =
        store->userNameProperty().observe([&](const QString& old, const QString&) { oldNameHeard = old; });

    int checked = 0;
    heard.onEachWill = [&] {
        // Whichever property is announced first, no value has moved yet and
        // nothing has been announced as changed.
        EXPECT_EQ(store->userName(), "Mum");
        EXPECT_EQ(store->spouseUserID(), 43u);
        EXPECT_EQ(store->babyBirth(), 1690000000u);
        EXPECT_EQ(store->babyInfo(), oldBabyText);
        EXPECT_EQ(heard.didsSoFar(), 0);
        ++checked;
    };
    // The same partial merge as above: eight properties, each with one will-change before any
    // value is set.
    store->updateUserInfoWithDict(Json::object({{"name", "Mama"},
                                                {"baby_birthday", 1680000000},
                                                {"couple_info", Json::object({{"id", 44}, {"name", "Papa"}})}}));
    const auto wills = heard.takeWills();
    EXPECT_EQ(wills.size(), 8u);
    EXPECT_EQ(checked, 8);
    EXPECT_EQ(heard.take(), wills) << "each name once on both sides";
    // Observers are given the old value from before the merge.
    EXPECT_EQ(oldNameHeard, "Mum");

    // Sign-out: the same bracket around all nineteen changes.
    heard.onEachWill = [&] { EXPECT_TRUE(store->isLogin()); };
    heard.onEach = [&] { EXPECT_FALSE(store->isLogin()); };
    store->reset();
    // Every property announced on one side is announced on the other, once each.
    EXPECT_EQ(heard.takeWills(), heard.take());
}

TEST_F(KYUserInfoTest, TheBabyTextIsAnnouncedWheneverItsInputsChangeEvenWhenItReadsTheSame) {
    struct Case {
        const char* what;
        Json before;
        Json change;
        std::map<std::string, int> announced;
        QString text;
    };
    // The text "0" as the birthday reads as no birthday.
    const Json preparing =
        Json::object({{"baby_status", "preparing"}, {"baby_gender", "female"}, {"baby_birthday", "0"}});
    const Json childWithoutBirthday = Json::object({{"baby_status", "has_children"}, {"baby_gender", "female"}});
    // The baby text is announced whenever status, gender or birthday moves, even when it reads the
    // same. "twins" reads as the same status code as has_children, so nothing moves and nothing is
    // announced.
    const Case cases[] = {
        {"gender while preparing",
         preparing,
         Json::object({{"baby_gender", "male"}}),
         {{"babyGender", 1}, {"babyInfo", 1}},
         "备孕"},
        {"a date while preparing",
         preparing,
         Json::object({{"baby_birthday", 1600000000}}),
         {{"babyBirth", 1}, {"babyInfo", 1}},
         "备孕"},
        {"gender of a child without a birthday",
         childWithoutBirthday,
         Json::object({{"baby_gender", "male"}}),
         {{"babyGender", 1}, {"babyInfo", 1}},
         ""},
        {"another word for the same status", childWithoutBirthday, Json::object({{"baby_status", "twins"}}), {}, ""},
        {"nothing of the baby", preparing, Json::object({{"name", "Mum"}}), {{"userName", 1}}, "备孕"},
    };
    auto store = makeStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One store serves every case; saving the before record replaces whatever the last case
        // left.
        store->saveUserInfo(c.before);
        // Built after the save, so only the change is counted.
        Announcements heard(*store);
        store->updateUserInfoWithDict(c.change);
        EXPECT_EQ(heard.take(), c.announced);
        EXPECT_EQ(heard.takeWills(), c.announced);
        EXPECT_EQ(store->babyInfo(), c.text);
    }
}

TEST_F(KYUserInfoTest, PropertiesByName) {
    auto store = makeStore();
    store->saveUserInfo(signedInRecord());
    Announcements heard(*store);

    const QStringList names{"isLogin",          "isSetProfile",   "tokenType",
                            "accessToken",      "refreshToken",   "accessTokenExpiration",
                            "userID",           "userAvatar",     "userName",
                            "mobilePhone",      "gender",         "spouseUserID",
                            "spouseUserAvatar", "spouseUserName", "spouseMobilePhone",
                            "spouseGender",     "babyStatus",     "babyGender",
                            "babyBirth",        "babyInfo"};
    // The twenty names in this order; the store announces each itself rather than relying on
    // automatic notification.
    EXPECT_EQ(store->userInfoKeys(), names);
    for (const QString& name : names) {
        EXPECT_FALSE(KYUserInfo::automaticallyNotifiesObserversForKey(name)) << name.toStdString();
    }
    // Any other key, the empty one included, keeps automatic notification.
    for (const char* other : {"hobby", "userInfoDict", "cacheFilePath", "username", ""}) {
        EXPECT_TRUE(KYUserInfo::automaticallyNotifiesObserversForKey(other)) << other;
    }

    // Setters and sets by name are silent and leave the record alone.
    store->setUserName("Silent");
    store->setIsLogin(false);
    store->setBabyInfo("text");
    // Sets by name: unknown names are skipped, gender 2 becomes male, and an avatar text becomes a
    // URL.
    store->updatePropertyWithDictionary(Json::object(
        {{"userID", 99}, {"spouseUserAvatar", "https://img.example/s.png"}, {"gender", 2}, {"noSuchName", 1}}));
    EXPECT_EQ(store->userName(), "Silent");
    EXPECT_FALSE(store->isLogin());
    EXPECT_EQ(store->babyInfo(), "text");
    EXPECT_EQ(store->userID(), 99u);
    EXPECT_EQ(store->spouseUserAvatar(), QUrl("https://img.example/s.png"));
    EXPECT_EQ(store->gender(), KYGenderMale);
    EXPECT_TRUE(heard.take().empty());
    EXPECT_TRUE(heard.takeWills().empty());
    // None of these touch the record, which still equals what was saved.
    EXPECT_EQ(store->userInfoDict(), signedInRecord());

    // A locked update: every will before any set, every did after all sets,
    // each name announced, whether its value moved or not.
    heard.onEachWill = [&] {
        EXPECT_EQ(store->userName(), "Silent");
        EXPECT_EQ(store->userID(), 99u);
    };
    heard.onEach = [&] {
        EXPECT_EQ(store->userName(), "Locked");
        EXPECT_EQ(store->userID(), 100u);
    };
    // gender is already 2 and is announced anyway.
    store->updateLockPropertyWithDictionary(Json::object({{"userName", "Locked"}, {"userID", 100}, {"gender", 2}}));
    const std::map<std::string, int> locked{{"userName", 1}, {"userID", 1}, {"gender", 1}};
    EXPECT_EQ(heard.takeWills(), locked);
    EXPECT_EQ(heard.take(), locked);
    heard.onEachWill = nullptr;
    heard.onEach = nullptr;

    // The halves alone; unknown names are skipped.
    store->lockKeys({"mobilePhone", "noSuchName"});
    EXPECT_EQ(heard.takeWills(), (std::map<std::string, int>{{"mobilePhone", 1}}));
    EXPECT_TRUE(heard.take().empty());
    // The matching did-changes come only now.
    store->unlockKeys({"mobilePhone", "noSuchName"});
    EXPECT_EQ(heard.take(), (std::map<std::string, int>{{"mobilePhone", 1}}));

    struct Case {
        const char* what;
        Json value;
        QString key;
        bool announced;
    };
    // updateValue announces only when the value moves: null and a missing value change nothing, a
    // numeric text equal to the number is the same value, and an unknown name does nothing. The
    // cases run in order on one store, so each "same" case relies on the case before it.
    const Case cases[] = {
        {"a new text", Json("New"), "userName", true},
        {"the same text", Json("New"), "userName", false},
        {"null", Json::null(), "userName", false},
        {"nothing", Json(), "userName", false},
        {"an unknown name", Json("x"), "noSuchName", false},
        {"a new number", Json(1600000000), "babyBirth", true},
        {"the same number as text", Json("1600000000"), "babyBirth", false},
        {"a new address", Json("https://img.example/t.png"), "spouseUserAvatar", true},
        {"the same address", Json("https://img.example/t.png"), "spouseUserAvatar", false},
        {"a flag", Json(true), "isLogin", true},
        {"a code", Json(1), "babyStatus", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->updateValue(c.value, c.key);
        const auto expected =
            c.announced ? std::map<std::string, int>{{c.key.toStdString(), 1}} : std::map<std::string, int>{};
        EXPECT_EQ(heard.takeWills(), expected);
        EXPECT_EQ(heard.take(), expected);
    }
    // The values left by the cases above; code 1 for babyStatus reads as expectant.
    EXPECT_EQ(store->userName(), "New");
    EXPECT_EQ(store->babyBirth(), 1600000000u);
    EXPECT_EQ(store->spouseUserAvatar(), QUrl("https://img.example/t.png"));
    EXPECT_TRUE(store->isLogin());
    EXPECT_EQ(store->babyStatus(), KYBabyStatusExpectant);
}

TEST_F(KYUserInfoTest, RecordValuesFollowTheTextIntegerAndFlagRules) {
    struct Case {
        const char* what;
        Json id;
        Json name;
        Json filledUp;
        Json couple;
        quint64 userID;
        QString userName;
        bool isSetProfile;
        quint64 spouseID;
    };
    const Json spouse = Json::object({{"id", "77"}});
    // Integers come from numbers or numeric texts, and 5.9 reads as 5. The name comes only from a
    // text, the flag from true, "1" or "true", and the spouse only from an object. Anything else
    // reads as 0, empty or false.
    const Case cases[] = {
        {"numbers", Json(12), Json("Ann"), Json(true), spouse, 12, "Ann", true, 77},
        {"numeric texts", Json("34"), Json("0"), Json("1"), spouse, 34, "0", true, 77},
        {"a fraction", Json(5.9), Json("x"), Json(0), spouse, 5, "x", false, 77},
        {"nulls", Json(nullptr), Json(nullptr), Json(nullptr), Json(nullptr), 0, "", false, 0},
        {"missing", Json(), Json(), Json(), Json(), 0, "", false, 0},
        {"wrong types", Json("abc"), Json(99), Json("0"), Json::array({spouse}), 0, "", false, 0},
        {"objects", Json::object(), Json::array(), Json::object(), Json("77"), 0, "", false, 0},
        {"flag words", Json(7), Json(""), Json("true"), Json::object(), 7, "", true, 0},
    };
    auto store = makeStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the fields the case gives are set, so the missing ones are absent rather than null.
        Json record = Json::object();
        const std::pair<const char*, const Json*> fields[] = {
            {"id", &c.id}, {"name", &c.name}, {"filled_up_profile", &c.filledUp}, {"couple_info", &c.couple}};
        for (const auto& [key, value] : fields) {
            if (!value->isMissing()) {
                record.set(key, *value);
            }
        }
        store->saveUserInfo(record);
        EXPECT_EQ(store->userID(), c.userID);
        EXPECT_EQ(store->userName(), c.userName);
        EXPECT_EQ(store->isSetProfile(), c.isSetProfile);
        EXPECT_EQ(store->spouseUserID(), c.spouseID);
    }

    // Both tokens must be texts to be signed in.
    store->saveUserInfo(Json::object({{"access_token", kAccess}, {"refresh_token", 5}}));
    EXPECT_FALSE(store->isLogin());
    // A refresh token that is not a text reads as empty.
    EXPECT_TRUE(store->refreshToken().isEmpty());
    store->saveUserInfo(Json::object({{"access_token", kAccess}, {"refresh_token", kRefresh}}));
    EXPECT_TRUE(store->isLogin());

    // Avatars: a file id becomes the resized image's address, none the default.
    store->saveUserInfo(Json::object({{"avatar", "a1b2"}}));
    // Avatars use size code 1. With no couple_info, the spouse avatar is whatever the helper gives
    // for an empty id.
    EXPECT_EQ(store->userAvatar(), NSURLKYAdditions::userAvatarWithUUID(Json("a1b2"), 1));
    EXPECT_FALSE(store->userAvatar().isEmpty());
    EXPECT_EQ(store->spouseUserAvatar(), NSURLKYAdditions::userAvatarWithUUID(Json(""), 1));
}

// The record file is read again at every start, so whatever number it holds
// must read without undefined behaviour, now and at the next start.
TEST_F(KYUserInfoTest, HostileNumbersInTheRecordReadAsClampedIntegers) {
    // kTop is the largest qint64 and kBottom the smallest, both held as quint64: values out of
    // range clamp to the signed range.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr quint64 kTop = quint64(std::numeric_limits<qint64>::max());
    constexpr quint64 kBottom = quint64(std::numeric_limits<qint64>::min());
    struct Case {
        const char* what;
        Json number;
        quint64 integer;
        // As read back from the file: JSON has no infinity, so the file
        // keeps null, which reads as 0.
        quint64 afterRestart;
    };
    // 1e19 and 1e300 exceed kTop and clamp. "1e999" is no finite number and reads as 0, as NaN
    // does. Infinity clamps in memory, but the file keeps null, so the next start reads 0. 2^63
    // given as an integer is kept whole; given as a double it clamps to kTop, yet it comes back as
    // 2^63 after the round trip through the file. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold exactly, so it must travel as an integer or as text.
    const Case cases[] = {
        {"1e19", Json(1e19), kTop, kTop},
        {"-1e19", Json(-1e19), kBottom, kBottom},
        {"1e300", Json(1e300), kTop, kTop},
        {"1e999 as text", Json("1e999"), 0, 0},
        {"1e19 as text", Json("1e19"), kTop, kTop},
        {"NaN", Json(std::nan("")), 0, 0},
        {"inf", Json(kInf), kTop, 0},
        {"-inf", Json(-kInf), kBottom, 0},
        {"2^63", Json(quint64(1) << 63), quint64(1) << 63, quint64(1) << 63},
        // Written without a fraction, it comes back as the integer 2^63.
        {"2^63 as a double", Json(9223372036854775808.0), kTop, quint64(1) << 63},
        {"-0", Json(-0.0), 0, 0},
        {"9007199254740993", Json(quint64(9007199254740993)), 9007199254740993u, 9007199254740993u},
        {"9007199254740993 as text", Json("9007199254740993"), 9007199254740993u, 9007199254740993u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json record = signedInRecord();
        // Every integer field gets the same number: the user id, the expiry, the birthday and,
        // below, the spouse id.
        record.set("id", c.number);
        record.set("expires_in", c.number);
        record.set("baby_birthday", c.number);
        Json spouse = record["couple_info"];
        spouse.set("id", c.number);
        record.set("couple_info", spouse);
        {
            auto store = makeStore();
            store->saveUserInfo(record);
            EXPECT_EQ(store->userID(), c.integer);
            EXPECT_EQ(store->spouseUserID(), c.integer);
            EXPECT_EQ(store->accessTokenExpiration(), c.integer);
            // Works out the baby text from that birthday, only to run the date arithmetic on it;
            // running the scheduler lets queued work finish before the store goes.
            store->babyInfo();
            Scheduler::main().runUntilIdle();
        }
        // The values after restart come only from the file.
        const auto again = makeStore();
        EXPECT_EQ(again->userID(), c.afterRestart);
        EXPECT_EQ(again->accessTokenExpiration(), c.afterRestart);
        again->babyInfo();
    }
}

TEST(KYUserInfoWords, GenderAndBabyStatusWordsBothWays) {
    // Words match exactly: "Male" and the empty word read as unknown.
    const std::pair<QString, KYGender> genders[] = {{"male", KYGenderMale},
                                                    {"female", KYGenderFemale},
                                                    {"unknown", KYGenderUnknown},
                                                    {"Male", KYGenderUnknown},
                                                    {"", KYGenderUnknown}};
    for (const auto& [word, code] : genders) {
        EXPECT_EQ(KYUserInfo::genderWithString(word), code) << word.toStdString();
    }
    // Code 2 is male, 1 female and any other code unknown.
    const std::pair<qint64, QString> genderWords[] = {
        {2, "male"}, {1, "female"}, {0, "unknown"}, {3, "unknown"}, {-1, "unknown"}};
    for (const auto& [code, word] : genderWords) {
        EXPECT_EQ(KYUserInfo::stringWithGender(code), word) << code;
    }
    // Any word other than preparing and expectant reads as has_children.
    const std::pair<QString, KYBabyStatus> statuses[] = {{"preparing", KYBabyStatusPreparing},
                                                         {"expectant", KYBabyStatusExpectant},
                                                         {"has_children", KYBabyStatusHasChildren},
                                                         {"twins", KYBabyStatusHasChildren},
                                                         {"", KYBabyStatusHasChildren}};
    for (const auto& [word, code] : statuses) {
        EXPECT_EQ(KYUserInfo::babyStatusWithString(word), code) << word.toStdString();
    }
    // 0 and 1 have their own words; 2 and any other code read as has_children.
    const std::pair<qint64, QString> statusWords[] = {
        {0, "preparing"}, {1, "expectant"}, {2, "has_children"}, {9, "has_children"}};
    for (const auto& [code, word] : statusWords) {
        EXPECT_EQ(KYUserInfo::stringWithBabyStatus(code), word) << code;
    }
}

// Run also under other host zones: the texts are those of the app's zone.
class KYUserInfoBabyDateText : public ::testing::Test {
protected:
    void SetUp() override {
        // UTC+8 for the app whatever the host zone, and no server clock offset.
        TimeZone::setDefaultZone(TimeZone::fixed(8 * 3600));
        KYCommonData::shareInstance().setServerTimestampOffset(0);
    }
    void TearDown() override { TimeZone::setDefaultZone(saved_); }

    // Seconds since 1970 for a wall-clock time in UTC+8.
    static quint64 at(int year, int month, int day, int hour = 0) {
        const platform::Calendar calendar(TimeZone::fixed(8 * 3600));
        return static_cast<quint64>(calendar.date({year, month, day, hour}).timeIntervalSince1970());
    }

private:
    // Taken when the fixture is built, before SetUp changes the default zone.
    TimeZone saved_ = TimeZone::defaultZone();
};

TEST_F(KYUserInfoBabyDateText, TextsForEachStage) {
    Scheduler::main().resetForTesting(static_cast<double>(at(2017, 6, 10, 12)));
    struct Case {
        qint64 status;
        qint64 gender;
        quint64 birth;
        QString text;
    };
    // Now is 2017-06-10 12:00 in UTC+8. A child's age never reads below one month, and only full
    // months count, so 2017-03-10 13:00 gives two months and 2015-03-05 gives 2 years 3 months.
    // Gender 0 reads like gender 1. Status 1 shows the due date in the app's zone, status 0 the
    // preparing text whatever the date, and the unknown status 5 an empty text.
    const Case cases[] = {
        {2, 2, at(2017, 5, 21, 12), "男宝，1个月"}, // 20 days: at least one month
        {2, 1, at(2016, 6, 10, 12), "女宝，1岁"},
        {2, 0, at(2015, 3, 5), "女宝，2岁3个月"},
        {2, 2, at(2017, 6, 10, 1), "男宝，1个月"},  // born this morning
        {2, 1, at(2017, 3, 10, 13), "女宝，2个月"}, // one hour short of 3 months
        {2, 2, 0, ""},                              // no birthday yet
        {1, 1, at(2017, 3, 5), "预产期2017-03-05"}, // midnight in the app's zone
        {1, 1, at(2017, 3, 5, 23), "预产期2017-03-05"},
        {0, 2, at(2017, 3, 5), "备孕"},
        {0, 0, 0, "备孕"},
        {5, 2, at(2017, 3, 5), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(KYUserInfo::babyInfoWithStatus(c.status, c.gender, c.birth), c.text);
    }
}

TEST_F(KYUserInfoBabyDateText, TheStoredTextFollowsTheRecordNotTheClock) {
    Scheduler::main().resetForTesting(static_cast<double>(at(2017, 6, 10, 12)));
    // Its own folder and no secret store.
    KYUserInfo store(testing_support::makeTestFolder("babytext") + "/UserInfo", nullptr);
    EXPECT_EQ(store.babyInfo(), "");
    store.updateUserInfoWithDict(Json::object({{"baby_status", "expectant"}, {"baby_birthday", at(2017, 9, 1)}}));
    EXPECT_EQ(store.babyInfo(), "预产期2017-09-01");
    store.updateUserInfoWithDict(Json::object({{"baby_status", "preparing"}, {"baby_birthday", "0"}}));
    EXPECT_EQ(store.babyBirth(), 0u);
    EXPECT_EQ(store.babyInfo(), "备孕");
    store.updateUserInfoWithDict(
        Json::object({{"baby_status", "has_children"}, {"baby_birthday", at(2017, 5, 1)}, {"baby_gender", "male"}}));
    EXPECT_EQ(store.babyInfo(), "男宝，1个月");
    // Sixty days later the stored text is unchanged, since it follows the record and not the
    // clock.
    Scheduler::main().advance(60 * 24 * 3600);
    EXPECT_EQ(store.babyInfo(), "男宝，1个月");
}

// Captures everything logged while alive.
class LogCapture {
public:
    // The captured text is shared by every capture, so what an earlier one left is cleared first.
    LogCapture() {
        text().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // A function-local static, because the handler is a plain function with no object to write to.
    static QString& text() {
        static QString captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        text() += message + QLatin1Char('\n');
    }
    // The handler that was in place before, put back by the destructor.
    QtMessageHandler previous_ = nullptr;
};

TEST_F(KYUserInfoTest, WithAKeyringTheFileIsPrivateAndHoldsNoTokenAndTheRecordComesBack) {
    LogCapture log;
    {
        auto store = makeStore();
        store->saveUserInfo(signedInRecord());
        // Until the keyring has answered, the file holds the tokens.
        EXPECT_TRUE(fileContent().contains(kRefresh.toUtf8()));
        // Lets the keyring answer; the tokens then leave the file.
        Scheduler::main().runUntilIdle();
    }
    EXPECT_EQ(modeOf(path), 0600);
    // The folder the store created is private too.
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    const QByteArray content = fileContent();
    EXPECT_TRUE(content.contains("Mum"));
    EXPECT_FALSE(content.contains(kAccess.toUtf8()));
    EXPECT_FALSE(content.contains(kRefresh.toUtf8()));
    EXPECT_FALSE(content.contains("Bearer"));
    ASSERT_EQ(keyring->entries().size(), 1u);
    // A single keyring entry, which holds the tokens.
    EXPECT_TRUE(keyring->entries().begin()->second.contains(kRefresh.toUtf8()));

    auto again = makeStore();
    EXPECT_TRUE(again->isLogin());
    // The file and the keyring together give back the whole record, unknown keys included.
    EXPECT_EQ(again->userInfoDict(), signedInRecord());

    // A keyring that stops answering later: the tokens are written to the
    // file rather than lost.
    keyring->setAvailable(false);
    again->updateUserInfoWithDict(Json::object({{"access_token", "acc-new"}}));
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(fileContent().contains("acc-new"));
    EXPECT_TRUE(makeStore()->isLogin());
    keyring->setAvailable(true);

    // The record file cannot be written (its folder is a file): logged, and
    // the record in memory stays as applied.
    KYUserInfo blocked(path + "/UserInfo", keyring);
    // The save still reports success, and the store stays signed in from memory.
    EXPECT_TRUE(blocked.saveUserInfo(signedInRecord()));
    EXPECT_TRUE(blocked.isLogin());
    blocked.reset();

    // Something was logged, and none of it contains a token or a phone number.
    EXPECT_FALSE(log.text().isEmpty());
    for (const QString& secret : {kAccess, kRefresh, kPhone, kSpousePhone, QStringLiteral("acc-new")}) {
        EXPECT_FALSE(log.text().contains(secret)) << secret.toStdString();
    }
}

TEST_F(KYUserInfoTest, WithNoKeyringTheTokensStayInThePrivateFile) {
    // An unavailable keyring leaves the tokens in the file, which is still 0600.
    keyring->setAvailable(false);
    makeStore()->saveUserInfo(signedInRecord());
    EXPECT_TRUE(fileContent().contains(kRefresh.toUtf8()));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_TRUE(makeStore()->isLogin());

    // Without any secret store at all, the same.
    KYUserInfo plain(path, nullptr);
    EXPECT_EQ(plain.refreshToken(), kRefresh);
}

TEST_F(KYUserInfoTest, AKeyringPromptCancelledOnceLeavesTheTokensInThePrivateFileAndIsNeverShownAgain) {
    const QString marker = folder + QStringLiteral("/keyring-declined");
    // Seconds the remembering store waits for an answer.
    constexpr double kAnswerSeconds = 3;
    // Signing in makes the keyring ask for a new keyring's password; the
    // person cancels its prompt after five seconds.
    auto prompting = std::make_shared<MemorySecretStore>(false, 5.0);
    {
        // Wrapped in a RememberingSecretStore with the marker path and the three-second answer
        // time.
        KYUserInfo store(path, std::make_shared<platform::RememberingSecretStore>(prompting, marker, kAnswerSeconds));
        store.saveUserInfo(signedInRecord());
        Scheduler::main().advance(kAnswerSeconds);
        // Saves while the prompt is up, and after it, ask nothing more.
        store.updateUserInfoWithDict(Json::object({{"access_token", "acc-new"}}));
        Scheduler::main().advance(2.0);
        store.updateUserInfoWithDict(Json::object({{"refresh_token", "ref-new"}}));
        Scheduler::main().runUntilIdle();
        // Three saves, only one prompt.
        EXPECT_EQ(prompting->asked(), 1);
    }
    // The file is read only once background writes have landed.
    platform::BackgroundWriter::shared().waitUntilIdle();
    EXPECT_TRUE(fileContent().contains("ref-new"));
    EXPECT_EQ(modeOf(path), 0600);

    // A later start, with a keyring that would answer now: signed in from
    // the file, and neither saving nor signing out asks the keyring.
    auto keyringNow = std::make_shared<MemorySecretStore>();
    // A new start with the same marker: the keyring is left alone even though it would answer.
    KYUserInfo again(path, std::make_shared<platform::RememberingSecretStore>(keyringNow, marker, kAnswerSeconds));
    EXPECT_TRUE(again.isLogin());
    EXPECT_EQ(again.refreshToken(), QStringLiteral("ref-new"));
    again.updateUserInfoWithDict(Json::object({{"access_token", "acc-later"}}));
    Scheduler::main().runUntilIdle();
    again.reset();
    Scheduler::main().runUntilIdle();
    platform::BackgroundWriter::shared().waitUntilIdle();
    EXPECT_EQ(keyringNow->asked(), 0);
    // Sign-out took the refresh token out of the file.
    EXPECT_FALSE(fileContent().contains("ref-new"));
}

TEST_F(KYUserInfoTest, ResetSignsOutForGoodAndLateMergesAreDropped) {
    auto store = makeStore();
    store->saveUserInfo(signedInRecord());
    // Late calls below pass this generation, as requests started before the sign-out would.
    const quint64 before = store->generation();
    Announcements heard(*store);
    // Left by a write of the signed-in record that a kill cut short.
    const QString stale = platform::AppDirs::dataDir() + "/.UserInfo.atomicwrite-q7Rz2K";
    ASSERT_TRUE(platform::files::writeAtomically(stale, signedInRecord().dump()).ok());

    store->reset();
    EXPECT_NE(store->generation(), before);
    // The file is gone at once, and still gone once queued writes have landed, so no queued write
    // brings it back.
    EXPECT_FALSE(platform::files::exists(path));
    platform::BackgroundWriter::shared().waitUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(stale)) << "swept at sign-out";
    EXPECT_TRUE(keyring->entries().empty());
    EXPECT_EQ(store->userInfoDict(), Json::object());
    EXPECT_FALSE(store->isLogin());
    EXPECT_EQ(store->spouseUserID(), 0u);
    EXPECT_EQ(store->babyStatus(), KYBabyStatusHasChildren);
    EXPECT_EQ(store->babyInfo(), "");
    const auto counts = heard.take();
    EXPECT_EQ(counts.size(), 19u) << "everything but babyStatus, which was has_children already";
    EXPECT_EQ(counts.count("babyStatus"), 0u);

    // An answer to a request started before the sign-out.
    EXPECT_FALSE(store->updateUserInfoWithDict(signedInRecord(), before));
    EXPECT_FALSE(store->saveUserInfo(signedInRecord(), before));
    EXPECT_FALSE(store->saveTokenInfo(signedInRecord(), before));
    EXPECT_FALSE(store->removeSpouseInfo(before));
    EXPECT_EQ(store->userInfoDict(), Json::object());
    EXPECT_TRUE(store->accessToken().isEmpty());
    EXPECT_FALSE(platform::files::exists(path));
    EXPECT_TRUE(heard.take().empty());

    // A merge of this generation starts from the empty record.
    EXPECT_TRUE(store->updateUserInfoWithDict(Json::object({{"name", "Late"}}), store->generation()));
    EXPECT_EQ(store->userInfoDict(), Json::object({{"name", "Late"}}));
    EXPECT_FALSE(store->isLogin());
    // The phone from before the sign-out is not carried into the new file.
    EXPECT_FALSE(fileContent().contains(kPhone.toUtf8()));
    EXPECT_FALSE(makeStore()->isLogin());
}

TEST_F(KYUserInfoTest, OnlyTheSignOutOfASignedInUserDropsWhatWasUnderWay) {
    struct Case {
        const char* what;
        std::function<void(KYUserInfo&)> before;
        bool dropsLateAnswers;
    };
    // Only resetting a signed-in user bumps the generation. After a bare token grant, or a profile
    // without tokens, late answers from before the reset still apply.
    const Case cases[] = {
        {"nobody signed in", [](KYUserInfo&) {}, false},
        // A sign-in whose record is still on its way.
        {"tokens granted, record not saved yet",
         [](KYUserInfo& store) {
             store.saveTokenInfo(Json::object({{"token_type", "Bearer"},
                                               {"access_token", kAccess},
                                               {"refresh_token", kRefresh},
                                               {"expires_in", 1700007200}}));
         },
         false},
        {"a profile without tokens",
         [](KYUserInfo& store) {
             store.saveUserInfo(Json::object({{"id", 5}}));
         },
         false},
        {"signed in", [](KYUserInfo& store) { store.saveUserInfo(signedInRecord()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = makeStore();
        // Starts from nothing, whatever the last case left in the file.
        store->reset();
        c.before(*store);
        const quint64 startedIn = store->generation();
        store->reset();
        EXPECT_EQ(store->generation() != startedIn, c.dropsLateAnswers);
        // Without a bump the late calls succeed and set the name.
        EXPECT_EQ(store->saveTokenInfo(Json::object({{"access_token", "acc-late"}}), startedIn), !c.dropsLateAnswers);
        EXPECT_EQ(store->updateUserInfoWithDict(Json::object({{"name", "Late"}}), startedIn), !c.dropsLateAnswers);
        EXPECT_EQ(store->userName(), c.dropsLateAnswers ? "" : "Late");
    }
}

// The keyring answers a second after each call, one operation at a time.
class KYUserInfoSlowKeyringTest : public KYUserInfoTest {
protected:
    // The keyring is replaced before any test calls makeStore, which reads this member.
    void SetUp() override {
        KYUserInfoTest::SetUp();
        keyring = std::make_shared<MemorySecretStore>(true, kSecondsPerAnswer);
    }
    static constexpr double kSecondsPerAnswer = 1.0;
};

TEST_F(KYUserInfoSlowKeyringTest, SavesAndSignOutsNeverWaitForTheKeyringNorRunOtherWork) {
    auto store = makeStore();
    Announcements heard(*store);
    // Main-loop work that is due: a timer, a network answer, a paint.
    bool otherWorkRan = false;
    const auto owner = std::make_shared<int>(0);
    // Work due now on the main scheduler; it runs only if something turns the loop.
    Scheduler::main().after(0, owner, [&] { otherWorkRan = true; });

    int observed = 0;
    heard.onEach = [&] {
        EXPECT_FALSE(otherWorkRan);
        EXPECT_GT(keyring->unanswered(), 0) << "announced without waiting for the keyring";
        ++observed;
    };
    int onDiskChecks = 0;
    // Builds a second store from disk during the announcement, so the file and the keyring must
    // already agree with the new value.
    const auto reportedSignIn = store->isLoginProperty().observe([&](const bool&, const bool& now) {
        // Whoever hears of the sign-in or sign-out may rely on the next start
        // reading the same.
        EXPECT_EQ(KYUserInfo(path, keyring).isLogin(), now);
        EXPECT_FALSE(otherWorkRan);
        ++onDiskChecks;
    });

    store->saveUserInfo(signedInRecord());
    EXPECT_FALSE(otherWorkRan);
    store->updateUserInfoWithDict(Json::object({{"access_token", "acc-2"}}));
    store->reset();
    EXPECT_FALSE(otherWorkRan);
    // Two isLogin changes, the sign-in and the sign-out; the token merge leaves isLogin alone.
    EXPECT_EQ(onDiskChecks, 2);
    EXPECT_GT(observed, 0);

    // The store's start reads the keyring without running other work either.
    store->saveUserInfo(signedInRecord());
    // Ten answer times: the keyring catches up and the due work runs.
    Scheduler::main().advance(10 * kSecondsPerAnswer);
    ASSERT_TRUE(otherWorkRan);
    otherWorkRan = false;
    Scheduler::main().after(0, owner, [&] { otherWorkRan = true; });
    heard.onEach = nullptr;
    // A new store reading the keyring at its start still runs no other work.
    EXPECT_TRUE(makeStore()->isLogin());
    EXPECT_FALSE(otherWorkRan);
}

TEST_F(KYUserInfoSlowKeyringTest, TheFileAndTheKeyringTogetherAlwaysGiveBackTheLastRecord) {
    Json other = signedInRecord();
    other.set("access_token", "acc-other");
    other.set("refresh_token", "ref-other");
    Json renamed = signedInRecord();
    renamed.set("name", "Mama");

    // Save, sign out, let one keyring answer arrive, or switch the keyring off.
    enum class Kind { Save, Reset, Answer, KeyringOff };
    struct Step {
        Kind kind;
        Json record = Json();
    };
    const Step answer{Kind::Answer};
    const Step reset{Kind::Reset};
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // At the end: the keyring's access token (empty: no entry), and
        // whether the tokens are still in the file.
        QString keyringAccessToken;
        bool fileHoldsTokens;
    };
    // Each keyring call takes one answer time, one after another, so two saves, or a save and a
    // sign-out, need two answers before the keyring settles. With the keyring off, the newer
    // tokens go to the file while the keyring keeps the first access token.
    const std::vector<Case> cases = {
        {"a sign-in, answered", {{Kind::Save, signedInRecord()}, answer}, kAccess, false},
        {"new tokens before the first answer",
         {{Kind::Save, signedInRecord()}, {Kind::Save, other}, answer, answer},
         "acc-other",
         false},
        {"a profile change while the tokens are on their way",
         {{Kind::Save, signedInRecord()}, {Kind::Save, renamed}, answer},
         kAccess,
         false},
        {"a sign-out before the keyring answered", {{Kind::Save, signedInRecord()}, reset, answer, answer}, "", false},
        {"signed out and in again before any answer",
         {{Kind::Save, signedInRecord()}, reset, {Kind::Save, signedInRecord()}, answer, answer, answer},
         kAccess,
         false},
        {"a keyring that stops answering",
         {{Kind::Save, signedInRecord()}, answer, {Kind::KeyringOff}, {Kind::Save, other}, answer},
         kAccess,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        (void)platform::files::remove(path);
        // A fresh slow keyring for each case; the file was removed just before.
        keyring = std::make_shared<MemorySecretStore>(true, kSecondsPerAnswer);
        auto store = makeStore();
        int stepNumber = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(++stepNumber);
            switch (step.kind) {
            case Kind::Save:
                store->saveUserInfo(step.record);
                break;
            case Kind::Reset:
                store->reset();
                break;
            case Kind::Answer:
                Scheduler::main().advance(kSecondsPerAnswer);
                break;
            case Kind::KeyringOff:
                keyring->setAvailable(false);
                break;
            }
            // A start after a crash at this moment, when the operations on
            // their way never happen, reads what the store holds.
            const auto keyringAfterCrash = std::make_shared<MemorySecretStore>();
            // The copy holds only what the keyring has answered so far.
            keyringAfterCrash->setEntries(keyring->entries());
            const KYUserInfo restarted(path, keyringAfterCrash);
            EXPECT_EQ(restarted.isLogin(), store->isLogin());
            EXPECT_EQ(restarted.accessToken(), store->accessToken());
            EXPECT_EQ(restarted.refreshToken(), store->refreshToken());
            EXPECT_EQ(restarted.userName(), store->userName());
        }
        EXPECT_EQ(keyring->unanswered(), 0);
        // The keyring entry that holds the tokens as JSON.
        const auto entry = keyring->entries().find("UserInfo.tokens");
        const QString held = entry == keyring->entries().end()
                                 ? QString()
                                 : Json::parse(entry->second).valueOr(Json())["access_token"].stringValue();
        EXPECT_EQ(held, c.keyringAccessToken);
        EXPECT_EQ(fileContent().contains("refresh_token"), c.fileHoldsTokens);
    }
}

class KYUserInfoRequestTest : public KYUserInfoTest {
protected:
    // Requests go to the local service: a user info request is answered with the full record,
    // profile updates are accepted, and the body of a baby update is kept.
    void SetUp() override {
        KYUserInfoTest::SetUp();
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        service.route(KYRequest::path(api::userInfo), [](const LocalService::Request&) {
            return LocalService::envelope(0, "ok", Json::object({{"user_info", signedInRecord()}}));
        });
        service.route(KYRequest::path(api::updateProfile),
                      [](const LocalService::Request&) { return LocalService::envelope(0, "ok"); });
        service.route(KYRequest::path(api::updateBabyProfile), [this](const LocalService::Request& request) {
            babyBody = request.body;
            return LocalService::envelope(0, "ok");
        });
    }

    LocalService service;
    QByteArray babyBody;
};

TEST_F(KYUserInfoRequestTest, AnswersMergeUnlessTheUserSignedOutMeanwhile) {
    auto store = makeStore();
    bool succeeded = false;
    // The success callback receives the user_info object, which the store merges.
    const auto first = KYUserInfoRequests::refreshUserInfo(
        *store, [&](const Json& userInfo) { succeeded = userInfo["id"] == Json(42); }, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return succeeded; }));
    EXPECT_EQ(store->userID(), 42u);

    ASSERT_TRUE(store->isLogin());
    bool done = false;
    // Preset to a non-null text, so a failure callback with no message can be told apart from no
    // call at all.
    std::optional<QString> message = QStringLiteral("unset");
    const auto refresh = KYUserInfoRequests::refreshUserInfo(
        *store, [&](const Json&) { done = true; },
        [&](const std::optional<QString>& m) {
            message = m;
            done = true;
        });
    bool nameAnswered = false;
    const auto rename = KYUserInfoRequests::updateUserName(
        *store, "Late name", [&] { nameAnswered = true; }, [&](const std::optional<QString>&) { nameAnswered = true; });
    // Both answers then arrive for an older generation.
    store->reset(); // signs out while both are on their way
    ASSERT_TRUE(testing_support::waitUntil([&] { return done && nameAnswered; }));
    // The first refresh, the second one and the rename all reached the service.
    EXPECT_EQ(service.requests().size(), 3u);
    platform::BackgroundWriter::shared().waitUntilIdle();
    // The refresh reports failure with no message, and nothing of either answer reaches the store
    // or the file.
    EXPECT_EQ(message, std::nullopt);
    EXPECT_EQ(store->userID(), 0u);
    EXPECT_TRUE(store->userName().isEmpty());
    EXPECT_FALSE(platform::files::exists(path));

    // Preparing: no birthday sent, the text "0" kept.
    done = false;
    // Status preparing: the given birthday is not sent, and the record keeps the text "0".
    const auto baby = KYUserInfoRequests::updateBabyInfoWithStatus(
        *store, KYBabyStatusPreparing, KYGenderFemale, platform::Date::fromTimeIntervalSince1970(1e9),
        [&] { done = true; }, [](const std::optional<QString>&) {});
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_FALSE(babyBody.contains("baby_birthday"));
    EXPECT_EQ(store->userInfoDict()["baby_birthday"], Json("0"));
    EXPECT_EQ(store->babyInfo(), "备孕");
}

} // namespace

} // namespace ky_user_info_test
