#pragma once

#include "platform/Picture.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <utility>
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

    // A composed part of the backdrop and where it goes in the control.
    using Part = std::pair<QPoint, QImage>;

    const Picture &backdrop() const;
    // Replaces the backdrop at once; the composed picture is kept, so painting
    // does no picture work.
    void setBackdrop(const Picture &picture);
    // A backdrop given by the parts that are painted (premultiplied ARGB), the rest
    // being transparent; the picture itself is made by `whole` when backdrop() is
    // first asked for it.
    void setBackdrop(std::vector<Part> parts, std::function<Picture()> whole);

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
    mutable Picture m_backdrop;
    mutable std::function<Picture()> m_whole; // makes m_backdrop when it is asked for
    std::vector<Part> m_shown;
    bool m_open = false;
};

} // namespace vst
