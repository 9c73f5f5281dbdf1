#include "tasks/KYTargetFinishedController.h"

#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/NavigationController.h"

std::shared_ptr<KYTargetFinishedController> KYTargetFinishedController::initWithTaskID(quint64 taskID,
                                                                                      platform::Date date) {
    auto form = std::make_shared<KYTargetFinishedController>();
    form->taskID_ = taskID;
    form->date_ = date;
    return form;
}

std::shared_ptr<KYTargetFinishedController> KYTargetFinishedController::initWithCourseID(quint64 courseID,
                                                                                        quint64 suiteID) {
    auto form = std::make_shared<KYTargetFinishedController>();
    form->courseID_ = courseID;
    form->suiteID_ = suiteID;
    return form;
}

KYTargetFinishedController::KYTargetFinishedController() = default;

KYTargetFinishedController::~KYTargetFinishedController() = default;

void KYTargetFinishedController::present() {
    const platform::Window* window = platform::Window::keyWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        return;
    }
    auto navigation = std::make_shared<platform::NavigationController>(shared_from_this());
    root->presentViewController(navigation, true);
}
