#pragma once

// The template wardrobe with the settings loaded, one wardrobe current and the main
// window open: what the wardrobe windows work on.

#include "FakeSeams.h"
#include "Fixtures.h"

#include "app/PlacardIcons.h"
#include "app/Vestoria.h"
#include "main_window/Principal.h"
#include "platform/Registry.h"

#include <QTest>
#include <memory>

struct WardrobeWindows {
    std::unique_ptr<vst::test::FakeSeams> fake;
    std::unique_ptr<Vestoria> vestoria;
    QString path;
    Principal *main = nullptr;

    void start(int wardrobe)
    {
        fake = std::make_unique<vst::test::FakeSeams>();
        path = vst::test::copyOfTemplate();
        vestoria = std::make_unique<Vestoria>();
        App().Db = std::make_unique<vst::Db>();
        QVERIFY(App().Db->connect(path));
        App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
        App().loadSettings();
        App().Directorio = vst::test::newFolder(QStringLiteral("wardrobe"));
        App().Icono_placard = crearMatrizPlacares();
        App().Guardarropa_id = wardrobe;
        App().loadWardrobe();
        main = vst::win<Principal>();
        main->show();
    }
    void stop()
    {
        vst::registry::closeAll();
        main = nullptr;
        vestoria.reset();
        fake.reset();
    }
    // What was committed, read through a connection of its own.
    QStringList onFile(const QString &sql, const QVariantList &binds = {})
    {
        vst::Db db;
        QStringList out;
        if (!db.connect(path))
            return {QStringLiteral("no connection")};
        for (vst::RecordSet rs = db.select(sql, binds); !rs.eof(); rs.next())
            out << rs.text(rs.fieldNames().value(0));
        return out;
    }
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        QVERIFY2(App().Db->execute(sql, binds), qPrintable(App().Db->errorMessage()));
        QVERIFY(App().Db->commit());
    }
};
