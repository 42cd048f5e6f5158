/*
 * Creates and checks salted PBKDF2-HMAC-SHA256 hashes kept as one dollar-separated text.
 * hashPassword derives a key from the upper-cased UTF-8 password with a random salt.
 * verifyPassword and isHash both go through parseHash, which accepts only the four-part form.
 * verifyPassword then derives a key of the stored key's length and compares the two with
 * equalConstantTime.
 */
#include "access/passwordhash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace horalog::access {

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Splits on '$' into exactly four parts, e.g. "pbkdf2-sha256$120000$<salt>$<key>". The count must
// lie in 1..kMaxIterations, both base64 fields must decode without error to non-empty bytes, and
// the key may hold at most 64 bytes. out is written only on success.
bool parseHash(const QString& stored, ParsedHash* out)
{
    const QStringList parts = stored.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > PasswordHash::kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.isEmpty() || key.decoded.size() > 64)
        return false;
    out->iterations = iterations;
    out->salt = salt.decoded;
    out->key = key.decoded;
    return true;
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b)
{
    // The length is not secret (it is part of the stored format); the bytes are.
    if (a.size() != b.size())
        return false;
    // Every byte pair is XORed into diff, so the loop runs the full length whatever position
    // differs first; any mismatch leaves a bit set.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray normalised(const QString& text)
{
    return text.toUpper().toUtf8();
}

} // namespace

// Each pass makes one 32-byte block from HMAC(salt followed by the big-endian block number) and
// XORs in iterations-1 chained HMACs. For keyBytes 40 the loop runs blocks 1 and 2, 64 bytes, and
// truncate keeps the first 40.
QByteArray PasswordHash::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyBytes)
{
    constexpr int kBlock = 32;
    QByteArray derived;
    derived.reserve(keyBytes);
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 blockIndex = 1; derived.size() < keyBytes; ++blockIndex) {
        QByteArray first = salt;
        first.append(static_cast<char>((blockIndex >> 24) & 0xff));
        first.append(static_cast<char>((blockIndex >> 16) & 0xff));
        first.append(static_cast<char>((blockIndex >> 8) & 0xff));
        first.append(static_cast<char>(blockIndex & 0xff));
        // reset clears the data but keeps the password as the key, so one mac serves every round.
        mac.reset();
        mac.addData(first);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (int j = 0; j < kBlock; ++j)
                t[j] = static_cast<char>(t[j] ^ u[j]);
        }
        derived.append(t);
    }
    derived.truncate(keyBytes);
    return derived;
}

QString PasswordHash::hashPassword(const QString& text, int iterations)
{
    if (iterations < 1)
        iterations = 1;
    if (iterations > kMaxIterations)
        iterations = kMaxIterations;
    quint32 words[kSaltBytes / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray salt(reinterpret_cast<const char*>(words), kSaltBytes);
    const QByteArray key = pbkdf2Sha256(normalised(text), salt, iterations, kKeyBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool PasswordHash::verifyPassword(const QString& text, const QString& stored)
{
    ParsedHash parsed;
    if (!parseHash(stored, &parsed))
        return false;
    // Deriving as many bytes as the stored key holds lets a stored key of any length up to 64
    // verify.
    const QByteArray key
        = pbkdf2Sha256(normalised(text), parsed.salt, parsed.iterations, static_cast<int>(parsed.key.size()));
    return equalConstantTime(key, parsed.key);
}

bool PasswordHash::isHash(const QString& stored)
{
    ParsedHash parsed;
    return parseHash(stored, &parsed);
}

} // namespace horalog::access
