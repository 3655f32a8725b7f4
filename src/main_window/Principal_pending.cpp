// Operations of the main window that other work fills in: the marking of combined
// garments, the selection area's refit, the hover enlargement and the deletion of
// a garment. Each is called where the window's flow needs it and does nothing yet.

#include "Principal.h"

void Principal::Marcar_ropa()
{
}

void Principal::Escalar_seleccion()
{
}

void Principal::Actualizar_ampliacion()
{
}

void Principal::Ampliacion_apagar()
{
}

void Principal::Borrar_ropa()
{
}

void Principal::Reloj_ampliacion_Action()
{
}
