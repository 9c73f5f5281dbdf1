/*
 * Serves the sign-in and account routes from in-memory maps: users by id, social-account keys to
 * user ids, pending validation codes by phone, temporary tokens awaiting a phone, and grants keyed
 * by access token. A phone sign-in stores a code through sendValidationCode; token or bindAccount
 * then consume it and call grantFor, which issues an access and refresh token pair. A social
 * sign-in starts at thirdPartyCallback, where an unlinked account receives a temporary token that
 * bindAccount later trades for a grant. Signed-in routes and the service's token check resolve the
 * authorization header through grantForAuthorization, and filledUpProfile writes through the
 * identity writer before it changes the user.
 */
#include "service/AccountEndpoints.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

using platform::Json;

namespace {

const char* const kSuccess = "success";
// Dates the app sends are days in China.
constexpr int kServiceZoneOffset = 8 * 3600;
// Tokens of every kind: 40 hexadecimal digits.
constexpr int kTokenHexLength = 40;

// Appends eight-digit hexadecimal chunks, each from one 32-bit random value zero-padded on the
// left, until the length reaches kTokenHexLength, then cuts to that length; with 40, five chunks
// fill it exactly.
QString randomToken() {
    QString token;
    while (token.size() < kTokenHexLength) {
        token += QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    }
    return token.left(kTokenHexLength);
}

// Accepts exactly eleven characters that start with 1 and are all digits; a ten-digit string, or
// eleven digits starting with 2, is refused.
bool isMobile(const QString& phone) {
    if (phone.size() != 11 || !phone.startsWith(QLatin1Char('1'))) {
        return false;
    }
    return std::all_of(phone.begin(), phone.end(), [](QChar c) { return c.isDigit(); });
}

LocalService::Answer refusal(int code, const char* msg) {
    return LocalService::envelope(code, QString::fromUtf8(msg));
}

// A form field; empty when absent.
QString fieldOf(const std::map<QString, QString>& form, const char* name) {
    // Matches the key exactly; because form() keeps only the first of repeated fields, this
    // returns that first value.
    const auto it = form.find(QString::fromLatin1(name));
    return it != form.end() ? it->second : QString();
}

// Six digits, as a text message would carry.
constexpr int kValidationCodeDigits = 6;
// bounded() draws from 0 to 999999, one below this range, and randomValidationCode pads with
// zeros, so a draw of 42 becomes 000042 and every code has six digits.
constexpr quint32 kValidationCodeRange = 1000000;

QString randomValidationCode() {
    return QString::number(QRandomGenerator::system()->bounded(kValidationCodeRange))
        .rightJustified(kValidationCodeDigits, QLatin1Char('0'));
}

// Returns the epoch second of midnight at UTC+8 on the given day, which is 16:00 UTC on the day
// before.
qint64 dayInChina(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone(kServiceZoneOffset)).toSecsSinceEpoch();
}

} // namespace

std::shared_ptr<AccountEndpoints> installAccountEndpoints(LocalService& service) {
    return AccountEndpoints::install(service);
}

std::shared_ptr<AccountEndpoints> AccountEndpoints::install(LocalService& service) {
    // Held by a shared_ptr because every route closure below captures it, keeping this object and
    // its maps alive as long as any closure exists.
    std::shared_ptr<AccountEndpoints> self(new AccountEndpoints(service));
    using Access = LocalService::Access;
    auto bind = [self](Answer (AccountEndpoints::*handler)(const Request&)) {
        return [self, handler](const Request& request) { return ((*self).*handler)(request); };
    };
    // The five sign-in routes take no Access argument, unlike the account routes below marked
    // SignedIn, since a caller uses them to obtain a token.
    service.route(QStringLiteral("/api/oauth/token"), bind(&AccountEndpoints::token));
    service.route(QStringLiteral("/api/oauth/bind_account"), bind(&AccountEndpoints::bindAccount));
    service.route(QStringLiteral("/api/oauth/third_party_callback"), bind(&AccountEndpoints::thirdPartyCallback));
    service.route(QStringLiteral("/api/oauth/logout"), bind(&AccountEndpoints::logout));
    service.route(QStringLiteral("/api/common/send_validation_code"), bind(&AccountEndpoints::sendValidationCode));
    // userInfo is const, so it gets its own lambda: bind accepts only a pointer to a non-const
    // member handler.
    service.route(QStringLiteral("/api/account/user_info"),
                  [self](const Request& request) { return self->userInfo(request); }, Access::SignedIn);
    service.route(QStringLiteral("/api/account/update_profile"), bind(&AccountEndpoints::updateProfile),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/account/update_baby_profile"), bind(&AccountEndpoints::updateBabyProfile),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/account/filled_up_profile"), bind(&AccountEndpoints::filledUpProfile),
                  Access::SignedIn);
    service.setTokenCheck([self](const Request& request) { return self->isAuthorized(request.header("authorization")); });
    return self;
}

AccountEndpoints::AccountEndpoints(const LocalService& service) : service_(&service) {
    addSampleAccounts();
}

// Seeds two parent accounts that name each other as spouse and share a child status, gender and
// birthday, plus one account with only id, phone and name. One social account is pre-linked to the
// father's id, so a third-party sign-in for it gets a grant without binding a phone.
void AccountEndpoints::addSampleAccounts() {
    const qint64 babyBirthday = dayInChina(2025, 3, 18);
    User mother{kMotherId, kMotherPhone, QStringLiteral("林晓雯"), kMotherAvatar,
                QStringLiteral("female"), true, kFatherId, QStringLiteral("has_children"), QStringLiteral("male"),
                babyBirthday};
    User father{kFatherId, kFatherPhone, QStringLiteral("陈志远"), kFatherAvatar,
                QStringLiteral("male"), true, kMotherId, QStringLiteral("has_children"), QStringLiteral("male"),
                babyBirthday};
    User newParent;
    newParent.id = kNewParentId;
    newParent.phone = kNewParentPhone;
    newParent.name = QStringLiteral("用户1111");
    users_[kMotherId] = mother;
    users_[kFatherId] = father;
    users_[kNewParentId] = newParent;
    socialAccounts_[QStringLiteral("wechat_app/") + kFatherWeChatAccount] = kFatherId;
}

// Copies the request's fields into a map; emplace never overwrites, so a field sent twice, as a
// then b, keeps a.
AccountEndpoints::Form AccountEndpoints::form(const Request& request) {
    Form fields;
    for (const auto& [name, value] : request.formFields()) {
        fields.emplace(name, value); // the first value wins
    }
    return fields;
}

// Accepts only when client_id equals kClientId and client_secret equals the configured secret;
// while clientSecret_ is empty every caller is refused, so an empty submitted secret never
// matches.
std::optional<LocalService::Answer> AccountEndpoints::refuseClient(const Form& form) const {
    if (fieldOf(form, "client_id") != kClientId || clientSecret_.isEmpty() ||
        fieldOf(form, "client_secret") != clientSecret_) {
        return refusal(kInvalidClientCode, "客户端认证失败");
    }
    return std::nullopt;
}

std::optional<LocalService::Answer> AccountEndpoints::refuseSignIn(const Form& form) {
    if (auto refused = refuseClient(form)) {
        return refused;
    }
    if (fieldOf(form, "grant_type") != QLatin1String("validation_code")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (!isMobile(fieldOf(form, "username"))) {
        return refusal(kNotMobileCode, "请输入正确的手机号");
    }
    // The code check comes last, after client, grant type and phone, so a request refused earlier
    // never spends a try; on success the code is consumed, so the same code cannot sign in twice.
    if (!takeValidationCode(fieldOf(form, "username"), fieldOf(form, "validation_code"))) {
        return refusal(kWrongValidationCode, "验证码错误");
    }
    return std::nullopt;
}

// True only for a live code equal to the one sent, which is then removed; an expired entry is
// removed on sight, and each wrong guess spends one try, removing the code once none remain.
bool AccountEndpoints::takeValidationCode(const QString& phone, const QString& code) {
    const auto sent = codes_.find(phone);
    if (sent == codes_.end()) {
        return false;
    }
    // Expiry is inclusive: a code whose expiresAt equals now is already treated as expired.
    if (sent->second.expiresAt <= service_->now()) {
        codes_.erase(sent);
        return false;
    }
    if (code != sent->second.code) {
        // Six digits are quickly guessed by a caller who may keep trying.
        if (--sent->second.triesLeft <= 0) {
            codes_.erase(sent);
        }
        return false;
    }
    codes_.erase(sent);
    return true;
}

QString AccountEndpoints::validationCodeFor(const QString& phone) const {
    const auto sent = codes_.find(phone);
    return sent != codes_.end() && sent->second.expiresAt > service_->now() ? sent->second.code : QString();
}

// The refresh_token grant trades a known refresh token for a new pair; any other grant_type goes
// through refuseSignIn, which admits only validation_code.
LocalService::Answer AccountEndpoints::token(const Request& request) {
    const Form fields = form(request);
    const QString grantType = fieldOf(fields, "grant_type");
    if (grantType == QLatin1String("refresh_token")) {
        if (auto refused = refuseClient(fields)) {
            return *refused;
        }
        const QString refreshToken = fieldOf(fields, "refresh_token");
        // Grants are keyed by access token, so a refresh token is found by a linear scan; the scan
        // does not look at expiresAt.
        const auto it = std::find_if(grants_.begin(), grants_.end(),
                                     [&](const auto& entry) { return entry.second.refreshToken == refreshToken; });
        if (refreshToken.isEmpty() || it == grants_.end()) {
            return refusal(kStaleRefreshToken, "登录已过期，请重新登录");
        }
        // A refresh token is good once: the old pair ends with it.
        const quint64 userId = it->second.userId;
        grants_.erase(it);
        return grantFor(userId);
    }
    if (auto refused = refuseSignIn(fields)) {
        return *refused;
    }
    // The username is known to be present, since refuseSignIn checked it as a mobile number;
    // userWithPhone creates the account on a first sign-in.
    return grantFor(userWithPhone(fields.at(QStringLiteral("username"))).id);
}

// Finishes a social sign-in: after phone and code pass, the temporary token's social key is linked
// to that phone's user, the token is dropped and a grant issued. The code is consumed before the
// temporary token is looked up, so a stale temporary token still uses up the code.
LocalService::Answer AccountEndpoints::bindAccount(const Request& request) {
    const Form fields = form(request);
    if (auto refused = refuseSignIn(fields)) {
        return *refused;
    }
    const auto temp = tempTokens_.find(fieldOf(fields, "temp_token"));
    if (temp == tempTokens_.end()) {
        return refusal(kStaleTempToken, "授权已过期，请重新登录");
    }
    const quint64 userId = userWithPhone(fields.at(QStringLiteral("username"))).id;
    socialAccounts_[temp->second] = userId;
    tempTokens_.erase(temp);
    return grantFor(userId);
}

// Accepts only wechat_app or qq_app with a non-empty access token and account id. A key already
// linked, such as wechat_app/abc, yields a grant at once; otherwise a fresh temporary token is
// stored against the key and returned with kNeedsPhoneCode for bind_account to redeem.
LocalService::Answer AccountEndpoints::thirdPartyCallback(const Request& request) {
    const Form fields = form(request);
    if (auto refused = refuseClient(fields)) {
        return *refused;
    }
    const QString type = fieldOf(fields, "oauth_type");
    const QString platformToken = fieldOf(fields, "access_token");
    const QString accountId = fieldOf(fields, "account_id");
    if ((type != QLatin1String("wechat_app") && type != QLatin1String("qq_app")) || platformToken.isEmpty() ||
        accountId.isEmpty()) {
        return refusal(kSocialAuthFailed, "第三方授权失败");
    }
    const QString key = type + QLatin1Char('/') + accountId;
    if (const auto linked = socialAccounts_.find(key); linked != socialAccounts_.end()) {
        return grantFor(linked->second);
    }
    const QString tempToken = randomToken();
    tempTokens_[tempToken] = key;
    return LocalService::envelope(kNeedsPhoneCode, QStringLiteral("请绑定手机号"),
                                  Json::object({{QStringLiteral("temp_token"), tempToken}}));
}

LocalService::Answer AccountEndpoints::logout(const Request& request) {
    const Form fields = form(request);
    if (auto refused = refuseClient(fields)) {
        return *refused;
    }
    // The app has always sent its refresh token here under "access_token";
    // either token ends the grant. An unknown one has nothing left to end.
    const QString token = fieldOf(fields, "access_token");
    // The empty-token test keeps an absent field from matching any grant, and the reply is success
    // whether or not anything was removed.
    std::erase_if(grants_, [&token](const auto& entry) {
        return !token.isEmpty() && (entry.second.accessToken == token || entry.second.refreshToken == token);
    });
    return LocalService::envelope(LocalService::kSuccessCode, QString::fromLatin1(kSuccess));
}

// Checks that type is sms or voice and that the phone is a mobile number, then stores a fresh code
// expiring kValidationCodeLifetime seconds from now; the type changes only the reply text.
LocalService::Answer AccountEndpoints::sendValidationCode(const Request& request) {
    const Form fields = form(request);
    const QString type = fieldOf(fields, "type");
    const QString phone = fieldOf(fields, "mobile_phone");
    if (type != QLatin1String("sms") && type != QLatin1String("voice")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (!isMobile(phone)) {
        return refusal(kNotMobileCode, "请输入正确的手机号");
    }
    // A new code replaces the one before, with its tries.
    const ValidationCode sent{randomValidationCode(), service_->now() + double(kValidationCodeLifetime)};
    codes_[phone] = sent;
    // In place of the text message or call, for the person at the machine.
    qInfo("account service: code %s for %s", qPrintable(sent.code), qPrintable(phone));
    return LocalService::envelope(LocalService::kSuccessCode, type == QLatin1String("sms") ? QStringLiteral("验证码已发送")
                                                                                           : QStringLiteral("请留意来电"));
}

LocalService::Answer AccountEndpoints::userInfo(const Request& request) const {
    const Grant* grant = grantForAuthorization(request.header("authorization"));
    if (!grant) {
        return refusal(LocalService::kInvalidTokenCode, "invalid token");
    }
    return LocalService::envelope(LocalService::kSuccessCode, QString::fromLatin1(kSuccess),
                                  Json::object({{QStringLiteral("user_info"), record(users_.at(grant->userId))}}));
}

// Needs at least one of name and avatar. A name must hold a non-space character and be at most
// kMaxNameLength UTF-16 units; every check runs before any write, so a refused request changes
// nothing.
LocalService::Answer AccountEndpoints::updateProfile(const Request& request) {
    const Grant* grant = grantForAuthorization(request.header("authorization"));
    if (!grant) {
        return refusal(LocalService::kInvalidTokenCode, "invalid token");
    }
    const Form fields = form(request);
    const auto name = fields.find(QStringLiteral("name"));
    const auto avatar = fields.find(QStringLiteral("avatar"));
    if (name == fields.end() && avatar == fields.end()) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // Only an all-space name is refused; a name with spaces around it is stored untrimmed.
    if (name != fields.end() && name->second.trimmed().isEmpty()) {
        return refusal(kBadParameterCode, "昵称不能为空");
    }
    if (name != fields.end() && name->second.size() > kMaxNameLength) {
        return refusal(kNameTooLongCode, "昵称不能超过14个字");
    }
    User& user = users_.at(grant->userId);
    if (name != fields.end()) {
        user.name = name->second;
    }
    if (avatar != fields.end()) {
        user.avatar = avatar->second;
    }
    return LocalService::envelope(LocalService::kSuccessCode, QStringLiteral("修改成功"));
}

// Status must be preparing, expectant or has_children, and gender male, female or unknown; unless
// preparing, baby_birthday in yyyy-MM-dd is required, and a preparing status stores birthday 0.
LocalService::Answer AccountEndpoints::updateBabyProfile(const Request& request) {
    const Grant* grant = grantForAuthorization(request.header("authorization"));
    if (!grant) {
        return refusal(LocalService::kInvalidTokenCode, "invalid token");
    }
    const Form fields = form(request);
    const QString status = fieldOf(fields, "baby_status");
    const QString gender = fieldOf(fields, "baby_gender");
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
    User& user = users_.at(grant->userId);
    user.babyStatus = status;
    user.babyGender = gender;
    user.babyBirthday = birthday;
    return LocalService::envelope(LocalService::kSuccessCode, QStringLiteral("修改成功"));
}

// The parent's gender picks role mother for female and father for male. baby_gender is read only
// for has_children and is unknown otherwise; a date is needed unless preparing, and its refusal
// text differs between has_children and expectant.
LocalService::Answer AccountEndpoints::filledUpProfile(const Request& request) {
    const Grant* grant = grantForAuthorization(request.header("authorization"));
    if (!grant) {
        return refusal(LocalService::kInvalidTokenCode, "invalid token");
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
    ServiceStore::Identity identity;
    identity.role = gender == QLatin1String("female") ? QStringLiteral("mother") : QStringLiteral("father");
    identity.babyStatus = status;
    // Only a born child has a gender of its own.
    identity.babyGender = born ? fieldOf(fields, "baby_gender") : QStringLiteral("unknown");
    // Checked after the override, so only a born child's submitted gender can fail; expectant with
    // any baby_gender still passes as unknown.
    if (identity.babyGender != QLatin1String("male") && identity.babyGender != QLatin1String("female") &&
        identity.babyGender != QLatin1String("unknown")) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (!preparing) {
        const QDate date = QDate::fromString(fieldOf(fields, "baby_birthday"), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            return refusal(kBadParameterCode, born ? "请选择宝宝生日" : "请选择预产期");
        }
        identity.babyBirthday = dayInChina(date.year(), date.month(), date.day());
    }
    // The store first: a refused write leaves the account as it was.
    if (identityWriter_ && !identityWriter_(grant->userId, identity)) {
        return refusal(kStoreFailedCode, "系统繁忙，请稍后再试");
    }
    // Reached only after the writer accepted, or when there is none, so with a writer the store
    // and the user hold the same status, gender and birthday.
    User& user = users_.at(grant->userId);
    user.gender = gender;
    user.filledUpProfile = true;
    user.babyStatus = identity.babyStatus;
    user.babyGender = identity.babyGender;
    user.babyBirthday = identity.babyBirthday;
    return LocalService::envelope(LocalService::kSuccessCode, QStringLiteral("保存成功"));
}

// Issues fresh random access and refresh tokens that expire tokenLifetime_ seconds from now,
// stored under the access token; the user's earlier grants stay. expires_in reports the lifetime,
// not the expiry time.
LocalService::Answer AccountEndpoints::grantFor(quint64 userId) {
    Grant grant{userId, randomToken(), randomToken(), service_->now() + static_cast<double>(tokenLifetime_)};
    grants_[grant.accessToken] = grant;
    return LocalService::envelope(LocalService::kSuccessCode, QString::fromLatin1(kSuccess),
                                  Json::object({{QStringLiteral("token_type"), kTokenType},
                                                {QStringLiteral("access_token"), grant.accessToken},
                                                {QStringLiteral("refresh_token"), grant.refreshToken},
                                                {QStringLiteral("expires_in"), tokenLifetime_}}));
}

AccountEndpoints::User& AccountEndpoints::userWithPhone(const QString& phone) {
    for (auto& [id, user] : users_) {
        if (user.phone == phone) {
            return user;
        }
    }
    // A number never seen before signs up, with a name the user can change.
    User user;
    // nextUserId_ grows with each new user, so this object never hands out an id twice; the name
    // is the prefix plus the phone's last four digits.
    user.id = nextUserId_++;
    user.phone = phone;
    user.name = QStringLiteral("用户") + phone.right(4);
    return users_[user.id] = user;
}

// Expects kTokenType, one space, then the access token, compared case-sensitively; for kTokenType
// followed by " abc", the key is abc. A wrong prefix, an unknown token, or one whose expiresAt is
// not after now gives null.
const AccountEndpoints::Grant* AccountEndpoints::grantForAuthorization(const QByteArray& authorization) const {
    const QString value = QString::fromUtf8(authorization);
    const QString prefix = kTokenType + QLatin1Char(' ');
    if (!value.startsWith(prefix)) {
        return nullptr;
    }
    const auto it = grants_.find(value.mid(prefix.size()));
    if (it == grants_.end() || it->second.expiresAt <= service_->now()) {
        return nullptr;
    }
    // The pointer aims into grants_ and stays valid only until that grant is erased.
    return &it->second;
}

bool AccountEndpoints::isAuthorized(const QByteArray& authorization) const {
    return grantForAuthorization(authorization) != nullptr;
}

quint64 AccountEndpoints::userIdFor(const QByteArray& authorization) const {
    const Grant* grant = grantForAuthorization(authorization);
    return grant ? grant->userId : 0;
}

bool AccountEndpoints::isRefreshTokenLive(const QString& refreshToken) const {
    return std::any_of(grants_.begin(), grants_.end(),
                       [&](const auto& entry) { return entry.second.refreshToken == refreshToken; });
}

// An unknown id gives null Json instead of the exception users_.at would throw.
Json AccountEndpoints::userRecord(quint64 userId) const {
    const auto it = users_.find(userId);
    return it != users_.end() ? record(it->second) : Json();
}

// couple_info holds the spouse's public fields, or null when spouseId is 0 or names no user; the
// baby fields appear only once babyStatus is set, so a fresh account's record omits them.
Json AccountEndpoints::record(const User& user) const {
    Json json = Json::object({{QStringLiteral("id"), user.id},
                              {QStringLiteral("name"), user.name},
                              {QStringLiteral("avatar"), user.avatar},
                              {QStringLiteral("mobile_phone"), user.phone},
                              {QStringLiteral("gender"), user.gender},
                              {QStringLiteral("filled_up_profile"), user.filledUpProfile}});
    if (const auto spouse = users_.find(user.spouseId); user.spouseId != 0 && spouse != users_.end()) {
        json.set(QStringLiteral("couple_info"), Json::object({{QStringLiteral("id"), spouse->second.id},
                                                              {QStringLiteral("avatar"), spouse->second.avatar},
                                                              {QStringLiteral("name"), spouse->second.name},
                                                              {QStringLiteral("mobile_phone"), spouse->second.phone},
                                                              {QStringLiteral("gender"), spouse->second.gender}}));
    } else {
        json.set(QStringLiteral("couple_info"), Json::null());
    }
    if (!user.babyStatus.isEmpty()) {
        json.set(QStringLiteral("baby_status"), user.babyStatus);
        json.set(QStringLiteral("baby_gender"), user.babyGender);
        json.set(QStringLiteral("baby_birthday"), user.babyBirthday);
    }
    return json;
}
