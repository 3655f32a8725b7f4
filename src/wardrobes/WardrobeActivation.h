#pragma once

// The steps that the first-run chooser and the wardrobe switcher share when they
// make App().Guardarropa_id the current wardrobe.

// Loads the wardrobe's row into the application object, trimmed. A key without a
// row leaves the wardrobe's texts empty.
void loadChosenWardrobe();
// Stores the sex code and the key in the settings row and commits; a failure shows
// the configuration error message. Returns whether the save succeeded.
bool saveChosenWardrobe();
