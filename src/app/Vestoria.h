#pragma once

#include "platform/Date.h"
#include "platform/Db.h"
#include "platform/Picture.h"

#include <QObject>
#include <QString>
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
    std::vector<const vst::Picture *> Icono_placard;
    QString Tienda_username;
    QString Tienda_password;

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

private:
    static Vestoria *s_instance;
};

// The application object.
Vestoria &App();

// The file name of a garment picture: prefix and the key in eight digits.
QString garmentPictureName(const QString &prefix, qint64 key);
