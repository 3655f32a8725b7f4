#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QTableWidget;

// The painting of the outfit column's two lists (combinations and events): rows
// filled alternately in two light colours, the selected row in the sand colour,
// black text, thin dotted lines between the columns.
namespace outfit {

// The fill of a row, counted from 0.
QColor rowColour(int row, bool selected);

class RowPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Gives a list its painter and its headings; widths: the first columns' widths,
// the last column takes the rest (a negative width: what the others leave).
void setUpList(QTableWidget *list, const QStringList &headings, const std::vector<int> &widths);

} // namespace outfit
