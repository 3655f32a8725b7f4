// A file put in place of a name replaces the name's directory entry, whatever it
// is, and never writes through it; several are put in place all together or not
// at all, the old entries kept as they were until the change is kept or undone.

#include "FolderEntries.h"
#include "Fixtures.h"
#include "TestMain.h"

#include "platform/Files.h"
#include "platform/Seams.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using vst::test::folderEntries;

namespace {

enum class Place { Missing, PlainFile, LinkToFile, DanglingLink, ReadOnlyFile, Folder };

const QByteArray oldBytes = "the old picture";
const QByteArray outsideBytes = "a photo outside the wardrobe";
const QByteArray newBytes = "the new picture";

// Puts the place in its state; `outside` is a folder outside the wardrobe's.
void makePlace(Place place, const QString &path, const QString &outside)
{
    const QByteArray name = QFile::encodeName(path);
    switch (place) {
    case Place::Missing:
        break;
    case Place::PlainFile:
        QVERIFY(vst::test::writeFile(path, oldBytes));
        break;
    case Place::ReadOnlyFile:
        QVERIFY(vst::test::writeFile(path, oldBytes));
        QVERIFY(::chmod(name.constData(), 0444) == 0);
        break;
    case Place::LinkToFile:
        QVERIFY(vst::test::writeFile(outside + QStringLiteral("/photo.jpg"), outsideBytes));
        QVERIFY(::symlink(QFile::encodeName(outside + QStringLiteral("/photo.jpg")).constData(), name.constData()) == 0);
        break;
    case Place::DanglingLink:
        QVERIFY(::symlink(QFile::encodeName(outside + QStringLiteral("/gone.jpg")).constData(), name.constData()) == 0);
        break;
    case Place::Folder:
        QVERIFY(vst::test::writeFile(path + QStringLiteral("/inside.txt"), oldBytes));
        break;
    }
}

// A new file of `bytes` for `path`, finished.
bool written(vst::files::NewFile &file, const QByteArray &bytes)
{
    return file.open() && file.device().write(bytes) == bytes.size() && file.finish();
}

} // namespace

Q_DECLARE_METATYPE(Place)

class TestReplacement : public QObject {
    Q_OBJECT

    QString wardrobe;
    QString outside;

private slots:
    void init()
    {
        wardrobe = vst::test::newFolder(QStringLiteral("wardrobe"));
        outside = vst::test::newFolder(QStringLiteral("outside"));
    }

    void eachPlaceIsReplacedAsAnEntry_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("nothing there") << Place::Missing << true;
        QTest::newRow("a plain file") << Place::PlainFile << true;
        QTest::newRow("a link to a file outside") << Place::LinkToFile << true;
        QTest::newRow("a link to nothing") << Place::DanglingLink << true;
        // What the user made read-only is not replaced (whoever runs the program).
        QTest::newRow("a read-only file") << Place::ReadOnlyFile << false;
        QTest::newRow("a folder") << Place::Folder << false;
    }
    void eachPlaceIsReplacedAsAnEntry()
    {
        QFETCH(Place, place);
        QFETCH(bool, replaced);
        const QString path = wardrobe + QStringLiteral("/ropa_g_00000007");
        makePlace(place, path, outside);
        const auto before = folderEntries(wardrobe);
        const auto outsideBefore = folderEntries(outside);
        const QString name = QStringLiteral("ropa_g_00000007");

        for (const bool keep : {false, true}) {
            {
                vst::files::NewFile file(path);
                vst::files::Replacement replacement;
                QCOMPARE(written(file, newBytes) && replacement.commit({&file}), replaced);
                const auto now = folderEntries(wardrobe);
                if (replaced) {
                    // The new file under the name, the old entry as it was under a
                    // second name beside it (a link stays the same link).
                    QCOMPARE(vst::test::entryText(path).section(QLatin1Char(':'), 1).trimmed(),
                             QString::fromLatin1(newBytes.toHex()));
                    QCOMPARE(now.size(), before.size() + 1);
                    for (const auto &[entry, text] : now)
                        if (entry != name) {
                            QVERIFY2(entry.startsWith(name + QStringLiteral(".kept-")), qPrintable(entry));
                            QCOMPARE(text, before.at(name));
                        }
                } else {
                    QCOMPARE(now, before);
                }
                QCOMPARE(folderEntries(outside), outsideBefore);
                if (keep)
                    replacement.keep();
                else
                    QVERIFY(replacement.undo());
            }
            if (replaced && keep) {
                const auto now = folderEntries(wardrobe);
                QCOMPARE(now.size(), size_t(1));
                QVERIFY(now.at(name).endsWith(QString::fromLatin1(newBytes.toHex())));
            } else {
                QCOMPARE(folderEntries(wardrobe), before);
            }
            QCOMPARE(folderEntries(outside), outsideBefore);
        }
    }

    // A later name that fails undoes the names put in place before it, at once:
    // nothing waits for the replacement's end.
    void aLaterFailureUndoesTheEarlierNames_data()
    {
        QTest::addColumn<bool>("renameFails");
        QTest::newRow("the second rename fails") << true;
        QTest::newRow("the second old file cannot be kept") << false;
    }
    void aLaterFailureUndoesTheEarlierNames()
    {
        QFETCH(bool, renameFails);
        const QString first = wardrobe + QStringLiteral("/mini/ropa_m_00000003");
        const QString second = wardrobe + QStringLiteral("/grandes/ropa_g_00000003");
        QVERIFY(vst::test::writeFile(first, oldBytes));
        if (renameFails)
            QVERIFY(QDir().mkpath(QFileInfo(second).absolutePath()));
        else
            QVERIFY(vst::test::writeFile(second, oldBytes + "(large)"));

        vst::files::NewFile one(first);
        vst::files::NewFile two(second);
        QVERIFY(written(one, newBytes) && written(two, newBytes));
        // Another program's entries come in the way once the first name is replaced.
        const auto restore = qScopeGuard([] { vst::seams().changeStep = {}; });
        QString blocker;
        vst::seams().changeStep = [&](vst::ChangeStep step) {
            if (step == vst::ChangeStep::FilePut && renameFails)
                QVERIFY(vst::test::writeFile(second + QStringLiteral("/inside.txt"), "another program's"));
        };
        vst::files::Replacement replacement;
        const bool committed = replacement.commit({&one, &two}, [&](const auto &entries) {
            if (!renameFails) {
                // The name that would keep the second old file is taken.
                blocker = entries.at(1).kept;
                return vst::test::writeFile(blocker, "another program's");
            }
            return true;
        });
        QVERIFY(!committed);
        std::map<QString, QString> expected{
            {QStringLiteral("mini"), QStringLiteral("(folder)")},
            {QStringLiteral("grandes"), QStringLiteral("(folder)")},
            {QStringLiteral("mini/ropa_m_00000003"), vst::test::entryText(first)},
        };
        QVERIFY(expected.at(QStringLiteral("mini/ropa_m_00000003")).endsWith(QString::fromLatin1(oldBytes.toHex())));
        if (renameFails) {
            expected[QStringLiteral("grandes/ropa_g_00000003")] = QStringLiteral("(folder)");
            expected[QStringLiteral("grandes/ropa_g_00000003/inside.txt")] =
                vst::test::entryText(second + QStringLiteral("/inside.txt"));
        } else {
            QVERIFY(vst::test::readFile(second) == oldBytes + "(large)");
            expected[QStringLiteral("grandes/ropa_g_00000003")] = vst::test::entryText(second);
            expected[blocker.mid(wardrobe.size() + 1)] = vst::test::entryText(blocker);
        }
        // Checked while the replacement still lives: its end has nothing left to undo.
        QCOMPARE(folderEntries(wardrobe), expected);
        QVERIFY(replacement.undo());
        QCOMPARE(folderEntries(wardrobe), expected);
    }

    // A crash between keeping an old entry and the rename over it leaves both names
    // on the same entry: putting it back drops the second name (a rename between
    // two names of one entry does nothing). A link stays the same link.
    void puttingBackAnEntryNeverReplaced_data()
    {
        QTest::addColumn<Place>("place");
        QTest::newRow("a plain file") << Place::PlainFile;
        QTest::newRow("a link to a file outside") << Place::LinkToFile;
    }
    void puttingBackAnEntryNeverReplaced()
    {
        QFETCH(Place, place);
        const QString path = wardrobe + QStringLiteral("/ropa_m_00000009");
        makePlace(place, path, outside);
        const auto before = folderEntries(wardrobe);
        const QString kept = vst::files::Replacement::keptName(path, 0x1234abcd);
        QVERIFY(::linkat(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(kept).constData(),
                         0)
                == 0);
        QVERIFY(vst::files::Replacement::putBack(kept, path));
        QCOMPARE(folderEntries(wardrobe), before);
    }
};

VESTORIA_TEST(TestReplacement)
#include "tst_replacement.moc"
