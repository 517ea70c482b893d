// Stored passwords: Argon2id strings made and checked by libsodium.
#pragma once

#include <QString>

// The stored form of a password, with a fresh random salt ("$argon2id$...").
QString HashPassword(const QString &password);

// True when typed matches stored: a stored form is verified by the scheme, any other value
// is the clear password of an older database and matches only the identical text.
bool VerifyPassword(const QString &typed, const QString &stored);

// True when the value is in the stored form (so not a clear password).
bool IsStoredPasswordForm(const QString &stored);

// A random password for a new installation's initial operator.
QString RandomPassword(int length = 12);
