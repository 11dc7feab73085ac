object fAbout: TfAbout
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'About'
  ClientHeight = 250
  ClientWidth = 443
  Color = clBtnFace
  Constraints.MinHeight = 236
  Constraints.MinWidth = 325
  Font.Charset = RUSSIAN_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poMainFormCenter
  OnShow = FormShow
  object QelDlgButtonPanel: TQelDlgButtonPanel
    Left = 0
    Top = 209
    Width = 443
    Height = 41
    Align = alBottom
    BtnAlign = baRightBottom
    BtnGap = 10
    BtnMargin = 20
    Buttons = <
      item
        Button.Left = 358
        Button.Top = 8
        Button.Width = 75
        Button.Height = 25
        Button.Caption = 'OK'
        Button.ModalResult = 1
        Button.TabOrder = 0
      end>
  end
  object PageControl: TPageControl
    Left = 0
    Top = 0
    Width = 443
    Height = 209
    ActivePage = tsVersionInfo
    Align = alClient
    TabOrder = 1
    object tsVersionInfo: TTabSheet
      Caption = 'Version Info'
      object GroupBox1: TGroupBox
        Left = 0
        Top = 0
        Width = 435
        Height = 181
        Align = alClient
        TabOrder = 0
        object Bevel2: TBevel
          Left = 13
          Top = 20
          Width = 110
          Height = 110
          Shape = bsFrame
        end
        object Image: TImage
          Left = 15
          Top = 22
          Width = 105
          Height = 105
          Stretch = True
        end
        object Panel1: TPanel
          Left = 133
          Top = 12
          Width = 295
          Height = 162
          Anchors = [akLeft, akTop, akRight, akBottom]
          BevelOuter = bvNone
          TabOrder = 0
          object Label1: TLabel
            Left = 0
            Top = 0
            Width = 295
            Height = 25
            Align = alTop
            Constraints.MinWidth = 200
            Font.Charset = RUSSIAN_CHARSET
            Font.Color = clWindowText
            Font.Height = -21
            Font.Name = 'Tahoma'
            Font.Style = [fsBold]
            ParentFont = False
            WordWrap = True
          end
          object vlAppInfo: TValueListEditor
            Left = 0
            Top = 25
            Width = 295
            Height = 96
            Align = alTop
            BorderStyle = bsNone
            Color = clBtnFace
            DisplayOptions = [doAutoColResize, doKeyColFixed]
            Options = [goColSizing, goThumbTracking]
            ScrollBars = ssNone
            TabOrder = 0
            OnSelectCell = vlAppInfoSelectCell
            ColWidths = (
              150
              143)
          end
          object pLink: TPanel
            Left = 0
            Top = 127
            Width = 295
            Height = 35
            Align = alBottom
            BevelOuter = bvNone
            TabOrder = 1
            object lLinkCaption: TLabel
              Left = 2
              Top = 2
              Width = 20
              Height = 13
              Caption = 'Link'
            end
            object lLink: TLabel
              Left = 152
              Top = 2
              Width = 3
              Height = 13
              Cursor = crHandPoint
              Font.Charset = DEFAULT_CHARSET
              Font.Color = clNavy
              Font.Height = -11
              Font.Name = 'MS Sans Serif'
              Font.Style = [fsUnderline]
              ParentFont = False
              OnClick = lLinkClick
            end
            object lMailCaption: TLabel
              Left = 2
              Top = 17
              Width = 29
              Height = 13
              Caption = 'E-Mail'
            end
            object lMail: TLabel
              Left = 152
              Top = 17
              Width = 3
              Height = 13
              Cursor = crHandPoint
              Font.Charset = DEFAULT_CHARSET
              Font.Color = clNavy
              Font.Height = -11
              Font.Name = 'MS Sans Serif'
              Font.Style = [fsUnderline]
              ParentFont = False
              OnClick = lMailClick
            end
          end
        end
      end
    end
  end
end
