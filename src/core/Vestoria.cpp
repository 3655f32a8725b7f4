#include "Vestoria.h"

#include "DesignerLogin.h"

#include "platform/Seams.h"

Vestoria *Vestoria::s_instance = nullptr;

Vestoria::Vestoria()
{
    Q_ASSERT(!s_instance);
    s_instance = this;
}

Vestoria::~Vestoria()
{
    Configuracion_recordset = vst::RecordSet();
    Db.reset();
    if (s_instance == this)
        s_instance = nullptr;
}

Vestoria *Vestoria::instance()
{
    return s_instance;
}

Vestoria &App()
{
    Q_ASSERT(Vestoria::instance());
    return *Vestoria::instance();
}

void Vestoria::loadSettings()
{
    vst::RecordSet &c = Configuracion_recordset;
    Guardarropa_id = qint32(c.integer(QStringLiteral("guardarropa_fk")));
    loadWardrobe();
    Autoactualiza = c.boolean(QStringLiteral("autoactualiza"));
    Autoupdate_fecha = c.date(QStringLiteral("autoupdate_fecha"));
    Clima_pais = c.text(QStringLiteral("clima_pais")).trimmed();
    Clima_ciudad = c.text(QStringLiteral("clima_ciudad")).trimmed();
    Clima_grados = c.text(QStringLiteral("clima_grados")).trimmed();
    Regalado_por = c.text(QStringLiteral("regalado_por")).trimmed();
    designer_login::load();
}

void Vestoria::loadWardrobe()
{
    vst::RecordSet rs = Db->select(QStringLiteral("SELECT * FROM guardarropas WHERE guardarropa_pk=?"),
                                   {QString::number(Guardarropa_id)});
    if (rs.count() > 0) {
        rs.first();
        Sexo = rs.text(QStringLiteral("sexo")).trimmed();
        Guardarropa_nombre = rs.text(QStringLiteral("nombre")).trimmed();
        Nick_name = rs.text(QStringLiteral("nick_name")).trimmed();
        Nick_password = rs.text(QStringLiteral("nick_password")).trimmed();
    } else {
        Sexo = QStringLiteral("*");
    }
}

bool Vestoria::saveSettings(const std::function<void(vst::RecordSet &)> &setFields, bool errorTest)
{
    vst::RecordSet &c = Configuracion_recordset;
    c.edit();
    setFields(c);
    bool ok = c.update();
    ok = Db->commit() && ok;
    if (errorTest && (!ok || Db->error()))
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo actualizar la configuracion!"));
    return ok && !Db->error();
}

QString garmentPictureName(const QString &prefix, qint64 key)
{
    // The last eight characters of "00000000" followed by the key.
    return prefix + (QStringLiteral("00000000") + QString::number(key)).right(8);
}

QString Vestoria::garmentPicturePath(const QString &folder, qint64 key) const
{
    const QString prefix = folder == QLatin1String("grandes") ? QStringLiteral("ropa_g_") : QStringLiteral("ropa_m_");
    return Directorio + QStringLiteral("/Cloth_database/") + folder + QLatin1Char('/')
        + garmentPictureName(prefix, key);
}
