#pragma once

#include "platform/Date.h"

#include <QString>
#include <optional>
#include <vector>

namespace vst {
class Db;
}

// The rows of a combination: its header in combinaciones_enc and one row per placed
// garment in combinaciones_det, with the garment's offset from the selection area's
// top-left corner. Every write is one transaction: it is committed whole, or rolled
// back whole and reported.
namespace combination {

struct Header {
    QString nombre;
    QString notas;
    vst::Date modificado;
};

// One garment of a combination: its key and its offset on the selection area.
struct Placement {
    qint32 ropaId = 0;
    int izquierda = 0;
    int arriba = 0;
};

// The step at which a write failed.
enum class Failure {
    None,
    HeaderInsert,
    HeaderUpdate,
    DetailDelete,
    DetailInsert,
    EventDelete,
    HeaderDelete,
};
// The error text that the modal message box shows for a failure.
QString failureMessage(Failure failure);

struct Saved {
    qint32 key = 0; // the new header row's own key; 0 on failure
    Failure failure = Failure::None;
};
// A new combination of the wardrobe: the header, then its garments, in order.
Saved saveNew(vst::Db &db, const Header &header, qint32 wardrobe, const std::vector<Placement> &garments);
// A stored combination written again: its header (the wardrobe stays) and its
// garments replaced by these. A key without a row fails at the header.
Failure modify(vst::Db &db, qint32 key, const Header &header, const std::vector<Placement> &garments);
// A combination deleted with its garments and its events, the header last.
Failure remove(vst::Db &db, qint32 key);

// A row of the combination list.
struct Listed {
    qint32 key = 0;
    QString nombre;
    QString modificado; // as the database returns the column
    QString notas;
};
// The combinations of a wardrobe, latest date first.
std::vector<Listed> list(vst::Db &db, qint32 wardrobe);

struct StoredHeader {
    QString nombre;
    QString notas;
    std::optional<vst::Date> modificado; // none when the column does not read as a date
};
std::optional<StoredHeader> header(vst::Db &db, qint32 key);
// The garments of a combination in the order the database returns them.
std::vector<Placement> placements(vst::Db &db, qint32 key);

// What a placed garment shows of a garment of the closet.
struct Garment {
    qint32 ropaId = 0;
    QString nombre;
    QString notas;
    qint32 placardId = 0;
};
// The garment of a key; none when it has been deleted.
std::optional<Garment> garment(vst::Db &db, qint32 ropaId);

} // namespace combination
