#pragma once

#include "accounts/KYAccountRelateApplyModel.h"
#include "accounts/KYAccountRelateApplyView.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"

#include "platform/foundation/Lifetime.h"

#include <memory>

// An incoming link request, opened by its id from a message or a push.
// The id is the service's to check: a request that is not the user's, or
// no longer pending, is refused there, and the screen closes after the
// service's notice.
class KYAccountRelateApplyController : public KYViewController {
public:
    static inline const QString kTitle = QStringLiteral("账号关联");
    static inline const QString kAcceptedNotice = QStringLiteral("关联成功");
    static inline const QString kRefusedToast = QStringLiteral("已拒绝");

    explicit KYAccountRelateApplyController(quint64 requestID);
    ~KYAccountRelateApplyController() override;

    static std::shared_ptr<KYAccountRelateApplyController> initWithRequestID(quint64 requestID);
    // Routing: "id", the request's id (0 when missing).
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    quint64 requestID() const { return requestID_; }
    const std::shared_ptr<KYAccountRelateApplyModel>& model() const { return model_; }
    const std::shared_ptr<KYAccountRelateApplyView>& applyView() const { return applyView_; }

    void queryInfo();
    void accept();
    void refuse();

    // ViewController:
    void viewDidLoad() override;

private:
    quint64 requestID_;
    std::shared_ptr<KYAccountRelateApplyModel> model_;
    std::shared_ptr<KYAccountRelateApplyView> applyView_;
    KYScreenRequest query_{*this, KYScreenRequest::Overlay::Screen};
    KYScreenRequest answer_{*this, KYScreenRequest::Overlay::Screen};
};
