// The application's menu handlers and their binding to the menu items.

#include "MenuBar1.h"
#include "core/Vestoria.h"

#include "shared/FileTypes1.h"
#include "shared/Links.h"
#include "shared/Problema.h"

#include "designer/Tienda.h"
#include "garments/Camara_quartz.h"
#include "garments/PictureFiles.h"
#include "garments/Visor.h"
#include "main_window/Principal.h"
#include "online/Acerca.h"
#include "online/Actualizador.h"
#include "online/Clima.h"
#include "online/Cuentenos.h"
#include "wardrobes/Editor_guardarropas.h"
#include "wardrobes/Regalito.h"
#include "platform/Seams.h"
#include "platform/Settings.h"

#include <QApplication>

// Each handler returns false. runMenuHandler ignores that value and reports only that a handler
// was found.
bool Vestoria::_Menu_about_Action()
{
    Acerca *about = vst::win<Acerca>();
    vst::showToFront(about);
    return false;
}

bool Vestoria::_Menu_web_Action()
{
    links::open(vst::settings::makerUrl());
    return false;
}

// A Visor that is not on screen is cleared before the camera is presented. A visible one keeps the
// garment it is showing.
bool Vestoria::_Menu_camara_Action()
{
    Visor *editor = vst::win<Visor>();
    if (!editor->isVisible())
        editor->Limpia_visor();
    Camara_quartz::present();
    return false;
}

bool Vestoria::_Menu_importar_Action()
{
    // Visibility is read before the file dialog opens. A hidden editor is cleared even when the
    // dialog is then cancelled.
    Visor *editor = vst::win<Visor>();
    // A hidden editor takes the picture as a new garment, whatever a hover over
    // the grid shows in it while the picture decodes.
    const bool asNewGarment = !editor->isVisible();
    if (asNewGarment)
        editor->Limpia_visor();
    // The dialog belongs to whichever window is active. An empty path means the dialog was
    // cancelled, and nothing is loaded.
    const QString path = vst::seams().openFile(QApplication::activeWindow(), QStringLiteral("Open your picture"),
                                               picture_files::startingFolder(),
                                               FileTypes1::IMAGENES().dialogFilter());
    if (!path.isEmpty())
        editor->loadPictureFile(path, asNewGarment);
    return false;
}

// The manual's address is vestoria_manual.pdf, placed below the maker's URL by settings::below.
bool Vestoria::_Menu_Ayuda_Action()
{
    // With nothing to open it, the user is told where the document is.
    links::open(vst::settings::below(vst::settings::makerUrl(), QStringLiteral("vestoria_manual.pdf")),
                helpDocument());
    return false;
}

// Declared in MenuBar1.h. It is the fixed text passed to links::open as the manual's name.
QString helpDocument()
{
    return QStringLiteral("The help document");
}

// The main window is raised first and the updater second, so the updater ends up in front.
bool Vestoria::_Menu_update_Action()
{
    vst::showToFront(vst::win<Principal>());
    vst::showToFront(vst::win<Actualizador>());
    return false;
}

bool Vestoria::_Menu_cuentenos_Action()
{
    Cuentenos *feedback = vst::win<Cuentenos>();
    vst::showToFront(feedback);
    return false;
}

bool Vestoria::_Menu_clima_Action()
{
    Clima *weather = vst::win<Clima>();
    vst::showToFront(weather);
    return false;
}

bool Vestoria::_Menu_editor_guardarropas_Action()
{
    // The main window is brought forward and its Contenedor_cv is hidden before the wardrobe
    // editor is raised above it.
    Principal *main = vst::win<Principal>();
    vst::showToFront(main);
    main->Contenedor_cv->setVisible(false);
    Editor_guardarropas *editor = vst::win<Editor_guardarropas>();
    vst::showToFront(editor);
    return false;
}

bool Vestoria::_Menu_regalito_Action()
{
    Regalito *dedication = vst::win<Regalito>();
    vst::showToFront(dedication);
    return false;
}

bool Vestoria::_Menu_tiendas_Action()
{
    Tienda *designer = vst::win<Tienda>();
    vst::showToFront(designer);
    return false;
}

// The keys must match the object names that MenuBar1 gives its items. A name with no item is
// skipped, because item returns null. FileQuit and the Edit items are not listed here, since
// MenuBar1 wires them itself.
void Vestoria::_ApplicationAddMenuHandlers()
{
    m_menuHandlers = {
        {QStringLiteral("Menu_about"), &Vestoria::_Menu_about_Action},
        {QStringLiteral("Menu_web"), &Vestoria::_Menu_web_Action},
        {QStringLiteral("Menu_camara"), &Vestoria::_Menu_camara_Action},
        {QStringLiteral("Menu_importar"), &Vestoria::_Menu_importar_Action},
        {QStringLiteral("Menu_Ayuda"), &Vestoria::_Menu_Ayuda_Action},
        {QStringLiteral("Menu_update"), &Vestoria::_Menu_update_Action},
        {QStringLiteral("Menu_cuentenos"), &Vestoria::_Menu_cuentenos_Action},
        {QStringLiteral("Menu_clima"), &Vestoria::_Menu_clima_Action},
        {QStringLiteral("Menu_editor_guardarropas"), &Vestoria::_Menu_editor_guardarropas_Action},
        {QStringLiteral("Menu_regalito"), &Vestoria::_Menu_regalito_Action},
        {QStringLiteral("Menu_tiendas"), &Vestoria::_Menu_tiendas_Action},
    };
    for (const auto &h : m_menuHandlers) {
        // The name is copied into the lambda, so the handler is found by name each time the item
        // is triggered.
        const QString name = h.first;
        if (QAction *item = MenuBar1::instance().item(name))
            connect(item, &QAction::triggered, this, [this, name] { runMenuHandler(name); });
    }
}

// Searches the table in order and runs the first match. It returns true whenever a handler ran,
// whatever that handler returned, and false for names not in the table.
bool Vestoria::runMenuHandler(const QString &itemName)
{
    for (const auto &h : m_menuHandlers)
        if (h.first == itemName) {
            (this->*h.second)();
            return true;
        }
    return false;
}

// The names come back in the same order as the table in _ApplicationAddMenuHandlers.
QStringList Vestoria::menuHandlerNames() const
{
    QStringList names;
    for (const auto &h : m_menuHandlers)
        names << h.first;
    return names;
}
