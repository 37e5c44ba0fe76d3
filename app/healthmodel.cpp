/*
 * Presents shared check rows to a tree view through a second tree that holds only what passes the
 * filter. A new set of rows or a new filter rebuilds that tree within a model reset, because every
 * index carries a pointer into it. The shown rows in turn point into the shared rows, which the
 * model keeps alive for as long as it uses them.
 */
#include "app/healthmodel.h"

#include <QFont>

namespace {

bool Holds(const HealthRow& row, const QString& text) {
    return row.item.contains(text, Qt::CaseInsensitive) ||
           row.detail.contains(text, Qt::CaseInsensitive) || row.line == text;
}

} // namespace

void HealthModel::SetGroups(std::shared_ptr<const std::vector<HealthRow>> groups) {
    beginResetModel();
    // Null becomes an empty list, so m_groups can be dereferenced everywhere without a test.
    m_groups = groups ? std::move(groups) : std::make_shared<std::vector<HealthRow>>();
    Rebuild();
    endResetModel();
}

void HealthModel::SetFilter(const QString& text) {
    // A reset makes views drop their expanded rows and selection, so it is not done for an
    // unchanged text.
    if (text == m_filter)
        return;
    beginResetModel();
    m_filter = text;
    Rebuild();
    endResetModel();
}

void HealthModel::Rebuild() {
    m_top = Shown();
    m_top.children.reserve(m_groups->size());
    for (const HealthRow& group : *m_groups) {
        // A group stays in the tree even when none of its entries pass, so its title still shows
        // the count.
        Shown& g = m_top.children.emplace_back();
        g.row = &group;
        for (const HealthRow& entry : group.children) {
            // An entry that matches itself keeps all its referrers; otherwise only matching
            // referrers are kept, and with none of those the entry is left out.
            bool whole = m_filter.isEmpty() || Holds(entry, m_filter);
            Shown e;
            e.row = &entry;
            for (const HealthRow& from : entry.children)
                if (whole || Holds(from, m_filter))
                    e.children.push_back({&from, nullptr, 0, {}});
            if (whole || !e.children.empty())
                g.children.push_back(std::move(e));
        }
    }
    // The vectors are complete: now the links upwards can point into them.
    std::vector<Shown*> stack{&m_top};
    while (!stack.empty()) {
        Shown* s = stack.back();
        stack.pop_back();
        for (size_t i = 0; i < s->children.size(); ++i) {
            s->children[i].parent = s;
            s->children[i].position = int(i);
            stack.push_back(&s->children[i]);
        }
    }
}

const HealthModel::Shown* HealthModel::ShownAt(const QModelIndex& index) const {
    // The invalid index stands for the invisible root, which lets the callers treat groups like
    // any other children.
    return index.isValid() ? static_cast<const Shown*>(index.internalPointer()) : &m_top;
}

const HealthRow* HealthModel::RowAt(const QModelIndex& index) const {
    return index.isValid() ? ShownAt(index)->row : nullptr;
}

QModelIndex HealthModel::index(int row, int column, const QModelIndex& parent) const {
    const Shown* p = ShownAt(parent);
    if (row < 0 || size_t(row) >= p->children.size() || column < 0 || column >= 3)
        return {};
    // The pointer stays valid until the next Rebuild. ShownAt reads it back as const, so the cast
    // opens no way to change a row.
    return createIndex(row, column, const_cast<Shown*>(&p->children[size_t(row)]));
}

QModelIndex HealthModel::parent(const QModelIndex& child) const {
    const Shown* s = ShownAt(child);
    // The validity test must come first, as an invalid child resolves to m_top, which has no
    // parent. Groups report no parent because m_top is never given an index.
    if (!child.isValid() || s->parent == &m_top)
        return {};
    return createIndex(s->parent->position, 0, const_cast<Shown*>(s->parent));
}

int HealthModel::rowCount(const QModelIndex& parent) const {
    // Children hang on column 0 only, as parent() gives them an index in that column.
    if (parent.column() > 0)
        return 0;
    return int(ShownAt(parent)->children.size());
}

int HealthModel::columnCount(const QModelIndex&) const {
    return 3;
}

QVariant HealthModel::data(const QModelIndex& index, int role) const {
    const Shown* s = ShownAt(index);
    if (!index.isValid() || !s->row)
        return {};
    const HealthRow& row = *s->row;
    if (role == Qt::FontRole && row.kind == HealthRow::Group) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case 0:
        if (row.kind != HealthRow::Group)
            return row.item;
        // With a count of 12, the title ends in (12) when all entries are shown and in (3 of 12)
        // when the filter leaves three.
        if (s->children.size() == row.count)
            return QString("%1 (%2)").arg(row.item).arg(row.count);
        return QString("%1 (%2 of %3)").arg(row.item).arg(s->children.size()).arg(row.count);
    case 1:
        return row.line;
    default:
        return row.detail;
    }
}

QVariant HealthModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kHeads[] = {"Target / page", "Line", "Reference / note"};
    return section >= 0 && section < 3 ? QString(kHeads[section]) : QVariant();
}
