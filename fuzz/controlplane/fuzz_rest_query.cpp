// The data API's query string as any client may send it. The first byte picks the table and
// whether the request is a read or a delete; the rest is the query string.
#include "rest_query.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const tables[] = {
        "servers",       "plans", "subscriptions", "orders", "proxy_subscriptions", "devices", "my_active_subscription",
        "my_entitlement"};
    if (size < 1)
        return 0;
    const controlplane::TableDef* table = controlplane::findTable(QString::fromLatin1(tables[data[0] % 8]));
    if (!table)
        __builtin_trap();
    const bool forDelete = (data[0] & 0x80) != 0;
    const QUrlQuery url(QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));

    controlplane::RestQuery query;
    query.table = table;
    if (const std::optional<controlplane::HttpResponse> refusal = controlplane::parseRestQuery(url, query, forDelete)) {
        // A refusal is a client error with a JSON body, never a server failure.
        if (refusal->status < 400 || refusal->status >= 500 || refusal->body.isEmpty())
            __builtin_trap();
        return 0;
    }
    // Every value reaches SQL as a bound parameter, never as text of the statement.
    for (const QString& condition : std::as_const(query.where)) {
        if (condition.contains(u'\'') || condition.contains(u';'))
            __builtin_trap();
    }
    if (query.limit < -1 || query.offset < 0)
        __builtin_trap();
    return 0;
}
