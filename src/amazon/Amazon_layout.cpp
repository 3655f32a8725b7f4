// The catalogue search window's controls: their places in window coordinates,
// their looks and the binding of their events.

#include "Amazon.h"

#include "platform/HttpSocket.h"
#include "platform/PictureReader.h"
#include "shared/Backdrop.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/Percha.h"
#include "shared/Sombra.h"
#include "shared/ui/Controls.h"
#include "shared/ui/DisabledToolTip.h"
#include "shared/ui/LayoutHelpers.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

namespace {

// The fill of the window backdrop, the waiting panel and the preview frame. Busqueda turns the
// preview frame to searchingFill while a search runs.
const QColor windowColour(240, 216, 166);
const QColor inkColour(16, 6, 5);

// The waiting panel rests this much lower until the window opens.
constexpr int restingDrop = 780;

using build::make;

// The defaults give black, left-aligned, single-line text. In label, a single line is centred
// vertically, while multiline text is word-wrapped and aligned to the top.
struct Text {
    QString text;
    QFont font;
    QColor colour{Qt::black};
    Qt::Alignment align = Qt::AlignLeft;
    bool multiline = false;
};

// The sizes of the window's texts are pixels.
QFont pixels(QFont f, int size)
{
    // A size of 0 or less keeps the font's own size, so inai() with its default gives the looks
    // font unchanged.
    if (size > 0)
        f.setPixelSize(size);
    return f;
}
QFont inai(int size = 0, bool bold = false)
{
    return pixels(looks::inaiMathi(0, bold), size);
}
QFont hand(int size = 0, bool bold = false)
{
    return pixels(looks::handwriting(0, bold), size);
}

QLabel *label(QWidget *container, const char *name, const QRect &r, const Text &t)
{
    // Plain text, so that titles and prices coming from the reply are never read as rich text.
    auto *l = make<amazon::FittedLabel>(container, name, r);
    l->setText(t.text);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(t.align | (t.multiline ? Qt::AlignTop : Qt::AlignVCenter));
    l->setWordWrap(t.multiline);
    l->setFont(t.font);
    looks::setTextColour(l, t.colour);
    return l;
}

Rectangulo *rectangle(QWidget *container, const char *name, const QRect &r, const QColor &fill)
{
    auto *w = make<Rectangulo>(container, name, r);
    w->FillColor = fill;
    w->BorderWidth = 0;
    return w;
}

amazon::StrikeLine *line(QWidget *container, const char *name, QPoint from, QPoint to, const QColor &colour)
{
    // The width counts both ends. For example, from x 30 to x 72 gives 43 pixels, and the height
    // is always 1.
    auto *l = make<amazon::StrikeLine>(container, name, QRect(from, QSize(to.x() - from.x() + 1, 1)));
    l->colour = colour;
    return l;
}

QRadioButton *radio(QWidget *container, const char *name, const QRect &r, const QString &caption)
{
    // All three radio buttons have the window as their parent, which makes them one exclusive
    // group.
    auto *b = make<QRadioButton>(container, name, r);
    b->setText(caption);
    b->setFont(looks::handwriting());
    return b;
}

QString disclaimer()
{
    // The text ends with a newline.
    return QStringLiteral("PLEASE KEEP IN MIND THAT SOME OF THE CONTENT THAT WE MAKE AVAILABLE TO YOU THROUGH THIS "
                          "APPLICATION COMES FROM AMAZON WEB SERVICES. ALL SUCH CONTENT IS PROVIDED TO YOU")
           + QStringLiteral(" \"AS IS.\"")
           + QStringLiteral(" THIS CONTENT AND YOUR USE OF IT ARE SUBJECT TO CHANGE AND/OR REMOVAL AT ANY TIME.")
           + QLatin1Char('\n');
}

} // namespace


Amazon::Amazon()
{
    setObjectName(QStringLiteral("Amazon"));
    // The window is fixed at the design size, 984 by 610.
    vst::layout::setUpFixedWindow(this, QStringLiteral("Search at Amazon"), QSize(designWidth, designHeight));
    setWindowBackdrop(this, windowColour, trama_vestoria());
    vst::layout::setWindowContent(this);
    CreateControls();
    // Must come after CreateControls, because every connect uses the controls that it makes.
    bindEvents();
}

void Amazon::CreateControls()
{
    Marca_txt = label(this, "Marca_txt", {20, 2, 99, 14},
                      {QStringLiteral("Vestoria"), hand(10, true), QColor(129, 115, 93), Qt::AlignLeft,
                       true});

    // The waiting panel, below the window until it opens.
    Espera_cont = make<QWidget>(this, "Espera_cont", {20, 20 + restingDrop, 457, 457});
    // The shadows lie 7 pixels right of and below what they are under. The 450-pixel panel at (20,
    // 20) has its shadow at (27, 27), and the container is 457 so that both fit. The Sombra_cv
    // keys are 1 to 9 for the cells, then 10 to 13.
    Sombra_cv[13] = IndexedSombra::place(Espera_cont, 13, {27, 27 + restingDrop, 450, 450});
    Rect_espera = rectangle(Espera_cont, "Rect_espera", {20, 20 + restingDrop, 450, 450}, windowColour);
    Espera_foto = make<vst::BackdropCanvas>(Rect_espera, "Espera_foto", {107, 171 + restingDrop, 270, 149});
    // The waiting picture is set only when the built-in logo exists.
    if (const vst::Picture *logo = marca_para_mascara())
        Espera_foto->setBackdrop(*logo);

    // The grid panel and its nine cells.
    Fotitos_cont = make<QWidget>(this, "Fotitos_cont", {20, 20, 457, 457});
    // Hidden until a reply fills the cells.
    Fotitos_cont->hide();
    for (int i = 1; i <= 9; ++i) {
        // Column (i - 1) % 3 and row (i - 1) / 3, 155 pixels apart. For example, i = 5 gives (155,
        // 155) and i = 9 gives (310, 310). A 147-pixel cell leaves an 8-pixel gap.
        const QPoint d(155 * ((i - 1) % 3), 155 * ((i - 1) / 3));
        // Every cell uses cell 1's coordinates shifted by d.
        auto at = [d](int left, int top, int width, int height) { return QRect(QPoint(left, top) + d, QSize(width, height)); };
        Rect_fotito[i] = make<QWidget>(Fotitos_cont, "Rect_fotito", at(20, 20, 147, 147));
        Sombra_cv[i] = IndexedSombra::place(Rect_fotito[i], i, at(27, 27, 140, 140));
        Rect_fotito_medio[i] = rectangle(Rect_fotito[i], "Rect_fotito_medio", at(20, 20, 140, 140), Qt::white);
        Fotito[i] = make<vst::BackdropCanvas>(Rect_fotito_medio[i], "Fotito", at(40, 30, 100, 100));
        Fotito[i]->setCursor(Qt::PointingHandCursor);
        if (i == 2)
            Fotito[i]->setToolTip(QStringLiteral("See more at Amazon"));
        Fotito[i]->hide();
        Lista_txt[i] = label(Rect_fotito_medio[i], "Lista_txt", at(30, 134, 60, 20),
                             {QString(), inai(16), Qt::black});
        // Parented to the list price label. y 144 lies 10 pixels below the label's top at 134,
        // across the middle of its 20-pixel height.
        Fotito_tachadura[i] =
            line(Lista_txt[i], "Fotito_tachadura", QPoint(30, 144) + d, QPoint(72, 144) + d, QColor(76, 76, 76));
        Lista_txt[i]->hide();
        Oferta_txt[i] = label(Rect_fotito_medio[i], "Oferta_txt", at(90, 134, 60, 20),
                              {QString(), inai(16, true), QColor(255, 0, 0), Qt::AlignRight});
        Oferta_txt[i]->hide();
        // Runs from 0 to 100 and stays hidden until showDownloadProgress reports progress.
        Barra_descara_foto[i] = make<QProgressBar>(Rect_fotito_medio[i], "Barra_descara_foto", at(40, 149, 100, 10));
        Barra_descara_foto[i]->setRange(0, 100);
        Barra_descara_foto[i]->setValue(0);
        Barra_descara_foto[i]->setTextVisible(false);
        Barra_descara_foto[i]->hide();
    }

    conectando_txt = label(this, "conectando_txt", {20, 480, 295, 20},
                           {QString(), inai(), QColor(18, 17, 14)});
    conectando_txt->hide();

    Sombra_cv[11] = IndexedSombra::place(this, 11, {27, 507, 360, 30});
    buscar_txt = make<QLineEdit>(this, "buscar_txt", {20, 500, 360, 30});
    buscar_txt->setFont(looks::handwriting());
    looks::setBaseColour(buscar_txt, Qt::white);
    looks::setTextColour(buscar_txt, Qt::black);

    Sombra_cv[12] = IndexedSombra::place(this, 12, {402, 507, 75, 30});
    Buscar_btn = build::bevel(this, "Buscar_btn", {395, 500, 75, 30}, "-", QStringLiteral("Search"));

    featured_btn = radio(this, "featured_btn", {20, 542, 127, 20}, QStringLiteral("Featured Items"));
    Bestsellings_btn = radio(this, "Bestsellings_btn", {20, 561, 127, 20}, QStringLiteral("Bestsellings"));
    Arrivals_btn = radio(this, "Arrivals_btn", {20, 580, 127, 20}, QStringLiteral("Newest Arrivals"));
    // With this button checked, the first Busqueda picks NewestArrivals.
    Arrivals_btn->setChecked(true); // the three lie in the window and form one group

    Rueda = make<ProgressWheel>(this, "Rueda", {222, 563, 16, 16});
    Rueda->hide();
    Aclaracion2_txt = label(this, "Aclaracion2_txt", {299, 563, 171, 16},
                            {QStringLiteral("In association with Amazon"), inai(12), inkColour,
                             Qt::AlignRight});

    Sombra_cv[10] = IndexedSombra::place(this, 10, {531, 27, 440, 510});
    Rect_foto = rectangle(this, "Rect_foto", {524, 20, 440, 510}, windowColour);
    // A 400-pixel square, the same as previewSide. centrePreview and Fotito_MouseEnter work out
    // the same (544, 40) from Rect_foto.
    Foto = make<Percha>(Rect_foto, "Foto", {544, 40, 400, 400});
    Foto->setToolTip(QStringLiteral("Go to Amazon store"));
    // Stays disabled until a cell with a picture is entered.
    Foto->setEnabled(false);
    Foto_titulo_txt = label(Rect_foto, "Foto_titulo_txt", {610, 457, 255, 55},
                            {QString(), hand(12, true), Qt::black, Qt::AlignHCenter, true});
    Foto_titulo_txt->hide();
    Lista_foto_tit_txt = label(Rect_foto, "Lista_foto_tit_txt", {544, 457, 64, 20},
                               {QStringLiteral("List price"), inai(12)});
    Lista_foto_tit_txt->hide();
    Lista_foto_txt = label(Rect_foto, "Lista_foto_txt", {544, 492, 65, 20}, {QString(), inai(14)});
    // y 502 is 10 pixels below the label's top at 492.
    Foto_tachadura = line(Lista_foto_txt, "Foto_tachadura", {544, 502}, {609, 502}, Qt::black);
    Lista_foto_txt->hide();
    Oferta_foto_tit_txt = label(Rect_foto, "Oferta_foto_tit_txt", {877, 457, 67, 20},
                                {QStringLiteral("Offer price"), inai(12), Qt::black, Qt::AlignRight});
    Oferta_foto_tit_txt->hide();
    Oferta_foto_txt = label(Rect_foto, "Oferta_foto_txt", {868, 491, 76, 21},
                            {QString(), inai(18, true), QColor(255, 0, 0), Qt::AlignRight});
    Oferta_foto_txt->hide();
    Aclaracion_txt = label(this, "Aclaracion_txt", {521, 552, 447, 38},
                           {disclaimer(), inai(10), inkColour, Qt::AlignHCenter, true});

    Item_search = new vst::HttpSocket(this);
    Item_search->setObjectName(QStringLiteral("Item_search"));
    // Only slots 1 to 9 get a socket; Zoquete[0] stays null.
    for (int i = 1; i <= 9; ++i) {
        Zoquete[i] = new vst::HttpSocket(this);
        Zoquete[i]->setObjectName(QStringLiteral("Zoquete"));
    }
    parar = new QTimer(this);
    parar->setObjectName(QStringLiteral("parar"));
    parar->setInterval(pararPeriod);
    // Single-shot, so each search's start counts its 30 seconds again, and the count fires at most
    // once per search.
    parar->setSingleShot(true);
}

void Amazon::bindEvents()
{
    // Return and Enter start a search; the field goes on to handle the key.
    connect(buscar_txt, &QLineEdit::returnPressed, this, &Amazon::buscar_txt_KeyDown);
    connect(Buscar_btn, &QPushButton::clicked, this, &Amazon::Buscar_btn_Action);
    // clicked comes on every click, so clicking the order that is already checked searches again.
    connect(featured_btn, &QRadioButton::clicked, this, &Amazon::featured_btn_Action);
    connect(Bestsellings_btn, &QRadioButton::clicked, this, &Amazon::Bestsellings_btn_Action);
    connect(Arrivals_btn, &QRadioButton::clicked, this, &Amazon::Arrivals_btn_Action);
    connect(parar, &QTimer::timeout, this, &Amazon::parar_Action);
    // Only the body is passed on. The status is not looked at here, so readReply's wellFormed test
    // decides what happens.
    connect(Item_search, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &, int, const auto &, const QByteArray &body) { Item_search_PageReceived(body); });
    // A request that fails below HTTP ends the search as a stop does.
    connect(Item_search, &vst::HttpSocket::error, this, [this] { Parar_descargas(); });
    // Each lambda captures its own i, which is how every handler learns its cell.
    for (int i = 1; i <= 9; ++i) {
        connect(Zoquete[i], &vst::HttpSocket::receiveProgress, this,
                [this, i](qint64 received, qint64 total) { Zoquete_ReceiveProgress(i, received, total); });
        connect(Zoquete[i], &vst::HttpSocket::downloadComplete, this,
                [this, i](const QUrl &, int status, const QString &file) { Zoquete_DownloadComplete(i, status, file); });
        connect(Zoquete[i], &vst::HttpSocket::error, this, [this, i] { Zoquete_Error(i); });
        ControlEvents *e = ControlEvents::of(Fotito[i]);
        connect(e, &ControlEvents::mouseEnter, this, [this, i] { Fotito_MouseEnter(i); });
        connect(e, &ControlEvents::mouseDown, this, [this, i] { Fotito_MouseDown(i); });
        // The downloaded pictures are decoded off the window's thread.
        m_pictures[size_t(i)] = new vst::PictureLoader(this);
        connect(m_pictures[size_t(i)], &vst::PictureLoader::loaded, this,
                [this, i](const QImage &picture) { showDownloaded(i, picture); });
    }
    // The preview's tag "Go to Amazon store" shows also while there is no item in it.
    vst::ui::showToolTipWhileDisabled(Foto);
}
