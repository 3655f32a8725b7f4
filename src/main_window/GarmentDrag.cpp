#include "GarmentDrag.h"

#include "shared/FileTypes1.h"
#include "core/Vestoria.h"
#include "platform/PictureReader.h"
#include "platform/PlainFile.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

const QString &uriList()
{
    static const QString type = QStringLiteral("text/uri-list");
    return type;
}

// How long the drag's file waits for its copy when another program asks for it
// before the copy is done. A copy within maxStoredPictureBytes takes far less; a
// file system that stalls longer gives no file.
constexpr std::chrono::seconds kCopyWait{5};

// The drag data of a grid garment: the drag-out copy is offered as the drag's
// file, and made only when the drag leaves the program's windows (startCopy) or
// another program asks for the file (retrieveData), whichever comes first.
class GridMime : public QMimeData {
public:
    GridMime(const QString &largePicture, qint32 key, const QString &folder)
        : m_large(largePicture)
        , m_key(key)
        , m_folder(folder)
    {
        // Only a look at the entry (a link is not followed): nothing is opened on the press.
        struct stat st;
        m_offered = !folder.isEmpty() && key > 0 && ::lstat(QFile::encodeName(largePicture).constData(), &st) == 0
                    && S_ISREG(st.st_mode) && st.st_size <= maxStoredPictureBytes;
    }
    ~GridMime() override
    {
        if (m_copier.joinable())
            m_copier.join();
    }
    GridMime(const GridMime &) = delete;
    GridMime &operator=(const GridMime &) = delete;

    // Starts the copy on a thread of its own, once.
    void startCopy() const
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->started || !m_offered)
            return;
        m_state->started = true;
        m_copier = std::thread([state = m_state, large = m_large, key = m_key, folder = m_folder] {
            const QString copy = makeDragOutCopy(large, key, folder);
            const std::lock_guard done(state->mutex);
            state->copy = copy;
            state->done = true;
            state->finished.notify_all();
        });
    }

    QStringList formats() const override
    {
        QStringList types = QMimeData::formats();
        if (m_offered && !types.contains(uriList()))
            types << uriList();
        return types;
    }
    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType asked) const override
    {
        if (type != uriList() || !m_offered)
            return QMimeData::retrieveData(type, asked);
        startCopy();
        std::unique_lock lock(m_state->mutex);
        if (!m_state->finished.wait_for(lock, kCopyWait, [this] { return m_state->done; }) || m_state->copy.isEmpty())
            return {};
        const QUrl url = QUrl::fromLocalFile(m_state->copy);
        if (asked.id() == QMetaType::QByteArray)
            return url.toEncoded() + "\r\n";
        return QVariantList{url};
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool started = false;
        bool done = false;
        QString copy;
    };
    const QString m_large;
    const qint32 m_key;
    const QString m_folder;
    bool m_offered = false;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    mutable std::thread m_copier;
};

// Watches the pointer while a grid garment is dragged: once it is over none of the
// program's windows, the drag has left them and the copy is started.
class LeaveWatcher : public QObject {
public:
    explicit LeaveWatcher(const GridMime *mime)
        : m_mime(mime)
    {
    }
    ~LeaveWatcher() override { qApp->removeEventFilter(this); }
    LeaveWatcher(const LeaveWatcher &) = delete;
    LeaveWatcher &operator=(const LeaveWatcher &) = delete;

    void watch() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseMove || !m_mime)
            return false;
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::none_of(windows.cbegin(), windows.cend(),
                         [at](const QWidget *w) { return w->isVisible() && w->frameGeometry().contains(at); })) {
            m_mime->startCopy();
            m_mime = nullptr;
        }
        return false;
    }

private:
    const GridMime *m_mime;
};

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
    // A drag of ours is never asked for its files: asking makes the drag-out copy.
    if (!mime || isOwnDrag(mime) || !mime->hasUrls() || vst::picture_reader::carriesPicture(mime))
        return false;
    const QList<QUrl> urls = mime->urls();
    return !urls.isEmpty() && std::none_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
        return url.isLocalFile() && FileTypes1::IMAGENES().matches(url.toLocalFile());
    });
}

namespace {

void fill(QMimeData *mime, Flag flag, qint32 key, qint32 index, const QImage &thumbnail)
{
    mime->setText(flagText(flag));
    if (!thumbnail.isNull())
        mime->setImageData(thumbnail);
    const int code = flag == Flag::Ropa ? 1 : flag == Flag::Seleccion ? 2 : 0;
    mime->setData(QLatin1String(mimeType), runToken() + '\n' + QByteArray::number(code) + '\n'
                                               + QByteArray::number(key) + '\n' + QByteArray::number(index));
}

} // namespace

QMimeData *makeMime(Flag flag, qint32 key, qint32 index, const QImage &thumbnail, const QString &file)
{
    auto *mime = new QMimeData;
    fill(mime, flag, key, index, thumbnail);
    if (!file.isEmpty())
        mime->setUrls({QUrl::fromLocalFile(file)});
    return mime;
}

QMimeData *makeGridMime(qint32 key, qint32 index, const QImage &thumbnail, const QString &largePicture,
                        const QString &folder)
{
    auto *mime = new GridMime(largePicture, key, folder);
    fill(mime, Flag::Ropa, key, index, thumbnail);
    return mime;
}

QString makeDragOutCopy(const QString &largePicture, qint32 key, const QString &folder)
{
    if (folder.isEmpty() || key <= 0)
        return {};
    // Opened as the entry in the place itself, never through a link (opening a
    // device can have effects of its own), without waiting (a pipe in its place
    // would wait), and kept only when it is a plain file within the size a stored
    // picture can have.
    const int in = ::open(QFile::encodeName(largePicture).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return {};
    const auto closeIn = qScopeGuard([in] { ::close(in); });
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxStoredPictureBytes)
        return {};
    // What was opened must be the entry in the large picture's place itself: a link
    // there (or one put there while it was opened) is never followed.
    struct stat place;
    if (::lstat(QFile::encodeName(largePicture).constData(), &place) != 0 || !S_ISREG(place.st_mode)
        || place.st_dev != st.st_dev || place.st_ino != st.st_ino)
        return {};
    const QString target = folder + QLatin1Char('/') + garmentPictureName(QStringLiteral("Vestoria_"), key)
        + QStringLiteral(".jpg");
    // Removing a name never follows a link; in our private folder nobody else can
    // put one back before the copy is made under a fresh name.
    const QFileInfo existing(target);
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(target))
        return {};
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600);
    if (out < 0)
        return {};
    const bool copied = vst::plain_file::copyBytes(in, out, st.st_size);
    if (::close(out) != 0 || !copied) {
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
    const auto *grid = dynamic_cast<const GridMime *>(mime);
    LeaveWatcher leaving(grid);
    if (const Runner &runner = runnerInForce()) {
        if (grid)
            leaving.watch();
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
    // The watch starts inside the drag's loop: filters installed later see the
    // events first, and the drag's own filter keeps the pointer's moves to itself.
    if (grid)
        QTimer::singleShot(0, &leaving, [&leaving] { leaving.watch(); });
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
    return ((kinds & Files) && !isOwnDrag(mime) && !pictureFileOf(mime).isEmpty())
        || ((kinds & Pictures) && vst::picture_reader::carriesPicture(mime))
        || ((kinds & Texts) && mime->hasFormat(QStringLiteral("text/plain")));
}

} // namespace GarmentDrag
