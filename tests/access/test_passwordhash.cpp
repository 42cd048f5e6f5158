/*
 * Tests PasswordHash: the raw key derivation against fixed vectors, case-insensitive verification,
 * and the four-field stored text with its own salt and iteration count. It also checks that
 * malformed stored texts and a tampered key are rejected.
 */
#include "access/passwordhash.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

// Defined in Qt's namespace so gtest finds it by argument-dependent lookup and prints QString
// values in failure messages as quoted UTF-8 text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using horalog::access::PasswordHash;

// Few iterations keep the tests quick; the count travels inside the hash.
constexpr int kFast = 1000;

TEST(PasswordHash, Pbkdf2MatchesPublishedVectors)
{
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        int keyBytes;
        const char* hex;
    };
    const Case cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
            "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // toHex yields lowercase digits, so each expected string must be lowercase, and the key
        // length is half its digit count, e.g. 32 bytes for 64 digits.
        EXPECT_EQ(PasswordHash::pbkdf2Sha256(c.password, c.salt, c.iterations, c.keyBytes).toHex(), QByteArray(c.hex));
    }
}

TEST(PasswordHash, VerifiesWithoutRegardToLetterCase)
{
    const QString stored = PasswordHash::hashPassword("Admin12", kFast);
    struct Case {
        const char* typed;
        bool accepted;
    };
    // Only letter case is forgiven: a missing or extra character, an empty text and a leading
    // space all fail.
    const Case cases[] = {
        {"Admin12", true},
        {"ADMIN12", true},
        {"admin12", true},
        {"Admin1", false},
        {"Admin123", false},
        {"", false},
        {" Admin12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PasswordHash::verifyPassword(c.typed, stored), c.accepted);
    }
    const QString chinese = PasswordHash::hashPassword(QStringLiteral("考勤ab"), kFast);
    // Case folding also applies to Latin letters inside a mixed string.
    EXPECT_TRUE(PasswordHash::verifyPassword(QStringLiteral("考勤AB"), chinese));
}

TEST(PasswordHash, EveryHashHasItsOwnSaltAndStoresItsWork)
{
    const QString first = PasswordHash::hashPassword("314159", kFast);
    const QString second = PasswordHash::hashPassword("314159", kFast);
    // Two hashes of one password differ because each gets a fresh salt, the third of the four
    // $-separated fields after the scheme name and the iteration count.
    EXPECT_NE(first, second);
    const QStringList a = first.split('$');
    const QStringList b = second.split('$');
    ASSERT_EQ(a.size(), 4);
    ASSERT_EQ(b.size(), 4);
    EXPECT_EQ(a[0], QString("pbkdf2-sha256"));
    EXPECT_EQ(a[1], QString::number(kFast));
    EXPECT_NE(a[2], b[2]);
    // The salt field is base64 of exactly kSaltBytes raw bytes.
    EXPECT_EQ(QByteArray::fromBase64(a[2].toLatin1()).size(), PasswordHash::kSaltBytes);
    EXPECT_TRUE(PasswordHash::verifyPassword("314159", first));
    EXPECT_TRUE(PasswordHash::verifyPassword("314159", second));
    // The password text never appears in its stored form.
    EXPECT_FALSE(first.contains("314159"));

    // The default is a slow hash.
    EXPECT_GE(PasswordHash::kDefaultIterations, 100000);
}

TEST(PasswordHash, MalformedStoredTextsNeverVerify)
{
    const QString good = PasswordHash::hashPassword("x", kFast);
    const QStringList parts = good.split('$');
    // Each text breaks one rule: empty, clear text, a missing field, another scheme, an iteration
    // count of zero, negative or huge, a salt that is not base64, an empty key or a fifth field.
    const QString stored[] = {
        "",
        "X", // a clear-text password
        "pbkdf2-sha256$1000$abc", // a field missing
        "pbkdf2-sha1$" + parts.mid(1).join('$'), // another scheme
        "pbkdf2-sha256$0$" + parts.mid(2).join('$'), // no work
        "pbkdf2-sha256$-5$" + parts.mid(2).join('$'),
        "pbkdf2-sha256$999999999$" + parts.mid(2).join('$'), // an edited file asking for hours
        "pbkdf2-sha256$1000$!!!$" + parts[3], // salt not base64
        "pbkdf2-sha256$1000$" + parts[2] + "$", // no key
        good + "$extra",
    };
    for (const QString& text : stored) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(PasswordHash::verifyPassword("x", text));
        EXPECT_FALSE(PasswordHash::isHash(text));
    }
    // The unedited hash passes, so the rejections above come from the edits alone.
    EXPECT_TRUE(PasswordHash::isHash(good));
}

TEST(PasswordHash, ChangedHashNoLongerVerifies)
{
    QString stored = PasswordHash::hashPassword("secret", kFast);
    QStringList parts = stored.split('$');
    QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
    // Flipping the lowest bit of the first key byte is enough to fail; scheme, count and salt stay
    // unchanged.
    key[0] = static_cast<char>(key[0] ^ 1);
    parts[3] = QString::fromLatin1(key.toBase64());
    EXPECT_FALSE(PasswordHash::verifyPassword("secret", parts.join('$')));
}

} // namespace
