/*
 * These tests check the one shared menu bar from MenuBar1::instance(). They cover the style's
 * extension icons, the order, captions, shortcuts and kinds of menus and items, and how the same
 * menus are installed on several windows' bars. They also check that handlers are bound by item
 * name and that Help tells where the manual is when nothing opens it. The Edit items are checked
 * against the focused field, and the shortcuts from any active window. The import folder and the
 * picture file type complete the set. Tests that build a Vestoria create FakeSeams first and close
 * the service addresses at their end, as tst_links does in cleanup.
 */
#include "Dialogs.h"
#include "FakeSeams.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "shared/FileTypes1.h"
#include "app/LazyIconStyle.h"
#include "app/MenuBar1.h"
#include "core/Vestoria.h"
#include "garments/PictureFiles.h"
#include "Waits.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTextEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTest>

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    // The program's style gives the menu bar's extension button the style's own
    // icons (read when first drawn).
    void extensionIconsAreTheStylesOwn()
    {
        // A bare QProxyStyle is the reference: it gives the underlying style's icons unchanged, so
        // any difference comes from LazyIconStyle.
        LazyIconStyle lazy;
        QProxyStyle plain;
        for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon mine = lazy.standardIcon(which);
            const QIcon theirs = plain.standardIcon(which);
            // Checking that the reference is non-null keeps the comparisons below from passing on
            // two null icons.
            QVERIFY(!theirs.isNull());
            QVERIFY(!mine.isNull());
            QCOMPARE(mine.availableSizes(), theirs.availableSizes());
            // Both the available sizes and the size chosen for a 32×32 request must match, and so
            // must the 16×16 pixels.
            QCOMPARE(mine.actualSize(QSize(32, 32)), theirs.actualSize(QSize(32, 32)));
            QCOMPARE(mine.pixmap(QSize(16, 16)).toImage(), theirs.pixmap(QSize(16, 16)).toImage());
        }
        // Any other icon is the style's, as it is.
        QCOMPARE(lazy.standardIcon(QStyle::SP_DialogOkButton).pixmap(QSize(16, 16)).toImage(),
                 plain.standardIcon(QStyle::SP_DialogOkButton).pixmap(QSize(16, 16)).toImage());
    }

    void menusInOrder()
    {
        QStringList names, captions;
        for (QMenu *m : MenuBar1::instance().menus()) {
            names << m->objectName();
            captions << m->title();
        }
        // Object names and captions are compared as ordered lists, so reordering the menus fails
        // this test. Only File and Edit carry a mnemonic ampersand.
        QCOMPARE(names, (QStringList{QStringLiteral("FileMenu"), QStringLiteral("EditMenu"),
                                     QStringLiteral("Designers_general"), QStringLiteral("Menu_Help")}));
        QCOMPARE(captions, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("For Designers"),
                                        QStringLiteral("Help")}));
    }

    // Every entry of every menu: name, caption ("-" for a separator), shortcut.
    void items_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        // Each entry reads "objectName|text|shortcut", and the last part is empty when there is no
        // shortcut; e.g. "FileQuit|Quit|Ctrl+Q". Separators keep object names such as
        // UntitledMenu1.
        QTest::newRow("File") << QStringLiteral("FileMenu")
                              << QStringList{QStringLiteral("FileQuit|Quit|Ctrl+Q"), QStringLiteral("Menu_importar|Import Photo|"),
                                             QStringLiteral("Menu_camara|Camera|")};
        QTest::newRow("Edit") << QStringLiteral("EditMenu")
                              << QStringList{QStringLiteral("EditUndo|&Undo|Ctrl+Z"), QStringLiteral("UntitledMenu1|-|"),
                                             QStringLiteral("EditCut|Cu&t|Ctrl+X"), QStringLiteral("EditCopy|&Copy|Ctrl+C"),
                                             QStringLiteral("EditPaste|&Paste|Ctrl+V"), QStringLiteral("EditClear|&Delete|"),
                                             QStringLiteral("UntitledMenu0|-|"), QStringLiteral("EditSelectAll|Select &All|Ctrl+A")};
        QTest::newRow("For Designers") << QStringLiteral("Designers_general")
                                       << QStringList{QStringLiteral("Menu_tiendas|Setup Your Orbel Fashion Designer Account|")};
        QTest::newRow("Help") << QStringLiteral("Menu_Help")
                              << QStringList{QStringLiteral("Menu_Ayuda|Help Documentation|"), QStringLiteral("Menu_web|Vestoria Web Page|"),
                                             QStringLiteral("Menu_update|Software Update|"), QStringLiteral("Menu_about|About Vestoria|"),
                                             QStringLiteral("Menu_clima|Set Weather|"), QStringLiteral("Menu_cuentenos|Tell Us Something|"),
                                             QStringLiteral("Menu_editor_guardarropas|Wardrobe editor|"),
                                             QStringLiteral("Menu_regalito|Dedicated to|")};
    }
    void items()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        QStringList found;
        const auto actions = MenuBar1::instance().menu(menu)->actions();
        // PortableText gives "Ctrl+Q" rather than a platform's native spelling, so the expected
        // strings hold on every platform.
        for (QAction *a : actions)
            found << a->objectName() + QLatin1Char('|') + (a->isSeparator() ? QStringLiteral("-") : a->text()) + QLatin1Char('|')
                         + a->shortcut().toString(QKeySequence::PortableText);
        QCOMPARE(found, entries);
    }

    void applicationMenuItemsKeepTheirOrder()
    {
        QStringList app;
        const auto actions = MenuBar1::instance().menu(QStringLiteral("Menu_Help"))->actions();
        for (QAction *a : actions)
            if (MenuBar1::instance().kind(a->objectName()) == MenuBar1::Kind::ApplicationMenu)
                app << a->text();
        QCOMPARE(app, (QStringList{QStringLiteral("About Vestoria"), QStringLiteral("Set Weather"),
                                   QStringLiteral("Wardrobe editor"), QStringLiteral("Dedicated to")}));
        QCOMPARE(MenuBar1::instance().kind(QStringLiteral("FileQuit")), MenuBar1::Kind::Quit);
    }

    void windowsShareTheMenus()
    {
        QMainWindow a, b;
        // Installing on two bars must give both the same QAction objects, not copies. The first of
        // them is the File menu's own menuAction.
        MenuBar1::instance().install(a.menuBar());
        MenuBar1::instance().install(b.menuBar());
        QCOMPARE(a.menuBar()->actions(), b.menuBar()->actions());
        QCOMPARE(a.menuBar()->actions().first(), MenuBar1::instance().menus().front()->menuAction());
    }

    void handlersAreBoundByItemName()
    {
        // The fake seams exist before the Vestoria is built and outlive it, since they are
        // declared first.
        vst::test::FakeSeams fake;
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/site/");
        Vestoria v;
        v._ApplicationAddMenuHandlers();
        // Eleven handlers are bound, and each is named after an item that exists in the shared
        // bar.
        QCOMPARE(v.menuHandlerNames().size(), 11);
        for (const QString &name : v.menuHandlerNames())
            QVERIFY2(MenuBar1::instance().item(name), qPrintable(name));
        MenuBar1::instance().item(QStringLiteral("Menu_web"))->trigger();
        MenuBar1::instance().item(QStringLiteral("Menu_Ayuda"))->trigger();
        // URLs are recorded in trigger order: the maker address itself for Menu_web, then that
        // address joined with vestoria_manual.pdf for Menu_Ayuda.
        QCOMPARE(fake.openedUrls, (std::vector<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/site/")),
                                                     QUrl(QStringLiteral("http://127.0.0.1:9/site/vestoria_manual.pdf"))}));
        // runMenuHandler returns false for an item without a bound handler.
        QVERIFY(!v.runMenuHandler(QStringLiteral("EditCut"))); // the framework's own items have no handler
        vst::test::closeServiceAddresses();
    }

    // Help Documentation with nothing to open the manual: the user is told where
    // it is; when something opens it, nothing is said.
    void helpThatNothingOpensSaysWhere_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("nothing opens it") << false;
        QTest::newRow("a browser opens it") << true;
    }
    void helpThatNothingOpensSaysWhere()
    {
        QFETCH(bool, opened);
        vst::test::FakeSeams fake;
        fake.urlsOpen = opened;
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/site/");
        Vestoria v;
        v._ApplicationAddMenuHandlers();
        MenuBar1::instance().item(QStringLiteral("Menu_Ayuda"))->trigger();
        const QUrl manual(QStringLiteral("http://127.0.0.1:9/site/vestoria_manual.pdf"));
        QCOMPARE(fake.openedUrls, std::vector<QUrl>{manual});
        // With nothing to open it, the message is the fixed sentence, a newline, then the manual's
        // URL, e.g. ending in "/site/vestoria_manual.pdf".
        QCOMPARE(vst::test::dialogText(),
                 opened ? QString()
                        : QStringLiteral("The help document could not be opened. It is at\n") + manual.toString());
        // The dialog is dismissed so that the next row starts with no dialog text.
        vst::test::dismissDialog();
        vst::test::closeServiceAddresses();
    }

    void editItemsDriveTheFocusedField()
    {
        QWidget w;
        auto *field = new QLineEdit(QStringLiteral("hello world"), &w);
        w.show();
        // Focus only reaches the field in an active window, and the Edit items act on whichever
        // widget has focus.
        QApplication::setActiveWindow(&w);
        field->setFocus();
        VST_TRY_COMPARE(QApplication::focusWidget(), field);
        MenuBar1::instance().item(QStringLiteral("EditSelectAll"))->trigger();
        VST_TRY_COMPARE(field->selectedText(), QStringLiteral("hello world"));
        MenuBar1::instance().item(QStringLiteral("EditClear"))->trigger();
        VST_TRY_COMPARE(field->text(), QString());
        // Undo bringing the text back shows that Delete went through the field's own undoable
        // edit.
        MenuBar1::instance().item(QStringLiteral("EditUndo"))->trigger();
        VST_TRY_COMPARE(field->text(), QStringLiteral("hello world"));
    }

    // Delete takes the selection, and nothing when there is none.
    void deleteTakesOnlyTheSelection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("left");
        // from and to are character positions: 0..6 takes "hello " to leave "world", and 5..11
        // takes " world" to leave "hello". Equal positions mean no selection.
        QTest::newRow("line, no selection") << QStringLiteral("line") << 0 << 0 << QStringLiteral("hello world");
        QTest::newRow("line, a word") << QStringLiteral("line") << 0 << 6 << QStringLiteral("world");
        QTest::newRow("text, no selection") << QStringLiteral("text") << 0 << 0 << QStringLiteral("hello world");
        QTest::newRow("text, a word") << QStringLiteral("text") << 5 << 11 << QStringLiteral("hello");
    }
    void deleteTakesOnlyTheSelection()
    {
        QFETCH(QString, kind);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, left);
        QWidget w;
        QLineEdit *line = nullptr;
        QTextEdit *text = nullptr;
        if (kind == QLatin1String("line")) {
            line = new QLineEdit(QStringLiteral("hello world"), &w);
            // setSelection takes a start and a length, so to − from is 0 in the no-selection rows;
            // the cursor is then placed without selecting.
            line->setSelection(from, to - from);
            if (from == to)
                line->setCursorPosition(from);
        } else {
            text = new QTextEdit(&w);
            text->setPlainText(QStringLiteral("hello world"));
            QTextCursor c = text->textCursor();
            c.setPosition(from);
            // KeepAnchor leaves the anchor at from, so the text between from and to is selected.
            c.setPosition(to, QTextCursor::KeepAnchor);
            text->setTextCursor(c);
        }
        // The cast is needed because the two operands of ?: are different pointer types.
        QWidget *field = line ? static_cast<QWidget *>(line) : text;
        w.show();
        QApplication::setActiveWindow(&w);
        field->setFocus();
        VST_TRY_COMPARE(QApplication::focusWidget(), field);
        MenuBar1::instance().item(QStringLiteral("EditClear"))->trigger();
        QCoreApplication::processEvents(); // the item acts once the menu has closed
        QCOMPARE(line ? line->text() : text->toPlainText(), left);
    }

    // The menu bar's shortcuts work from every window, not only from the one whose
    // bar shows the menus: here Quit, from a window of its own and from a sheet.
    void shortcutsWorkFromEveryWindow_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::newRow("another window") << false;
        QTest::newRow("a sheet over the window with the menus") << true;
    }
    void shortcutsWorkFromEveryWindow()
    {
        QFETCH(bool, sheet);
        vst::test::FakeSeams fake;
        QMainWindow main;
        // Only the main window's bar has the menus installed; the target is a separate top-level
        // widget or a window-modal dialog parented to it.
        MenuBar1::instance().install(main.menuBar());
        main.show();
        main.activateWindow();
        QVERIFY(vst::test::waitForActive(&main));
        QWidget other;
        QDialog over(&main);
        QWidget *target = &other;
        if (sheet) {
            over.setWindowModality(Qt::WindowModal);
            target = &over;
        }
        target->show();
        QVERIFY(vst::test::waitForExposed(target));
        QApplication::setActiveWindow(target);
        VST_TRY_COMPARE(QApplication::activeWindow(), target);
        // Ctrl+Q goes to the target, which is active, never to the main window.
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        // The fake records one quit, with status 0.
        VST_TRY_COMPARE(fake.quits, std::vector<int>{0});
        QVERIFY(!main.isVisible());
    }

    // Import Photo's dialog opens in Documents, or in the home folder when there is
    // no Documents, and its file-name field is empty.
    void importPhotoStartsInDocumentsOrHome_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::newRow("no Documents") << false;
        QTest::newRow("Documents") << true;
    }
    void importPhotoStartsInDocumentsOrHome()
    {
        QFETCH(bool, documents);
        // Documents is removed and, in the second row, made again under the real home path, so the
        // starting folder follows its presence. It is removed again at the end.
        const QString docs = QDir::homePath() + QStringLiteral("/Documents");
        QDir(docs).removeRecursively();
        if (documents)
            QVERIFY(QDir().mkpath(docs));
        const QString folder = picture_files::startingFolder();
        QCOMPARE(QFileInfo(folder).absoluteFilePath(), documents ? docs : QDir::homePath());
        // The dialog as the open-file seam makes it.
        QFileDialog dialog(nullptr, QStringLiteral("Open your picture"), folder, FileTypes1::IMAGENES().dialogFilter());
        // Qt's own dialog is forced because a native dialog has no child widgets for findChild to
        // reach.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QString());
        // The dialog opens in the same folder that startingFolder returned.
        QCOMPARE(QFileInfo(dialog.directory().absolutePath()).absoluteFilePath(), QFileInfo(folder).absoluteFilePath());
        QDir(docs).removeRecursively();
    }

    void pictureFileType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        // The length is given explicitly because the bytes are not a plain text literal; 9 bytes
        // in all.
        const QByteArray jpeg("\xFF\xD8\xFF\xE0 rest", 9);
        QTest::newRow("jpg") << QStringLiteral("a.jpg") << QByteArray("x") << true;
        QTest::newRow("JPEG upper case") << QStringLiteral("a.JPEG") << QByteArray("x") << true;
        QTest::newRow("psd") << QStringLiteral("a.psd") << QByteArray("x") << true;
        QTest::newRow("Tif") << QStringLiteral("a.Tif") << QByteArray("x") << true;
        QTest::newRow("pict") << QStringLiteral("a.pict") << QByteArray("x") << true;
        // Extensions match without regard to case, but only those listed, so tiff, gif and pct are
        // refused.
        QTest::newRow("tiff is not listed") << QStringLiteral("a.tiff") << QByteArray("x") << false;
        QTest::newRow("gif") << QStringLiteral("a.gif") << QByteArray("x") << false;
        QTest::newRow("pct") << QStringLiteral("a.pct") << QByteArray("x") << false;
        QTest::newRow("JPEG without extension") << QStringLiteral("photo") << jpeg << true;
        QTest::newRow("other file without extension") << QStringLiteral("notes") << QByteArray("hello") << false;
        // When a file has an extension, the extension decides, even if the content has the JPEG
        // bytes. The content is read only when there is no extension.
        QTest::newRow("JPEG with another extension") << QStringLiteral("a.txt") << jpeg << false;
    }
    void pictureFileType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        // Each row writes its file into a fresh folder, so earlier rows' files cannot interfere.
        const QString path = vst::test::newFolder() + QLatin1Char('/') + name;
        QVERIFY(vst::test::writeFile(path, content));
        QCOMPARE(FileTypes1::IMAGENES().matches(path), accepted);
    }

    void pictureFileTypeAttributes()
    {
        const FileType &t = FileTypes1::IMAGENES();
        QCOMPARE(t.name, QStringLiteral("IMAGENES"));
        QCOMPARE(t.extensions.join(QLatin1Char(';')), QStringLiteral("jpg;jpeg;psd;png;tif;bmp;pict"));
        QCOMPARE(t.macType, QStringLiteral("JPEG"));
        QCOMPARE(t.macCreator, QStringLiteral("????"));
        QVERIFY(t.dialogFilter().contains(QLatin1String("*.pict")));
        // The dialog filter lists upper-case patterns as well as the lower-case extensions.
        QVERIFY(t.dialogFilter().contains(QLatin1String("*.JPG")));
        // IMAGENES returns the same object on every call.
        QCOMPARE(&FileTypes1::IMAGENES(), &FileTypes1::IMAGENES());
    }
};

VESTORIA_TEST(TestMenus)
#include "tst_menus.moc"
