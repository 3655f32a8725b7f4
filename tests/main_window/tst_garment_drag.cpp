// Garments dragged between the main window's controls and pictures dragged in
// from other programs: every drop target against every kind of drag, ours and
// foreign, and the press on a grid garment that starts a drag.

#include "DragHelper.h"
#include "TestMain.h"
#include "Waits.h"
#include "Watchdog.h"
#include "WardrobeFixture.h"

#include "garments/Visor.h"
#include "shared/Problema.h"
#include "shared/ui/WindowLayout.h"
#include "platform/Paths.h"
#include "platform/PlainFile.h"
#include "shared/Mensajecito.h"

#include <QFile>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QUrl>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QLabel>
#include <QLineEdit>

using GarmentDrag::Flag;

namespace {

// Wardrobe 4 is a woman's: its first placards are 59, 40, 63 and 42.
constexpr int kWoman = 4;
constexpr int kShown = 59;
constexpr int kSecond = 40;

QString large(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("grandes"), key);
}

// The copy of a garment's large picture that a drag hands to other programs.
QString dragOutCopy(qint64 key)
{
    return vst::paths::runTemp() + QStringLiteral("/Vestoria_") + QStringLiteral("%1.jpg").arg(key, 8, 10, QLatin1Char('0'));
}

QString mini(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("mini"), key);
}

qint64 placardOf(qint64 key)
{
    vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT placard_fk FROM ropa WHERE ropa_pk=?"), {key});
    return rs.count() ? rs.integer(QStringLiteral("placard_fk")) : -1;
}

int gridIndexOf(const Principal *p, qint64 key)
{
    for (int i = 0; i < p->closet()->Largo_ropa; ++i)
        if (p->closet()->ropa(i) && p->closet()->ropa(i)->Ropa_id == key)
            return i;
    return -1;
}

// The garments lying on the selection area.
int onSelection(const Principal *p)
{
    int n = 0;
    for (const auto &g : p->outfit()->Prenda_cv)
        n += g && !g->isHidden();
    return n;
}

QString note()
{
    const Mensajecito *m = vst::find<Mensajecito>();
    return m && m->isVisible() ? m->Mensaje_txt->text() : QString();
}

bool editorShowsNewGarment()
{
    const Visor *v = vst::find<Visor>();
    return v && v->isVisible() && v->Nueva && !v->Imagen_completa.isNull();
}

QString photoFile()
{
    const QString path = vst::test::newFolder(QStringLiteral("photos")) + QStringLiteral("/photo.jpg");
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(30, 60, 200));
    photo.save(path, "JPEG");
    return path;
}

} // namespace

class TestGarmentDrag : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 a = 0; // on the grid, with both pictures, also on the selection area
    qint64 b = 0;

    void writeLarge(qint64 key, const QColor &colour)
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(colour);
        QVERIFY(picture.save(large(key), "JPEG"));
    }

    // A garment of the grid laid on the selection area.
    void select(qint64 key)
    {
        Ropa_cv *g = nullptr;
        for (int i = 0; i < p->closet()->Largo_ropa; ++i)
            if (p->closet()->ropa(i)->Ropa_id == key)
                g = p->closet()->ropa(i);
        QVERIFY(g);
        const size_t placed = p->outfit()->prendas().size();
        QCOMPARE(drag_test::pressAndDrop(g, p->outfit()->Seleccion_rect_int), 1);
        QCOMPARE(p->outfit()->prendas().size(), placed + 1);
        f.fake->now = f.fake->now.addSecs(60); // the next press is no double press
    }

private slots:
    void init()
    {
        f.start(kWoman);
        a = f.addGarment(kWoman, kShown, QStringLiteral("Scarf"), true, true, true, 3);
        b = f.addGarment(kWoman, kShown, QStringLiteral("Gloves"), true, true, true, 1);
        writeLarge(a, Qt::red);
        p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, 2);
        select(a);
    }

    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    void dropMatrix_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("drag");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("effect");
        const QString nothing = QStringLiteral("nothing");
        const auto row = [](const QString &target, const char *drag, bool accepted, const QString &effect) {
            QTest::newRow(qPrintable(target + QStringLiteral(" <- ") + QLatin1String(drag)))
                << target << QString::fromLatin1(drag) << accepted << effect;
        };
        for (const QString &target : {QStringLiteral("grid"), QStringLiteral("trash"), QStringLiteral("placard")}) {
            const bool grid = target == QLatin1String("grid");
            const bool trash = target == QLatin1String("trash");
            row(target, "own grid garment", true,
                grid ? nothing : trash ? QStringLiteral("deleted") : QStringLiteral("moved"));
            row(target, "own grid garment, row gone", true, nothing);
            row(target, "own selection garment", true,
                target == QLatin1String("placard") ? nothing : QStringLiteral("unselected"));
            row(target, "own selection garment, index of another", true, nothing);
            row(target, "text bandera ropa", true, nothing);
            row(target, "text bandera seleccion", true, nothing);
            row(target, "forged private type", true, nothing);
            row(target, "plain text", true, nothing);
            row(target, "picture", true, grid ? QStringLiteral("new garment") : nothing);
            // The trash and the icons take no files at all.
            row(target, "picture file", grid, grid ? QStringLiteral("new garment") : nothing);
            // A folder brings nothing, and no target takes it.
            row(target, "folder", false, nothing);
        }
    }
    void dropMatrix()
    {
        QFETCH(QString, target);
        QFETCH(QString, drag);
        QFETCH(bool, accepted);
        QFETCH(QString, effect);

        std::unique_ptr<QMimeData> mime;
        if (drag == QLatin1String("own grid garment"))
            mime = drag_test::own(Flag::Ropa, qint32(a), gridIndexOf(p, a));
        else if (drag == QLatin1String("own grid garment, row gone"))
            mime = drag_test::own(Flag::Ropa, 999999, 0);
        else if (drag == QLatin1String("own selection garment"))
            mime = drag_test::own(Flag::Seleccion, qint32(a), 0);
        else if (drag == QLatin1String("own selection garment, index of another"))
            mime = drag_test::own(Flag::Seleccion, qint32(b), 0);
        else if (drag == QLatin1String("text bandera ropa"))
            mime = drag_test::foreignText(QStringLiteral("bandera ropa"));
        else if (drag == QLatin1String("text bandera seleccion"))
            mime = drag_test::foreignText(QStringLiteral("bandera seleccion"));
        else if (drag == QLatin1String("forged private type"))
            mime = drag_test::forgedOwn(QStringLiteral("bandera ropa"), qint32(a));
        else if (drag == QLatin1String("plain text"))
            mime = drag_test::foreignText(QStringLiteral("a shopping list"));
        else if (drag == QLatin1String("picture")) {
            QImage picture(300, 200, QImage::Format_RGB32);
            picture.fill(Qt::yellow);
            mime = drag_test::foreignPicture(picture);
        } else if (drag == QLatin1String("folder")) {
            // As a file manager drags it: the folder and its name as text.
            const QString folder = vst::test::newFolder(QStringLiteral("photos"));
            mime = drag_test::foreignFile(folder);
            mime->setText(QUrl::fromLocalFile(folder).toString());
        } else {
            mime = drag_test::foreignFile(photoFile());
        }

        QWidget *widget = target == QLatin1String("grid")    ? static_cast<QWidget *>(p->closet()->Ropa_rect_int)
                          : target == QLatin1String("trash") ? static_cast<QWidget *>(p->closet()->Tacho_cv)
                                                             : static_cast<QWidget *>(p->closet()->placard_cv[1]);
        QCOMPARE(drag_test::dropOn(widget, mime.get()), accepted);
        drag_test::landPictures();
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());

        const bool deleted = effect == QLatin1String("deleted");
        const bool moved = effect == QLatin1String("moved");
        QCOMPARE(placardOf(a), qint64(deleted ? -1 : moved ? kSecond : kShown));
        QCOMPARE(QFile::exists(large(a)), !deleted);
        QCOMPARE(QFile::exists(mini(a)), !deleted);
        QCOMPARE(placardOf(b), qint64(kShown));
        QCOMPARE(onSelection(p), effect == QLatin1String("unselected") || deleted ? 0 : 1);
        QCOMPARE(editorShowsNewGarment(), effect == QLatin1String("new garment"));
        QCOMPARE(p->closet()->Puntero_placard, moved ? 1 : 0);
        QCOMPARE(p->closet()->Placardid, moved ? kSecond : kShown);
        QCOMPARE(note(), moved ? QStringLiteral("Placard changed") : QString());
        QCOMPARE(f.fake->messages, QStringList());
        // The grid shows the chosen placard's garments, the moved one among them.
        QCOMPARE(gridIndexOf(p, a) >= 0, !deleted);
    }

    // A picture dragged without a file is decoded away from the window's thread.
    void pictureDataDroppedOnTheGridIsDecodedOffTheWindowsThread()
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        const auto mime = drag_test::foreignPicture(picture);
        {
            user_events::HeldDecodes held;
            QVERIFY(drag_test::dropOn(p->closet()->Ropa_rect_int, mime.get()));
            QVERIFY(!editorShowsNewGarment());
            QVERIFY(vst::win<Visor>()->isLoadingPicture());
        }
        QVERIFY(editorShowsNewGarment());
        const Visor *v = vst::find<Visor>();
        QCOMPARE(v->Imagen_completa.size(), QSize(300, 200));
        QCOMPARE(v->Imagen_completa.pixelColor(150, 100), QColor(Qt::yellow));
    }

    void unreadableFileDroppedOnTheGridKeepsTheEditor()
    {
        Visor *v = vst::win<Visor>();
        v->Limpia_visor();
        v->nombre_txt->setText(QStringLiteral("half typed"));
        v->show();
        const QString junk = vst::test::newFolder(QStringLiteral("photos")) + QStringLiteral("/broken.jpg");
        QVERIFY(vst::test::writeFile(junk, "not a picture"));
        const auto mime = drag_test::foreignFile(junk);
        drag_test::dropOn(p->closet()->Ropa_rect_int, mime.get());
        drag_test::landPictures();
        QCOMPARE(v->nombre_txt->text(), QStringLiteral("half typed"));
        const Problema *dialog = vst::find<Problema>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->Mensaje_txt->text(), QStringLiteral("This picture could not be read."));
    }

    void placardNoteStandsBesideTheIcon()
    {
        auto mime = drag_test::own(Flag::Ropa, qint32(a), gridIndexOf(p, a));
        QWidget *icon = p->closet()->placard_cv[1];
        const QPoint iconOnScreen = icon->mapToGlobal(QPoint(0, 0));
        QVERIFY(drag_test::dropOn(icon, mime.get()));
        const Mensajecito *m = vst::find<Mensajecito>();
        QVERIFY(m);
        QCOMPARE(m->geometry().topLeft(), iconOnScreen + QPoint(80, -12));
    }

    void failedMoveIsReportedWithoutSuccessNoteAndTheGridReloads()
    {
        f.exec(QStringLiteral("CREATE TRIGGER no_moves BEFORE UPDATE ON ropa BEGIN SELECT RAISE(ABORT, 'no'); END"));
        auto mime = drag_test::own(Flag::Ropa, qint32(a), gridIndexOf(p, a));
        QVERIFY(drag_test::dropOn(p->closet()->placard_cv[1], mime.get()));
        QCOMPARE(f.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo modificar el archivo!")});
        QCOMPARE(note(), QString()); // no success note after the error
        QCOMPARE(placardOf(a), qint64(kShown));
        QCOMPARE(p->closet()->Placardid, kSecond);
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
        QCOMPARE(p->closet()->Largo_ropa, 0); // the second placard holds nothing
    }

    // The press: the editor loads the garment without showing, the drag carries
    // the flag, the thumbnail, the key and the drag-out copy.
    void pressStartsTheDrag()
    {
        drag_test::Runner runner;
        const int i = gridIndexOf(p, a);
        Ropa_cv *pressed = p->closet()->ropa(i);
        QTest::mousePress(pressed, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(20, 20));

        QCOMPARE(runner.started.size(), size_t(1));
        const auto &d = runner.started.front();
        QCOMPARE(d.text, QStringLiteral("bandera ropa"));
        QVERIFY(d.own);
        QCOMPARE(d.key, qint32(a));
        QCOMPARE(d.index, i);
        QCOMPARE(d.picture.size(), pressed->Imagen->size());
        const QString copy = dragOutCopy(a);
        QCOMPARE(d.urls, QList<QUrl>{QUrl::fromLocalFile(copy)});
        QCOMPARE(vst::test::readFile(copy), vst::test::readFile(large(a)));

        QCOMPARE(p->closet()->Arrastre_cv.data(), static_cast<Percha *>(pressed));
        QCOMPARE(pressed->Arrastre_puntero, i);
        QCOMPARE(p->closet()->Puntero_ropa, i);
        const Visor *v = vst::find<Visor>();
        QVERIFY(v && !v->isVisible());
        QCOMPARE(v->shownGarment(), qint32(a));
        QVERIFY(p->closet()->Ampliacion_cont->isHidden());
    }

    // The drag-out copy is made only for a drag that leaves the program's windows,
    // or whose file another program asks for; a click, or a drag dropped on the
    // window, copies nothing. It is made in this run's folder, which goes when the
    // program quits.
    void dragOutCopyOnlyForDragsThatLeave_data()
    {
        QTest::addColumn<QString>("drag");
        QTest::addColumn<bool>("copied");
        QTest::newRow("click") << "click" << false;
        QTest::newRow("dropped on the selection area") << "selection" << false;
        QTest::newRow("left the window") << "leave" << true;
        QTest::newRow("another program asks for the file") << "ask" << true;
    }

    void dragOutCopyOnlyForDragsThatLeave()
    {
        QFETCH(QString, drag);
        QFETCH(bool, copied);
        const QString copy = dragOutCopy(a);
        QFile::remove(copy);
        bool madeDuringTheDrag = false;
        QList<QUrl> asked;
        {
            drag_test::Runner runner;
            runner.askFiles = false;
            if (drag == QLatin1String("selection"))
                runner.target = [this] { return p->outfit()->Seleccion_rect_int; };
            runner.during = [&](QWidget *source, const QMimeData *mime) {
                if (drag == QLatin1String("leave")) {
                    // The pointer goes on past the window's right edge.
                    const QPoint outside = source->window()->frameGeometry().topRight() + QPoint(40, 10);
                    QMouseEvent move(QEvent::MouseMove, source->mapFromGlobal(outside), outside, Qt::NoButton,
                                     Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(source->window()->windowHandle(), &move);
                    madeDuringTheDrag = vst::test::waitFor([&] { return QFileInfo::exists(copy); });
                } else if (drag == QLatin1String("ask")) {
                    asked = mime->urls();
                }
            };
            QTest::mouseClick(p->closet()->ropa(gridIndexOf(p, a)), Qt::LeftButton, {}, QPoint(5, 5));
            QCOMPARE(runner.started.size(), size_t(1));
            QVERIFY(runner.started.front().offersFiles);
        }
        QCOMPARE(QFileInfo::exists(copy), copied);
        if (drag == QLatin1String("leave"))
            QVERIFY(madeDuringTheDrag);
        if (drag == QLatin1String("ask"))
            QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(copy)});
        if (copied)
            QCOMPARE(vst::test::readFile(copy), vst::test::readFile(large(a)));
    }

    // Only a plain file within the size a stored picture can have is copied, by
    // the file system: a picture padded past the bound is not read at all, and a
    // pipe in its place (nothing writes to it) is never opened to wait on.
    void dragOutCopyWithinTheBound_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("copied");
        QTest::newRow("padded to the bound") << "at the bound" << true;
        QTest::newRow("padded one byte past the bound") << "past the bound" << false;
        QTest::newRow("padded to 1 GB") << "1 GB" << false;
        QTest::newRow("a pipe") << "pipe" << false;
    }

    void dragOutCopyWithinTheBound()
    {
        QFETCH(QString, place);
        QFETCH(bool, copied);
        const QString path = large(a);
        if (place == QLatin1String("pipe")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else {
            // The JPEG with zeros after its end, as a file system holds them: no
            // disk is used for the padding.
            const qint64 size = place == QLatin1String("at the bound") ? GarmentDrag::maxStoredPictureBytes
                                : place == QLatin1String("past the bound") ? GarmentDrag::maxStoredPictureBytes + 1
                                                                           : qint64(1) << 30;
            QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0);
        }
        const QString copy = dragOutCopy(a);
        QFile::remove(copy);
        const vst::test::Watchdog watchdog(place.toStdString());
        drag_test::Runner runner; // asks for the file, as another program does
        QTest::mouseClick(p->closet()->ropa(gridIndexOf(p, a)), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runner.started.size(), size_t(1));
        QCOMPARE(runner.started.front().urls.isEmpty(), !copied);
        QCOMPARE(QFileInfo::exists(copy), copied);
        if (copied) {
            QCOMPARE(QFileInfo(copy).size(), GarmentDrag::maxStoredPictureBytes);
            QCOMPARE(vst::test::readFile(copy), vst::test::readFile(path));
        }
    }

    void garmentWithoutLargePictureIsDraggedWithoutFile()
    {
        drag_test::Runner runner;
        QTest::mousePress(p->closet()->ropa(gridIndexOf(p, b)), Qt::LeftButton);
        QCOMPARE(runner.started.size(), size_t(1));
        QVERIFY(runner.started.front().urls.isEmpty());
    }

    // A link planted at the copy's name goes; what it pointed at is not written.
    void dragOutCopyNeverFollowsALink()
    {
        QVERIFY(!vst::paths::runTemp().isEmpty());
        const QString copy = dragOutCopy(a);
        const QString victim = vst::test::newFolder(QStringLiteral("victim")) + QStringLiteral("/keep.txt");
        QVERIFY(vst::test::writeFile(victim, "keep"));
        QFile::remove(copy);
        QVERIFY(QFile::link(victim, copy));

        drag_test::Runner runner;
        QTest::mousePress(p->closet()->ropa(gridIndexOf(p, a)), Qt::LeftButton);
        QCOMPARE(vst::test::readFile(victim), QByteArray("keep"));
        QVERIFY(!QFileInfo(copy).isSymLink());
        QCOMPARE(vst::test::readFile(copy), vst::test::readFile(large(a)));
    }

    // A link in the large picture's place (to a file of the user's outside the
    // wardrobe) is not followed: the drag offers no file, and no copy is made.
    void aLinkInTheLargePicturesPlaceIsNotFollowed()
    {
        const QString photo = vst::test::newFolder(QStringLiteral("private")) + QStringLiteral("/private.jpg");
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(photo, "JPEG"));
        QVERIFY(QFile::remove(large(a)));
        QVERIFY(QFile::link(photo, large(a)));
        const QString copy = dragOutCopy(a);
        QFile::remove(copy);

        drag_test::Runner runner; // asks for the file, as another program does
        QTest::mouseClick(p->closet()->ropa(gridIndexOf(p, a)), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runner.started.size(), size_t(1));
        QVERIFY(!runner.started.front().offersFiles);
        QVERIFY(runner.started.front().urls.isEmpty());
        // Nor when asked for the copy directly, which does not even open the file
        // the link leads to (a device's open can have effects of its own).
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(photo).constData(), IN_OPEN) >= 0);
        QCOMPARE(GarmentDrag::makeDragOutCopy(large(a), qint32(a), vst::paths::runTemp()), QString());
        QVERIFY(!QFileInfo::exists(copy));
        char events[4096];
        QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1)); // the open's event is queued as it is made
        QCOMPARE(errno, EAGAIN);
    }

    // A source that ends before the bytes its size promised (it shrank meanwhile):
    // the copy ends, and says it failed.
    void aCopyFromASourceThatEndsEarlyEnds()
    {
        const QString folder = vst::test::newFolder(QStringLiteral("short"));
        QVERIFY(vst::test::writeFile(folder + QStringLiteral("/in"), QByteArray(1000, 'x')));
        const int in = vst::plain_file::openForReading(folder + QStringLiteral("/in"));
        const int out = ::open(QFile::encodeName(folder + QStringLiteral("/out")).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(in >= 0 && out >= 0);
        bool copied = true;
        {
            const vst::test::Watchdog watchdog("a copy past the source's end");
            copied = vst::plain_file::copyBytes(in, out, 5000);
        }
        ::close(in);
        ::close(out);
        QVERIFY(!copied);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/out")).size(), 1000);
    }

    // Where copy_file_range refuses the pair (here an output that is no regular
    // file, which it never takes; some kernels copy between file systems and never
    // refuse, so the test above may not reach it), the copy is made by sendfile.
    void aCopyThatCopyFileRangeRefusesFallsBack()
    {
        const QString folder = vst::test::newFolder(QStringLiteral("fallback"));
        QByteArray bytes(20000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 256);
        QVERIFY(vst::test::writeFile(folder + QStringLiteral("/in"), bytes));
        const int in = vst::plain_file::openForReading(folder + QStringLiteral("/in"));
        QVERIFY(in >= 0);
        int pipe[2];
        QVERIFY(::pipe2(pipe, O_CLOEXEC) == 0); // holds 64 KiB unread
        const auto closeAll = qScopeGuard([&] {
            ::close(in);
            ::close(pipe[0]);
            ::close(pipe[1]);
        });
        QVERIFY(::copy_file_range(in, nullptr, pipe[1], nullptr, 1, 0) < 0 && errno == EINVAL);
        bool copied = false;
        {
            const vst::test::Watchdog watchdog("a copy by sendfile");
            copied = vst::plain_file::copyBytes(in, pipe[1], bytes.size());
        }
        QVERIFY(copied);
        ::close(pipe[1]);
        pipe[1] = -1;
        QByteArray out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        QCOMPARE(out, bytes);
    }

    // The run folder on another file system than the wardrobe's (a temporary folder
    // in memory): the copy is made all the same.
    void dragOutCopyToAnotherFileSystem()
    {
        struct stat shm, here;
        if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(large(a)).constData(), &here) != 0
            || shm.st_dev == here.st_dev)
            QSKIP("no temporary folder on another file system here");
        QByteArray pattern("/dev/shm/vestoria-test-XXXXXX");
        QVERIFY(::mkdtemp(pattern.data()));
        const QString temp = QFile::decodeName(pattern);
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", tmpdir);
            QDir(temp).removeRecursively();
        });
        qputenv("TMPDIR", pattern);
        QVERIFY(vst::paths::runTemp().startsWith(temp + QLatin1Char('/')));

        drag_test::Runner runner; // asks for the file, as another program does
        QTest::mouseClick(p->closet()->ropa(gridIndexOf(p, a)), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runner.started.size(), size_t(1));
        QCOMPARE(runner.started.front().urls, QList<QUrl>{QUrl::fromLocalFile(dragOutCopy(a))});
        QVERIFY(dragOutCopy(a).startsWith(temp + QLatin1Char('/')));
        QCOMPARE(vst::test::readFile(dragOutCopy(a)), vst::test::readFile(large(a)));
    }

    void doublePress_data()
    {
        QTest::addColumn<bool>("sameGarment");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("same garment after 999 ms") << true << 999 << true;
        QTest::newRow("same garment after 1000 ms") << true << 1000 << false;
        QTest::newRow("another garment after 10 ms") << false << 10 << false;
    }
    void doublePress()
    {
        QFETCH(bool, sameGarment);
        QFETCH(int, afterMs);
        QFETCH(bool, shown);
        drag_test::Runner runner;
        QTest::mousePress(p->closet()->ropa(0), Qt::LeftButton);
        QTest::mouseRelease(p->closet()->ropa(0), Qt::LeftButton);
        QVERIFY(!vst::win<Visor>()->isVisible()); // the first press never shows it
        f.fake->now = f.fake->now.addMSecs(afterMs);
        Ropa_cv *second = p->closet()->ropa(sameGarment ? 0 : 1);
        QTest::mousePress(second, Qt::LeftButton);
        QCOMPARE(vst::win<Visor>()->isVisible(), shown);
        QCOMPARE(vst::win<Visor>()->shownGarment(), second->Ropa_id);
    }

    // A drop that comes after the grid was rebuilt under the drag acts on the key
    // the drag carries, not on the closed control.
    void dropAfterRebuildActsByTheCarriedKey()
    {
        const int i = gridIndexOf(p, b);
        QPointer<Ropa_cv> pressed = p->closet()->ropa(i);
        bool pressedGoneDuringDrag = false;
        drag_test::Runner runner;
        runner.target = [&]() -> QWidget * {
            // As a drag loop would: the old controls go while the press is held.
            p->Mostrar_ropa(true);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            pressedGoneDuringDrag = pressed.isNull();
            return p->closet()->Tacho_cv;
        };
        QTest::mousePress(pressed, Qt::LeftButton);
        QVERIFY(pressedGoneDuringDrag);
        QCOMPARE(placardOf(b), qint64(-1));
        QCOMPARE(placardOf(a), qint64(kShown));
        QCOMPARE(p->closet()->Largo_ropa, 1);
        QCOMPARE(p->closet()->ropa(0)->Ropa_id, qint32(a));
    }

    // Dropped on the trash from the grid: deleted at once, without a word; the
    // press then ends on the rebuilt grid.
    void pressAndDropOnTheTrash()
    {
        drag_test::Runner runner;
        runner.target = [this] { return p->closet()->Tacho_cv; };
        vst::win<Visor>()->show(); // deleting leaves a visible editor visible, emptied
        QTest::mousePress(p->closet()->ropa(gridIndexOf(p, a)), Qt::LeftButton);
        QCOMPARE(placardOf(a), qint64(-1));
        QCOMPARE(p->closet()->Largo_ropa, 1);
        QCOMPARE(p->closet()->Puntero_ropa, 0);
        QCOMPARE(onSelection(p), 0);
        QVERIFY(f.fake->messages.isEmpty());
        const Visor *v = vst::find<Visor>();
        QVERIFY(v->isVisible() && v->Nueva);
    }
};

VESTORIA_TEST(TestGarmentDrag)
#include "tst_garment_drag.moc"
