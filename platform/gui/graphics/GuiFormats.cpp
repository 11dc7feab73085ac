/*
 * Makes new, unloaded metafile and icon graphics, each owned by its caller.
 */
#include "graphics/GuiFormats.h"

#include "Icon.h"
#include "Metafile.h"

std::unique_ptr<TGraphic> NewMetafileGraphic() { return std::make_unique<TMetafile>(); }
std::unique_ptr<TGraphic> NewIconGraphic() { return std::make_unique<TIcon>(); }
