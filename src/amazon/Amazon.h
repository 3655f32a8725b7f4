#pragma once

#include "AmazonControls.h"

#include "platform/HttpSocket.h"
#include "platform/Picture.h"
#include "platform/Registry.h"

#include <QWidget>
#include <array>
#include <map>

class BevelButton;
class IndexedSombra;
class Percha;
class ProgressWheel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QTimer;
class Rectangulo;
namespace vst {
class BackdropCanvas;
class HttpSocket;
class PictureLoader;
}

// The apparel catalogue search: up to nine items of the catalogue for the placard
// the main window shows or for typed words, in one of three orders, each with its
// picture and prices in a cell of a 3 by 3 grid; resting the pointer on a cell
// previews the item large on the right, and a click opens its product page in the
// user's browser.
//
// Other windows call:
//   Preparar_busqueda()    empty the keywords, show the placard's picture, search its node
//   Poner_foto_placard()   the preview back to the placard's picture (every grid display)
//
// A search: Busqueda stops the previous one (Parar_descargas), empties the cells
// (Limpiar_ventanitas) and posts the request; the reply fills the cells and starts
// their picture downloads; a watchdog of 30 seconds stops whatever still runs.
// Amazon_layout.cpp builds the controls, Amazon.cpp runs the search; the pure
// request and reply work is CatalogueSearch.
class Amazon : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Amazon();
    ~Amazon() override;

    static constexpr int designWidth = 984;
    static constexpr int designHeight = 610;
    // The watchdog's period.
    static constexpr int pararPeriod = 30000;
    // A cell's picture download is stopped beyond this size.
    static constexpr qint64 maxPictureBytes = vst::HttpSocket::PictureLimit;
    // The side of a cell's picture box and of the preview.
    static constexpr int cellSide = 100;
    static constexpr int previewSide = 400;

    void Open() override;

    // ---- Properties (indices 1 to 9 are the cells)
    QString Amazon_nodo;
    std::array<vst::Picture, 11> Imagenes;
    std::array<QString, 11> Pagina_web;
    std::array<QString, 11> fotito_titulo;
    std::array<QString, 11> Amazon_asin;
    QString Foto_Pagina_web;

    // ---- Controls, in the order of their creation
    QLabel *Marca_txt = nullptr;
    std::map<int, IndexedSombra *> Sombra_cv; // 1 to 13
    QWidget *Espera_cont = nullptr;
    Rectangulo *Rect_espera = nullptr;
    vst::BackdropCanvas *Espera_foto = nullptr;
    QWidget *Fotitos_cont = nullptr;
    std::array<QWidget *, 10> Rect_fotito{};
    std::array<Rectangulo *, 10> Rect_fotito_medio{};
    std::array<vst::BackdropCanvas *, 10> Fotito{};
    std::array<QLabel *, 10> Lista_txt{};
    std::array<amazon::StrikeLine *, 10> Fotito_tachadura{};
    std::array<QLabel *, 10> Oferta_txt{};
    std::array<QProgressBar *, 10> Barra_descara_foto{};
    QLabel *conectando_txt = nullptr;
    QLineEdit *buscar_txt = nullptr;
    BevelButton *Buscar_btn = nullptr;
    QRadioButton *featured_btn = nullptr;
    QRadioButton *Bestsellings_btn = nullptr;
    QRadioButton *Arrivals_btn = nullptr;
    ProgressWheel *Rueda = nullptr;
    QLabel *Aclaracion2_txt = nullptr;
    Rectangulo *Rect_foto = nullptr;
    Percha *Foto = nullptr;
    QLabel *Foto_titulo_txt = nullptr;
    QLabel *Lista_foto_tit_txt = nullptr;
    QLabel *Lista_foto_txt = nullptr;
    amazon::StrikeLine *Foto_tachadura = nullptr;
    QLabel *Oferta_foto_tit_txt = nullptr;
    QLabel *Oferta_foto_txt = nullptr;
    QLabel *Aclaracion_txt = nullptr;
    vst::HttpSocket *Item_search = nullptr;
    std::array<vst::HttpSocket *, 10> Zoquete{};
    QTimer *parar = nullptr;

    // ---- The search
    void Preparar_busqueda();
    void Busqueda();
    void Parar_descargas();
    void Limpiar_ventanitas();
    // The preview shows the main window's placard picture, centred and disabled.
    void Poner_foto_placard();

    // ---- Handlers
    void buscar_txt_KeyDown();
    void Buscar_btn_Action();
    void featured_btn_Action();
    void Bestsellings_btn_Action();
    void Arrivals_btn_Action();
    void parar_Action();
    void Item_search_PageReceived(const QByteArray &body);
    void Zoquete_ReceiveProgress(int index, qint64 received, qint64 total);
    void Zoquete_DownloadComplete(int index, int status, const QString &file);
    void Zoquete_Error(int index);
    void Fotito_MouseEnter(int index);
    bool Fotito_MouseDown(int index);

    // True while a request is out (the searching state).
    bool isSearching() const;
    // The file of a cell's download; empty when there is no temporary folder of this run.
    static QString cellFile(int index);

private:
    void CreateControls();
    void bindEvents();
    // The picture box of a cell shows this picture fitted and centred.
    void showCellPicture(int index, const vst::Picture &picture);
    // A download that did not bring a picture: the placeholder in the cell.
    void failCell(int index);
    // Centres Foto in Rect_foto at its current size.
    void centrePreview();

    // A cell's downloaded picture, decoded: shown, or the placeholder when null.
    void showDownloaded(int index, const QImage &picture);

    std::array<bool, 10> m_downloading{};
    // The decoding of each cell's download, at the hover preview's size: nothing
    // larger is ever shown.
    std::array<vst::PictureLoader *, 10> m_pictures{};
};
