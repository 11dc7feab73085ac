#pragma once
// The value list editor: a two-column grid of the "name=value" lines of a string list, names on
// the left and values on the right. Changing the lines changes the grid; editing a value in the
// grid changes its line.

#include "StdCtrls.h"

class QTableWidget;
class QTableWidgetItem;
class TStringList;

// Asked before a cell becomes the current one; clearing CanSelect refuses it.
using TSelectCellEvent = TEvent<TObject*, int, int, bool&>;

class TValueListEditor : public TWinControl {
    Q_OBJECT
public:
    enum TDisplayOption { doColumnTitles = 1, doAutoColResize = 2, doKeyColFixed = 4 };
    Q_DECLARE_FLAGS(TDisplayOptions, TDisplayOption)
    Q_FLAG(TDisplayOptions)
    enum TGridOption {
        goFixedVertLine = 0x0001,
        goFixedHorzLine = 0x0002,
        goVertLine = 0x0004,
        goHorzLine = 0x0008,
        goRangeSelect = 0x0010,
        goDrawFocusSelected = 0x0020,
        goRowSizing = 0x0040,
        goColSizing = 0x0080,
        goRowMoving = 0x0100,
        goColMoving = 0x0200,
        goEditing = 0x0400,
        goTabs = 0x0800,
        goRowSelect = 0x1000,
        goAlwaysShowEditor = 0x2000,
        goThumbTracking = 0x4000,
    };
    Q_DECLARE_FLAGS(TGridOptions, TGridOption)
    Q_FLAG(TGridOptions)

    Q_PROPERTY(TEdit::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(TDisplayOptions DisplayOptions READ DisplayOptions WRITE SetDisplayOptions)
    Q_PROPERTY(TGridOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(TMemo::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(TStrings* Strings READ Strings WRITE SetStrings)
    Q_PROPERTY(TStrings* TitleCaptions READ TitleCaptions WRITE SetTitleCaptions)
    Q_PROPERTY(TSelectCellEvent OnSelectCell READ OnSelectCell WRITE SetOnSelectCell)
    Q_PROPERTY(TNotifyEvent OnStringsChange READ OnStringsChange WRITE SetOnStringsChange)

public:
    Q_INVOKABLE explicit TValueListEditor(TComponent* AOwner);
    ~TValueListEditor() override;

    QTableWidget* Grid() const;

    // The lines shown; the writer copies the given lines.
    TStrings* Strings() const;
    void SetStrings(TStrings* Value);
    // The two column titles, shown with doColumnTitles.
    TStrings* TitleCaptions() const;
    void SetTitleCaptions(TStrings* Value);

    TDisplayOptions DisplayOptions() const { return FDisplayOptions; }
    void SetDisplayOptions(TDisplayOptions Value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions Value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    // Gives both columns this width.
    void SetDefaultColWidth(int Value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int Value);
    TEdit::TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TEdit::TBorderStyle Value);
    TMemo::TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TMemo::TScrollStyle Value);
    void SetColor(TColor Value) override;

    // Column 0 holds the names, column 1 the values.
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Value);
    // The title row when there is one, then one row per line (one empty row for no lines).
    int FixedRows() const;
    int RowCount() const;
    // The current row, counted like RowCount; FixedRows when no cell is current.
    int Row() const;
    // The text of a cell: the titles in the title row, else the name or value of the row's line.
    // A row beyond RowCount or a column other than 0 and 1 fails with EListError.
    QString Cells(int ACol, int ARow) const;
    QString Keys(int ARow) const { return Cells(0, ARow); }
    // The value of the first line named Key (without regard to case); empty if none.
    QString Values(const QString& Key) const;
    // Sets the value of the first line named Key, appending a line when there is none.
    void SetValues(const QString& Key, const QString& Value);
    // The row of the first line named Key; false when there is none.
    bool FindRow(const QString& KeyName, int& ARow) const;
    // A new line "KeyName=Value", appended or put before the current row; returns its row.
    int InsertRow(const QString& KeyName, const QString& Value, bool Append);
    // Removes the line of row ARow. The title row and rows beyond the lines fail with EListError.
    void DeleteRow(int ARow);

    TSelectCellEvent OnSelectCell() const { return FOnSelectCell; }
    void SetOnSelectCell(const TSelectCellEvent& Value) { FOnSelectCell = Value; }
    TNotifyEvent OnStringsChange() const { return FOnStringsChange; }
    void SetOnStringsChange(const TNotifyEvent& Value) { FOnStringsChange = Value; }

    // ColWidths = ( 150 143 ) in a form description.
    bool ReadDefinedProperty(const QString& Name, const QVariant& Value) override;
    void Loaded() override;

protected:
    void Resize() override;
    // Whether the cell may become the current one: OnSelectCell's answer, true without one.
    virtual bool SelectCell(int ACol, int ARow);

private:
    // Shows the lines again.
    void RefreshGrid();
    void StringsChanged();
    void ApplyTitles();
    void ApplyOptions();
    // With doAutoColResize the two columns fill the list's inside.
    void AdjustColWidths();
    int GridClientWidth() const;
    void ItemEdited(QTableWidgetItem* Item);
    void CurrentCellChanged(int Row, int Col, int PreviousRow, int PreviousCol);
    // The line index of the first line named Key; -1 if none.
    int KeyIndex(const QString& Key) const;

    TStringList* FStrings;
    TStringList* FTitleCaptions;
    TDisplayOptions FDisplayOptions;
    TGridOptions FOptions;
    int FDefaultColWidth = 150;
    int FDefaultRowHeight = 18;
    TEdit::TBorderStyle FBorderStyle = TEdit::bsSingle;
    TMemo::TScrollStyle FScrollBars = TMemo::ssBoth;
    bool FRefreshing = false;
    bool FEditing = false;
    bool FSizingColumns = false;
    bool FRefusingCell = false;
    TSelectCellEvent FOnSelectCell;
    TNotifyEvent FOnStringsChange;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TValueListEditor::TDisplayOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TValueListEditor::TGridOptions)

using TDisplayOptions = TValueListEditor::TDisplayOptions;
using TGridOptions = TValueListEditor::TGridOptions;

// Makes TValueListEditor known to form descriptions; safe to call more than once.
void RegisterValEditClasses();
// Every program that uses this unit can read descriptions holding its class.
inline const bool ValEditClassesRegistered = (RegisterValEditClasses(), true);
