#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace controlplane {

enum class ColumnType { text, integer, real, boolean, timestamp };

struct ColumnDef {
    QString name;
    ColumnType type;
};

// A to-one link to another table that a select may embed, e.g. plan:plans(*).
struct RelationDef {
    QString target;      // table name
    QString localColumn; // column of this table holding the target's id
};

enum class RowAccess {
    everyone, // readable with the public key alone
    owner,    // only rows whose user_id is the caller's
};

// The fixed allow-list of the data API: every table, view and column a request may name.
struct TableDef {
    QString name;
    QString source; // FROM clause: a table name or a subquery using :uid and :now
    RowAccess access = RowAccess::everyone;
    bool deletable = false; // deletes elsewhere change nothing, as a missing policy would
    QList<ColumnDef> columns;
    QList<RelationDef> relations;

    const ColumnDef* column(const QString& name) const;
    const RelationDef* relationTo(const QString& target) const;
};

const TableDef* findTable(const QString& name);

} // namespace controlplane
