#pragma once

#include "platform/Date.h"

#include <QString>
#include <optional>
#include <vector>

namespace vst {
class Db;
}

// The events of a combination: the occasions on which it was worn, rows of eventos.
namespace combination {

struct EventRow {
    qint32 key = 0;
    QString nombre;
    QString notas;
    QString fecha;                  // as the database returns the column
    std::optional<vst::Date> date;  // the same, read as a date
};

// The events of a combination, latest date first; at most `limit` of them when
// limit is not negative.
std::vector<EventRow> events(vst::Db &db, qint32 combination, int limit = -1);
std::optional<EventRow> event(vst::Db &db, qint32 key);

struct EventFields {
    QString nombre;
    QString notas;
    vst::Date fecha;
};
// Each writes, commits and tells whether every step succeeded; a failure is
// rolled back.
bool addEvent(vst::Db &db, qint32 combination, const EventFields &fields);
bool modifyEvent(vst::Db &db, qint32 key, const EventFields &fields);
bool deleteEvent(vst::Db &db, qint32 key);

} // namespace combination
