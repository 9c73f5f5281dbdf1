#pragma once

#include "service/accounts/AccountEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

#include <QString>

#include <memory>

// The family link and the parent's own corner, served from the store:
// the invitation and the user's latest link request, sending a request by
// phone number, showing, accepting and refusing one (the receiver only,
// and only while it is pending), unlinking the spouse, the system
// messages paged by the last id seen, the personal page's figures, and the
// service's own plain pages (the agreements and the contact page).
//
// Accepting links both accounts and brings them into one family in one
// transaction, and is refused when either was linked meanwhile. Only a
// mother and a father are linked: a request between two parents of the
// same role is refused when sent, and again when accepted (either may
// have changed role since), with nothing written. A parent who has not
// said their role yet takes the other one, and a linked parent who says
// theirs later may only say the other one (PlanStore::saveIdentity).
// Unlinking moves the leaving parent to a family of their own, with the
// tasks they are to do. A request sent and a request accepted each leave
// the other parent a message whose link opens the matching screen of the
// app.
class FamilyEndpoints {
public:
    // Business codes of refused requests.
    static constexpr int kBadParameterCode = AccountEndpoints::kBadParameterCode;
    static constexpr int kNotMobileCode = AccountEndpoints::kNotMobileCode;
    static constexpr int kUnknownNumberCode = 100301;
    static constexpr int kOwnNumberCode = 100302;
    static constexpr int kAlreadyLinkedCode = 100303;
    static constexpr int kOtherLinkedCode = 100304;
    static constexpr int kPendingRequestCode = 100305;
    static constexpr int kNoSuchRequestCode = 100306;
    static constexpr int kRequestAnsweredCode = 100307;
    static constexpr int kNotSpouseCode = 100308;
    // Both parents are the mother, or both the father.
    static constexpr int kSameRoleCode = AccountEndpoints::kSameRoleCode;
    static constexpr int kStoreFailedCode = AccountEndpoints::kStoreFailedCode;

    static constexpr int kDefaultPageSize = 10;
    static constexpr int kMaxPageSize = 50;

    // Where a message's link leads: "<scheme>://account_invited?id=<id>".
    static inline const QString kAppScheme = QStringLiteral("kylum");
    // The address an invitation shares, on the product's web site.
    static inline const QString kInviteAddress = QStringLiteral("https://www.kylum.example/invite");
    // The service's own pages, plain HTML anyone may read.
    static inline const QString kPagesFolder = QStringLiteral("/account");
    static inline const QString kRegisterAgreementPath = QStringLiteral("/account/register_agreement");
    static inline const QString kUseAgreementPath = QStringLiteral("/account/use_agreement");
    static inline const QString kPrivacyAgreementPath = QStringLiteral("/account/privacy_agreement");
    static inline const QString kContactPath = QStringLiteral("/account/contact_service");

    // Routes the endpoints over the accounts' store. The routes share the
    // returned object, which keeps the accounts alive.
    static std::shared_ptr<FamilyEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts);

private:
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;

    FamilyEndpoints(const LocalService& service, std::shared_ptr<AccountEndpoints> accounts)
        : service_(&service), accounts_(std::move(accounts)) {}
    ServiceStore* store() const;

    Answer myInvite(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer create(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer show(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer answerRequest(const Request& request, quint64 userId, ServiceStore& store, bool accept) const;
    Answer divorce(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer systemMessages(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer homePage(const Request& request, quint64 userId, ServiceStore& store) const;

    const LocalService* service_;
    std::shared_ptr<AccountEndpoints> accounts_;
};
