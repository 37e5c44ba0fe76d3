#pragma once

// The health pane's rows as an item model: groups, their entries, the entries' referrers;
// a filter text narrows every group.

#include "app/healthrows.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class HealthModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    // The rows are shared, not copied: a large site has tens of thousands.
    void SetGroups(std::shared_ptr<const std::vector<HealthRow>> groups);
    // Shows only the entries whose text, or one of whose referrers' text, holds `text`
    // (without regard to case); of those matched by a referrer, only the matching referrers.
    void SetFilter(const QString& text);
    const std::vector<HealthRow>& Groups() const { return *m_groups; }
    const HealthRow* RowAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A row as shown: the rows under it that pass the filter.
    struct Shown {
        const HealthRow* row = nullptr;
        const Shown* parent = nullptr;
        int position = 0; // among the parent's shown rows
        std::vector<Shown> children;
    };
    void Rebuild();
    const Shown* ShownAt(const QModelIndex& index) const;

    std::shared_ptr<const std::vector<HealthRow>> m_groups =
        std::make_shared<std::vector<HealthRow>>();
    QString m_filter;
    Shown m_top;
};
