#pragma once

// How QCOMPARE prints the App's value types when a comparison fails.

#include "services/endpoint_resolver.h"

#include <QTest>

inline char* toString(const EndpointChoice& choice)
{
    return QTest::toString(choice.toString());
}
