// The weather window's controls: their places in window coordinates, their looks
// and the binding of their events.

#include "Clima.h"

#include "shared/BuiltinPictures.h"
#include "shared/ui/LayoutHelpers.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

namespace {

const QColor headingDark(70, 61, 46);
const QColor headingLight(255, 242, 231);

// An editable combo box that completes what is typed from its rows and never adds
// a typed text as a row of its own.
QComboBox *comboBox(QWidget *container, const char *name, const QRect &r)
{
    auto *box = build::make<QComboBox>(container, name, r);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setFont(build::font());
    box->completer()->setCompletionMode(QCompleter::InlineCompletion);
    box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    return box;
}

} // namespace

Clima::Clima()
{
    setObjectName(QStringLiteral("Clima"));
    vst::layout::setUpFixedWindow(this, QStringLiteral("Weather"), QSize(designWidth, designHeight));
    vst::layout::setWindowContent(this);
    CreateControls();
    _CreateControls0();
}

void Clima::CreateControls()
{
    Rectangle1 = build::rectangle(this, "Rectangle1", {141, -1, 110, 251}, "-", QColor(240, 216, 166));
    Rectangle1->BorderWidth = 0;

    Modelo_cv = build::make<vst::BackdropCanvas>(this, "Modelo_cv", {-104, 0, 340, 250});
    if (const vst::Picture *model = voluptuosidad())
        Modelo_cv->setBackdrop(*model);

    // The shadows before their controls, so that each lies beneath its own; the
    // unit box's lies inside the model canvas.
    const struct {
        int index;
        QRect r;
        bool onModel;
    } shadows[] = {
        {4, {183, 170, 50, 22}, true},
        {3, {183, 116, 250, 22}, false},
        {2, {183, 66, 250, 22}, false},
        {1, {360, 169, 75, 30}, false},
    };
    for (const auto &s : shadows) {
        Sombra_cv[s.index] = IndexedSombra::place(s.onModel ? static_cast<QWidget *>(Modelo_cv) : this, s.index, s.r);
    }

    Ciudad_cb = comboBox(this, "Ciudad_cb", {177, 110, 250, 20});
    Ciudad_http = new vst::HttpSocket(this);
    Ciudad_http->setObjectName(QStringLiteral("Ciudad_http"));
    Paises_cb = comboBox(this, "Paises_cb", {177, 60, 250, 20});
    Clima_http = new vst::HttpSocket(this);
    Clima_http->setObjectName(QStringLiteral("Clima_http"));

    Confirmar_btn = build::bevel(this, "Confirmar_btn", {353, 162, 75, 30}, "-", QStringLiteral("Confirm"), {}, 0,
                                 false);

    Rueda = build::make<ProgressWheel>(this, "Rueda", {296, 169, 16, 16});
    Rueda->hide();

    Titulo_txt[1] = build::indexedCaption(this, 1, {177, 7, 250, 20}, QStringLiteral("Select your nearly airport"), headingLight, Qt::AlignCenter);
    Clima_txt = build::staticText(this, "Clima_txt", {176, 211, 250, 20}, "-", {QString(), Qt::AlignHCenter});
    Grados_cb = comboBox(this, "Grados_cb", {177, 163, 50, 20});
    Titulo_txt[2] = build::indexedCaption(this, 2, {333, 34, 95, 20}, QStringLiteral("Country"), headingDark, Qt::AlignCenter);
    Titulo_txt[3] = build::indexedCaption(this, 3, {330, 91, 96, 17}, QStringLiteral("City"), headingDark, Qt::AlignCenter);
}

void Clima::_CreateControls0()
{
    // A box's Change comes with every change of its selected row, whether the user
    // or the window's own code chose it; emptying a box is no choice.
    const std::pair<QComboBox *, void (Clima::*)()> changes[] = {
        {Ciudad_cb, &Clima::Ciudad_cb_Change},
        {Paises_cb, &Clima::Paises_cb_Change},
        {Grados_cb, &Clima::Grados_cb_Change},
    };
    for (const auto &[box, handler] : changes)
        connect(box, &QComboBox::currentIndexChanged, this, [this, h = handler](int row) {
            if (row >= 0)
                (this->*h)();
        });
    connect(Ciudad_http, &vst::HttpSocket::pageReceived, this, &Clima::Ciudad_http_PageReceived);
    connect(Clima_http, &vst::HttpSocket::pageReceived, this, &Clima::Clima_http_PageReceived);
    connect(Clima_http, &vst::HttpSocket::error, this, &Clima::Clima_http_Error);
    connect(Confirmar_btn, &QPushButton::clicked, this, &Clima::Confirmar_btn_Action);
}
