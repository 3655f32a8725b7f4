/*
 * Makes App().Guardarropa_id the current wardrobe in two steps. loadChosenWardrobe copies that
 * wardrobe's name, sex code and nick fields into the application object, and saveChosenWardrobe
 * writes the sex code and key to the settings row. The save writes the sex code the load set, so
 * the load runs first.
 */
#include "WardrobeActivation.h"

#include "core/Vestoria.h"

void loadChosenWardrobe()
{
    Vestoria &app = App();
    vst::RecordSet rs = app.Db->select(QStringLiteral("SELECT * FROM guardarropas WHERE guardarropa_pk=?"),
                                       {QString::number(app.Guardarropa_id)});
    rs.first();
    app.Guardarropa_nombre = rs.text(QStringLiteral("nombre")).trimmed();
    app.Sexo = rs.text(QStringLiteral("sexo")).trimmed();
    app.Nick_name = rs.text(QStringLiteral("nick_name")).trimmed();
    app.Nick_password = rs.text(QStringLiteral("nick_password")).trimmed();
}

bool saveChosenWardrobe()
{
    return App().saveSettings(
        [](vst::RecordSet &c) {
            c.setText(QStringLiteral("sexo"), App().Sexo);
            c.setInteger(QStringLiteral("guardarropa_fk"), App().Guardarropa_id);
        },
        true);
}
