#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>

class QNetworkAccessManager;

enum class EndpointSource { probed, noneAnswered };

QString toString(EndpointSource source);

struct EndpointChoice {
    QString url;
    EndpointSource source = EndpointSource::noneAnswered;

    QString toString() const;
    bool operator==(const EndpointChoice&) const = default;
};

// Chooses the control-plane base URL once per run: the published list's candidates (or the
// built-in ones) are probed in order and the first healthy one wins.
class EndpointResolver {
public:
    struct Options {
        QString downloadOrigin; // the published list lives here; first built-in is + "/api"
        QString fallbackOrigin; // second built-in candidate
        std::chrono::milliseconds listDeadline{8000};
        std::chrono::milliseconds probeDeadline{5000};
        // The list and the health answers are a few hundred bytes; anything larger is aborted unread.
        qint64 maxAnswerBytes = 256 * 1024;

        static Options fromBuildSettings();
    };

    explicit EndpointResolver(Options options = Options::fromBuildSettings());

    QCoro::Task<EndpointChoice> resolve();
    static QString healthPathFor(const QString& url);

private:
    QStringList builtInCandidates() const;
    QCoro::Task<QStringList> _loadCandidates(QNetworkAccessManager* client);
    QCoro::Task<bool> _healthy(QNetworkAccessManager* client, QString url);

    Options m_options;
};
