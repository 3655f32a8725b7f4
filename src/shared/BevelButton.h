#pragma once

#include <QPushButton>

// A small bevel push button: its caption is centred and drawn over its icon, which
// fills the whole button (a marked day of the calendar keeps its number readable).
// It never takes keyboard focus.
class BevelButton : public QPushButton {
    Q_OBJECT
public:
    explicit BevelButton(const QString &caption, QWidget *parent = nullptr);

    // The colour the caption is drawn in: the button's text colour, faded into
    // its face while the button is disabled.
    QColor captionColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
