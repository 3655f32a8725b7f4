#pragma once

// A wardrobe database and data folder for main-window tests: the template copied,
// the settings loaded, one wardrobe chosen through the application object, and
// garments added with real JPEG thumbnails.

#include "FakeSeams.h"
#include "Fixtures.h"
#include "Waits.h"

#include "shared/PlacardIcons.h"
#include "core/Vestoria.h"
#include "main_window/Principal.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <memory>

struct WardrobeFixture {
    std::unique_ptr<vst::test::FakeSeams> fake;
    std::unique_ptr<Vestoria> vestoria;
    QString dbPath;
    // The name of the data folder that the next start makes (beside the database).
    QString dataFolderName = QStringLiteral("data");

    // The template with the settings loaded and `wardrobe` the current wardrobe.
    void start(int wardrobe = 1)
    {
        fake = std::make_unique<vst::test::FakeSeams>();
        dbPath = vst::test::copyOfTemplate();
        const QString folder = QFileInfo(dbPath).absolutePath();
        // Directorio holds Cloth_database, which holds the database and the pictures.
        const QString directorio = folder + QLatin1Char('/') + dataFolderName;
        QDir().mkpath(directorio + QStringLiteral("/Cloth_database/mini"));
        QDir().mkpath(directorio + QStringLiteral("/Cloth_database/grandes"));
        vestoria = std::make_unique<Vestoria>();
        App().Db = std::make_unique<vst::Db>();
        QVERIFY(App().Db->connect(dbPath));
        App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
        App().Configuracion_recordset.first();
        App().loadSettings();
        App().Directorio = directorio;
        App().Icono_placard = crearMatrizPlacares();
        chooseWardrobe(wardrobe);
    }

    void chooseWardrobe(int wardrobe)
    {
        App().Guardarropa_id = wardrobe;
        App().loadWardrobe();
    }

    void exec(const QString &sql, const QVariantList &binds = {})
    {
        QVERIFY2(App().Db->execute(sql, binds), qPrintable(App().Db->errorMessage()));
        QVERIFY(App().Db->commit());
    }

    // Adds a garment; a thumbnail of `thumb` pixels is written unless it is empty.
    qint64 addGarment(int wardrobe, int placard, const QString &name, bool verano, bool media, bool invierno,
                      const QVariant &score, const QSize &thumb = QSize(100, 75), const QColor &colour = Qt::red)
    {
        return addGarment(Commit::Now, wardrobe, placard, name, verano, media, invierno, score, thumb, colour);
    }

    // The same, its row committed now or with the garments added after it (the
    // caller commits: App().Db->commit()). Each commit is a write to the disk
    // that waits for it, which a busy disk makes long: hundreds of garments are
    // committed at once.
    enum class Commit { Now, Later };
    qint64 addGarment(Commit commit, int wardrobe, int placard, const QString &name, bool verano, bool media,
                      bool invierno, const QVariant &score, const QSize &thumb = QSize(100, 75),
                      const QColor &colour = Qt::red)
    {
        const auto key = App().Db->insert(QStringLiteral("ropa"),
                                          {{QStringLiteral("placard_fk"), placard},
                                           {QStringLiteral("guardarropa_fk"), wardrobe},
                                           {QStringLiteral("nombre"), name},
                                           {QStringLiteral("notas"), QStringLiteral("notes of ") + name},
                                           {QStringLiteral("verano"), verano ? 1 : 0},
                                           {QStringLiteral("media"), media ? 1 : 0},
                                           {QStringLiteral("invierno"), invierno ? 1 : 0},
                                           {QStringLiteral("rojo"), colour.red()},
                                           {QStringLiteral("verde"), colour.green()},
                                           {QStringLiteral("azul"), colour.blue()},
                                           {QStringLiteral("puntaje"), score}});
        if (commit == Commit::Now)
            App().Db->commit();
        if (!key)
            return -1;
        if (!thumb.isEmpty()) {
            QImage image(thumb, QImage::Format_RGB32);
            image.fill(colour);
            image.save(App().garmentPicturePath(QStringLiteral("mini"), *key), "JPEG");
        }
        return *key;
    }

    // The main window, opened as the program opens it, shown, its grid filled.
    // Held, its weather and update timers are stopped as it is made, before
    // anything waits: the weather timer fires a second after that, and a first
    // paint can take longer on a loaded machine.
    Principal *open(bool held = false)
    {
        Principal *p = vst::win<Principal>();
        if (held) {
            p->Reloj_clima->stop();
            p->Reloj_actualizador->stop();
        }
        p->show();
        if (!vst::test::waitForExposed(p))
            return nullptr;
        // Both come with the window's own events: its thread sleeps until they do, so
        // that a test may count what the opening cost that thread.
        if (!vst::test::waitForEvents([p] { return !p->closet()->Reloj_mostrar_ropa->isActive(); }))
            return nullptr;
        // The windows made hidden for the grid come after the first paint.
        if (!vst::test::waitForEvents([p] { return p->firstPaintDone(); }))
            return nullptr;
        return p;
    }

    // The main window opened as open() opens it, its weather and update timers held
    // so that nothing goes out by itself.
    Principal *openHeld() { return open(true); }

    // The program's connection made anew without waiting for other programs'
    // locks: a statement that meets another program's lock fails at once.
    bool reconnectWithoutWaiting()
    {
        const int wait = vst::Db::busyTimeout();
        vst::Db::setBusyTimeout(0);
        App().Db = std::make_unique<vst::Db>();
        const bool connected = App().Db->connect(dbPath);
        vst::Db::setBusyTimeout(wait);
        if (connected) {
            App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
            App().Configuracion_recordset.first();
        }
        return connected;
    }

    // What was committed, read through a connection of its own: the first column of each row.
    QStringList onFile(const QString &sql, const QVariantList &binds = {}) const
    {
        vst::Db db;
        QStringList out;
        if (!db.connect(dbPath))
            return {QStringLiteral("no connection")};
        for (vst::RecordSet rs = db.select(sql, binds); !rs.eof(); rs.next())
            out << rs.text(rs.fieldNames().value(0));
        return out;
    }

    void finish()
    {
        vst::registry::closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vestoria.reset();
        fake.reset();
    }
};

// The names the grid shows, in display order (rank 0 first).
inline QStringList gridNames(const Principal *p)
{
    QStringList names;
    for (int rank = 0; rank < p->closet()->Largo_ropa; ++rank)
        for (int i = 0; i < p->closet()->Largo_ropa; ++i)
            if (const Ropa_cv *g = p->closet()->ropa(i); g && g->Ropa_orden == rank)
                names << g->Nombre_ropa;
    return names;
}
