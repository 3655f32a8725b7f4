#pragma once

#include "platform/Registry.h"

#include <QUrl>
#include <QWidget>

class PatternCanvas;
class QLabel;
namespace vst {
class BackdropCanvas;
}

// The About window: the product's logo, the model drawing of the current
// wardrobe's sex, the maker's notice with the application's version, the credit for
// the art drawings with the thanks, and two links (the product's web site and the
// artist's).
//
// The wardrobe switch calls showWardrobeModel() on it when it exists; made later,
// it draws the then current wardrobe's model as it opens.
class Acerca : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Acerca();

    // Centres the window on the main screen, shows the wardrobe's model drawing and
    // ends the notice with the version.
    void Open() override;
    // The model drawing of the current wardrobe's sex: the man's for "H", else the woman's.
    void showWardrobeModel();

    // The two sites the links open.
    static QUrl productSite();
    static QUrl artistSite();

    // ---- Controls, in the order of their creation
    PatternCanvas *Fondo_trama = nullptr;
    QLabel *www_txt = nullptr;
    QLabel *arte_txt = nullptr;
    QLabel *Ombrosa_txt = nullptr;
    QLabel *Nerelia_txt = nullptr;
    QLabel *by_txt = nullptr;
    vst::BackdropCanvas *Modelo_cv = nullptr;
    vst::BackdropCanvas *Logo_cv = nullptr;
    QLabel *Copyright_txt = nullptr;
    QLabel *gracias_txt1 = nullptr;

    // ---- Link handlers
    void www_txt_MouseEnter();
    void www_txt_MouseExit();
    bool www_txt_MouseDown();
    void Logo_cv_MouseEnter();
    void Logo_cv_MouseExit();
    bool Logo_cv_MouseDown();
    void Ombrosa_txt_MouseEnter();
    void Ombrosa_txt_MouseExit();
    bool Ombrosa_txt_MouseDown();
    void Nerelia_txt_MouseEnter();
    void Nerelia_txt_MouseExit();
    bool Nerelia_txt_MouseDown();

private:
    void bindLink(QWidget *control, void (Acerca::*enter)(), void (Acerca::*exit)(), bool (Acerca::*down)());
};
