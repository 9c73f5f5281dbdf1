#pragma once

#include "kit/KYBabyStatus.h"
#include "kit/KYGender.h"
#include "kit/KYHttpClient.h"
#include "kit/KYRequest.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

#include <QString>

#include <functional>

class KYUserInfo;

// The service requests that read or change the signed-in user's own record,
// each merging what it learnt into a store. Each is owned by the task it
// returns; success and failure run on the main queue, only while the store
// lives, and an answer that arrives after the store's sign-out merges
// nothing (the failure block runs with no message instead).
namespace KYUserInfoRequests {

using Failure = KYRequest::MessageFailed;

// GET "/api/account/user_info": merges its "user_info", then success(it).
KYHttpClient::DataTask refreshUserInfo(KYUserInfo& store, std::function<void(const platform::Json& userInfo)> success,
                                       Failure failure);
// The same reload with nobody waiting for it: the store's own work, running
// for as long as the store.
void refreshUserInfo(KYUserInfo& store);
KYHttpClient::DataTask updateUserName(KYUserInfo& store, const QString& name, std::function<void()> success,
                                      Failure failure);
KYHttpClient::DataTask updateUserAvatar(KYUserInfo& store, const QString& fileID, std::function<void()> success,
                                        Failure failure);
// The birth is not sent for Preparing; the record then keeps the text "0".
KYHttpClient::DataTask updateBabyInfoWithStatus(KYUserInfo& store, KYBabyStatus status, KYGender gender,
                                                platform::Date birth, std::function<void()> success, Failure failure);

} // namespace KYUserInfoRequests
