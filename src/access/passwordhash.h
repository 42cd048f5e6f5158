#pragma once
// Salted, slow password hashes for operator passwords and the universal
// password. A hash is stored as one text
//     pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
// so that the iteration count can be raised later without breaking the
// hashes already stored. Passwords have always been compared without regard
// to letter case, so the upper-cased text is what gets hashed.
//
// Pure functions; nothing is logged. A stored text that is not a hash of this
// form never verifies.

#include <QByteArray>
#include <QString>

namespace horalog::access {

class PasswordHash {
public:
    static constexpr int kDefaultIterations = 120000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;
    // Stored hashes asking for more work than this are refused rather than
    // letting an edited INI file stall the login for minutes.
    static constexpr int kMaxIterations = 10000000;

    // Hash of the upper-cased text with a fresh random salt.
    static QString hashPassword(const QString& text, int iterations = kDefaultIterations);

    // True when the upper-cased text matches the stored hash. The derived
    // keys are compared in constant time. False for a malformed stored text.
    static bool verifyPassword(const QString& text, const QString& stored);

    // True when the text has the form of a stored hash (not whether it is
    // right); lets callers tell a hash from an old clear-text password.
    static bool isHash(const QString& stored);

    // PBKDF2 with HMAC-SHA256 (RFC 8018), exposed for its test vectors.
    static QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyBytes);
};

} // namespace horalog::access
