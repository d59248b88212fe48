#pragma once

#include "screens/foundation/screen_controller.h"
#include "services/app_updater.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The update card: whether a newer release is out, what it and this build are, and the button
// that installs it here or, where the updater cannot install, opens the download site.
class UpdateCard : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(UpdateCardController)

    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY updateChanged)
    Q_PROPERTY(QString updateBody READ updateBody NOTIFY updateChanged)
    Q_PROPERTY(bool installingUpdate READ installingUpdate NOTIFY updateChanged)

public:
    explicit UpdateCard(QObject* parent = nullptr);

    bool updateAvailable() const { return m_availableRelease.has_value(); }
    QString updateTitle() const;
    QString updateBody() const;
    bool installingUpdate() const { return m_installingUpdate; }

    // The card's button: installs here, else opens the download page.
    Q_INVOKABLE void installUpdate();

signals:
    void updateChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> checkForUpdate();
    QCoro::Task<> install(PublishedRelease release);

    std::optional<PublishedRelease> m_availableRelease;
    std::optional<QString> m_installedVersion;
    bool m_installingUpdate = false;
};
