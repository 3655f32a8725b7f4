// The filter panel's second page: thirteen colour dots that order the grid's
// garments by closeness to their colour, and the dot button that switches
// between the season boxes and the dots.

#include "BrowseRules.h"
#include "ClosetBrowser.h"
#include "Principal.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

bool ClosetBrowser::Color_btn_MouseDown(int, int)
{
    if (Filtros_panel->value() == 0) {
        Filtros_panel->setValue(1);
        colores_txt->setText(QStringLiteral("Seasons"));
    } else {
        Filtros_panel->setValue(0);
        colores_txt->setText(QStringLiteral("Colors"));
    }
    return false;
}

void ClosetBrowser::orderByColour(const QColor &reference)
{
    // Only the order of the garments already shown changes: no query, no filter.
    readRemainingGarments();
    std::vector<QColor> colours;
    colours.reserve(m_garments.size());
    for (const GridGarment &g : m_garments)
        colours.push_back(g.colour);
    const std::vector<int> ranks = browse::colourRanks(reference, colours);
    for (int i = 0; i < int(m_garments.size()); ++i) {
        m_garments[size_t(i)].orden = ranks[size_t(i)];
        m_byRank[size_t(ranks[size_t(i)])] = i;
        if (::Ropa_cv *g = Ropa_cv.at(i))
            g->Ropa_orden = ranks[size_t(i)];
    }
    Dibujar_ropa();
}

// ------------------------------------------------------------------ the dots

// A dot acts on its own: a press orders the main window's grid by the dot's
// colour, and the dot grows by 2 pixels each way while the pointer is over it.

void Puntito_color::Event_MouseDown()
{
    if (Principal *p = vst::find<Principal>())
        p->closet()->orderByColour(FillColor);
}

void Puntito_color::Event_MouseEnter()
{
    setGeometry(x() - 2, y() - 2, width() + 4, height() + 4);
}

void Puntito_color::Event_MouseExit()
{
    setGeometry(x() + 2, y() + 2, width() - 4, height() - 4);
}

void Puntito_color::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    Event_MouseDown();
}

void Puntito_color::enterEvent(QEnterEvent *event)
{
    RoundRect::enterEvent(event);
    Event_MouseEnter();
}

void Puntito_color::leaveEvent(QEvent *event)
{
    RoundRect::leaveEvent(event);
    Event_MouseExit();
}
