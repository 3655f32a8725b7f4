#pragma once

// The update window over the main window of the template wardrobe: what the update
// window tests work on.

#include "WardrobeFixture.h"

#include "online/Actualizador.h"
#include "shared/Mensajecito.h"
#include "shared/Problema.h"

#include <QLabel>
#include <QTimer>
#include <utility>
#include <vector>

struct UpdateWindow : WardrobeFixture {
    Principal *main = nullptr;

    // The main window open (its own timers held, so that nothing starts by itself),
    // with a last check long ago.
    void start()
    {
        WardrobeFixture::start(1);
        main = openHeld();
        QVERIFY(main);
        exec(QStringLiteral("UPDATE configuracion SET autoupdate_fecha='2000-01-01 00:00:00'"));
        App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
        App().Configuracion_recordset.first();
    }
    void stop()
    {
        main = nullptr;
        finish();
    }

    QString storedCheckDate() const
    {
        return onFile(QStringLiteral("SELECT autoupdate_fecha FROM configuracion")).value(0);
    }
    // The text of the message dialog, empty when it is not shown.
    static QString message()
    {
        const Problema *p = vst::find<Problema>();
        return p && p->isVisible() ? p->Mensaje_txt->text() : QString();
    }
};

// An update description with the elements given, in that order.
inline QByteArray describe(const std::vector<std::pair<const char *, QString>> &elements)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actualizacion>";
    for (const auto &[name, value] : elements)
        xml += '<' + QByteArray(name) + '>' + value.toHtmlEscaped().toUtf8() + "</" + QByteArray(name) + '>';
    return xml + "</actualizacion>";
}
