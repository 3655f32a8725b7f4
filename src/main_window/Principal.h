#pragma once

#include "ClosetBrowser.h"
#include "OutfitPanel.h"

#include "shared/ui/ArrayControls.h"
#include "shared/ui/Controls.h"

#include "platform/Date.h"
#include "platform/Registry.h"

#include <QMainWindow>
#include <functional>
#include <map>
#include <vector>

class BevelButton;
class QLabel;
class QTimer;

// The main window: the closet on the left (ClosetBrowser: the placard strip, the
// garment grid and its filters, garment drags and drops, the trash, the hover
// enlargement), the outfit on the right (OutfitPanel: the selection area, the
// combination with its list and its events, printing and mailing), and the
// buttons that open the other windows. There is one; closing it ends the program.
//
// The window builds its two parts, lays the window out and routes its own events
// (opening, closing, relayout, its timers, the launch buttons, the weather line).
// Each part owns its controls and their handlers; they are reached through the
// part (closet()->Ropa_cv, outfit()->Combinaciones_list). What other windows ask
// of the main window is forwarded here.
//
// Controls stand at fixed places in window coordinates (pixels from the top-left
// corner of the content below the menu bar) and follow the window's size through
// their anchors (WindowLayout.h). They are made in one construction order, which
// is also their stacking and focus order (Principal_layout.cpp).
class Principal : public vst::Window<QMainWindow> {
    Q_OBJECT
public:
    Principal();
    ~Principal() override;

    // Design size of the content, also its minimum.
    static constexpr int designWidth = 1024;
    static constexpr int designHeight = 650;

    // The content widget: the origin of window coordinates.
    QWidget *content() const { return m_content; }

    // The two parts.
    ClosetBrowser *closet() const { return m_closet; }
    OutfitPanel *outfit() const { return m_outfit; }

    // ---- Properties
    vst::Date Hoy;
    // The garment editor's last position, kept for the run (-1: none yet).
    qint32 Visor_izquierda = -1;
    qint32 Visor_arriba = -1;

    // ---- Controls of the window itself
    vst::BackdropCanvas *Contenedor_cv = nullptr;
    PatternCanvas *Fondo_cv = nullptr;
    vst::BackdropCanvas *Botonera_rect = nullptr;
    QLabel *Marca_txt = nullptr;
    QLabel *Clima_txt = nullptr;
    QLabel *Regalo_txt = nullptr;
    BevelButton *visor_btn = nullptr;
    BevelButton *Sexo_btn = nullptr;
    BevelButton *Amazon_btn = nullptr;
    BevelButton *BevelButton1 = nullptr;
    BevelButton *Sexo_btn1 = nullptr;

    // ---- Drop shadows of the whole window (both parts'), by member index
    std::map<int, ::Sombra_escalable_cv *> Sombra_escalable_cv; // 1 to 5
    std::map<int, ::Sombra_cv *> Sombra_cv;                     // 1 to 21, no 8, no 18

    // ---- Timers
    QTimer *Reloj_quit = nullptr;
    QTimer *Dibujar_sombras = nullptr;
    QTimer *Reloj_actualizador = nullptr;
    QTimer *Reloj_clima = nullptr;

    // ---- Window events
    void Open() override { Event_Open(); }
    void Close() override { Event_Close(); }
    void Event_Open();
    void Event_Close();
    void Event_Resized();
    void Reescalar();
    void Ubicar_cosas_generales();

    // ---- What other windows ask of the main window
    void Mostrar_placards() { m_closet->Mostrar_placards(); }
    // Empties the grid and fills it again: now, or once the current event has
    // been handled.
    void Mostrar_ropa(bool immediately) { m_closet->Mostrar_ropa(immediately); }
    void Actualizar_ampliacion() { m_closet->Actualizar_ampliacion(); }
    void Cargar_combinaciones() { m_outfit->Cargar_combinaciones(); }

    // Runs work now once the window has been painted; before that, right after its
    // first paint, so that what is not on screen does not hold back what is.
    void afterFirstPaint(std::function<void()> work);
    // The window has been painted and what waited for it has run.
    bool firstPaintDone() const { return m_painted && m_afterPaint.empty(); }

    // ---- Timers, launch buttons, weather line, backdrop
    void Reloj_clima_Action();
    void Reloj_actualizador_Action();
    void Dibujar_sombras_Action();
    void Reloj_quit_Action();
    bool Clima_txt_MouseDown(int x, int y);
    void Clima_txt_MouseEnter();
    void Clima_txt_MouseExit();
    void Sexo_btn_Action();
    void Amazon_btn_Action();
    void BevelButton1_Action();
    void Sexo_btn1_Action();
    void visor_btn_Action();
    void Fondo_cv_Open();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void bindEvents();

    // The window's own controls, in their places of the construction order.
    void buildFrame();
    void buildButtonPanel();
    void buildButtonShadows();
    void buildViewerButton();
    void buildTopLine();
    void buildOnlineButtons();

    // First among the window's children, so that they go before the controls
    // they handle.
    ClosetBrowser *m_closet = nullptr;
    OutfitPanel *m_outfit = nullptr;
    QWidget *m_content = nullptr;

    bool m_painted = false;
    std::vector<std::function<void()>> m_afterPaint;
};
