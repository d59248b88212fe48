#pragma once

#include "models/records.h"
#include "models/row_list_model.h"
#include "screens/console/section_controller.h"

#include <QCoroTask>
#include <QList>
#include <QVariantList>
#include <optional>

// The account's orders, newest first, twenty to a page: a table on wide content, cards on
// narrow content.
class OrdersSection : public SectionController {
    Q_OBJECT
    QML_NAMED_ELEMENT(OrdersSectionController)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The rows(), one role per key.
    Q_PROPERTY(RowListModel* rowList READ rowList CONSTANT)
    Q_PROPERTY(int total READ total NOTIFY contentChanged)
    // The title row's count; empty without orders.
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    // The list could not be read: the empty state says so, with Retry, instead of "no orders".
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY contentChanged)
    Q_PROPERTY(int page READ page NOTIFY contentChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY contentChanged)
    Q_PROPERTY(QString pageText READ pageText NOTIFY contentChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY contentChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY contentChanged)
    Q_PROPERTY(bool table READ table NOTIFY availableWidthChanged)

public:
    static constexpr int pageSize = 20;
    static constexpr qreal tableFrom = 720;

    explicit OrdersSection(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    // Per order: service, amount, method, statusText, statusTone ("success", "warning",
    // "danger", "muted" or "dim"), statusIcon, time, and spokenName (all of them in one line).
    QVariantList rows() const;
    RowListModel* rowList() const { return m_rowList; }
    int total() const { return m_total; }
    QString countText() const;
    bool unavailable() const;
    int page() const { return m_page; }
    int pageCount() const { return m_total > 0 ? (m_total - 1) / pageSize + 1 : 1; }
    QString pageText() const;
    bool canGoBack() const { return m_page >= 1; }
    bool canGoForward() const { return m_page + 1 < pageCount(); }
    bool table() const { return availableWidth() >= tableFrom; }

    Q_INVOKABLE void goToPage(int page);
    Q_INVOKABLE void retry() { goToPage(m_page); }
    Q_INVOKABLE void previousPage() { goToPage(m_page - 1); }
    Q_INVOKABLE void nextPage() { goToPage(m_page + 1); }

    // "¥30", "$12.50", "GBP 5".
    static QString _amount(const Order& order);

signals:
    void loadingChanged();
    void contentChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> _load();
    void setLoading(bool loading);

    RowListModel* m_rowList;
    bool m_loading = true;
    QList<Order> m_orders;
    int m_total = 0;
    int m_page = 0;
    std::optional<QString> m_reason;
    // Pages asked for before the previous one arrived are dropped when it does.
    quint64 m_loadNumber = 0;
};
