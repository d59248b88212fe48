#pragma once

// How QCOMPARE prints the App's value types when a comparison fails.

#include "platform/secure_store.h"
#include "services/endpoint_resolver.h"

#include <QTest>

inline char* toString(const EndpointChoice& choice)
{
    return QTest::toString(choice.toString());
}

inline char* toString(const SecureStoreResult& result)
{
    static const char* const statuses[] = {"ok", "notFound", "failed", "timedOut"};
    return QTest::toString(QStringLiteral("%1 \"%2\" (%3)")
                               .arg(QString::fromLatin1(statuses[int(result.status)]), result.value, result.error));
}
