#pragma once

#include "models/records.h"
#include "models/row_list_model.h"
#include "screens/console/section_controller.h"

#include <QCoroTask>
#include <QList>
#include <QVariantList>
#include <optional>

// The devices registered to the account, with removal after a confirmation. A removal ends
// with the shell's refresh action (the `refreshRequested` signal), which loads a fresh section.
class DevicesSection : public SectionController {
    Q_OBJECT
    QML_NAMED_ELEMENT(DevicesSectionController)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The rows(), one role per key.
    Q_PROPERTY(RowListModel* rowList READ rowList CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    // The list could not be read: the empty state says so, with Retry, instead of "no devices".
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY contentChanged)
    // The removal dialog: open while a device waits for confirmation, with its text.
    Q_PROPERTY(bool removalConfirmationOpen READ removalConfirmationOpen NOTIFY removalConfirmationChanged)
    Q_PROPERTY(QString removalConfirmationText READ removalConfirmationText NOTIFY removalConfirmationChanged)

public:
    explicit DevicesSection(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    // Per device: name, removeLabel (its remove button's spoken name), active, icon, details (the
    // second line), removing.
    QVariantList rows() const;
    RowListModel* rowList() const { return m_rowList; }
    QString countText() const;
    bool unavailable() const;
    bool removalConfirmationOpen() const { return m_confirming.has_value(); }
    QString removalConfirmationText() const;

    // Asks to remove the device at `index` of the rows.
    Q_INVOKABLE void askToRemove(int index);
    Q_INVOKABLE void confirmRemoval();
    // The dialog was refused or dismissed: nothing is sent.
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE void retry();

    QString _deviceName(const Device& device) const;
    static QString _platformIcon(const QString& deviceType);
    static QString _platformLabel(const QString& deviceType);
    QString _details(const Device& device) const;

signals:
    void loadingChanged();
    void contentChanged();
    void removalConfirmationChanged();
    void refreshRequested();

protected:
    void opened() override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _remove(QString id);

    RowListModel* m_rowList;
    bool m_loading = true;
    QList<Device> m_devices;
    std::optional<QString> m_reason;
    std::optional<QString> m_removingId;
    std::optional<Device> m_confirming;
};
