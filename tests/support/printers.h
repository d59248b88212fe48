/*
 * Turns an endpoint choice, a store result and an elevation check into text for QTest, which picks
 * the overloads up by argument-dependent lookup and frees the allocated strings they return.
 */
#pragma once

// How QCOMPARE prints the App's value types when a comparison fails.

#include "platform/elevation_authority.h"
#include "platform/secure_store.h"
#include "services/endpoint_resolver.h"

#include <QTest>

inline char* toString(const EndpointChoice& choice)
{
    return QTest::toString(choice.toString());
}

inline char* toString(const SecureStoreResult& result)
{
    // Indexed by the numeric status, so the names must keep the enum's order from 0 to 3.
    static const char* const statuses[] = {"ok", "notFound", "failed", "timedOut"};
    return QTest::toString(QStringLiteral("%1 \"%2\" (%3)")
                               .arg(QString::fromLatin1(statuses[int(result.status)]), result.value, result.error));
}

inline char* toString(ElevationCheck check)
{
    switch (check) {
    case ElevationCheck::authorized:
        return QTest::toString("authorized");
    case ElevationCheck::challenge:
        return QTest::toString("challenge");
    case ElevationCheck::notAuthorized:
        return QTest::toString("notAuthorized");
    case ElevationCheck::unanswered:
        return QTest::toString("unanswered");
    }
    // Reached by a value outside the four cases.
    return QTest::toString("(no check finished)");
}
