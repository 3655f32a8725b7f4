#pragma once

#include "platform/Files.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace vst {
class Db;
}

// A garment's Add or Modify puts its two pictures in place by renames, then
// commits its row: a crash between the two would leave new pictures beside an old
// row (or none), and the old pictures under their kept names. Before the first
// rename a journal beside the pictures (Cloth_database/ropa_NNNNNNNN.journal) tells
// which garment, which names, the kept names of the old entries, the new files'
// own names and, for a Modify, a digest of the row as the change leaves it. At the
// next start the row tells whether the commit happened (an Add's row is there, a
// Modify's row has that digest): the change is then finished (the new pictures in
// place, the kept entries dropped) or undone (the kept entries put back, the new
// pictures removed), and the journal goes. The database's schema is not touched.
namespace garment_journal {

enum class Change { Add, Modify };

class Journal {
public:
    // A journal of a change to the garment under `key` on `db` (whose pending
    // change is the garment's row).
    Journal(vst::Db &db, qint64 key, Change change);

    // Writes the journal and syncs it to the disk (a Replacement's BeforeRenames).
    // False when it cannot be written, or when the journal of an earlier change to
    // this garment is still there to be settled by the next start.
    bool write(const std::vector<vst::files::Replacement::Entry> &entries);
    // The change was kept or undone: the journal goes, unless a kept entry or a new
    // file it names is still there (an undo that failed), for the next start.
    void close();

private:
    vst::Db &m_db;
    qint64 m_key;
    Change m_change;
    std::vector<vst::files::Replacement::Entry> m_entries;
    bool m_written = false;
};

// The journal's name for the garment under `key`.
QString journalPath(qint64 key);

// Finishes or undoes each change that a journal in the wardrobe's folder tells of,
// as the row on `db` says, and removes the journals settled. A journal that cannot
// be read (damaged, anything but a plain file, naming anything but the garment's
// own picture places) is moved aside under a name of its own beside it
// ("ropa_NNNNNNNN.journal.damaged-XXXXXXXX", its bytes kept), and the user is told
// where, once; nothing it names is touched. A journal whose change cannot be
// finished or undone (a folder where a picture goes, say) stays for the next start;
// the user is told once which garment and what is in the way, and the journal
// keeps that it was told ("told": true). Then the new and kept files that changes
// left beside the pictures, and journals' own new files, go when no journal still
// there names them. The number of journals settled.
int settleInterrupted(vst::Db &db);

// A journal whose change could not be finished or undone at this start, and what
// is in the way.
struct Unsettled {
    std::optional<QString> garment; // the garment's name; none when it has no row
    qint64 key = 0;
    QString journal;
    QStringList blocked;
};

// What settleInterrupted tells the user: the journals set aside (their new names),
// those that could be neither read nor set aside, and the changes it could not
// settle. Each part names at most ten of them and counts the rest.
QString startText(const QStringList &setAside, const QStringList &stuck, const std::vector<Unsettled> &unsettled);

} // namespace garment_journal
