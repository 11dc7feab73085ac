/*
 * Loading a bitmap always throws EInvalidGraphic with the not-supported message; drawing paints
 * nothing.
 */
#include "Bitmap.h"

#include "../Consts.h"

void TBitmap::LoadFromBytes(const QByteArray& /*Data*/)
{
    throw EInvalidGraphic(Format(Consts::SFormatNotSupportedYet, "Bitmap"));
}

void TBitmap::Draw(TPictureCanvas& /*Canvas*/) const {}
