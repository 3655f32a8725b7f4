/*
 * Data-driven Qt Test cases for the tienda rules. Each `_data` slot builds rows of inputs and
 * expected results, and its paired slot fetches one row, calls one tienda function and compares
 * the outcome. The rules covered are the account and collection checks, eight-digit store keys and
 * file names, and the form fields sent for account, login and collection saves. The tests also
 * cover the statuses read from login, save and collection XML replies, the 640-pixel fit and the
 * multipart upload body. Two helpers build the marked-cell array and look up form fields by name,
 * and no state is shared between slots.
 */
#include "TestMain.h"

#include "designer/TiendaRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Returns nine flags, all true. `except` is 1-based and must lie from 0 to 9: `allMarked(3)`
// clears index 2, and the default 0 leaves every cell marked.
std::array<bool, 9> allMarked(int except = 0)
{
    std::array<bool, 9> m;
    m.fill(true);
    if (except)
        m[size_t(except - 1)] = false;
    return m;
}
// Linear search that returns the value of the first pair with this name. A missing field yields
// "<missing>", so it fails a comparison against an expected empty value instead of passing it.
QString field(const vst::FormFields &f, const QString &name)
{
    for (const auto &p : f)
        if (p.first == name)
            return p.second;
    return u"<missing>"_s;
}
} // namespace

class TestTiendaRules : public QObject {
    Q_OBJECT

private slots:
    // The rows show the order of the checks. When everything is missing, only the terms message
    // appears, and only that row sets `showTerms`. Blanks are trimmed before lengths are measured:
    // "   " counts as no business name and " abc " as three letters.
    void accountCheck_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<bool>("artwork");
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("showTerms");
        const QString terms = u"You must accept terms to upload your works to the server"_s;
        QTest::newRow("terms first, all else missing") << false << false << u""_s << u""_s << u""_s << terms << true;
        QTest::newRow("artwork") << true << false << u""_s << u""_s << u""_s << u"Artwork needed"_s << false;
        QTest::newRow("blank business") << true << true << u"   "_s << u"abcd"_s << u"abcd"_s
                                        << u"Business name needed"_s << false;
        QTest::newRow("short user") << true << true << u"Shop"_s << u" abc "_s << u"abcd"_s
                                    << u"Please, use long username and password"_s << false;
        // `"ab c".left(3)` is "ab ", a three-character password, which is refused with the same
        // message as a short user name.
        QTest::newRow("short password") << true << true << u"Shop"_s << u"abcd"_s << u"ab c"_s.left(3)
                                        << u"Please, use long username and password"_s << false;
        // An empty message means every check passed. "  abcd  " trims to four letters, the
        // shortest length that passes.
        QTest::newRow("four after trimming pass") << true << true << u"Shop"_s << u"  abcd  "_s << u"wxyz"_s << u""_s
                                                  << false;
    }
    void accountCheck()
    {
        QFETCH(bool, terms);
        QFETCH(bool, artwork);
        QFETCH(QString, business);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(bool, showTerms);
        const tienda::Check c = tienda::accountCheck(terms, artwork, business, user, password);
        QCOMPARE(c.message, message);
        QCOMPARE(c.showTerms, showTerms);
    }

    // `emptyCell` is the 1-based cell left unmarked through `allMarked`, and 0 marks all nine. In
    // the "terms" row cell 3 is also empty, yet the terms message wins, so terms are checked
    // before completeness.
    void collectionCheck_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<int>("emptyCell");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::newRow("terms") << false << 3 << u"ab"_s << u"You must accept terms to upload your works to the server"_s;
        QTest::newRow("one cell") << true << 9 << u"ab"_s << u"Incomplete collection"_s;
        QTest::newRow("short") << true << 0 << u" abc "_s << u"Use longer username and password"_s;
        QTest::newRow("passes") << true << 0 << u" abcd "_s << u""_s;
    }
    // The password is fixed at "abcd", so the "short" and "passes" rows differ only in the user
    // name, which is trimmed before its length counts.
    void collectionCheck()
    {
        QFETCH(bool, terms);
        QFETCH(int, emptyCell);
        QFETCH(QString, user);
        QFETCH(QString, message);
        QCOMPARE(tienda::collectionCheck(terms, allMarked(emptyCell), user, u"abcd"_s).message, message);
    }

    // `storeKey` trims blanks and accepts one to eight ASCII digits, padding them on the left with
    // zeros: "12" gives "00000012". Anything else is refused, including nine digits, signs, inner
    // blanks, letters and path characters.
    void storeKey_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("key8"); // empty: refused
        QTest::newRow("12") << u"12"_s << u"00000012"_s;
        QTest::newRow("blanks") << u"  42 \n"_s << u"00000042"_s;
        QTest::newRow("eight") << u"12345678"_s << u"12345678"_s;
        QTest::newRow("nine digits") << u"123456789"_s << u""_s;
        QTest::newRow("empty") << u""_s << u""_s;
        QTest::newRow("path") << u"../../x"_s << u""_s;
        QTest::newRow("sign") << u"-12"_s << u""_s;
        QTest::newRow("inner blank") << u"1 2"_s << u""_s;
        QTest::newRow("letters") << u"12ab"_s << u""_s;
        // Arabic-Indic one and two are refused, so only ASCII 0 to 9 count as digits here.
        QTest::newRow("arabic digits") << u"\u0661\u0662"_s << u""_s;
    }
    void storeKey()
    {
        QFETCH(QString, raw);
        QFETCH(QString, key8);
        // `storeKey` returns an optional. `value_or(QString())` turns a refusal into an empty
        // string so it compares equal to an empty `key8`.
        const auto key = tienda::storeKey(raw);
        QCOMPARE(key.value_or(QString()), key8);
    }

    // Both file names embed the eight-digit key, and the item number is itself padded to eight
    // digits. `noAccount` treats an empty string and a trimmed "0" as no account, while "10" is an
    // account.
    void names()
    {
        QCOMPARE(tienda::artworkFileName(u"00000012"_s), u"marca_00000012.jpg"_s);
        QCOMPARE(tienda::itemFileName(u"00000012"_s, 3), u"tienda_00000012_item_00000003.jpg"_s);
        QVERIFY(tienda::noAccount(u" 0 "_s));
        QVERIFY(tienda::noAccount(u""_s));
        QVERIFY(!tienda::noAccount(u"10"_s));
        // Each of 200 calls to `nada()` must give a decimal integer from 0 to 9999; any call
        // outside that range fails the test.
        for (int i = 0; i < 200; ++i) {
            bool ok = false;
            const int n = tienda::nada().toInt(&ok);
            QVERIFY(ok && n >= 0 && n <= 9999);
        }
    }

    // `accountForm` trims the user name and password but sends `nombre` untouched, and `active ==
    // false` becomes "activa" "0". `servicio` is "modificacion" when `modify` is set and "alta"
    // otherwise, and it is always the first field.
    void forms()
    {
        tienda::AccountForm a;
        a.modify = true;
        a.userName = u"  maria "_s;
        a.password = u" secret "_s;
        a.nombre = u" Shop "_s;
        a.active = false;
        const vst::FormFields f = tienda::accountForm(a);
        // The account form always has 15 fields, whatever is filled in.
        QCOMPARE(f.size(), size_t(15));
        QCOMPARE(f.front().first, u"servicio"_s);
        QCOMPARE(field(f, u"servicio"_s), u"modificacion"_s);
        QCOMPARE(field(f, u"texto_un"_s), u"maria"_s);
        QCOMPARE(field(f, u"texto_ps"_s), u"secret"_s);
        QCOMPARE(field(f, u"nombre"_s), u" Shop "_s); // as typed
        QCOMPARE(field(f, u"activa"_s), u"0"_s);
        a.modify = false;
        QCOMPARE(field(tienda::accountForm(a), u"servicio"_s), u"alta"_s);

        // Unlike `accountForm`, `loginForm` sends both the user name and the password exactly as
        // typed.
        const vst::FormFields login = tienda::loginForm(u" maria "_s, u" pw "_s);
        QCOMPARE(field(login, u"texto_un"_s), u" maria "_s); // as typed
        QCOMPARE(field(login, u"texto_ps"_s), u" pw "_s);

        // `collectionSaveForm` gives 14 fields. `items` is 0-based while the field names are
        // 1-based, so `items[8]` is sent as "nombre_item9", and unset items are sent empty. `men`
        // maps to "H" when true and "M" when false. With `active` never set, "activa" is "1".
        tienda::CollectionForm c;
        c.userName = u" maria "_s;
        c.password = u"pw12"_s;
        c.men = true;
        c.items[8] = u"nine"_s;
        const vst::FormFields s = tienda::collectionSaveForm(c);
        QCOMPARE(s.size(), size_t(14));
        QCOMPARE(field(s, u"texto_un"_s), u"maria"_s);
        QCOMPARE(field(s, u"texto_sx"_s), u"H"_s);
        QCOMPARE(field(s, u"activa"_s), u"1"_s);
        QCOMPARE(field(s, u"nombre_item9"_s), u"nine"_s);
        QCOMPARE(field(s, u"nombre_item1"_s), u""_s);
        c.men = false;
        QCOMPARE(field(tienda::collectionSaveForm(c), u"texto_sx"_s), u"M"_s);
    }

    // `rest` holds the elements a login reply must carry after `tienda_pk`. Without them, or
    // without `tienda_pk` itself, the reply is `Unreadable`. A key that is present but empty, zero
    // after trimming, or not all digits gives `Refused`. A good key is padded like `storeKey`'s.
    void loginReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key8");
        const QByteArray rest = "<nombre> Shop </nombre><direccion1/><direccion2/><ciudad/><estado/><postal/><pais/>"
                                "<telefono/><fax/><webpage/><email/><mensaje>&lt;b&gt;hi</mensaje><activa>1</activa>";
        QTest::newRow("accepted") << "<t><tienda_pk>12</tienda_pk>" + rest + "</t>" << int(tienda::LoginReply::Accepted)
                                  << u"00000012"_s;
        QTest::newRow("zero with blanks") << "<t><tienda_pk> 0 </tienda_pk>" + rest + "</t>"
                                          << int(tienda::LoginReply::Refused) << u""_s;
        QTest::newRow("empty key") << "<t><tienda_pk/>" + rest + "</t>" << int(tienda::LoginReply::Refused) << u""_s;
        QTest::newRow("not digits") << "<t><tienda_pk>1/../2</tienda_pk>" + rest + "</t>"
                                    << int(tienda::LoginReply::Refused) << u""_s;
        QTest::newRow("no key") << "<t>" + rest + "</t>" << int(tienda::LoginReply::Unreadable) << u""_s;
        QTest::newRow("lacks activa") << QByteArray("<t><tienda_pk>12</tienda_pk><nombre/></t>")
                                      << int(tienda::LoginReply::Unreadable) << u""_s;
        QTest::newRow("not xml") << QByteArray("<html>oops") << int(tienda::LoginReply::Unreadable) << u""_s;
    }
    // Fields are checked only for accepted replies. `nombre` keeps its blanks, and `mensaje` is
    // entity-decoded: "&lt;b&gt;hi" becomes "<b>hi".
    void loginReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, key8);
        const tienda::LoginReply r = tienda::readLogin(body);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.key8, key8);
        if (r.status == tienda::LoginReply::Accepted) {
            QCOMPARE(r.nombre, u" Shop "_s);
            QCOMPARE(r.mensaje, u"<b>hi"_s);
            QVERIFY(r.active);
        }
    }

    // A `confirmacion` of "alta" or "modifico" counts as saved, and `db_tienda_pk` is trimmed and
    // padded (" 42 " gives "00000042"). A saved reply with a key that is not digits or is zero
    // becomes `BadKey`. "cuenta usada" gives `NameTaken` only when a key element is present and
    // `Unreadable` without one. Unknown text gives `Other`, and `key8` stays empty for every
    // status but `Saved`.
    void saveReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key8");
        QTest::newRow("alta") << QByteArray("<r><confirmacion>alta</confirmacion><db_tienda_pk> 42 </db_tienda_pk></r>")
                              << int(tienda::SaveReply::Saved) << u"00000042"_s;
        QTest::newRow("modifico") << QByteArray("<r><confirmacion>modifico</confirmacion><db_tienda_pk>7</db_tienda_pk></r>")
                                  << int(tienda::SaveReply::Saved) << u"00000007"_s;
        QTest::newRow("saved, bad key")
            << QByteArray("<r><confirmacion>alta</confirmacion><db_tienda_pk>../x</db_tienda_pk></r>")
            << int(tienda::SaveReply::BadKey) << u""_s;
        QTest::newRow("saved, key 0")
            << QByteArray("<r><confirmacion>alta</confirmacion><db_tienda_pk>0</db_tienda_pk></r>")
            << int(tienda::SaveReply::BadKey) << u""_s;
        QTest::newRow("no modifico")
            << QByteArray("<r><confirmacion>no modifico</confirmacion><db_tienda_pk>0</db_tienda_pk></r>")
            << int(tienda::SaveReply::ModificationRefused) << u""_s;
        QTest::newRow("cuenta usada")
            << QByteArray("<r><confirmacion>cuenta usada</confirmacion><db_tienda_pk>0</db_tienda_pk></r>")
            << int(tienda::SaveReply::NameTaken) << u""_s;
        QTest::newRow("cuenta usada, no key") << QByteArray("<r><confirmacion>cuenta usada</confirmacion></r>")
                                              << int(tienda::SaveReply::Unreadable) << u""_s;
        QTest::newRow("other") << QByteArray("<r><confirmacion>hmm</confirmacion><db_tienda_pk>1</db_tienda_pk></r>")
                               << int(tienda::SaveReply::Other) << u""_s;
    }
    void saveReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, key8);
        const tienda::SaveReply r = tienda::readSave(body);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.key8, key8);
    }

    // The reply carries `item1_nombre` to `item9_nombre`, and `item9` lands in `items[8]`. Each
    // check that follows edits one element of this reply.
    void collectionReply()
    {
        QByteArray items;
        for (int i = 1; i <= 9; ++i)
            items += "<item" + QByteArray::number(i) + "_nombre>piece " + QByteArray::number(i) + "</item"
                   + QByteArray::number(i) + "_nombre>";
        const QByteArray ok = "<c><confirmacion>coleccion ok</confirmacion><tienda_pk>12</tienda_pk>"
                              "<nombre_coleccion>Winter</nombre_coleccion><sexo>H</sexo>"
                            + items + "<activa>1</activa></c>";
        tienda::CollectionReply r = tienda::readCollection(ok);
        QCOMPARE(int(r.status), int(tienda::CollectionReply::Accepted));
        QCOMPARE(r.key8, u"00000012"_s);
        QCOMPARE(r.name, u"Winter"_s);
        QVERIFY(r.men);
        QVERIFY(r.active);
        QCOMPARE(r.items[8], u"piece 9"_s);

        // A `sexo` of "M" clears `men`.
        QCOMPARE(int(tienda::readCollection(QByteArray(ok).replace("<sexo>H", "<sexo>M")).men), 0);
        QCOMPARE(int(tienda::readCollection(QByteArray(ok).replace("<confirmacion>coleccion ok", "<confirmacion>"))
                         .status),
                 int(tienda::CollectionReply::Refused));
        // For `readCollection`, a key with a letter gives `BadKey`, while a zero or empty key
        // gives `Refused`, the same as an empty `confirmacion`.
        QCOMPARE(int(tienda::readCollection(QByteArray(ok).replace("<tienda_pk>12", "<tienda_pk>1x")).status),
                 int(tienda::CollectionReply::BadKey));
        QCOMPARE(int(tienda::readCollection(QByteArray(ok).replace("<tienda_pk>12", "<tienda_pk> 0 ")).status),
                 int(tienda::CollectionReply::Refused));
        QCOMPARE(int(tienda::readCollection(QByteArray(ok).replace("<tienda_pk>12", "<tienda_pk>")).status),
                 int(tienda::CollectionReply::Refused));
        QCOMPARE(int(tienda::readCollection(QByteArray(ok).replace("<activa>1</activa>", "")).status),
                 int(tienda::CollectionReply::Unreadable));

        // "alta coleccion" and "coleccion modificada" both count as saved, with the key padded.
        // Unlike `readSave`, a key with a letter gives `Other`, as does a refusal with no key.
        const tienda::CollectionSaveReply s = tienda::readCollectionSave(
            "<c><confirmacion>alta coleccion</confirmacion><db_tienda_pk> 12 </db_tienda_pk></c>");
        QCOMPARE(int(s.status), int(tienda::CollectionSaveReply::Saved));
        QCOMPARE(s.key8, u"00000012"_s);
        QCOMPARE(int(tienda::readCollectionSave(
                          "<c><confirmacion>coleccion modificada</confirmacion><db_tienda_pk>3</db_tienda_pk></c>")
                         .status),
                 int(tienda::CollectionSaveReply::Saved));
        QCOMPARE(int(tienda::readCollectionSave(
                          "<c><confirmacion>alta coleccion</confirmacion><db_tienda_pk>12a</db_tienda_pk></c>")
                         .status),
                 int(tienda::CollectionSaveReply::Other));
        QCOMPARE(int(tienda::readCollectionSave("<c><confirmacion>coleccion no modificada</confirmacion></c>").status),
                 int(tienda::CollectionSaveReply::Other));
    }

    // Sizes whose longer side exceeds 640 are scaled so that side becomes 640, keeping the aspect
    // ratio: 1000 by 300 scales by 0.64 to 640 by 192. Smaller sizes come back unchanged.
    void fit_data()
    {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        QTest::newRow("small") << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("landscape") << QSize(1280, 960) << QSize(640, 480);
        QTest::newRow("portrait") << QSize(960, 1280) << QSize(480, 640);
        QTest::newRow("square") << QSize(800, 800) << QSize(640, 640);
        QTest::newRow("wide") << QSize(1000, 300) << QSize(640, 192);
        QTest::newRow("2000x1000") << QSize(2000, 1000) << QSize(640, 320);
        QTest::newRow("100x80") << QSize(100, 80) << QSize(100, 80);
    }
    void fit()
    {
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        QCOMPARE(tienda::fit640(in), out);
    }

    // The expected body holds a first part named by the raw file name whose value is the
    // percent-encoded name. It is followed by the "archivo" part, with the encoded filename,
    // image/jpeg type, the picture's byte count and binary encoding, then the picture, a CRLF, and
    // a final boundary line with an empty line.
    void multipart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QByteArray>("expected");
        // The explicit length of 10 keeps the embedded NUL and the following byte. The bytes
        // include CR LF and "--x", so the body is expected to copy the picture as raw bytes.
        const QByteArray jpeg("\xFF\xD8\xFF\r\n--x\0\x01", 10);
        QTest::newRow("item name")
            << u"tienda_00000012_item_00000003.jpg"_s << jpeg
            << QByteArray("----------0xKhTmLbOuNdArY\r\n"
                          "Content-Disposition: form-data; name=tienda_00000012_item_00000003.jpg\r\n"
                          "\r\n"
                          "tienda_00000012_item_00000003.jpg\r\n"
                          "----------0xKhTmLbOuNdArY\r\n"
                          "Content-Disposition: form-data; name=\"archivo\"; "
                          "filename=\"tienda_00000012_item_00000003.jpg\"\r\n"
                          "Content-Type: image/jpeg\r\n"
                          "Content-Length: 10\r\n"
                          "Content-Transfer-Encoding: binary\r\n"
                          "\r\n")
                   + jpeg
                   + QByteArray("\r\n"
                                "----------0xKhTmLbOuNdArY\r\n"
                                "\r\n");
        // A blank in the name stays raw in the Content-Disposition name but becomes "%20" in the
        // part's value and in `filename`.
        QTest::newRow("encoded name")
            << u"a b.jpg"_s << QByteArray("J")
            << QByteArray("----------0xKhTmLbOuNdArY\r\n"
                          "Content-Disposition: form-data; name=a b.jpg\r\n"
                          "\r\n"
                          "a%20b.jpg\r\n"
                          "----------0xKhTmLbOuNdArY\r\n"
                          "Content-Disposition: form-data; name=\"archivo\"; filename=\"a%20b.jpg\"\r\n"
                          "Content-Type: image/jpeg\r\n"
                          "Content-Length: 1\r\n"
                          "Content-Transfer-Encoding: binary\r\n"
                          "\r\n"
                          "J\r\n"
                          "----------0xKhTmLbOuNdArY\r\n"
                          "\r\n");
    }
    void multipart()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, jpeg);
        QFETCH(QByteArray, expected);
        const QByteArray body = tienda::multipartBody(name, jpeg);
        QCOMPARE(body, expected);
        // The body never closes with a boundary followed by "--".
        QVERIFY(!body.contains("0xKhTmLbOuNdArY--"));
        // The declared boundary has eight leading dashes. Each boundary line in the body has ten,
        // which is the two-dash delimiter prefix plus the declared boundary.
        QCOMPARE(QByteArray(tienda::multipartContentType),
                 QByteArray("multipart/form-data, boundary=--------0xKhTmLbOuNdArY"));
        // A 5000-byte picture counts its own bytes only.
        QVERIFY(tienda::multipartBody(name, QByteArray(5000, 'x')).contains("\r\nContent-Length: 5000\r\n"));
    }
};

VESTORIA_TEST(TestTiendaRules)
#include "tst_tienda_rules.moc"
