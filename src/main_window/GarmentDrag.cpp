#include "GarmentDrag.h"

#include "shared/FileTypes1.h"
#include "core/Vestoria.h"
#include "platform/PictureReader.h"

#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QRandomGenerator>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>

namespace GarmentDrag {
namespace {

const QString &flagRopa()
{
    static const QString text = QStringLiteral("bandera ropa");
    return text;
}

const QString &flagSeleccion()
{
    static const QString text = QStringLiteral("bandera seleccion");
    return text;
}

// Drawn once per run: a drag whose payload lacks it was not started here.
const QByteArray &runToken()
{
    static const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return token;
}

Runner &runnerInForce()
{
    static Runner runner;
    return runner;
}

// The drag's plain text (a list of files alone is not one).
QString plainText(const QMimeData *mime)
{
    return mime->hasFormat(QStringLiteral("text/plain")) ? mime->text() : QString();
}

// The payload of a drag of ours: token, flag, key, index, one a line.
struct Payload {
    Flag flag = Flag::None;
    qint32 key = 0;
    qint32 index = -1;
};

std::optional<Payload> payload(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QLatin1String(mimeType)))
        return std::nullopt;
    const QList<QByteArray> lines = mime->data(QLatin1String(mimeType)).split('\n');
    if (lines.size() != 4 || lines[0] != runToken())
        return std::nullopt;
    Payload p;
    const int flag = lines[1].toInt();
    p.flag = flag == 1 ? Flag::Ropa : flag == 2 ? Flag::Seleccion : Flag::None;
    bool keyOk = false, indexOk = false;
    p.key = lines[2].toInt(&keyOk);
    p.index = lines[3].toInt(&indexOk);
    if (!keyOk || !indexOk)
        return std::nullopt;
    // The text travels beside the payload; both must name the same flag.
    if (p.flag == Flag::None || plainText(mime) != flagText(p.flag))
        return std::nullopt;
    return p;
}

// The first dragged item as a local file of the picture file types.
QString pictureFileOf(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return {};
    const QString path = urls.constFirst().toLocalFile();
    return FileTypes1::IMAGENES().matches(path) ? path : QString();
}

// Another program's drag whose text is neither flag.
bool isForeignOffer(const QMimeData *mime)
{
    return mime && !isOwnDrag(mime) && !isFlagText(plainText(mime));
}

class DropFilter : public QObject {
public:
    DropFilter(QWidget *target, int kinds, std::function<void(const QMimeData *, const QPoint &)> onDrop)
        : QObject(target)
        , m_kinds(kinds)
        , m_onDrop(std::move(onDrop))
    {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *e = static_cast<QDragMoveEvent *>(event);
            if (offers(e->mimeData(), m_kinds))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            if (!offers(e->mimeData(), m_kinds)) {
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            if (m_onDrop)
                m_onDrop(e->mimeData(), e->position().toPoint());
            return true;
        }
        default:
            return false;
        }
    }

private:
    int m_kinds;
    std::function<void(const QMimeData *, const QPoint &)> m_onDrop;
};

} // namespace

QString flagText(Flag flag)
{
    switch (flag) {
    case Flag::Ropa:
        return flagRopa();
    case Flag::Seleccion:
        return flagSeleccion();
    case Flag::None:
        break;
    }
    return {};
}

bool isFlagText(const QString &text)
{
    return text == flagRopa() || text == flagSeleccion();
}

bool isOwnDrag(const QMimeData *mime)
{
    return payload(mime).has_value();
}

Flag ownFlag(const QMimeData *mime)
{
    const auto p = payload(mime);
    return p ? p->flag : Flag::None;
}

qint32 garmentKey(const QMimeData *mime)
{
    const auto p = payload(mime);
    return p ? p->key : 0;
}

qint32 sourceIndex(const QMimeData *mime)
{
    const auto p = payload(mime);
    return p ? p->index : -1;
}

QPoint grabPoint(const QMimeData *mime)
{
    if (!isOwnDrag(mime))
        return {};
    const QList<QByteArray> xy = mime->data(QLatin1String(mimeType) + QLatin1String(".grab")).split(',');
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
}

QString foreignFile(const QMimeData *mime)
{
    return isForeignOffer(mime) ? pictureFileOf(mime) : QString();
}

QByteArray foreignPicture(const QMimeData *mime)
{
    return isForeignOffer(mime) ? vst::picture_reader::draggedPicture(mime) : QByteArray();
}

bool offersOnlyOtherFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls() || vst::picture_reader::carriesPicture(mime))
        return false;
    const QList<QUrl> urls = mime->urls();
    return !urls.isEmpty() && std::none_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
        return url.isLocalFile() && FileTypes1::IMAGENES().matches(url.toLocalFile());
    });
}

QMimeData *makeMime(Flag flag, qint32 key, qint32 index, const QImage &thumbnail, const QString &file)
{
    auto *mime = new QMimeData;
    mime->setText(flagText(flag));
    if (!thumbnail.isNull())
        mime->setImageData(thumbnail);
    const int code = flag == Flag::Ropa ? 1 : flag == Flag::Seleccion ? 2 : 0;
    mime->setData(QLatin1String(mimeType), runToken() + '\n' + QByteArray::number(code) + '\n'
                                               + QByteArray::number(key) + '\n' + QByteArray::number(index));
    if (!file.isEmpty())
        mime->setUrls({QUrl::fromLocalFile(file)});
    return mime;
}

QString makeDragOutCopy(const QString &largePicture, qint32 key, const QString &folder)
{
    if (folder.isEmpty() || key <= 0)
        return {};
    const QFileInfo source(largePicture);
    if (source.isSymLink() || !source.isFile())
        return {};
    const QString target = folder + QLatin1Char('/') + garmentPictureName(QStringLiteral("Vestoria_"), key)
        + QStringLiteral(".jpg");
    // Removing a name never follows a link; in our private folder nobody else can
    // put one back before the copy is made under a fresh name.
    const QFileInfo existing(target);
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(target))
        return {};
    QFile in(largePicture);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {};
    const QByteArray bytes = in.readAll();
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.close();
        QFile::remove(target);
        return {};
    }
    return target;
}

void run(QWidget *source, QMimeData *mime, const QPoint &hotSpot, const QImage &thumbnail)
{
    std::unique_ptr<QMimeData> owned(mime);
    owned->setData(QLatin1String(mimeType) + QLatin1String(".grab"),
                   QByteArray::number(hotSpot.x()) + ',' + QByteArray::number(hotSpot.y()));
    if (const Runner &runner = runnerInForce()) {
        runner(source, owned.get());
        return;
    }
    if (!source)
        return;
    // The drag belongs to the window, since a drop may close the control it left;
    // the drag manager deletes it once it has ended.
    auto *drag = new QDrag(source->window());
    drag->setMimeData(owned.release());
    if (!thumbnail.isNull())
        drag->setPixmap(QPixmap::fromImage(thumbnail));
    drag->setHotSpot(hotSpot);
    QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    QGuiApplication::restoreOverrideCursor();
}

void setRunner(Runner runner)
{
    runnerInForce() = std::move(runner);
}

void makeTarget(QWidget *target, int kinds, std::function<void(const QMimeData *, const QPoint &)> onDrop)
{
    new DropFilter(target, kinds, std::move(onDrop));
}

bool offers(const QMimeData *mime, int kinds)
{
    // A folder, or files that are no pictures, bring nothing, whatever text the
    // drag carries beside them.
    if (!mime || offersOnlyOtherFiles(mime))
        return false;
    return ((kinds & Files) && !pictureFileOf(mime).isEmpty())
        || ((kinds & Pictures) && vst::picture_reader::carriesPicture(mime))
        || ((kinds & Texts) && mime->hasFormat(QStringLiteral("text/plain")));
}

} // namespace GarmentDrag
