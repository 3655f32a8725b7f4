#pragma once

#include "UserEvents.h"

// Drags for the main window's tests. A real drag runs a nested loop that needs a
// pointer, which the offscreen platform has not got; so the tests hand the drag
// data to the targets as the window system would (an enter, then the drop), and
// put a runner in place of the drag loop that a press on a grid garment starts.

#include "main_window/GarmentDrag.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace drag_test {

// What a drag from another program carries.
inline std::unique_ptr<QMimeData> foreignText(const QString &text)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setText(text);
    return mime;
}

inline std::unique_ptr<QMimeData> foreignPicture(const QImage &picture)
{
    auto mime = std::make_unique<QMimeData>();
    user_events::setPictureData(mime.get(), picture);
    return mime;
}

inline std::unique_ptr<QMimeData> foreignFile(const QString &path)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

// Another program that copies our private type from an earlier drag of ours but
// cannot know this run's token.
inline std::unique_ptr<QMimeData> forgedOwn(const QString &flag, qint32 key)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setText(flag);
    mime->setImageData(QImage(10, 10, QImage::Format_RGB32));
    mime->setData(QLatin1String(GarmentDrag::mimeType), "0123456789abcdef\n1\n" + QByteArray::number(key) + "\n0");
    return mime;
}

// Our own drag of a garment, as the grid or the selection area builds it.
inline std::unique_ptr<QMimeData> own(GarmentDrag::Flag flag, qint32 key, qint32 index)
{
    QImage thumbnail(20, 20, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkGreen);
    return std::unique_ptr<QMimeData>(GarmentDrag::makeMime(flag, key, index, thumbnail));
}

using user_events::dropAt;
using user_events::dropOn;
using user_events::landPictures;

// Puts a runner in place of the drag loop for the life of the object: it records
// every drag started and drops it where `target` says (nowhere when null). Unless
// told not to, it asks for the drag's files as another program does (urls), which
// makes the drag-out copy of a grid garment; `during` runs inside the drag.
struct Runner {
    struct Started {
        QString text;
        QImage picture;
        QList<QUrl> urls;
        bool own = false;
        qint32 key = 0;
        qint32 index = -1;
        bool offersFiles = false;
    };
    std::vector<Started> started;
    std::function<QWidget *()> target;
    bool askFiles = true;
    std::function<void(QWidget *source, const QMimeData *mime)> during;

    Runner()
    {
        GarmentDrag::setRunner([this](QWidget *source, const QMimeData *mime) {
            started.push_back({mime->text(), qvariant_cast<QImage>(mime->imageData()),
                               askFiles ? mime->urls() : QList<QUrl>(), GarmentDrag::isOwnDrag(mime),
                               GarmentDrag::garmentKey(mime), GarmentDrag::sourceIndex(mime), mime->hasUrls()});
            if (during)
                during(source, mime);
            if (QWidget *w = target ? target() : nullptr)
                dropOn(w, mime);
        });
    }
    ~Runner() { GarmentDrag::setRunner({}); }
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;
};

// The user presses a control at (5, 5) and its drag lands on a target (nowhere
// when null): how many drags the press started.
inline int pressAndDrop(QWidget *source, QWidget *target)
{
    Runner runner;
    runner.target = [target] { return target; };
    QTest::mouseClick(source, Qt::LeftButton, {}, QPoint(5, 5));
    return int(runner.started.size());
}

} // namespace drag_test
