/*
 * Turns plans into display tiles and serves them to QML by role. setPlans stores the plans and has
 * buildTiles word them; data then reads only the finished tiles, the recommended row and the
 * current plan's id. The plans are kept beside the tiles so that a language change can word them
 * again.
 */
#include "plan_list_model.h"

#include <algorithm>

PlanListModel::PlanListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void PlanListModel::buildTiles()
{
    m_tiles.clear();
    for (const Plan& plan : std::as_const(m_plans))
        m_tiles.append(PlanValues::tileFor(plan, *m_texts));
}

void PlanListModel::setPlans(const QList<Plan>& plans, AppLocalizations& texts,
                             const std::optional<QString>& currentPlanId)
{
    // Connects once per texts object: repeated calls with the same one would otherwise stack up
    // connections, and a former one could still trigger rebuilds.
    if (m_texts != &texts) {
        if (m_texts)
            disconnect(m_texts, nullptr, this, nullptr);
        m_texts = &texts;
        connect(m_texts, &AppLocalizations::languageChanged, this, [this] {
            buildTiles();
            // The rows stay the same and only their wording changes, so dataChanged is enough.
            // Three tiles give rows 0 to 2; with none there is no valid last index.
            if (!m_tiles.isEmpty())
                emit dataChanged(index(0), index(int(m_tiles.size()) - 1));
        });
    }
    beginResetModel();
    m_plans = plans;
    buildTiles();
    m_recommended = PlanValues::recommendedIndex(plans);
    m_currentPlanId = currentPlanId;
    endResetModel();
    emit countChanged();
}

int PlanListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children of their own.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant PlanListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlanValues::Tile& tile = m_tiles.at(index.row());
    switch (role) {
    case PlanIdRole:
        return tile.id;
    case NameRole:
        return tile.name;
    case IconRole:
        return tile.icon;
    case DescriptionRole:
        return tile.description;
    case DevicesChipRole:
        return tile.devicesChip;
    case DaysChipRole:
        return tile.daysChip;
    case PriceRole:
        return tile.price;
    case PeriodRole:
        return tile.period;
    case FreeRole:
        return tile.free;
    case RecommendedRole:
        // Tiles keep the order of the plans, so the index found among the plans is also the row.
        return index.row() == m_recommended;
    case BandwidthRole:
        return tile.bandwidth;
    case CurrentRole:
        // Without a current plan the empty optional equals no id, so no row is marked.
        return m_currentPlanId == tile.id;
    default:
        return {};
    }
}

bool PlanListModel::isFree(const QString& planId) const
{
    // An unknown id counts as not free.
    return std::any_of(m_tiles.cbegin(), m_tiles.cend(),
                       [&](const PlanValues::Tile& tile) { return tile.id == planId && tile.free; });
}

QHash<int, QByteArray> PlanListModel::roleNames() const
{
    return {
        {PlanIdRole, "planId"},
        {NameRole, "name"},
        {IconRole, "emoji"},
        {DescriptionRole, "description"},
        {DevicesChipRole, "devicesChip"},
        {DaysChipRole, "daysChip"},
        {PriceRole, "price"},
        {PeriodRole, "period"},
        {FreeRole, "free"},
        {RecommendedRole, "recommended"},
        {BandwidthRole, "bandwidth"},
        {CurrentRole, "current"},
    };
}
