/*
 * An object's ID is nullopt until it is set. An empty string is kept as a real value, setting
 * nullopt clears the ID, and each object keeps its own.
 */
#include "kit/NSObjectKYAdditions.h"

#include <gtest/gtest.h>

#include <QString>

namespace ns_object_ky_additions_test {

TEST(NSObjectKYAdditions, ObjectIDIsNoneUntilSetAndEachObjectKeepsItsOwn) {
    platform::Object object;
    platform::Object other;
    EXPECT_EQ(NSObjectKYAdditions::objectID(object), std::nullopt);

    NSObjectKYAdditions::setObjectID(object, QStringLiteral("step-2"));
    NSObjectKYAdditions::setObjectID(other, QString());
    EXPECT_EQ(NSObjectKYAdditions::objectID(object), QStringLiteral("step-2"));
    EXPECT_EQ(NSObjectKYAdditions::objectID(other), QString()) << "an empty tag is still a tag";

    NSObjectKYAdditions::setObjectID(object, std::nullopt);
    EXPECT_EQ(NSObjectKYAdditions::objectID(object), std::nullopt);
    EXPECT_EQ(NSObjectKYAdditions::objectID(other), QString());
}

} // namespace ns_object_ky_additions_test
