#include "SchemaUpgrade.h"

#include "core/Vestoria.h"
#include "platform/Db.h"
#include "platform/Seams.h"
#include "shared/Analizador_color.h"
#include "shared/SexCode.h"

#include <QDir>
#include <QLatin1String>
#include <QRegularExpression>
#include <QStringList>
#include <iterator>

namespace {

// Texts called equal are equal without regard to letter case.
bool sameText(const QString &a, QLatin1String b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool refuse()
{
    Vestoria *app = Vestoria::instance();
    if (app && app->Db && app->Db->damaged()) {
        app->tellDamagedDatabase(app->Db->path());
        return false;
    }
    // A step that failed because another program holds the file says so.
    vst::showMessage(app && app->Db && app->Db->busy()
                         ? databaseBusyText()
                         : QStringLiteral("The database version for Vestoria is not compatible"));
    vst::quitApplication(0);
    return false;
}

// Reads the trimmed db_version of the settings row into Version_base_de_datos.
// False when there is no settings row or it has no such field.
bool readVersion(Vestoria &app)
{
    const vst::RecordSet &c = app.Configuracion_recordset;
    if (!c.isValid() || c.eof() || !c.hasField(QStringLiteral("db_version"))) {
        app.Version_base_de_datos.clear();
        return false;
    }
    app.Version_base_de_datos = c.text(QStringLiteral("db_version")).trimmed();
    return true;
}

// Whether a statement failed only because what it adds is already in the file:
// the column of an "ALTER TABLE … ADD", or the table of a "CREATE TABLE". Files
// changed by hand or by an earlier release may hold some of the later columns.
bool failedOnlyAsAlreadyThere(const QString &sql, const QString &error)
{
    static const QRegularExpression addColumn(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+\\w+\\s+ADD\\s+(?:COLUMN\\s+)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createTable(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    // SQLite's own wording; a view of the same name ("view x already exists") is a
    // real failure.
    QString expected;
    if (const auto m = addColumn.match(sql); m.hasMatch())
        expected = QStringLiteral("duplicate column name: ") + m.captured(1);
    else if (const auto m = createTable.match(sql); m.hasMatch())
        expected = QStringLiteral("table ") + m.captured(1) + QStringLiteral(" already exists");
    else
        return false;
    // The driver may append its own words after SQLite's.
    return error.startsWith(expected, Qt::CaseInsensitive)
        && (error.size() == expected.size() || error.at(expected.size()).isSpace());
}

bool execute(vst::Db &db, const QString &sql, const vst::Binds &binds = {})
{
    return db.execute(sql, binds) || failedOnlyAsAlreadyThere(sql, db.errorMessage());
}

bool executeAll(vst::Db &db, const QStringList &statements)
{
    for (const QString &sql : statements)
        if (!execute(db, sql))
            return false;
    return true;
}

// ------------------------------------------------------------------ the steps
// Each returns false at the first real failure; the caller then undoes the step.

// 1.0 → 1.2: the six wardrobes; settings, combinations and garments get one.
bool toVersion12(Vestoria &app)
{
    vst::Db &db = *app.Db;
    app.Sexo = app.Configuracion_recordset.text(QStringLiteral("sexo")).trimmed();
    const bool man = sex_code::isMan(app.Sexo);
    return executeAll(db, {
               QStringLiteral("ALTER TABLE configuracion ADD clima_pais varchar"),
               QStringLiteral("ALTER TABLE configuracion ADD clima_ciudad varchar"),
               QStringLiteral("ALTER TABLE configuracion ADD clima_grados varchar"),
               QStringLiteral("ALTER TABLE configuracion ADD clima_longitud double"),
               QStringLiteral("ALTER TABLE configuracion ADD clima_latitud double"),
               QStringLiteral("ALTER TABLE configuracion ADD mensajes boolean"),
               QStringLiteral("ALTER TABLE configuracion ADD guardarropa_fk integer"),
               QStringLiteral("ALTER TABLE configuracion ADD notas varchar"),
           })
        && execute(db, man ? QStringLiteral("UPDATE configuracion SET db_version='1.2',guardarropa_fk='1',mensajes='1'")
                           : QStringLiteral("UPDATE configuracion SET db_version='1.2',guardarropa_fk='4',mensajes='1'"))
        && executeAll(db, {
               QStringLiteral("ALTER TABLE placard ADD  amazon_nodo varchar"),
               QStringLiteral("ALTER TABLE combinaciones_enc ADD  guardarropa_fk integer"),
           })
        && execute(db, man ? QStringLiteral("UPDATE combinaciones_enc SET guardarropa_fk='1'")
                           : QStringLiteral("UPDATE combinaciones_enc SET guardarropa_fk='4'"))
        && executeAll(db, {
               QStringLiteral("CREATE TABLE guardarropas (guardarropa_pk integer PRIMARY KEY AUTOINCREMENT, nombre varchar, sexo varchar, imagen varchar)"),
               QStringLiteral("ALTER TABLE ropa ADD  guardarropa_fk integer"),
               QStringLiteral("INSERT INTO guardarropas (nombre,sexo,imagen) VALUES ('Men - First Wardrobe','H','responsabilidad')"),
               QStringLiteral("INSERT INTO guardarropas (nombre,sexo,imagen) VALUES ('Men - Second Wardrobe','H','responsabilidad')"),
               QStringLiteral("INSERT INTO guardarropas (nombre,sexo,imagen) VALUES ('Men - Third Wardrobe','H','responsabilidad')"),
               QStringLiteral("INSERT INTO guardarropas (nombre,sexo,imagen) VALUES ('Women - First Wardrobe','M','voluptuosidad')"),
               QStringLiteral("INSERT INTO guardarropas (nombre,sexo,imagen) VALUES ('Women - Second Wardrobe','M','voluptuosidad')"),
               QStringLiteral("INSERT INTO guardarropas (nombre,sexo,imagen) VALUES ('Women - Third Wardrobe','M','voluptuosidad')"),
               // By section key, whatever the sex code: the man's sections are under 39.
               QStringLiteral("UPDATE ropa SET guardarropa_fk='1' WHERE placard_fk<'39'"),
               QStringLiteral("UPDATE ropa SET guardarropa_fk='4' WHERE placard_fk>'38'"),
           });
}

// Every garment gets the colour of its thumbnail; a missing or unreadable one
// gives black.
bool recolourGarments(vst::Db &db)
{
    vst::RecordSet ropa = db.select(QStringLiteral("SELECT * FROM ropa"));
    if (!ropa.isValid())
        return false;
    for (ropa.first(); !ropa.eof(); ropa.next()) {
        const qint32 key = qint32(ropa.integer(QStringLiteral("ropa_pk")));
        const qint32 colour = Analizador_color::Analizar_miniatura(App().garmentPicturePath(QStringLiteral("mini"), key));
        ropa.edit();
        ropa.setInteger(QStringLiteral("rojo"), Analizador_color::red(colour));
        ropa.setInteger(QStringLiteral("verde"), Analizador_color::green(colour));
        ropa.setInteger(QStringLiteral("azul"), Analizador_color::blue(colour));
        if (!ropa.update())
            return false;
    }
    return true;
}

// 1.2 → 1.3: garment colours and the wardrobes' forum nicknames.
bool toVersion13(Vestoria &app)
{
    vst::Db &db = *app.Db;
    return executeAll(db, {
               QStringLiteral("UPDATE configuracion SET db_version='1.3'"),
               QStringLiteral("ALTER TABLE ropa ADD rojo integer"),
               QStringLiteral("ALTER TABLE ropa ADD verde integer"),
               QStringLiteral("ALTER TABLE ropa ADD azul integer"),
           })
        && recolourGarments(db)
        && executeAll(db, {
               QStringLiteral("ALTER TABLE guardarropas ADD nick_name varchar"),
               QStringLiteral("ALTER TABLE guardarropas ADD nick_password varchar"),
               QStringLiteral("UPDATE guardarropas SET nick_name='vozorozad',nick_password='vozorozad'"),
           });
}

// Each wardrobe's own list of sections: the man's wardrobes show the man's
// sections, the woman's the woman's.
QStringList wardrobeSectionStatements()
{
    return {
        QStringLiteral("CREATE TABLE guardarropas_det (guardarropa_det_pk integer PRIMARY KEY AUTOINCREMENT, guardarropa_fk integer,placard_fk integer, nombre varchar,visible boolean,orden integer)"),
        // The man's wardrobes show the man's sections, the woman's the woman's.
        QStringLiteral("INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '1',placard_pk,nombre,hombre,orden FROM placard ORDER BY orden"),
        QStringLiteral("INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '2',placard_pk,nombre,hombre,orden FROM placard ORDER BY orden"),
        QStringLiteral("INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '3',placard_pk,nombre,hombre,orden FROM placard ORDER BY orden"),
        QStringLiteral("INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '4',placard_pk,nombre,mujer,orden FROM placard ORDER BY orden"),
        QStringLiteral("INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '5',placard_pk,nombre,mujer,orden FROM placard ORDER BY orden"),
        QStringLiteral("INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '6',placard_pk,nombre,mujer,orden FROM placard ORDER BY orden"),
    };
}

// 1.3 → 1.4: the dedication, the new woman's sections and each wardrobe's own list
// of sections. One transaction: the version never stands without the list.
bool toVersion14(Vestoria &app)
{
    return executeAll(*app.Db, QStringList{
        QStringLiteral("UPDATE configuracion SET db_version='1.4'"),
        QStringLiteral("ALTER TABLE configuracion ADD regalado_por varchar"),
        QStringLiteral("DELETE FROM placard WHERE placard_pk='39'"),
        QStringLiteral("INSERT INTO placard (placard_pk,nombre,hombre,mujer,amazon_mujer,orden) VALUES ('59','Designer Tops','0','1','women designer tops','105100')"),
        QStringLiteral("INSERT INTO placard (placard_pk,nombre,hombre,mujer,amazon_mujer,orden) VALUES ('60','Hats','0','1','women hats','110650')"),
        QStringLiteral("INSERT INTO placard (placard_pk,nombre,hombre,mujer,amazon_mujer,orden) VALUES ('61','Boots','0','1','women boots','109400')"),
        QStringLiteral("INSERT INTO placard (placard_pk,nombre,hombre,mujer,amazon_mujer,orden) VALUES ('62','Dress Suits','0','1','women dress suits','107700')"),
        QStringLiteral("INSERT INTO placard (placard_pk,nombre,hombre,mujer,amazon_mujer,orden) VALUES ('63','Tops','0','1','women tops','105300')"),
        QStringLiteral("INSERT INTO placard (placard_pk,nombre,hombre,mujer,amazon_mujer,orden) VALUES ('64','Short Shoes','0','1','women shoes','109300')"),
    } + wardrobeSectionStatements());
}

// The Amazon browse node of every section, in ascending key order.
struct BrowseNode {
    int placard;
    const char *node;
};
constexpr BrowseNode kBrowseNodes[] = {
    {1, "1045844"},   {2, "1045558"},   {3, "1045668"},   {4, "14290441"},  {5, "1045830"},
    {6, "1045842"},   {7, "1045708"},   {26, "15786641"}, {27, "1045632"},  {28, "1046522"},
    {29, "1045746"},  {30, "1045624"},  {32, "1046450"},  {33, "1046466"},  {34, "1045686"},
    {37, "1045626"},  {38, "1045706"},  {40, "1048184"},  {41, "1044456"},  {42, "13034951"},
    {43, "1044648"},  {44, "1044672"},  {45, "15782511"}, {46, "1044558"},  {47, "1046282"},
    {48, "1044848"},  {49, "1044560"},  {50, "1046380"},  {51, "1046272"},  {54, "1045070"},
    {55, "1045022"},  {56, "1044552"},  {57, "14333511"}, {58, "1044934"},
    {59, "14166101%2c14055341"},        {60, "1046304"},  {61, "1044832"},  {62, "1044460"},
    {63, "14292471"}, {64, "1044778"},
};
static_assert(std::size(kBrowseNodes) == 40);

// 1.4 → 1.5: Amazon browse nodes and garment scores.
bool toVersion15(Vestoria &app)
{
    vst::Db &db = *app.Db;
    if (!execute(db, QStringLiteral("UPDATE configuracion SET db_version='1.5'")))
        return false;
    // An earlier release committed version 1.4 before it made the wardrobes' lists
    // of sections; a file interrupted there gets them now.
    const vst::RecordSet lists = db.select(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='guardarropas_det'"));
    if (lists.isValid() && lists.count() == 0 && !executeAll(db, wardrobeSectionStatements()))
        return false;
    for (const BrowseNode &n : kBrowseNodes)
        if (!execute(db, QStringLiteral("UPDATE placard SET amazon_nodo=? WHERE placard_pk=?"),
                     {QString::fromLatin1(n.node), n.placard}))
            return false;
    // Existing garments get no score (read as 0).
    return execute(db, QStringLiteral("ALTER TABLE ropa ADD puntaje integer"));
}

// 1.5 → 1.6: the designer account and four sections' new names.
bool toVersion16(Vestoria &app)
{
    return executeAll(*app.Db, {
        QStringLiteral("UPDATE configuracion SET db_version='1.6'"),
        QStringLiteral("ALTER TABLE configuracion ADD tienda_username varchar"),
        QStringLiteral("ALTER TABLE configuracion ADD tienda_password varchar"),
        QStringLiteral("ALTER TABLE configuracion ADD tienda_acepta_terminos boolean"),
        QStringLiteral("UPDATE placard SET nombre='Sweaters' WHERE placard_pk='3'"),
        QStringLiteral("UPDATE placard SET nombre='Accessories' WHERE placard_pk='28'"),
        QStringLiteral("UPDATE placard SET nombre='Sweaters' WHERE placard_pk='41'"),
        QStringLiteral("UPDATE placard SET nombre='Accessories' WHERE placard_pk='47'"),
        QStringLiteral("UPDATE guardarropas_det SET nombre='Sweaters' WHERE placard_fk='3'"),
        QStringLiteral("UPDATE guardarropas_det SET nombre='Accessories' WHERE placard_fk='28'"),
        QStringLiteral("UPDATE guardarropas_det SET nombre='Sweaters' WHERE placard_fk='41'"),
        QStringLiteral("UPDATE guardarropas_det SET nombre='Accessories' WHERE placard_fk='47'"),
    });
}

struct Step {
    QLatin1String from;
    QLatin1String to;
    bool (*run)(Vestoria &app);
};

// In this order, so that a file at "1.0" climbs all five in one start.
const Step kSteps[] = {
    {QLatin1String("1.0"), QLatin1String("1.2"), toVersion12},
    {QLatin1String("1.2"), QLatin1String("1.3"), toVersion13},
    {QLatin1String("1.3"), QLatin1String("1.4"), toVersion14},
    {QLatin1String("1.4"), QLatin1String("1.5"), toVersion15},
    {QLatin1String("1.5"), QLatin1String("1.6"), toVersion16},
};

} // namespace

QString databaseBusyText()
{
    return QStringLiteral("The wardrobe database is in use by another program.");
}

QString databaseDamagedText(const QString &path)
{
    return QStringLiteral("The wardrobe database is damaged:\n%1\n\nVestoria will not write to it. Put back a copy "
                          "of it, or move it away to start again with a new wardrobe.")
        .arg(QDir::toNativeSeparators(path));
}

bool Verifica_db(Vestoria &app)
{
    if (!app.Db || !readVersion(app))
        return refuse();
    vst::Db &db = *app.Db;
    for (const Step &step : kSteps) {
        if (!sameText(app.Version_base_de_datos, step.from))
            continue;
        // The step's first change opens its transaction; the commit ends it.
        if (!step.run(app)) {
            db.rollback();
            return refuse();
        }
        // commit() also counts the statements passed over above as errors, so
        // whether the step reached the file is read back from the file below.
        // A reader of another program can keep the commit out: that is told as such.
        if (!db.commit() && db.busy())
            return refuse();
        // Compaction only: a failure changes nothing, and must not linger as the
        // connection's error for the next writer.
        if (!db.execute(QStringLiteral("VACUUM")))
            db.rollback();
        app.Configuracion_recordset = db.select(QStringLiteral("select * from configuracion"));
        app.Configuracion_recordset.first();
        if (!readVersion(app) || !sameText(app.Version_base_de_datos, step.to))
            return refuse();
    }
    if (!sameText(app.Version_base_de_datos, QLatin1String("1.6")))
        return refuse();
    return true;
}
