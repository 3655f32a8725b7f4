// The designer account window driven as a designer uses it, against the stand-in
// maker's server on loopback: the checks, creating an account, logging in again
// from a fresh window, modifying it, the artwork and a collection of nine pieces
// (pictures dropped from outside and a garment dragged from the main window)
// uploaded and brought back.
#include "Dialogs.h"
#include "../main_window/DragHelper.h"
#include "../online/ReplyServer.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "core/DesignerLogin.h"
#include "designer/Tienda.h"
#include "showroom/Orbel.h"
#include "platform/Paths.h"
#include "shared/BevelButton.h"
#include "shared/Mensajecito.h"
#include "shared/Problema.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using vst::test::dialogText;
using vst::test::dismissDialog;

namespace {
constexpr int kWoman = 4;
constexpr int kShown = 59;

// The note closes itself 1.5 s after it was made, which a loaded machine can let
// pass before a check runs: the last text a note showed is kept when it shows and
// when it goes, until the test forgets it.
QString lastNote;
class NoteRecorder : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
            if (const auto *m = qobject_cast<const Mensajecito *>(o))
                lastNote = m->Mensaje_txt->text();
        return false;
    }
};
QString note()
{
    const Mensajecito *m = vst::find<Mensajecito>();
    return m && m->isVisible() ? m->Mensaje_txt->text() : lastNote;
}
// Takes an open note down and forgets what the notes said.
void forgetNotes()
{
    if (Mensajecito *m = vst::find<Mensajecito>())
        m->close();
    lastNote.clear();
}
QColor centreColour(const vst::Picture &p)
{
    return p.colour().pixelColor(p.width() / 2, p.height() / 2);
}
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}
QString pictureFile(const QString &name, const QSize &size, const QColor &colour)
{
    const QString path = vst::test::newFolder(u"pictures"_s) + u"/"_s + name;
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path, "PNG");
    return path;
}
// A login reply that opens the account with key 7.
QByteArray accountReply()
{
    QByteArray rest;
    for (const char *e : {"nombre", "direccion1", "direccion2", "ciudad", "estado", "postal", "pais", "telefono", "fax",
                          "webpage", "email", "mensaje"})
        rest += QByteArray("<") + e + "/>";
    return "<t><tienda_pk>7</tienda_pk>" + rest + "<activa>1</activa></t>";
}
// A collection reply that holds a collection, under the store key given.
QByteArray collectionReply(const QByteArray &key)
{
    QByteArray items;
    for (int i = 1; i <= 9; ++i)
        items += "<item" + QByteArray::number(i) + "_nombre/>";
    return "<c><confirmacion>coleccion ok</confirmacion><tienda_pk>" + key
         + "</tienda_pk><nombre_coleccion>W</nombre_coleccion><sexo>M</sexo>" + items + "<activa>1</activa></c>";
}
// A loopback address that nothing listens on.
QByteArray closedPortUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + QByteArray::number(port) + "/";
}
QColor itemColour(int k)
{
    return QColor::fromHsv((k * 37) % 360, 200, 200);
}
} // namespace

class TestTienda : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    WardrobeFixture w;
    NoteRecorder notes;
    int accounts = 0;

    Tienda *openWindow()
    {
        Tienda *t = vst::win<Tienda>();
        t->show();
        return t;
    }
    void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }
    void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    QString newUser() { return u"designer%1x"_s.arg(++accounts); }

    // Fills the form as a new designer does: terms ticked, artwork dropped, the
    // business and the login typed.
    void fillNewAccount(Tienda *t, const QString &user, const QString &password)
    {
        t->Panel_orbel->tabs()->setCurrentIndex(3);
        if (!t->Acepto_chk->isChecked())
            click(t->Acepto_chk);
        t->Panel_orbel->tabs()->setCurrentIndex(1);
        auto mime = drag_test::foreignPicture([] {
            QImage art(1280, 960, QImage::Format_RGB32);
            art.fill(QColor(20, 120, 40));
            return art;
        }());
        QVERIFY(drag_test::dropOn(t->Cargadora, mime.get()));
        drag_test::landPictures(); // decoded away from the window's thread
        type(t->Nombre_negocio_txt, u"Atelier "_s + user);
        type(t->Ciudad_txt, u"Lisbon"_s);
        type(t->User_name_txt, u"  "_s + user + u" "_s);
        type(t->Password_txt, password);
    }
    // Drops a small picture of its own colour on each of the nine item cells.
    static bool dropNinePieces(Tienda *t)
    {
        for (int k = 1; k <= 9; ++k) {
            QImage img(40, 40, QImage::Format_RGB32);
            img.fill(itemColour(k));
            const auto mime = drag_test::foreignPicture(img);
            if (!drag_test::dropOn(t->Pieza_cv[k], mime.get()))
                return false;
        }
        drag_test::landPictures();
        return true;
    }
    // Creates the account and waits for the artwork upload's "Done".
    void createAccount(Tienda *t, const QString &user, const QString &password)
    {
        fillNewAccount(t, user, password);
        click(t->abm_tienda_btn);
        VST_TRY_VERIFY(t->Logueado && t->Rueda->isHidden());
        QCOMPARE(note(), u"Done"_s);
    }
    void logIn(Tienda *t)
    {
        click(t->Login_tienda_btn);
        VST_TRY_VERIFY(t->Rueda->isHidden() && t->Rueda_colecciones->isHidden());
    }

private slots:
    void initTestCase()
    {
        // The window is tested here, not what the server's password hashes cost.
        server.setLightHashes(true);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        server.exportEnvironment();
        qApp->installEventFilter(&notes);
    }
    void init()
    {
        lastNote.clear();
        w.start(kWoman);
        App().Tienda_username.clear();
        App().Tienda_password.clear();
    }
    void cleanup()
    {
        w.finish();
        server.resetControls();
        // A test that pointed the maker's address elsewhere gives it back, even
        // when it failed half-way.
        server.exportEnvironment();
    }

    void layout()
    {
        Tienda *t = vst::win<Tienda>();
        QVERIFY(t->isHidden());
        QCOMPARE(t->windowTitle(), u"Orbel Fashion Designers Acount Setup"_s);
        QCOMPARE(t->size(), QSize(984, 610));
        QCOMPARE(t->minimumSize(), t->maximumSize());
        QCOMPARE(t->Panel_orbel->value(), 0);
        QCOMPARE(t->Panel_orbel->tabs()->count(), 4);
        QCOMPARE(t->Panel_orbel->tabs()->tabText(3), u"Terms"_s);
        QVERIFY(!t->Logueado);
        QCOMPARE(t->Conteo, 0);
        const struct {
            QWidget *control;
            QRect r;
        } places[] = {
            {t->Cargadora, {533, 84, 407, 407}},      {t->Mensaje_txt, {362, 89, 152, 373}},
            {t->User_name_txt, {533, 513, 100, 20}},  {t->Password_txt, {533, 551, 100, 20}},
            {t->Login_tienda_btn, {812, 513, 120, 22}}, {t->abm_tienda_btn, {812, 550, 120, 22}},
            {t->Pieza_cv[9], {784, 420, 107, 107}},   {t->Pieza_cv[8], {442, 421, 107, 107}},
            {t->Item_nombre[4], {50, 385, 200, 20}},  {t->Barra_item[6], {784, 369, 100, 10}},
            {t->Need_help_btn, {904, 8, 67, 16}},     {t->Ejemplo_btn, {862, 493, 60, 22}},
            {t->Sombra_cv[12], {540, 560, 100, 20}},  {t->Sombra_cv[23], {741, 549, 200, 20}},
            {t->Titulos_txt[11], {696, 41, 234, 16}},
        };
        for (const auto &p : places)
            QCOMPARE(vst::layout::windowRect(p.control), p.r);
        // The collection page's note is centred over its buttons, and fits its box.
        QLabel *note = t->Titulos_txt[11];
        QCOMPARE(note->text(), u"* At this time only one collection is allowed"_s);
        QVERIFY(note->alignment() & Qt::AlignHCenter);
        QVERIFY(QFontMetrics(note->font()).horizontalAdvance(note->text()) <= note->contentsRect().width());
        for (int k = 1; k <= 9; ++k) {
            QCOMPARE(t->Pieza_cv[k]->Index, k);
            QCOMPARE(t->Barra_item[k]->Index, k);
            QCOMPARE(t->Subir_item_foto_http[k]->Index, k);
            QVERIFY(!t->Pieza_cv[k]->Marcado);
        }
        QCOMPARE(t->Password_txt->echoMode(), QLineEdit::Password);
        QCOMPARE(t->User_name_txt->echoMode(), QLineEdit::Normal);
        QVERIFY(!t->login_coleccion_btn->isEnabled());
        QVERIFY(!t->Guardar_coleccion_btn->isEnabled());
        QVERIFY(t->Login_tienda_btn->isEnabled() && t->abm_tienda_btn->isEnabled());
        QCOMPARE(t->abm_tienda_btn->text(), u"Create Account"_s);
        QCOMPARE(t->Sexo_cb->count(), 2);
        QCOMPARE(t->Sexo_cb->currentText(), u"Women"_s);
        QVERIFY(t->Activo_chk->isChecked() && t->Coleccion_activa_chk->isChecked() && !t->Acepto_chk->isChecked());
        QCOMPARE(t->Titulos_txt[10]->text(), Tienda::webPageCaption());
        QVERIFY(t->Titulos_txt[10]->text().startsWith(u"Web page: ej "_s));
        QCOMPARE(t->Mensaje_txt->textFormat(), Qt::PlainText);
        QVERIFY(t->StaticText1->text().startsWith(u"TERMS:\n\nVestoria Orbel Virtual Showroom"_s));
        QVERIFY(t->StaticText1->text().contains(u"responsibility of  all"_s));
        // Each shadow lies beneath its control.
        const QList<QObject *> order = t->Panel_orbel->page(1)->children();
        QVERIFY(order.indexOf(t->Sombra_cv[13]) < order.indexOf(t->Login_tienda_btn));
        // The link shows on every page; a page's controls only with their page.
        t->show();
        QVERIFY(vst::test::waitForExposed(t));
        for (int page = 0; page < 4; ++page) {
            t->Panel_orbel->tabs()->setCurrentIndex(page);
            QVERIFY(t->Need_help_btn->isVisible());
            QCOMPARE(t->Cargadora->isVisible(), page == 1);
            QCOMPARE(t->Pieza_cv[1]->isVisible(), page == 2);
            QVERIFY(!t->Rueda->isVisible() && !t->Barra_marca->isVisible());
        }
        // A fresh window opens on the overview page again.
        t->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(vst::win<Tienda>()->Panel_orbel->value(), 0);
    }

    void savedLoginFillsTheFields_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("saveEnabled");
        QTest::newRow("none") << u""_s << u""_s << true;
        QTest::newRow("user only") << u"maria"_s << u""_s << true;
        QTest::newRow("both") << u"maria"_s << u"pw1234"_s << false;
    }
    void savedLoginFillsTheFields()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, saveEnabled);
        App().Tienda_username = user;
        App().Tienda_password = password;
        Tienda *t = openWindow();
        QCOMPARE(t->User_name_txt->text(), user);
        QCOMPARE(t->Password_txt->text(), password);
        QCOMPARE(t->abm_tienda_btn->isEnabled(), saveEnabled);
        QVERIFY(t->Login_tienda_btn->isEnabled());
        QVERIFY(server.lastRequest(u"/orbel/tienda_consulta.php"_s).isEmpty()); // nothing sent by opening
    }

    // The saved password comes from the keyring as the window opens, not before.
    void savedPasswordReadFromTheKeyringOnOpening()
    {
        w.exec(u"UPDATE configuracion SET tienda_username = ?"_s, {u"maria"_s});
        w.fake->keyring[QLatin1String(designer_login::keyringKey)] = u"pw1234"_s;
        App().Configuracion_recordset = App().Db->select(u"select * from configuracion"_s);
        App().Configuracion_recordset.first();
        designer_login::load();
        const int before = w.fake->keyringReads;
        QCOMPARE(App().Tienda_password, QString());
        Tienda *t = openWindow();
        QCOMPARE(w.fake->keyringReads, before + 1);
        QCOMPARE(t->User_name_txt->text(), u"maria"_s);
        QCOMPARE(t->Password_txt->text(), u"pw1234"_s);
        QVERIFY(!t->abm_tienda_btn->isEnabled());
    }

    // Each check refuses in its order with its text, and sends nothing.
    void accountChecksInOrder()
    {
        Tienda *t = openWindow();
        t->Panel_orbel->tabs()->setCurrentIndex(1);
        click(t->abm_tienda_btn);
        QCOMPARE(dialogText(), u"You must accept terms to upload your works to the server"_s);
        QCOMPARE(t->Panel_orbel->value(), 3);
        dismissDialog();
        click(t->Acepto_chk);
        t->Panel_orbel->tabs()->setCurrentIndex(1);

        // An empty text drag and a garment of ours bring no artwork.
        auto text = drag_test::foreignText(u"hello"_s);
        drag_test::dropOn(t->Cargadora, text.get());
        auto garment = drag_test::own(GarmentDrag::Flag::Ropa, 1, 0);
        drag_test::dropOn(t->Cargadora, garment.get());
        QVERIFY(!t->Cargadora->Marcado);
        click(t->abm_tienda_btn);
        QCOMPARE(dialogText(), u"Artwork needed"_s);
        QCOMPARE(t->Panel_orbel->value(), 1);
        dismissDialog();

        const QString file = pictureFile(u"art.png"_s, {960, 1280}, Qt::blue);
        auto dropped = drag_test::foreignFile(file);
        QVERIFY(drag_test::dropOn(t->Cargadora, dropped.get()));
        drag_test::landPictures();
        QVERIFY(t->Cargadora->Marcado);
        QCOMPARE(t->Cargadora->Imagen->size(), QSize(480, 640));
        // A failed artwork download afterwards shows the placeholder and takes the
        // mark away, so the placeholder is never uploaded as the store's art.
        t->Descarga_marca_http_DownloadComplete(404, QString());
        QVERIFY(!t->Cargadora->Marcado);
        QVERIFY(drag_test::dropOn(t->Cargadora, dropped.get()));
        drag_test::landPictures();
        QVERIFY(t->Cargadora->Marcado);
        type(t->Nombre_negocio_txt, u"   "_s);
        click(t->abm_tienda_btn);
        QCOMPARE(dialogText(), u"Business name needed"_s);
        dismissDialog();

        type(t->Nombre_negocio_txt, u"Shop"_s);
        type(t->User_name_txt, u" abc "_s);
        type(t->Password_txt, u"abcd"_s);
        click(t->abm_tienda_btn);
        QCOMPARE(dialogText(), u"Please, use long username and password"_s);
        dismissDialog();
        QVERIFY(t->Rueda->isHidden());
        QVERIFY(server.lastRequest(u"/orbel/tienda_abm_libre.php"_s).isEmpty());
    }

    // Create, log in again from a fresh window, modify; the artwork goes up and comes back.
    void createLogInModify()
    {
        const QString user = newUser();
        Tienda *t = openWindow();
        createAccount(t, user, u"s3cret"_s);
        QCOMPARE(server.lastField(u"/orbel/tienda_abm_libre.php"_s, u"servicio"_s), u"alta"_s);
        QCOMPARE(server.lastField(u"/orbel/tienda_abm_libre.php"_s, u"texto_un"_s), user); // trimmed
        QCOMPARE(t->abm_tienda_btn->text(), u"Modify Account"_s);
        QVERIFY(t->abm_tienda_btn->isEnabled());
        QVERIFY(!t->Login_tienda_btn->isEnabled() && !t->User_name_txt->isEnabled() && !t->Password_txt->isEnabled());
        QVERIFY(t->login_coleccion_btn->isEnabled() && t->Guardar_coleccion_btn->isEnabled());
        // The saved login: the trimmed name in the row, the password in the keyring only.
        QCOMPARE(App().Tienda_username, user);
        QCOMPARE(App().Tienda_password, u"s3cret"_s);
        QCOMPARE(w.onFile(u"SELECT tienda_username FROM configuracion"_s), QStringList{user});
        QCOMPARE(w.onFile(u"SELECT COALESCE(tienda_password, '') FROM configuracion"_s), QStringList{QString()});
        QCOMPARE(w.fake->keyring[u"tienda_password"_s], u"s3cret"_s);
        // The artwork was uploaded, fitted into 640 by 640.
        const QJsonObject upload = server.lastRequest(u"/orbel/subir.php"_s);
        QVERIFY(!upload.isEmpty());
        t->close();

        // A fresh window: the saved login, Log In, everything back.
        t = openWindow();
        QCOMPARE(t->User_name_txt->text(), user);
        QVERIFY(!t->abm_tienda_btn->isEnabled());
        QVERIFY(!t->Cargadora->Marcado);
        logIn(t);
        QVERIFY(t->Logueado);
        QCOMPARE(t->Nombre_negocio_txt->text(), u"Atelier "_s + user);
        QCOMPARE(t->Ciudad_txt->text(), u"Lisbon"_s);
        QVERIFY(t->Cargadora->Marcado);
        QCOMPARE(t->Cargadora->Imagen->size(), QSize(640, 480));
        QVERIFY(near(centreColour(*t->Cargadora->Imagen), QColor(20, 120, 40)));
        QVERIFY(t->abm_tienda_btn->isEnabled());
        QVERIFY(t->login_coleccion_btn->isEnabled()); // no collection yet: the page is released

        // Modify.
        type(t->Ciudad_txt, u"Porto"_s);
        click(t->abm_tienda_btn);
        QCOMPARE(dialogText(), u"You must accept terms to upload your works to the server"_s);
        dismissDialog();
        click(t->Acepto_chk);
        click(t->abm_tienda_btn);
        VST_TRY_VERIFY(t->Rueda->isHidden());
        QCOMPARE(server.lastField(u"/orbel/tienda_abm_libre.php"_s, u"servicio"_s), u"modificacion"_s);
        t->close();
        t = openWindow();
        logIn(t);
        QCOMPARE(t->Ciudad_txt->text(), u"Porto"_s);
    }

    void wrongPasswordAndTakenName()
    {
        const QString user = newUser();
        Tienda *t = openWindow();
        createAccount(t, user, u"right1"_s);
        t->close();

        t = openWindow();
        type(t->Password_txt, u"wrong1"_s);
        click(t->Login_tienda_btn);
        VST_TRY_COMPARE(dialogText(), u"Invalid username or password"_s);
        QVERIFY(t->Rueda->isHidden());
        QVERIFY(!t->Logueado);
        QCOMPARE(t->abm_tienda_btn->text(), u"Create Account"_s);
        QVERIFY(t->Login_tienda_btn->isEnabled() && t->User_name_txt->isEnabled());
        dismissDialog();
        t->close();

        App().Tienda_username.clear();
        App().Tienda_password.clear();
        t = openWindow();
        fillNewAccount(t, user, u"other1"_s);
        click(t->abm_tienda_btn);
        VST_TRY_COMPARE(dialogText(), u"This account name is not available"_s);
        QVERIFY(t->Rueda->isHidden());
        QVERIFY(t->Login_tienda_btn->isEnabled());
        QVERIFY(!t->abm_tienda_btn->isEnabled());
        QVERIFY(!t->Logueado);
    }

    // Nine pieces: eight pictures dropped from outside and a garment dragged from
    // the main window's grid; saved, uploaded, and brought back into a fresh window.
    void collectionOfNine()
    {
        const qint64 garment = w.addGarment(kWoman, kShown, u"Coat"_s, true, true, true, 3);
        QImage large(500, 640, QImage::Format_RGB32);
        large.fill(QColor(200, 30, 30));
        QVERIFY(large.save(App().garmentPicturePath(u"grandes"_s, garment), "JPEG"));
        Principal *main = w.open();
        QVERIFY(main);

        const QString user = newUser();
        Tienda *t = openWindow();
        createAccount(t, user, u"pieces9"_s);
        t->Panel_orbel->tabs()->setCurrentIndex(2);
        click(t->Guardar_coleccion_btn);
        QCOMPARE(dialogText(), u"Incomplete collection"_s);
        dismissDialog();

        // Cell 4: the garment from the grid, by the key its drag carries.
        Ropa_cv *g = main->closet()->ropa(0);
        QVERIFY(g);
        QCOMPARE(g->Ropa_id, qint32(garment));
        QCOMPARE(drag_test::pressAndDrop(g, t->Pieza_cv[4]), 1);
        QVERIFY(t->Pieza_cv[4]->Marcado);
        QCOMPARE(t->Pieza_cv[4]->Imagen->size(), QSize(500, 640));
        for (int k = 1; k <= 9; ++k) {
            if (k == 4)
                continue;
            std::unique_ptr<QMimeData> mime;
            if (k % 2)
                mime = drag_test::foreignFile(pictureFile(u"item%1.png"_s.arg(k), {2000, 1000}, itemColour(k)));
            else
                mime = drag_test::foreignPicture([k] {
                    QImage img(100, 80, QImage::Format_RGB32);
                    img.fill(itemColour(k));
                    return img;
                }());
            QVERIFY(drag_test::dropOn(t->Pieza_cv[k], mime.get()));
            drag_test::landPictures();
            QCOMPARE(t->Pieza_cv[k]->Imagen->size(), k % 2 ? QSize(640, 320) : QSize(100, 80));
            type(t->Item_nombre[k], u"piece %1"_s.arg(k));
        }
        type(t->Nombre_coleccion_txt, u"Spring"_s);
        t->Sexo_cb->setCurrentIndex(1);
        t->Sexo_cb->setCurrentIndex(0); // for women, as the current wardrobe
        click(t->Guardar_coleccion_btn);
        QVERIFY(!t->Guardar_coleccion_btn->isEnabled() && !t->login_coleccion_btn->isEnabled());
        VST_TRY_VERIFY(t->Rueda_colecciones->isHidden());
        QCOMPARE(t->Conteo, 9);
        QCOMPARE(note(), u"Done"_s);
        QVERIFY(t->Guardar_coleccion_btn->isEnabled() && t->login_coleccion_btn->isEnabled());
        QCOMPARE(server.lastField(u"/orbel/tienda_colecciones_abm.php"_s, u"texto_sx"_s), u"M"_s);
        QVERIFY(server.lastRequest(u"/orbel/tienda_colecciones_abm.php"_s)[u"query"_s].toString().isEmpty());
        for (int k = 1; k <= 9; ++k)
            QVERIFY(!t->Barra_item[k]->isVisible());
        t->close();

        // A fresh window brings it all back.
        t = openWindow();
        logIn(t);
        QCOMPARE(t->Nombre_coleccion_txt->text(), u"Spring"_s);
        QCOMPARE(t->Sexo_cb->currentText(), u"Women"_s);
        QVERIFY(t->Guardar_coleccion_btn->isEnabled() && t->login_coleccion_btn->isEnabled());
        for (int k = 1; k <= 9; ++k) {
            QVERIFY(t->Pieza_cv[k]->Marcado);
            QCOMPARE(t->Item_nombre[k]->text(), k == 4 ? QString() : u"piece %1"_s.arg(k));
            QVERIFY2(near(centreColour(*t->Pieza_cv[k]->Imagen), k == 4 ? QColor(200, 30, 30) : itemColour(k)),
                     qPrintable(QString::number(k)));
        }

        // The Orbel button shows the showroom, which now shows this store for women.
        t->Panel_orbel->tabs()->setCurrentIndex(0);
        click(t->Ejemplo_btn);
        Orbel *showroom = vst::find<Orbel>();
        QVERIFY(showroom);
        QVERIFY(showroom->isVisible());
        VST_TRY_COMPARE(showroom->Tienda_txt->text(), u"Atelier "_s + user);
        QCOMPARE(server.lastField(u"/orbel/muestra_soft.php"_s, u"texto_sx"_s), u"M"_s);
        QCOMPARE(showroom->Coleccion_txt->text(), u"Spring"_s);

        // Minimised, the showroom comes back on the next press.
        showroom->showMinimized();
        click(t->Ejemplo_btn);
        QVERIFY(!showroom->isMinimized());
        QVERIFY(showroom->isVisible());
        VST_TRY_COMPARE(showroom->Coleccion_txt->text(), u"Spring"_s);
    }

    // One of nine uploads fails: counted, told once, and the page is released.
    void oneFailedUpload()
    {
        const QString user = newUser();
        Tienda *t = openWindow();
        createAccount(t, user, u"pieces9"_s);
        for (int k = 1; k <= 9; ++k) {
            auto mime = drag_test::foreignPicture([k] {
                QImage img(50, 50, QImage::Format_RGB32);
                img.fill(itemColour(k));
                return img;
            }());
            QVERIFY(drag_test::dropOn(t->Pieza_cv[k], mime.get()));
        }
        drag_test::landPictures();
        // Item 5's picture cannot be written: a folder stands at its name.
        // The store key: the artwork's name that was uploaded.
        const QJsonArray parts = server.lastRequest(u"/orbel/subir.php"_s)[u"parts"_s].toArray();
        QString artwork;
        for (const auto &p : parts)
            if (p.toObject()[u"name"_s].toString() == u"archivo"_s)
                artwork = p.toObject()[u"filename"_s].toString();
        QVERIFY2(artwork.startsWith(u"marca_"_s), qPrintable(artwork));
        const QString key8 = artwork.mid(6, 8);
        const QString blocker = vst::paths::runTemp() + u"/"_s + tienda::itemFileName(key8, 5);
        QFile::remove(blocker);
        QVERIFY(QDir().mkpath(blocker));
        t->Panel_orbel->tabs()->setCurrentIndex(2);
        forgetNotes(); // the account's "Done"
        click(t->Guardar_coleccion_btn);
        VST_TRY_VERIFY(t->Rueda_colecciones->isHidden());
        QDir(blocker).removeRecursively();
        QCOMPARE(t->Conteo, 9);
        QCOMPARE(dialogText(), u"1 of the 9 pictures could not be uploaded"_s);
        QCOMPARE(note(), QString());
        QVERIFY(t->Guardar_coleccion_btn->isEnabled() && t->login_coleccion_btn->isEnabled());
    }

    // The saved login is what the confirmed save sent, trimmed, whatever the
    // fields hold when the reply arrives.
    void savedLoginIsWhatWasSent()
    {
        const QString user = newUser();
        Tienda *t = openWindow();
        fillNewAccount(t, user, u" sent12 "_s);
        click(t->abm_tienda_btn);
        // The reply cannot be handled before this test returns to the event loop.
        type(t->User_name_txt, u"changed"_s);
        type(t->Password_txt, u"changed2"_s);
        VST_TRY_VERIFY(t->Logueado);
        QCOMPARE(App().Tienda_username, user);
        QCOMPARE(App().Tienda_password, u"sent12"_s);
        QCOMPARE(w.fake->keyring[u"tienda_password"_s], u"sent12"_s);
        QCOMPARE(t->User_name_txt->text(), user); // the account that was opened
        QVERIFY(!t->User_name_txt->isEnabled());
    }

    // Server failures end the wait: a failed login hides the wheel and says so;
    // uploads answered with an error are told once, never "Done".
    void serverErrorsReleaseThePage()
    {
        const QString user = newUser();
        Tienda *t = openWindow();
        createAccount(t, user, u"pieces9"_s);
        QVERIFY(dropNinePieces(t));
        forgetNotes();
        QVERIFY(server.setFault(u"/orbel/subir.php"_s, u"status"_s, 0, 500));
        click(t->Guardar_coleccion_btn);
        VST_TRY_VERIFY(t->Rueda_colecciones->isHidden());
        QCOMPARE(dialogText(), u"9 of the 9 pictures could not be uploaded"_s);
        QCOMPARE(note(), QString());
        QVERIFY(t->Guardar_coleccion_btn->isEnabled() && t->login_coleccion_btn->isEnabled());
        dismissDialog();
        t->close();

        QVERIFY(server.setFault(u"/orbel/tienda_consulta.php"_s, u"status"_s, 0, 500));
        t = openWindow();
        click(t->Login_tienda_btn);
        QVERIFY(!t->Rueda->isHidden());
        VST_TRY_VERIFY(t->Rueda->isHidden());
        QCOMPARE(dialogText(), u"The account could not be read."_s);
        QVERIFY(!t->Logueado);
        QVERIFY(t->Login_tienda_btn->isEnabled());
    }

    // While one picture of the batch is still on its way, both collection
    // buttons stay disabled; its cell keeps what it showed.
    void buttonsWaitForTheWholeBatch()
    {
        const QString user = newUser();
        Tienda *t = openWindow();
        createAccount(t, user, u"pieces9"_s);
        QVERIFY(dropNinePieces(t));
        click(t->Guardar_coleccion_btn);
        VST_TRY_VERIFY(t->Rueda_colecciones->isHidden());
        t->close();

        // Item 3's picture is held by the server (the store key from the name of
        // the last item uploaded).
        t = openWindow();
        const QJsonArray parts = server.lastRequest(u"/orbel/subir.php"_s)[u"parts"_s].toArray();
        QString uploaded;
        for (const auto &p : parts)
            if (p.toObject()[u"name"_s].toString() == u"archivo"_s)
                uploaded = p.toObject()[u"filename"_s].toString();
        const QString held = u"/orbel/archivos/tienda_"_s + uploaded.mid(7, 8) + u"_item_00000003.jpg"_s;
        QVERIFY(server.setFault(held, u"never"_s));
        click(t->Login_tienda_btn);
        VST_TRY_COMPARE(t->Conteo, 8);
        VST_TRY_COMPARE(server.heldRequests(held), 1);
        QVERIFY(!t->Guardar_coleccion_btn->isEnabled() && !t->login_coleccion_btn->isEnabled());
        QVERIFY(!t->Rueda_colecciones->isHidden());
        QVERIFY(!t->Pieza_cv[3]->Marcado);
        QVERIFY(t->Pieza_cv[2]->Marcado);
        server.resetControls();
        t->close(); // the held transfer ends with the window
    }

    // A key that is not one to eight digits: refused, nothing fetched or written.
    void keyNotAllDigits()
    {
        ReplyServer fake;
        QVERIFY(fake.listening());
        qputenv("VESTORIA_MAKER_URL", fake.base(u"/"_s).toEncoded());
        QByteArray rest;
        for (const char *e : {"nombre", "direccion1", "direccion2", "ciudad", "estado", "postal", "pais", "telefono",
                              "fax", "webpage", "email", "mensaje", "activa"})
            rest += QByteArray("<") + e + "/>";
        fake.answer("/orbel/tienda_consulta.php", {200, "<t><tienda_pk>12/../3</tienda_pk>" + rest + "</t>"});
        Tienda *t = openWindow();
        type(t->User_name_txt, u"maria"_s);
        type(t->Password_txt, u"pw1234"_s);
        click(t->Login_tienda_btn);
        VST_TRY_COMPARE(dialogText(), u"Invalid username or password"_s);
        QVERIFY(!t->Logueado);
        QVERIFY(t->Rueda->isHidden());
        QVERIFY(fake.targetsOf("/orbel/tienda_colecciones_consulta.php").isEmpty());
        QCOMPARE(fake.targets.size(), 1);
    }

    // The server's message is shown as plain text.
    void serverTextsArePlain()
    {
        ReplyServer fake;
        qputenv("VESTORIA_MAKER_URL", fake.base(u"/"_s).toEncoded());
        QByteArray rest;
        for (const char *e : {"direccion1", "direccion2", "ciudad", "estado", "postal", "pais", "telefono", "fax",
                              "webpage", "email"})
            rest += QByteArray("<") + e + "/>";
        fake.answer("/orbel/tienda_consulta.php",
                    {200, "<t><tienda_pk>7</tienda_pk><nombre>&lt;b&gt;Shop</nombre>" + rest
                              + "<mensaje>&lt;img src=x&gt;</mensaje><activa>0</activa></t>"});
        fake.answer("/orbel/tienda_colecciones_consulta.php", {200, "<c><confirmacion>sin</confirmacion></c>"});
        Tienda *t = openWindow();
        click(t->Login_tienda_btn);
        VST_TRY_VERIFY(t->Logueado);
        QCOMPARE(t->Mensaje_txt->text(), u"<img src=x>"_s);
        QCOMPARE(t->Mensaje_txt->textFormat(), Qt::PlainText);
        QCOMPARE(t->Nombre_negocio_txt->text(), u"<b>Shop"_s);
        QVERIFY(!t->Activo_chk->isChecked());
        VST_TRY_VERIFY(t->Rueda->isHidden()); // the artwork is missing
        QVERIFY(!t->Cargadora->Marcado);
    }

    // Failures the server's reply does not name, a server that cannot be reached
    // and one that drops the connection are said in the message dialog, in our own
    // words, and the window is released; a refused creation is not called a
    // refused modification.
    void failuresAreSaid_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("reply"); // empty: the connection fails (how)
        QTest::addColumn<QByteArray>("how");   // "drop": the server drops it; "closed": nothing listens
        QTest::addColumn<QString>("said");
        QTest::newRow("creation refused")
            << QByteArray("/orbel/tienda_abm_libre.php")
            << QByteArray("<r><confirmacion>no modifico</confirmacion><db_tienda_pk>0</db_tienda_pk></r>")
            << QByteArray() << u"The account was not saved."_s;
        QTest::newRow("creation, key not digits")
            << QByteArray("/orbel/tienda_abm_libre.php")
            << QByteArray("<r><confirmacion>alta</confirmacion><db_tienda_pk>4x</db_tienda_pk></r>") << QByteArray()
            << u"The account was not saved."_s;
        QTest::newRow("creation, reply not XML") << QByteArray("/orbel/tienda_abm_libre.php")
                                                 << QByteArray("<html>Server error") << QByteArray()
                                                 << u"The account was not saved."_s;
        QTest::newRow("login, reply not XML") << QByteArray("/orbel/tienda_consulta.php")
                                              << QByteArray("<html>Server error") << QByteArray()
                                              << u"The account could not be read."_s;
        QTest::newRow("collection, key not digits")
            << QByteArray("/orbel/tienda_colecciones_consulta.php") << collectionReply("1x") << QByteArray()
            << u"The collection could not be read."_s;
        QTest::newRow("collection, reply not XML") << QByteArray("/orbel/tienda_colecciones_consulta.php")
                                                   << QByteArray("oops") << QByteArray()
                                                   << u"The collection could not be read."_s;
        QTest::newRow("collection save refused")
            << QByteArray("/orbel/tienda_colecciones_abm.php")
            << QByteArray("<c><confirmacion>coleccion no modificada</confirmacion><db_tienda_pk>7</db_tienda_pk></c>")
            << QByteArray() << u"The collection was not saved."_s;
        QTest::newRow("collection save, key not digits")
            << QByteArray("/orbel/tienda_colecciones_abm.php")
            << QByteArray("<c><confirmacion>alta coleccion</confirmacion><db_tienda_pk>7;</db_tienda_pk></c>")
            << QByteArray() << u"The collection was not saved."_s;
        const struct {
            const char *name, *path, *said;
        } exchanges[] = {
            {"login", "/orbel/tienda_consulta.php", "The account could not be read."},
            {"creation", "/orbel/tienda_abm_libre.php", "The account was not saved."},
            {"collection", "/orbel/tienda_colecciones_consulta.php", "The collection could not be read."},
            {"collection save", "/orbel/tienda_colecciones_abm.php", "The collection was not saved."},
        };
        for (const auto &e : exchanges)
            for (const char *how : {"closed", "drop"})
                QTest::addRow("%s, %s", e.name, how[0] == 'c' ? "closed port" : "connection dropped")
                    << QByteArray(e.path) << QByteArray() << QByteArray(how)
                    << QString::fromLatin1(e.said) + u"\nThe server could not be reached."_s;
    }
    void failuresAreSaid()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, how);
        QFETCH(QString, said);
        ReplyServer fake;
        QVERIFY(fake.listening());
        qputenv("VESTORIA_MAKER_URL", fake.base(u"/"_s).toEncoded());
        fake.answer("/orbel/tienda_consulta.php", {200, accountReply()});
        fake.answer("/orbel/tienda_colecciones_consulta.php", {200, "<c><confirmacion>sin</confirmacion></c>"});
        if (how.isEmpty())
            fake.answer(path, {200, reply});
        else if (how == "drop")
            fake.answer(path, ReplyServer::dropped());
        // Nothing listens on the server's port from the step under test on.
        const QByteArray nowhere = closedPortUrl();
        QVERIFY(!nowhere.isEmpty());
        const auto closeTheServer = [&] {
            if (how == "closed")
                qputenv("VESTORIA_MAKER_URL", nowhere);
        };
        Tienda *t = openWindow();

        if (path.endsWith("tienda_abm_libre.php")) {
            fillNewAccount(t, newUser(), u"pw1234"_s);
            closeTheServer();
            click(t->abm_tienda_btn);
            VST_TRY_COMPARE(dialogText(), said);
            QVERIFY(!t->Logueado);
            QVERIFY(t->Rueda->isHidden());
            QVERIFY(t->Login_tienda_btn->isEnabled());
            return;
        }
        type(t->User_name_txt, u"maria"_s);
        type(t->Password_txt, u"pw1234"_s);
        if (path.endsWith("tienda_consulta.php")) {
            closeTheServer();
            click(t->Login_tienda_btn);
            VST_TRY_COMPARE(dialogText(), said);
            QVERIFY(!t->Logueado);
            QVERIFY(t->Rueda->isHidden());
            QVERIFY(t->Login_tienda_btn->isEnabled());
            return;
        }
        click(t->Login_tienda_btn);
        VST_TRY_VERIFY(t->Logueado && t->Rueda_colecciones->isHidden());
        if (path.endsWith("tienda_colecciones_consulta.php")) {
            if (how == "closed") {
                // The collection that followed the login came; the button asks again.
                QCOMPARE(dialogText(), QString());
                closeTheServer();
                click(t->login_coleccion_btn);
                VST_TRY_VERIFY(!dialogText().isEmpty());
            }
            QCOMPARE(dialogText(), said);
            for (const QByteArray &target : fake.targets)
                QVERIFY2(!target.contains("_item_"), target.constData()); // no item picture asked for
        } else {
            // An account without a collection said nothing.
            QCOMPARE(dialogText(), QString());
            t->Panel_orbel->tabs()->setCurrentIndex(3);
            click(t->Acepto_chk);
            t->Panel_orbel->tabs()->setCurrentIndex(2);
            QVERIFY(dropNinePieces(t));
            forgetNotes();
            closeTheServer();
            click(t->Guardar_coleccion_btn);
            VST_TRY_COMPARE(dialogText(), said);
            QVERIFY(fake.targetsOf("/orbel/subir.php").isEmpty());
        }
        QVERIFY(t->Rueda_colecciones->isHidden());
        QVERIFY(t->Guardar_coleccion_btn->isEnabled() && t->login_coleccion_btn->isEnabled());
    }
};

VESTORIA_TEST(TestTienda)
#include "tst_tienda.moc"
