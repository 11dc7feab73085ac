#pragma once
// The About box: the application's title, a picture with an optional frame, the version rows as
// a read-only list of names and values on one tab page, an optional panel with a web link and a
// mail link, and a button panel with one OK button. TQelVersionDialog fills and shows it.

#include <QImage>
#include <QString>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "ValEdit.h"
#include "uTQelDlgButtonPanel.h"

class TfAbout : public TForm {
    Q_OBJECT
public:
    TQelDlgButtonPanel* QelDlgButtonPanel = nullptr;
    TPageControl* PageControl = nullptr;
    TTabSheet* tsVersionInfo = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    TBevel* Bevel2 = nullptr;
    TImage* Image = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TValueListEditor* vlAppInfo = nullptr;
    TLabel* lLinkCaption = nullptr;
    TLabel* lLink = nullptr;
    TPanel* pLink = nullptr;
    TLabel* lMailCaption = nullptr;
    TLabel* lMail = nullptr;

    // Set before the form is shown: whether the link panel shows, and the two addresses.
    bool FLinkVisible = false;
    QString FMail;
    QString FLink;

    Q_INVOKABLE explicit TfAbout(TComponent* AOwner);
    ~TfAbout() override;

    Q_INVOKABLE void FormShow(TObject* Sender);
    Q_INVOKABLE void vlAppInfoSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
    Q_INVOKABLE void lLinkClick(TObject* Sender);
    Q_INVOKABLE void lMailClick(TObject* Sender);

    // Shows or hides the link panel and starts both addresses where the value column starts.
    void UpdateLinkPanel(bool Visible);
};

// A picture in its own colours (transparent where it has no colour); null for an empty one.
QImage PictureImage(const TPicture& Picture);
