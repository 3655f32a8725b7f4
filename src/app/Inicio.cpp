#include "Inicio.h"

#include "app/Vestoria.h"
#include "db/DataFolder.h"
#include "platform/Paths.h"
#include "platform/Seams.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

Inicio::Inicio()
{
    setWindowTitle(QStringLiteral("Vestoria"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(600, 300);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x57, 0x4D, 0x3D));
    setPalette(pal);
    setAutoFillBackground(true);

    Titulo_txt = new QLabel(QStringLiteral("Version "), this);
    Titulo_txt->setGeometry(340, 50, 230, 50);
    Titulo_txt->setWordWrap(true);
    Titulo_txt->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QPalette tp = Titulo_txt->palette();
    tp.setColor(QPalette::WindowText, QColor(0x36, 0x2F, 0x22));
    Titulo_txt->setPalette(tp);

    Reloj_comienzo = new QTimer(this);
    Reloj_comienzo->setSingleShot(true);
    Reloj_comienzo->setInterval(1);
    connect(Reloj_comienzo, &QTimer::timeout, this, &Inicio::Comienzo);
    Reloj_comienzo->start();

    Reloj_cerrar = new QTimer(this);
    Reloj_cerrar->setSingleShot(true);
    Reloj_cerrar->setInterval(1);
    connect(Reloj_cerrar, &QTimer::timeout, this, &Inicio::Reloj_cerrar_Action);
}

void Inicio::Open()
{
    const QRect screen = vst::seams().mainScreen();
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
    Titulo_txt->setText(Titulo_txt->text() + QStringLiteral(VESTORIA_VERSION_LONG));
}

bool Inicio::Buscar_database()
{
    const DataFolderSearch s = findDataFolder(vst::paths::applicationFolder(), vst::paths::userDataRoot(),
                                              App().Carpeta_recursos);
    Carpeta_mini = s.Carpeta_mini;
    Encontro_local = s.Encontro_local;
    Carpeta_grandes = s.Carpeta_grandes;
    Carpeta_cloth = s.Carpeta_cloth;
    Carpeta_database = s.Carpeta_database;
    Carpeta_interna = s.Carpeta_interna;
    App().Directorio = s.Directorio;

    App().Db = std::make_unique<vst::Db>();
    if (!App().Db->connect(Carpeta_database)) {
        vst::showMessage(QStringLiteral("Vestoria can't connect to a compatible database"));
        vst::quitApplication(0);
        return false;
    }
    return true;
}

void Inicio::Comienzo()
{
    App().Carpeta_recursos = vst::paths::bundleResources();
    if (!Buscar_database())
        return;
    App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
    App().Configuracion_recordset.first();
    App().loadSettings();
    Reloj_cerrar->start();
}

void Inicio::Reloj_cerrar_Action()
{
    // Until the wardrobe windows exist, show plainly what was opened.
    auto *w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Vestoria"));
    auto *layout = new QVBoxLayout(w);
    const int wardrobes = App().Db->select(QStringLiteral("SELECT * FROM guardarropas")).count();
    layout->addWidget(new QLabel(QStringLiteral("The wardrobe opened.\nData folder: %1\nWardrobes: %2")
                                     .arg(QDir::toNativeSeparators(App().Directorio + QStringLiteral("/Cloth_database")))
                                     .arg(wardrobes),
                                 w));
    QObject::connect(w, &QObject::destroyed, [] { vst::quitApplication(0); });
    w->resize(480, 160);
    w->show();
    close();
}
