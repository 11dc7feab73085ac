#pragma once
// Panels, splitters, images and bevels.

#include <QImage>

#include <memory>

#include "Controls.h"

class TPanel : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TPanelBevel BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
public:
    enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
    Q_ENUM(TPanelBevel)
    Q_INVOKABLE explicit TPanel(TComponent* AOwner);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel Value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    void AdjustClientRect(QRect& Rect) const override;

protected:
    void Paint(QPainter& Canvas) override;

private:
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    int FBevelWidth = 1;
};

// Drags the border between the control aligned just before it and the rest.
class TSplitter : public TControl {
    Q_OBJECT
    Q_PROPERTY(bool Beveled READ Beveled WRITE SetBeveled)
    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
public:
    Q_INVOKABLE explicit TSplitter(TComponent* AOwner);
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool Value);
    int MinSize() const { return FMinSize; }
    void SetMinSize(int Value) { FMinSize = Value; }
    // The control the splitter resizes: the one aligned the same way that ends where it starts.
    TControl* FindControl() const;
    // Moves the border by Delta pixels (right or down), keeping both sides at least MinSize.
    void MoveBy(int Delta);

protected:
    bool WidgetEvent(QEvent* Event) override;

private:
    bool FBeveled = false;
    int FMinSize = 30;
    int FDragStart = 0;
    bool FDragging = false;
};

// What an image control shows; the control owns it.
class TImageSource {
public:
    virtual ~TImageSource() = default;
    // The picture as it is now; a null image shows nothing.
    virtual QImage Image() const = 0;
};

class TImage : public TControl {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
public:
    Q_INVOKABLE explicit TImage(TComponent* AOwner);
    ~TImage() override;
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);

    TImageSource* Source() const { return FSource.get(); }
    void SetSource(std::unique_ptr<TImageSource> Value);
    // Shows a copy of a picture of any format.
    void SetPicture(const QImage& Picture);
    QImage Picture() const;
    // The rectangle the picture is drawn into.
    QRect DestRect() const;

protected:
    bool WidgetEvent(QEvent* Event) override;

private:
    std::unique_ptr<TImageSource> FSource;
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
};

class TBevel : public TControl {
    Q_OBJECT
    Q_PROPERTY(TBevelShape Shape READ Shape WRITE SetShape)
    Q_PROPERTY(TBevelStyle Style READ Style WRITE SetStyle)
public:
    enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
    Q_ENUM(TBevelShape)
    enum TBevelStyle { bsLowered, bsRaised };
    Q_ENUM(TBevelStyle)
    Q_INVOKABLE explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape Value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle Value);

protected:
    bool WidgetEvent(QEvent* Event) override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};
