// The showroom window's controls: their places in window coordinates, their looks
// and the binding of their events.

#include "Orbel.h"

#include "platform/PictureReader.h"

#include "platform/HttpSocket.h"
#include "shared/Backdrop.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/FittedLabel.h"
#include "shared/Looks.h"
#include "shared/Sombra.h"
#include "shared/ui/Controls.h"
#include "shared/ui/LayoutHelpers.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// The showroom's ground colour, the same as the fill of showroom::soonPicture(); the window's
// backdrop and every rectangle made here take it.
const QColor windowColour(240, 216, 166);

using build::make;

// The look of a label's text: black, left-aligned and on one line unless set otherwise; multiline
// both wraps the words and puts the text at the top of its box.
struct Text {
    QString text;
    QFont font;
    QColor colour{Qt::black};
    Qt::Alignment align = Qt::AlignLeft;
    bool multiline = false;
};

// A label that shows its text as plain text, whatever the text holds, smaller
// when it does not fit its box.
QLabel *label(QWidget *container, const char *name, const QRect &r, const Text &t)
{
    auto *l = make<FittedLabel>(container, name, r);
    l->setText(t.text);
    // Plain text, so that store, collection and item names that come from the server are never
    // read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(t.align | (t.multiline ? Qt::AlignTop : Qt::AlignVCenter));
    l->setWordWrap(t.multiline);
    l->setFont(t.font);
    looks::setTextColour(l, t.colour);
    return l;
}

Rectangulo *rectangle(QWidget *container, const char *name, const QRect &r)
{
    auto *w = make<Rectangulo>(container, name, r);
    w->FillColor = windowColour;
    w->BorderWidth = 0;
    return w;
}

PagePanel *pagePanel(QWidget *container, const char *name, const QRect &r, int pages)
{
    auto *p = new PagePanel(container, pages);
    p->setObjectName(QLatin1String(name));
    // No anchors: the panel keeps this rectangle, as the window's size is fixed. Page 0 shows
    // until the window turns to another page.
    vst::layout::place(p, r);
    p->fitPages();
    p->setValue(0);
    return p;
}

// The left and top of cell i's frame: a pitch of 155 pixels, row by row.
QPoint frameCorner(int i)
{
    // For example, cell 5 is column (4 % 3) = 1 and row 4 / 3 = 1, so its corner is (175, 235);
    // cell 9 stands at (330, 390). Frames of 147 pixels at this pitch leave gaps of 8.
    return QPoint(20 + 155 * ((i - 1) % 3), 80 + 155 * ((i - 1) / 3));
}

// Where the picture canvas of cell i stands within its frame: cells 6 and 7 keep
// places of their own.
QPoint canvasOffset(int i)
{
    // For example, cell 6's 127-pixel canvas starts 12 pixels right of its frame's corner and 4
    // down, where the others use 9 and 2.
    if (i == 6)
        return {12, 4};
    if (i == 7)
        return {16, 2};
    return {9, 2};
}

} // namespace

Orbel::Orbel()
{
    setObjectName(QStringLiteral("Orbel"));
    vst::layout::setUpFixedWindow(this, QStringLiteral("Orbel Fashion Designers Virtual Showroom"), QSize(designWidth, designHeight));
    setWindowBackdrop(this, windowColour, tramachica());
    // Set before CreateControls: every control below is placed in window coordinates, measured
    // from this widget's corner.
    vst::layout::setWindowContent(this);
    CreateControls();
}

void Orbel::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
}

void Orbel::_CreateControls0()
{
    Rectangle1 = rectangle(this, "Rectangle1", {0, 68, 984, 482});

    // The left half: the grid (page 0) and the waiting page (page 1).
    Panel_miniaturas = pagePanel(this, "Panel_miniaturas", {13, 15, 478, 535}, 2);
    // Rectangles from here on are window coordinates, whatever their container: Fotitos_cont and
    // its first frame both start at (20, 80).
    QWidget *grid = Panel_miniaturas->page(0);
    Tienda_txt = label(grid, "Tienda_txt", {70, 20, 345, 28}, {QString(), looks::inaiMathi(20), Qt::black, Qt::AlignHCenter});
    Coleccion_txt = label(grid, "Coleccion_txt", {70, 46, 345, 28},
                          {QString(), looks::inaiMathi(12, true), Qt::black, Qt::AlignHCenter});
    // 457 pixels square: two pitches of 155 plus one frame of 147 (310 + 147).
    Fotitos_cont = make<QWidget>(grid, "Fotitos_cont", {20, 80, 457, 457});
    for (int i = 1; i <= 9; ++i) {
        const QPoint corner = frameCorner(i);
        Rect_fotito[i] = make<QWidget>(Fotitos_cont, "Rect_fotito", QRect(corner, QSize(147, 147)));
        QProgressBar *bar = make<QProgressBar>(Rect_fotito[i], "Barra_descara_foto",
                                               QRect(corner + QPoint(20, 129), QSize(100, 10)));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->hide();
        Barra_descara_foto[i] = bar;
        // The cell keeps its number i and its frame as parent. It stays hidden until showItem or
        // failCell shows a picture or the placeholder.
        auto *cell = new orbel::Fotito(i, Rect_fotito[i]);
        cell->setObjectName(QStringLiteral("Fotito"));
        vst::layout::place(cell, QRect(corner + canvasOffset(i), QSize(127, 127)));
        cell->hide();
        Fotito[i] = cell;
    }

    // Event_Open and each query turn Panel_miniaturas to this page; the reply turns it back to the
    // grid.
    QWidget *waiting = Panel_miniaturas->page(1);
    Rect_espera = rectangle(waiting, "Rect_espera", {27, 80, 450, 450});
    Espera_foto = make<vst::BackdropCanvas>(waiting, "Espera_foto", {114, 231, 270, 149});
    if (const vst::Picture *logo = marca_para_mascara())
        Espera_foto->setBackdrop(*logo);

    // The right half: the item (page 0), the brand (page 1) and the titles (page 2).
    Panel_foto = pagePanel(this, "Panel_foto", {500, 15, 468, 535}, 3);
    QWidget *item = Panel_foto->page(0);
    // Disabled until the pointer enters a cell. Its size is the size every downloaded item picture
    // is decoded at.
    Foto = make<Percha>(item, "Foto", {505, 80, 457, 457});
    Foto->setEnabled(false);
    Foto_titulo_txt = label(item, "Foto_titulo_txt", {600, 24, 255, 55},
                            {QString(), looks::inaiMathi(18, true), Qt::black, Qt::AlignHCenter, true});
    Foto_titulo_txt->hide();
    Marca_cv = make<Percha>(Panel_foto->page(1), "Marca_cv", {505, 80, 457, 457});
    QWidget *titles = Panel_foto->page(2);
    const QColor titleColour(0x25, 0x1D, 0x10);
    Titulos_txt[2] = label(titles, "Titulos_txt", {619, 259, 231, 49},
                           {QStringLiteral("ORBEL"), looks::handwriting(36, true), titleColour, Qt::AlignHCenter, true});
    Titulos_txt[3] = label(titles, "Titulos_txt", {619, 320, 231, 49},
                           {QStringLiteral("Fashion Designers\nVirtual Showroom"), looks::handwriting(14, true),
                            titleColour, Qt::AlignHCenter, true});
}

void Orbel::_CreateControls1()
{
    // The shadow first, so that it lies beneath its button.
    Sombra_cv = new Sombra(this);
    Sombra_cv->setObjectName(QStringLiteral("Sombra_cv"));
    vst::layout::place(Sombra_cv, {27, 572, 75, 30});
    Sombra_cv->Redonda = false;
    Sombra_cv->open();
    // Its text is also its state: Buscar_btn_Action starts a query only while it reads "Refresh"
    // and stops one otherwise, so this starting text must stay.
    Buscar_btn = build::bevel(this, "Buscar_btn", {20, 565, 75, 30}, "-", QStringLiteral("Refresh"));
    Rueda = make<ProgressWheel>(this, "Rueda", {124, 576, 16, 16});
    Rueda->hide();
    conectando_txt = label(this, "conectando_txt", {172, 575, 295, 20},
                           {QString(), looks::inaiMathi(), QColor(0x12, 0x11, 0x0E)});
    conectando_txt->hide();
    Titulos_txt[1] = label(this, "Titulos_txt", {884, 594, 99, 14},
                           {QStringLiteral("Vestoria"), looks::handwriting(10, true), QColor(0x35, 0x2D, 0x0F),
                            Qt::AlignLeft, true});

    Orbel_http = new vst::HttpSocket(this);
    Orbel_http->setObjectName(QStringLiteral("Orbel_http"));
    Descarga_marca_http = new vst::HttpSocket(this);
    Descarga_marca_http->setObjectName(QStringLiteral("Descarga_marca_http"));
    for (int i = 1; i <= 9; ++i) {
        Zoquete[i] = new vst::HttpSocket(this);
        Zoquete[i]->setObjectName(QStringLiteral("Zoquete"));
    }
    parar = new QTimer(this);
    parar->setObjectName(QStringLiteral("parar"));
    parar->setInterval(pararPeriod);
    // Single shot: Buscar_orbel restarts it and Parar_descargas stops it, so each start gives one
    // timeout at most.
    parar->setSingleShot(true);

    // ---- Events
    connect(ControlEvents::of(Fotitos_cont), &ControlEvents::mouseExit, this, &Orbel::Fotitos_cont_MouseExit);
    connect(Buscar_btn, &QPushButton::clicked, this, &Orbel::Buscar_btn_Action);
    for (int i = 1; i <= 9; ++i) {
        connect(Zoquete[i], &vst::HttpSocket::receiveProgress, this,
                [this, i](qint64 received, qint64 total) { Zoquete_ReceiveProgress(i, received, total); });
        connect(Zoquete[i], &vst::HttpSocket::downloadComplete, this,
                [this, i](const QUrl &, int status, const QString &file) { Zoquete_DownloadComplete(i, status, file); });
        connect(Zoquete[i], &vst::HttpSocket::error, this, [this, i] { Zoquete_Error(i); });
        ControlEvents *e = ControlEvents::of(Fotito[i]);
        connect(e, &ControlEvents::mouseEnter, this, [this, i] { Fotito_MouseEnter(i); });
        connect(e, &ControlEvents::mouseDown, this, [this, i] { Fotito_MouseDown(i); });
    }
    connect(parar, &QTimer::timeout, this, &Orbel::parar_Action);
    connect(Orbel_http, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &, int, const auto &, const QByteArray &content) { Orbel_http_PageReceived(content); });
    // A query that fails below HTTP (no connection) ends as a stop does.
    connect(Orbel_http, &vst::HttpSocket::error, this, [this] { Parar_descargas(); });
    connect(Descarga_marca_http, &vst::HttpSocket::downloadComplete, this,
            [this](const QUrl &, int status, const QString &file) { Descarga_marca_http_DownloadComplete(status, file); });
    connect(ControlEvents::of(Marca_cv), &ControlEvents::mouseDown, this, [this] { Marca_cv_MouseDown(); });

    // The downloaded pictures are decoded off the window's thread.
    for (int i = 1; i <= 9; ++i) {
        // One loader per cell, so the cells decode apart from each other and Limpiar_ventanitas
        // can cancel each one alone.
        m_itemPictures[size_t(i)] = new vst::PictureLoader(this);
        connect(m_itemPictures[size_t(i)], &vst::PictureLoader::loaded, this,
                [this, i](const QImage &picture) { showItem(i, picture); });
    }
    m_brandPicture = new vst::PictureLoader(this);
    // A failed brand download reaches showBrand with a null image, which shows the placeholder.
    connect(m_brandPicture, &vst::PictureLoader::loaded, this, &Orbel::showBrand);
}
