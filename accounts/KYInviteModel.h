#pragma once

#include "kit/KYRequest.h"
#include "kit/KYBaseModel.h"
#include "kit/KYShareModel.h"

#include <memory>

// The state of the user's own link request.
using KYInviteRequestStatus = qint64;
namespace KYInviteRequestStatuses {
constexpr KYInviteRequestStatus None = 0;
constexpr KYInviteRequestStatus Pending = 1;
constexpr KYInviteRequestStatus Denied = 2;
constexpr KYInviteRequestStatus Allowed = 3;
} // namespace KYInviteRequestStatuses

// The invitation to share and the state of the user's latest link request.
class KYInviteModel : public KYBaseModel {
public:
    using Failure = KYRequest::MessageFailed;

    std::shared_ptr<KYShareModel> shareModel() const { return shareModel_; }
    KYInviteRequestStatus inviteRequest() const { return inviteRequest_; }
    void setInviteRequest(KYInviteRequestStatus status) { inviteRequest_ = status; }

    // KYBaseModel:
    void initWithJSON(const platform::Json& json) override;

    static KYHttpClient::DataTask queryInviteInfo(std::function<void(std::shared_ptr<KYInviteModel>)> success,
                                                  Failure failure);

private:
    std::shared_ptr<KYShareModel> shareModel_;
    KYInviteRequestStatus inviteRequest_ = KYInviteRequestStatuses::None;
};
