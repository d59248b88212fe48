#pragma once

#include "screens/foundation/screen_controller.h"

class AppLocalizations;
class ConsoleApi;
class SubscriptionApi;

// Base of the console sections' controllers: the width the section has (its layouts depend on
// it), the texts, the services and the console's message bar. Displayed texts are recomputed
// when the language changes (`textsChanged`).
class SectionController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)

public:
    explicit SectionController(QObject* parent = nullptr);

    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);

    void componentComplete() override;

signals:
    void availableWidthChanged();
    void textsChanged();

protected:
    ConsoleApi* console() const;
    SubscriptionApi* subscriptions() const;
    void showConsoleMessage(const QString& text, bool error = false);

private:
    qreal m_availableWidth = 0;
};
