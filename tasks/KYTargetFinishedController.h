#pragma once

#include "frame/KYViewController.h"
#include "platform/foundation/Date.h"

#include <QtGlobal>

#include <memory>
#include <optional>

// The form "标记完成": records a companionship task as done with a photo, a
// feeling, the day and the minutes, then continues to the finish poster on
// the same navigation stack. Opened for a planned task (its id and day) or
// for a class done without one (class and series, no day); the caller makes
// it with one of the two makers and calls present().
class KYTargetFinishedController : public KYViewController {
public:
    // A planned task, on the day it was planned for.
    static std::shared_ptr<KYTargetFinishedController> initWithTaskID(quint64 taskID, platform::Date date);
    // A class done from its page, outside any plan; the day is picked in the form.
    static std::shared_ptr<KYTargetFinishedController> initWithCourseID(quint64 courseID, quint64 suiteID);

    KYTargetFinishedController();
    ~KYTargetFinishedController() override;

    // Wraps the form in a navigation stack of its own and presents it,
    // animated, from the root screen of the key window.
    void present();

    quint64 taskID() const { return taskID_; }
    quint64 courseID() const { return courseID_; }
    quint64 suiteID() const { return suiteID_; }
    const std::optional<platform::Date>& date() const { return date_; }

private:
    quint64 taskID_ = 0;
    quint64 courseID_ = 0;
    quint64 suiteID_ = 0;
    std::optional<platform::Date> date_;
};
