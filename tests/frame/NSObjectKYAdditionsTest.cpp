/*
 * Checks that an object's ID starts empty, that setting it keeps the stored shared pointer alive
 * after the caller drops its own, and that an empty std::any releases it.
 */
#include "frame/NSObjectKYAdditions.h"

#include <gtest/gtest.h>

#include <QString>

TEST(NSObjectKYAdditions, ObjectIDIsEmptyUntilSetAndHeldStrongly) {
    platform::Object object;
    EXPECT_FALSE(NSObjectKYAdditions::objectID(object).has_value());
    auto tag = std::make_shared<QString>("step-2");
    NSObjectKYAdditions::setObjectID(object, tag);
    std::weak_ptr<QString> weak = tag;
    tag.reset();
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(*std::any_cast<std::shared_ptr<QString>>(NSObjectKYAdditions::objectID(object)), "step-2");
    NSObjectKYAdditions::setObjectID(object, std::any());
    EXPECT_TRUE(weak.expired());
}
