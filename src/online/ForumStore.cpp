/*
 * Writes a wardrobe's forum nickname and password through a record set on its row, then commits,
 * rolling back if the update fails.
 */
#include "ForumStore.h"

namespace forum_store {

bool saveIdentity(vst::Db &db, qint32 wardrobe, const QString &nickname, const QString &password)
{
    vst::RecordSet rs = db.select(QStringLiteral("SELECT * from GUARDARROPAS where guardarropa_pk=?"),
                                  {QString::number(wardrobe)});
    if (!rs.isValid() || rs.count() == 0)
        return false;
    rs.first();
    rs.edit();
    rs.setText(QStringLiteral("nick_name"), nickname);
    rs.setText(QStringLiteral("nick_password"), password);
    if (!rs.update()) {
        db.rollback();
        return false;
    }
    // Success needs a true commit and no error left on the connection.
    return db.commit() && !db.error();
}

} // namespace forum_store
