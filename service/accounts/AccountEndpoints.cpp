/*
 * Serves the account endpoints over the service's store: sign-in by phone code or social account,
 * refresh, sign-out, code sending, and profile reads and writes. install builds one shared object,
 * routes each path to a member through a lambda that holds it, and makes signedInUser the gate for
 * SignedIn routes. Validation codes live only in codes_, while the counts that limit them,
 * accounts, grants and temp tokens go through AccountStore. Sign-in is a chain: refuseClient, then
 * refuseSignIn's checks, then takeValidationCode, then a transaction that finds or creates the
 * user and calls grantFor. The gate caches grants in checkedTokens_ keyed by the store's change
 * mark, and remembers that mark per request for signInMark.
 */
#include "service/accounts/AccountEndpoints.h"
#include "api/KYEndpoints.h"

#include "service/server/Endpoint.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

using endpoint::isMobile;
using endpoint::refusal;
using endpoint::storeFailure;
using endpoint::success;
using platform::Json;

namespace {

// Dates the app sends are days in China.
constexpr int kServiceZoneOffset = 8 * 3600;
// Tokens of every kind: 40 hexadecimal digits.
constexpr int kTokenHexLength = 40;

// Each 32-bit draw gives up to eight hex digits, padded with leading zeros, so five draws make
// exactly 40; a draw of 0xab adds "000000ab".
QString randomToken() {
    QString token;
    while (token.size() < kTokenHexLength) {
        token += QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    }
    return token.left(kTokenHexLength);
}

// A form field; empty when absent.
QString fieldOf(const std::map<QString, QString>& form, const char* name) {
    const auto it = form.find(QString::fromLatin1(name));
    return it != form.end() ? it->second : QString();
}

// Six digits, as a text message would carry.
constexpr int kValidationCodeDigits = 6;
// bounded() draws from 0 to 999999, so every value fits in six digits.
constexpr quint32 kValidationCodeRange = 1000000;

QString randomValidationCode() {
    // rightJustified keeps the leading zeros: a draw of 42 becomes "000042".
    return QString::number(QRandomGenerator::system()->bounded(kValidationCodeRange))
        .rightJustified(kValidationCodeDigits, QLatin1Char('0'));
}

constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;

LocalService::Answer tooManyCodes() {
    return refusal(AccountEndpoints::kTooManyCodesCode, "验证码发送过于频繁，请一小时后再试");
}

// Answered both when a guess is checked and when a code is asked for past the daily limit.
LocalService::Answer tooManyGuesses() {
    return refusal(AccountEndpoints::kTooManyGuessesCode, "验证码错误次数过多，请明天再试");
}

qint64 dayInChina(int year, int month, int day) {
    // Midnight at UTC+8 in seconds since the epoch: 28800 seconds before UTC midnight of the same
    // date.
    return QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone(kServiceZoneOffset)).toSecsSinceEpoch();
}

} // namespace

std::shared_ptr<AccountEndpoints> installAccountEndpoints(LocalService& service) {
    return AccountEndpoints::install(service);
}

std::shared_ptr<AccountEndpoints> AccountEndpoints::install(LocalService& service) {
    // The clock lambda keeps only a pointer to the service, so the store must not ask the time
    // once the service is gone.
    const LocalService* clock = &service;
    return install(service, ServiceStoreHandle::temporary([clock] { return clock->now(); }));
}

std::shared_ptr<AccountEndpoints> AccountEndpoints::install(LocalService& service,
                                                            std::shared_ptr<ServiceStoreHandle> store) {
    // The constructor is private, so the object is made with new inside this member rather than by
    // make_shared.
    std::shared_ptr<AccountEndpoints> self(new AccountEndpoints(service, std::move(store)));
    using Access = LocalService::Access;
    // Each route holds a copy of self, so the object lives as long as any route does.
    auto bind = [self](Answer (AccountEndpoints::*handler)(const Request&)) {
        return [self, handler](const Request& request) { return ((*self).*handler)(request); };
    };
    service.route(QString::fromLatin1(api::token.path), bind(&AccountEndpoints::token));
    service.route(QString::fromLatin1(api::bindAccount.path), bind(&AccountEndpoints::bindAccount));
    service.route(QString::fromLatin1(api::thirdPartyCallback.path), bind(&AccountEndpoints::thirdPartyCallback));
    service.route(QString::fromLatin1(api::logout.path), bind(&AccountEndpoints::logout));
    service.route(QString::fromLatin1(api::sendValidationCode.path), bind(&AccountEndpoints::sendValidationCode));
    // userInfo is const, so its member pointer does not fit bind's parameter type, and a lambda
    // calls it instead.
    service.route(
        QString::fromLatin1(api::userInfo.path), [self](const Request& request) { return self->userInfo(request); },
        Access::SignedIn);
    service.route(QString::fromLatin1(api::updateProfile.path), bind(&AccountEndpoints::updateProfile),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::updateBabyProfile.path), bind(&AccountEndpoints::updateBabyProfile),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::filledUpProfile.path), bind(&AccountEndpoints::filledUpProfile),
                  Access::SignedIn);
    // nullopt from the gate means no signed-in user, while user 0 lets the request through; each
    // SignedIn handler answers storeFailure on seeing 0.
    service.setSignInGate([self](const Request& request) -> std::optional<quint64> {
        ServiceStore* const store = self->store();
        if (!store) {
            // A store that cannot be opened signs nobody out: the endpoint
            // answers the store's failure itself.
            return 0;
        }
        return self->signedInUser(*store, request);
    });
    return self;
}

AccountEndpoints::AccountEndpoints(const LocalService& service, std::shared_ptr<ServiceStoreHandle> store)
    : service_(&service), store_(std::move(store)) {}

AccountEndpoints::Form AccountEndpoints::form(const Request& request) {
    Form fields;
    for (const auto& [name, value] : request.formFields()) {
        // std::map::emplace leaves an existing key untouched, which is what keeps the first value.
        fields.emplace(name, value); // the first value wins
    }
    return fields;
}

std::optional<LocalService::Answer> AccountEndpoints::refuseClient(const Form& form) const {
    // With no secret set every client is refused, since an empty clientSecret_ fails the check on
    // its own.
    if (fieldOf(form, "client_id") != kClientId || clientSecret_.isEmpty()
        || fieldOf(form, "client_secret") != clientSecret_) {
        return refusal(kInvalidClientCode, "客户端认证失败");
    }
    return std::nullopt;
}

std::optional<LocalService::Answer> AccountEndpoints::refuseSignIn(const Form& form) {
    // The checks run in this order so that a code is spent only when the client, grant type and
    // phone all pass.
    if (auto refused = refuseClient(form)) {
        return refused;
    }
    if (fieldOf(form, "grant_type") != QLatin1String("validation_code")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (!isMobile(fieldOf(form, "username"))) {
        return refusal(kNotMobileCode, "请输入正确的手机号");
    }
    return takeValidationCode(fieldOf(form, "username"), fieldOf(form, "validation_code"));
}

std::optional<LocalService::Answer> AccountEndpoints::takeValidationCode(const QString& phone, const QString& code) {
    const Answer wrong = refusal(kWrongValidationCode, "验证码错误");
    const auto sent = codes_.find(phone);
    if (sent == codes_.end()) {
        return wrong;
    }
    const double now = service_->now();
    // An expired code is dropped the next time it is tried, and no wrong guess is counted for it.
    if (sent->second.expiresAt <= now) {
        codes_.erase(sent);
        return wrong;
    }
    // When the store cannot be opened, the code is kept and no guess is counted.
    AccountStore* const accounts = store() ? &store()->accounts() : nullptr;
    if (!accounts) {
        return storeFailure();
    }
    // Six digits are quickly guessed by a caller who may keep trying: the
    // guesses a phone has in a day are counted across all its codes, and
    // none is checked past the limit.
    const int wrongToday = accounts->codeEventsSince(phone, AccountStore::CodeEvent::WrongGuess, now - kDay);
    // At the limit the code is dropped without being compared, so even a right code is refused for
    // the rest of the day.
    if (wrongToday >= kMaxWrongGuessesPerDay) {
        codes_.erase(sent);
        return tooManyGuesses();
    }
    if (code != sent->second.code) {
        // The wrong guess is recorded before the tries are counted down; if recording fails, the
        // code keeps its tries.
        if (!accounts->addCodeEvent(phone, AccountStore::CodeEvent::WrongGuess, now)) {
            return storeFailure();
        }
        // triesLeft starts at kMaxValidationCodeTries: with 5, the fifth wrong guess brings it to
        // 0 and the code is gone.
        if (--sent->second.triesLeft <= 0) {
            codes_.erase(sent);
        }
        return wrong;
    }
    // A right code is erased at once, so it signs in only once.
    codes_.erase(sent);
    return std::nullopt;
}

QString AccountEndpoints::validationCodeFor(const QString& phone) const {
    const auto sent = codes_.find(phone);
    // An expired code reads as empty here but stays in codes_, since this const member cannot
    // erase it.
    return sent != codes_.end() && sent->second.expiresAt > service_->now() ? sent->second.code : QString();
}

LocalService::Answer AccountEndpoints::token(const Request& request) {
    ServiceStore* const store = this->store();
    if (!store) {
        return storeFailure();
    }
    const Form fields = form(request);
    const QString grantType = fieldOf(fields, "grant_type");
    // A refresh needs only the client and a known refresh token; any other grant type goes to the
    // phone-code sign-in below, where refuseSignIn demands validation_code.
    if (grantType == QLatin1String("refresh_token")) {
        if (auto refused = refuseClient(fields)) {
            return *refused;
        }
        const QString refreshToken = fieldOf(fields, "refresh_token");
        // An empty token is never looked up.
        const auto grant = refreshToken.isEmpty() ? std::nullopt : store->accounts().grantOfRefreshToken(refreshToken);
        if (!grant) {
            return refusal(kStaleRefreshToken, "登录已过期，请重新登录");
        }
        // A refresh token is good once: the old pair ends with it.
        std::optional<Answer> answer;
        // endGrant runs before grantFor in one transaction. answer gets a value only when grantFor
        // succeeds, and && stops otherwise, so done being true means answer is set.
        const bool done = store->transaction([&] {
            return store->accounts().endGrant(refreshToken)
                   && (answer = grantFor(store->accounts(), grant->userId)).has_value();
        });
        return done ? *answer : storeFailure();
    }
    // When refuseSignIn lets the request on, it has already used up the phone's code.
    if (auto refused = refuseSignIn(fields)) {
        return *refused;
    }
    std::optional<Answer> answer;
    const bool done = store->transaction([&] {
        // userWithPhone signs up an unknown number inside the same transaction as its first grant.
        const auto user = userWithPhone(store->accounts(), fields.at(QStringLiteral("username")));
        return user && (answer = grantFor(store->accounts(), user->id)).has_value();
    });
    return done ? *answer : storeFailure();
}

LocalService::Answer AccountEndpoints::bindAccount(const Request& request) {
    ServiceStore* const store = this->store();
    if (!store) {
        return storeFailure();
    }
    const Form fields = form(request);
    // The phone is signed in by code first; the temp token from thirdPartyCallback then names the
    // social account to bind to it.
    if (auto refused = refuseSignIn(fields)) {
        return *refused;
    }
    const QString tempToken = fieldOf(fields, "temp_token");
    const auto social = tempToken.isEmpty() ? std::nullopt : store->accounts().socialAccountOfTempToken(tempToken);
    if (!social) {
        return refusal(kStaleTempToken, "授权已过期，请重新登录");
    }
    std::optional<Answer> answer;
    // Binding, removing the temp token and granting share one transaction, and any failing step
    // makes done false and the answer storeFailure. Removing the temp token keeps it from binding
    // again.
    const bool done = store->transaction([&] {
        const auto user = userWithPhone(store->accounts(), fields.at(QStringLiteral("username")));
        return user && store->accounts().bindSocialAccount(social->first, social->second, user->id)
               && store->accounts().removeTempToken(tempToken)
               && (answer = grantFor(store->accounts(), user->id)).has_value();
    });
    return done ? *answer : storeFailure();
}

LocalService::Answer AccountEndpoints::thirdPartyCallback(const Request& request) {
    ServiceStore* const store = this->store();
    if (!store) {
        return storeFailure();
    }
    const Form fields = form(request);
    if (auto refused = refuseClient(fields)) {
        return *refused;
    }
    const QString type = fieldOf(fields, "oauth_type");
    const QString platformToken = fieldOf(fields, "access_token");
    const QString accountId = fieldOf(fields, "account_id");
    // Only the two app types are taken, and the platform token is only required to be non-empty.
    if ((type != QLatin1String("wechat_app") && type != QLatin1String("qq_app")) || platformToken.isEmpty()
        || accountId.isEmpty()) {
        return refusal(kSocialAuthFailed, "第三方授权失败");
    }
    // A social account already bound signs its user straight in, without a phone code.
    if (const quint64 linked = store->accounts().userOfSocialAccount(type, accountId); linked != 0) {
        std::optional<Answer> answer = grantFor(store->accounts(), linked);
        return answer ? *answer : storeFailure();
    }
    // Otherwise the client gets a temp token, stored with its time of issue, to bring to
    // bindAccount along with a phone code.
    const QString tempToken = randomToken();
    if (!store->accounts().addTempToken(tempToken, type, accountId, service_->now())) {
        return storeFailure();
    }
    return LocalService::envelope(kNeedsPhoneCode, QStringLiteral("请绑定手机号"),
                                  Json::object({{QStringLiteral("temp_token"), tempToken}}));
}

LocalService::Answer AccountEndpoints::logout(const Request& request) {
    ServiceStore* const store = this->store();
    if (!store) {
        return storeFailure();
    }
    const Form fields = form(request);
    if (auto refused = refuseClient(fields)) {
        return *refused;
    }
    // The app has always sent its refresh token here under "access_token";
    // either token ends the grant. An unknown one has nothing left to end.
    const QString token = fieldOf(fields, "access_token");
    // An empty token writes nothing and still answers success.
    if (!token.isEmpty() && !store->accounts().endGrant(token)) {
        return storeFailure();
    }
    return success("success");
}

LocalService::Answer AccountEndpoints::sendValidationCode(const Request& request) {
    const Form fields = form(request);
    const QString type = fieldOf(fields, "type");
    const QString phone = fieldOf(fields, "mobile_phone");
    // Parameters are checked before the store is opened, so a malformed request is refused even
    // while the store is down.
    if (type != QLatin1String("sms") && type != QLatin1String("voice")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (!isMobile(phone)) {
        return refusal(kNotMobileCode, "请输入正确的手机号");
    }
    ServiceStore* const store = this->store();
    if (!store) {
        return storeFailure();
    }
    AccountStore& accounts = store->accounts();
    const double now = service_->now();
    // A phone out of guesses for the day would get a code it cannot use.
    if (accounts.codeEventsSince(phone, AccountStore::CodeEvent::WrongGuess, now - kDay) >= kMaxWrongGuessesPerDay) {
        return tooManyGuesses();
    }
    // The hourly count comes after the daily one, so a phone past both hears about its guesses.
    // With kMaxCodesPerHour at 10, the eleventh request within an hour is refused.
    if (accounts.codeEventsSince(phone, AccountStore::CodeEvent::Sent, now - kHour) >= kMaxCodesPerHour) {
        return tooManyCodes();
    }
    // The send is counted before the code is made; if that write fails, the previous code stays in
    // force.
    if (!accounts.addCodeEvent(phone, AccountStore::CodeEvent::Sent, now)) {
        return storeFailure();
    }
    // A new code replaces the one before, with its tries.
    const ValidationCode sent{randomValidationCode(), now + double(kValidationCodeLifetime)};
    // Assigning a fresh ValidationCode resets triesLeft to kMaxValidationCodeTries; expiresAt is
    // now plus kValidationCodeLifetime, 600 seconds.
    codes_[phone] = sent;
    // In place of the text message or call, for the person at the machine.
    qInfo("account service: code %s for %s", qPrintable(sent.code), qPrintable(phone));
    return success(type == QLatin1String("sms") ? "验证码已发送" : "请留意来电");
}

LocalService::Answer AccountEndpoints::userInfo(const Request& request) const {
    ServiceStore* const store = this->store();
    // User 0: the gate could not open the store a moment ago.
    const quint64 userId = request.userId;
    if (!store || userId == 0) {
        return storeFailure();
    }
    // A missing account also answers storeFailure.
    const auto couple = store->accounts().couple(userId);
    if (!couple) {
        return storeFailure();
    }
    return success("success", Json::object({{QStringLiteral("user_info"), record(*couple)}}));
}

LocalService::Answer AccountEndpoints::updateProfile(const Request& request) {
    ServiceStore* const store = this->store();
    // User 0: the gate could not open the store a moment ago.
    const quint64 userId = request.userId;
    if (!store || userId == 0) {
        return storeFailure();
    }
    const Form fields = form(request);
    const auto name = fields.find(QStringLiteral("name"));
    const auto avatar = fields.find(QStringLiteral("avatar"));
    // Fields are looked up by presence, so a present but empty avatar is still checked and
    // refused, while an absent one leaves the avatar as it was.
    if (name == fields.end() && avatar == fields.end()) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (name != fields.end() && name->second.trimmed().isEmpty()) {
        return refusal(kBadParameterCode, "昵称不能为空");
    }
    // size() counts UTF-16 code units, so fourteen Chinese characters fit, while a character
    // outside the basic plane counts twice.
    if (name != fields.end() && name->second.size() > kMaxNameLength) {
        return refusal(kNameTooLongCode, "昵称不能超过14个字");
    }
    if (avatar != fields.end()) {
        // Only a picture this user uploaded as an avatar.
        const auto upload = store->uploads().storedUpload(avatar->second);
        // The owner and kind come from the upload's token, so a key uploaded by another user or
        // for another kind is refused.
        if (!upload || upload->userId != userId || upload->kind != QLatin1String("avatar")) {
            return refusal(kBadAvatarCode, "头像无效");
        }
    }
    // The account is read, changed only in the given fields and written back whole.
    auto user = store->accounts().account(userId);
    if (!user) {
        return storeFailure();
    }
    if (name != fields.end()) {
        user->name = name->second;
    }
    if (avatar != fields.end()) {
        user->avatar = avatar->second;
    }
    if (!store->accounts().updateAccount(*user)) {
        return storeFailure();
    }
    return success("修改成功");
}

LocalService::Answer AccountEndpoints::updateBabyProfile(const Request& request) {
    ServiceStore* const store = this->store();
    // User 0: the gate could not open the store a moment ago.
    const quint64 userId = request.userId;
    if (!store || userId == 0) {
        return storeFailure();
    }
    const Form fields = form(request);
    const QString status = fieldOf(fields, "baby_status");
    const QString gender = fieldOf(fields, "baby_gender");
    // A preparing status takes no birthday and stores 0; the other two need a yyyy-MM-dd date.
    const bool preparing = status == QLatin1String("preparing");
    if (!preparing && status != QLatin1String("expectant") && status != QLatin1String("has_children")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (gender != QLatin1String("male") && gender != QLatin1String("female") && gender != QLatin1String("unknown")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    qint64 birthday = 0;
    if (!preparing) {
        const QDate date = QDate::fromString(fieldOf(fields, "baby_birthday"), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            return refusal(kBadParameterCode, "请选择宝宝生日");
        }
        birthday = dayInChina(date.year(), date.month(), date.day());
    }
    auto user = store->accounts().account(userId);
    if (!user) {
        return storeFailure();
    }
    user->babyStatus = status;
    user->babyGender = gender;
    user->babyBirthday = birthday;
    if (!store->accounts().updateAccount(*user)) {
        return storeFailure();
    }
    return success("修改成功");
}

LocalService::Answer AccountEndpoints::filledUpProfile(const Request& request) {
    ServiceStore* const store = this->store();
    // User 0: the gate could not open the store a moment ago.
    const quint64 userId = request.userId;
    if (!store || userId == 0) {
        return storeFailure();
    }
    const Form fields = form(request);
    const QString gender = fieldOf(fields, "gender");
    const QString status = fieldOf(fields, "baby_status");
    if (gender != QLatin1String("male") && gender != QLatin1String("female")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const bool preparing = status == QLatin1String("preparing");
    const bool born = status == QLatin1String("has_children");
    if (!preparing && !born && status != QLatin1String("expectant")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    PlanStore::Identity identity;
    // Female answers as mother and male as father.
    identity.role = gender == QLatin1String("female") ? QStringLiteral("mother") : QStringLiteral("father");
    identity.babyStatus = status;
    // Only a born child has a gender of its own.
    identity.babyGender = born ? fieldOf(fields, "baby_gender") : QStringLiteral("unknown");
    if (identity.babyGender != QLatin1String("male") && identity.babyGender != QLatin1String("female")
        && identity.babyGender != QLatin1String("unknown")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (!preparing) {
        const QDate date = QDate::fromString(fieldOf(fields, "baby_birthday"), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            // For an expecting parent the date is the due date, hence the different message.
            return refusal(kBadParameterCode, born ? "请选择宝宝生日" : "请选择预产期");
        }
        identity.babyBirthday = dayInChina(date.year(), date.month(), date.day());
    }
    // The family and the account in one write: a refused one leaves both
    // as they were.
    std::optional<Answer> refused;
    // The account is read inside the transaction, and the writer runs before the account is
    // changed.
    const bool saved = store->transaction([&] {
        auto user = store->accounts().account(userId);
        if (!user) {
            return false;
        }
        if (identityWriter_) {
            switch (identityWriter_(userId, user->spouseId, identity)) {
            case PlanStore::IdentitySave::Saved:
                break;
            case PlanStore::IdentitySave::RoleTaken:
                refused =
                    refusal(kSameRoleCode, gender == QLatin1String("female") ? "你关联的配偶已是妈妈，请选择爸爸"
                                                                             : "你关联的配偶已是爸爸，请选择妈妈");
                return true; // nothing written
            case PlanStore::IdentitySave::Failed:
                return false;
            }
        }
        user->gender = gender;
        user->filledUpProfile = true;
        user->babyStatus = identity.babyStatus;
        user->babyGender = identity.babyGender;
        user->babyBirthday = identity.babyBirthday;
        return store->accounts().updateAccount(*user);
    });
    if (!saved) {
        return storeFailure();
    }
    // refused is only set on a path that returns true, so it is checked after the failure case.
    if (refused) {
        return *refused;
    }
    return success("保存成功");
}

std::optional<LocalService::Answer> AccountEndpoints::grantFor(AccountStore& store, quint64 userId) {
    const QString accessToken = randomToken();
    const QString refreshToken = randomToken();
    // The grant's expiresAt is now plus tokenLifetime_, the same seconds sent as expires_in: with
    // the default 7200, the grant lasts two hours.
    if (!store.addGrant(userId, accessToken, refreshToken, service_->now() + static_cast<double>(tokenLifetime_))) {
        return std::nullopt;
    }
    return success("success", Json::object({{QStringLiteral("token_type"), kTokenType},
                                            {QStringLiteral("access_token"), accessToken},
                                            {QStringLiteral("refresh_token"), refreshToken},
                                            {QStringLiteral("expires_in"), tokenLifetime_}}));
}

std::optional<AccountEndpoints::User> AccountEndpoints::userWithPhone(AccountStore& store, const QString& phone) {
    if (auto user = store.accountWithPhone(phone)) {
        return user;
    }
    // A number never seen before signs up, with a name the user can change.
    return store.addAccount(phone, QStringLiteral("用户") + phone.right(4));
}

std::optional<quint64> AccountEndpoints::signedInUser(ServiceStore& store, const Request& request) {
    const QString value = QString::fromUtf8(request.header("authorization"));
    const QString prefix = kTokenType + QLatin1Char(' ');
    // A header of just "Bearer " carries no token and counts as no user.
    if (!value.startsWith(prefix) || value.size() == prefix.size()) {
        return std::nullopt;
    }
    const QString token = value.mid(prefix.size());
    // Read once a request, before anything else is: it tells whether a
    // grant found earlier still stands (a write by this service or a commit
    // by another program moves it), and the handler whether an answer made
    // earlier still holds.
    const sql::Connection::ChangeMark mark = store.changeMark();
    // The mark and the request number are kept for every request that gets this far, whether the
    // cache is hit or not.
    markedRequest_ = request.number;
    signInMark_ = mark;
    std::optional<AccountStore::Grant> grant;
    if (const auto checked = checkedTokens_.find(token); checked != checkedTokens_.end()) {
        // A negative mark.others never matches and is never cached, so the grant is read from the
        // store each time then.
        if (mark.others >= 0 && checked->second.mark == mark) {
            grant = checked->second.grant;
        } else {
            checkedTokens_.erase(checked);
        }
    }
    if (!grant) {
        grant = store.accounts().grantOfAccessToken(token);
        if (grant && mark.others >= 0) {
            // At kCheckedTokensKept entries the whole cache is dropped, not any single entry.
            if (checkedTokens_.size() >= kCheckedTokensKept) {
                checkedTokens_.clear();
            }
            // Unknown tokens are not cached, so each one is looked up again.
            checkedTokens_.emplace(token, CheckedToken{*grant, mark});
        }
    }
    // Expiry is checked on every request, cached grant or not, since time passing does not move
    // the mark.
    if (!grant || grant->expiresAt <= service_->now()) {
        return std::nullopt;
    }
    return grant->userId;
}

std::optional<sql::Connection::ChangeMark> AccountEndpoints::signInMark(const LocalService::Request& request) const {
    // Request number 0 never matches, as markedRequest_ starts at 0 and is reset to 0.
    if (request.number == 0 || request.number != markedRequest_) {
        return std::nullopt;
    }
    return signInMark_;
}

void AccountEndpoints::setStore(std::shared_ptr<ServiceStoreHandle> store) {
    store_ = std::move(store);
    // Marks of one store say nothing about another.
    checkedTokens_.clear();
    // With markedRequest_ at 0, signInMark answers nothing until the gate next reads the new
    // store.
    markedRequest_ = 0;
}

bool AccountEndpoints::isRefreshTokenLive(const QString& refreshToken) const {
    ServiceStore* const store = this->store();
    // No store or an empty token reads as not live.
    return store && !refreshToken.isEmpty() && store->accounts().grantOfRefreshToken(refreshToken).has_value();
}

Json AccountEndpoints::userRecord(quint64 userId) const {
    ServiceStore* const store = this->store();
    const auto couple = store ? store->accounts().couple(userId) : std::nullopt;
    // An empty Json when there is no store or no such account.
    return couple ? record(*couple) : Json();
}

Json AccountEndpoints::record(const AccountStore::Couple& couple) {
    const User& user = couple.account;
    Json json = Json::object({{QStringLiteral("id"), user.id},
                              {QStringLiteral("name"), user.name},
                              {QStringLiteral("avatar"), user.avatar},
                              {QStringLiteral("mobile_phone"), user.phone},
                              {QStringLiteral("gender"), user.gender},
                              {QStringLiteral("filled_up_profile"), user.filledUpProfile}});
    // couple_info is present on either branch, as null when there is no spouse.
    if (const auto& spouse = couple.spouse) {
        json.set(QStringLiteral("couple_info"), Json::object({{QStringLiteral("id"), spouse->id},
                                                              {QStringLiteral("avatar"), spouse->avatar},
                                                              {QStringLiteral("name"), spouse->name},
                                                              {QStringLiteral("mobile_phone"), spouse->phone},
                                                              {QStringLiteral("gender"), spouse->gender}}));
    } else {
        json.set(QStringLiteral("couple_info"), Json::null());
    }
    // The baby fields appear only once a status has been saved; baby_birthday is in seconds since
    // the epoch and is 0 while preparing.
    if (!user.babyStatus.isEmpty()) {
        json.set(QStringLiteral("baby_status"), user.babyStatus);
        json.set(QStringLiteral("baby_gender"), user.babyGender);
        json.set(QStringLiteral("baby_birthday"), user.babyBirthday);
    }
    return json;
}
