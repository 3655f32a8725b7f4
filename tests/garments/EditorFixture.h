#pragma once

// A wardrobe (the template database, a data folder with its picture folders, the
// settings loaded and a wardrobe chosen) for the garment editor's tests, with
// helpers that bring pictures in the way a user does.

#include "UserEvents.h"
#include "WardrobeFixture.h"

#include "shared/PlacardIcons.h"
#include "core/Vestoria.h"
#include "garments/Visor.h"
#include "main_window/GarmentDrag.h"
#include "main_window/Principal.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <map>
#include <memory>

struct EditorFixture : WardrobeFixture {
    // The main window as the program opens it, its grid filled.
    Principal *openMain() { return open(); }
    // A start on the first wardrobe and its main window open on a closet: the
    // window, or null when it shows no closet.
    Principal *openOnACloset()
    {
        start(1);
        Principal *p = openMain();
        return p && p->closet()->Placardid > 0 ? p : nullptr;
    }

    // The user presses a garment of the main window (at (5, 5)), which selects a
    // grid garment and loads it into the editor; its drag lands on `target`, or
    // nowhere. The clock then moves on, so that the next press is no double press.
    void press(QWidget *garment, QWidget *target = nullptr)
    {
        GarmentDrag::setRunner([target](QWidget *, const QMimeData *mime) {
            if (target)
                user_events::dropOn(target, mime);
        });
        QTest::mouseClick(garment, Qt::LeftButton, {}, QPoint(5, 5));
        GarmentDrag::setRunner({});
        fake->now = fake->now.addSecs(60);
    }
    // What a press on the grid garment of `key` does: select it and show it in the
    // editor, which is shown. Null when the grid does not hold it.
    Visor *showGarment(Principal *p, qint64 key)
    {
        p->Mostrar_ropa(true);
        Ropa_cv *g = gridGarment(p, key);
        if (!g)
            return nullptr;
        press(g);
        Visor *v = vst::win<Visor>();
        v->show();
        return v;
    }
    // The grid garment of a key, or null.
    static Ropa_cv *gridGarment(const Principal *p, qint64 key)
    {
        for (int i = 0; i < p->closet()->Largo_ropa; ++i)
            if (Ropa_cv *g = p->closet()->ropa(i); g && g->Ropa_id == key)
                return g;
        return nullptr;
    }

    qint64 count(const QString &sql, const QVariantList &binds = {})
    {
        vst::RecordSet rs = App().Db->select(sql, binds);
        return rs.integer(rs.fieldNames().value(0));
    }

    // A stored garment with both picture files, as an earlier Add leaves it.
    qint64 addGarment(int placard, const QString &name, bool verano, bool media, bool invierno, int score,
                      const QColor &colour = QColor(10, 120, 30), const QSize &large = QSize(640, 320))
    {
        const qint64 key = WardrobeFixture::addGarment(App().Guardarropa_id, placard, name, verano, media, invierno,
                                                       score, QSize(), colour);
        if (key < 0)
            return key;
        solid(large, colour).save(App().garmentPicturePath(QStringLiteral("grandes"), key), "JPEG");
        solid(large.scaled(100, 100, Qt::KeepAspectRatio), colour)
            .save(App().garmentPicturePath(QStringLiteral("mini"), key), "JPEG");
        return key;
    }

    // Every picture file of the data folder, with its bytes.
    static std::map<QString, QByteArray> pictureFiles()
    {
        std::map<QString, QByteArray> files;
        for (const QString &folder : {QStringLiteral("grandes"), QStringLiteral("mini")}) {
            const QDir dir(App().Directorio + QStringLiteral("/Cloth_database/") + folder);
            for (const QString &name : dir.entryList(QDir::Files))
                files[folder + QLatin1Char('/') + name] = vst::test::readFile(dir.filePath(name));
        }
        return files;
    }

    static QImage solid(const QSize &size, const QColor &colour)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        return img;
    }

    // A JPEG photograph of one colour in a folder of its own.
    static QString jpegFile(const QSize &size, const QColor &colour, const QString &name = QStringLiteral("photo.jpg"))
    {
        const QString path = vst::test::newFolder(QStringLiteral("photos")) + QLatin1Char('/') + name;
        solid(size, colour).save(path, "JPEG", 95);
        return path;
    }

    // Drops onto a window what a drag from another program carries.
    static bool drop(QWidget *target, QMimeData *mime)
    {
        const QPoint at(target->width() / 2, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            delete mime;
            return false;
        }
        QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        delete mime;
        user_events::landPictures();
        return true;
    }
    static QMimeData *fileDrag(const QString &path)
    {
        auto *m = new QMimeData;
        m->setUrls({QUrl::fromLocalFile(path)});
        return m;
    }
    static QMimeData *pictureDrag(const QImage &picture, const QString &text = {})
    {
        auto *m = new QMimeData;
        user_events::setPictureData(m, picture);
        if (!text.isNull())
            m->setText(text);
        return m;
    }

    static bool near(const QColor &a, const QColor &b, int tolerance = 4)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }
};
