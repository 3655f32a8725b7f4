/*
 * Database reads and writes behind the wardrobe editor and switcher. They cover a wardrobe's
 * placards with their visibility, sex flags and garment counts; one placard's visibility; a reset
 * of every visibility to the sex defaults; a wardrobe's name; and the list of all names. Each
 * write ends in finish, which commits after a statement that ran and rolls back after one that
 * failed. A false result means either the statement or the commit failed.
 */
#include "WardrobeStore.h"

namespace wardrobe_store {

namespace {

// Commits a write whose statement ran, or undoes it whole when the statement failed.
bool finish(vst::Db &db, bool written)
{
    if (!written) {
        db.rollback();
        return false;
    }
    // A statement that ran can still fail at the commit, which also gives false.
    return db.commit();
}

} // namespace

std::optional<std::vector<PlacardRow>> placards(vst::Db &db, qint32 wardrobe, bool man)
{
    const QString k = QString::number(wardrobe);
    // Sorting the sex flag descending puts placards for the wardrobe's own sex first, each group
    // in orden. The editor's grid relies on this to start one separate block for the other sex.
    const QString order = man ? QStringLiteral(" ORDER BY placard.hombre DESC,guardarropas_det.orden")
                              : QStringLiteral(" ORDER BY placard.mujer DESC,guardarropas_det.orden");
    vst::RecordSet rs = db.select(
        QStringLiteral("SELECT placard_pk,hombre,mujer,visible,"
                       " (SELECT count(ropa_pk) FROM ropa WHERE placard.placard_pk=ropa.placard_fk and ropa.guardarropa_fk=?) as conteo"
                       " FROM guardarropas_det  JOIN placard  WHERE placard.placard_pk=guardarropas_det.placard_fk AND guardarropas_det.guardarropa_fk=?")
            + order,
        {k, k});
    // A failed read gives nullopt, unlike a wardrobe with no placards, which gives an empty
    // vector.
    if (!rs.isValid())
        return std::nullopt;
    std::vector<PlacardRow> rows;
    for (rs.first(); !rs.eof(); rs.next())
        rows.push_back({qint32(rs.integer(QStringLiteral("placard_pk"))), rs.boolean(QStringLiteral("visible")),
                        rs.boolean(QStringLiteral("hombre")), rs.boolean(QStringLiteral("mujer")),
                        rs.integer(QStringLiteral("conteo"))});
    return rows;
}

bool setVisible(vst::Db &db, qint32 wardrobe, qint32 placard, bool visible)
{
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * FROM guardarropas_det WHERE guardarropa_fk=? AND placard_fk=?"),
                                  {QString::number(wardrobe), QString::number(placard)});
    if (!rs.isValid()) {
        // The read's own failure (another program's lock, a damaged file) is what is said.
        db.rollback();
        return false;
    }
    rs.first();
    rs.edit();
    rs.setBoolean(QStringLiteral("visible"), visible);
    return finish(db, rs.update());
}

bool resetToDefaults(vst::Db &db, qint32 wardrobe, bool man)
{
    const QString k = QString::number(wardrobe);
    // Each linked placard's visible flag takes the placard's hombre or mujer flag, through a
    // correlated subquery bound to the same wardrobe key.
    const QString statement = man
        ? QStringLiteral("UPDATE guardarropas_det SET visible=(SELECT placard.hombre FROM placard WHERE "
                         "guardarropas_det.placard_fk=placard.placard_pk AND guardarropas_det.guardarropa_fk=?)  "
                         "WHERE guardarropas_det.guardarropa_fk=?")
        : QStringLiteral("UPDATE guardarropas_det SET visible=(SELECT placard.mujer FROM placard WHERE "
                         "guardarropas_det.placard_fk=placard.placard_pk AND guardarropas_det.guardarropa_fk=?)  "
                         "WHERE guardarropas_det.guardarropa_fk=?");
    return finish(db, db.execute(statement, {k, k}));
}

bool rename(vst::Db &db, qint32 wardrobe, const QString &name)
{
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * FROM guardarropas WHERE guardarropa_pk=?"),
                                  {QString::number(wardrobe)});
    // A failed read returns false without the rollback that setVisible does.
    if (!rs.isValid())
        return false;
    // A key with no row writes nothing and counts as success, so the editor keeps the new name
    // shown.
    if (rs.count() == 0)
        return true;
    rs.first();
    rs.edit();
    rs.setText(QStringLiteral("nombre"), name);
    return finish(db, rs.update());
}

std::vector<std::pair<qint32, QString>> names(vst::Db &db)
{
    std::vector<std::pair<qint32, QString>> out;
    // Names come back trimmed, like those from loadChosenWardrobe.
    for (vst::RecordSet rs = db.select(QStringLiteral("SELECT * FROM Guardarropas")); !rs.eof(); rs.next())
        out.emplace_back(qint32(rs.integer(QStringLiteral("guardarropa_pk"))), rs.text(QStringLiteral("nombre")).trimmed());
    return out;
}

} // namespace wardrobe_store
