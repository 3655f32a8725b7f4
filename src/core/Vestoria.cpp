/*
 * Holds the program's single application object, registered in a static pointer that App()
 * returns. loadSettings fills its fields from the configuration row and the current wardrobe's
 * row, and saveSettings writes changes back through that same row. Database damage reaches
 * tellDamagedDatabase by two routes: the connection's damage handler and a low-priority background
 * whole-file check. Both post to the event loop, and the user is told only once before the program
 * quits.
 */
#include "Vestoria.h"

#include "DesignerLogin.h"

#include "SchemaUpgrade.h"

#include "platform/Seams.h"

#include <QPointer>
#include <QTimer>

Vestoria *Vestoria::s_instance = nullptr;

Vestoria::Vestoria()
{
    Q_ASSERT(!s_instance);
    s_instance = this;
    // Deferred by a zero-delay timer, so the damage is told from the event loop after the failing
    // statement has returned.
    vst::Db::setDamageHandler([this](const QString &path) {
        QTimer::singleShot(0, this, [this, path] { tellDamagedDatabase(path); });
    });
}

Vestoria::~Vestoria()
{
    // A QThread must not be destroyed while it is running, so the background check is waited for
    // before the connection is released.
    if (m_check)
        m_check->wait();
    m_check.reset();
    // Cleared so that the connection's handler can no longer reach this object once it is gone.
    vst::Db::setDamageHandler({});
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
    // A missing wardrobe row leaves Sexo as "*" and keeps the previous name and nicknames.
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
    // The commit runs even when update failed; the result is true only if both succeed.
    ok = Db->commit() && ok;
    // A damaged database gets no configuration message, because tellDamagedDatabase reports it
    // instead.
    if (errorTest && (!ok || Db->error()) && !Db->damaged())
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo actualizar la configuracion!"));
    return ok && !Db->error();
}

// With prefix "ropa_m_" and key 42, "0000000042" is cut to "00000042", giving "ropa_m_00000042"; a
// key longer than eight digits keeps only its last eight.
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

void Vestoria::tellDamagedDatabase(const QString &path)
{
    if (m_damageTold)
        return;
    m_damageTold = true;
    if (Db && !Db->damaged())
        Db->markDamaged();
    vst::showMessage(databaseDamagedText(path));
    vst::quitApplication(0);
}

void Vestoria::checkDatabaseInBackground()
{
    // The check starts once: not without a connection, not while one exists, and not after damage
    // has been told.
    if (!Db || m_check || m_damageTold)
        return;
    const QString path = Db->path();
    // The queued call checks self, so a report from the thread is dropped if the object has been
    // destroyed.
    QPointer<Vestoria> self(this);
    m_check.reset(QThread::create([self, path] {
        if (!vst::Db::findDamage(path))
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, path] {
                if (self)
                    self->tellDamagedDatabase(path);
            },
            Qt::QueuedConnection);
    }));
    m_check->start(QThread::LowPriority);
}
