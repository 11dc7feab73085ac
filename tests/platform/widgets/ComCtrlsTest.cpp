// Page controls, tab sheets and the value list editor: read from a form description, switched,
// resized and edited on the offscreen platform.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTabBar>
#include <QTableWidget>

#include "ComCtrls.h"
#include "FormReader.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "ValEdit.h"

namespace {
class TCcForm : public TForm {
    Q_OBJECT
public:
    explicit TCcForm(TComponent* AOwner = nullptr) : TForm(AOwner) {}
    Q_INVOKABLE void PageControlChange(QObject* Sender)
    {
        (void)Sender;
        ++Changes;
    }
    Q_INVOKABLE void ListSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect)
    {
        (void)Sender;
        Asked << QPoint(ACol, ARow);
        CanSelect = false;
    }
    int Changes = 0;
    QList<QPoint> Asked;
};

const char* const Description = R"(
object fTest: TCcForm
  ClientWidth = 443
  ClientHeight = 250
  object PageControl: TPageControl
    Left = 0
    Top = 0
    Width = 443
    Height = 250
    Align = alClient
    ActivePage = tsSecond
    OnChange = PageControlChange
    object tsInfo: TTabSheet
      Caption = 'Version Info'
      object vlAppInfo: TValueListEditor
        Left = 0
        Top = 25
        Width = 100
        Height = 50
        Align = alClient
        BorderStyle = bsNone
        ScrollBars = ssNone
        DisplayOptions = [doAutoColResize, doKeyColFixed]
        Options = [goColSizing, goThumbTracking]
        Strings.Strings = (
          'Company Name: =Tarvex'
          'Version:=1.0.0.1=x'
          'No version information found')
        ColWidths = (
          150
          143)
      end
    end
    object tsSecond: TTabSheet
      Caption = '&Second'
      object Label1: TLabel
        Left = 8
        Top = 8
        Caption = 'hello'
      end
    end
  end
end
)";

class ComCtrls : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterControlClasses();
        ReadFormText(&Form, QString::fromLatin1(Description));
        Pages = qobject_cast<TPageControl*>(Form.FindComponent("PageControl"));
        Info = qobject_cast<TTabSheet*>(Form.FindComponent("tsInfo"));
        Second = qobject_cast<TTabSheet*>(Form.FindComponent("tsSecond"));
        List = qobject_cast<TValueListEditor*>(Form.FindComponent("vlAppInfo"));
        ASSERT_TRUE(Pages != nullptr && Info != nullptr && Second != nullptr && List != nullptr);
    }

    TCcForm Form;
    TPageControl* Pages = nullptr;
    TTabSheet* Info = nullptr;
    TTabSheet* Second = nullptr;
    TValueListEditor* List = nullptr;
};
} // namespace

TEST_F(ComCtrls, DescriptionBuildsPagesAndAList)
{
    ASSERT_EQ(Pages->PageCount(), 2);
    EXPECT_EQ(Pages->Pages(0), Info);
    EXPECT_EQ(Pages->Pages(1), Second);
    EXPECT_THROW(Pages->Pages(2), EListError);
    EXPECT_EQ(Info->PageControl(), Pages);
    EXPECT_EQ(Info->PageIndex(), 0);
    EXPECT_EQ(Second->PageIndex(), 1);
    EXPECT_EQ(List->Parent(), Info);
    EXPECT_EQ(qobject_cast<TControl*>(Form.FindComponent("Label1"))->Parent(), Second);

    // The named page wins over the first one, which was active while the description was read.
    EXPECT_EQ(Pages->ActivePage(), Second);
    EXPECT_EQ(Pages->ActivePageIndex(), 1);
    EXPECT_TRUE(Second->Visible());
    EXPECT_FALSE(Info->Visible());
    ASSERT_EQ(Pages->TabBar()->count(), 2);
    EXPECT_EQ(Pages->TabBar()->tabText(0), "Version Info");
    EXPECT_EQ(Pages->TabBar()->tabText(1), "&Second");
    EXPECT_EQ(Pages->TabBar()->currentIndex(), 1);

    // Lines split at their first "="; a line without one is all value.
    EXPECT_EQ(List->FixedRows(), 0);
    ASSERT_EQ(List->RowCount(), 3);
    struct TRow {
        const char* Key;
        const char* Value;
    };
    const TRow Rows[] = {{"Company Name: ", "Tarvex"},
                         {"Version:", "1.0.0.1=x"},
                         {"", "No version information found"}};
    for (int R = 0; R < 3; ++R) {
        SCOPED_TRACE(R);
        EXPECT_EQ(List->Keys(R), Rows[R].Key);
        EXPECT_EQ(List->Cells(1, R), Rows[R].Value);
        EXPECT_EQ(List->Grid()->item(R, 0)->text(), Rows[R].Key);
        EXPECT_EQ(List->Grid()->item(R, 1)->text(), Rows[R].Value);
        // Without goEditing no cell takes an edit.
        EXPECT_FALSE(List->Grid()->item(R, 1)->flags().testFlag(Qt::ItemIsEditable));
    }
    EXPECT_EQ(List->Values("VERSION:"), "1.0.0.1=x");
    EXPECT_EQ(List->Values("missing"), "");
    int Row = -1;
    EXPECT_TRUE(List->FindRow("company name: ", Row));
    EXPECT_EQ(Row, 0);
    EXPECT_FALSE(List->FindRow("missing", Row));
    EXPECT_THROW(List->Cells(0, 3), EListError);
    EXPECT_TRUE(List->Grid()->horizontalHeader()->isHidden()); // no title row
    EXPECT_EQ(List->Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ComCtrls, UserSwitchesPagesAndTheProgramDoesQuietly)
{
    // A tab chosen as the user would: the page shows and OnChange follows.
    Pages->TabBar()->setCurrentIndex(0);
    EXPECT_EQ(Pages->ActivePage(), Info);
    EXPECT_TRUE(Info->Visible());
    EXPECT_FALSE(Second->Visible());
    EXPECT_EQ(Form.Changes, 1);

    Pages->SelectNextPage(true);
    EXPECT_EQ(Pages->ActivePage(), Second);
    EXPECT_EQ(Form.Changes, 2);

    // The program's own choices raise no event.
    Pages->SetActivePageIndex(0);
    EXPECT_EQ(Pages->ActivePage(), Info);
    EXPECT_EQ(Pages->TabBar()->currentIndex(), 0);
    Pages->SetActivePageIndex(7);
    EXPECT_EQ(Pages->ActivePage(), nullptr);
    EXPECT_FALSE(Info->Visible());
    EXPECT_FALSE(Second->Visible());
    EXPECT_EQ(Form.Changes, 2);

    // A sheet of another page control is not ours to show.
    TPageControl Other(nullptr);
    auto* Foreign = new TTabSheet(&Other);
    Foreign->SetPageControl(&Other);
    Pages->SetActivePage(Foreign);
    EXPECT_EQ(Pages->ActivePage(), nullptr);

    // Hiding the active page's tab moves to the next page that has one; moving a page moves
    // its tab.
    Pages->SetActivePage(Info);
    Info->SetTabVisible(false);
    EXPECT_EQ(Pages->ActivePage(), Second);
    EXPECT_FALSE(Pages->TabBar()->isTabVisible(0));
    EXPECT_EQ(Info->TabIndex(), -1);
    EXPECT_EQ(Second->TabIndex(), 0);
    Info->SetTabVisible(true);
    Info->SetPageIndex(1);
    EXPECT_EQ(Pages->Pages(0), Second);
    EXPECT_EQ(Pages->TabBar()->tabText(1), "Version Info");

    // Freeing the active page leaves the other one active.
    delete Second;
    ASSERT_EQ(Pages->PageCount(), 1);
    EXPECT_EQ(Pages->ActivePage(), Info);
    EXPECT_TRUE(Info->Visible());
    EXPECT_EQ(Pages->TabBar()->count(), 1);
}

TEST_F(ComCtrls, SheetsAndTheirAlignedChildrenFollowAResize)
{
    for (const QSize Size : {QSize(443, 250), QSize(600, 400), QSize(330, 200)}) {
        SCOPED_TRACE(Size.width());
        Form.SetClientWidth(Size.width());
        Form.SetClientHeight(Size.height());
        EXPECT_EQ(Pages->BoundsRect(), QRect(QPoint(0, 0), Size));
        QRect Area = Pages->ClientRect();
        Pages->AdjustClientRect(Area);
        EXPECT_LT(Area.height(), Size.height()); // the tabs take their strip
        // Every page takes the page area, shown or not.
        EXPECT_EQ(Info->BoundsRect(), Area);
        EXPECT_EQ(Second->BoundsRect(), Area);
        EXPECT_EQ(Info->Widget()->geometry(), Area);
        EXPECT_EQ(List->BoundsRect(), QRect(QPoint(0, 0), Area.size()));
        EXPECT_EQ(List->Widget()->geometry(), QRect(QPoint(0, 0), Area.size()));
        // The name column keeps its width; the value column takes the rest less the grid lines.
        EXPECT_EQ(List->ColWidths(0), 150);
        EXPECT_EQ(List->ColWidths(1), Area.width() - 150 - 2);
    }
}

TEST_F(ComCtrls, RefusedCellsStaySelectedNowhere)
{
    // Bound by name, as a form description binds it: the handler's last parameter is a reference.
    List->SetOnSelectCell(TSelectCellEvent::Bind(&Form, "ListSelectCell"));
    List->Grid()->setCurrentCell(1, 1);
    ASSERT_EQ(Form.Asked.size(), 1);
    EXPECT_EQ(Form.Asked[0], QPoint(1, 1));
    EXPECT_EQ(List->Grid()->currentRow(), -1);
    EXPECT_TRUE(List->Grid()->selectedItems().isEmpty());
}

TEST(ValEdit, LinesAndGridFollowEachOther)
{
    TForm Form(nullptr);
    Form.SetBounds(0, 0, 300, 200);
    auto* List = new TValueListEditor(&Form);
    List->SetParent(&Form);
    int Changes = 0;
    List->SetOnStringsChange([&](TObject*) { ++Changes; });

    // No lines: the title row and one empty row.
    EXPECT_EQ(List->FixedRows(), 1);
    EXPECT_EQ(List->RowCount(), 2);
    EXPECT_EQ(List->Cells(0, 0), "Key");
    EXPECT_EQ(List->Cells(1, 0), "Value");
    EXPECT_EQ(List->Grid()->horizontalHeaderItem(1)->text(), "Value");
    EXPECT_EQ(List->Keys(1), "");
    EXPECT_THROW(List->DeleteRow(1), EListError);

    List->Strings()->SetText("a=1\r\nb=2\r\n");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(List->RowCount(), 3);
    EXPECT_EQ(List->Grid()->rowCount(), 2);
    EXPECT_EQ(List->Grid()->item(1, 1)->text(), "2");

    List->SetValues("B", "two");
    List->SetValues("c", "3");
    EXPECT_EQ(List->Strings()->ToStringList(), QStringList({"a=1", "b=two", "c=3"}));
    EXPECT_EQ(List->Grid()->item(1, 1)->text(), "two");
    EXPECT_EQ(List->InsertRow("z", "26", true), 4);

    // Not appended: the new line goes before the current row.
    List->Grid()->setCurrentCell(1, 0);
    EXPECT_EQ(List->InsertRow("y", "25", false), 2);
    EXPECT_EQ(List->Strings()->ToStringList(), QStringList({"a=1", "y=25", "b=two", "c=3", "z=26"}));

    List->DeleteRow(1);
    EXPECT_EQ(List->Keys(1), "y");
    EXPECT_THROW(List->DeleteRow(0), EListError); // the title row holds no line
    EXPECT_EQ(List->RowCount(), 5);

    // goEditing (on by default): an edited value rewrites its line; a nameless line stays so.
    List->Strings()->Add("loose");
    QTableWidgetItem* Value = List->Grid()->item(0, 1);
    ASSERT_TRUE(Value->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(List->Grid()->item(0, 0)->flags().testFlag(Qt::ItemIsEditable));
    const int Before = Changes;
    Value->setText("twenty-five");
    List->Grid()->item(4, 1)->setText("tight");
    EXPECT_EQ(List->Strings()->Strings(0), "y=twenty-five");
    EXPECT_EQ(List->Strings()->Strings(4), "tight");
    EXPECT_EQ(Changes, Before + 2);

    List->SetOptions(List->Options() & ~TGridOptions(TValueListEditor::goEditing));
    EXPECT_FALSE(List->Grid()->item(0, 1)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(List->Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
}


#include "ComCtrlsTest.moc"
