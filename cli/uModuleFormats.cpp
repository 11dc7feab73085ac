// The converter's makers of the formats decoded with Qt's GUI: through its module, so that the
// converter itself links no GUI library.
#include "graphics/GuiFormats.h"

#include "Graphics.h"
#include "uGuiModule.h"

std::unique_ptr<TGraphic> NewMetafileGraphic() { return NewModuleGraphic("wmf"); }
std::unique_ptr<TGraphic> NewIconGraphic() { return NewModuleGraphic("ico"); }
