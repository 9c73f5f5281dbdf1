#include "platform/foundation/Observable.h"

#include <gtest/gtest.h>

#include <QString>

namespace observable_test {

using namespace platform;

TEST(Observable, AnnouncesOldAndNewValueAndNothingForAnEqualValue) {
    Observable<QString> name("a");
    std::vector<std::pair<QString, QString>> seen;
    Subscription sub = name.observe([&](const QString& old, const QString& now) { seen.emplace_back(old, now); });
    name.set("b");
    name.set("b");
    name.set("c");
    EXPECT_EQ(seen, (std::vector<std::pair<QString, QString>>{{"a", "b"}, {"b", "c"}}));
    sub.reset();
    name.set("d");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Observable, BatchAnnouncesOnlyAfterEveryValueIsSet) {
    PropertyBatch batch;
    Observable<int> id(0, &batch);
    Observable<QString> name("", &batch);
    Observable<bool> linked(false, &batch);
    std::vector<QString> log;
    Subscription a = id.observe([&](const int& old, const int& now) {
        log.push_back(QString("id %1->%2 name=%3").arg(old).arg(now).arg(name.get()));
    });
    Subscription b = name.observe([&](const QString& old, const QString& now) {
        log.push_back(QString("name %1->%2 id=%3").arg(old, now).arg(id.get()));
    });
    Subscription c = linked.observe([&](const bool&, const bool&) { log.push_back("linked"); });
    Subscription will = id.observeWillChange([&](const int& old) { log.push_back(QString("will id %1").arg(old)); });
    {
        PropertyBatch::Scope scope(batch);
        id.set(7);
        id.set(8); // changed twice: announced once, from the first old value
        name.set("小明");
        linked.set(true);
        linked.set(false); // came back: nothing to announce
        EXPECT_EQ(log, (std::vector<QString>{"will id 0"}));
    }
    EXPECT_EQ(log, (std::vector<QString>{"will id 0", "id 0->8 name=小明", "name ->小明 id=8"}));
}

TEST(Observable, ManualAnnouncementsBracketSilentSets) {
    Observable<int> id(1);
    Observable<QString> name("a");
    id.setAnnouncesAutomatically(false);
    name.setAnnouncesAutomatically(false);
    std::vector<QString> log;
    Subscription willId = id.observeWillChange(
        [&](const int& old) { log.push_back(QString("will id %1 name=%2").arg(old).arg(name.get())); });
    Subscription didId = id.observe([&](const int& old, const int& now) {
        log.push_back(QString("did id %1->%2 name=%3").arg(old).arg(now).arg(name.get()));
    });
    Subscription didName = name.observe(
        [&](const QString& old, const QString& now) { log.push_back(QString("did name %1->%2").arg(old, now)); });

    // A set alone announces nothing.
    id.set(2);
    name.set("b");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(id.get(), 2);

    // Both will-changes come before any value is set; each did-change
    // reports the value from its will-change as the old one.
    id.willChange();
    name.willChange();
    id.set(3);
    name.set("c");
    id.didChange();
    name.didChange();
    EXPECT_EQ(log, (std::vector<QString>{"will id 2 name=b", "did id 2->3 name=c", "did name b->c"}));

    // The owner decides what changed: an equal value is announced too.
    log.clear();
    id.willChange();
    id.didChange();
    EXPECT_EQ(log, (std::vector<QString>{"will id 3 name=c", "did id 3->3 name=c"}));

    // Brackets nest: the inner one reports its own old value, the outer one
    // the value from before both.
    log.clear();
    id.willChange();
    id.set(4);
    id.willChange();
    id.set(5);
    id.didChange();
    id.didChange();
    EXPECT_EQ(log, (std::vector<QString>{"will id 3 name=c", "will id 4 name=c", "did id 4->5 name=c",
                                         "did id 3->5 name=c"}));

    // Switched back on, a set announces itself again.
    log.clear();
    id.setAnnouncesAutomatically(true);
    id.set(6);
    EXPECT_EQ(log, (std::vector<QString>{"will id 5 name=c", "did id 5->6 name=c"}));
}

TEST(Observable, ObserverMayRemoveAnotherDuringAnnouncement) {
    Observable<int> value(0);
    int secondCalls = 0;
    Subscription second;
    Subscription first = value.observe([&](const int&, const int&) { second.reset(); });
    second = value.observe([&](const int&, const int&) { ++secondCalls; });
    value.set(1);
    value.set(2);
    EXPECT_EQ(secondCalls, 0);
}

} // namespace observable_test
