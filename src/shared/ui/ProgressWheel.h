#pragma once

#include <QWidget>

class QTimer;

// The small turning wheel shown while an exchange with a server runs: twelve
// spokes, one of them dark, going round while the wheel is shown.
class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget *parent = nullptr);

    // True while the wheel turns (it turns exactly while it is visible).
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    int m_step = 0;
};
