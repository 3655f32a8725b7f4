/*
 * Builds the wardrobe database as earlier releases left it at version 1.0, 1.2 or 1.3, then runs
 * the start-up version check Verifica_db on it and examines the result. Each test function or data
 * row gets a fresh FakeSeams, a fresh Vestoria and a fresh data folder. In every slot the order is
 * the same: makeDatabase writes and commits the old file, open connects App().Db and selects the
 * settings row as start-up does, and Verifica_db runs. Results are read in three places: the
 * messages and quits FakeSeams recorded, the state held by App(), and the file itself read through
 * a connection of its own. Some cases compare against the template, some check that a refused or
 * failed check leaves the file untouched, and some check the result of a step that fails partway.
 */
#include "FakeSeams.h"
#include "Fixtures.h"
#include "TestMain.h"

#include "core/Vestoria.h"
#include "core/SchemaUpgrade.h"
#include "platform/Db.h"
#include "platform/SqlScript.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <memory>

namespace {

// The one message that a refused version or a failed step must produce, checked by refused and
// failedStep.
const QString kRefusal = QStringLiteral("The database version for Vestoria is not compatible");

// A wardrobe database as the first release left it: the six template tables
// without the later columns, the 35 older sections (39 among them), garments on
// both sides and in section 39, two combinations, and free pages to compact.
const QString kVersion10 = QStringLiteral(R"sql(
CREATE TABLE configuracion (db_version varchar, sexo varchar, autoactualiza boolean, autoupdate_fecha varchar);
CREATE TABLE placard (placard_pk integer PRIMARY KEY, nombre varchar, hombre boolean, mujer boolean, amazon_mujer varchar, orden integer, notas varchar);
CREATE TABLE ropa (ropa_pk integer PRIMARY KEY AUTOINCREMENT, placard_fk integer, nombre varchar, notas varchar, verano boolean, media boolean, invierno boolean);
CREATE TABLE combinaciones_enc (combinacion_pk integer PRIMARY KEY AUTOINCREMENT, nombre varchar, notas varchar, modificado varchar);
CREATE TABLE combinaciones_det (combinaciones_enc_fk integer, ropa_fk integer, arriba integer, izquierda integer);
CREATE TABLE eventos (evento_pk integer PRIMARY KEY AUTOINCREMENT, nombre varchar, notas varchar, fecha varchar, combinacion_fk integer);

INSERT INTO configuracion VALUES ('1.0', 'H', 1, '2009-05-01 00:00:00');

INSERT INTO placard VALUES (26, 'Hats', 1, 0, 'men hats', 100200, '');
INSERT INTO placard VALUES (4, 'T-Shirts', 1, 0, 'men t-shirts', 100500, '');
INSERT INTO placard VALUES (1, 'Shirts', 1, 0, 'men shirts', 101000, '');
INSERT INTO placard VALUES (29, 'Ties', 1, 0, 'men ties', 101200, '');
INSERT INTO placard VALUES (3, 'Pullovers', 1, 0, 'men sweaters', 101500, '');
INSERT INTO placard VALUES (2, 'Trousers', 1, 0, 'men trousers', 102000, '');
INSERT INTO placard VALUES (34, 'Shorts', 1, 0, 'men shorts', 102200, '');
INSERT INTO placard VALUES (6, 'Suits', 1, 0, 'men suits', 102500, '');
INSERT INTO placard VALUES (5, 'Jackets', 1, 0, 'men jackets', 103000, '');
INSERT INTO placard VALUES (27, 'Coats', 1, 0, 'men coats', 103500, '');
INSERT INTO placard VALUES (7, 'Shoes', 1, 0, 'men shoes', 104000, '');
INSERT INTO placard VALUES (32, 'Boots', 1, 0, 'men boots', 104200, '');
INSERT INTO placard VALUES (33, 'Sneakers', 1, 0, 'men sneakers', 104400, '');
INSERT INTO placard VALUES (30, 'Belts', 1, 0, 'men belts', 104800, '');
INSERT INTO placard VALUES (28, 'Extras', 1, 0, 'men accessories', 105000, '');
INSERT INTO placard VALUES (37, 'Swimwear', 1, 0, 'men swimwear', 105500, '');
INSERT INTO placard VALUES (38, 'Sportswear', 1, 0, 'men sportswear', 105700, '');
INSERT INTO placard VALUES (39, 'Tunics', 0, 1, 'women tunics', 105150, '');
INSERT INTO placard VALUES (40, 'Blouses', 0, 1, 'women blouses', 105200, '');
INSERT INTO placard VALUES (42, 'T-Shirts', 0, 1, 'women t-shirts', 105400, '');
INSERT INTO placard VALUES (41, 'Pullovers', 0, 1, 'women sweaters', 105600, '');
INSERT INTO placard VALUES (44, 'Trousers', 0, 1, 'women trousers', 106200, '');
INSERT INTO placard VALUES (45, 'Jeans', 0, 1, 'women jeans', 106300, '');
INSERT INTO placard VALUES (43, 'Skirts', 0, 1, 'women skirts', 106500, '');
INSERT INTO placard VALUES (46, 'Dresses', 0, 1, 'women dresses', 107500, '');
INSERT INTO placard VALUES (48, 'Jackets', 0, 1, 'women jackets', 108000, '');
INSERT INTO placard VALUES (49, 'Coats', 0, 1, 'women coats', 108200, '');
INSERT INTO placard VALUES (51, 'Heels', 0, 1, 'women heels', 109200, '');
INSERT INTO placard VALUES (54, 'Sandals', 0, 1, 'women sandals', 109350, '');
INSERT INTO placard VALUES (50, 'Handbags', 0, 1, 'women handbags', 110700, '');
INSERT INTO placard VALUES (56, 'Scarves', 0, 1, 'women scarves', 110750, '');
INSERT INTO placard VALUES (47, 'Extras', 0, 1, 'women accessories', 110800, '');
INSERT INTO placard VALUES (55, 'Belts', 0, 1, 'women belts', 110900, '');
INSERT INTO placard VALUES (57, 'Swimwear', 0, 1, 'women swimwear', 111000, '');
INSERT INTO placard VALUES (58, 'Sportswear', 0, 1, 'women sportswear', 111100, '');

INSERT INTO ropa (ropa_pk, placard_fk, nombre, notas, verano, media, invierno) VALUES (1, 1, 'Oxford shirt', '', 1, 1, 0);
INSERT INTO ropa (ropa_pk, placard_fk, nombre, notas, verano, media, invierno) VALUES (2, 38, 'Tracksuit', '', 0, 1, 1);
INSERT INTO ropa (ropa_pk, placard_fk, nombre, notas, verano, media, invierno) VALUES (3, 40, 'Silk blouse', '', 1, 0, 0);
INSERT INTO ropa (ropa_pk, placard_fk, nombre, notas, verano, media, invierno) VALUES (4, 58, 'Leggings', '', 1, 1, 1);
INSERT INTO ropa (ropa_pk, placard_fk, nombre, notas, verano, media, invierno) VALUES (5, 39, 'Long tunic', '', 1, 0, 0);

INSERT INTO combinaciones_enc (nombre, notas, modificado) VALUES ('Office', '', '2009-04-01 08:00:00');
INSERT INTO combinaciones_enc (nombre, notas, modificado) VALUES ('Beach', '', '2009-04-02 08:00:00');
INSERT INTO combinaciones_det VALUES (1, 1, 10, 20);

CREATE TABLE scratch (x);
INSERT INTO scratch SELECT randomblob(4000) FROM placard;
DROP TABLE scratch;
)sql");

// What the release of version 1.2 had added.
const QString kTo12 = QStringLiteral(R"sql(
ALTER TABLE configuracion ADD clima_pais varchar;
ALTER TABLE configuracion ADD clima_ciudad varchar;
ALTER TABLE configuracion ADD clima_grados varchar;
ALTER TABLE configuracion ADD clima_longitud double;
ALTER TABLE configuracion ADD clima_latitud double;
ALTER TABLE configuracion ADD mensajes boolean;
ALTER TABLE configuracion ADD guardarropa_fk integer;
ALTER TABLE configuracion ADD notas varchar;
UPDATE configuracion SET db_version='1.2',guardarropa_fk='1',mensajes='1';
ALTER TABLE placard ADD amazon_nodo varchar;
ALTER TABLE combinaciones_enc ADD guardarropa_fk integer;
UPDATE combinaciones_enc SET guardarropa_fk='1';
CREATE TABLE guardarropas (guardarropa_pk integer PRIMARY KEY AUTOINCREMENT, nombre varchar, sexo varchar, imagen varchar);
ALTER TABLE ropa ADD guardarropa_fk integer;
INSERT INTO guardarropas (nombre,sexo,imagen) VALUES ('Men - First Wardrobe','H','responsabilidad'), ('Men - Second Wardrobe','H','responsabilidad'), ('Men - Third Wardrobe','H','responsabilidad'), ('Women - First Wardrobe','M','voluptuosidad'), ('Women - Second Wardrobe','M','voluptuosidad'), ('Women - Third Wardrobe','M','voluptuosidad');
UPDATE ropa SET guardarropa_fk='1' WHERE placard_fk<'39';
UPDATE ropa SET guardarropa_fk='4' WHERE placard_fk>'38';
)sql");

// What the release of version 1.3 had added: colours already set (7, 8, 9).
const QString kTo13 = QStringLiteral(R"sql(
UPDATE configuracion SET db_version='1.3';
ALTER TABLE ropa ADD rojo integer;
ALTER TABLE ropa ADD verde integer;
ALTER TABLE ropa ADD azul integer;
UPDATE ropa SET rojo=7, verde=8, azul=9;
ALTER TABLE guardarropas ADD nick_name varchar;
ALTER TABLE guardarropas ADD nick_password varchar;
UPDATE guardarropas SET nick_name='vozorozad',nick_password='vozorozad';
)sql");

// One extra fixture statement with its binds; binds default to empty, so a bare string can be
// braced into a Statement.
struct Statement {
    QString sql;
    vst::Binds binds = {};
};

// Wraps plain SQL strings as Statements with no binds, for the data rows that hold only a
// QStringList.
std::vector<Statement> statements(const QStringList &list)
{
    std::vector<Statement> out;
    for (const QString &s : list)
        out.push_back({s});
    return out;
}

// Returns the first column of each row as text, in query order. QStringList::value(0) gives an
// empty string when the result has no fields.
QStringList column(vst::Db &db, const QString &sql, const vst::Binds &binds = {})
{
    QStringList out;
    for (vst::RecordSet rs = db.select(sql, binds); !rs.eof(); rs.next())
        out << rs.text(rs.fieldNames().value(0));
    return out;
}

// Returns the first row's first column, or an empty string when the query matches no rows.
QString scalar(vst::Db &db, const QString &sql) { return column(db, sql).value(0); }

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

    std::unique_ptr<vst::test::FakeSeams> m_seams;
    // Created again in init for each test function and each data row, so nothing the check leaves
    // in memory carries over to the next case.
    std::unique_ptr<Vestoria> m_app;
    QString m_path; // the database under test

    // The thumbnail folder under the data folder; init creates it and writeThumbnail saves into
    // it.
    QString miniFolder() const { return App().Directorio + QStringLiteral("/Cloth_database/mini/"); }

    // Writes the database an earlier release left at version "1.0", "1.2" or
    // "1.3", then runs `extra` on it.
    bool makeDatabase(const QString &version, const std::vector<Statement> &extra = {})
    {
        // The script builds up in layers. "1.0" runs kVersion10 only, "1.3" adds kTo12 and then
        // kTo13, and any other version string gets kVersion10 plus kTo12.
        QString sql = kVersion10;
        if (version != QLatin1String("1.0"))
            sql += kTo12;
        if (version == QLatin1String("1.3"))
            sql += kTo13;
        m_path = App().Directorio + QStringLiteral("/Cloth_database/Vestoria.rsd");
        if (!vst::test::writeFile(m_path, {}))
            return false;
        vst::Db db;
        QString failed;
        // The connect and the script short-circuit, so a failed connect runs nothing, and failed
        // holds whatever the script runner reports.
        bool ok = db.connect(m_path) && vst::runSqlScript(db, sql, &failed);
        // The extras stop at the first failure. failed is set after each execute, and the loop
        // breaks at the top of the next pass, so after a failure it still names the statement that
        // failed.
        for (const Statement &st : extra) {
            if (!ok)
                break;
            ok = db.execute(st.sql, st.binds);
            failed = st.sql;
        }
        // Committed only when every step succeeded, so that the separate connections opened later
        // by open and onFile see the fixture.
        ok = ok && db.commit();
        if (!ok)
            qWarning("fixture failed: %s\n%s", qPrintable(db.errorMessage()), qPrintable(failed));
        return ok;
    }

    // Connects App().Db and selects the settings row, as start-up does before the check.
    bool open(const QString &settings = QStringLiteral("select * from configuracion"))
    {
        // A new connection replaces any earlier one, so each call starts from what is on disk.
        App().Db = std::make_unique<vst::Db>();
        if (!App().Db->connect(m_path))
            return false;
        // The caller's SQL decides which columns the settings record set holds; first() puts it on
        // the row the check reads.
        App().Configuracion_recordset = App().Db->select(settings);
        App().Configuracion_recordset.first();
        return true;
    }

    // Reads the file through a connection of its own: only what was committed.
    QStringList onFile(const QString &sql)
    {
        vst::Db db;
        // When the connection fails, the single entry "no connection" makes any comparison fail
        // with readable text instead of an empty list.
        return db.connect(m_path) ? column(db, sql) : QStringList{QStringLiteral("no connection")};
    }

    QStringList query(const QString &sql) { return column(*App().Db, sql); }

    bool writeThumbnail(qint64 key, const QColor &colour)
    {
        QImage img(100, 100, QImage::Format_RGB32);
        img.fill(colour);
        // The name is ropa_m_ followed by the key zero-padded to eight digits, for example key 4
        // gives ropa_m_00000004. The file has no extension, so the JPEG format is passed
        // explicitly, at quality 95.
        return img.save(miniFolder() + QStringLiteral("ropa_m_%1").arg(key, 8, 10, QLatin1Char('0')), "JPEG", 95);
    }

private slots:
    void init()
    {
        // The seams are made before the app, and cleanup destroys them in the reverse order.
        m_seams = std::make_unique<vst::test::FakeSeams>();
        m_app = std::make_unique<Vestoria>();
        // Directorio is the root of both the database path and the thumbnail folder, so each case
        // works in a new folder.
        App().Directorio = vst::test::newFolder(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(miniFolder()));
    }

    void cleanup()
    {
        m_app.reset();
        m_seams.reset();
    }

    void fromOneZero_data()
    {
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<int>("wardrobe");

        // Only an H, in either case and after trimming, sends the combinations and the settings
        // row to wardrobe 1; empty and any other code send them to 4. App().Sexo keeps the trimmed
        // text with its case, so "h" stays "h".
        QTest::newRow("H") << QStringLiteral("H") << QStringLiteral("H") << 1;
        QTest::newRow("H with blanks") << QStringLiteral(" H ") << QStringLiteral("H") << 1;
        QTest::newRow("h") << QStringLiteral("h") << QStringLiteral("h") << 1;
        QTest::newRow("M") << QStringLiteral("M") << QStringLiteral("M") << 4;
        QTest::newRow("empty") << QString() << QString() << 4;
        QTest::newRow("other") << QStringLiteral("X") << QStringLiteral("X") << 4;
    }

    void fromOneZero()
    {
        QFETCH(QString, sexo);
        QFETCH(QString, trimmed);
        QFETCH(int, wardrobe);
        // The sex code is bound, so the empty row stores an empty string rather than NULL.
        QVERIFY(makeDatabase(QStringLiteral("1.0"), {{QStringLiteral("UPDATE configuracion SET sexo=?"), {sexo}}}));
        QVERIFY(open());

        // A successful check shows no message, requests no quit and leaves no transaction open.
        QVERIFY(Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList());
        QCOMPARE(m_seams->quits.size(), size_t(0));
        QVERIFY(!App().Db->inTransaction());
        // Read through a separate connection, so 1.6 counts only once it has been committed to the
        // file, not just seen on App().Db.
        QCOMPARE(onFile(QStringLiteral("select db_version from configuracion")), QStringList{QStringLiteral("1.6")});

        QCOMPARE(App().Version_base_de_datos, QStringLiteral("1.6"));
        QCOMPARE(App().Sexo, trimmed);
        // A fresh selection of the row, with the last step's columns.
        const vst::RecordSet &c = App().Configuracion_recordset;
        QCOMPARE(c.text(QStringLiteral("db_version")), QStringLiteral("1.6"));
        // tienda_acepta_terminos can only be there if the settings row was selected again after
        // the last step added that column.
        QVERIFY(c.hasField(QStringLiteral("tienda_acepta_terminos")));
        QCOMPARE(c.integer(QStringLiteral("guardarropa_fk")), qint64(wardrobe));
        QCOMPARE(c.integer(QStringLiteral("mensajes")), qint64(1));

        // Every combination is assigned the same wardrobe as the settings row.
        QCOMPARE(onFile(QStringLiteral("SELECT DISTINCT guardarropa_fk FROM combinaciones_enc")),
                 QStringList{QString::number(wardrobe)});
        // Garments by section key, whatever the sex code: sections 1, 38 | 40, 58, 39.
        QCOMPARE(onFile(QStringLiteral("SELECT guardarropa_fk FROM ropa ORDER BY ropa_pk")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("4"),
                              QStringLiteral("4")}));
    }

    // The upgraded file has the template's tables, columns, wardrobes, sections and
    // section rows (the template was made from the same rules), and is compacted.
    void fromOneZeroEndsLikeTheTemplate()
    {
        QVERIFY(makeDatabase(QStringLiteral("1.0")));
        QVERIFY(open());
        // Precondition: the fixture created and dropped a scratch table, leaving free pages. The
        // freelist count of 0 checked at the end shows that the check compacted the file.
        QVERIFY(scalar(*App().Db, QStringLiteral("PRAGMA freelist_count")).toInt() > 0);

        QVERIFY(Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList());

        vst::Db templ;
        QVERIFY(templ.connect(vst::test::copyOfTemplate()));
        const QString tables = QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        QCOMPARE(query(tables), column(templ, tables));
        for (const QString &table : column(templ, tables)) {
            // Column names are lowercased and sorted, so letter case and declaration order do not
            // count as differences.
            const QString columns = QStringLiteral("SELECT lower(name) FROM pragma_table_info(?) ORDER BY lower(name)");
            QCOMPARE(column(*App().Db, columns, {table}), column(templ, columns, {table}));
        }

        // Each row is joined into one string so that whole rows compare at once. Full rows are
        // compared only for sections above 58, the ones the upgrade adds; the older sections are
        // compared by node only.
        const QStringList sameAsTemplate = {
            QStringLiteral("SELECT placard_pk || ' ' || amazon_nodo FROM placard ORDER BY placard_pk"),
            QStringLiteral("SELECT placard_pk || ' ' || nombre || ' ' || hombre || ' ' || mujer || ' ' || amazon_mujer || ' ' || orden FROM placard WHERE placard_pk>58 ORDER BY placard_pk"),
            QStringLiteral("SELECT guardarropa_pk || ' ' || nombre || ' ' || sexo || ' ' || imagen || ' ' || nick_name || ' ' || nick_password FROM guardarropas ORDER BY guardarropa_pk"),
            QStringLiteral("SELECT guardarropa_fk || ' ' || placard_fk || ' ' || visible || ' ' || orden FROM guardarropas_det ORDER BY guardarropa_det_pk"),
        };
        for (const QString &sql : sameAsTemplate)
            QCOMPARE(query(sql), column(templ, sql));

        // The 35 old sections without section 39 leave 34; adding the six new sections 59 to 64
        // gives 40.
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM placard")), QStringList{QStringLiteral("40")});
        // 6 wardrobes times 40 sections.
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM guardarropas_det")), QStringList{QStringLiteral("240")});
        // Counts rows whose visible flag differs from their section's side flag, using hombre for
        // wardrobes 1 to 3 and mujer for the rest; the expected 0 means none differ.
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM guardarropas_det d JOIN placard p ON p.placard_pk=d.placard_fk "
                                      "WHERE d.visible <> CASE WHEN d.guardarropa_fk<=3 THEN p.hombre ELSE p.mujer END")),
                 QStringList{QStringLiteral("0")});
        // The upgrade renamed the older Pullovers and Extras sections on both sides.
        QCOMPARE(query(QStringLiteral("SELECT placard_pk || ' ' || nombre FROM placard WHERE placard_pk IN (3,28,41,47) ORDER BY placard_pk")),
                 (QStringList{QStringLiteral("3 Sweaters"), QStringLiteral("28 Accessories"),
                              QStringLiteral("41 Sweaters"), QStringLiteral("47 Accessories")}));
        // 4 renamed sections times 6 wardrobes gives 24 section rows that carry the new name.
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM guardarropas_det WHERE (placard_fk IN (3,41) AND nombre='Sweaters') "
                                      "OR (placard_fk IN (28,47) AND nombre='Accessories')")),
                 QStringList{QStringLiteral("24")});

        // The garment of the removed section 39 stays there; no wardrobe lists it.
        QCOMPARE(query(QStringLiteral("SELECT placard_fk FROM ropa WHERE ropa_pk=5")), QStringList{QStringLiteral("39")});
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM guardarropas_det WHERE placard_fk=39")), QStringList{QStringLiteral("0")});

        QCOMPARE(query(QStringLiteral("PRAGMA freelist_count")), QStringList{QStringLiteral("0")});
    }

    void recoloursFromThumbnails()
    {
        QVERIFY(makeDatabase(QStringLiteral("1.0")));
        // Garments 1 and 4 get real thumbnails, garment 3 gets a file that is not an image, and
        // garments 2 and 5 get none.
        QVERIFY(writeThumbnail(1, QColor(200, 120, 40)));
        QVERIFY(writeThumbnail(4, QColor(30, 60, 220)));
        QVERIFY(vst::test::writeFile(miniFolder() + QStringLiteral("ropa_m_00000003"), "not a picture"));
        QVERIFY(open());

        QVERIFY(Verifica_db(App()));

        struct Expected {
            int key;
            QColor colour;
            int tolerance; // JPEG
        };
        // Garments without a readable thumbnail must end exactly black. The two real colours may
        // drift by 2 per channel after JPEG compression.
        const Expected expected[] = {
            {1, QColor(200, 120, 40), 2}, {2, Qt::black, 0}, {3, Qt::black, 0}, {4, QColor(30, 60, 220), 2}, {5, Qt::black, 0},
        };
        vst::RecordSet ropa = App().Db->select(QStringLiteral("SELECT * FROM ropa ORDER BY ropa_pk"));
        QCOMPARE(ropa.count(), 5);
        for (const Expected &e : expected) {
            QCOMPARE(ropa.integer(QStringLiteral("ropa_pk")), qint64(e.key));
            QVERIFY2(qAbs(ropa.integer(QStringLiteral("rojo")) - e.colour.red()) <= e.tolerance, qPrintable(QString::number(e.key)));
            QVERIFY2(qAbs(ropa.integer(QStringLiteral("verde")) - e.colour.green()) <= e.tolerance, qPrintable(QString::number(e.key)));
            QVERIFY2(qAbs(ropa.integer(QStringLiteral("azul")) - e.colour.blue()) <= e.tolerance, qPrintable(QString::number(e.key)));
            // A NULL colour could read back as 0 and pass the black cases, so the value is also
            // checked for being non-NULL.
            QVERIFY(!ropa.value(QStringLiteral("rojo")).isNull());
            ropa.next();
        }
    }

    void addedColumnsAndTablesAlreadyThere()
    {
        // A 1.0 file that already has some of the columns and tables that later steps add; the
        // upgrade must pass over them and still finish.
        QVERIFY(makeDatabase(QStringLiteral("1.0"),
                             statements({
                                 QStringLiteral("ALTER TABLE configuracion ADD clima_pais varchar"),
                                 QStringLiteral("ALTER TABLE configuracion ADD tienda_username varchar"),
                                 QStringLiteral("ALTER TABLE ropa ADD rojo integer"),
                                 QStringLiteral("CREATE TABLE guardarropas (guardarropa_pk integer PRIMARY KEY AUTOINCREMENT, nombre varchar, sexo varchar, imagen varchar)"),
                             })));
        QVERIFY(open());

        QVERIFY(Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList());
        QCOMPARE(onFile(QStringLiteral("select db_version from configuracion")), QStringList{QStringLiteral("1.6")});
        // The pre-made guardarropas table ends with the six seeded wardrobes.
        QCOMPARE(onFile(QStringLiteral("SELECT count(*) FROM guardarropas")), QStringList{QStringLiteral("6")});

        // What was passed over is no error for the next writer of the settings row.
        QVERIFY(App().saveSettings(
            [](vst::RecordSet &c) { c.setText(QStringLiteral("clima_pais"), QStringLiteral("Chile")); }, true));
        QCOMPARE(m_seams->messages, QStringList());
        QCOMPARE(onFile(QStringLiteral("SELECT clima_pais FROM configuracion")), QStringList{QStringLiteral("Chile")});
    }

    void fromOneThreeClimbsTheLastThree()
    {
        QVERIFY(makeDatabase(QStringLiteral("1.3")));
        QVERIFY(writeThumbnail(1, QColor(200, 120, 40)));
        QVERIFY(open());
        // A marker value. The 1.0 to 1.2 step sets Sexo, so seeing it unchanged afterwards proves
        // that step did not run.
        App().Sexo = QStringLiteral("unchanged");

        QVERIFY(Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList());
        QCOMPARE(App().Version_base_de_datos, QStringLiteral("1.6"));
        QVERIFY(App().Configuracion_recordset.hasField(QStringLiteral("tienda_username")));
        QCOMPARE(onFile(QStringLiteral("select db_version from configuracion")), QStringList{QStringLiteral("1.6")});

        // The first two steps did not run again.
        QCOMPARE(App().Sexo, QStringLiteral("unchanged"));
        // The colours 7, 8, 9 from kTo13 survive even though a thumbnail for garment 1 exists, so
        // the recolouring step did not run again.
        QCOMPARE(onFile(QStringLiteral("SELECT rojo || ' ' || verde || ' ' || azul FROM ropa WHERE ropa_pk=1")),
                 QStringList{QStringLiteral("7 8 9")});
        QCOMPARE(onFile(QStringLiteral("SELECT count(*) FROM guardarropas")), QStringList{QStringLiteral("6")});

        // The later steps did run: section 39 is gone, the section rows exist, the nodes are set,
        // and the later columns are added.
        QCOMPARE(onFile(QStringLiteral("SELECT count(*) FROM placard WHERE placard_pk=39")), QStringList{QStringLiteral("0")});
        QCOMPARE(onFile(QStringLiteral("SELECT count(*) FROM guardarropas_det")), QStringList{QStringLiteral("240")});
        QCOMPARE(onFile(QStringLiteral("SELECT amazon_nodo FROM placard WHERE placard_pk IN (1,59,64) ORDER BY placard_pk")),
                 (QStringList{QStringLiteral("1045844"), QStringLiteral("14166101%2c14055341"), QStringLiteral("1044778")}));
        QCOMPARE(onFile(QStringLiteral("SELECT count(*) FROM pragma_table_info('configuracion') WHERE name IN ('regalado_por','tienda_password')")),
                 QStringList{QStringLiteral("2")});
        QCOMPARE(onFile(QStringLiteral("SELECT count(*) FROM pragma_table_info('ropa') WHERE name='puntaje'")),
                 QStringList{QStringLiteral("1")});
    }

    void oneFourWithoutSectionListsIsCompleted()
    {
        // An earlier release could stop after committing 1.4 and before making the lists.
        QVERIFY(makeDatabase(QStringLiteral("1.3"),
                             statements({QStringLiteral("UPDATE configuracion SET db_version='1.4'"),
                                         QStringLiteral("ALTER TABLE configuracion ADD regalado_por varchar")})));
        QVERIFY(open());
        QVERIFY(Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList());
        QCOMPARE(onFile(QStringLiteral("select db_version from configuracion")), QStringList{QStringLiteral("1.6")});
        // Compared with the section count read from the file rather than a fixed 40, so wardrobe 4
        // must list every section present.
        QCOMPARE(onFile(QStringLiteral("SELECT count(*) FROM guardarropas_det WHERE guardarropa_fk='4'")),
                 QStringList{onFile(QStringLiteral("SELECT count(*) FROM placard")).value(0)});
        // The completed rows carry the renamed section name, not the 1.0 name Pullovers.
        QCOMPARE(onFile(QStringLiteral("SELECT nombre FROM guardarropas_det WHERE guardarropa_fk='1' AND placard_fk='3'")),
                 QStringList{QStringLiteral("Sweaters")});
    }

    void atOneSixNothingRuns_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("1.6") << QStringLiteral("1.6");
        QTest::newRow("1.6 with blanks") << QStringLiteral(" 1.6 ");
    }

    void atOneSixNothingRuns()
    {
        QFETCH(QString, version);
        // Starts from the template and changes only its version value; the row with blanks shows
        // the value is trimmed before it is compared.
        m_path = vst::test::copyOfTemplate();
        {
            vst::Db db;
            QVERIFY(db.connect(m_path));
            QVERIFY(db.execute(QStringLiteral("UPDATE configuracion SET db_version=?"), {version}));
            QVERIFY(db.commit());
        }
        // A byte snapshot of the file: equal bytes after the check mean nothing was written.
        const QByteArray before = vst::test::readFile(m_path);
        // A narrower selection than the chain's own shows whether it was replaced.
        QVERIFY(open(QStringLiteral("select db_version from configuracion")));

        QVERIFY(Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList());
        QCOMPARE(m_seams->quits.size(), size_t(0));
        QCOMPARE(App().Version_base_de_datos, QStringLiteral("1.6"));
        // The settings record set still holds only the one column selected by open, so the check
        // did not select it again.
        QCOMPARE(App().Configuracion_recordset.fieldNames(), QStringList{QStringLiteral("db_version")});
        QVERIFY(!App().Db->inTransaction());
        QVERIFY(vst::test::readFile(m_path) == before);
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("change");
        // Refused values: a version between known ones, a newer one, an empty value and NULL. The
        // last three rows remove the settings row, the whole settings table, or just the version
        // column.
        QTest::newRow("1.1") << QStringList{QStringLiteral("UPDATE configuracion SET db_version='1.1'")};
        QTest::newRow("1.7") << QStringList{QStringLiteral("UPDATE configuracion SET db_version='1.7'")};
        QTest::newRow("empty") << QStringList{QStringLiteral("UPDATE configuracion SET db_version=''")};
        QTest::newRow("no value") << QStringList{QStringLiteral("UPDATE configuracion SET db_version=NULL")};
        QTest::newRow("no settings row") << QStringList{QStringLiteral("DELETE FROM configuracion")};
        QTest::newRow("no settings table") << QStringList{QStringLiteral("DROP TABLE configuracion")};
        QTest::newRow("no db_version field")
            << QStringList{QStringLiteral("ALTER TABLE configuracion DROP COLUMN db_version")};
    }

    void refused()
    {
        QFETCH(QStringList, change);
        // Each change is applied on top of a 1.0 file before its bytes are captured.
        QVERIFY(makeDatabase(QStringLiteral("1.0"), statements(change)));
        const QByteArray before = vst::test::readFile(m_path);
        QVERIFY(open());

        // A refusal returns false, shows kRefusal once, requests one quit with code 0, leaves no
        // transaction open, and leaves the file unchanged byte for byte.
        QVERIFY(!Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList{kRefusal});
        QCOMPARE(m_seams->quits, std::vector<int>{0});
        QVERIFY(!App().Db->inTransaction());
        QVERIFY(vst::test::readFile(m_path) == before);
    }

    // A step that fails on its way leaves nothing of itself in the file, which
    // keeps the version before it.
    void failedStep_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("remains");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("probeResult");

        // With placard renamed behind a view, the 1.0 to 1.2 step fails. The clima_pais column
        // that the same step adds is then absent from the file.
        QTest::newRow("1.0 to 1.2, placard is a view")
            << QStringLiteral("1.0")
            << QStringList{QStringLiteral("ALTER TABLE placard RENAME TO placard_old"),
                           QStringLiteral("CREATE VIEW placard AS SELECT * FROM placard_old")}
            << QStringLiteral("1.0")
            << QStringLiteral("SELECT count(*) FROM pragma_table_info('configuracion') WHERE name='clima_pais'")
            << QStringLiteral("0");
        // A trigger that aborts every update on ropa makes the 1.2 to 1.3 step fail, and the
        // colour columns it adds are not kept.
        QTest::newRow("1.2 to 1.3, a garment refuses its colour")
            << QStringLiteral("1.2")
            << QStringList{QStringLiteral("CREATE TRIGGER no_colour BEFORE UPDATE ON ropa BEGIN SELECT RAISE(ABORT, 'refused'); END")}
            << QStringLiteral("1.2")
            << QStringLiteral("SELECT count(*) FROM pragma_table_info('ropa') WHERE name='rojo'")
            << QStringLiteral("0");
        // With guardarropas_det already taken by a view, the step fails. Section 39 is still there
        // and section 59 is not added.
        QTest::newRow("1.3 to 1.4, guardarropas_det is a view")
            << QStringLiteral("1.3")
            << QStringList{QStringLiteral("CREATE VIEW guardarropas_det AS SELECT * FROM placard")}
            << QStringLiteral("1.3")
            << QStringLiteral("SELECT group_concat(placard_pk) FROM placard WHERE placard_pk IN (39,59)")
            << QStringLiteral("39");
        // The steps up to 1.5 are committed and stay. The next step fails on renaming section 47,
        // and the rename of section 3 that belongs to that same step is not kept.
        QTest::newRow("1.0 climbs to 1.5, then section 47 refuses its name")
            << QStringLiteral("1.0")
            << QStringList{QStringLiteral("CREATE TRIGGER keep_name BEFORE UPDATE OF nombre ON placard WHEN NEW.placard_pk=47 "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")}
            << QStringLiteral("1.5")
            << QStringLiteral("SELECT nombre FROM placard WHERE placard_pk=3")
            << QStringLiteral("Pullovers");
    }

    void failedStep()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, change);
        QFETCH(QString, remains);
        QFETCH(QString, probe);
        QFETCH(QString, probeResult);
        QVERIFY(makeDatabase(version, statements(change)));
        QVERIFY(open());

        QVERIFY(!Verifica_db(App()));
        QCOMPARE(m_seams->messages, QStringList{kRefusal});
        QCOMPARE(m_seams->quits, std::vector<int>{0});
        QVERIFY(!App().Db->inTransaction());
        // The version held in memory and the one on file both equal the last step that completed.
        QCOMPARE(App().Version_base_de_datos, remains);
        QCOMPARE(onFile(QStringLiteral("select db_version from configuracion")), QStringList{remains});
        QCOMPARE(onFile(probe), QStringList{probeResult});
    }
};

VESTORIA_TEST(TestUpgrade)
#include "tst_upgrade.moc"
