#pragma once

#include "shared/ui/ArrayControls.h"
#include "shared/ui/Controls.h"
#include "platform/ControlArray.h"

#include "platform/Db.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

class Principal;
class OutfitPanel;
class QCheckBox;
class QLabel;
class QMimeData;
class QScrollBar;
class QThreadPool;
class QTimer;
template <typename T> class QFutureWatcher;
namespace vst {
class PictureLoader;
}

// The closet side of the main window: the placard strip of the current wardrobe,
// the garment grid of the chosen placard with its season filters and its colour
// ordering, garment drags from the grid and the drops on the grid, the trash and
// the placard icons, deleting a garment, the marking of garments combined with the
// selection area, and the hover enlargement of a garment.
//
// The part owns its controls and their handlers; the main window builds it, places
// its controls in the window's construction order and relays the window's events.
// Files: ClosetBrowser_layout.cpp (construction), _strip (the strip), _grid (the
// grid), _colour (the colour ordering), _drops (drags, drops, deleting, marking),
// _hover (the enlargement). A drop acts on a garment by the key its drag carries,
// never by a control a rebuild may have closed since (GarmentDrag.h).
//
// A placard may hold thousands of garments. The grid keeps every garment of the
// display as data and makes a garment's control only when its cell comes near the
// view (the rows in view and a view's height each way), with its thumbnail read
// then if it is not read yet; the other thumbnails are read on the thread pool,
// in display order, while the user looks at the first screen. Every garment
// index below Largo_ropa has its control at ropa(index), made on the spot when
// asked for.
class ClosetBrowser : public QObject {
    Q_OBJECT
public:
    explicit ClosetBrowser(Principal &window);
    ~ClosetBrowser() override;

    // ---- Properties
    qint32 Puntero_ropa = 0;
    qint32 Placardid = 0;
    vst::RecordSet Placard_recordset;
    qint32 Puntero_placard = 0;
    double tiempo = 0;
    QString Reloj_accion;
    qint32 Puntero_old = 0;
    qint32 Largo_ropa = 0;
    // The latest drag source: a grid garment or one of the selection area.
    QPointer<Percha> Arrastre_cv;

    // ---- Controls
    vst::BackdropCanvas *Grand_placard_cont = nullptr;
    vst::BackdropCanvas *Tacho_cv = nullptr;
    // The placard strip and the garment grid
    Rectangulo *Placard_cont = nullptr;
    Rectangulo *Placard_rect_int = nullptr;
    QScrollBar *Barra_placard_sb = nullptr;
    Rectangulo *Ropa_cont = nullptr;
    Rectangulo *Ropa_rect_int = nullptr;
    QScrollBar *Barra_ropa_sb = nullptr;
    vst::BackdropCanvas *fondo_ropa_cv = nullptr;
    QLabel *Mensaje_fondo_ropa = nullptr;
    vst::ControlArray<::placard_cv> placard_cv;
    vst::ControlArray<::Ropa_cv> Ropa_cv;
    // The filters: season boxes on the first page, colour dots on the second
    PagePanel *Filtros_panel = nullptr;
    QCheckBox *Verano_btn = nullptr;
    QCheckBox *Media_btn = nullptr;
    QCheckBox *Invierno_btn = nullptr;
    vst::BackdropCanvas *Barra_colorate = nullptr;
    std::map<int, ::Elije_color *> Elije_color; // members 1 to 13
    RoundRect *Color_btn = nullptr;
    QLabel *colores_txt = nullptr;
    // The enlargement panel
    vst::BackdropCanvas *Ampliacion_cont = nullptr;
    Rectangulo *Ampliacion_rect_medio = nullptr;
    vst::BackdropCanvas *Ampliacion_foto = nullptr;
    QLabel *Ampliacion_ropa_titulo = nullptr;
    QLabel *Ampliacion_ropa_notas = nullptr;
    // Timers
    QTimer *Reloj_ampliacion = nullptr;
    QTimer *Reloj_mostrar_ropa = nullptr;

    // ---- Construction, in the window's order (Principal_layout.cpp)
    void buildColumn(QWidget *container);
    void buildEnlargement(QWidget *window);
    void buildFilterPanel(QWidget *buttons);
    void buildStripGridAndTrash(QWidget *container);
    void buildSeasonBoxes();
    void buildColourBar(QWidget *buttons);
    // Connects the controls' events, once they are all made.
    void bind();

    // ---- Placard strip
    void Mostrar_placards();
    void Enfocar_placards();
    void Ajustar_barra_placards();
    void placard_cv_Open(int index);
    bool placard_cv_MouseDown(int index, int x, int y);
    // windowY: the pointer's vertical position in window coordinates.
    void placard_cv_MouseEnter(int index, int windowY);
    void placard_cv_MouseExit(int index);
    bool Placard_cont_MouseWheel(int x, int y, int deltaX, int deltaY);
    void Barra_placard_sb_ValueChanged();
    // The icon of a placard key (no_photo outside the table).
    const vst::Picture *placardIcon(qint64 key) const;

    // ---- Garment grid
    void Mostrar_ropa(bool immediately);
    // Closes every grid control and forgets the garments (the thumbnail reading too).
    void closeGrid();
    void Mostrar_ropa_segunda_parte();
    // A display waiting for its turn is done now (the window's first screen).
    void finishPendingDisplay();
    void Ubicar_ropa(int index);
    void Ajustar_barra_ropa();
    void Dibujar_ropa();
    void Ropa_cv_Open(int index);
    bool Ropa_cont_MouseWheel(int x, int y, int deltaX, int deltaY);
    void Barra_ropa_sb_ValueChanged();
    void Verano_btn_Action();
    void Media_btn_Action();
    void Invierno_btn_Action();
    void Reloj_mostrar_ropa_Action();
    // The grid garment at an index (its control made if it is not made yet), or
    // null outside the grid.
    ::Ropa_cv *ropa(int index);
    // The index of the grid garment of a key, or -1.
    // The garments not read yet are read first.
    int indexOfGarment(qint32 key);
    // Whether a grid garment's picture is the placeholder a thumbnail not read (or
    // not readable) shows.
    bool isPlaceholder(const std::shared_ptr<const vst::Picture> &picture) const
    {
        return picture && picture == m_placeholder;
    }
    // True while thumbnails of the grid are still being read on the thread pool.
    bool decodingThumbnails() const;
    // How many garments of the grid have their control made.
    int madeControls() const;
    // How many garments of the grid are read as data: before the window's first
    // paint only the first screen and a screen ahead, all of them after it.
    int garmentsRead() const;
    // Reads the garments of the display that are not read yet (see garmentsRead).
    void readRemainingGarments();
    // The threads that read the thumbnails.
    QThreadPool *thumbnailReaders() const { return m_readers; }

    // ---- Colour ordering
    bool Color_btn_MouseDown(int x, int y);
    // Ranks the grid's garments by closeness to a colour and places them again.
    void orderByColour(const QColor &reference);

    // ---- Drags and drops, deleting, marking
    // A press on a grid garment: loads it into the editor and starts its drag.
    bool Ropa_cv_MouseDown(int index, int x, int y);
    void Ropa_rect_int_Open();
    void Ropa_rect_int_DropObject(const QMimeData *mime);
    void Tacho_cv_Open();
    void Tacho_cv_DropObject(const QMimeData *mime);
    void placard_cv_DropObject(int index, const QMimeData *mime);
    // Deletes the garment of Arrastre_cv; false when nothing was deleted.
    bool Borrar_ropa();
    // Deletes a garment for good: off the selection area, its row, then its
    // picture files, then the grid rebuilt. A key without a row does nothing.
    bool deleteGarment(qint32 key);
    void Marcar_ropa();
    // The clock of the double press, in milliseconds.
    static double pressClock();

    // ---- Hover enlargement
    // windowY: the pointer's vertical position in window coordinates.
    void Ropa_cv_MouseEnter(int index, int windowY);
    void Ropa_cv_MouseExit(int index);
    void Ropa_cont_MouseExit();
    void Reloj_ampliacion_Action();
    void Actualizar_ampliacion();
    void Ampliacion_apagar();
    // A garment of the selection area rests under the pointer: enlarge it after a
    // while (its enter handler is the outfit panel's).
    void hoverPlaced(qint32 key);
    // The pointer left a garment: the enlargement goes after a while.
    void hoverEnded();
    // The pointer left the area of the garments: the enlargement goes now.
    void hoverLeft();

private:
    // A garment of the grid as the wardrobe holds it: what its control is made of.
    struct GridGarment {
        qint32 key = 0;
        QString nombre;
        QString notas;
        qint32 placard = 0;
        bool verano = false;
        bool media = false;
        bool invierno = false;
        qint32 puntaje = 0;
        QColor colour;
        qint32 orden = 0; // display rank
        QString thumbnailPath;
        std::shared_ptr<const vst::Picture> picture; // null until read
        QColor frame; // the marking; none until the first
    };

    OutfitPanel &outfit() const;
    ::placard_cv *newPlacard();
    // A grid control at an index (the next one when -1).
    ::Ropa_cv *newRopa(int index = -1);
    // Makes the control of a grid garment from its data, its thumbnail read now if
    // the thread pool has not read it yet.
    ::Ropa_cv *makeRopa(int index);
    // The two values bound to the grid's statements.
    vst::Binds garmentBinds() const;
    // Takes the rows of a grid query into the grid's data, from the first not taken
    // yet up to row upTo (exclusive).
    void takeGarments(vst::RecordSet &rs, int upTo);
    // Places the control of a grid garment in the grid's window rectangle, making it
    // first when its cell has come near the view.
    void placeRopa(int index, const QRect &area);
    // Reads the thumbnails that are still unread on the thread pool, best rank first.
    void startReadingThumbnails();
    void stopReadingThumbnails();
    // The picture a grid garment shows for a read thumbnail (no_photo for none).
    std::shared_ptr<const vst::Picture> gridPicture(vst::Picture thumbnail);
    // The colour dots of these members, in construction order.
    void makeColourDots(int first, int last);
    // The grid garment of a hover, found again by its key (-1 when gone).
    int hoveredRopa() const;
    // The large picture of a selection-area garment for the enlargement: at once,
    // or the placeholder while a larger one decodes (it follows when it lands).
    QImage enlargedPicture(qint32 key);
    // Lays the enlargement out over a window rectangle with a picture.
    void layOutEnlargement(const QRect &window, const QImage &picture);

    Principal &m_window;
    // The garments of the grid, by index, and the thumbnail reading of this display.
    std::vector<GridGarment> m_garments;
    std::vector<int> m_byRank; // garment indexes by display rank
    // The rest of a display's garments, read after the first paint.
    enum class Rest { None, Waiting };
    Rest m_rest = Rest::None;
    std::array<bool, 3> m_seasons{}; // the season boxes of the display
    int m_made = 0;            // how many garments have their control made
    std::vector<int> m_shown;  // the indexes whose control was shown by the last placing
    using ThumbnailBlock = QList<vst::Picture>;
    QFutureWatcher<ThumbnailBlock> *m_reading = nullptr;
    // Set to stop that reading: its decodes stop at their next row or scan, its
    // blocks at their next file (picture_reader::StopScope).
    std::shared_ptr<std::atomic<bool>> m_readingStop;
    QThreadPool *const m_readers;
    std::shared_ptr<const vst::Picture> m_placeholder;
    // The keys of the garments the hover timer is to enlarge.
    qint32 m_hoverRopaKey = 0;
    qint32 m_hoverPrendaKey = 0;
    // The large picture of a selection-area garment that is not in the program's
    // own form, decoded off the window's thread for the enlargement, and the hover
    // it is for.
    vst::PictureLoader *m_enlargementLoader = nullptr;
    qint32 m_enlargedPrendaKey = 0;
};
