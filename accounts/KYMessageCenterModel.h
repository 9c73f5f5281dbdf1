#pragma once

#include "kit/KYRequest.h"
#include "kit/KYBaseModel.h"

#include <memory>
#include <optional>
#include <vector>

// One system message, as the message centre shows it.
class KYMessageCenterModel : public KYBaseModel {
public:
    using Failure = KYRequest::MessageFailed;

    static constexpr int kPageSize = 10;
    static inline const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The card's content is measured for the list's width less this, in
    // its own font, and the card's fixed parts add kRowExtra.
    static constexpr double kContentInset = 80;
    static constexpr double kContentFontSize = 12;
    static constexpr double kRowExtra = 138;

    quint64 messageID() const { return messageID_; }
    // "created_at" in the process's zone.
    const QString& time() const { return time_; }
    const QString& title() const { return title_; }
    const QString& content() const { return content_; }
    const QString& link() const { return link_; }
    // The row's height in a list `listWidth` wide.
    double rowHeight(double listWidth) const;

    // KYBaseModel:
    void initWithJSON(const platform::Json& json) override;

    using Page = std::vector<std::shared_ptr<KYMessageCenterModel>>;
    // The messages after `lastID` (0: the first page), and whether more
    // remain.
    static KYHttpClient::DataTask queryWithLastID(quint64 lastID, std::function<void(Page, bool hasMore)> success,
                                                  Failure failure);

private:
    quint64 messageID_ = 0;
    QString time_;
    QString title_;
    QString content_;
    QString link_;
    mutable std::optional<double> measuredWidth_;
    mutable double measuredHeight_ = kRowExtra;
};
