/*
 * Compares two JSON values depth first and stops at the first difference, which it describes with
 * its path, such as "body.items[0].id". Types are compared first, then keys or lengths, then the
 * children by recursion. On a match the caller's why is left as it was.
 */
#include "json_match.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

QString shown(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isString())
        return u'"' + value.toString() + u'"';
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    // An undefined value, such as the json() of an unreadable answer, is shown as "(nothing)" to
    // tell it from a JSON null.
    return value.isNull() ? u"null"_s : u"(nothing)"_s;
}

} // namespace

bool jsonMatches(const QJsonValue& expected, const QJsonValue& actual, const QSet<QString>& ignore, QString& why,
                 const QString& where)
{
    if (expected.type() != actual.type()) {
        why = u"%1: expected %2, got %3"_s.arg(where, shown(expected), shown(actual));
        return false;
    }
    if (expected.isObject()) {
        const QJsonObject want = expected.toObject();
        const QJsonObject got = actual.toObject();
        // keys() is sorted, so member order does not matter, but a missing or an extra key fails
        // even when ignore names it.
        if (want.keys() != got.keys()) {
            why = u"%1: keys %2, got %3"_s.arg(where, want.keys().join(u','), got.keys().join(u','));
            return false;
        }
        for (auto it = want.begin(); it != want.end(); ++it) {
            const QString at = where + u'.' + it.key();
            const QJsonValue value = got.value(it.key());
            if (ignore.contains(it.key())) {
                // With "id" ignored, the example "a" accepts "b" but not 7. Nothing below an
                // ignored key is compared, so an ignored object accepts any other object.
                if (!it.value().isNull() && it.value().type() != value.type()) {
                    why = u"%1: expected a value like %2, got %3"_s.arg(at, shown(it.value()), shown(value));
                    return false;
                }
                continue;
            }
            if (!jsonMatches(it.value(), value, ignore, why, at))
                return false;
        }
        return true;
    }
    if (expected.isArray()) {
        const QJsonArray want = expected.toArray();
        const QJsonArray got = actual.toArray();
        if (want.size() != got.size()) {
            why = u"%1: %2 elements, got %3"_s.arg(where).arg(want.size()).arg(got.size());
            return false;
        }
        for (qsizetype i = 0; i < want.size(); ++i) {
            // Elements are compared by position, so the same elements in another order do not
            // match.
            if (!jsonMatches(want[i], got[i], ignore, why, u"%1[%2]"_s.arg(where).arg(i)))
                return false;
        }
        return true;
    }
    if (expected != actual) {
        why = u"%1: expected %2, got %3"_s.arg(where, shown(expected), shown(actual));
        return false;
    }
    return true;
}
