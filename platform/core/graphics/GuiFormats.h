#pragma once
// The picture formats that need Qt's GUI library to decode (icons hold PNG images read by Qt's
// image reader, metafiles are played with a painter). The format registry makes them through
// these, so a program may link its own makers in place of GuiFormats.cpp and keep the GUI
// library out of its process.

#include <memory>

class TGraphic;

std::unique_ptr<TGraphic> NewMetafileGraphic();
std::unique_ptr<TGraphic> NewIconGraphic();
