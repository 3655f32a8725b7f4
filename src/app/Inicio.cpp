#include "Inicio.h"

#include "app/DataFolderLock.h"
#include "app/StartupWarmUp.h"
#include "shared/PlacardIcons.h"
#include "core/Vestoria.h"
#include "core/DataFolder.h"
#include "core/SchemaUpgrade.h"
#include "garments/GarmentJournal.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Seams.h"
#include "shared/Backdrop.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "main_window/Principal.h"
#include "online/UpdateFiles.h"
#include "wardrobes/Bienvenida.h"

#include <QDir>
#include <QFileInfo>

Inicio::Inicio()
{
    // The wardrobe chooser finds the splash by this name to hide it.
    setObjectName(QStringLiteral("Inicio"));
    setWindowTitle(QStringLiteral("Vestoria"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(600, 300);
    setWindowBackdrop(this, QColor(0x57, 0x4D, 0x3D), tramachica());

    Titulo_txt = new QLabel(QStringLiteral("Version "), this);
    Titulo_txt->setGeometry(340, 50, 230, 50);
    Titulo_txt->setWordWrap(true);
    Titulo_txt->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Titulo_txt->setFont(looks::inaiMathi());
    looks::setTextColour(Titulo_txt, QColor(0x36, 0x2F, 0x22));

    Reloj_comienzo = new QTimer(this);
    Reloj_comienzo->setSingleShot(true);
    Reloj_comienzo->setInterval(1);
    connect(Reloj_comienzo, &QTimer::timeout, this, &Inicio::Comienzo);
    Reloj_comienzo->start();

    Reloj_cerrar = new QTimer(this);
    Reloj_cerrar->setSingleShot(true);
    Reloj_cerrar->setInterval(1);
    connect(Reloj_cerrar, &QTimer::timeout, this, &Inicio::Reloj_cerrar_Action);

    Canvas1 = new QLabel(this);
    Canvas1->setGeometry(32, 106, 268, 134);
    Canvas1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Canvas1->setFocusPolicy(Qt::NoFocus);
    if (const vst::Picture *logo = marca_para_mascara())
        Canvas1->setPixmap(QPixmap::fromImage(logo->composed()));

    // The splash is shown by the program's start, as soon as it exists.
    setVisible(true);
}

void Inicio::Open()
{
    const QRect screen = vst::seams().mainScreen();
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
    Titulo_txt->setText(Titulo_txt->text() + App().LongVersion);
}

bool Inicio::Buscar_database()
{
    const DataFolderSearch s = findDataFolder(vst::paths::applicationFolder(), vst::paths::userDataRoot(),
                                              App().Carpeta_recursos);
    App().Directorio = s.Directorio;

    // A second program on the same wardrobe would write over this one's changes:
    // it stops here, before it has opened the database.
    switch (data_folder_lock::take(&App(), s.Carpeta_cloth)) {
    case data_folder_lock::Outcome::Taken:
        break;
    case data_folder_lock::Outcome::HeldByAnother:
        return stop(QStringLiteral("Vestoria is already open on this wardrobe."));
    case data_folder_lock::Outcome::NotPossible:
        qWarning("No lock file can be made in %s", qPrintable(s.Carpeta_cloth));
        break;
    }

    App().Db = std::make_unique<vst::Db>();
    const bool connected = App().Db->connect(s.Carpeta_database);
    if (App().Db->damaged()) {
        App().tellDamagedDatabase(s.Carpeta_database);
        return false;
    }
    // Another program writing to the file: told as such, and nothing is changed.
    if (App().Db->busy() || (connected && !App().Db->canWrite() && App().Db->busy()))
        return stop(databaseBusyText());
    if (!connected)
        return stop(QStringLiteral("Vestoria can't connect to a compatible database"));
    return true;
}

bool Inicio::stop(const QString &message)
{
    vst::showMessage(message);
    vst::quitApplication(0);
    return false;
}

bool Inicio::Verifica_db()
{
    return ::Verifica_db(App());
}

void Inicio::Crear_matriz_placares()
{
    App().Icono_placard = crearMatrizPlacares();
}

void Inicio::Comienzo()
{
    // The resource folder, copied in from beside the application when missing.
    App().Carpeta_recursos = vst::paths::bundleResources();
    if (!QFileInfo::exists(App().Carpeta_recursos)) {
        vst::showMessage(QStringLiteral("Incorporando archivos al bundle"));
        const QString beside = vst::paths::besideResources();
        if (!QFileInfo::exists(beside)) {
            vst::showMessage(QStringLiteral("no se encuentra la carpeta de recursos"));
            vst::quitApplication(0);
            return;
        }
        QDir().mkpath(QFileInfo(App().Carpeta_recursos).absolutePath());
        vst::files::copyFolder(beside, App().Carpeta_recursos);
    }

    // What an earlier software update left in its staging folder.
    update_files::removeLeftovers();

    if (!Buscar_database())
        return;

    App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
    App().Configuracion_recordset.first();
    if (App().Db->damaged()) {
        App().tellDamagedDatabase(App().Db->path());
        return;
    }

    if (!Verifica_db())
        return;
    // A garment's Add or Modify that a crash stopped between its pictures and its
    // row is finished or undone, so that the row and the pictures agree.
    garment_journal::settleInterrupted(*App().Db);

    App().loadSettings();
    Crear_matriz_placares();
    Reloj_cerrar->start();
}

void Inicio::Reloj_cerrar_Action()
{
    // The windows from here on may name the handwriting font.
    startup_warm_up::waitForFonts();
    // Damage met while the settings were read: said, and no window follows.
    if (App().Db->damaged()) {
        App().tellDamagedDatabase(App().Db->path());
        return;
    }
    if (App().Guardarropa_id == 0) {
        Bienvenida *chooser = vst::win<Bienvenida>();
        vst::seams().execModal(chooser);
    }
    Principal *main = vst::win<Principal>();
    // The whole file is checked once the first screen is there, off its thread.
    main->afterFirstPaint([] { App().checkDatabaseInBackground(); });
    main->show();
    close();
}
