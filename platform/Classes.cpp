/*
 * Gives TPersistent's copy protocol its fallback: Assign defers to the source's AssignTo and
 * throws EConvertError when that declines.
 */
#include "Classes.h"

void TPersistent::Assign(const TPersistent* Source)
{
    if (Source != nullptr && Source->AssignTo(this))
        return;
    throw EConvertError(Format("Cannot assign a %s to a %s",
                               Source != nullptr ? Source->ClassName() : "nil", ClassName()));
}

bool TPersistent::AssignTo(TPersistent* /*Dest*/) const
{
    return false;
}
