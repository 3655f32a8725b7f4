// Takes the screenshots of the user's guide (README.md, "Using Vestoria") from the
// real program: a demo wardrobe of drawn tops, the windows opened as a user opens
// them, against the online services the environment names (scripts/screenshots
// starts the stand-in server and a virtual display for it).
//
//   guide_screenshots OUTPUT_FOLDER
//
// The parent makes the demo data folder and starts this program again as the real
// program (`--child`), which opens the windows one after the other, waits until
// each has what it shows, saves each window's picture as OUTPUT_FOLDER/<name>.png
// at its full size and quits.

#include "amazon/Amazon.h"
#include "app/Main.h"
#include "core/Vestoria.h"
#include "designer/Tienda.h"
#include "garments/Visor.h"
#include "main_window/Principal.h"
#include "online/Clima.h"
#include "platform/Db.h"
#include "platform/Files.h"
#include "platform/HttpSocket.h"
#include "platform/Registry.h"
#include "shared/BevelButton.h"
#include "shared/ui/Controls.h"
#include "showroom/Orbel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The demo tops are inserted with this wardrobe key, and the configuration's guardarropa_fk is set
// to it, so the key must exist in the template database.
constexpr int kWardrobe = 4; // the first woman's wardrobe of the template
// Each demo top is stored under this placard key, which must also exist in the template.
constexpr int kPlacard = 59; // its first placard, "Designer Tops"

// The built template folder, copied whole into each run's temporary data folder.
const QString kTemplate = QStringLiteral(VESTORIA_RESOURCES "/Vestoria");

// ---- the demo wardrobe

struct Top {
    const char *name;
    QColor colour;
    int pattern; // 0 plain, 1 stripes, 2 dots
    // Stored as puntaje.
    int stars;
    // Stored as 0 or 1 in verano, media and invierno.
    bool summer, mid, winter;
};

// Each of the twelve tops becomes one ropa row and two JPEG pictures named by that row's key.
const Top kTops[] = {
    {"Poppy blouse", QColor(196, 58, 52), 0, 5, true, true, false},
    {"Sailor top", QColor(40, 62, 120), 1, 4, true, false, false},
    {"Linen shirt", QColor(232, 222, 196), 0, 4, true, true, false},
    {"Polka dot blouse", QColor(30, 30, 36), 2, 3, true, true, true},
    {"Sage tunic", QColor(136, 160, 118), 0, 3, false, true, false},
    {"Mustard knit", QColor(214, 166, 46), 0, 5, false, true, true},
    {"Lilac shirt", QColor(176, 150, 206), 1, 2, true, true, false},
    {"Teal wrap top", QColor(36, 128, 132), 0, 4, false, true, true},
    {"Coral tee", QColor(240, 128, 104), 2, 2, true, false, false},
    {"Ivory silk blouse", QColor(246, 240, 226), 0, 5, true, true, true},
    {"Burgundy turtleneck", QColor(118, 30, 48), 0, 3, false, false, true},
    {"Denim shirt", QColor(92, 128, 172), 1, 4, false, true, true},
};

// A top drawn on white: body, sleeves, collar, and its pattern.
QImage drawTop(const Top &t, int side)
{
    // RGB32 has no alpha, so the white fill is the background the JPEG keeps.
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is in a 100 by 100 box; at side 480 the scale is 4.8, so the sleeve
    // tip (94, 46) lands at (451.2, 220.8).
    p.scale(side / 100.0, side / 100.0);
    QPainterPath body;
    // The outline runs from the left shoulder out along the left sleeve, down to the hem, up the
    // right sleeve to the right shoulder, and the curve back dips into the neckline between x 38
    // and 62.
    body.moveTo(38, 14);
    body.lineTo(18, 22);
    body.lineTo(6, 46);
    body.lineTo(18, 52);
    body.lineTo(26, 38);
    body.lineTo(27, 90);
    body.lineTo(73, 90);
    body.lineTo(74, 38);
    body.lineTo(82, 52);
    body.lineTo(94, 46);
    body.lineTo(82, 22);
    body.lineTo(62, 14);
    body.quadTo(50, 26, 38, 14);
    body.closeSubpath();
    p.fillPath(body, t.colour);
    // Saved so that restore() drops the clip again, otherwise the outline drawn afterwards would
    // lose its outer half.
    p.save();
    p.setClipPath(body);
    // Light colours get a darker accent and the rest a lighter one: Ivory silk (246, 240, 226) has
    // HSL lightness 236 and takes darker(140), while Poppy (196, 58, 52) has 124 and takes
    // lighter(170).
    const QColor accent = t.colour.lightness() > 160 ? t.colour.darker(140) : t.colour.lighter(170);
    // Bands 3 units tall start every 8 units at y 18, 26, … 90, giving ten stripes, cut to the
    // body by the clip.
    if (t.pattern == 1)
        for (int y = 18; y < 92; y += 8)
            p.fillRect(QRectF(0, y, 100, 3), accent);
    if (t.pattern == 2) {
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        // Rows every 9 units at y 18 … 90 give nine rows; (y / 9) % 2 starts even rows at x 12 and
        // odd ones at 8, so the dots are staggered.
        for (int y = 18; y < 92; y += 9)
            for (int x = (y / 9) % 2 ? 8 : 12; x < 96; x += 9)
                p.drawEllipse(QPointF(x, y), 1.8, 1.8);
    }
    p.restore();
    // The width is in box units, so the line thickens with the picture: 0.8 becomes 3.84 pixels at
    // side 480.
    p.setPen(QPen(t.colour.darker(160), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    // A centre line from just under the neckline down to the hem.
    p.drawLine(QPointF(50, 24), QPointF(50, 90));
    return img;
}

// Returns false if the template cannot be copied, the database cannot be opened or any insert
// fails. The folder is root/share/Vestoria, under the root/share that the parent later gives as
// XDG_DATA_HOME.
bool makeDataFolder(const QString &root, const QString &photo)
{
    const QString folder = root + QStringLiteral("/share/Vestoria");
    QDir().mkpath(root + QStringLiteral("/share"));
    if (!vst::files::copyFolder(kTemplate, folder)) {
        std::fprintf(stderr, "cannot copy %s (build the project first)\n", qPrintable(kTemplate));
        return false;
    }
    const QString db = folder + QStringLiteral("/Cloth_database/Vestoria.rsd");
    // Owner read and write are set on the copied database so it can be written even if the copy
    // kept a read-only mode.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    // The picture folders the two saves below write into.
    for (const char *sub : {"grandes", "mini"})
        QDir().mkpath(folder + QStringLiteral("/Cloth_database/") + QLatin1String(sub));

    Vestoria vestoria;
    App().Db = std::make_unique<vst::Db>();
    if (!App().Db->connect(db))
        return false;
    App().Directorio = folder;
    // There is no WHERE clause, so every configuration row gets the demo wardrobe and
    // autoactualiza 0.
    App().Db->execute(
        QStringLiteral("UPDATE configuracion SET guardarropa_fk=%1, autoactualiza=0").arg(kWardrobe));
    for (const Top &t : kTops) {
        const auto key = App().Db->insert(QStringLiteral("ropa"),
                                          {{QStringLiteral("placard_fk"), kPlacard},
                                           {QStringLiteral("guardarropa_fk"), kWardrobe},
                                           {QStringLiteral("nombre"), QString::fromUtf8(t.name)},
                                           {QStringLiteral("notas"), QString()},
                                           {QStringLiteral("verano"), int(t.summer)},
                                           {QStringLiteral("media"), int(t.mid)},
                                           {QStringLiteral("invierno"), int(t.winter)},
                                           {QStringLiteral("rojo"), t.colour.red()},
                                           {QStringLiteral("verde"), t.colour.green()},
                                           {QStringLiteral("azul"), t.colour.blue()},
                                           {QStringLiteral("puntaje"), t.stars}});
        // An empty key means the insert failed, and the folder is given up.
        if (!key)
            return false;
        // Each top gets a 100-pixel picture in mini and a 480-pixel one in grandes, both JPEG at
        // quality 90.
        drawTop(t, 100).save(App().garmentPicturePath(QStringLiteral("mini"), *key), "JPEG", 90);
        drawTop(t, 480).save(App().garmentPicturePath(QStringLiteral("grandes"), *key), "JPEG", 90);
    }
    // Committed and then closed here, so the child opens the finished file with no connection left
    // in the parent.
    App().Db->commit();
    App().Db.reset();
    // The "photograph" the guide adds through the Viewer.
    return drawTop({"Striped blouse", QColor(150, 40, 90), 1, 4, true, true, false}, 800).save(photo, "JPEG", 92);
}

// ---- the child: the real program, photographed

class Shots : public QObject {
public:
    // The steps run in order, one at a time, polled by the timer; the Shots object is created
    // without a parent and never deleted, so it lives until the process ends.
    explicit Shots(const QString &out, const QString &photo)
        : m_out(out)
        , m_photo(photo)
    {
        // Each step waits for its condition (at most a minute), then takes its picture.
        m_steps = {
            {"main", [] { return mainWindow() && mainWindow()->isVisible(); }, [] {}, [] { return mainWindow(); }},
            {"viewer",
             [this] {
                 // As File > Import Photo does it; the photograph lands when decoded.
                 static bool started = false;
                 // The ready functions are called on every tick, so each keeps a static flag or
                 // phase to do its opening work only once.
                 Visor *v = vst::win<Visor>();
                 if (!started) {
                     started = true;
                     v->Limpia_visor();
                     v->loadPictureFile(m_photo);
                     v->nombre_txt->setText(QStringLiteral("Striped blouse"));
                 }
                 // Stays not ready until the imported photograph has been decoded.
                 if (v->isLoadingPicture())
                     return false;
                 vst::showToFront(v);
                 return true;
             },
             [] {}, [] { return static_cast<QWidget *>(vst::find<Visor>()); }},
            {"catalogue",
             [] {
                 // The open placard's search first, then one by words, as typed.
                 static int phase = 0;
                 // Phase 0 opens the catalogue, phase 1 waits for its first search, and phase 2
                 // waits for the search by words.
                 if (phase == 0) {
                     vst::find<Visor>()->close();
                     mainWindow()->Amazon_btn_Action();
                     phase = 1;
                 }
                 Amazon *a = vst::find<Amazon>();
                 if (!a || a->isSearching())
                     return false;
                 // All nine thumbnails, numbered 1 to 9, must have finished loading as well as the
                 // search itself.
                 for (int i = 1; i <= 9; ++i)
                     if (a->Zoquete[i]->isBusy())
                         return false;
                 if (phase == 1) {
                     a->buscar_txt->setText(QStringLiteral("women"));
                     a->Buscar_btn->click();
                     phase = 2;
                     // Returning false here makes the next ticks wait for the new search instead
                     // of grabbing the old results.
                     return false;
                 }
                 return true;
             },
             [] { vst::find<Amazon>()->Fotito_MouseEnter(2); },
             [] { return static_cast<QWidget *>(vst::find<Amazon>()); }},
            {"showroom",
             [] {
                 static bool started = false;
                 if (!started) {
                     vst::find<Amazon>()->close();
                     mainWindow()->BevelButton1_Action();
                     started = true;
                 }
                 Orbel *o = vst::find<Orbel>();
                 // The button reading "Refresh" is the sign that the first load has finished.
                 if (!o || o->Buscar_btn->text() != QStringLiteral("Refresh"))
                     return false;
                 // Each of the nine thumbnails must be loaded and shown, and Descarga_marca_http
                 // idle, before the grab.
                 for (int i = 1; i <= 9; ++i)
                     if (o->Zoquete[i]->isBusy() || o->Fotito[i]->isHidden())
                         return false;
                 return !o->Descarga_marca_http->isBusy();
             },
             [] {
                 // The first item under the pointer, as a visitor sees it.
                 Orbel *o = vst::find<Orbel>();
                 o->Fotito_MouseEnter(1);
             },
             [] { return static_cast<QWidget *>(vst::find<Orbel>()); }},
            {"designer",
             [] {
                 static bool started = false;
                 if (!started) {
                     vst::find<Orbel>()->close();
                     Tienda *t = vst::win<Tienda>();
                     t->Panel_orbel->tabs()->setCurrentIndex(2); // the collection page
                     vst::showToFront(t);
                     started = true;
                 }
                 // Ready at once; the settling tick alone gives the page time to paint.
                 return true;
             },
             [] {}, [] { return static_cast<QWidget *>(vst::find<Tienda>()); }},
            {"weather",
             [] {
                 static bool started = false;
                 if (!started) {
                     vst::find<Tienda>()->close();
                     vst::showToFront(vst::win<Clima>());
                     started = true;
                 }
                 return true;
             },
             [] {}, [] { return static_cast<QWidget *>(vst::find<Clima>()); }},
        };
        // Each step takes at least two ticks, one to find it ready and run its before function and
        // one to grab, so a picture is taken at least 250 ms after its window is ready.
        m_timer.setInterval(250);
        connect(&m_timer, &QTimer::timeout, this, &Shots::tick);
        m_timer.start();
        // The first step has a minute; tick() starts a new minute for each following step.
        m_deadline = QDeadlineTimer(60000);
    }

private:
    struct Step {
        const char *name;
        std::function<bool()> ready;
        std::function<void()> before;
        std::function<QWidget *()> window;
    };

    static Principal *mainWindow() { return vst::find<Principal>(); }

    void tick()
    {
        // After the last step the program exits with 1 if any step timed out or any picture failed
        // to save, otherwise with 0.
        if (m_next >= m_steps.size()) {
            m_timer.stop();
            QCoreApplication::exit(m_failed ? 1 : 0);
            return;
        }
        Step &s = m_steps[m_next];
        if (!m_settling) {
            // Before the deadline a step that is not ready just waits; after it, the failure is
            // recorded but the window is photographed anyway.
            if (!s.ready()) {
                if (!m_deadline.hasExpired())
                    return;
                std::fprintf(stderr, "%s: not ready in time, taken as it is\n", s.name);
                m_failed = true;
            }
            s.before();
            // Let the window settle (layouts, pictures, a last paint) before its picture.
            m_settling = true;
            return;
        }
        m_settling = false;
        // A step whose window is null writes no file, but the run still moves on to the next step.
        if (QWidget *w = s.window()) {
            const QString file = m_out + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png");
            // window() grabs the whole top-level window at its current size, even if the step
            // returned a child widget.
            if (!w->window()->grab().save(file, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                m_failed = true;
            } else {
                // Goes to stdout, which the parent forwards.
                std::printf("%s\n", qPrintable(file));
            }
        }
        ++m_next;
        m_deadline = QDeadlineTimer(60000);
    }

    QString m_out;
    QString m_photo;
    std::vector<Step> m_steps;
    // Index of the current step.
    size_t m_next = 0;
    // True between running a step's before function and grabbing its picture on the next tick.
    bool m_settling = false;
    bool m_failed = false;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
};

void startShots()
{
    // Q_COREAPP_STARTUP_FUNCTION runs this when the application object is built. The shots start
    // only where GUIDE_SHOTS_OUT is set, which the parent does just for the child.
    const QString out = qEnvironmentVariable("GUIDE_SHOTS_OUT");
    if (out.isEmpty())
        return;
    new Shots(out, qEnvironmentVariable("GUIDE_SHOTS_PHOTO"));
}
Q_COREAPP_STARTUP_FUNCTION(startShots)

// ---- the parent

int parent(int argc, char **argv)
{
    QApplication app(argc, argv); // pictures are drawn with fonts and painters
    const QStringList args = app.arguments();
    // Only the output folder is accepted; any other count exits with 2.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: guide_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(args.at(1)).absolutePath();
    QDir().mkpath(out);
    // Removed, with the demo data and photograph, when parent() returns after the child.
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/home");
    const QString photo = tmp.path() + QStringLiteral("/striped_blouse.jpg");
    if (!makeDataFolder(root, photo))
        return 1;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GUIDE_SHOTS_OUT"), out);
    env.insert(QStringLiteral("GUIDE_SHOTS_PHOTO"), photo);
    // HOME and the XDG folders point into the temporary root, so the child reads the demo data
    // instead of the user's own.
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("VESTORIA_APP_DIR"), QStringLiteral(VESTORIA_APP_DIR));
    QProcess child;
    child.setProcessEnvironment(env);
    // The child's stdout and stderr appear directly on the parent's.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    // After ten minutes the parent gives up with 1; the QProcess destructor then kills the child.
    if (!child.waitForFinished(10 * 60 * 1000))
        return 1;
    // A crash counts as 1; a normal exit passes the child's own code on.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // "--child" anywhere on the command line runs the real program with the arguments unchanged.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--child") == 0)
            return runVestoria(argc, argv);
    return parent(argc, argv);
}
