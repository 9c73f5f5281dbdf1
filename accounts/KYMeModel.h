#pragma once

#include "kit/KYRequest.h"
#include "kit/KYBaseModel.h"

#include <memory>

// The personal page's figures: the unread messages and the contact page.
class KYMeModel : public KYBaseModel {
public:
    using Failure = KYRequest::MessageFailed;

    quint64 systemMessageCount() const { return systemMessageCount_; }
    void setSystemMessageCount(quint64 count) { systemMessageCount_ = count; }
    // Any target the router accepts; null when none came.
    const QString& serviceUrl() const { return serviceUrl_; }

    // KYBaseModel:
    void initWithJSON(const platform::Json& json) override;

    // Quiet: its failures are announced nowhere.
    static KYHttpClient::DataTask queryInfo(std::function<void(std::shared_ptr<KYMeModel>)> success, Failure failure);

private:
    quint64 systemMessageCount_ = 0;
    QString serviceUrl_;
};
