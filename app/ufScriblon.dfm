object fScriblon: TfScriblon
  Left = 235
  Top = 134
  ClientHeight = 471
  ClientWidth = 824
  Caption = 'fScriblon'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnResize = FormResize
  object Splitter1: TSplitter
    Left = 321
    Top = 0
    Width = 3
    Height = 456
    Beveled = True
  end
  object Image2: TImage
    Left = 0
    Top = 456
    Width = 824
    Height = 15
    Align = alBottom
  end
  object pImage: TPanel
    Left = 0
    Top = 0
    Width = 321
    Height = 456
    Align = alLeft
    BevelOuter = bvNone
    Color = clWhite
    TabOrder = 0
    object Image1: TImage
      Left = 0
      Top = 48
      Width = 321
      Height = 408
      Align = alBottom
      Anchors = [akLeft, akTop, akRight, akBottom]
    end
    object Panel1: TPanel
      Left = 0
      Top = 0
      Width = 321
      Height = 41
      Align = alTop
      BevelOuter = bvNone
      Caption = 'Panel1'
      TabOrder = 0
      object ActionToolBar1: TActionToolBar
        Left = 0
        Top = 0
        Width = 321
        Height = 70
        Caption = 'ActionToolBar1'
        ColorMap.HighlightColor = 14410210
        ColorMap.UnusedColor = 14410210
        ColorMap.BtnSelectedColor = clBtnFace
        Spacing = 0
      end
    end
  end
  object pText: TPanel
    Left = 324
    Top = 0
    Width = 293
    Height = 456
    Align = alLeft
    BevelOuter = bvNone
    TabOrder = 1
    object Label1: TLabel
      Left = 8
      Top = 11
      Width = 21
      Height = 13
      Caption = 'Font'
    end
    object mText: TMemo
      Left = 0
      Top = 40
      Width = 293
      Height = 416
      Align = alBottom
      Anchors = [akLeft, akTop, akRight, akBottom]
      BevelKind = bkFlat
      BorderStyle = bsNone
      Font.Charset = RUSSIAN_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'Lucida Console'
      Font.Style = []
      ParentFont = False
      ScrollBars = ssBoth
      TabOrder = 0
    end
    object eFont: TEdit
      Left = 40
      Top = 8
      Width = 217
      Height = 21
      Anchors = [akLeft, akTop, akRight]
      BevelKind = bkFlat
      BorderStyle = bsNone
      ReadOnly = True
      TabOrder = 1
    end
    object bFont: TButton
      Left = 260
      Top = 8
      Width = 21
      Height = 21
      Anchors = [akTop, akRight]
      Caption = '...'
      TabOrder = 2
      OnClick = bFontClick
    end
  end
  object QelStorage1: TQelStorage
    StoredProps.Strings = (
      'mText.Font')
  end
  object OpenPictureDialog1: TOpenPictureDialog
  end
  object FontDialog1: TFontDialog
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    Options = [fdEffects, fdFixedPitchOnly]
  end
  object QelVersionDialog1: TQelVersionDialog
    VersionInfo = [viCompanyName, viFileVersion]
    CompanyNameCaption = 'Company Name: '
    FileDescriptionCaption = 'File Description'
    FileVersionCaption = 'Version:'
    InternalNameCaption = 'Internal Name'
    LegalCopyrightCaption = 'Legal Copyright'
    LegalTradeMarksCaption = 'Legal Trade Marks'
    OriginalFileNameCaption = 'Original File Name'
    ProductNameCaption = 'Product Name'
    ProductVersionCaption = 'Product Version'
    CommentsCaption = 'Comments'
    Language = vilEnglishUSA
    AboutDlgCaption = 'About'
    DlgVersionPageCaption = 'Version Info'
    DlgFont.Charset = RUSSIAN_CHARSET
    DlgFont.Color = clWindowText
    DlgFont.Height = -11
    DlgFont.Name = 'MS Sans Serif'
    DlgFont.Style = []
    Picture.Data = {
      0954474946496D6167654749463839613C003C00F10300F5A6231F3A93D4D0C8
      FFFFFF21F90400000000002C000000003C003C000002FE948FA9CBED0FA39C2E
      D88BB3DE1C53D185E2E841E4896A4FCAB24D0BA34B4C934A8D77373DF4FE5F4B
      C47EC4620F868019973EE4A1C58C3A0DACA8B4954C2D37C4290865240DBCDA62
      4EF7049BCF9BEC29CC56A5DFDBF8C52DB68ED9F8BCFE183447F7D714D3E74708
      E822A896A828C358968815A9F4B74865770599691750C7F9E5F9B9163A6A0167
      0AD60894721852089B7AF2DA317B01AA3AE818AB8BC84BC6EA6858293B4CDC09
      B549537B8A29EACC5C1CED4B4D996CFD9C8D0CBD5D9D01102E3E4E5E6E7E1ED2
      1C70CEDECE9E3EBDEE3E3F0F8F0D4E9F8F8E36ADEF4FCE2F9E3739EA06669861
      50C48B841C56303C68E2A1850F063F58BC8831A3C603080500003B}
    DialogWidth = 450
    DialogHeight = 270
    Link = '@SCRIBLON_ABOUT_LINK_DFM@'
    LinkText = '@SCRIBLON_ABOUT_LINK_TEXT_DFM@'
    LinkCaption = 'Link'
    LinkVisible = True
    Mail = '@SCRIBLON_ABOUT_MAIL_DFM@'
    MailCaption = 'E-Mail'
  end
  object ActionManager1: TActionManager
    ActionBars = <
      item
        Items = <
          item
            Caption = '-'
          end
          item
            Action = aImageOpen
            Caption = '&Open image'
            ImageIndex = 0
          end
          item
            Caption = '-'
          end
          item
            Action = aImageConvert
            Caption = '&Translate to text'
            ImageIndex = 1
          end
          item
            Action = aImageStop
            Caption = 'S&top'
            ImageIndex = 4
          end
          item
            Caption = '-'
          end
          item
            Action = aHelp
            Caption = '&Help'
            ImageIndex = 3
          end
          item
            Action = aInfo
            Caption = '&Info'
            ImageIndex = 2
          end
          item
            Action = aSettings
            Caption = '&Settings'
            ImageIndex = 5
          end>
        ActionBar = ActionToolBar1
      end>
    Images = ImageList1
    StyleName = 'XP Style'
    object aImageOpen: TAction
      Caption = 'Open image'
      ImageIndex = 0
      OnExecute = aImageOpenExecute
    end
    object aImageConvert: TAction
      Caption = 'Translate to text'
      ImageIndex = 1
      OnExecute = aImageConvertExecute
    end
    object aImageStop: TAction
      Caption = 'Stop'
      ImageIndex = 4
      Visible = False
      OnExecute = aImageStopExecute
    end
    object aSettings: TAction
      Caption = 'Settings'
      ImageIndex = 5
      OnExecute = aSettingsExecute
    end
    object aInfo: TAction
      Caption = 'Info'
      ImageIndex = 2
      OnExecute = aInfoExecute
    end
    object aHelp: TAction
      Caption = 'Help'
      ImageIndex = 3
      OnExecute = aHelpExecute
    end
  end
  object ImageList1: TImageList
    Height = 24
    Width = 24
  end
end
