#pragma once

#include "kit/KYBaseModel.h"
#include "kit/KYShareModel.h"

#include "platform/foundation/Error.h"

#include <optional>

// The outcome of one share: where it went and the share client's error
// (none on success).
class KYShareResultModel : public KYBaseModel {
public:
    KYShareResultModel() = default;
    KYShareResultModel(KYSharePlatform platform, std::optional<platform::Error> error)
        : platform_(platform), error_(std::move(error)) {}

    KYSharePlatform platform() const { return platform_; }
    void setPlatform(KYSharePlatform platform) { platform_ = platform; }
    const std::optional<platform::Error>& error() const { return error_; }
    void setError(std::optional<platform::Error> error) { error_ = std::move(error); }

    // The answer a web page gets, all texts: {"platform": alias, "type":
    // "success" or "error", "code": the error's code ("0" on success),
    // "message": "[code] 分享失败" for a failure, "" for a success}.
    platform::Json dictionary() const;

private:
    KYSharePlatform platform_ = 0;
    std::optional<platform::Error> error_;
};
