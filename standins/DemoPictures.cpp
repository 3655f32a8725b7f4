#include "DemoPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

namespace vst::standins {
namespace {

QByteArray toJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

QByteArray resource(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every mid-tone fill of the artwork takes the new colour's hue and saturation and
// keeps its own lightness, so shading stays; outlines and highlights stay as drawn.
QByteArray recoloured(QByteArray svg, const QColor &colour)
{
    static const QRegularExpression fill(QStringLiteral("fill=\"#([0-9A-Fa-f]{6})\""));
    QString text = QString::fromUtf8(svg);
    QString out;
    qsizetype last = 0;
    auto it = fill.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QColor original(QLatin1Char('#') + m.captured(1));
        const int lightness = original.lightness();
        if (lightness > 50 && lightness < 215) {
            // Centre the colour's own lightness on the artwork's shade.
            const int l = std::clamp(colour.lightness() + (lightness - 128) / 2, 25, 225);
            const QColor c = QColor::fromHsl(colour.hslHue() < 0 ? 0 : colour.hslHue(), colour.hslSaturation(), l);
            out += QStringLiteral("fill=\"%1\"").arg(c.name());
        } else {
            out += m.captured(0);
        }
        last = m.capturedEnd();
    }
    out += text.mid(last);
    // The placard's tile goes: a product picture shows the garment alone.
    static const QRegularExpression tile(QStringLiteral("<rect[^>]*/>"));
    out.remove(tile);
    return out.toUtf8();
}

// Every picture wider than its line, or taller than a page, is shown smaller, its
// sides in proportion; none is enlarged. Lays the document out.
void fitPictures(QTextDocument &doc, qreal pageHeight)
{
    struct Change {
        int position;
        QTextImageFormat format;
    };
    QList<Change> changes;
    (void)doc.pageCount();  // lays the document out
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (QTextBlock::iterator it = block.begin(); layout && !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            QSizeF size = image.deviceIndependentSize();
            if (format.hasProperty(QTextFormat::ImageWidth))
                size.setWidth(format.width());
            if (format.hasProperty(QTextFormat::ImageHeight))
                size.setHeight(format.height());
            const QTextLine line = layout->lineForTextPosition(fragment.position() - block.position());
            if (!line.isValid() || size.isEmpty())
                continue;
            // From where the line starts to the right of the text (a line holding a
            // picture wider than that is as wide as the picture), and a page's height
            // less the room for the line's text below the picture's baseline.
            const qreal right = doc.textWidth() - doc.rootFrame()->frameFormat().rightMargin()
                - block.blockFormat().rightMargin();
            const QSizeF room(right - layout->position().x() - line.x(),
                              pageHeight - QFontMetricsF(fragment.charFormat().font()).height());
            if (size.width() <= room.width() && size.height() <= room.height())
                continue;
            size.scale(room, Qt::KeepAspectRatio);
            format.setWidth(size.width());
            format.setHeight(size.height());
            for (int i = 0; i < fragment.length(); ++i)
                changes.append({fragment.position() + i, format});
        }
    }
    for (const Change &change : changes) {
        QTextCursor cursor(&doc);
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

} // namespace

QByteArray garmentJpeg(int placardKey, const QColor &colour, const QSize &size)
{
    const QString path = QStringLiteral(":/artwork/placard_%1.svg").arg(placardKey, 8, 10, QLatin1Char('0'));
    QSvgRenderer renderer(recoloured(resource(path), colour));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(size.width(), size.height()) * 9 / 10;
    const QRectF target((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
    // A soft floor shadow under the garment.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawEllipse(QRectF(target.left() + side * 0.2, target.bottom() - side * 0.12, side * 0.6, side * 0.08));
    if (renderer.isValid())
        renderer.render(&p, target);
    p.end();
    return toJpeg(image);
}

QByteArray brandJpeg(const QString &storeName, const QString &motto, const QColor &colour, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer pattern(resource(QStringLiteral(":/artwork/tramachica.svg")));
    if (pattern.isValid()) {
        p.setOpacity(0.18);
        pattern.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        p.setOpacity(1);
    }
    const QRectF band(size.width() * 0.08, size.height() * 0.3, size.width() * 0.84, size.height() * 0.4);
    p.setPen(QPen(colour.darker(160), 3));
    p.setBrush(QColor(255, 253, 248));
    p.drawRoundedRect(band, 18, 18);
    QFont title(QStringLiteral("Dancing Script"));
    title.setPixelSize(size.height() / 9);
    title.setBold(true);
    p.setFont(title);
    p.setPen(colour.darker(180));
    p.drawText(band.adjusted(10, 10, -10, -band.height() / 2.5), Qt::AlignCenter, storeName);
    QFont small;
    small.setPixelSize(size.height() / 24);
    p.setFont(small);
    p.setPen(QColor(70, 61, 46));
    p.drawText(band.adjusted(10, band.height() / 2, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, motto);
    p.end();
    return toJpeg(image);
}

QString manualText(const QString &readme)
{
    // The user's part of the read-me: its opening (the title and what the program
    // is) and the section for users, with its subsections. Every other section is
    // for those who build, run or tune the program and stays out, whatever it is
    // called, so a section added later stays out too.
    static const QString usersSection = QStringLiteral("Using Vestoria");
    QStringList kept;
    bool inCode = false;
    bool keeping = true;
    for (const QString &line : readme.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```")))
            inCode = !inCode;
        else if (!inCode && line.startsWith(QLatin1String("## ")))
            keeping = line.mid(3).trimmed() == usersSection;
        else if (!inCode && line.startsWith(QLatin1String("# ")))
            keeping = true;
        if (keeping)
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

QByteArray manualSource()
{
    QByteArray source = manualText(QString::fromUtf8(resource(QStringLiteral(":/standins/README.md")))).toUtf8();
    for (const QFileInfo &picture : QDir(QStringLiteral(":/standins/docs/guide")).entryInfoList(QDir::Files))
        source += picture.fileName().toUtf8() + resource(picture.filePath());
    // The way it is laid out: a manual stored by a build that laid it out otherwise
    // (its pictures at their full size, two titles) is made again.
    source += "\nlayout: pictures within the text's width, one title";
    return source;
}

QByteArray manualPdf()
{
    QString text = manualText(QString::fromUtf8(resource(QStringLiteral(":/standins/README.md"))));
    // One title: the manual's, in the place of the read-me's own.
    static const QString title = QStringLiteral("# Vestoria manual");
    if (text.startsWith(QLatin1String("# "))) {
        const qsizetype titleEnd = text.indexOf(QLatin1Char('\n'));
        text = title + (titleEnd < 0 ? QString() : text.mid(titleEnd));
    } else {
        text = title + QStringLiteral("\n\n")
            + (text.isEmpty() ? QStringLiteral("Vestoria keeps your own wardrobe on your desktop.\n") : text);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Vestoria manual"));
    writer.setCreator(QStringLiteral("Vestoria"));
    writer.setResolution(150);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 25),
                                     QPageLayout::Millimeter));
    QTextDocument doc;
    doc.setUseDesignMetrics(true);
    doc.setDocumentMargin(0);
    doc.setMarkdown(text);
    // The read-me's pictures (docs/guide/…) are found by the names it gives them
    // (added after the text: setting the text empties the document's resources).
    for (const QFileInfo &picture : QDir(QStringLiteral(":/standins/docs/guide")).entryInfoList(QDir::Files)) {
        QImage image(picture.filePath());
        if (!image.isNull())
            doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("docs/guide/") + picture.fileName()),
                            image);
    }
    // The document is laid out in the units of the screen's resolution, where a
    // picture takes its size in pixels and text its size in points, one page the
    // writer's area inside the margins; each page is drawn scaled onto it.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal unitsPerInch = screen ? screen->logicalDotsPerInchY() : 96;
    const QSizeF page = writer.pageLayout().paintRect(QPageLayout::Inch).size() * unitsPerInch;
    doc.setPageSize(page);
    fitPictures(doc, page.height());

    QPainter painter(&writer);
    const qreal scale = writer.width() / page.width();
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        const QRectF shown(0, i * page.height(), page.width(), page.height());
        painter.setClipRect(QRectF(QPointF(0, 0), page));
        painter.translate(0, -shown.top());
        QAbstractTextDocumentLayout::PaintContext context;
        // What is drawn: the lines on this page. The layout also draws a line that
        // only touches the clip's edge, which is the first of the next page.
        context.clip = shown.adjusted(0, 0.5, 0, -0.5);
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        // The page's number below its text, on the right.
        painter.setFont(doc.defaultFont());
        const QRectF below(0, writer.height(), writer.width(), writer.logicalDpiY() * 0.5);
        painter.drawText(below, Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
    }
    painter.end();
    buffer.close();
    return bytes;
}

} // namespace vst::standins
