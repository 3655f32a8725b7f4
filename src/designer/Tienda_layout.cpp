// The designer account window's controls: their places in window coordinates,
// their looks and the binding of their events.

#include "Tienda.h"
#include "shared/Looks.h"

#include "main_window/GarmentDrag.h"
#include "shared/Backdrop.h"
#include "shared/BackdropCanvas.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/Controls.h"
#include "shared/ui/LayoutHelpers.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QTabBar>


namespace {

// Text colour shared by caption(), Pais and Mensaje_txt.
const QColor captionColour(16, 6, 5);

// The plain sans-serif text of the window's captions, fields and buttons: the
// system font, as every window maps it.
QFont plainFont(int size = 0, bool bold = false)
{
    return looks::typeface(QStringLiteral("System"), size, bold);
}

// Builds a caption label and stores it in the map under its index, replacing any earlier entry at
// that index. Indexes 1–10, 13 and 14 go on the account page, and 11 and 12 on the collection
// page.
QLabel *caption(QWidget *page, std::map<int, tienda::Titulos_txt *> &array, int index, const QRect &r, const QString &text,
                Qt::Alignment align = Qt::AlignLeft)
{
    auto *t = new tienda::Titulos_txt(index, page);
    t->setObjectName(QStringLiteral("Titulos_txt"));
    vst::layout::place(t, r);
    t->setText(text);
    t->setTextFormat(Qt::PlainText);
    // Top-aligned: a field that overlaps the caption's foot leaves its text whole.
    t->setAlignment(align | Qt::AlignTop);
    t->setFont(plainFont());
    t->setContentsMargins(0, 0, 0, 0);
    build::setTextColour(t, captionColour);
    array[index] = t;
    return t;
}

QLineEdit *field(QWidget *page, const char *name, const QRect &r)
{
    QLineEdit *f = build::editField(page, name, r, {});
    f->setFont(plainFont());
    return f;
}

// Configures a bar already built by the caller, so the same code serves a plain QProgressBar and
// an item bar. Its parent comes from b itself. Each bar starts at 0 of 100 and stays hidden until
// a transfer shows it.
QProgressBar *bar(QProgressBar *b, QWidget *page, const char *name, const QRect &r)
{
    b->setObjectName(QLatin1String(name));
    vst::layout::place(b, r);
    b->setRange(0, 100);
    b->setValue(0);
    b->setTextVisible(false);
    b->hide();
    (void)page;
    return b;
}

// Joined with blank lines into the terms text in CreateControls.
const char *const termsParagraphs[] = {
    "TERMS:",
    "Vestoria Orbel Virtual Showroom is a service developed for the promotion of new FASHION DESIGNERS creations.",
    "The user authorizes Corvalmitex to publish all the images and data uploaded using this service.",
    "The user agrees to accept the responsibility of  all the data, brands, images, copyrights, etc updated to the "
    "service.",
    "Vestoria Orbel  is under beta development and Corvalmitex reserves the right to suspend or modify the service at "
    "any time without any previous advice.",
    "Corvalmitex reserves the right to accept, refuse, suspend, etc. any  account or item uploaded.",
    "This service is offered as a FREE courtesy to fashion designers.",
    "Vestoria Orbel is a service, and it is not part of the Vestoria software.",
};

} // namespace

// ------------------------------------------------------------------ the tab panel

tienda::PagePanel::PagePanel(QWidget *window, const QRect &r, const QStringList &tabs)
    : QWidget(window)
{
    // The tab bar and every page are children of the window, not of this panel. As a result,
    // controls on a page use window coordinates, and the tabs can be raised above the pages.
    vst::layout::place(this, r);
    m_tabs = new QTabBar(window);
    m_tabs->setObjectName(QStringLiteral("Panel_orbel_tabs"));
    for (const QString &t : tabs)
        m_tabs->addTab(t);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { color: black; background: #E6D2AA; border: 1px solid #7A6A4F; padding: 3px 12px; }"
        "QTabBar::tab:selected { background: #F7EBD2; }"));
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->ensurePolished();
    const QSize hint = m_tabs->sizeHint();
    // Centres the tabs across r. For example, left 20, width 944 and a hint 400 wide give x = 20 +
    // (944 − 400) / 2 = 292.
    vst::layout::place(m_tabs, {r.left() + (r.width() - hint.width()) / 2, r.top(), hint.width(), hint.height()});
    m_frame = new QFrame(this);
    m_frame->setFrameShape(QFrame::StyledPanel);
    // The frame starts half a tab height down, so the tabs sit across its top edge.
    m_frame->setGeometry(0, hint.height() / 2, r.width(), r.height() - hint.height() / 2);
    for (int i = 0; i < tabs.size(); ++i) {
        // Each page covers the whole window, and only page 0 starts visible.
        auto *page = new QWidget(window);
        page->setObjectName(QStringLiteral("Panel_orbel_page%1").arg(i));
        page->setGeometry(0, 0, window->width(), window->height());
        page->setVisible(i == 0);
        m_pages << page;
    }
    // Shows only the chosen page, then raises the tabs again, because the pages were created after
    // the tab bar and would otherwise cover it.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        for (int i = 0; i < m_pages.size(); ++i)
            m_pages[i]->setVisible(i == index);
        m_tabs->raise();
    });
}

int tienda::PagePanel::value() const
{
    return m_tabs->currentIndex();
}

// Called with 3 by Guardar_coleccion_btn_Action to show the Terms tab.
void tienda::PagePanel::setValue(int page)
{
    m_tabs->setCurrentIndex(page);
}

// ------------------------------------------------------------------ the window

Tienda::Tienda()
{
    setObjectName(QStringLiteral("Tienda"));
    vst::layout::setUpFixedWindow(this, QStringLiteral("Orbel Fashion Designers Acount Setup"), QSize(designWidth, designHeight));
    vst::layout::setWindowContent(this);
    setWindowBackdrop(this, QColor(0xF0, 0xD8, 0xA6), tramachica());
    // CreateControls must run first, because it makes Panel_orbel and its pages, which the three
    // later builders fetch with page(). bindEvents runs last because it connects controls all of
    // them create.
    CreateControls();
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    bindEvents();
}

Tienda::~Tienda() = default;

QString Tienda::webPageCaption()
{
    return QStringLiteral("Web page: ej http://www.yourstore.com");
}

void Tienda::CreateControls()
{
    // Pages 0 to 3 are Overview, Setup Account, Collection and Terms. The builders below fetch
    // them by these numbers.
    Panel_orbel = new tienda::PagePanel(this, {20, 14, 944, 570},
                                {QStringLiteral("Overview"), QStringLiteral("Setup Account"), QStringLiteral("Collection"),
                                 QStringLiteral("Terms")});
    QWidget *overview = Panel_orbel->page(0);
    QWidget *account = Panel_orbel->page(1);
    QWidget *collection = Panel_orbel->page(2);
    QWidget *terms = Panel_orbel->page(3);

    // Every socket is parented to the window and goes with it.
    auto socket = [this](const char *name) {
        auto *s = new vst::HttpSocket(this);
        s->setObjectName(QLatin1String(name));
        return s;
    };
    Subir_marca_http = socket("Subir_marca_http");
    Loguea_tienda_http = socket("Loguea_tienda_http");
    Tienda_abm_http = socket("Tienda_abm_http");
    Descarga_marca_http = socket("Descarga_marca_http");
    Loguea_coleccion_http = socket("Loguea_coleccion_http");
    Coleccion_abm_http = socket("Coleccion_abm_http");
    // Each item socket keeps its cell number k. The handlers in bindEvents read it back as Index,
    // and all nine share one object name.
    for (int k = 1; k <= 9; ++k) {
        Subir_item_foto_http[k] = new tienda::ItemSocket(k, this);
        Subir_item_foto_http[k]->setObjectName(QStringLiteral("Subir_item_foto_http"));
        Descarga_item_foto_http[k] = new tienda::ItemSocket(k, this);
        Descarga_item_foto_http[k]->setObjectName(QStringLiteral("Descarga_item_foto_http"));
    }

    // ---- Overview
    Rectangle1 = build::rectangle(overview, "Rectangle1", {20, 217, 942, 313}, "-", QColor(240, 216, 166));
    Rectangle1->BorderWidth = 0;
    Modelo_cv = build::make<vst::BackdropCanvas>(overview, "Modelo_cv", {21, 217, 339, 313});
    // The backdrop is set only when voluptuosidad returns a picture.
    if (const vst::Picture *model = voluptuosidad())
        Modelo_cv->setBackdrop(*model);
    // Handwritten text uses build::font at the given size. Otherwise it uses plainFont, and the
    // size is ignored. Each text is stored in Overview_txt by its index.
    auto overviewText = [this, overview](int index, const QRect &r, const QString &text, int size, Qt::Alignment align,
                                         bool handwriting) {
        auto *t = new tienda::Overview_txt(index, overview);
        t->setObjectName(QStringLiteral("Overview_txt"));
        vst::layout::place(t, r);
        t->setText(text);
        t->setTextFormat(Qt::PlainText);
        t->setWordWrap(true);
        t->setAlignment(align | Qt::AlignTop);
        t->setFont(handwriting ? build::font(size) : plainFont());
        build::setTextColour(t, Qt::black);
        Overview_txt[index] = t;
    };
    overviewText(1, {124, 79, 167, 67}, QStringLiteral("ORBEL"), 56, Qt::AlignLeft, true);
    // Caption 11 goes on the collection page even though it is built among the overview texts.
    caption(collection, Titulos_txt, 11, {696, 41, 234, 16}, QStringLiteral("* At this time only one collection is allowed"),
            Qt::AlignHCenter);
    overviewText(2, {295, 551, 653, 17}, QStringLiteral("*** This service is offered as a FREE courtesy to FASHION DESIGNERS "),
                 0, Qt::AlignRight, false);
    overviewText(3, {424, 285, 385, 41}, QStringLiteral("Let the world take note..."), 24, Qt::AlignLeft, true);
    overviewText(4, {520, 402, 403, 73},
                 QStringLiteral("Show your own designs\nand fashion creations\nin Vestoria"), 14, Qt::AlignRight, true);
    Canvas1 = build::make<vst::BackdropCanvas>(overview, "Canvas1", {678, 61, 268, 134});
    if (const vst::Picture *brand = marca_para_mascara())
        Canvas1->setBackdrop(*brand);
    overviewText(5, {124, 149, 384, 53}, QStringLiteral("Fashion Designers Virtual Showroom"), 18, Qt::AlignLeft, true);
    // The shadow is offset by 7 from the button: (862, 493) becomes (869, 500). It is created
    // first, so the later button stacks above it.
    Sombra_cv[28] = IndexedSombra::place(overview, 28, {869, 500, 60, 22});
    Ejemplo_btn = build::bevel(overview, "Ejemplo_btn", {862, 493, 60, 22}, "LB", QStringLiteral("Orbel"),
                               QStringLiteral("ORBEL Fashion Designers Virtual Showroom"));

    // ---- Terms
    QStringList paragraphs;
    for (const char *p : termsParagraphs)
        paragraphs << QString::fromUtf8(p);
    StaticText1 = build::staticText(terms, "StaticText1", {76, 140, 432, 368}, "-",
                                    {paragraphs.join(QStringLiteral("\n\n")), Qt::AlignLeft, Qt::black, 0, false, true});
    StaticText1->setFont(plainFont());
    Acepto_chk = build::checkBox(terms, "Acepto_chk", {560, 391, 129, 20}, QStringLiteral("Accept terms"), false);
    Acepto_chk->setFont(plainFont());
    StaticText2 = build::staticText(
        terms, "StaticText2", {560, 423, 385, 55}, "-",
        {QStringLiteral("WARNING: The images and data that you upload using this service will be published in the "
                        "Vestoria software and/or in the Vestoria web page."),
         Qt::AlignLeft, QColor(128, 0, 0), 0, true, true});
    StaticText2->setFont(plainFont(14, true));

    // ---- Setup Account: the captions and the other controls
    const struct {
        int index;
        QRect r;
        const char *text;
    } captions[] = {
        {1, {33, 69, 171, 16}, "Business name"}, {2, {33, 113, 171, 16}, "Address #1"},
        {3, {33, 157, 171, 16}, "Address #2"},   {4, {33, 199, 171, 16}, "City"},
        {5, {33, 244, 171, 16}, "State"},        {6, {33, 288, 171, 16}, "Zip code"},
        {7, {32, 380, 171, 16}, "Telephone"},    {8, {32, 420, 171, 16}, "Fax"},
        {9, {32, 465, 171, 16}, "Email"},        {13, {533, 499, 91, 16}, "User name"},
        {14, {533, 538, 91, 16}, "Password"},
    };
    for (const auto &c : captions)
        caption(account, Titulos_txt, c.index, c.r, QString::fromUtf8(c.text));
    caption(account, Titulos_txt, 10, {32, 507, 298, 16}, webPageCaption());
    Pais = build::staticText(account, "Pais", {32, 332, 171, 16}, "-", {QStringLiteral("Country"), Qt::AlignLeft, captionColour});
    Pais->setFont(plainFont());
    Activo_chk = build::checkBox(account, "Activo_chk", {710, 550, 62, 20}, QStringLiteral("Active"), true);
    Activo_chk->setFont(plainFont());
    Rueda = build::make<ProgressWheel>(account, "Rueda", {672, 554, 16, 16});
    Rueda->hide();
    Cargadora = build::make<Percha>(account, "Cargadora", {533, 84, 407, 407});
    Cargadora->setFocusPolicy(Qt::NoFocus);
    Mensaje_txt = build::staticText(account, "Mensaje_txt", {362, 89, 152, 373}, "-",
                                    {QStringLiteral(" "), Qt::AlignLeft, captionColour, 0, false, true});
    Mensaje_txt->setFont(plainFont());
    Barra_marca = bar(new QProgressBar(account), account, "Barra_marca", {672, 519, 100, 10});
}

void Tienda::_CreateControls0()
{
    QWidget *collection = Panel_orbel->page(2);
    // A 3×3 grid with columns at x 100, 442 and 784 and rows at y 103, 263 and 421. The ninth cell
    // sits at y 420.
    const QPoint cells[] = {{100, 103}, {442, 103}, {784, 103}, {100, 263}, {442, 263},
                            {784, 263}, {100, 421}, {442, 421}, {784, 420}};
    const int barTops[] = {209, 209, 209, 369, 369, 369, 527, 527, 527};
    // Each cell is placed by its own k from cells[k − 1]. The order 2, 1, 3 to 9 changes only the
    // creation order among siblings, not the positions.
    for (int k : {2, 1, 3, 4, 5, 6, 7, 8, 9}) {
        auto *cell = new tienda::Pieza_cv(k, collection);
        cell->setObjectName(QStringLiteral("Pieza_cv"));
        vst::layout::place(cell, {cells[k - 1], QSize(107, 107)});
        cell->setFocusPolicy(Qt::NoFocus);
        Pieza_cv[k] = cell;
    }
    caption(collection, Titulos_txt, 12, {50, 61, 94, 16}, QStringLiteral("Collection name"));
    Separator1 = new QFrame(collection);
    Separator1->setObjectName(QStringLiteral("Separator1"));
    Separator1->setFrameShape(QFrame::HLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    vst::layout::place(Separator1, {50, 88, 884, 1});
    Rueda_colecciones = build::make<ProgressWheel>(collection, "Rueda_colecciones", {644, 58, 16, 16});
    Rueda_colecciones->hide();
    Coleccion_activa_chk = build::checkBox(collection, "Coleccion_activa_chk", {570, 58, 62, 20}, QStringLiteral("Active"),
                                           true);
    Coleccion_activa_chk->setFont(plainFont());
    for (int k = 1; k <= 9; ++k) {
        auto *b = new tienda::Barra_item(k, collection);
        // Each bar sits under its cell, at the cell's x and that row's barTops entry.
        bar(b, collection, "Barra_item", {cells[k - 1].x(), barTops[k - 1], 100, 10});
        Barra_item[k] = b;
    }
}

void Tienda::_CreateControls1()
{
    QWidget *account = Panel_orbel->page(1);
    const struct {
        QLineEdit **field;
        const char *name;
        QRect r;
        int shadowIndex;
    } fields[] = {
        {&Nombre_negocio_txt, "Nombre_negocio_txt", {30, 84, 300, 20}, 0},
        {&Direccion1_txt, "Direccion1_txt", {30, 128, 300, 20}, 1},
        {&Direccion2_txt, "Direccion2_txt", {30, 172, 300, 20}, 2},
        {&Ciudad_txt, "Ciudad_txt", {30, 216, 150, 20}, 3},
        {&Estado_txt, "Estado_txt", {30, 260, 150, 20}, 4},
        {&Postal_txt, "Postal_txt", {30, 304, 100, 20}, 5},
        {&Pais_txt, "Pais_txt", {30, 348, 150, 20}, 6},
        {&Telefono_txt, "Telefono_txt", {30, 392, 150, 20}, 7},
        {&Fax_txt, "Fax_txt", {30, 436, 150, 20}, 8},
        {&Email_txt, "Email_txt", {30, 480, 300, 20}, 9},
        {&Web_page_txt, "Web_page_txt", {30, 524, 300, 20}, 10},
        {&User_name_txt, "User_name_txt", {533, 513, 100, 20}, 11},
        {&Password_txt, "Password_txt", {533, 551, 100, 20}, 12},
    };
    for (const auto &f : fields) {
        // Each shadow is offset by 7 from its field. For example, Nombre_negocio_txt at (30, 84)
        // gets a shadow at (37, 91). The password would get (540, 558), but is set to (540, 560)
        // instead. The field is created after its shadow, so it stacks above it.
        QRect s = f.r.translated(7, 7);
        if (f.shadowIndex == 12)
            s = {540, 560, 100, 20};
        Sombra_cv[f.shadowIndex] = IndexedSombra::place(account, f.shadowIndex, s);
        *f.field = field(account, f.name, f.r);
    }
    Password_txt->setEchoMode(QLineEdit::Password);
    // The button shadows are offset by 7 too: 812 + 7 = 819 and 513 + 7 = 520.
    Sombra_cv[13] = IndexedSombra::place(account, 13, {819, 520, 120, 20});
    Login_tienda_btn = build::bevel(account, "Login_tienda_btn", {812, 513, 120, 22}, "-", QStringLiteral("Log In"));
    Login_tienda_btn->setFont(plainFont());
    Sombra_cv[14] = IndexedSombra::place(account, 14, {819, 557, 120, 20});
    abm_tienda_btn = build::bevel(account, "abm_tienda_btn", {812, 550, 120, 22}, "-", QStringLiteral("Create Account"));
    abm_tienda_btn->setFont(plainFont());
}

void Tienda::_CreateControls2()
{
    QWidget *collection = Panel_orbel->page(2);
    const QPoint names[] = {{50, 223}, {392, 223}, {734, 223}, {50, 385}, {392, 385},
                            {734, 385}, {50, 542}, {392, 542}, {734, 542}};
    // Item name shadows take indexes 15 to 23 (14 + k), each offset by 7 from its field.
    for (int k = 1; k <= 9; ++k)
        Sombra_cv[14 + k] = IndexedSombra::place(collection, 14 + k, {names[k - 1] + QPoint(7, 7), QSize(200, 20)});
    for (int k = 1; k <= 9; ++k) {
        auto *f = new tienda::Item_nombre(k, collection);
        f->setObjectName(QStringLiteral("Item_nombre"));
        vst::layout::place(f, {names[k - 1], QSize(200, 20)});
        f->setFont(plainFont());
        build::setBaseColour(f, Qt::white);
        build::setTextColour(f, Qt::black);
        Item_nombre[k] = f;
    }
    // These shadows sit 7 below and right of the collection row's controls: name field at 145,
    // Sexo_cb at 442, download button at 688 and upload button at 814.
    Sombra_cv[24] = IndexedSombra::place(collection, 24, {152, 65, 250, 20});
    Sombra_cv[25] = IndexedSombra::place(collection, 25, {449, 65, 100, 20});
    Sombra_cv[26] = IndexedSombra::place(collection, 26, {695, 65, 120, 20});
    Sombra_cv[27] = IndexedSombra::place(collection, 27, {821, 65, 120, 20});
    Nombre_coleccion_txt = field(collection, "Nombre_coleccion_txt", {145, 58, 250, 20});
    Guardar_coleccion_btn = build::bevel(collection, "Guardar_coleccion_btn", {814, 58, 120, 22}, "-",
                                         QStringLiteral("Upload Collection"), {}, 0, false);
    Guardar_coleccion_btn->setFont(plainFont());
    Sexo_cb = build::make<QComboBox>(collection, "Sexo_cb", {442, 58, 100, 20});
    Sexo_cb->setFont(plainFont());
    login_coleccion_btn = build::bevel(collection, "login_coleccion_btn", {688, 58, 120, 22}, "-",
                                       QStringLiteral("Download collection"), {}, 0, false);
    login_coleccion_btn->setFont(plainFont());

    // This is parented to the window rather than to a page, so it shows on every tab. Its clicks
    // arrive through ControlEvents in bindEvents.
    Need_help_btn = build::staticText(this, "Need_help_btn", {904, 8, 67, 16}, "-",
                                      {QStringLiteral("Need help?"), Qt::AlignLeft, QColor(53, 45, 15)});
    Need_help_btn->setFont(plainFont());
    Need_help_btn->setCursor(Qt::PointingHandCursor);
}

void Tienda::bindEvents()
{
    // The tab bar was created before the pages, so it stacks under them until it is raised.
    Panel_orbel->tabs()->raise();
    Need_help_btn->raise();

    // The socket reports sent and total. The handler gets what is left, as total minus sent.
    connect(Subir_marca_http, &vst::HttpSocket::sendProgress, this,
            [this](qint64 sent, qint64 total) { Subir_marca_http_SendProgress(sent, total - sent); });
    connect(Subir_marca_http, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &, int status, const auto &, const QByteArray &) {
                accountUploadEnded(vst::isSuccessStatus(status));
            });
    connect(Subir_marca_http, &vst::HttpSocket::error, this, [this](int, const QString &) { accountUploadEnded(false); });
    connect(Loguea_tienda_http, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &, int, const auto &, const QByteArray &body) { Loguea_tienda_http_PageReceived(body); });
    connect(Loguea_tienda_http, &vst::HttpSocket::error, this,
            [this](int code, const QString &) { Loguea_tienda_http_Error(code); });
    connect(Tienda_abm_http, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &, int, const auto &, const QByteArray &body) { Tienda_abm_http_PageReceived(body); });
    connect(Tienda_abm_http, &vst::HttpSocket::error, this, [this](int code, const QString &) { Tienda_abm_http_Error(code); });
    connect(Descarga_marca_http, &vst::HttpSocket::downloadComplete, this,
            [this](const QUrl &, int status, const QString &file) { Descarga_marca_http_DownloadComplete(status, file); });
    connect(Descarga_marca_http, &vst::HttpSocket::receiveProgress, this, &Tienda::Descarga_marca_http_ReceiveProgress);
    // A failed brand download takes the same path as a completion that left no file: status 0 and
    // no file name.
    connect(Descarga_marca_http, &vst::HttpSocket::error, this,
            [this](int, const QString &) { Descarga_marca_http_DownloadComplete(0, QString()); });
    connect(Loguea_coleccion_http, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &, int, const auto &, const QByteArray &body) { Loguea_coleccion_http_PageReceived(body); });
    connect(Loguea_coleccion_http, &vst::HttpSocket::error, this,
            [this](int code, const QString &) { Loguea_coleccion_http_Error(code); });
    connect(Coleccion_abm_http, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &, int, const auto &, const QByteArray &body) { Coleccion_abm_http_PageReceived(body); });
    connect(Coleccion_abm_http, &vst::HttpSocket::error, this,
            [this](int code, const QString &) { Coleccion_abm_http_Error(code); });

    for (int k = 1; k <= 9; ++k) {
        // The handlers read the cell number from the socket's Index, not from the loop variable.
        tienda::ItemSocket *up = Subir_item_foto_http[k];
        connect(up, &vst::HttpSocket::sendProgress, this,
                [this, up](qint64 sent, qint64 total) { Subir_item_foto_http_SendProgress(up->Index, sent, total - sent); });
        connect(up, &vst::HttpSocket::pageReceived, this, [this, up](const QUrl &, int status, const auto &, const QByteArray &) {
            // Only a success status counts the upload as ok, and an error always counts as failed.
            // Either way, the item is counted once in itemTransferEnded.
            itemTransferEnded(up->Index, vst::isSuccessStatus(status), true);
        });
        connect(up, &vst::HttpSocket::error, this,
                [this, up](int, const QString &) { itemTransferEnded(up->Index, false, true); });
        tienda::ItemSocket *down = Descarga_item_foto_http[k];
        connect(down, &vst::HttpSocket::downloadComplete, this, [this, down](const QUrl &, int status, const QString &file) {
            Descarga_item_foto_http_DownloadComplete(down->Index, status, file);
        });
        connect(down, &vst::HttpSocket::receiveProgress, this,
                [this, down](qint64 r, qint64 t) { Descarga_item_foto_http_ReceiveProgress(down->Index, r, t); });
        // A download error goes through DownloadComplete with status 0 and no file. The guard and
        // landItem therefore count it like any other ending.
        connect(down, &vst::HttpSocket::error, this,
                [this, down](int, const QString &) { Descarga_item_foto_http_DownloadComplete(down->Index, 0, QString()); });

        tienda::Pieza_cv *cell = Pieza_cv[k];
        // Each cell accepts dropped files, pictures and texts, and the handler receives the cell's
        // own Index.
        GarmentDrag::makeTarget(cell, GarmentDrag::Files | GarmentDrag::Pictures | GarmentDrag::Texts,
                                [this, cell](const QMimeData *mime, const QPoint &) { Pieza_cv_DropObject(cell->Index, mime); });
    }
    GarmentDrag::makeTarget(Cargadora, GarmentDrag::Files | GarmentDrag::Pictures | GarmentDrag::Texts,
                            [this](const QMimeData *mime, const QPoint &) { Cargadora_DropObject(mime); });

    connect(Login_tienda_btn, &QPushButton::clicked, this, &Tienda::Login_tienda_btn_Action);
    connect(abm_tienda_btn, &QPushButton::clicked, this, &Tienda::abm_tienda_btn_Action);
    connect(Guardar_coleccion_btn, &QPushButton::clicked, this, &Tienda::Guardar_coleccion_btn_Action);
    connect(login_coleccion_btn, &QPushButton::clicked, this, &Tienda::login_coleccion_btn_Action);
    connect(Ejemplo_btn, &QPushButton::clicked, this, &Tienda::Ejemplo_btn_Action);
    ControlEvents *help = ControlEvents::of(Need_help_btn);
    connect(help, &ControlEvents::mouseDown, this, &Tienda::Need_help_btn_MouseDown);
    // Fills the combo with "Women" at index 0 and "Men" at 1. The collection reply and the save
    // form rely on this order.
    Sexo_cb_Open();
}
