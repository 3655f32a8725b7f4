#pragma once

#include "platform/Picture.h"
#include "platform/Registry.h"
#include "shared/Percha.h"

#include <QWidget>
#include <array>
#include <map>
#include <memory>

class BevelButton;
class PagePanel;
class ProgressWheel;
class QLabel;
class QProgressBar;
class QTimer;
class Rectangulo;
class Sombra;
namespace vst {
class BackdropCanvas;
class HttpSocket;
class PictureLoader;
}

namespace orbel {
// The picture canvas of an item cell; its index is the cell's number, 1 to 9.
class Fotito : public Percha {
    Q_OBJECT
public:
    Fotito(int index, QWidget *parent)
        : Percha(parent)
        , Index(index)
    {
    }
    const int Index;
};
} // namespace orbel

// The designer showroom: one designer collection from the maker's server for the
// current wardrobe's side. On the left the store's and the collection's names over
// a grid of nine item pictures; on the right the item under the pointer, large and
// with its name, or the designer's brand picture, or the showroom's titles. A click
// on an item or on the brand opens the designer's web page.
//
// Callers take the window (vst::win<Orbel>()), call Buscar_orbel() and show it.
//
// A query: Buscar_orbel stops what runs (Parar_descargas), empties the grid
// (Limpiar_ventanitas) and posts the wardrobe's sex code; the reply fills the names
// and starts the brand download and the nine item downloads, each into a file of
// this window's own. The watchdog `parar` stops the query and the item downloads
// 30 seconds after the query, whether or not the reply came.
// Orbel_layout.cpp builds the controls; ShowroomQuery holds the pure work.
class Orbel : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Orbel();
    ~Orbel() override;

    static constexpr int designWidth = 984;
    static constexpr int designHeight = 610;
    // The watchdog's period, in milliseconds.
    static constexpr int pararPeriod = 30000;

    // The Open handlers of the cells and the brand, then the window's.
    void Open() override;

    // Starts a query for the current wardrobe's side; returns once it is posted.
    void Buscar_orbel();
    void Parar_descargas();
    void Limpiar_ventanitas();

    // ---- Fields (indices 1 to 9 are the cells)
    std::array<std::shared_ptr<const vst::Picture>, 11> Imagenes;
    std::array<QString, 11> Pagina_web;
    std::array<QString, 11> fotito_titulo;
    QString Tienda_webpage;
    std::shared_ptr<const vst::Picture> Imagen_soon;

    // ---- Controls, in the order of their creation (their stacking order)
    Rectangulo *Rectangle1 = nullptr;
    PagePanel *Panel_miniaturas = nullptr;
    QLabel *Tienda_txt = nullptr;
    QLabel *Coleccion_txt = nullptr;
    QWidget *Fotitos_cont = nullptr;
    std::array<QWidget *, 10> Rect_fotito{};
    std::array<QProgressBar *, 10> Barra_descara_foto{};
    std::array<orbel::Fotito *, 10> Fotito{};
    Rectangulo *Rect_espera = nullptr;
    vst::BackdropCanvas *Espera_foto = nullptr;
    PagePanel *Panel_foto = nullptr;
    Percha *Foto = nullptr;
    QLabel *Foto_titulo_txt = nullptr;
    Percha *Marca_cv = nullptr;
    std::map<int, QLabel *> Titulos_txt; // 1 to 3
    Sombra *Sombra_cv = nullptr;
    BevelButton *Buscar_btn = nullptr;
    ProgressWheel *Rueda = nullptr;
    QLabel *conectando_txt = nullptr;
    vst::HttpSocket *Orbel_http = nullptr;
    vst::HttpSocket *Descarga_marca_http = nullptr;
    std::array<vst::HttpSocket *, 10> Zoquete{};
    QTimer *parar = nullptr;

    // ---- Handlers
    void Fotitos_cont_MouseExit();
    void Buscar_btn_Action();
    void Zoquete_ReceiveProgress(int index, qint64 received, qint64 total);
    void Zoquete_DownloadComplete(int index, int status, const QString &file);
    void Zoquete_Error(int index);
    void parar_Action();
    void Orbel_http_PageReceived(const QByteArray &content);
    void Descarga_marca_http_DownloadComplete(int status, const QString &file);
    bool Marca_cv_MouseDown();
    void Marca_cv_Open();
    void Fotito_MouseEnter(int index);
    bool Fotito_MouseDown(int index);
    void Fotito_Open(int index);
    void Event_Open();

    // The file a download of this window goes into; empty when there is no
    // temporary folder of this run.
    static QString brandFile();
    static QString itemFile(int index);

private:
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    // Starts the download of one cell's picture, or shows the placeholder at once
    // for an address that is not a web address.
    void startItem(int index, const QString &address);
    void startBrand(const QString &address);
    // A cell whose download brought no picture: the placeholder, shown.
    void failCell(int index);
    // A cell's picture, decoded: shown, or the placeholder when it is null.
    void showItem(int index, const QImage &picture);
    void showBrand(const QImage &picture);

    // Cells whose download is under way.
    std::array<bool, 10> m_loading{};
    // The decoding of the downloaded pictures, by cell, and of the brand. Pictures
    // are decoded at the large view's size: nothing larger is ever shown.
    std::array<vst::PictureLoader *, 10> m_itemPictures{};
    vst::PictureLoader *m_brandPicture = nullptr;
};
