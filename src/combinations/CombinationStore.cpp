/*
 * Writes and reads the rows of a combination through vst::Db. saveNew, modify and remove each open
 * with beginWrite and run their steps in a fixed order. Each ends either with commit or with undo,
 * which rolls back and hands back the step that failed. saveNew and modify both write garments
 * through insertPlacements, so a new combination and a modified one store their garments the same
 * way. The readers select by key or by wardrobe, turn each record into a plain struct and open no
 * transaction.
 */
#include "CombinationStore.h"

#include "platform/Db.h"

namespace combination {
namespace {

// A write starts a round of its own: a failed step that an earlier caller left
// uncommitted must not count against it. Work of others still pending is kept.
void beginWrite(vst::Db &db)
{
    if (!db.inTransaction())
        db.rollback();
}

// Rolls back everything the write has done so far and passes the failure through unchanged, so
// each failing step ends with a single return.
Failure undo(vst::Db &db, Failure failure)
{
    db.rollback();
    return failure;
}

// Writes one detail row per garment in the vector's order, each holding the header key, and stops
// at the first insert that yields no row. Rows written before that are left for the caller's
// rollback. An empty vector writes nothing and succeeds.
bool insertPlacements(vst::Db &db, qint64 key, const std::vector<Placement> &garments)
{
    for (const Placement &g : garments) {
        const auto row = db.insert(QStringLiteral("Combinaciones_det"),
                                   {{QStringLiteral("combinaciones_enc_fk"), key},
                                    {QStringLiteral("ropa_fk"), g.ropaId},
                                    {QStringLiteral("izquierda"), g.izquierda},
                                    {QStringLiteral("arriba"), g.arriba}});
        if (!row)
            return false;
    }
    return true;
}

} // namespace

QString failureMessage(Failure failure)
{
    switch (failure) {
    case Failure::HeaderInsert:
        return QStringLiteral("¡ERROR! ¡No se pudo cargar el encabezado!");
    case Failure::HeaderUpdate:
        return QStringLiteral("¡ERROR! ¡No se pudo modificar la combinacion!");
    case Failure::DetailDelete:
        return QStringLiteral("¡ERROR! ¡No se pudo borrar el detalle!");
    case Failure::DetailInsert:
        return QStringLiteral("¡ERROR! ¡No se pudo cargar el nuevo detalle!");
    case Failure::EventDelete:
        return QStringLiteral("¡ERROR! ¡No se pudo borrar el evento!");
    case Failure::HeaderDelete:
        return QStringLiteral("¡ERROR! ¡No se pudo borrar la combinacion!");
    // None is not an error and gets an empty text.
    case Failure::None:
        break;
    }
    return {};
}

Saved saveNew(vst::Db &db, const Header &header, qint32 wardrobe, const std::vector<Placement> &garments)
{
    beginWrite(db);
    const auto key = db.insert(QStringLiteral("Combinaciones_enc"),
                               {{QStringLiteral("nombre"), header.nombre},
                                {QStringLiteral("notas"), header.notas},
                                {QStringLiteral("modificado"), header.modificado.sqlText()},
                                {QStringLiteral("guardarropa_fk"), wardrobe}});
    // No garment row is written without its header.
    if (!key || *key <= 0)
        return {0, undo(db, Failure::HeaderInsert)};
    // A failing garment row rolls back the header too, so no header is kept without its garments.
    if (!insertPlacements(db, *key, garments))
        return {0, undo(db, Failure::DetailInsert)};
    // A failed commit is charged to the last step that wrote: the header when there were no
    // garments, otherwise the garments.
    if (!db.commit())
        return {0, undo(db, garments.empty() ? Failure::HeaderInsert : Failure::DetailInsert)};
    // The database key is narrowed to qint32 for the caller.
    return {qint32(*key), Failure::None};
}

Failure modify(vst::Db &db, qint32 key, const Header &header, const std::vector<Placement> &garments)
{
    beginWrite(db);
    // The header is changed through an editable record set. A key without a row ends the write
    // before anything has been touched.
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * FROM combinaciones_enc WHERE combinacion_pk=?"), {key});
    if (rs.eof())
        return undo(db, Failure::HeaderUpdate);
    rs.edit();
    rs.setText(QStringLiteral("nombre"), header.nombre);
    rs.setText(QStringLiteral("notas"), header.notas);
    rs.setDate(QStringLiteral("modificado"), header.modificado);
    if (!rs.update())
        return undo(db, Failure::HeaderUpdate);
    // Garments are replaced as a whole: every old detail row goes, then the new list is inserted,
    // so an empty list leaves the combination with no garments. A later failure in the same
    // transaction brings the old rows back.
    if (!db.execute(QStringLiteral("DELETE FROM combinaciones_det WHERE combinaciones_enc_fk=?"), {key}))
        return undo(db, Failure::DetailDelete);
    if (!insertPlacements(db, key, garments))
        return undo(db, Failure::DetailInsert);
    if (!db.commit())
        return undo(db, Failure::HeaderUpdate);
    return Failure::None;
}

Failure remove(vst::Db &db, qint32 key)
{
    beginWrite(db);
    // Rows that point at the header go first, garments and then events, so the header is deleted
    // only after nothing refers to it.
    if (!db.execute(QStringLiteral("delete from combinaciones_det where combinaciones_enc_fk=?"), {key}))
        return undo(db, Failure::DetailDelete);
    if (!db.execute(QStringLiteral("delete from eventos where combinacion_fk=?"), {key}))
        return undo(db, Failure::EventDelete);
    if (!db.execute(QStringLiteral("delete from combinaciones_enc where combinacion_pk=?"), {key}))
        return undo(db, Failure::HeaderDelete);
    if (!db.commit())
        return undo(db, Failure::HeaderDelete);
    return Failure::None;
}

std::vector<Listed> list(vst::Db &db, qint32 wardrobe)
{
    std::vector<Listed> rows;
    vst::RecordSet rs =
        db.select(QStringLiteral("SELECT * FROM combinaciones_enc WHERE guardarropa_fk=? ORDER BY modificado DESC"),
                  {wardrobe});
    // modificado is kept as the column's raw text for display, and the query has already put the
    // rows in order.
    for (rs.first(); !rs.eof(); rs.next())
        rows.push_back({qint32(rs.integer(QStringLiteral("combinacion_pk"))), rs.text(QStringLiteral("nombre")),
                        rs.text(QStringLiteral("modificado")), rs.text(QStringLiteral("notas"))});
    return rows;
}

std::optional<StoredHeader> header(vst::Db &db, qint32 key)
{
    vst::RecordSet rs =
        db.select(QStringLiteral("select * from combinaciones_enc  where combinacion_pk=?"), {key});
    if (rs.eof())
        return std::nullopt;
    // The date can be empty when the stored text does not read as a date.
    return StoredHeader{rs.text(QStringLiteral("nombre")), rs.text(QStringLiteral("notas")),
                        rs.date(QStringLiteral("modificado"))};
}

std::vector<Placement> placements(vst::Db &db, qint32 key)
{
    std::vector<Placement> rows;
    vst::RecordSet rs = db.select(QStringLiteral("select * from combinaciones_det where combinaciones_enc_fk=?"), {key});
    for (rs.first(); !rs.eof(); rs.next())
        rows.push_back({qint32(rs.integer(QStringLiteral("ropa_fk"))), int(rs.integer(QStringLiteral("izquierda"))),
                        int(rs.integer(QStringLiteral("arriba")))});
    return rows;
}

std::optional<Garment> garment(vst::Db &db, qint32 ropaId)
{
    vst::RecordSet rs = db.select(QStringLiteral("select * from ropa where ropa_pk=?"), {ropaId});
    // A garment deleted from the closet gives no value, and the caller decides what to show in its
    // place.
    if (rs.eof())
        return std::nullopt;
    return Garment{qint32(rs.integer(QStringLiteral("ropa_pk"))), rs.text(QStringLiteral("nombre")),
                   rs.text(QStringLiteral("notas")), qint32(rs.integer(QStringLiteral("placard_fk")))};
}

} // namespace combination
