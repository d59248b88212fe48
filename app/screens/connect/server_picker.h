#pragma once

#include "models/vpn_server_model.h"
#include "screens/foundation/screen_controller.h"
#include "services/server_catalog_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

class VpnConnection;

// The server chip and the sheet it opens: the catalogue, its rows in the chosen language's
// order with their lock badges, and the pick, which goes to the run's selection.
class ServerPicker : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerPickerController)

    // Whether the account may use premium servers (the account banner's): the lock badges.
    Q_PROPERTY(bool hasAccess READ hasAccess WRITE setHasAccess NOTIFY serversChanged REQUIRED)
    Q_PROPERTY(QString serverFlag READ serverFlag NOTIFY serversChanged)
    Q_PROPERTY(QString serverCountry READ serverCountry NOTIFY serversChanged)
    // The chip's accessible name: which server is selected.
    Q_PROPERTY(QString serverChipName READ serverChipName NOTIFY serversChanged)
    // One map per server: flag, country, locked, selected, and description (its state, for a
    // screen reader).
    Q_PROPERTY(QVariantList serverRows READ serverRows NOTIFY serversChanged)
    Q_PROPERTY(QString catalogEmptyMessage READ catalogEmptyMessage NOTIFY serversChanged)
    Q_PROPERTY(bool retryingCatalog READ retryingCatalog NOTIFY serversChanged)
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY pickerOpenChanged)
    // The selected server's row in serverRows, else 0: where the sheet opens.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY serversChanged)

public:
    explicit ServerPicker(QObject* parent = nullptr);

    bool hasAccess() const { return m_hasAccess; }
    void setHasAccess(bool hasAccess);
    QString serverFlag() const;
    QString serverCountry() const;
    QString serverChipName() const;
    QVariantList serverRows() const;
    int selectedRow() const;
    // Why there is nothing to pick (still loading, none listed, no backend, …).
    QString catalogEmptyMessage() const;
    bool retryingCatalog() const { return m_retryingCatalog; }
    bool pickerOpen() const { return m_pickerOpen; }
    QList<VpnServerModel> servers() const { return m_servers; }

    // The chip: opens the sheet, only while no tunnel is up or on its way.
    Q_INVOKABLE void showServerPicker();
    Q_INVOKABLE void closeServerPicker();
    // A row of the sheet, locked or not.
    Q_INVOKABLE void selectServer(int index);
    Q_INVOKABLE void retryServerCatalog();

    // The sheet's order: by country name as the chosen language sorts it (rows are picked by
    // their place in this list, servers kept by id).
    QList<VpnServerModel> serversInListOrder() const;

signals:
    void serversChanged();
    void pickerOpenChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> loadServerCatalog();
    QCoro::Task<> retryCatalog();
    VpnConnection* connection() const;
    std::optional<VpnServerModel> selectedServer() const;

    QList<VpnServerModel> m_servers;
    ServerCatalogSource m_catalogSource = ServerCatalogSource::noBackend;
    bool m_catalogLoaded = false;
    bool m_retryingCatalog = false;
    bool m_pickerOpen = false;
    bool m_hasAccess = false;
};
