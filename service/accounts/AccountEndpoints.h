#pragma once

#include "service/server/Endpoint.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "service/store/ServiceStoreHandle.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

// The service's accounts: OAuth sign-in by phone code or by a WeChat or QQ
// account (binding a phone number when the account has none yet), token
// refresh and sign-out, validation codes, and the signed-in user's own
// record. Installing it also makes it the service's token check, so every
// SignedIn endpoint asks it about the "Authorization" header.
//
// Sample accounts: a mother and a father linked to each other with one
// child, a parent who has not filled in the first-run identity yet, and the
// father's WeChat account. A phone number never seen before signs up.
//
// Accounts, their social accounts and their grants are kept in the
// service's store (tokens only as their hashes), so that a restart keeps
// everyone signed in to the same account. Until the store opens, every
// account request answers kStoreFailedCode.
//
// Nothing is texted or called: a validation code is made at random when
// asked for and written to the log as "code NNNNNN for <phone>", where the
// person running the app reads it. It is never in an answer. It signs in
// once, within kValidationCodeLifetime, and kMaxValidationCodeTries wrong
// codes for the phone void it. A phone gets at most kMaxCodesPerHour codes
// in any hour and kMaxWrongGuessesPerDay wrong guesses in any day, across
// its codes; past either, it is refused with a message saying when to try
// again. The store keeps what each phone used, so a restart resets none of
// it. At that rate a six-digit code takes tens of thousands of days to
// guess.
class AccountEndpoints {
public:
    static constexpr qint64 kValidationCodeLifetime = 600;
    static constexpr int kMaxValidationCodeTries = 5;
    static constexpr int kMaxCodesPerHour = 10;
    static constexpr int kMaxWrongGuessesPerDay = 20;
    static constexpr qint64 kDefaultTokenLifetime = 7200;
    static inline const QString kTokenType = QStringLiteral("Bearer");
    static inline const QString kClientId = QStringLiteral("1");

    // Business codes of refused requests (never the invalid-token code: a
    // refused sign-in or refresh must not sign anybody out).
    static constexpr int kBadParameterCode = 100100;
    static constexpr int kInvalidClientCode = 100101;
    static constexpr int kWrongValidationCode = 100102;
    static constexpr int kStaleRefreshToken = 100103;
    static constexpr int kStaleTempToken = 100104;
    static constexpr int kNotMobileCode = 100105;
    static constexpr int kSocialAuthFailed = 100106;
    static constexpr int kTooManyCodesCode = 100107;
    static constexpr int kTooManyGuessesCode = 100108;
    static constexpr int kNeedsPhoneCode = 100109;
    static constexpr int kNameTooLongCode = 100201;
    static constexpr int kBadAvatarCode = 100202;
    // A linked pair would be two mothers or two fathers: the family's code,
    // answered also when a first-run identity would make it so.
    static constexpr int kSameRoleCode = 100309;
    // The store could not be written; nothing changed.
    static constexpr int kStoreFailedCode = endpoint::kStoreFailedCode;
    static constexpr int kMaxNameLength = 14;

    static inline const QString kMotherPhone = QStringLiteral("13812345678");
    static inline const QString kFatherPhone = QStringLiteral("13987654321");
    static inline const QString kNewParentPhone = QStringLiteral("13700001111");
    static constexpr quint64 kMotherId = 10086;
    static constexpr quint64 kFatherId = 10087;
    static constexpr quint64 kNewParentId = 10088;
    static inline const QString kFatherWeChatAccount = QStringLiteral("oWx3K1chenzhiyuan");
    // The sample parents' avatars: picture keys of the service's own pictures.
    static inline const QString kMotherAvatar = QStringLiteral("5f2b9c1e-7a43-4d8e-9b61-3c0a8e2f4d17");
    static inline const QString kFatherAvatar = QStringLiteral("a81d3f60-2c9e-4b75-8e14-6f7b0d9c2a53");

    // Routes the endpoints on the service and installs the token check,
    // keeping the accounts in `store`. The routes share the returned
    // object, which must not be used once the service is gone.
    static std::shared_ptr<AccountEndpoints> install(LocalService& service, std::shared_ptr<ServiceStoreHandle> store);
    // The same over a store of their own that lasts as long as they do.
    static std::shared_ptr<AccountEndpoints> install(LocalService& service);

    // The store the accounts are kept in.
    const std::shared_ptr<ServiceStoreHandle>& storeHandle() const { return store_; }
    // Keeps the accounts in `store` from now on (the course side's, so
    // that both share one).
    void setStore(std::shared_ptr<ServiceStoreHandle> store);

    // The secret every "/api/oauth/" request must carry with client id "1".
    void setClientSecret(const QString& secret) { clientSecret_ = secret; }
    // Where a saved first-run identity goes besides the account: the
    // family's store, told the linked spouse (0 for none). Anything but
    // Saved refuses the save, and the account stays as it was: RoleTaken
    // with kSameRoleCode and a message naming the spouse's role. Without a
    // writer the account alone keeps it.
    using IdentityWriter =
        std::function<PlanStore::IdentitySave(quint64 userId, quint64 spouseId, const PlanStore::Identity& identity)>;
    void setIdentityWriter(IdentityWriter writer) { identityWriter_ = std::move(writer); }
    // The "expires_in" of every token answer from now on, in seconds.
    void setTokenLifetime(qint64 seconds) { tokenLifetime_ = seconds; }

    // The user's record in the service's form, or Missing (also when the
    // store cannot be opened).
    platform::Json userRecord(quint64 userId) const;
    // Whether a refresh token would still be honoured.
    bool isRefreshTokenLive(const QString& refreshToken) const;
    // The store's mark as the token check read it for this request, before
    // its handler ran; nothing when the check did not read the store for
    // it. A handler that gives an answer again while the store stays as it
    // was compares with this rather than reading the mark a second time.
    std::optional<sql::Connection::ChangeMark> signInMark(const LocalService::Request& request) const;
    // Tests only, in place of reading the log: the code that would sign in
    // this phone now; empty when there is none.
    QString validationCodeFor(const QString& phone) const;

private:
    using User = AccountStore::Account;
    struct ValidationCode {
        QString code;
        double expiresAt = 0;
        int triesLeft = kMaxValidationCodeTries;
    };
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;
    using Form = std::map<QString, QString>;

    AccountEndpoints(const LocalService& service, std::shared_ptr<ServiceStoreHandle> store);
    ServiceStore* store() const { return store_ ? store_->get() : nullptr; }

    Answer token(const Request& request);
    Answer bindAccount(const Request& request);
    Answer thirdPartyCallback(const Request& request);
    Answer logout(const Request& request);
    Answer sendValidationCode(const Request& request);
    Answer userInfo(const Request& request) const;
    Answer updateProfile(const Request& request);
    Answer updateBabyProfile(const Request& request);
    Answer filledUpProfile(const Request& request);

    // Null when the client is who it says it is; else the refusal.
    std::optional<Answer> refuseClient(const Form& form) const;
    // Uses up the phone's validation code when it signs in.
    std::optional<Answer> refuseSignIn(const Form& form);
    // Null when the code signs the phone in (and is used up); else the
    // refusal.
    std::optional<Answer> takeValidationCode(const QString& phone, const QString& code);
    static Form form(const Request& request);
    // A new grant for the user; nothing when the store refused it.
    std::optional<Answer> grantFor(AccountStore& store, quint64 userId);
    // The phone's account, signing it up when it is new.
    static std::optional<User> userWithPhone(AccountStore& store, const QString& phone);
    // The user whose live grant the request's access token is; nothing
    // when there is none.
    std::optional<quint64> signedInUser(ServiceStore& store, const Request& request);
    static platform::Json record(const AccountStore::Couple& couple);

    const LocalService* service_;
    QString clientSecret_;
    qint64 tokenLifetime_ = kDefaultTokenLifetime;
    IdentityWriter identityWriter_;
    std::shared_ptr<ServiceStoreHandle> store_;
    // Short-lived: a restart only makes the user ask for a new one.
    std::map<QString, ValidationCode> codes_; // phone -> the last code sent
    // The grants found for access tokens, each with the store's mark it
    // was found under and given again while the mark stays: a signed-in
    // request reads the store once, for the mark, rather than hashing its
    // token and looking the hash up. Kept in memory only, for this run.
    struct CheckedToken {
        AccountStore::Grant grant;
        sql::Connection::ChangeMark mark;
    };
    static constexpr std::size_t kCheckedTokensKept = 256;
    std::unordered_map<QString, CheckedToken> checkedTokens_;
    // The mark the token check read last, and the request it read it for.
    quint64 markedRequest_ = 0;
    sql::Connection::ChangeMark signInMark_;
};

// Shorthand for AccountEndpoints::install.
std::shared_ptr<AccountEndpoints> installAccountEndpoints(LocalService& service);
