#include "Fixtures.h"
#include "TestMain.h"
#include "Waits.h"

#include "platform/Seams.h"

#include <QFile>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

// The real hand-over of an address to the desktop tells whether a program took
// it: the desktop's opener (xdg-open, here a stand-in first in PATH) ends in
// failure when no program opens such an address.
class TestOpenUrl : public QObject {
    Q_OBJECT

private slots:
    void theOpenersStatusTells_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a program took it") << 0 << true;
        QTest::newRow("no program for it") << 3 << false;
    }
    void theOpenersStatusTells()
    {
        QFETCH(int, status);
        QFETCH(bool, opened);
        const QString bin = vst::test::newFolder(u"bin"_s);
        const QString opener = bin + u"/xdg-open"_s;
        QVERIFY(vst::test::writeFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/asked\"\nexit "
                                                 + QByteArray::number(status) + "\n"));
        QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":" + path);

        std::optional<bool> told;
        const QUrl manual(u"http://127.0.0.1:9/vestoria_manual.pdf"_s);
        vst::realSeams().openUrlChecked(manual, [&told](bool ok) { told = ok; });
        qputenv("PATH", path);
        VST_TRY_VERIFY(told.has_value());
        QCOMPARE(*told, opened);
        QCOMPARE(vst::test::readFile(bin + u"/asked"_s), manual.toEncoded());
    }
};

VESTORIA_TEST(TestOpenUrl)
#include "tst_open_url.moc"
