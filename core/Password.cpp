// Password hashing on libsodium's crypto_pwhash_str (Argon2id, interactive limits).
#include "Password.h"

#include "AppError.h"

#include <sodium.h>

namespace {

// Hashes, checks and generates passwords with libsodium. Hashing, checking a hash and drawing a
// random password each call ensureSodium first; its static result runs sodium_init once, and a
// failed start throws AppError on each later call too. A stored value is judged by its prefix
// alone, and one without the prefix is compared as plain text without touching libsodium.
void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("libsodium could not be initialised"));
}

} // namespace

QString HashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The output string holds its own salt and cost limits, so checking it later needs nothing
    // else.
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("out of memory while hashing a password"));
    return QString::fromLatin1(out);
}

bool IsStoredPasswordForm(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool VerifyPassword(const QString &typed, const QString &stored)
{
    if (!IsStoredPasswordForm(stored))
        return typed == stored;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

QString RandomPassword(int length)
{
    ensureSodium();
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    // sizeof counts the closing NUL, so the minus one keeps it from being drawn. The alphabet
    // leaves out look-alikes such as 0, O, 1, l and I.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}
