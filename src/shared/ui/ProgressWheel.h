#pragma once

#include <QTimer>
#include <QWidget>

// The spinning wheel that shows while a web exchange runs: twelve spokes whose
// brightest one goes round while the wheel is shown. It turns only while it is
// visible on screen, and never takes input.
class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget *parent = nullptr);

    // The spoke drawn brightest (0 to 11), for tests.
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_turn;
    int m_step = 0;
};
