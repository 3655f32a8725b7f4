// Ctrl+V in every multi-line box of the program: a clipboard with no data (what
// another program leaves behind when it owned the clipboard and has ended) pastes
// nothing and the program goes on; plain text pastes as before.

#include "TestMain.h"
#include "WardrobeFixture.h"

#include "garments/Visor.h"
#include "main_window/OutfitPanel.h"
#include "online/Blog.h"
#include "online/Cuentenos.h"
#include "shared/ui/TextArea.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

class TestPaste : public QObject {
    Q_OBJECT

    WardrobeFixture w;
    Principal *main = nullptr;

    // The multi-line boxes of the windows, by name.
    QList<std::pair<const char *, QPlainTextEdit *>> named() const
    {
        Visor *visor = vst::find<Visor>();
        Blog *blog = vst::find<Blog>();
        Cuentenos *feedback = vst::find<Cuentenos>();
        return {{"outfit notes", main->outfit()->Combinacion_notas_txt},
                {"event notes", main->outfit()->Evento_notas_txt},
                {"garment notes", visor->notas_txt},
                {"forum comment", blog->Mensaje_txt},
                {"forum information panel", blog->Info_panel_txt},
                {"feedback message", feedback->Mensaje_txt}};
    }

    // Every multi-line box of every window the program has open.
    static QSet<QAbstractScrollArea *> allBoxes()
    {
        QSet<QAbstractScrollArea *> found;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            for (QPlainTextEdit *box : window->findChildren<QPlainTextEdit *>())
                found.insert(box);
            for (QTextEdit *box : window->findChildren<QTextEdit *>())
                found.insert(box);
        }
        return found;
    }

    // The user puts the cursor at the end of the box's text and presses Ctrl+V.
    static void pasteInto(QPlainTextEdit *box)
    {
        box->window()->show();
        box->window()->activateWindow();
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

private slots:
    void init()
    {
        w.start(1);
        main = w.openHeld();
        QVERIFY(main);
        vst::win<Visor>();
        vst::win<Blog>();
        vst::win<Cuentenos>();
    }
    void cleanup()
    {
        main = nullptr;
        QGuiApplication::clipboard()->clear();
        w.finish();
    }

    // Every multi-line box is the one that guards its paste, and those named are
    // all there are.
    void everyBoxGuardsItsPaste()
    {
        QSet<QAbstractScrollArea *> expected;
        for (const auto &[name, box] : named()) {
            QVERIFY2(box, name);
            QVERIFY2(qobject_cast<TextArea *>(box), name);
            expected.insert(box);
        }
        QCOMPARE(allBoxes(), expected);
    }

    void paste_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a clipboard with no data") << false << u"kept"_s;
        QTest::newRow("plain text") << true << u"kept and pasted"_s;
    }
    void paste()
    {
        QFETCH(bool, text);
        QFETCH(QString, expected);
        for (const auto &[name, box] : named()) {
            box->setPlainText(u"kept"_s);
            auto *clipboard = new QMimeData;
            if (text)
                clipboard->setText(u" and pasted"_s);
            QGuiApplication::clipboard()->setMimeData(clipboard);
            QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty(), !text);
            pasteInto(box);
            QVERIFY2(box->toPlainText() == expected, name);
        }
    }
};

VESTORIA_TEST(TestPaste)
#include "tst_paste.moc"
