#pragma once

#include "kit/KYRequest.h"
#include "kit/KYBaseModel.h"
#include "kit/KYGender.h"

#include <memory>

// One incoming link request: who sent it, as the request card shows them.
class KYAccountRelateApplyModel : public KYBaseModel {
public:
    using Failure = KYRequest::MessageFailed;

    quint64 requestID() const { return requestID_; }
    // The sender's avatar file id.
    const QString& avatar() const { return avatar_; }
    // The sender's role: "male" is the father, anything else the mother.
    qint64 gender() const { return gender_; }

    // KYBaseModel:
    void initWithJSON(const platform::Json& json) override;

    static KYHttpClient::DataTask
    queryInfoWithRequestID(quint64 requestID, std::function<void(std::shared_ptr<KYAccountRelateApplyModel>)> success,
                           Failure failure);
    static KYHttpClient::DataTask acceptWithRequestID(quint64 requestID, std::function<void()> success,
                                                      Failure failure);
    static KYHttpClient::DataTask rejectWithRequestID(quint64 requestID, std::function<void()> success,
                                                      Failure failure);

private:
    quint64 requestID_ = 0;
    QString avatar_;
    qint64 gender_ = KYGenderFemale;
};
