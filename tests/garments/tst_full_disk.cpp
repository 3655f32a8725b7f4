// Every file the program writes whole, written when the disk fills on the way: the
// old file stays byte for byte, the user hears of it, the database is unchanged.
//
// A file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) makes a write fail as a
// full disk does (EFBIG in place of ENOSPC), without root and without a small
// file system. Only the soft limit is lowered, around the one action, and put back
// after it. The limit is one byte short of the new file, so the last write is
// the one that fails: the write that the save file's own flush makes as it is put
// in place.

#include "../combinations/OutfitFixture.h"
#include "Dialogs.h"
#include "EditorFixture.h"
#include "TestMain.h"
#include "Waits.h"

#include "garments/PictureFiles.h"
#include "platform/HttpSocket.h"
#include "platform/Paths.h"
#include "shared/BevelButton.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImageWriter>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/resource.h>

using vst::test::dialogText;

namespace {

// Writes past `bytes` into any file fail (EFBIG) while the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(bytes);
        m_set = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_savedSignal)(int) = SIG_DFL;
    bool m_set = false;
};

// A photograph of noise: its JPEG is large beside its thumbnail's.
QString noisePhotograph()
{
    QImage image(1000, 500, QImage::Format_RGB32);
    QRandomGenerator random(41);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    const QString path = vst::test::newFolder(QStringLiteral("photos")) + QStringLiteral("/noise.jpg");
    image.save(path, "JPEG", 95);
    return path;
}

qint64 jpegSize(const QImage &picture)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(picture_files::jpegQuality);
    writer.write(picture.convertToFormat(QImage::Format_RGB32));
    return buffer.size();
}

// Every file under the folders, with a digest of its bytes.
std::map<QString, QByteArray> filesUnder(const QStringList &folders)
{
    std::map<QString, QByteArray> files;
    for (const QString &folder : folders)
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            files[path] = QCryptographicHash::hash(vst::test::readFile(path), QCryptographicHash::Sha256).toHex();
        }
    return files;
}

// Answers every request with 200 and the same body, then closes.
class OneFileServer : public QTcpServer {
public:
    explicit OneFileServer(QByteArray body)
        : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: "
                             + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_body;
};

enum class Writer { AddLarge, ModifyLarge, ModifyThumbnail, MailPicture, PrintedSheet, Download };

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestFullDisk : public QObject {
    Q_OBJECT

    EditorFixture f;
    Principal *p = nullptr;

    Visor *editorWith(const QString &photograph)
    {
        Visor *v = vst::win<Visor>();
        v->setGeometry(QRect(QPoint(120, 60), v->size()));
        EditorFixture::drop(v, EditorFixture::fileDrag(photograph));
        return v;
    }

    QStringList garmentRows()
    {
        QStringList rows;
        for (vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT * FROM ropa ORDER BY ropa_pk")); !rs.eof();
             rs.next()) {
            QStringList fields;
            for (const QString &name : rs.fieldNames())
                fields << rs.text(name);
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }

private slots:
    void init()
    {
        p = f.openOnACloset();
        QVERIFY(p);
    }
    void cleanup()
    {
        p = nullptr;
        f.finish();
    }

    void aFailedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<QString>("message");
        const QString pictures = QStringLiteral("The garment's pictures could not be written.");
        QTest::newRow("Add: the large picture") << Writer::AddLarge << pictures;
        QTest::newRow("Modify: the large picture") << Writer::ModifyLarge << pictures;
        QTest::newRow("Modify: the thumbnail") << Writer::ModifyThumbnail << pictures;
        QTest::newRow("the mail picture") << Writer::MailPicture
                                          << QStringLiteral("The picture for the mail could not be written.");
        QTest::newRow("the sheet printed to a PDF file") << Writer::PrintedSheet << QString();
        QTest::newRow("a download") << Writer::Download << QString();
    }
    void aFailedWriteKeepsTheOldFile()
    {
        QFETCH(Writer, writer);
        QFETCH(QString, message);
        const qint64 old = f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2);
        p->Mostrar_ropa(true);
        // The database file and the data folder with the pictures, side by side.
        const QString wardrobe = QFileInfo(f.dbPath).absolutePath();
        QVERIFY(App().Directorio.startsWith(wardrobe + QLatin1Char('/')));
        const QString mailPicture = vst::paths::privateTemp() + QStringLiteral("/temporal_mail.jpg");
        const QString download = vst::paths::runTemp() + QStringLiteral("/amazon_temporal_01.jpg");
        QVERIFY(vst::test::writeFile(download, "the picture downloaded before"));

        // What the user does before the write, and the size of the file it writes.
        qint64 size = 0;
        std::function<void()> act;
        Visor *v = nullptr;
        vst::HttpSocket socket;
        QSignalSpy failed(&socket, &vst::HttpSocket::error);
        QSignalSpy done(&socket, &vst::HttpSocket::downloadComplete);
        QByteArray body(10000, Qt::Uninitialized);
        for (char &c : body)
            c = char(QRandomGenerator::global()->bounded(256));
        OneFileServer server(body);
        switch (writer) {
        case Writer::AddLarge:
            v = editorWith(noisePhotograph());
            QTest::keyClicks(v->nombre_txt, QStringLiteral("Noise"));
            size = jpegSize(v->Imagen_completa);
            act = [v] { QTest::mouseClick(v->Agregar, Qt::LeftButton); };
            break;
        case Writer::ModifyLarge:
        case Writer::ModifyThumbnail: {
            f.press(EditorFixture::gridGarment(p, old));
            v = vst::win<Visor>();
            QCOMPARE(v->shownGarment(), qint32(old));
            EditorFixture::drop(v, EditorFixture::fileDrag(noisePhotograph()));
            v->nombre_txt->setText(QStringLiteral("New coat"));
            size = jpegSize(writer == Writer::ModifyLarge ? v->Imagen_completa : v->Imagen_mini);
            act = [v] { QTest::mouseClick(v->modificar, Qt::LeftButton); };
            break;
        }
        case Writer::MailPicture:
            // The picture of an earlier mail is in place; the same picture again
            // takes as many bytes.
            QTest::mouseClick(p->outfit()->Manda_mail_btn, Qt::LeftButton);
            outfit_test::landPrintOrMail(p);
            QCOMPARE(f.fake->programs.size(), size_t(1));
            size = QFileInfo(mailPicture).size();
            QVERIFY(vst::test::writeFile(mailPicture, "the picture mailed before"));
            f.fake->programs.clear();
            act = [this] {
                QTest::mouseClick(p->outfit()->Manda_mail_btn, Qt::LeftButton);
                outfit_test::landPrintOrMail(p);
            };
            break;
        case Writer::PrintedSheet:
            // The print dialog's "print to file", over the sheet printed before.
            f.fake->printPdf = vst::paths::privateTemp() + QStringLiteral("/sheet.pdf");
            f.press(EditorFixture::gridGarment(p, old), p->outfit()->Seleccion_rect_int); // an outfit to print
            QVERIFY(p->outfit()->Comb_imprimir_btn->isEnabled());
            QTest::mouseClick(p->outfit()->Comb_imprimir_btn, Qt::LeftButton);
            outfit_test::landPrintOrMail(p);
            size = QFileInfo(f.fake->printPdf).size();
            QVERIFY(vst::test::writeFile(f.fake->printPdf, "the sheet printed before"));
            act = [this] {
                QTest::mouseClick(p->outfit()->Comb_imprimir_btn, Qt::LeftButton);
                outfit_test::landPrintOrMail(p);
            };
            break;
        case Writer::Download:
            QVERIFY(server.listen(QHostAddress::LocalHost));
            size = body.size();
            act = [&] {
                socket.getToFile(QUrl(QStringLiteral("http://127.0.0.1:%1/picture.jpg").arg(server.serverPort())),
                                 download, 4 << 20);
                VST_TRY_VERIFY(failed.count() + done.count() > 0);
            };
            break;
        }
        QVERIFY(size > 1000);
        const auto before = filesUnder({wardrobe, vst::paths::privateTemp()});
        const QStringList rows = garmentRows();

        {
            FileSizeLimit limit(size - 1);
            QVERIFY(limit.isSet());
            act();
        }

        QCOMPARE(filesUnder({wardrobe, vst::paths::privateTemp()}), before);
        QCOMPARE(garmentRows(), rows);
        if (writer == Writer::Download) {
            QCOMPARE(done.count(), 0);
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).toInt(), vst::HttpSocket::FileError);
        } else if (writer != Writer::PrintedSheet) {
            QCOMPARE(dialogText(), message);
        }
        QVERIFY(f.fake->programs.empty()); // no mail program handed a cut picture
        QCOMPARE(f.fake->messages, writer == Writer::PrintedSheet
                                       ? QStringList{QStringLiteral("The printed sheet could not be written to %1.")
                                                         .arg(f.fake->printPdf)}
                                       : QStringList());
        QVERIFY(!App().Db->inTransaction());
    }
};

VESTORIA_TEST(TestFullDisk)
#include "tst_full_disk.moc"
