#pragma once

// What the designer account window decides without touching a control: the checks
// of its two save buttons, the forms it posts, the replies it reads, the store key
// and the picture names made from it, the 640 fit of a dropped picture and the
// multipart body of a picture upload.

#include "platform/FormEncode.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>
#include <array>
#include <optional>

namespace tienda {

// ---- Checks of the two save buttons. An empty text: every check passed.
struct Check {
    QString message;       // the first failed check's text, or empty
    bool showTerms = false; // the terms page comes to the front after the message
    bool passed() const { return message.isEmpty(); }
};
Check accountCheck(bool termsAccepted, bool artworkMarked, const QString &businessName, const QString &userName,
                   const QString &password);
Check collectionCheck(bool termsAccepted, const std::array<bool, 9> &cellsMarked, const QString &userName,
                      const QString &password);

// ---- Store key and picture names.
// The store key of a reply's key text: trimmed, it must be one to eight digits, and
// is written as eight digits with leading zeros. Nothing for any other text (empty,
// longer, signed, spaced inside, not digits).
std::optional<QString> storeKey(const QString &replyKey);
// Whether a reply's key text means "no account": empty or "0" once trimmed.
bool noAccount(const QString &replyKey);
QString artworkFileName(const QString &key8);          // marca_KKKKKKKK.jpg
QString itemFileName(const QString &key8, int item);   // tienda_KKKKKKKK_item_0000000N.jpg

// ---- Requests.
// The random query value of a request: a whole number from 0 to 9999.
QString nada();
// An address of the maker's server below its base, with a fresh "nada" query when
// asked for.
QUrl makerPath(const QString &path, bool withNada);
vst::FormFields loginForm(const QString &userName, const QString &password);
struct AccountForm {
    bool modify = false;
    QString userName, password; // sent trimmed
    QString nombre, direccion1, direccion2, ciudad, estado, pais, postal, telefono, fax, email, webpage;
    bool active = true;
};
vst::FormFields accountForm(const AccountForm &a);
struct CollectionForm {
    QString userName, password; // sent trimmed
    QString name;
    bool men = false;
    bool active = true;
    std::array<QString, 9> items;
};
vst::FormFields collectionSaveForm(const CollectionForm &c);

// ---- Replies. A reply that is not XML or lacks an element read gives Unreadable.
struct LoginReply {
    enum Status { Unreadable, Refused, Accepted };
    Status status = Unreadable;
    QString key8;  // Accepted only
    QString nombre, direccion1, direccion2, ciudad, estado, postal, pais, telefono, fax, webpage, email, mensaje;
    bool active = false;
};
LoginReply readLogin(const QByteArray &body);

struct SaveReply {
    enum Status { Unreadable, Saved, ModificationRefused, NameTaken, BadKey, Other };
    Status status = Unreadable;
    QString key8; // Saved only
};
// A "saved" reply whose key is not a store key (not digits, or "0") is BadKey.
SaveReply readSave(const QByteArray &body);

// A refusal (no collection, or no key) is Refused; a key that is not a store key
// is BadKey.
struct CollectionReply {
    enum Status { Unreadable, Refused, BadKey, Accepted };
    Status status = Unreadable;
    QString key8;
    QString name;
    bool men = false;
    std::array<QString, 9> items;
    bool active = false;
};
CollectionReply readCollection(const QByteArray &body);

struct CollectionSaveReply {
    enum Status { Unreadable, Saved, Other };
    Status status = Unreadable;
    QString key8; // Saved only
};
// A confirmed save whose key is not a store key counts as Other.
CollectionSaveReply readCollectionSave(const QByteArray &body);

// ---- Pictures.
// The size of a picture fitted into 640 by 640, aspect kept, never enlarged.
QSize fit640(const QSize &size);

inline constexpr char multipartContentType[] = "multipart/form-data, boundary=--------0xKhTmLbOuNdArY";
// The upload body of a JPEG under a file name.
QByteArray multipartBody(const QString &name, const QByteArray &jpeg);

} // namespace tienda
