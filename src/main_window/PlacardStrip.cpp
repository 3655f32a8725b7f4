#include "PlacardStrip.h"

#include "shared/SexCode.h"

#include <algorithm>

namespace strip {

QString placardQuery(const QString &sexo)
{
    QString sql = QStringLiteral(
        "SELECT placard.placard_pk,placard.nombre,placard.hombre,placard.mujer,placard.amazon_nodo,placard.notas "
        "FROM guardarropas_det  JOIN placard  WHERE  placard.placard_pk=guardarropas_det.placard_fk AND "
        "guardarropas_det.guardarropa_fk=?");
    // The key stood quoted right before "AND"; a placeholder needs a blank after it
    // (Qt's SQLite driver misreads "?AND").
    sql += QStringLiteral(" AND guardarropas_det.visible='1' ");
    if (sex_code::isMan(sexo))
        sql += QStringLiteral("ORDER BY placard.hombre DESC ,guardarropas_det.orden");
    else
        sql += QStringLiteral("ORDER BY placard.mujer DESC ,guardarropas_det.orden");
    return sql;
}

int scrollMaximum(int icons, int rectHeight)
{
    return std::max(0, pitch * icons - rectHeight);
}

int iconTop(int k, int scroll)
{
    return inset + pitch * k - scroll;
}

int chosenIndex(int pointer, int rows)
{
    if (rows <= 0)
        return -1;
    return std::clamp(pointer, 0, rows - 1);
}

} // namespace strip
