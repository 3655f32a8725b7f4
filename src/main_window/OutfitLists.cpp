/*
 * Gives outfit tables rows in alternating cream colours with a warm selection colour. setUpList
 * installs RowPainter as the table's delegate, sets the headings and column widths, and turns off
 * the grid. RowPainter fills each cell and draws its item in black, then draws a dotted line on
 * the cell's right edge.
 */
#include "OutfitLists.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

namespace outfit {

QColor rowColour(int row, bool selected)
{
    if (selected)
        return QColor(239, 216, 167);
    return row % 2 == 0 ? QColor(255, 248, 230) : QColor(255, 254, 249);
}

void RowPainter::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, rowColour(index.row(), selected));

    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // The cleared states keep the style from drawing its own highlight over the fill.
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    cell.backgroundBrush = Qt::NoBrush;
    cell.palette.setColor(QPalette::Text, Qt::black);
    cell.palette.setColor(QPalette::HighlightedText, Qt::black);
    const QWidget *view = option.widget;
    // With no view there is no style, so only the fill and dotted line are drawn.
    QStyle *style = view ? view->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    painter->save();
    painter->setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

void setUpList(QTableWidget *list, const QStringList &headings, const std::vector<int> &widths)
{
    list->setItemDelegate(new RowPainter(list));
    list->setShowGrid(false);
    list->setColumnCount(int(headings.size()));
    list->setHorizontalHeaderLabels(headings);
    const int inner = list->width() - 2 * list->frameWidth();
    int used = 0;
    for (size_t c = 0; c < widths.size(); ++c)
        used += std::max(0, widths[c]);
    for (size_t c = 0; c < widths.size(); ++c)
        list->setColumnWidth(int(c), widths[c] >= 0 ? widths[c] : std::max(0, inner - used));
    list->horizontalHeader()->setStretchLastSection(true);
}

} // namespace outfit
