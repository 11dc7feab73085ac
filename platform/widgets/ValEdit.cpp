/*
 * Edits a list of name=value lines in a two-column QTableWidget. FStrings holds the data: each
 * change rebuilds every grid item through RefreshGrid, and an edit in the value column is written
 * back by ItemEdited with FEditing set, so that the rebuild is skipped. Grid row r shows line r,
 * while the public row numbers add FixedRows(), which is one when the title row is shown. The
 * flags FRefreshing, FRefusingCell and FSizingColumns are set around the editor's own changes, so
 * the signal handlers ignore them. Every grid signal reaches its handler through
 * Application()->Dispatch.
 */
#include "ValEdit.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

#include "Consts.h"
#include "Forms.h"

namespace {
// The grid lines the list's columns take besides their widths.
constexpr int GridLines = 2;

// A line's name and value: split at its first "="; a line without one is all value.
QString LineKey(const QString& Line)
{
    // The first "=" splits the line: "a=b=c" gives name "a" and value "b=c", and "abc" gives an
    // empty name and the value "abc".
    const qsizetype P = Line.indexOf(QLatin1Char('='));
    return P < 0 ? QString() : Line.left(P);
}

QString LineValue(const QString& Line)
{
    const qsizetype P = Line.indexOf(QLatin1Char('='));
    return P < 0 ? Line : Line.mid(P + 1);
}
} // namespace

// The grid starts with one row and two columns; RefreshGrid keeps at least one row even for an
// empty list.
TValueListEditor::TValueListEditor(TComponent* AOwner)
    : TWinControl(AOwner, new QTableWidget(1, 2)), FStrings(new TStringList(this)),
      FTitleCaptions(new TStringList({QString::fromLatin1(Consts::SValueListKeyTitle),
                                      QString::fromLatin1(Consts::SValueListValueTitle)},
                                     this)),
      FDisplayOptions(doColumnTitles | doAutoColResize | doKeyColFixed),
      FOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
               goColSizing | goEditing | goAlwaysShowEditor | goThumbTracking)
{
    QTableWidget* G = Grid();
    G->verticalHeader()->hide();
    G->setSelectionMode(QAbstractItemView::SingleSelection);
    G->setWordWrap(false);
    // A change to the lines rebuilds the grid and raises the editor's event; a change to the
    // captions updates only the header.
    QObject::connect(FStrings, &TStringList::OnChange, this, [this] { StringsChanged(); });
    QObject::connect(FTitleCaptions, &TStringList::OnChange, this, [this] { ApplyTitles(); });
    QObject::connect(G, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        Application()->Dispatch([this, Item] { ItemEdited(Item); });
    });
    QObject::connect(G, &QTableWidget::currentCellChanged, this,
                     [this](int Row, int Col, int PreviousRow, int PreviousCol) {
                         // Dispatch runs the call before it returns, so the by-reference capture
                         // of the signal's arguments is still live while the call runs.
                         Application()->Dispatch([&] {
                             CurrentCellChanged(Row, Col, PreviousRow, PreviousCol);
                         });
                     });
    // Any column resize refits the widths; AdjustColWidths sets FSizingColumns around its own
    // resizes so they are ignored.
    QObject::connect(G->horizontalHeader(), &QHeaderView::sectionResized, this,
                     [this] { Application()->Dispatch([this] { AdjustColWidths(); }); });
    // A click or a key selects a cell after making it current; a cell refused as the current
    // one must not show as selected either (the current cell itself was asked already).
    QObject::connect(G->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection& Selected, const QItemSelection&) {
                         Application()->Dispatch([&] {
                             QTableWidget* Grid = this->Grid();
                             // Skipped while a refusal is under way, since its clearSelection
                             // raises this signal too, and while the grid is being rebuilt.
                             if (FRefusingCell || FRefreshing || Grid == nullptr)
                                 return;
                             FRefusingCell = true;
                             struct TDone {
                                 bool& Flag;
                                 ~TDone() { Flag = false; }
                             } Done{FRefusingCell};
                             // Each newly selected cell other than the current one is asked
                             // through SelectCell in public row numbers; with titles shown, grid
                             // row 0 is asked as row 1.
                             for (const QModelIndex& I : Selected.indexes())
                                 if (I != Grid->currentIndex() &&
                                     !SelectCell(I.column(), I.row() + FixedRows()))
                                     Grid->selectionModel()->select(I, QItemSelectionModel::Deselect);
                         });
                     });
    SetTabStop(true);
    SetBounds(0, 0, 306, 300);
    // The setters push the field defaults to the grid. ApplyOptions ends in RefreshGrid, which
    // fills every cell with its item.
    SetDefaultRowHeight(FDefaultRowHeight);
    SetDefaultColWidth(FDefaultColWidth);
    SetScrollBars(FScrollBars);
    ApplyTitles();
    ApplyOptions();
    RefreshGrid();
}

TValueListEditor::~TValueListEditor()
{
    // The grid's signals must not reach a half-destroyed editor.
    if (FWidget)
        QObject::disconnect(FWidget, nullptr, this, nullptr);
    // The header and the selection model are separate senders, so the disconnect above does not
    // cover them.
    if (QTableWidget* G = Grid()) {
        QObject::disconnect(G->horizontalHeader(), nullptr, this, nullptr);
        QObject::disconnect(G->selectionModel(), nullptr, this, nullptr);
    }
}

QTableWidget* TValueListEditor::Grid() const
{
    return static_cast<QTableWidget*>(FWidget.data());
}

TStrings* TValueListEditor::Strings() const
{
    return FStrings;
}

void TValueListEditor::SetStrings(TStrings* Value)
{
    // The given lines are copied into the editor's own list, which stays owned by the editor.
    FStrings->Assign(Value);
}

TStrings* TValueListEditor::TitleCaptions() const
{
    return FTitleCaptions;
}

void TValueListEditor::SetTitleCaptions(TStrings* Value)
{
    FTitleCaptions->Assign(Value);
}

void TValueListEditor::SetDisplayOptions(TDisplayOptions Value)
{
    FDisplayOptions = Value;
    ApplyTitles();
    ApplyOptions();
    // Display options decide the title row, the name column's resize mode and whether the widths
    // are refitted.
    AdjustColWidths();
}

void TValueListEditor::SetOptions(TGridOptions Value)
{
    FOptions = Value;
    ApplyOptions();
}

void TValueListEditor::SetDefaultColWidth(int Value)
{
    // Negative widths are clamped to zero.
    FDefaultColWidth = std::max(0, Value);
    if (QTableWidget* G = Grid()) {
        G->horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
        // FSizingColumns keeps the resize signal from refitting between the two calls;
        // AdjustColWidths then fits both widths once.
        FSizingColumns = true;
        G->setColumnWidth(0, FDefaultColWidth);
        G->setColumnWidth(1, FDefaultColWidth);
        FSizingColumns = false;
    }
    AdjustColWidths();
}

void TValueListEditor::SetDefaultRowHeight(int Value)
{
    // Heights below one become one. The minimum section size is lowered so that small heights take
    // effect, and fixed mode stops the user from resizing rows.
    FDefaultRowHeight = std::max(1, Value);
    if (QTableWidget* G = Grid()) {
        G->verticalHeader()->setMinimumSectionSize(1);
        G->verticalHeader()->setDefaultSectionSize(FDefaultRowHeight);
        G->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
}

void TValueListEditor::SetBorderStyle(TEdit::TBorderStyle Value)
{
    FBorderStyle = Value;
    if (QTableWidget* G = Grid())
        G->setFrameShape(Value == TEdit::bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    AdjustColWidths();
}

void TValueListEditor::SetScrollBars(TMemo::TScrollStyle Value)
{
    FScrollBars = Value;
    QTableWidget* G = Grid();
    if (G == nullptr)
        return;
    const bool H = Value == TMemo::ssHorizontal || Value == TMemo::ssBoth;
    const bool V = Value == TMemo::ssVertical || Value == TMemo::ssBoth;
    // Unlike TMemo, a chosen bar appears only when it is needed.
    G->setHorizontalScrollBarPolicy(H ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    G->setVerticalScrollBarPolicy(V ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A bar changes the client width, so the columns are refitted.
    AdjustColWidths();
}

void TValueListEditor::SetColor(TColor Value)
{
    TWinControl::SetColor(Value);
    if (QTableWidget* G = Grid()) {
        // The cells are the grid's background.
        QPalette P = G->palette();
        P.setColor(QPalette::Base, ColorToQColor(Value));
        G->setPalette(P);
    }
}

int TValueListEditor::ColWidths(int ACol) const
{
    // Only column 0 (names) and column 1 (values) exist.
    if (ACol < 0 || ACol > 1)
        throw EListError(Format(Consts::SListIndexError, ACol));
    return Grid() != nullptr ? Grid()->columnWidth(ACol) : 0;
}

void TValueListEditor::SetColWidths(int ACol, int Value)
{
    if (ACol < 0 || ACol > 1)
        throw EListError(Format(Consts::SListIndexError, ACol));
    if (QTableWidget* G = Grid()) {
        FSizingColumns = true;
        G->setColumnWidth(ACol, std::max(0, Value));
        FSizingColumns = false;
    }
    AdjustColWidths();
}

int TValueListEditor::FixedRows() const
{
    // The title row is the only fixed row.
    return FDisplayOptions.testFlag(doColumnTitles) ? 1 : 0;
}

int TValueListEditor::RowCount() const
{
    // There is always at least one data row: an empty list with titles shown has a RowCount of 2.
    return FixedRows() + std::max(1, FStrings->Count());
}

int TValueListEditor::Row() const
{
    // With no current cell, the first data row is reported.
    const int Current = Grid() != nullptr ? Grid()->currentRow() : -1;
    return FixedRows() + std::max(0, Current);
}

QString TValueListEditor::Cells(int ACol, int ARow) const
{
    if (ACol < 0 || ACol > 1)
        throw EListError(Format(Consts::SListIndexError, ACol));
    if (ARow < 0 || ARow >= RowCount())
        throw EListError(Format(Consts::SListIndexError, ARow));
    // The title row returns the captions, and a missing caption reads as empty.
    if (ARow < FixedRows())
        return ACol < FTitleCaptions->Count() ? FTitleCaptions->Strings(ACol) : QString();
    const int Line = ARow - FixedRows();
    // The placeholder row of an empty list reads as empty in both columns.
    if (Line >= FStrings->Count())
        return QString();
    const QString S = FStrings->Strings(Line);
    return ACol == 0 ? LineKey(S) : LineValue(S);
}

int TValueListEditor::KeyIndex(const QString& Key) const
{
    // The match ignores case and the first match wins. Lines without "=" have an empty name, so an
    // empty Key finds the first such line.
    for (int I = 0; I < FStrings->Count(); ++I)
        if (LineKey(FStrings->Strings(I)).compare(Key, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

QString TValueListEditor::Values(const QString& Key) const
{
    const int I = KeyIndex(Key);
    return I < 0 ? QString() : LineValue(FStrings->Strings(I));
}

void TValueListEditor::SetValues(const QString& Key, const QString& Value)
{
    const int I = KeyIndex(Key);
    // A name that is not found is appended as a new line.
    if (I < 0)
        InsertRow(Key, Value, true);
    else
        FStrings->Put(I, LineKey(FStrings->Strings(I)) + QLatin1Char('=') + Value);
}

bool TValueListEditor::FindRow(const QString& KeyName, int& ARow) const
{
    const int I = KeyIndex(KeyName);
    if (I < 0)
        return false;
    // ARow is left untouched when the name is not found.
    ARow = I + FixedRows();
    return true;
}

int TValueListEditor::InsertRow(const QString& KeyName, const QString& Value, bool Append)
{
    const QString Line = KeyName + QLatin1Char('=') + Value;
    const int Current = Grid() != nullptr ? Grid()->currentRow() : -1;
    // With Append, or with no current data line, the line goes to the end. Otherwise it goes
    // before the current line: current grid row 2 with titles shown returns 3.
    if (Append || Current < 0 || Current >= FStrings->Count())
        return FStrings->Add(Line) + FixedRows();
    FStrings->Insert(Current, Line);
    return Current + FixedRows();
}

void TValueListEditor::DeleteRow(int ARow)
{
    // ARow counts the title row, so the title row itself and rows past the last line are rejected.
    const int Line = ARow - FixedRows();
    if (Line < 0 || Line >= FStrings->Count())
        throw EListError(Format(Consts::SListIndexError, ARow));
    FStrings->Delete(Line);
}

bool TValueListEditor::ReadDefinedProperty(const QString& Name, const QVariant& Value)
{
    // Only ColWidths is handled here; any other name goes to the base class.
    if (Name.compare(QLatin1String("ColWidths"), Qt::CaseInsensitive) != 0)
        return TWinControl::ReadDefinedProperty(Name, Value);
    const QVariantList Widths = Value.toList();
    // The value must be a list of one or two integers. The widths are applied in order, so a bad
    // second entry returns false after the first width is already set.
    if (Widths.isEmpty() || Widths.size() > 2)
        return false;
    for (qsizetype I = 0; I < Widths.size(); ++I) {
        bool Ok = false;
        const int W = Widths[I].toInt(&Ok);
        if (!Ok)
            return false;
        SetColWidths(static_cast<int>(I), W);
    }
    return true;
}

void TValueListEditor::Loaded()
{
    TWinControl::Loaded();
    // Once every property is read, the items are rebuilt and the widths fitted to the final size.
    RefreshGrid();
    AdjustColWidths();
}

void TValueListEditor::Resize()
{
    // AdjustColWidths reads Width(), so the columns follow the new size before the base class
    // handles the resize.
    AdjustColWidths();
    TWinControl::Resize();
}

bool TValueListEditor::SelectCell(int ACol, int ARow)
{
    // CanSelect starts true, and the handler may clear it to refuse the cell.
    bool CanSelect = true;
    FOnSelectCell(this, ACol, ARow, CanSelect);
    return CanSelect;
}

void TValueListEditor::StringsChanged()
{
    // An edit in the grid already shows its text; only the event is left to tell.
    if (!FEditing)
        RefreshGrid();
    // OnStringsChange is not raised while a description is read or while the editor is destroyed.
    if (!IsLoading() && !IsDestroying())
        FOnStringsChange(this);
}

void TValueListEditor::RefreshGrid()
{
    QTableWidget* G = Grid();
    if (G == nullptr || IsDestroying())
        return;
    // While the flag is set, the itemChanged signals that setItem raises are ignored by
    // ItemEdited, and cell changes are ignored by the selection handlers. TDone clears the flag
    // even if a call throws.
    FRefreshing = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } Done{FRefreshing};
    const int Lines = FStrings->Count();
    // An empty list shows one blank row; typing into its value cell makes ItemEdited add the line
    // "=text".
    G->setRowCount(std::max(1, Lines));
    const bool Editable = FOptions.testFlag(goEditing);
    for (int R = 0; R < G->rowCount(); ++R) {
        const QString S = R < Lines ? FStrings->Strings(R) : QString();
        auto* Key = new QTableWidgetItem(LineKey(S));
        // Name cells are never editable; only value cells follow goEditing.
        Key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* Value = new QTableWidgetItem(LineValue(S));
        Value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                        (Editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
        G->setItem(R, 0, Key);
        G->setItem(R, 1, Value);
    }
}

void TValueListEditor::ApplyTitles()
{
    QTableWidget* G = Grid();
    if (G == nullptr)
        return;
    QStringList Titles;
    // Missing captions show as blank headers, and captions past the second are ignored.
    for (int I = 0; I < 2; ++I)
        Titles << (I < FTitleCaptions->Count() ? FTitleCaptions->Strings(I) : QString());
    G->setHorizontalHeaderLabels(Titles);
    G->horizontalHeader()->setVisible(FDisplayOptions.testFlag(doColumnTitles));
}

void TValueListEditor::ApplyOptions()
{
    QTableWidget* G = Grid();
    if (G == nullptr)
        return;
    // QTableWidget draws either all grid lines or none, so either flag turns them on.
    G->setShowGrid(FOptions.testAnyFlags(TGridOptions(goVertLine | goHorzLine)));
    // Without goTabs, Tab moves on to the next control instead of the next cell.
    G->setTabKeyNavigation(FOptions.testFlag(goTabs));
    G->setSelectionBehavior(FOptions.testFlag(goRowSelect) ? QAbstractItemView::SelectRows
                                                           : QAbstractItemView::SelectItems);
    const bool Editable = FOptions.testFlag(goEditing);
    QAbstractItemView::EditTriggers Triggers = QAbstractItemView::NoEditTriggers;
    // Without goEditing no trigger opens an editor; goAlwaysShowEditor also opens one when a cell
    // becomes current or is clicked again.
    if (Editable) {
        Triggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                   QAbstractItemView::AnyKeyPressed;
        if (FOptions.testFlag(goAlwaysShowEditor))
            Triggers |= QAbstractItemView::SelectedClicked | QAbstractItemView::CurrentChanged;
    }
    G->setEditTriggers(Triggers);
    // The name column stays put when it is fixed; the value column follows the options.
    QHeaderView* H = G->horizontalHeader();
    const bool Sizing = FOptions.testFlag(goColSizing);
    // The name column can be resized only with goColSizing and without doKeyColFixed.
    H->setSectionResizeMode(0, Sizing && !FDisplayOptions.testFlag(doKeyColFixed)
                                   ? QHeaderView::Interactive
                                   : QHeaderView::Fixed);
    H->setSectionResizeMode(1, Sizing ? QHeaderView::Interactive : QHeaderView::Fixed);
    H->setSectionsMovable(false);
    // Rebuilding the items makes the value cells' editable flag follow goEditing.
    RefreshGrid();
}

int TValueListEditor::GridClientWidth() const
{
    const QTableWidget* G = Grid();
    // The grid is used without a check, so the caller must make sure it exists. The width loses
    // the frame on both sides and the vertical bar when that bar is shown.
    int W = Width() - 2 * G->frameWidth();
    if (G->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
        (G->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
         G->verticalScrollBar()->maximum() > 0))
        W -= G->verticalScrollBar()->sizeHint().width();
    return std::max(0, W);
}

void TValueListEditor::AdjustColWidths()
{
    QTableWidget* G = Grid();
    if (G == nullptr || FSizingColumns || IsDestroying() ||
        !FDisplayOptions.testFlag(doAutoColResize))
        return;
    const int Client = GridClientWidth();
    int Key = G->columnWidth(0);
    int Value = G->columnWidth(1);
    // Widths that already fill the client area are left alone, so a refit does not cause another
    // refit.
    if (Key + Value + GridLines == Client)
        return;
    if (FDisplayOptions.testFlag(doKeyColFixed)) {
        // With the name column fixed, the value column takes what is left: client 300 and name 100
        // give a value width of 198.
        Value = std::max(0, Client - Key - GridLines);
    } else {
        // Both columns keep their share of the width.
        const int Total = std::max(1, Key + Value);
        const int Room = std::max(0, Client - GridLines);
        // Both columns are scaled in proportion, with a 64-bit product against overflow: name 100
        // and value 100 with client 402 give room 400, so name 200 and value 200.
        Key = static_cast<int>(static_cast<long long>(Key) * Room / Total);
        Value = Room - Key;
    }
    FSizingColumns = true;
    G->setColumnWidth(0, Key);
    G->setColumnWidth(1, Value);
    FSizingColumns = false;
}

void TValueListEditor::ItemEdited(QTableWidgetItem* Item)
{
    // Only the value column is written back, and changes made by a rebuild are ignored.
    if (FRefreshing || Item == nullptr || Item->column() != 1)
        return;
    const int R = Item->row();
    const QString Text = Item->text();
    FEditing = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } Done{FEditing};
    // A row past the last line is the placeholder row; text typed there adds a line with an empty
    // name, while clearing it adds nothing.
    if (R < FStrings->Count()) {
        const QString Old = FStrings->Strings(R);
        // A line that had no name stays a line without one.
        FStrings->Put(R, Old.contains(QLatin1Char('=')) ? LineKey(Old) + QLatin1Char('=') + Text
                                                         : Text);
    } else if (!Text.isEmpty()) {
        FStrings->Add(QLatin1Char('=') + Text);
    }
}

void TValueListEditor::CurrentCellChanged(int Row, int Col, int PreviousRow, int PreviousCol)
{
    // Changes made during a refusal or a rebuild, and moves to no cell, are not asked about.
    if (FRefusingCell || FRefreshing || Row < 0 || Col < 0)
        return;
    if (SelectCell(Col, Row + FixedRows()))
        return;
    // Refused: the previous cell stays current, and nothing shows as selected.
    QTableWidget* G = Grid();
    FRefusingCell = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } Done{FRefusingCell};
    const QModelIndex Previous =
        PreviousRow >= 0 && PreviousCol >= 0 ? G->model()->index(PreviousRow, PreviousCol)
                                             : QModelIndex();
    // NoUpdate moves the current cell back without selecting it. FRefusingCell keeps the signals
    // this raises from asking the handler again.
    G->selectionModel()->setCurrentIndex(Previous, QItemSelectionModel::NoUpdate);
    G->clearSelection();
}

// ---------------------------------------------------------------------------------------------
void RegisterValEditClasses()
{
    // A function-local static runs its initialiser once, so repeated calls register the class only
    // once.
    static const bool Done = [] {
        RegisterClasses<TValueListEditor>();
        return true;
    }();
    (void)Done;
}
