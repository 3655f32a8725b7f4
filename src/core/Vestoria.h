#pragma once

#include "platform/Date.h"
#include "platform/Db.h"
#include "platform/Picture.h"
#include "shared/PlacardIcons.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The application object: the one shared state of the program. Windows read and
// set its properties directly; settings are written back to the configuration row
// by the window that changes them (saveSettings).
class Vestoria : public QObject {
    Q_OBJECT
public:
    Vestoria();
    ~Vestoria() override;

    static Vestoria *instance();

    std::unique_ptr<vst::Db> Db;
    QString Sexo;
    vst::RecordSet Configuracion_recordset;
    QString Version_base_de_datos;
    bool Autoactualiza = false;
    std::optional<vst::Date> Autoupdate_fecha;
    QString Directorio;
    QString Carpeta_recursos;
    QString Clima_pais;
    QString Clima_ciudad;
    QString Clima_grados;
    qint32 Guardarropa_id = 0;
    QString Guardarropa_nombre;
    QString Nick_name;
    QString Nick_password;
    QString Regalado_por;
    PlacardIconTable Icono_placard;
    QString Tienda_username;
    QString Tienda_password;
    // The application's long version, fixed when it is built.
    const QString LongVersion = QStringLiteral(VESTORIA_VERSION_LONG);

    // The application's Open event; start-up work is the start-up window's.
    void Event_Open() {}

    // Menu handlers, bound to the menu items by item name. Each returns false.
    bool _Menu_about_Action();
    bool _Menu_web_Action();
    bool _Menu_camara_Action();
    bool _Menu_importar_Action();
    bool _Menu_Ayuda_Action();
    bool _Menu_update_Action();
    bool _Menu_cuentenos_Action();
    bool _Menu_clima_Action();
    bool _Menu_editor_guardarropas_Action();
    bool _Menu_regalito_Action();
    bool _Menu_tiendas_Action();
    // Binds the handlers above to the items of MenuBar1 by name.
    void _ApplicationAddMenuHandlers();
    // Runs the handler bound under an item name; false when there is none.
    bool runMenuHandler(const QString &itemName);
    // Item names with a handler, in binding order.
    QStringList menuHandlerNames() const;

    // Start-up: the current wardrobe key, its row, and the settings, from the
    // configuration row (in that order).
    void loadSettings();
    // Reads the current wardrobe's row into Sexo, Guardarropa_nombre, Nick_name and
    // Nick_password. At start-up a missing row gives Sexo "*" and leaves the rest.
    void loadWardrobe();

    // Saves settings through the configuration row: edit, set the fields, update,
    // commit. With errorTest, a failure shows the configuration error message.
    // Returns whether every step succeeded.
    bool saveSettings(const std::function<void(vst::RecordSet &)> &setFields, bool errorTest);

    // The path of a garment picture: folder "grandes" or "mini".
    QString garmentPicturePath(const QString &folder, qint64 key) const;

    // A damaged wardrobe database ends the run: the user is told, naming the file
    // (databaseDamagedText()), and the program quits; nothing more is written to
    // it (the connection refuses). Once a run. A connection that meets the damage
    // in a statement has it told from the event loop, after the statement.
    void tellDamagedDatabase(const QString &path);
    bool damagedDatabaseTold() const { return m_damageTold; }
    // SQLite's whole-file check of the wardrobe database, on a thread of its own
    // (the first screen never waits for it); damage found is told as above.
    void checkDatabaseInBackground();

private:
    bool m_damageTold = false;
    std::unique_ptr<QThread> m_check;
    static Vestoria *s_instance;
    std::vector<std::pair<QString, bool (Vestoria::*)()>> m_menuHandlers;
};

// The application object.
Vestoria &App();

// The file name of a garment picture: prefix and the key in eight digits.
QString garmentPictureName(const QString &prefix, qint64 key);
