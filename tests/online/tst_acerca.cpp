/*
 * Tests the about window: how it opens, which model picture it shows for the wardrobe's sex code,
 * and which controls open which site. init sets the maker address in the environment before
 * FakeSeams and Vestoria are made, and sets the sex code to "M". cleanup closes the windows and
 * flushes deferred deletes, then destroys Vestoria before the fakes. Opened sites are read back
 * from fake->openedUrls.
 */
#include "FakeSeams.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"

#include "core/Vestoria.h"
#include "online/Acerca.h"
#include "platform/Registry.h"
#include "shared/BackdropCanvas.h"
#include "shared/BuiltinPictures.h"

#include <QLabel>
#include <QTest>
#include <memory>

class TestAcerca : public QObject {
    Q_OBJECT
    std::unique_ptr<vst::test::FakeSeams> fake;
    std::unique_ptr<Vestoria> vestoria;

    // A canvas shows a picture when its backdrop has that picture's colour; a null picture never
    // counts.
    static bool shows(const vst::BackdropCanvas *canvas, const vst::Picture *picture)
    {
        return picture && canvas->backdrop().colour() == picture->colour();
    }

private slots:
    void init()
    {
        // Set before Vestoria is made. The product link that linksOpenTheirSites expects is this
        // same address.
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:8731/");
        fake = std::make_unique<vst::test::FakeSeams>();
        vestoria = std::make_unique<Vestoria>();
        App().Sexo = QStringLiteral("M");
    }
    void cleanup()
    {
        vst::registry::closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vestoria.reset();
        fake.reset();
        vst::test::closeServiceAddresses();
    }

    void opensHiddenAndCentredWithTheVersionOnce()
    {
        Acerca *about = vst::win<Acerca>();
        QVERIFY(about->isHidden());
        QCOMPARE(about->windowTitle(), QStringLiteral("About Vestoria"));
        QCOMPARE(about->size(), QSize(600, 600));
        // Expected centred as on a 1440 by 900 screen, which puts it at (420, 150).
        QCOMPARE(about->pos(), QPoint((1440 - 600) / 2, (900 - 600) / 2));
        const QString notice = about->Copyright_txt->text();
        QVERIFY2(notice.endsWith(QStringLiteral("\nVersion ") + App().LongVersion), qPrintable(notice));
        // Exactly one version line, so a second pass must not append it again.
        QCOMPARE(notice.count(QStringLiteral("Version ")), 1);
        QCOMPARE(App().LongVersion, QStringLiteral(VESTORIA_VERSION_LONG));

        // Reached again, the same window: its notice is not extended again.
        QCOMPARE(vst::win<Acerca>(), about);
        QCOMPARE(about->Copyright_txt->text(), notice);

        // Closed and opened again: a fresh window whose notice starts over.
        about->show();
        // Closing the window and flushing deferred deletes destroys it, so the next win builds a
        // new window whose notice is built afresh.
        about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Acerca>());
        QCOMPARE(vst::win<Acerca>()->Copyright_txt->text(), notice);
    }

    void modelDrawingFollowsTheSex_data()
    {
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<bool>("man");
        // "H" and "h" both count as a man. "M" and the "*" used with no wardrobe do not.
        QTest::newRow("H") << "H" << true;
        QTest::newRow("h") << "h" << true;
        QTest::newRow("M") << "M" << false;
        QTest::newRow("no wardrobe") << "*" << false;
    }
    void modelDrawingFollowsTheSex()
    {
        QFETCH(QString, sexo);
        QFETCH(bool, man);
        App().Sexo = sexo;
        Acerca *about = vst::win<Acerca>();
        QVERIFY(shows(about->Modelo_cv, man ? responsabilidad() : voluptuosidad()));
        // A wardrobe switch to the other sex sets the other drawing on the open window.
        App().Sexo = man ? QStringLiteral("M") : QStringLiteral("H");
        // showWardrobeModel reads App().Sexo again, so it turns the open window to the other
        // picture.
        about->showWardrobeModel();
        QVERIFY(shows(about->Modelo_cv, man ? voluptuosidad() : responsabilidad()));
    }

    void linksOpenTheirSites()
    {
        Acerca *about = vst::win<Acerca>();
        about->show();
        QVERIFY(vst::test::waitForExposed(about));
        // The link label shows only the host of the maker address.
        QCOMPARE(about->www_txt->text(), QStringLiteral("127.0.0.1"));
        const QUrl product(QStringLiteral("http://127.0.0.1:8731/"));
        const QUrl artist = Acerca::artistSite();
        QVERIFY(artist.scheme() == QLatin1String("http") && !artist.host().isEmpty());

        const std::vector<std::pair<QWidget *, QUrl>> links = {
            {about->www_txt, product}, {about->Logo_cv, product}, {about->Ombrosa_txt, artist},
            {about->Nerelia_txt, artist}};
        for (const auto &[control, site] : links) {
            user_events::sendEnter(control);
            QCOMPARE(about->cursor().shape(), Qt::PointingHandCursor);
            fake->openedUrls.clear();
            // Clicked near the right edge, halfway down, so the whole width of the label must
            // respond.
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() - 5, control->height() / 2));
            // Each link opens exactly one site, and only its own.
            QCOMPARE(fake->openedUrls, std::vector<QUrl>{site});
            user_events::sendLeave(control);
            QCOMPARE(about->cursor().shape(), Qt::ArrowCursor);
        }
        // Nothing else is a link.
        fake->openedUrls.clear();
        // Clicks on the other labels open nothing and leave the window open.
        QTest::mouseClick(about->arte_txt, Qt::LeftButton);
        QTest::mouseClick(about->Copyright_txt, Qt::LeftButton);
        QVERIFY(fake->openedUrls.empty());
        QVERIFY(about->isVisible());
    }
};

VESTORIA_TEST(TestAcerca)
#include "tst_acerca.moc"
