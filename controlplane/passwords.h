#pragma once

#include <QString>

namespace controlplane::passwords {

// "pbkdf2-sha256$<iterations>$<salt>$<hash>" with a fresh random salt; the count travels with the
// hash so a changed option does not lock out existing accounts.
QString hash(const QString& password, int iterations);
bool matches(const QString& password, const QString& stored);

} // namespace controlplane::passwords
