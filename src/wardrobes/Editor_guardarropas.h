#pragma once

#include "platform/Registry.h"
#include "shared/Percha.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

class Sombra;

// Where the placard icons of the wardrobe editor go, in window coordinates. Each row
// says whether the placard belongs to the other sex than the wardrobe's ("H" or
// "M"; any other code has no other sex). Icons run ten to a row, 60 apart, rows 90
// apart; the other sex's first placard starts a row of its own 120 lower.
std::vector<QPoint> editorGridPositions(const std::vector<bool> &otherSex, const QRect &container);

// The wardrobe editor: which placards the current wardrobe shows, and its name.
class Editor_guardarropas : public vst::DialogWindow<QDialog> {
    Q_OBJECT
public:
    // A placard icon: shown opaque while its placard is shown, half see-through when hidden.
    class closet_cv : public Percha {
    public:
        explicit closet_cv(QWidget *parent) : Percha(parent) {}
    };

    Editor_guardarropas();

    void Open() override;
    void Close() override;
    void Poner_placares();
    void closet_cv_MouseDown(closet_cv *icon);
    void Salir_btn_Action();
    void nombre_guard_txt_TextChange();

    qint32 Placares_cuenta = 0;

    QLabel *Modelo_cv = nullptr;
    Sombra *Sombra2 = nullptr;
    QWidget *Guarda_cont = nullptr;
    std::vector<QPointer<closet_cv>> closet_icons;
    std::vector<QPointer<QLabel>> Cuenta_txt;
    Sombra *Sombra1 = nullptr;
    QPushButton *Salir_btn = nullptr;
    QLabel *titulo_txt = nullptr;
    QLineEdit *nombre_guard_txt = nullptr;
    QLabel *StaticText1 = nullptr;
    Sombra *Sombra3 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_readFailed = false; // the grid could not be read: closing writes nothing
    QString m_storedName;      // the wardrobe's name as the database holds it
    void paintIcon(closet_cv *icon, const vst::Picture *picture);
    void maskIcon(closet_cv *icon);
};
