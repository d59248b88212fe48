#include "mailer.h"

#include "console.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace controlplane {

void Mailer::send(const QString& to, const QString& kind, const QString& link)
{
    console::line(u"mail: %1 for %2 — open %3"_s.arg(kind, to, link));
    m_sent.append(QJsonObject{{u"to"_s, to}, {u"type"_s, kind}, {u"link"_s, link}, {u"sent_at"_s, m_clock.nowText()}});
    while (m_sent.size() > 200)
        m_sent.removeFirst();
}

} // namespace controlplane
