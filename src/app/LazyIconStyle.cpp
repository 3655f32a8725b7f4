/*
 * Defers the style's toolbar extension-button icons. LazyIconStyle hands out an icon whose engine
 * asks the base style for the real icon only on the first paint, pixmap, size or null query. From
 * then on every call is forwarded to that cached icon.
 */
#include "LazyIconStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// Stands for a standard icon of a style until something needs its pictures; from
// then on it is that icon.
class LazyIconEngine : public QIconEngine {
public:
    // The QPointer needs a non-const pointer; it reads as null once the style is deleted, so a
    // late first use gets an empty icon instead of a dangling style.
    LazyIconEngine(const QStyle *style, QStyle::StandardPixmap which)
        : m_style(const_cast<QStyle *>(style))
        , m_which(which)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    // The clone takes the cached icon and the read flag, so a copy made after first use does not
    // ask the style again.
    QIconEngine *clone() const override
    {
        auto *copy = new LazyIconEngine(m_style, m_which);
        copy->m_icon = m_icon;
        copy->m_read = m_read;
        return copy;
    }

private:
    // Read at most once: if the style is gone at that moment, the icon stays null for good.
    const QIcon &icon()
    {
        if (!m_read) {
            m_read = true;
            if (m_style)
                m_icon = m_style->standardIcon(m_which);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_read = false;
};

} // namespace

QIcon LazyIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                  const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new LazyIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
