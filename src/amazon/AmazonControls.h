#pragma once

// The control classes of the catalogue search window.

#include "shared/FittedLabel.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace amazon {

// A straight line of one pixel, the strike through a price.
class StrikeLine : public QWidget {
    Q_OBJECT
public:
    explicit StrikeLine(QWidget *parent = nullptr);
    QColor colour{Qt::black};

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The fitting label of the window's prices and titles (see shared/FittedLabel.h).
using FittedLabel = ::FittedLabel;

} // namespace amazon
