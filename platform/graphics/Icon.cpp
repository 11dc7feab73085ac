/*
 * Loading an icon always throws EInvalidGraphic naming the format; drawing paints nothing.
 */
#include "Icon.h"

#include "../Consts.h"

void TIcon::LoadFromBytes(const QByteArray& /*Data*/)
{
    throw EInvalidGraphic(Format(Consts::SFormatNotSupportedYet, "Icon"));
}

void TIcon::Draw(TPictureCanvas& /*Canvas*/) const {}
