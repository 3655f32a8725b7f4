#pragma once

#include "shared/ui/Controls.h"
#include "TiendaRules.h"

#include "platform/HttpSocket.h"
#include "platform/Registry.h"
#include "shared/Percha.h"
#include "shared/Sombra.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>
#include <array>
#include <functional>
#include <map>

class BevelButton;
class ProgressWheel;
class QCheckBox;
class QComboBox;
class QFrame;
class QMimeData;
class QTabBar;
class Rectangulo;
namespace vst {
class BackdropCanvas;
class PictureLoader;
}

// The control classes of the designer account window: members of its control
// arrays carry their index.
namespace tienda {
using Sombra_cv = IndexedSombra;

using Titulos_txt = Indexed<QLabel>;
using Overview_txt = Indexed<QLabel>;
using Item_nombre = Indexed<QLineEdit>;
using Barra_item = Indexed<QProgressBar>;

class Pieza_cv : public Percha {
    Q_OBJECT
public:
    Pieza_cv(int index, QWidget *parent)
        : Percha(parent)
        , Index(index)
    {
    }
    const int Index;
};

// A socket of one of the two item arrays.
class ItemSocket : public vst::HttpSocket {
    Q_OBJECT
public:
    ItemSocket(int index, QObject *parent)
        : vst::HttpSocket(parent)
        , Index(index)
    {
    }
    const int Index;
};

// The window's tab panel: a row of tabs over a framed area, and one page per tab
// that holds that page's controls (placed in window coordinates). Only the current
// page shows; a control hidden in its own right stays hidden when its page shows.
class PagePanel : public QWidget {
    Q_OBJECT
public:
    PagePanel(QWidget *window, const QRect &r, const QStringList &tabs);
    int value() const;
    void setValue(int page);
    QWidget *page(int index) const { return m_pages.at(index); }
    QTabBar *tabs() const { return m_tabs; }

private:
    QTabBar *m_tabs = nullptr;
    QFrame *m_frame = nullptr;
    QList<QWidget *> m_pages;
};
} // namespace tienda

// The designer account window: a fashion designer logs into a store account on
// the maker's server or creates one, edits its business data, gives the store its
// artwork and fills, saves and reloads the store's one collection of nine pieces,
// which the showroom shows.
//
// Every exchange runs on a socket of its own and is answered in a later event.
// Pictures count as held (Marcado) only when a picture was decoded into the cell;
// a batch of nine transfers keeps both collection buttons disabled until each of
// its transfers has answered, and the events of an earlier batch never reach a
// cell or a button.
class Tienda : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Tienda();
    ~Tienda() override;

    static constexpr int designWidth = 984;
    static constexpr int designHeight = 610;

    void Open() override;

    // The model drawing of the current wardrobe's sex.
    void showWardrobeModel();

    bool Logueado = false;
    qint32 Conteo = 0;

    // ---- Controls
    tienda::PagePanel *Panel_orbel = nullptr;
    vst::HttpSocket *Subir_marca_http = nullptr;
    vst::HttpSocket *Loguea_tienda_http = nullptr;
    vst::HttpSocket *Tienda_abm_http = nullptr;
    vst::HttpSocket *Descarga_marca_http = nullptr;
    vst::HttpSocket *Loguea_coleccion_http = nullptr;
    vst::HttpSocket *Coleccion_abm_http = nullptr;
    std::map<int, tienda::Titulos_txt *> Titulos_txt;   // 1 to 14
    std::map<int, tienda::Overview_txt *> Overview_txt; // 1 to 5
    std::map<int, tienda::Sombra_cv *> Sombra_cv;       // 0 to 28
    std::map<int, tienda::Pieza_cv *> Pieza_cv;         // 1 to 9
    std::map<int, tienda::Barra_item *> Barra_item;     // 1 to 9
    std::map<int, tienda::Item_nombre *> Item_nombre;   // 1 to 9
    std::map<int, tienda::ItemSocket *> Subir_item_foto_http;    // 1 to 9
    std::map<int, tienda::ItemSocket *> Descarga_item_foto_http; // 1 to 9
    QCheckBox *Activo_chk = nullptr;
    QLabel *Pais = nullptr;
    ProgressWheel *Rueda = nullptr;
    QLabel *StaticText1 = nullptr;
    QCheckBox *Acepto_chk = nullptr;
    Percha *Cargadora = nullptr;
    QLabel *Mensaje_txt = nullptr;
    QFrame *Separator1 = nullptr;
    ProgressWheel *Rueda_colecciones = nullptr;
    QCheckBox *Coleccion_activa_chk = nullptr;
    QProgressBar *Barra_marca = nullptr;
    Rectangulo *Rectangle1 = nullptr;
    vst::BackdropCanvas *Modelo_cv = nullptr;
    QLabel *StaticText2 = nullptr;
    vst::BackdropCanvas *Canvas1 = nullptr;
    QLineEdit *Nombre_negocio_txt = nullptr;
    QLineEdit *Direccion1_txt = nullptr;
    QLineEdit *Direccion2_txt = nullptr;
    QLineEdit *Ciudad_txt = nullptr;
    QLineEdit *Estado_txt = nullptr;
    QLineEdit *Postal_txt = nullptr;
    QLineEdit *Pais_txt = nullptr;
    QLineEdit *User_name_txt = nullptr;
    QLineEdit *Password_txt = nullptr;
    BevelButton *Login_tienda_btn = nullptr;
    QLineEdit *Telefono_txt = nullptr;
    QLineEdit *Fax_txt = nullptr;
    QLineEdit *Email_txt = nullptr;
    QLineEdit *Web_page_txt = nullptr;
    BevelButton *abm_tienda_btn = nullptr;
    QLineEdit *Nombre_coleccion_txt = nullptr;
    BevelButton *Guardar_coleccion_btn = nullptr;
    QComboBox *Sexo_cb = nullptr;
    BevelButton *login_coleccion_btn = nullptr;
    BevelButton *Ejemplo_btn = nullptr;
    QLabel *Need_help_btn = nullptr;

    // ---- Handlers
    void Event_Open();
    void Login_tienda_btn_Action();
    void abm_tienda_btn_Action();
    void Guardar_coleccion_btn_Action();
    void Sexo_cb_Open();
    void login_coleccion_btn_Action();
    void Ejemplo_btn_Action();
    bool Need_help_btn_MouseDown(int x, int y);
    void Loguea_tienda_http_PageReceived(const QByteArray &content);
    void Tienda_abm_http_PageReceived(const QByteArray &content);
    // An exchange that ended without an answer (refused, cut off, past its size):
    // the window is released and the designer told, in the message dialog.
    void Loguea_tienda_http_Error(int code);
    void Tienda_abm_http_Error(int code);
    void Loguea_coleccion_http_Error(int code);
    void Coleccion_abm_http_Error(int code);
    void Descarga_marca_http_DownloadComplete(int status, const QString &file);
    void Descarga_marca_http_ReceiveProgress(qint64 received, qint64 total);
    void Subir_marca_http_SendProgress(qint64 sent, qint64 left);
    void Cargadora_DropObject(const QMimeData *mime);
    void Pieza_cv_DropObject(int index, const QMimeData *mime);
    void Loguea_coleccion_http_PageReceived(const QByteArray &content);
    void Coleccion_abm_http_PageReceived(const QByteArray &content);
    void Descarga_item_foto_http_DownloadComplete(int index, int status, const QString &file);
    void Descarga_item_foto_http_ReceiveProgress(int index, qint64 received, qint64 total);
    void Subir_item_foto_http_SendProgress(int index, qint64 sent, qint64 left);

    // ---- Requests
    void Loguear_tienda();
    void Abm_tienda();
    void Loguea_coleccion();
    void Abm_coleccion();
    // Uploads a picture as a JPEG under a file name on a socket; false (nothing
    // sent) when the picture cannot be written or read back.
    bool Subir_foto(const vst::Picture &picture, const QString &name, vst::HttpSocket *socket);

    // The text of "Web page: ej " and its example address.
    static QString webPageCaption();

private:
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    void bindEvents();

    void message(const QString &text);
    // Says that an exchange failed (what), and why when the server was out of reach.
    void sayExchangeFailed(const QString &what, int code);
    void showDone(const QWidget *anchor, int dx, int dy);
    void drawPlaceholders();
    // What a drag brings: for an item cell a garment of ours from the main window,
    // read at the 640 fit; or a picture file, or the encoded picture the drag
    // carries, still to be decoded; nothing for a drag without one.
    struct Dropped {
        vst::Picture picture;
        QString file;
        QByteArray bytes;
    };
    Dropped droppedPicture(const QMimeData *mime, bool garments) const;
    // Puts a dropped picture on the artwork canvas (index 0) or an item cell (1 to
    // 9). A file or picture data is decoded away from the window's thread, read as
    // the garment editor reads it, and lands later, unless a
    // later drop on the same canvas comes first; one that no reader takes (not a
    // picture, or one past the bound of outside pictures) is said to be unreadable.
    void takeDrop(int index, const Dropped &dropped);
    void landDrop(int index, const QImage &picture);
    Percha *dropTarget(int index);
    void putFitted(Percha *cell, const vst::Picture &picture);
    // The decoding of the artwork's download (index 0) and of each item's (1 to 9),
    // made on first use.
    vst::PictureLoader *pictureLoader(int index);
    void landArtwork(const QImage &picture);
    void landItem(int index, const QImage &picture);

    // The collection page's exchanges.
    void startCollectionBusy();
    void releaseCollection();
    void stopItemTransfers();
    void itemTransferEnded(int index, bool ok, bool upload);
    void accountUploadEnded(bool ok);
    void releaseAccount();

    // The login used by the exchanges of the collection that follow a login or save.
    QString m_user, m_password;
    QString m_sentUser, m_sentPassword;   // of the login on its way
    QString m_savedUser, m_savedPassword; // of the account save on its way, trimmed
    bool m_haveAccount = false;
    bool m_collectionBusy = false;
    int m_batch = 0;          // the running batch of nine transfers (0: none)
    int m_batchFailures = 0;
    std::array<bool, 9> m_itemDone{};
    std::array<vst::PictureLoader *, 10> m_pictureLoaders{};
    std::array<vst::PictureLoader *, 10> m_dropLoaders{}; // the dropped files, made on first use
    bool m_artworkUploading = false;
};
