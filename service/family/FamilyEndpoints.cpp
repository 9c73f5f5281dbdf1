/*
 * HTTP handlers for linking two parents' accounts as spouses, the message centre, the home page
 * counts and static HTML pages. install wraps each handler so it receives the signed-in user id
 * and the store from the account endpoints' store handle. A link request flows from create, which
 * stores a pending request and messages the receiver, through show, to accept or reject. Each of
 * those checks that the request is pending and addressed to the caller. Writes run inside store
 * transactions where a refusal returns true with nothing written, so a false result only ever
 * comes from the store and is answered with storeFailure.
 */
#include "service/family/FamilyEndpoints.h"
#include "api/KYEndpoints.h"

#include "service/server/Endpoint.h"

#include <QStringList>

#include <optional>

using endpoint::isMobile;
using endpoint::numberField;
using endpoint::refusal;
using endpoint::storeFailure;
using endpoint::success;
using platform::Json;

namespace {

// Linking two parents of the same role would give them no family to
// share: refused, naming the role so the parent sees why.
std::optional<LocalService::Answer> sameRoleRefusal(const PlanStore& plan, quint64 userId, quint64 otherId) {
    // An empty role on the caller never refuses, nor does any difference between the two roles, an
    // empty one included. When both roles match, "mother" gets the mother text and any other
    // shared role gets the father text.
    const QString role = plan.roleOf(userId);
    if (role.isEmpty() || role != plan.roleOf(otherId)) {
        return std::nullopt;
    }
    return refusal(FamilyEndpoints::kSameRoleCode,
                   role == QLatin1String("mother") ? "对方与你同为妈妈，不能关联" : "对方与你同为爸爸，不能关联");
}

// The family's ids: a field left empty reads as absent, 0.
constexpr endpoint::NumberRule kNumber{.emptyIsAbsent = true};

// For example, "account_invited" with "id=7" gives kAppScheme + "://account_invited?id=7". An
// empty query adds no '?'.
QString schemeLink(const QString& viewName, const QString& query = {}) {
    return FamilyEndpoints::kAppScheme + QStringLiteral("://") + viewName
           + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
}

LocalService::Answer page(const QString& title, const QStringList& paragraphs) {
    // arg fills both %1 markers, in the title tag and in h1, with the same title. The title and
    // paragraphs go into the markup as they are.
    QString html = QStringLiteral("<!DOCTYPE html><html lang=\"zh\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                  "<title>%1</title><style>body{font-family:sans-serif;color:#323332;"
                                  "margin:16px;line-height:1.6;font-size:15px}h1{font-size:18px}</style>"
                                  "</head><body><h1>%1</h1>")
                       .arg(title);
    for (const QString& paragraph : paragraphs) {
        html += QStringLiteral("<p>") + paragraph + QStringLiteral("</p>");
    }
    html += QStringLiteral("</body></html>");
    LocalService::Answer answer;
    answer.body = html.toUtf8();
    answer.contentType = "text/html; charset=utf-8";
    return answer;
}

// Built once and shared by both agreement routes.
const QStringList& agreementParagraphs() {
    static const QStringList paragraphs = {
        QStringLiteral("欢迎使用彩云梯。请在使用前仔细阅读本协议；注册或使用即表示你同意本协议。"),
        QStringLiteral("一、账号：你以手机号注册，应妥善保管自己的账号，不得转让或出借。"),
        QStringLiteral("二、使用：彩云梯提供亲子陪伴计划与任务管理，你应合法、文明地使用，不得发布违法或侵权内容。"),
        QStringLiteral("三、内容：课程内容的权利归其作者所有，仅供家庭陪伴使用。"),
        QStringLiteral("四、变更：协议如有变更，我们将在应用内告知；继续使用即视为接受。"),
    };
    return paragraphs;
}

} // namespace

std::shared_ptr<FamilyEndpoints> FamilyEndpoints::install(LocalService& service,
                                                          std::shared_ptr<AccountEndpoints> accounts) {
    // Each route lambda captures `self` by value, so the endpoints live as long as the routes do.
    std::shared_ptr<FamilyEndpoints> self(new FamilyEndpoints(service, std::move(accounts)));
    using Access = LocalService::Access;
    using Handler = Answer (FamilyEndpoints::*)(const Request&, quint64, ServiceStore&) const;
    // Every family request names a signed-in user and needs the store.
    auto signedIn = [self](auto handler) {
        return [self, handler](const Request& request) -> Answer {
            // The store is looked up on every request, not at install time, so it follows the
            // account endpoints' current handle.
            ServiceStore* const store = self->store();
            // User 0: the sign-in gate could not open the store a moment ago.
            if (!store || request.userId == 0) {
                return storeFailure();
            }
            return handler(*self, request, request.userId, *store);
        };
    };
    // Only for handlers with the plain Handler signature. accept and reject need an extra flag, so
    // they are routed below with lambdas.
    const auto route = [&](const char* path, Handler handler) {
        service.route(QString::fromLatin1(path), signedIn(std::mem_fn(handler)), Access::SignedIn);
    };
    route(api::myInvite.path, &FamilyEndpoints::myInvite);
    route(api::createInvite.path, &FamilyEndpoints::create);
    route(api::showInvite.path, &FamilyEndpoints::show);
    service.route(QString::fromLatin1(api::acceptInvite.path),
                  signedIn([](FamilyEndpoints& endpoints, const Request& request, quint64 userId, ServiceStore& store) {
                      return endpoints.answerRequest(request, userId, store, true);
                  }),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::rejectInvite.path),
                  signedIn([](FamilyEndpoints& endpoints, const Request& request, quint64 userId, ServiceStore& store) {
                      return endpoints.answerRequest(request, userId, store, false);
                  }),
                  Access::SignedIn);
    route(api::divorce.path, &FamilyEndpoints::divorce);
    route(api::systemMessage.path, &FamilyEndpoints::systemMessages);
    route(api::myHomePage.path, &FamilyEndpoints::homePage);

    // The plain pages: the same text for everyone, so no key is needed
    // (the web view that shows them cannot send one).
    const auto agreement = [](const char* title) {
        // The title is converted once, when the route is made. Each request builds the page again
        // from the shared paragraphs.
        return [title = QString::fromUtf8(title)](const Request&) { return page(title, agreementParagraphs()); };
    };
    service.route(kRegisterAgreementPath, agreement("彩云梯用户注册协议"));
    service.route(kUseAgreementPath, agreement("彩云梯使用协议"));
    service.route(kPrivacyAgreementPath, [](const Request&) {
        return page(QStringLiteral("彩云梯隐私协议"),
                    {QStringLiteral("我们只收集提供服务所必需的信息：手机号、昵称、头像、宝宝阶段与陪伴记录。"),
                     QStringLiteral("这些信息仅用于为你和你的家人提供陪伴计划，不会出售或提供给第三方。"),
                     QStringLiteral("你可以随时修改个人资料，或联系我们删除账号。")});
    });
    service.route(kContactPath, [](const Request&) {
        return page(QStringLiteral("联系客服"),
                    {QStringLiteral("客服时间：每天 9:00 - 21:00"), QStringLiteral("客服邮箱：help@kylum.example"),
                     QStringLiteral("在应用内的消息中心也可以查看我们的通知。")});
    });
    service.allowWithoutKey(kPagesFolder);
    return self;
}

ServiceStore* FamilyEndpoints::store() const {
    const auto& handle = accounts_->storeHandle();
    // Null when the account endpoints hold no store handle.
    return handle ? handle->get() : nullptr;
}

LocalService::Answer FamilyEndpoints::myInvite(const Request&, quint64 userId, ServiceStore& store) const {
    const auto user = store.accounts().account(userId);
    // The caller passed the sign-in gate, so a missing account is answered as a store failure, not
    // a refusal.
    if (!user) {
        return storeFailure();
    }
    Json body = Json::object();
    body.set(QStringLiteral("invite_info"),
             Json::object({{QStringLiteral("title"), QStringLiteral("%1邀请你一起用彩云梯陪伴宝宝").arg(user->name)},
                           {QStringLiteral("content"), QStringLiteral("下载彩云梯，和我一起管理宝宝的陪伴任务。")},
                           {QStringLiteral("url"), kInviteAddress + QStringLiteral("?inviter=%1").arg(userId)},
                           {QStringLiteral("image"), user->avatar}}));
    // my_request describes the caller's latest outgoing request, or null if they have sent none.
    if (const auto latest = store.accounts().latestLinkRequestFrom(userId)) {
        body.set(QStringLiteral("my_request"),
                 Json::object({{QStringLiteral("matching_request_id"), latest->id},
                               {QStringLiteral("request_status"), AccountStore::wordOf(latest->status)},
                               {QStringLiteral("created_at"), qint64(latest->createdAt)}}));
    } else {
        body.set(QStringLiteral("my_request"), Json::null());
    }
    return success("success", body);
}

LocalService::Answer FamilyEndpoints::create(const Request& request, quint64 userId, ServiceStore& store) const {
    // The phone is trimmed and checked before any transaction opens, so a malformed number touches
    // nothing.
    const QString phone = request.formField(QStringLiteral("mobile_phone")).trimmed();
    if (!isMobile(phone)) {
        return refusal(kNotMobileCode, "请输入正确的手机号");
    }
    AccountStore& accounts = store.accounts();
    std::optional<Answer> refused;
    std::optional<quint64> requestId;
    // The checks run in a fixed order and the first one that fails wins: unknown number, own
    // number, the caller already linked, the other already linked, same role, then a pending
    // request between the two.
    const bool done = store.transaction([&] {
        const auto user = accounts.account(userId);
        const auto other = accounts.accountWithPhone(phone);
        if (!user) {
            return false;
        }
        if (!other) {
            refused = refusal(kUnknownNumberCode, "该手机号还没有注册彩云梯，请先邀请TA注册");
        } else if (other->id == userId) {
            refused = refusal(kOwnNumberCode, "不能关联自己的账号");
        } else if (user->spouseId != 0) {
            refused = refusal(kAlreadyLinkedCode, "你已经关联了配偶账号");
        } else if (other->spouseId != 0) {
            refused = refusal(kOtherLinkedCode, "对方已经关联了其他账号");
        } else if (auto sameRole = sameRoleRefusal(store.plan(), userId, other->id)) {
            refused = std::move(sameRole);
        } else if (accounts.hasPendingLinkRequest(userId, other->id)) {
            refused = refusal(kPendingRequestCode, "已经发送过关联请求，请等待对方确认");
        }
        if (refused) {
            return true; // nothing written
        }
        // A failure to add the request, or the message below, returns false, and the caller
        // receives storeFailure.
        requestId = accounts.addLinkRequest(userId, other->id, service_->now());
        if (!requestId) {
            return false;
        }
        MessageStore::Message message;
        message.title = QStringLiteral("账号关联申请");
        message.content =
            QStringLiteral("%1（%2）请求与你关联账号，关联后可以一起管理宝宝的陪伴任务。").arg(user->name, user->phone);
        // The link opens the receiver's account_invited view with the new request id.
        message.link = schemeLink(QStringLiteral("account_invited"), QStringLiteral("id=%1").arg(*requestId));
        message.createdAt = qint64(service_->now());
        return store.messages().add(other->id, message).has_value();
    });
    if (!done) {
        return storeFailure();
    }
    if (refused) {
        return *refused;
    }
    return success("关联请求已发送", Json::object({{QStringLiteral("matching_request_id"), *requestId}}));
}

LocalService::Answer FamilyEndpoints::show(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> requestId = numberField(request, QStringLiteral("matching_request_id"), kNumber);
    const auto linkRequest = requestId ? store.accounts().linkRequest(*requestId) : std::nullopt;
    // Somebody else's request is answered as one that does not exist.
    if (!linkRequest || linkRequest->toUserId != userId) {
        return refusal(kNoSuchRequestCode, "关联请求不存在");
    }
    if (linkRequest->status != AccountStore::LinkStatus::Pending) {
        return refusal(kRequestAnsweredCode, "该关联请求已处理");
    }
    const auto from = store.accounts().account(linkRequest->fromUserId);
    // A request whose sender's account is gone is also answered as not existing.
    if (!from) {
        return refusal(kNoSuchRequestCode, "关联请求不存在");
    }
    return success(
        "success",
        Json::object({{QStringLiteral("matching_request_id"), linkRequest->id},
                      {QStringLiteral("request_status"), AccountStore::wordOf(linkRequest->status)},
                      {QStringLiteral("from_user_info"), Json::object({{QStringLiteral("id"), from->id},
                                                                       {QStringLiteral("name"), from->name},
                                                                       {QStringLiteral("avatar"), from->avatar},
                                                                       {QStringLiteral("gender"), from->gender}})}}));
}

LocalService::Answer FamilyEndpoints::answerRequest(const Request& request, quint64 userId, ServiceStore& store,
                                                    bool accept) const {
    const std::optional<quint64> requestId = numberField(request, QStringLiteral("matching_request_id"), kNumber);
    AccountStore& accounts = store.accounts();
    std::optional<Answer> refused;
    const bool done = store.transaction([&] {
        // The request is read inside the transaction, so the pending check and the status change
        // see the same state.
        const auto linkRequest = requestId ? accounts.linkRequest(*requestId) : std::nullopt;
        if (!linkRequest || linkRequest->toUserId != userId) {
            refused = refusal(kNoSuchRequestCode, "关联请求不存在");
            return true;
        }
        if (linkRequest->status != AccountStore::LinkStatus::Pending) {
            refused = refusal(kRequestAnsweredCode, "该关联请求已处理");
            return true;
        }
        // Refusing only needs a pending request addressed to the caller; the spouse and role
        // checks below apply only to accepting.
        if (!accept) {
            return accounts.setLinkStatus(linkRequest->id, AccountStore::LinkStatus::Denied);
        }
        const auto user = accounts.account(userId);
        const auto sender = accounts.account(linkRequest->fromUserId);
        if (!user || !sender) {
            return false;
        }
        // Spouse links are checked again because either side may have linked to someone else since
        // the request was sent.
        if (user->spouseId != 0) {
            refused = refusal(kAlreadyLinkedCode, "你已经关联了配偶账号");
            return true;
        }
        if (sender->spouseId != 0) {
            refused = refusal(kOtherLinkedCode, "对方已经关联了其他账号");
            return true;
        }
        // Either may have chosen their role after the request was sent; the
        // request stays pending, for the receiver to refuse.
        refused = sameRoleRefusal(store.plan(), userId, sender->id);
        if (refused) {
            return true;
        }
        MessageStore::Message message;
        message.title = QStringLiteral("关联成功");
        message.content =
            QStringLiteral("%1已接受你的账号关联申请，现在可以一起管理宝宝的陪伴任务了。").arg(user->name);
        message.link = schemeLink(QStringLiteral("spouse_account"));
        message.createdAt = qint64(service_->now());
        // The && chain stops at the first false, so the sender is only messaged after linking,
        // marking the request allowed, the pending-request call and joining the plan family have
        // all succeeded.
        return accounts.linkSpouses(userId, sender->id)
               && accounts.setLinkStatus(linkRequest->id, AccountStore::LinkStatus::Allowed)
               && accounts.closePendingLinkRequests(userId, sender->id) && store.plan().joinFamily(userId, sender->id)
               && store.messages().add(sender->id, message).has_value();
    });
    if (!done) {
        return storeFailure();
    }
    if (refused) {
        return *refused;
    }
    return success(accept ? "关联成功" : "已拒绝");
}

LocalService::Answer FamilyEndpoints::divorce(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> coupleId = numberField(request, QStringLiteral("couple_id"), kNumber);
    std::optional<Answer> refused;
    const bool done = store.transaction([&] {
        const auto user = store.accounts().account(userId);
        if (!user) {
            return false;
        }
        // A missing or 0 couple_id, or one that is not the caller's current spouse, is refused
        // with nothing written.
        if (!coupleId || *coupleId == 0 || user->spouseId != *coupleId) {
            refused = refusal(kNotSpouseCode, "对方不是你的配偶账号");
            return true;
        }
        // leaveFamily is called for the caller only.
        return store.accounts().unlinkSpouses(userId, *coupleId) && store.plan().leaveFamily(userId);
    });
    if (!done) {
        return storeFailure();
    }
    if (refused) {
        return *refused;
    }
    return success("已解除账号关联");
}

LocalService::Answer FamilyEndpoints::systemMessages(const Request& request, quint64 userId,
                                                     ServiceStore& store) const {
    const std::optional<quint64> lastId = numberField(request, QStringLiteral("last_id"), kNumber);
    // An absent or empty page_size takes kDefaultPageSize. Either field being nullopt, meaning
    // unreadable, is refused.
    const std::optional<quint64> size =
        numberField(request, QStringLiteral("page_size"), {.absent = kDefaultPageSize, .emptyIsAbsent = true});
    if (!lastId || !size) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // For example, a page_size of 0 becomes 1, and one above kMaxPageSize becomes kMaxPageSize.
    const int pageSize = int(std::clamp<quint64>(*size, 1, kMaxPageSize));
    MessageStore::Page messages;
    const bool done = store.transaction([&] {
        // With a non-zero last_id the || stops early and nothing is marked read.
        messages = store.messages().page(userId, *lastId, pageSize);
        // The first page is the user opening the centre: everything is read.
        return *lastId != 0 || store.messages().markAllRead(userId);
    });
    if (!done) {
        return storeFailure();
    }
    Json list = Json::array();
    for (const MessageStore::Message& message : messages.messages) {
        list.append(Json::object({{QStringLiteral("id"), message.id},
                                  {QStringLiteral("title"), message.title},
                                  {QStringLiteral("content"), message.content},
                                  {QStringLiteral("link"), message.link},
                                  {QStringLiteral("created_at"), message.createdAt}}));
    }
    return success("success",
                   Json::object({{QStringLiteral("messages"), list}, {QStringLiteral("has_more"), messages.hasMore}}));
}

LocalService::Answer FamilyEndpoints::homePage(const Request&, quint64 userId, ServiceStore& store) const {
    // The unread count is read outside any transaction. The service link is the service's base URL
    // plus the contact page path.
    return success("success",
                   Json::object({{QStringLiteral("system_message_count"), store.messages().unreadCount(userId)},
                                 {QStringLiteral("custom_service_link"), service_->baseUrl() + kContactPath}}));
}
