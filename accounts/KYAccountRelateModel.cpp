#include "accounts/KYAccountRelateModel.h"

KYHttpClient::DataTask KYAccountRelateModel::relateWithMobile(const QString& mobile, std::function<void()> success,
                                                              KYFamilyRequest::Failure failure) {
    return KYFamilyRequest::send(
        KYFamilyRequest::Method::Post, kPath, platform::Json::object({{QStringLiteral("mobile_phone"), mobile}}),
        [success = std::move(success)](const platform::Json&) { success(); }, std::move(failure));
}
