/*
 * Reads and writes the eventos rows of a combination. Each reader turns a record into an EventRow
 * through rowOf. Each writer opens with beginWrite and ends with finish, so the caller gets one
 * bool for the whole write.
 */
#include "EventStore.h"

#include "platform/Db.h"

namespace combination {
namespace {

EventRow rowOf(const vst::RecordSet &rs)
{
    // fecha is read twice: once as raw text for display and once as a date, which is empty when
    // the text does not parse.
    return {qint32(rs.integer(QStringLiteral("evento_pk"))), rs.text(QStringLiteral("nombre")),
            rs.text(QStringLiteral("notas")), rs.text(QStringLiteral("fecha")), rs.date(QStringLiteral("fecha"))};
}

void beginWrite(vst::Db &db)
{
    if (!db.inTransaction())
        db.rollback();
}

// A failed step is never committed. A commit that fails is rolled back too and also reports false.
bool finish(vst::Db &db, bool ok)
{
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}

} // namespace

std::vector<EventRow> events(vst::Db &db, qint32 combination, int limit)
{
    std::vector<EventRow> rows;
    vst::RecordSet rs =
        db.select(QStringLiteral("SELECT * FROM eventos WHERE combinacion_fk=? ORDER BY fecha DESC"), {combination});
    // Stops once limit rows are collected; a negative limit takes every row and 0 returns none.
    // For example, a limit of 7 with ten events gives the seven latest.
    for (rs.first(); !rs.eof() && (limit < 0 || int(rows.size()) < limit); rs.next())
        rows.push_back(rowOf(rs));
    return rows;
}

std::optional<EventRow> event(vst::Db &db, qint32 key)
{
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * FROM eventos WHERE evento_pk=?"), {key});
    if (rs.eof())
        return std::nullopt;
    return rowOf(rs);
}

bool addEvent(vst::Db &db, qint32 combination, const EventFields &fields)
{
    beginWrite(db);
    const auto key = db.insert(QStringLiteral("eventos"), {{QStringLiteral("nombre"), fields.nombre},
                                                          {QStringLiteral("notas"), fields.notas},
                                                          {QStringLiteral("fecha"), fields.fecha.sqlText()},
                                                          {QStringLiteral("Combinacion_fk"), combination}});
    return finish(db, key.has_value());
}

bool modifyEvent(vst::Db &db, qint32 key, const EventFields &fields)
{
    beginWrite(db);
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * FROM eventos WHERE evento_pk=?"), {key});
    // A key with no row rolls back and reports false without editing anything.
    if (rs.eof())
        return finish(db, false);
    rs.edit();
    rs.setText(QStringLiteral("nombre"), fields.nombre);
    rs.setText(QStringLiteral("notas"), fields.notas);
    rs.setDate(QStringLiteral("fecha"), fields.fecha);
    return finish(db, rs.update());
}

bool deleteEvent(vst::Db &db, qint32 key)
{
    beginWrite(db);
    return finish(db, db.execute(QStringLiteral("delete from eventos where evento_pk=?"), {key}));
}

} // namespace combination
