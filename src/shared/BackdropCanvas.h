#pragma once

#include "platform/Picture.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace vst {

// A rectangular control that shows a backdrop picture at its own size, at its top
// left corner, through the picture's mask, so that the window shows through where
// the mask is light. It opens once: when its owner calls open() after placing it,
// or else just before it is first shown.
class BackdropCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BackdropCanvas(QWidget *parent = nullptr);

    const Picture &backdrop() const { return m_backdrop; }
    // Replaces the backdrop at once; the composed picture is kept, so painting
    // does no picture work.
    void setBackdrop(const Picture &picture);
    // The same for a picture that is fully transparent outside `shows`: only that
    // part of it is composed and painted (a drop shadow's band).
    void setBackdrop(const Picture &picture, const QRegion &shows);

    // Runs the Open handler unless it has run already.
    void open();
    bool isOpen() const { return m_open; }

signals:
    // Raised once when the control opens, by the default Open handler.
    void opened();

protected:
    // The control's Open handler; a subclass that handles Open itself replaces it.
    virtual void Event_Open();

    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // A composed part of the backdrop and where it goes in the control.
    struct Part {
        QPoint at;
        QImage image;
    };
    Picture m_backdrop;
    std::vector<Part> m_shown;
    bool m_open = false;
};

} // namespace vst
