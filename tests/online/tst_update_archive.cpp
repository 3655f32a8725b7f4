/*
 * Tests update_archive's checks of entry paths and link targets and its unpacking, plus
 * update_files::programIn. entryPaths and linkTargets test the string rules alone. unpack builds a
 * zip or tar from a list of Entry values with update_making::writeArchive and unpacks it into a
 * new stage/out folder. It then checks the outcome, and that nothing landed beside or above that
 * folder. Other tests cover a file that is not an archive, a target folder that already exists,
 * and which names programIn accepts.
 */
#include "Fixtures.h"
#include "TestMain.h"
#include "UpdateMaking.h"

#include "online/UpdateArchive.h"
#include "online/UpdateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using update_archive::Outcome;
using update_making::Entry;
// Registered so Outcome and entry lists can be QTest data columns.
Q_DECLARE_METATYPE(update_archive::Outcome)
Q_DECLARE_METATYPE(std::vector<update_making::Entry>)

class TestUpdateArchive : public QObject {
    Q_OBJECT

    static Entry file(const char *name, const QByteArray &data = "x", int mode = 0644)
    {
        // A regular file with content "x" and mode 0644 unless given otherwise.
        return {QString::fromUtf8(name), data, Entry::File, mode, {}};
    }
    static Entry link(Entry::Kind kind, const char *name, const char *target)
    {
        // Links get mode 0777 and no data; kind picks a symbolic or a hard link.
        return {QString::fromUtf8(name), {}, kind, 0777, QString::fromUtf8(target)};
    }

private slots:
    // Any ".." component is rejected, even "a/../x", which resolves inside; "./" first and a
    // trailing slash are accepted.
    void entryPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "Vestoria_updater.app" << true;
        QTest::newRow("in a folder") << "Vestoria_updater.app/Contents/run" << true;
        QTest::newRow("dot first") << "./run" << true;
        QTest::newRow("a folder entry") << "bin/" << true;
        QTest::newRow("absolute") << "/etc/x" << false;
        QTest::newRow("climbing") << "../x" << false;
        QTest::newRow("climbing inside") << "a/../../x" << false;
        QTest::newRow("even staying inside") << "a/../x" << false;
        QTest::newRow("only a dot") << "." << false;
        QTest::newRow("empty") << "" << false;
    }
    void entryPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(update_archive::isSafeEntryPath(path), safe);
    }

    // A target is read from the entry's own folder: from "a/b/link", "../run" is "a/run", inside;
    // from "a/link", "../../run" is one level above the top, outside.
    void linkTargets_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("safe");
        QTest::newRow("beside it") << "a/link" << "run" << true;
        QTest::newRow("up, still inside") << "a/b/link" << "../run" << true;
        QTest::newRow("up and out") << "a/link" << "../../run" << false;
        QTest::newRow("out from the top") << "link" << "../run" << false;
        QTest::newRow("absolute") << "link" << "/bin/sh" << false;
        QTest::newRow("empty") << "link" << "" << false;
    }
    void linkTargets()
    {
        QFETCH(QString, entry);
        QFETCH(QString, target);
        QFETCH(bool, safe);
        QCOMPARE(update_archive::isSafeLinkTarget(entry, target), safe);
    }

    void unpack_data()
    {
        QTest::addColumn<std::vector<Entry>>("entries");
        QTest::addColumn<QString>("format");
        QTest::addColumn<Outcome>("outcome");
        // Every unpack row carries this executable (0755) updater; a successful row must leave it
        // readable and executable afterwards.
        const Entry updater = file("Vestoria_updater.app", update_making::updaterScript(), 0755);
        QTest::newRow("zip: the updater") << std::vector<Entry>{updater} << "zip" << Outcome::Unpacked;
        QTest::newRow("tar: a folder, a file, a link inside")
            << std::vector<Entry>{{QStringLiteral("app"), {}, Entry::Folder, 0755, {}}, file("app/run", "y", 0755),
                                  link(Entry::Symlink, "app/again", "run"), updater}
            << "tar" << Outcome::Unpacked;
        QTest::newRow("zip: ../ entry") << std::vector<Entry>{updater, file("../escaped")} << "zip"
                                        << Outcome::UnsafeEntry;
        QTest::newRow("tar: ../ inside a path") << std::vector<Entry>{updater, file("a/../../escaped")} << "tar"
                                                << Outcome::UnsafeEntry;
        QTest::newRow("tar: absolute path") << std::vector<Entry>{updater, file("/tmp/escaped")} << "tar"
                                            << Outcome::UnsafeEntry;
        QTest::newRow("tar: link out of the folder")
            << std::vector<Entry>{updater, link(Entry::Symlink, "out", "../..")} << "tar" << Outcome::UnsafeEntry;
        QTest::newRow("tar: absolute link") << std::vector<Entry>{updater, link(Entry::Symlink, "sh", "/bin/sh")}
                                            << "tar" << Outcome::UnsafeEntry;
        // Hard-link targets get the same containment check as symbolic ones.
        QTest::newRow("tar: hard link out of the folder")
            << std::vector<Entry>{updater, link(Entry::Hardlink, "pw", "../../etc/passwd")} << "tar"
            << Outcome::UnsafeEntry;
        // Each link read as text stays inside; followed through the links before it,
        // d/l2 is already the folder's parent, and "out" leads seven levels above.
        std::vector<Entry> chain{updater, link(Entry::Symlink, "d/l1", "..")};
        // Each d/li points at l(i-1)/.., so resolving it climbs one level more than the link
        // before it.
        for (int i = 2; i <= 7; ++i)
            chain.push_back({QStringLiteral("d/l%1").arg(i), {}, Entry::Symlink, 0777, QStringLiteral("l%1/..").arg(i - 1)});
        chain.push_back(link(Entry::Symlink, "out", "d/l7"));
        QTest::newRow("tar: a chain of links out of the folder") << chain << "tar" << Outcome::UnsafeEntry;
        QTest::newRow("zip: a chain of links out of the folder") << chain << "zip" << Outcome::UnsafeEntry;
        // Made first, "a" stays inside; the later "b" turns it to the folder's parent.
        QTest::newRow("tar: a later link turns an earlier one out")
            << std::vector<Entry>{updater, link(Entry::Symlink, "a", "b/.."), link(Entry::Symlink, "b", ".")} << "tar"
            << Outcome::UnsafeEntry;
        // x needs y and y needs x, so resolution never ends; such a loop must be rejected as
        // unsafe.
        QTest::newRow("tar: links in a loop")
            << std::vector<Entry>{updater, link(Entry::Symlink, "x", "y/z"), link(Entry::Symlink, "y", "x")} << "tar"
            << Outcome::UnsafeEntry;
        // Followed, d/l1 is d/e and d/l2 is d/e/.. = d, so "up" resolves to d/../updater, the
        // updater at the top; this is unpacked.
        QTest::newRow("tar: links that stay inside when followed")
            << std::vector<Entry>{updater, {QStringLiteral("d/e"), {}, Entry::Folder, 0755, {}},
                                  link(Entry::Symlink, "d/l1", "e"), link(Entry::Symlink, "d/l2", "l1/.."),
                                  link(Entry::Symlink, "up", "d/l2/../Vestoria_updater.app")}
            << "tar" << Outcome::Unpacked;
        // Rejected though it resolves inside: the hard link's target passes through the symbolic
        // link "here".
        QTest::newRow("tar: a hard link through a link")
            << std::vector<Entry>{updater, link(Entry::Symlink, "here", "."),
                                  link(Entry::Hardlink, "again", "here/Vestoria_updater.app")}
            << "tar" << Outcome::UnsafeEntry;
        // A named pipe is an unsafe entry, whatever its path.
        QTest::newRow("tar: a pipe") << std::vector<Entry>{updater, {QStringLiteral("p"), {}, Entry::Fifo, 0644, {}}}
                                     << "tar" << Outcome::UnsafeEntry;
    }
    void unpack()
    {
        QFETCH(std::vector<Entry>, entries);
        QFETCH(QString, format);
        QFETCH(Outcome, outcome);
        // A new folder for each row keeps rows from seeing each other's output.
        const QString work = vst::test::newFolder(QStringLiteral("unpack"));
        const QString archive = work + QStringLiteral("/a.") + format;
        // The data column picks the archive format, and the same word names the file's extension.
        QVERIFY(update_making::writeArchive(archive, entries, format == QLatin1String("zip") ? "zip" : "tar"));
        // out does not exist beforehand; unpack must create it.
        const QString into = work + QStringLiteral("/stage/out");

        const update_archive::Result r = update_archive::unpack(archive, into);
        QCOMPARE(r.outcome, outcome);
        // Nothing ever lands beside the folder or above it.
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/escaped")));
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/stage/escaped")));
        // After success stage holds only "out"; after failure it is empty, so a rejected archive
        // leaves no partial folder.
        QCOMPARE(QDir(work + QStringLiteral("/stage")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 outcome == Outcome::Unpacked ? QStringList{QStringLiteral("out")} : QStringList{});
        if (outcome != Outcome::Unpacked)
            return;
        const QString program = update_files::programIn(into, QStringLiteral("Vestoria_updater.app"));
        QVERIFY(!program.isEmpty());
        QCOMPARE(update_making::readAll(program), update_making::updaterScript());
        QVERIFY(QFileInfo(program).isExecutable());
        // The unpacked folder grants no read, write or execute permission to others.
        QVERIFY(!(QFileInfo(into).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)));
    }

    void notAnArchive()
    {
        const QString work = vst::test::newFolder(QStringLiteral("unpack"));
        // An HTML error page saved as .zip must be reported Unreadable without creating the target
        // folder.
        QVERIFY(vst::test::writeFile(work + QStringLiteral("/a.zip"), "<html>Not found</html>"));
        QCOMPARE(update_archive::unpack(work + QStringLiteral("/a.zip"), work + QStringLiteral("/out")).outcome,
                 Outcome::Unreadable);
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/out")));
    }

    void neverIntoAFolderThatExists()
    {
        const QString work = vst::test::newFolder(QStringLiteral("unpack"));
        QVERIFY(update_making::writeArchive(work + QStringLiteral("/a.zip"), {file("run")}));
        QVERIFY(QDir().mkpath(work + QStringLiteral("/out")));
        QVERIFY(vst::test::writeFile(work + QStringLiteral("/out/keep"), "mine"));
        // An existing target folder yields WriteFailed, and the file already in it is left
        // unchanged.
        QCOMPARE(update_archive::unpack(work + QStringLiteral("/a.zip"), work + QStringLiteral("/out")).outcome,
                 Outcome::WriteFailed);
        QCOMPARE(update_making::readAll(work + QStringLiteral("/out/keep")), QByteArray("mine"));
    }

    // Only a plain name of a regular file directly inside the folder is found; slashes, absolute
    // or climbing names, links, folders and missing names give an empty result.
    void programLookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("the updater") << "Vestoria_updater.app" << true;
        QTest::newRow("a slash") << "sub/run" << false;
        QTest::newRow("absolute") << "/bin/sh" << false;
        QTest::newRow("climbing") << "../a.zip" << false;
        QTest::newRow("a link") << "again" << false;
        QTest::newRow("a folder") << "sub" << false;
        QTest::newRow("not there") << "other.app" << false;
    }
    void programLookup()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        const QString work = vst::test::newFolder(QStringLiteral("lookup"));
        QVERIFY(update_making::writeArchive(work + QStringLiteral("/a.zip"), {}));
        const QString folder = work + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        QVERIFY(vst::test::writeFile(folder + QStringLiteral("/Vestoria_updater.app"), "run"));
        QVERIFY(vst::test::writeFile(folder + QStringLiteral("/sub/run"), "run"));
        // "again" is a symbolic link to the updater, used by the "a link" row.
        QVERIFY(QFile::link(QStringLiteral("Vestoria_updater.app"), folder + QStringLiteral("/again")));
        QCOMPARE(!update_files::programIn(folder, name).isEmpty(), found);
    }
};

VESTORIA_TEST(TestUpdateArchive)
#include "tst_update_archive.moc"
