/*
 * Places controls in window coordinates and makes anchored controls follow their container's
 * resizes. place and placeInParent set a control's geometry, then record its anchors and size in a
 * static table. A container with anchored children gets one shared event filter, which calls
 * follow on each resize. Window coordinates are summed up to the first widget marked by
 * setWindowContent, and a destroyed widget is dropped from both tables.
 */
#include "WindowLayout.h"

#include <QEvent>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <QWidget>

namespace vst::layout {
namespace {

// What the layout knows of a control placed from a table: its anchors and the size
// its container last had when its children followed. Kept beside the widgets
// (looking a dynamic property up walks the class's properties by name, which adds
// up over a grid of many controls).
struct Placed {
    Qt::Edges anchors;
    QSize followed;
};

QHash<const QWidget *, Placed> &placed()
{
    static QHash<const QWidget *, Placed> table;
    return table;
}

QSet<const QWidget *> &contents()
{
    static QSet<const QWidget *> set;
    return set;
}

// Drops a widget from the tables when it goes.
void forgetOnDestroy(QWidget *w)
{
    // The property marks a widget already watched, so placing it again does not connect a second
    // handler.
    if (w->property("vst_layout_watched").toBool())
        return;
    w->setProperty("vst_layout_watched", true);
    // The lambda uses w only as a key; the widget is going away and is not dereferenced.
    QObject::connect(w, &QObject::destroyed, [w] {
        placed().remove(w);
        contents().remove(w);
    });
}

Qt::Edges parseAnchors(const char *text)
{
    Qt::Edges edges;
    // Unknown letters are skipped, so "-" or a null text means no anchors.
    for (const char *c = text; c && *c; ++c) {
        switch (*c) {
        case 'L': edges |= Qt::LeftEdge; break;
        case 'T': edges |= Qt::TopEdge; break;
        case 'R': edges |= Qt::RightEdge; break;
        case 'B': edges |= Qt::BottomEdge; break;
        default: break;
        }
    }
    return edges;
}

bool isContent(const QWidget *w)
{
    return contents().contains(w);
}

// Makes the anchored children of a container follow when something resizes it.
class AnchorFilter : public QObject {
public:
    static AnchorFilter *instance()
    {
        // One filter, made on first use, shared by every watched container.
        static AnchorFilter *f = new AnchorFilter;
        return f;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            follow(static_cast<QWidget *>(watched));
        return false;
    }
};

void record(QWidget *control, const char *anchors)
{
    const Qt::Edges edges = parseAnchors(anchors);
    placed()[control] = Placed{edges, control->size()};
    forgetOnDestroy(control);
    QWidget *container = control->parentWidget();
    // A content widget gets no filter here, and the property keeps a container from getting the
    // filter twice.
    if (edges && container && !isContent(container) && !container->property("vst_anchor_filter").toBool()) {
        container->installEventFilter(AnchorFilter::instance());
        container->setProperty("vst_anchor_filter", true);
    }
}

} // namespace

void setWindowContent(QWidget *content)
{
    contents().insert(content);
    placed()[content] = Placed{{}, content->size()};
    forgetOnDestroy(content);
}

QPoint windowPos(const QWidget *control)
{
    QPoint p;
    // Stops before the content widget, so its own position is not added; a control under no
    // content widget sums up to its top widget.
    for (const QWidget *w = control; w && !isContent(w); w = w->parentWidget())
        p += w->pos();
    return p;
}

QRect windowRect(const QWidget *control)
{
    return QRect(windowPos(control), control->size());
}

void setWindowPos(QWidget *control, const QPoint &point)
{
    const QWidget *parent = control->parentWidget();
    // Subtracts the parent's window position: a parent at (100, 40) and a point at (120, 50) move
    // the control to (20, 10).
    control->move(point - (parent ? windowPos(parent) : QPoint()));
}

void setWindowTop(QWidget *control, int top)
{
    setWindowPos(control, QPoint(windowPos(control).x(), top));
}

void place(QWidget *control, const QRect &window, const char *anchors)
{
    const QWidget *parent = control->parentWidget();
    control->setGeometry(window.translated(-(parent ? windowPos(parent) : QPoint())));
    record(control, anchors);
}

void placeInParent(QWidget *control, const QRect &offset, const char *anchors)
{
    control->setGeometry(offset);
    record(control, anchors);
}

bool follow(QWidget *container)
{
    auto self = placed().find(container);
    if (self == placed().end())
        return false;
    const QSize now = container->size();
    const QSize before = self->followed;
    // The new size is stored before the children move, so a repeated call with no change gives
    // zero differences.
    self->followed = now;
    const int dw = now.width() - before.width();
    const int dh = now.height() - before.height();
    const QObjectList children = container->children();
    for (QObject *o : children) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow())
            continue;
        const auto it = placed().constFind(w);
        if (it == placed().constEnd())
            continue;
        const Qt::Edges e = it->anchors;
        if (e && (dw != 0 || dh != 0)) {
            QRect g = w->geometry();
            // Anchored left and right, the width grows by the difference; anchored right only, the
            // control moves by it. Growing a container from 400 to 450 moves an R control at x 300
            // to 350.
            if ((e & Qt::LeftEdge) && (e & Qt::RightEdge))
                g.setWidth(g.width() + dw);
            else if (e & Qt::RightEdge)
                g.moveLeft(g.left() + dw);
            if ((e & Qt::TopEdge) && (e & Qt::BottomEdge))
                g.setHeight(g.height() + dh);
            else if (e & Qt::BottomEdge)
                g.moveTop(g.top() + dh);
            if (g != w->geometry())
                w->setGeometry(g);
        }
        // A hidden child gets its resize event only when shown: follow it now.
        follow(w);
    }
    // True when this container's own size changed, whatever its children did.
    return dw != 0 || dh != 0;
}

void setUpFixedWindow(QWidget *window, const QString &title, const QSize &size, Qt::WindowType kind)
{
    window->setWindowTitle(title);
    // The customize hint leaves only the title, close and minimise buttons; with setFixedSize the
    // window cannot be resized.
    window->setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::WindowMinimizeButtonHint);
    window->setFixedSize(size);
}

} // namespace vst::layout
