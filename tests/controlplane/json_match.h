#pragma once

#include <QJsonValue>
#include <QSet>
#include <QString>

// Compares an answer with a fixture's example body: equal, except that the values of keys named
// in ignore only need the same JSON type (a null example matches anything). why names the first
// difference.
bool jsonMatches(const QJsonValue& expected, const QJsonValue& actual, const QSet<QString>& ignore, QString& why,
                 const QString& where = QStringLiteral("body"));
