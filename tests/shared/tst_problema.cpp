#include "FakeSeams.h"
#include "TestMain.h"
#include "platform/Registry.h"
#include "shared/BevelButton.h"
#include "shared/Problema.h"
#include "shared/Sombra.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

class TestProblema : public QObject {
    Q_OBJECT
    std::unique_ptr<vst::test::FakeSeams> m_fake;
    // Fires only when showing the dialog runs an event loop of its own: it then
    // closes the dialog so that the test goes on, and the test fails.
    QTimer m_watchdog;
    bool m_waited = false;

private slots:
    void initTestCase()
    {
        m_watchdog.setSingleShot(true);
        m_watchdog.callOnTimeout([this] {
            m_waited = true;
            if (Problema *p = vst::find<Problema>())
                p->close();
        });
    }
    void init()
    {
        m_fake = std::make_unique<vst::test::FakeSeams>();
        m_waited = false;
        m_watchdog.start(1000);
    }
    void cleanup()
    {
        m_watchdog.stop();
        vst::registry::closeAll();
        m_fake.reset();
        QVERIFY2(!m_waited, "showing the dialog waited for it to close");
    }

    void createdHiddenWithOkOverTheShadow()
    {
        Problema *p = vst::win<Problema>();
        QVERIFY(p->isHidden());
        QCOMPARE(p->size(), QSize(400, 200));
        QCOMPARE(p->Ok_btn->geometry(), QRect(163, 150, 75, 30));
        QVERIFY(p->Ok_btn->isHidden());
        QCOMPARE(p->Sombra_cv->geometry(), QRect(170, 157, 75, 30));
        // The shadow lies beneath both buttons.
        const QObjectList order = p->children();
        QVERIFY(order.indexOf(p->Sombra_cv) < order.indexOf(p->Cerrar_btn));
        QVERIFY(order.indexOf(p->Sombra_cv) < order.indexOf(p->Ok_btn));
    }

    void centredOverTheCaller_data()
    {
        QTest::addColumn<QRect>("caller");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("main window") << QRect(100, 80, 984, 610) << QPoint(392, 285);
        QTest::newRow("odd differences") << QRect(0, 0, 985, 611) << QPoint(292, 205);
        QTest::newRow("caller smaller than the dialog") << QRect(500, 400, 300, 100) << QPoint(450, 350);
    }
    void centredOverTheCaller()
    {
        QFETCH(QRect, caller);
        QFETCH(QPoint, expected);
        QWidget window;
        window.setGeometry(caller);
        Problema *p = Problema::showOver(&window, QStringLiteral("Artwork needed"));
        QCOMPARE(p->pos(), expected);
        QVERIFY(!p->isHidden());
        QVERIFY(!p->Ok_btn->isHidden());
        QVERIFY(p->Cerrar_btn->isHidden());
        QCOMPARE(p->Ok_btn->pos(), QPoint(163, 150));
    }

    void carriageReturnsStartNewLines()
    {
        QWidget window;
        Problema *p = Problema::showOver(
            &window, QStringLiteral("The message was not sent\rPlease try again later\rThanks you"));
        QCOMPARE(p->Mensaje_txt->text(),
                 QStringLiteral("The message was not sent\nPlease try again later\nThanks you"));
    }

    void showingDoesNotWaitAndOutlivesTheCaller()
    {
        auto caller = std::make_unique<QWidget>();
        caller->show();
        Problema *p = Problema::showOver(caller.get(), QStringLiteral("Thanks you for your message"));
        QVERIFY(!m_waited);
        QVERIFY(p->isVisible());
        caller->close();
        caller.reset();
        QVERIFY(p->isVisible());
        QCOMPARE(vst::find<Problema>(), p);
    }

    void okCloses()
    {
        QWidget first, second;
        first.setGeometry(0, 0, 800, 600);
        second.setGeometry(1000, 100, 400, 400);
        QPointer<Problema> p = Problema::showOver(&first, QStringLiteral("bad password"));
        QCOMPARE(Problema::showOver(&second, QStringLiteral("Invalid username or password")), p.data());
        QCOMPARE(p->Mensaje_txt->text(), QStringLiteral("Invalid username or password"));
        QCOMPARE(p->pos(), QPoint(1000, 200));
        QTest::mouseClick(p->Ok_btn, Qt::LeftButton);
        QVERIFY(!vst::find<Problema>());
        QTRY_VERIFY(!p);
    }
};

VESTORIA_TEST(TestProblema)
#include "tst_problema.moc"
