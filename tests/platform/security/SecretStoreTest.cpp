#include "platform/security/SecretStore.h"

#include <gtest/gtest.h>

using platform::MemorySecretStore;
using platform::SecretStore;
using Status = platform::SecretStore::Status;

namespace {

TEST(MemorySecretStore, KeepsReplacesAndRemovesEntries) {
    MemorySecretStore store;
    EXPECT_EQ(store.read("a").status, Status::NotFound);
    EXPECT_EQ(store.write("a", "one"), Status::Ok);
    EXPECT_EQ(store.write("a", "two"), Status::Ok);
    EXPECT_EQ(store.write("b", QByteArray("\0x", 2)), Status::Ok);

    const auto a = store.read("a");
    EXPECT_EQ(a.status, Status::Ok);
    EXPECT_EQ(a.secret, "two");
    EXPECT_EQ(store.read("b").secret, QByteArray("\0x", 2));

    EXPECT_EQ(store.remove("a"), Status::Ok);
    EXPECT_EQ(store.remove("a"), Status::NotFound);
    EXPECT_EQ(store.read("a").status, Status::NotFound);
    EXPECT_EQ(store.entries().size(), 1u);
}

TEST(MemorySecretStore, WithoutAKeyringEveryCallSaysSoAndNothingIsKept) {
    MemorySecretStore store(false);
    EXPECT_EQ(store.write("a", "one"), Status::NoKeyring);
    const auto read = store.read("a");
    EXPECT_EQ(read.status, Status::NoKeyring);
    EXPECT_TRUE(read.secret.isEmpty());
    EXPECT_EQ(store.remove("a"), Status::NoKeyring);
    EXPECT_TRUE(store.entries().empty());

    // A keyring that comes back answers again; it never saw the write.
    store.setAvailable(true);
    EXPECT_EQ(store.read("a").status, Status::NotFound);
}

} // namespace
