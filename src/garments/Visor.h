#pragma once

#include "VisorControls.h"

#include "platform/Registry.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class BevelButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class Rectangulo;
class RoundRect;
class PatternCanvas;
namespace vst {
class PictureLoader;
}

// The garment editor: one garment's picture with a small picture editor above its
// form (name, notes, seasons, colour, score), the three picture sources (a file,
// a drop, the camera) and the buttons Clean, Delete, Modify and Add.
//
// The form holds either a new garment (Nueva: Add applies) or a stored garment
// that the main window's grid chose (Modify and Delete apply); while it holds a
// stored garment, every edit enables Modify. A new editor starts emptied.
//
// Other windows call:
//   Limpia_visor()            empty the form for a new garment
//   Exponer_visor()           show the grid garment at Principal.Puntero_ropa
//   loadPictureFile(path)     a picture file (loadPicture: a drag's picture data),
//                             decoded off the window's thread, into
//                             Imagen_carga and through Foto_nueva
//   takePicture(picture)      any other new picture, at once
//   Imagen_completa           the large picture, for the hover enlargement
//   showWardrobeModel()       the model drawing of the current wardrobe's sex
//
// The window is split: Visor_layout.cpp builds the controls, Visor_picture.cpp
// holds the picture work, Visor_garment.cpp Add, Modify and Delete.
class Visor : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Visor();

    static constexpr int designWidth = 500;
    static constexpr int designHeight = 650;

    void Open() override;
    void Close() override;

    // ---- Properties
    QImage Imagen_completa;  // the large picture, at most 640 by 640
    QImage Imagen_mini;      // the thumbnail of a new picture, its longer side 100 pixels
    QImage Imagen_carga;     // the picture just brought in, the input of Foto_nueva
    QImage Imagen_original;  // the starting picture of the adjustments
    QString Carpeta;         // the file last worked on
    bool Nueva = false;
    double Varia_brillo = 0;
    double Varia_contraste = 0;
    qint32 Varia_rotacion = 0;
    qint32 Puntuacion = 0;

    // The key of the stored garment the form shows, 0 while it holds a new one.
    qint32 shownGarment() const { return m_shownKey; }
    // Whether the form's picture was changed since the stored garment was shown.
    bool pictureChanged() const { return m_pictureChanged; }

    // ---- Controls, in the order of their creation (their stacking order)
    std::map<int, visor::Sombra_cv *> Sombra_cv; // 1 to 8
    Rectangulo *Rectangle2 = nullptr;
    PatternCanvas *Rectangle1 = nullptr;
    QLabel *Mensaje_fondo_txt = nullptr;
    vst::BackdropCanvas *Cargador = nullptr;
    // Over the foot of the preview: why the placeholder stands for a stored
    // picture the editor cannot show, and that Modify keeps its files.
    QLabel *Aviso_foto_txt = nullptr;
    QLineEdit *nombre_txt = nullptr;
    QPlainTextEdit *notas_txt = nullptr;
    QLabel *StaticText2 = nullptr;
    QLabel *StaticText3 = nullptr;
    BevelButton *Borrar = nullptr;
    BevelButton *modificar = nullptr;
    BevelButton *Agregar = nullptr;
    QCheckBox *Verano_chk = nullptr;
    QCheckBox *Media_chk = nullptr;
    QCheckBox *Invierno_chk = nullptr;
    BevelButton *Limpiar_btn = nullptr;
    BevelButton *Open_btn = nullptr;
    vst::BackdropCanvas *Foto_placard = nullptr;
    vst::BackdropCanvas *Modelo_cv = nullptr;
    RoundRect *Ropa_color_visor = nullptr;
    std::map<int, visor::Titulos *> Titulos; // 1 and 2
    QLabel *Reset = nullptr;
    QLabel *Contraste_mas_btn = nullptr;
    QLabel *Brillo_mas_btn = nullptr;
    QLabel *Contraste_menos_btn = nullptr;
    QLabel *Brillo_menos_btn = nullptr;
    QLabel *Rotar_btn = nullptr;
    std::map<int, visor::Estrella_cv *> Estrella_cv; // 1 to 5
    QLabel *Score_btn = nullptr;
    BevelButton *Camara_btn = nullptr;

    // ---- The picture work
    // Makes the large picture, the preview, the thumbnail and the colour from
    // Imagen_carga, enables Add or Modify and shows the window.
    void Foto_nueva();
    // The large picture becomes the starting picture; the adjustments go to zero.
    // When the editor shows no picture of the garment (the emptied form, or the
    // placeholder of a stored picture missing, unreadable or still decoding) there
    // is no starting picture: Imagen_original is null.
    void Resetea_editor();
    // The starting picture with the current adjustments, through Foto_nueva;
    // nothing without a starting picture, so that the placeholder never becomes
    // the garment's picture.
    void Edita_imagen();
    // Decodes a picture file away from the window's thread; when it lands, it goes
    // into Imagen_carga and through Foto_nueva and Resetea_editor (the form first
    // emptied when `asNewGarment`), and then `then`, a picture the same drop
    // carried, the same way. A file that no reader decodes is reported in the
    // message dialog, centred over the window the user acted in (`actedIn`;
    // without one, or once it is gone, the editor while it is visible, else the
    // main window), and changes nothing. A later picture (a file, a drop, the
    // camera) or the Clean button supersedes a decode still under way. A picture
    // for the form (not `asNewGarment`) belongs to the garment the form showed
    // when it was asked for: a garment shown meanwhile supersedes it, and it lands
    // only while the form still shows that garment (or still a new one). A
    // picture `asNewGarment` lands whatever the form shows, which it empties.
    void loadPictureFile(const QString &path, bool asNewGarment = false, const QWidget *actedIn = nullptr,
                         const QByteArray &then = {});
    // The same for a picture's encoded bytes, as a drag without a file carries them
    // (JPEG, PNG, TIFF or BMP).
    void loadPicture(const QByteArray &bytes, bool asNewGarment = false, const QWidget *actedIn = nullptr);
    // Whether a picture file is being decoded.
    bool isLoadingPicture() const;
    // A new picture at once: into Imagen_carga, through Foto_nueva and
    // Resetea_editor (the form first emptied when `asNewGarment`); supersedes a
    // picture file still being decoded.
    void takePicture(const QImage &picture, bool asNewGarment = false);

    // ---- The form
    void Limpia_visor();
    void Exponer_visor();
    void Muestra_puntaje();
    // Writes the shown garment back and shows it again; false when nothing was
    // stored (the reason has been shown).
    bool Modificar_ropa_db();

    // The model drawing of Modelo_cv: the man's for a man's wardrobe, else the woman's.
    void showWardrobeModel();

    // The colour of the swatch, the garment's colour.
    QColor garmentColour() const;
    void setGarmentColour(const QColor &colour);

    // ---- Handlers
    void nombre_txt_TextChange();
    void notas_txt_TextChange();
    void Verano_chk_Action();
    void Media_chk_Action();
    void Invierno_chk_Action();
    void Limpiar_btn_Action();
    void Open_btn_Action();
    void Camara_btn_Action();
    void Agregar_Action();
    void modificar_Action();
    void Borrar_Action();
    bool Ropa_color_visor_MouseDown();
    bool Brillo_mas_btn_MouseDown();
    bool Brillo_menos_btn_MouseDown();
    bool Contraste_mas_btn_MouseDown();
    bool Contraste_menos_btn_MouseDown();
    bool Rotar_btn_MouseDown();
    bool Reset_MouseDown();
    bool Estrella_cv_MouseDown(int index);
    bool Score_btn_MouseDown();
    // The labels that act as buttons and the stars: the pointing hand over them.
    void pointerEnter();
    void pointerExit();

protected:
    void moveEvent(QMoveEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateControls();
    void bindEvents();
    // Every edit of a stored garment makes it modifiable.
    void formEdited();
    // The form of a new garment, as Limpia_visor leaves it, without touching the
    // main window's selected garment.
    void emptyForm();
    void drawPlacardIcon();
    void layOutPreview(const QImage &large);
    // The season rule of Add and Modify: false (with the message shown) when no
    // season is ticked.
    bool seasonTicked();

    // The picture file (or bytes) being decoded and what its landing does.
    void startLoad(std::function<QImage()> decode);
    void landPictureFile(const QImage &picture);
    void cancelPictureFile();
    vst::PictureLoader *m_fileLoader = nullptr;
    struct FileIntake {
        QString path;
        bool asNewGarment = false;
        QPointer<const QWidget> actedIn;
        QByteArray then; // the drop's encoded picture, decoded once the file has landed
        qint32 forGarment = 0; // the key the form showed when it was asked for, 0 for a new garment
        // What the user is told when it gives no picture, written by its decode.
        std::shared_ptr<QString> why;
    } m_intake;

    // The stored garment's large picture into Imagen_completa and the preview: at
    // once when its header says the editor keeps it at its own size, else decoded
    // off the window's thread (the placeholder meanwhile), landing while the form
    // still shows the garment and its picture was not changed. The adjustments
    // start from zero once it lands: a press while it decoded counts for nothing.
    // A stored picture that cannot be shown (missing, refused as too large,
    // unreadable, or a JPEG cut short or holding corrupt data, which libjpeg would
    // fill in grey) leaves the placeholder, which is no picture of the garment, and
    // the note says why.
    void showStoredPicture(const QString &path);
    void landStoredPicture(const QImage &picture);
    void showUnshownNote(const QString &why);
    vst::PictureLoader *m_storedLoader = nullptr;
    // Why the stored picture under way cannot be shown, told by its decode; empty
    // while it can.
    std::shared_ptr<QString> m_storedWhy;

    qint32 m_shownKey = 0;
    // Whether Imagen_completa is a picture of the garment (the stored one, or a
    // new one): false for the emptied form's blank and for the placeholder.
    bool m_showsPicture = false;
    // Whether the form's picture is a new one (a file, a drop, the camera, an
    // adjustment) rather than the stored garment's: Modify writes the pictures
    // only then, so that a garment whose picture was not changed keeps its files.
    bool m_pictureChanged = false;
};
