#pragma once

#include <QPushButton>

// A small bevel push button: its caption is centred and drawn over its icon, which
// fills the whole button (a marked day of the calendar keeps its number readable).
// It never takes keyboard focus.
class BevelButton : public QPushButton {
    Q_OBJECT
public:
    explicit BevelButton(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
