// The published list of control-plane candidates, as the download site (or anyone in the way)
// may serve it.
#include "services/endpoint_list.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const PublishedList list = parsePublishedList(body);
    for (const QString& candidate : list.candidates) {
        // Whatever is accepted is a usable, trimmed URL. Only one trailing "/" is removed, so
        // "https://host//" stays "https://host/": no check on slashes here.
        if (!isAcceptableEndpoint(candidate) || candidate != candidate.trimmed())
            __builtin_trap();
    }
    isAcceptableEndpoint(QString::fromUtf8(body));
    return 0;
}
