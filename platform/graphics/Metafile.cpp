/*
 * Loading a metafile always throws EInvalidGraphic with the not-supported message; drawing does
 * nothing.
 */
#include "Metafile.h"

#include "../Consts.h"

void TMetafile::LoadFromBytes(const QByteArray& /*Data*/)
{
    throw EInvalidGraphic(Format(Consts::SFormatNotSupportedYet, "Metafile"));
}

void TMetafile::Draw(TPictureCanvas& /*Canvas*/) const {}
