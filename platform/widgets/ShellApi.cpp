/*
 * Drop queries read the drop's list of names, which DragFinish empties and marks released, so
 * later counts are zero. ShellExecute hands only http, https and mailto addresses to
 * QDesktopServices.
 */
#include "ShellApi.h"

#include "Consts.h"

#include <QDesktopServices>
#include <QUrl>

void DragAcceptFiles(TWinControl* Control, bool Accept)
{
    if (Control != nullptr)
        Control->SetAcceptFiles(Accept);
}

int DragQueryFileCount(HDROP Drop)
{
    // A null or released drop counts as empty, so DragQueryFile then rejects every index.
    return Drop == nullptr || Drop->Released ? 0 : static_cast<int>(Drop->Names.size());
}

QString DragQueryFile(HDROP Drop, int Index)
{
    if (Index < 0 || Index >= DragQueryFileCount(Drop))
        throw EListError(Format(Consts::SListIndexError, Index));
    return Drop->Names.at(Index);
}

void DragFinish(HDROP Drop)
{
    if (Drop != nullptr) {
        Drop->Released = true;
        Drop->Names.clear();
    }
}

bool ShellExecute(const QString& Address)
{
    const QUrl Url(Address, QUrl::TolerantMode);
    const QString Scheme = Url.scheme().toLower();
    if (Scheme != QLatin1String("http") && Scheme != QLatin1String("https") &&
        Scheme != QLatin1String("mailto"))
        return false;
    return QDesktopServices::openUrl(Url);
}
