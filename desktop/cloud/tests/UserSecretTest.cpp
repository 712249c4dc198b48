// The user-only protection of the stored token (the Linux form): round trip, tampering, a key
// file anyone else could read, and no key at all.

#include "platform/UserSecret.h"
#include "CloudTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tesk::desktop::testing {
namespace {

// Checks that a secret sealed for the current user opens again only with unchanged data and the
// key it was sealed with. Protecting creates TESK/session.key under the fixture's config path when
// none exists, and unprotecting reads that same file, so the tests work by altering either the
// sealed bytes or the key file between the two calls. Refusal shows as an empty optional from
// either call.
class UserSecretTest : public CloudClientTest {};

TEST_F(UserSecretTest, RoundTripsAndNeverHoldsThePlainText) {
    const std::string secret = "rt-SECRET-7f3a9c";
    const auto sealed = platform::protectForCurrentUser(secret, "TESK Session Token");
    ASSERT_TRUE(sealed.has_value());
    // The sealed form is searched for the whole secret, which would be found if the text were
    // merely wrapped or prefixed.
    EXPECT_EQ(sealed->find(secret), std::string::npos);
    EXPECT_EQ(platform::unprotectForCurrentUser(*sealed), secret);
    // A fresh nonce each time.
    EXPECT_NE(*platform::protectForCurrentUser(secret, "TESK Session Token"), *sealed);
    const QFileInfo key(configPath(QStringLiteral("TESK/session.key")));
    ASSERT_TRUE(key.exists());
    // Masks out the owner's bits and asks that none of the four group and other read or write bits
    // is set: 0600 passes, 0640 fails on ReadGroup.
    EXPECT_EQ(key.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(UserSecretTest, AnyChangedByteIsRefused) {
    const auto sealed = platform::protectForCurrentUser("token-1234", "x");
    ASSERT_TRUE(sealed.has_value());
    for (std::size_t i = 0; i < sealed->size(); ++i) {
        std::string bad = *sealed;
        // XOR with 1 flips the lowest bit, so the byte differs whatever it held (0x41 becomes
        // 0x40). The loop covers the full length, so no part of the sealed form may go unchecked.
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_FALSE(platform::unprotectForCurrentUser(bad).has_value()) << "byte " << i;
    }
    // Input cut short by one byte, or empty, must also come back as no value.
    EXPECT_FALSE(platform::unprotectForCurrentUser(sealed->substr(0, sealed->size() - 1)).has_value());
    EXPECT_FALSE(platform::unprotectForCurrentUser("").has_value());
}

TEST_F(UserSecretTest, KeyReadableByOthersIsRefusedAndNotReplaced) {
    const auto sealed = platform::protectForCurrentUser("token-1234", "x");
    ASSERT_TRUE(sealed.has_value());
    const QByteArray keyPath = configPath(QStringLiteral("TESK/session.key")).toLocal8Bit();
    ASSERT_EQ(::chmod(keyPath.constData(), 0644), 0);
    EXPECT_FALSE(platform::unprotectForCurrentUser(*sealed).has_value());
    EXPECT_FALSE(platform::protectForCurrentUser("token-1234", "x").has_value());
    // Once the mode is private again the first sealed value opens, which shows that neither
    // refused call above had written a new key.
    ASSERT_EQ(::chmod(keyPath.constData(), 0600), 0);
    EXPECT_EQ(platform::unprotectForCurrentUser(*sealed), "token-1234");
}

TEST_F(UserSecretTest, WithoutItsKeyNothingOpens) {
    const auto sealed = platform::protectForCurrentUser("token-1234", "x");
    ASSERT_TRUE(sealed.has_value());
    ASSERT_TRUE(QFile::remove(configPath(QStringLiteral("TESK/session.key"))));
    EXPECT_FALSE(platform::unprotectForCurrentUser(*sealed).has_value());
    // Unprotecting never makes a key: a later protection makes a new one, which opens only its own.
    EXPECT_FALSE(QFileInfo::exists(configPath(QStringLiteral("TESK/session.key"))));
    const auto again = platform::protectForCurrentUser("token-1234", "x");
    ASSERT_TRUE(again.has_value());
    // The new key must not open the old value: losing the key file loses what was sealed with it,
    // even after a new one is made.
    EXPECT_FALSE(platform::unprotectForCurrentUser(*sealed).has_value());
    EXPECT_EQ(platform::unprotectForCurrentUser(*again), "token-1234");
}

} // namespace
} // namespace tesk::desktop::testing
