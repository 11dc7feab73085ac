/*
 * Loading a JPEG always throws EInvalidGraphic with the not-supported message; drawing paints
 * nothing.
 */
#include "JPEG.h"

#include "../Consts.h"

void TJPEGImage::LoadFromBytes(const QByteArray& /*Data*/)
{
    throw EInvalidGraphic(Format(Consts::SFormatNotSupportedYet, "JPEG"));
}

void TJPEGImage::Draw(TPictureCanvas& /*Canvas*/) const {}
