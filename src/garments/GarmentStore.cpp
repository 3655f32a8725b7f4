/*
 * Reads and writes garment rows on the table ropa through one vst::Db. insertNew() and
 * modifyPending() leave their change uncommitted, so the caller must end it with keepPending() or
 * dropPending() once the pictures are placed; on failure they roll back themselves.
 * moveToPlacard() and remove() first look the row up through findRow(), then change it and commit
 * at once.
 */
#include "GarmentStore.h"

#include "platform/Db.h"

namespace garment_store {

Added insertNew(vst::Db &db, const Garment &g)
{
    const std::optional<qint64> key = db.insert(QStringLiteral("ropa"), {
        {QStringLiteral("nombre"), g.nombre},
        {QStringLiteral("notas"), g.notas},
        {QStringLiteral("placard_fk"), QString::number(g.placard)},
        {QStringLiteral("verano"), g.verano},
        {QStringLiteral("media"), g.media},
        {QStringLiteral("invierno"), g.invierno},
        {QStringLiteral("guardarropa_fk"), g.guardarropa},
        {QStringLiteral("rojo"), g.colour.red()},
        {QStringLiteral("verde"), g.colour.green()},
        {QStringLiteral("azul"), g.colour.blue()},
        {QStringLiteral("puntaje"), g.puntaje},
    });
    // The key limit is checked before the error. A key at or past 100000000 therefore reports
    // KeysUsedUp, and the insert is rolled back.
    if (key && *key >= keyLimit) {
        db.rollback();
        return {Outcome::KeysUsedUp, 0};
    }
    if (!key || db.error()) {
        db.rollback();
        return {Outcome::Failed, 0};
    }
    return {Outcome::Stored, *key};
}

bool keepPending(vst::Db &db)
{
    const bool committed = db.commit();
    // Both the commit's result and the database's error state must show success.
    return committed && !db.error();
}

void dropPending(vst::Db &db)
{
    db.rollback();
}

Outcome modifyPending(vst::Db &db, qint64 key, const Garment &g)
{
    // Checked before any statement runs, so this call makes nothing pending for such a key.
    if (key >= keyLimit)
        return Outcome::KeysUsedUp;
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * from ROPA where ropa_pk=?"), {QString::number(key)});
    rs.edit();
    rs.setText(QStringLiteral("nombre"), g.nombre);
    rs.setText(QStringLiteral("notas"), g.notas);
    rs.setBoolean(QStringLiteral("verano"), g.verano);
    rs.setBoolean(QStringLiteral("media"), g.media);
    rs.setBoolean(QStringLiteral("invierno"), g.invierno);
    rs.setInteger(QStringLiteral("rojo"), g.colour.red());
    rs.setInteger(QStringLiteral("verde"), g.colour.green());
    rs.setInteger(QStringLiteral("azul"), g.colour.blue());
    rs.setInteger(QStringLiteral("puntaje"), g.puntaje);
    rs.setInteger(QStringLiteral("guardarropa_fk"), g.guardarropa);
    if (!rs.update() || db.error()) {
        db.rollback();
        return Outcome::Failed;
    }
    return Outcome::Stored;
}

namespace {

// Whether the garment's row is there: Done when it is, Missing when it is not,
// Failed when the table cannot be read.
Change findRow(vst::Db &db, qint64 key, vst::RecordSet *row = nullptr)
{
    // Keys of zero or below are Missing without a query.
    if (key <= 0)
        return Change::Missing;
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * from ROPA where ropa_pk=?"), {QString::number(key)});
    if (!rs.isValid())
        return Change::Failed;
    if (rs.count() == 0)
        return Change::Missing;
    // The caller's record set is filled only when the row was found.
    if (row)
        *row = rs;
    return Change::Done;
}

} // namespace

Change moveToPlacard(vst::Db &db, qint64 key, qint64 placard)
{
    vst::RecordSet rs;
    if (const Change found = findRow(db, key, &rs); found != Change::Done)
        return found;
    rs.first();
    rs.edit();
    rs.setInteger(QStringLiteral("placard_fk"), placard);
    rs.update();
    // The outcome rests on the commit and the database's error state, not on what update()
    // returns.
    const bool committed = db.commit();
    return committed && !db.error() ? Change::Done : Change::Failed;
}

Change remove(vst::Db &db, qint64 key)
{
    if (const Change found = findRow(db, key); found != Change::Done)
        return found;
    // Whether the delete took effect is judged after the commit, by the commit's result and
    // db.error().
    db.execute(QStringLiteral("DELETE FROM ropa WHERE ropa_pk=?"), {QString::number(key)});
    const bool committed = db.commit();
    return committed && !db.error() ? Change::Done : Change::Failed;
}

} // namespace garment_store
