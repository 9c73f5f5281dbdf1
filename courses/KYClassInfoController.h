#pragma once

#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/gestures/GestureRecognizer.h"

#include <QtGlobal>

#include <memory>
#include <utility>

// One class, whatever its kind: loads the class's detail and shows the
// video class page or the image-and-text class page as its only child.
// While shown it hides the navigation bar (the pages draw their own back
// button) and keeps the swipe back working without it; the status bar
// follows a video page (hidden). A page's catalogue reloads it in place
// with another class of the series, so the stack does not grow. A load
// that fails takes the whole container off the stack.
class KYClassInfoController : public KYViewController, public platform::GestureRecognizerDelegate {
public:
    KYClassInfoController(qint64 classID, qint64 seriesID, platform::Json params = {})
        : classID_(classID), seriesID_(seriesID), params_(std::move(params)) {}
    ~KYClassInfoController() override;

    // Routing: the class id under "id" and the series id under "sid"; no
    // screen without both.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params) {
        using NSDictionaryKYSafeObjectForKey::safeObjectForKey;
        const qint64 classID = safeObjectForKey(params, QStringLiteral("id")).intValue();
        const qint64 seriesID = safeObjectForKey(params, QStringLiteral("sid")).intValue();
        if (classID == 0 || seriesID == 0) {
            return nullptr;
        }
        return std::make_shared<KYClassInfoController>(classID, seriesID, params);
    }

    qint64 classID() const { return classID_; }
    qint64 seriesID() const { return seriesID_; }
    // What the screen was opened with (routing parameters, or nothing).
    const platform::Json& params() const { return params_; }
    // The swipe-back gesture's delegate from before the container took it.
    std::shared_ptr<platform::GestureRecognizerDelegate> interactivePopGestureRecognizerDelegate() const {
        return interactivePopGestureRecognizerDelegate_.lock();
    }

    // Shows another class in place of the current page.
    void refreshWithCouseID(quint64 courseID, quint64 suiteID);
    void loadData();
    bool loading() const { return request_.isRunning(); }
    // The page shown, if any.
    std::shared_ptr<platform::ViewController> page() const;

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::shared_ptr<platform::ViewController> childViewControllerForStatusBarHidden() const override;

private:
    void loadFailed(const std::optional<QString>& message);
    void popContainer();

    qint64 classID_;
    qint64 seriesID_;
    platform::Json params_;
    std::weak_ptr<platform::GestureRecognizerDelegate> interactivePopGestureRecognizerDelegate_;
    KYScreenRequest request_{*this, KYScreenRequest::Overlay::Screen};
    // Last, so it ends first.
};
