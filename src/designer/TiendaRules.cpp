/*
 * Turns the account window's inputs and the server's replies into decisions without touching a
 * control: the checks of the two save buttons, the posted form fields, the store key, the picture
 * file names, the 640 fit and the upload body. Each reply reader wraps the body in one Reader,
 * reads every element it needs, checks ok() once, and then maps the confirmation word and key text
 * to a status. storeKey and noAccount together decide whether a key text names an account; the
 * readers apply them in different orders, so a key of "0" comes out as Refused in one reply and
 * BadKey in another.
 */
#include "TiendaRules.h"

#include "platform/Settings.h"
#include "platform/XmlReply.h"

#include <QRandomGenerator>
#include <QUrl>
#include <cmath>

namespace tienda {

namespace {

bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Both texts are trimmed before counting, so "  abc  " has three characters and fails the
// four-character minimum.
bool longEnough(const QString &userName, const QString &password)
{
    return userName.trimmed().size() >= 4 && password.trimmed().size() >= 4;
}

const QString termsText = QStringLiteral("You must accept terms to upload your works to the server");

// Reads elements of a reply one after the other; the first missing one (or a body
// that is not XML) makes the whole reading fail.
class Reader {
public:
    explicit Reader(const QByteArray &body)
        : m_reply(vst::XmlReply::parse(body))
        , m_ok(m_reply.ok())
    {
    }
    // The element's text; an empty element gives the default.
    QString operator()(const char *name, const QString &emptyDefault = QString())
    {
        if (!m_ok)
            return {};
        const vst::XmlText t = m_reply.firstText(QStringLiteral("//") + QLatin1String(name));
        if (!t.found()) {
            m_ok = false;
            return {};
        }
        // The default applies only to an element that is present but empty; a missing element
        // still fails the reading.
        return t.text.isEmpty() ? emptyDefault : t.text;
    }
    bool ok() const { return m_ok; }

private:
    vst::XmlReply m_reply;
    bool m_ok;
};

QString eightDigits(qint64 n)
{
    // The number is padded on the left and cut to eight places: 7 gives "00000007", and 123456789
    // keeps only its last eight digits, "23456789".
    return (QStringLiteral("00000000") + QString::number(n)).right(8);
}

} // namespace

Check accountCheck(bool termsAccepted, bool artworkMarked, const QString &businessName, const QString &userName,
                   const QString &password)
{
    // The checks run in a fixed order and only the first failure is reported; showTerms is set
    // only for the terms check.
    if (!termsAccepted)
        return {termsText, true};
    if (!artworkMarked)
        return {QStringLiteral("Artwork needed")};
    if (businessName.trimmed().isEmpty())
        return {QStringLiteral("Business name needed")};
    if (!longEnough(userName, password))
        return {QStringLiteral("Please, use long username and password")};
    return {};
}

Check collectionCheck(bool termsAccepted, const std::array<bool, 9> &cellsMarked, const QString &userName,
                      const QString &password)
{
    if (!termsAccepted)
        return {termsText, true};
    // Any cell not marked fails the whole check, whatever the others hold.
    for (bool marked : cellsMarked)
        if (!marked)
            return {QStringLiteral("Incomplete collection")};
    if (!longEnough(userName, password))
        return {QStringLiteral("Use longer username and password")};
    return {};
}

std::optional<QString> storeKey(const QString &replyKey)
{
    const QString key = replyKey.trimmed();
    if (key.isEmpty() || key.size() > 8)
        return std::nullopt;
    for (QChar c : key)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // " 42 " gives "00000042"; "0" passes as "00000000", which is why the readers also call
    // noAccount.
    return (QStringLiteral("00000000") + key).right(8);
}

bool noAccount(const QString &replyKey)
{
    const QString key = replyKey.trimmed();
    return key.isEmpty() || key == u"0";
}

QString artworkFileName(const QString &key8)
{
    return QStringLiteral("marca_") + key8 + QStringLiteral(".jpg");
}

QString itemFileName(const QString &key8, int item)
{
    // For key "00000042" and item 3 this gives "tienda_00000042_item_00000003.jpg".
    return QStringLiteral("tienda_") + key8 + QStringLiteral("_item_") + eightDigits(item) + QStringLiteral(".jpg");
}

QString nada()
{
    // bounded(10000) gives a value from 0 to 9999.
    return QString::number(QRandomGenerator::global()->bounded(10000));
}

vst::FormFields loginForm(const QString &userName, const QString &password)
{
    return {{QStringLiteral("texto_un"), userName}, {QStringLiteral("texto_ps"), password}};
}

vst::FormFields accountForm(const AccountForm &a)
{
    // The same form both creates and changes an account; servicio says which, "modificacion" or
    // "alta". Only the user name and password are trimmed.
    return {
        {QStringLiteral("servicio"), a.modify ? QStringLiteral("modificacion") : QStringLiteral("alta")},
        {QStringLiteral("texto_un"), a.userName.trimmed()},
        {QStringLiteral("texto_ps"), a.password.trimmed()},
        {QStringLiteral("nombre"), a.nombre},
        {QStringLiteral("direccion1"), a.direccion1},
        {QStringLiteral("direccion2"), a.direccion2},
        {QStringLiteral("ciudad"), a.ciudad},
        {QStringLiteral("estado"), a.estado},
        {QStringLiteral("pais"), a.pais},
        {QStringLiteral("postal"), a.postal},
        {QStringLiteral("telefono"), a.telefono},
        {QStringLiteral("fax"), a.fax},
        {QStringLiteral("email"), a.email},
        {QStringLiteral("webpage"), a.webpage},
        {QStringLiteral("activa"), a.active ? QStringLiteral("1") : QStringLiteral("0")},
    };
}

vst::FormFields collectionSaveForm(const CollectionForm &c)
{
    vst::FormFields f = {
        {QStringLiteral("texto_un"), c.userName.trimmed()},
        {QStringLiteral("texto_ps"), c.password.trimmed()},
        {QStringLiteral("nombre_coleccion"), c.name},
        {QStringLiteral("texto_sx"), c.men ? QStringLiteral("H") : QStringLiteral("M")},
        {QStringLiteral("activa"), c.active ? QStringLiteral("1") : QStringLiteral("0")},
    };
    for (int i = 0; i < 9; ++i)
        f.emplace_back(QStringLiteral("nombre_item") + QString::number(i + 1), c.items[size_t(i)]);
    return f;
}

LoginReply readLogin(const QByteArray &body)
{
    LoginReply r;
    Reader read(body);
    // An empty key element reads as "0" and so counts as a refusal; a missing one makes the reply
    // Unreadable.
    const QString pk = read("tienda_pk", QStringLiteral("0"));
    if (!read.ok())
        return r;
    const auto key = storeKey(pk);
    if (noAccount(pk) || !key) {
        r.status = LoginReply::Refused;
        return r;
    }
    r.key8 = *key;
    r.nombre = read("nombre");
    r.direccion1 = read("direccion1");
    r.direccion2 = read("direccion2");
    r.ciudad = read("ciudad");
    r.estado = read("estado");
    r.postal = read("postal");
    r.pais = read("pais");
    r.telefono = read("telefono");
    r.fax = read("fax");
    r.webpage = read("webpage");
    r.email = read("email");
    r.mensaje = read("mensaje");
    r.active = read("activa") == u"1";
    // Any field missing after the key was accepted discards everything read so far and gives a
    // default, Unreadable reply.
    if (!read.ok())
        return LoginReply{};
    r.status = LoginReply::Accepted;
    return r;
}

SaveReply readSave(const QByteArray &body)
{
    SaveReply r;
    Reader read(body);
    const QString word = read("confirmacion");
    const QString pk = read("db_tienda_pk");
    // An empty confirmation word or key text also gives Unreadable, even when the word would have
    // named a refusal.
    if (!read.ok() || word.isEmpty() || pk.isEmpty())
        return r;
    // Comparisons ignore case, so "Alta" and "MODIFICO" both count as a save.
    if (same(word, "alta") || same(word, "modifico")) {
        const auto key = storeKey(pk);
        if (!key || noAccount(pk)) {
            r.status = SaveReply::BadKey;
            return r;
        }
        r.status = SaveReply::Saved;
        r.key8 = *key;
    } else if (same(word, "no modifico")) {
        r.status = SaveReply::ModificationRefused;
    } else if (same(word, "cuenta usada")) {
        r.status = SaveReply::NameTaken;
    } else {
        r.status = SaveReply::Other;
    }
    return r;
}

CollectionReply readCollection(const QByteArray &body)
{
    CollectionReply r;
    Reader read(body);
    // An empty confirmation becomes a word that never matches, so it is treated as a refusal, not
    // as Unreadable.
    const QString word = read("confirmacion", QStringLiteral("no hay confirmacion"));
    if (!read.ok())
        return r;
    if (!same(word, "coleccion ok")) {
        r.status = CollectionReply::Refused;
        return r;
    }
    const QString pk = read("tienda_pk", QStringLiteral("0"));
    r.name = read("nombre_coleccion");
    r.men = same(read("sexo"), "H");
    for (int i = 0; i < 9; ++i)
        r.items[size_t(i)] = read(QStringLiteral("item%1_nombre").arg(i + 1).toLatin1().constData());
    r.active = read("activa") == u"1";
    // All elements are read before the key is judged, so a missing item name makes the reply
    // Unreadable even when the key would have been refused.
    if (!read.ok())
        return CollectionReply{};
    // noAccount is tested before storeKey, so "0" counts as Refused and "abc" as BadKey.
    if (noAccount(pk)) {
        r.status = CollectionReply::Refused;
        return r;
    }
    const auto key = storeKey(pk);
    if (!key) {
        r.status = CollectionReply::BadKey;
        return r;
    }
    r.key8 = *key;
    r.status = CollectionReply::Accepted;
    return r;
}

CollectionSaveReply readCollectionSave(const QByteArray &body)
{
    CollectionSaveReply r;
    Reader read(body);
    const QString word = read("confirmacion");
    if (!read.ok())
        return r;
    if (!same(word, "coleccion modificada") && !same(word, "alta coleccion")) {
        r.status = CollectionSaveReply::Other;
        return r;
    }
    // The key is read only after a confirming word, so an unconfirmed reply without a key element
    // still comes out as Other rather than Unreadable.
    const QString pk = read("db_tienda_pk");
    if (!read.ok())
        return r;
    const auto key = storeKey(pk);
    if (!key || noAccount(pk)) {
        r.status = CollectionSaveReply::Other;
        return r;
    }
    r.status = CollectionSaveReply::Saved;
    r.key8 = *key;
    return r;
}

QSize fit640(const QSize &size)
{
    const double W = size.width();
    const double H = size.height();
    if (W <= 0 || H <= 0)
        return {};
    // Each side is capped at 640 first, and the smaller ratio decides which side stays fixed. For
    // 1280x960: rH = 640/960 ≈ 0.667 and rW = 0.5, so the width stays at 640 and the height
    // becomes 640·960/1280 = 480. For 800x1600: rH = 0.4 and rW = 0.8, giving 320x640. For 300x200
    // both ratios are 1, so the size is kept as it is.
    const double w = std::min(640.0, W);
    const double h = std::min(640.0, H);
    const double rH = h / H;
    const double rW = w / W;
    double fw, fh;
    if (rH < rW) {
        fh = h;
        fw = (h * W) / H;
    } else {
        fw = w;
        fh = (w * H) / W;
    }
    // A very thin picture such as 10000x1 gives a height of 0.064; it rounds to 0 and is raised to
    // 1.
    return {std::max(1, int(std::lround(fw))), std::max(1, int(std::lround(fh)))};
}

QByteArray multipartBody(const QString &name, const QByteArray &jpeg)
{
    // The delimiter is the boundary of multipartContentType preceded by two dashes, as multipart
    // part lines require.
    static const QByteArray delimiter = "----------0xKhTmLbOuNdArY";
    static const QByteArray crlf = "\r\n";
    const QByteArray raw = name.toUtf8();
    const QByteArray enc = QUrl::toPercentEncoding(name);
    QByteArray body;
    // The 400 extra bytes cover the header lines written around the JPEG.
    body.reserve(jpeg.size() + 400);
    body += delimiter + crlf;
    body += "Content-Disposition: form-data; name=" + raw + crlf;
    body += crlf;
    // The first part carries the percent-encoded file name as its value; the second carries the
    // JPEG under the field "archivo".
    body += enc + crlf;
    body += delimiter + crlf;
    body += "Content-Disposition: form-data; name=\"archivo\"; filename=\"" + enc + "\"" + crlf;
    body += "Content-Type: image/jpeg" + crlf;
    body += "Content-Length: " + QByteArray::number(jpeg.size()) + crlf;
    body += "Content-Transfer-Encoding: binary" + crlf;
    body += crlf;
    body += jpeg + crlf;
    body += delimiter + crlf;
    body += crlf;
    return body;
}

QUrl makerPath(const QString &path, bool withNada)
{
    QUrl url = vst::settings::below(vst::settings::makerUrl(), path);
    if (withNada)
        url.setQuery(QStringLiteral("nada=") + nada());
    return url;
}

} // namespace tienda
