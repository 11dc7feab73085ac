/*
 * Loading a GIF always throws EInvalidGraphic with the not-supported message; drawing paints
 * nothing.
 */
#include "GIFImage.h"

#include "../Consts.h"

void TGIFImage::LoadFromBytes(const QByteArray& /*Data*/)
{
    throw EInvalidGraphic(Format(Consts::SFormatNotSupportedYet, "GIF"));
}

void TGIFImage::Draw(TPictureCanvas& /*Canvas*/) const {}
