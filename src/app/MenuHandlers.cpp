// The application's menu handlers and their binding to the menu items.

#include "MenuBar1.h"
#include "Vestoria.h"

#include "platform/Seams.h"
#include "platform/Settings.h"

bool Vestoria::_Menu_about_Action()
{
    return false;
}

bool Vestoria::_Menu_web_Action()
{
    vst::seams().openUrl(vst::settings::makerUrl());
    return false;
}

bool Vestoria::_Menu_camara_Action()
{
    return false;
}

bool Vestoria::_Menu_importar_Action()
{
    return false;
}

bool Vestoria::_Menu_Ayuda_Action()
{
    vst::seams().openUrl(vst::settings::below(vst::settings::makerUrl(), QStringLiteral("vestoria_manual.pdf")));
    return false;
}

bool Vestoria::_Menu_update_Action()
{
    return false;
}

bool Vestoria::_Menu_cuentenos_Action()
{
    return false;
}

bool Vestoria::_Menu_clima_Action()
{
    return false;
}

bool Vestoria::_Menu_editor_guardarropas_Action()
{
    return false;
}

bool Vestoria::_Menu_regalito_Action()
{
    return false;
}

bool Vestoria::_Menu_tiendas_Action()
{
    return false;
}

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
        const QString name = h.first;
        if (QAction *item = MenuBar1::instance().item(name))
            connect(item, &QAction::triggered, this, [this, name] { runMenuHandler(name); });
    }
}

bool Vestoria::runMenuHandler(const QString &itemName)
{
    for (const auto &h : m_menuHandlers)
        if (h.first == itemName) {
            (this->*h.second)();
            return true;
        }
    return false;
}

QStringList Vestoria::menuHandlerNames() const
{
    QStringList names;
    for (const auto &h : m_menuHandlers)
        names << h.first;
    return names;
}
