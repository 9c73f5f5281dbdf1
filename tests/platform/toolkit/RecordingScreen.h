#pragma once

#include "platform/toolkit/navigation/ViewController.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// What a group of screens heard, in order ("A willAppear", ...), shared by
// the screens of one test.
class EventLog {
public:
    void add(std::string event) { events_.push_back(std::move(event)); }
    // The events so far, emptied.
    std::vector<std::string> take() { return std::exchange(events_, {}); }

private:
    std::vector<std::string> events_;
};

// A screen that logs its appearance callbacks and moves between parents
// under its name.
class RecordingScreen : public platform::ViewController {
public:
    RecordingScreen(std::string name, std::shared_ptr<EventLog> log) : name_(std::move(name)), log_(std::move(log)) {}

    static std::shared_ptr<RecordingScreen> make(std::string name, const std::shared_ptr<EventLog>& log) {
        return std::make_shared<RecordingScreen>(std::move(name), log);
    }

    const std::string& name() const { return name_; }

    // ViewController:
    void viewWillAppear(bool animated) override { record("willAppear"); }
    void viewDidAppear(bool animated) override { record("didAppear"); }
    void viewWillDisappear(bool animated) override { record("willDisappear"); }
    void viewDidDisappear(bool animated) override { record("didDisappear"); }
    void willMoveToParentViewController(platform::ViewController* parent) override {
        record(parent ? "willMove" : "willMove(null)");
    }
    void didMoveToParentViewController(platform::ViewController* parent) override {
        record(parent ? "didMove" : "didMove(null)");
    }

protected:
    void record(const std::string& event) { log_->add(name_ + " " + event); }

private:
    std::string name_;
    std::shared_ptr<EventLog> log_;
};

} // namespace testing_support
