#pragma once
// The toolkit's object model on top of QObject: persistent objects that can copy themselves
// from one another. Components, collections and string lists build on this.

#include <QObject>

#include "SysUtils.h"

class EConvertError : public Exception { using Exception::Exception; };

class TPersistent : public QObject {
    Q_OBJECT
public:
    explicit TPersistent(QObject* Parent = nullptr) : QObject(Parent) {}
    ~TPersistent() override = default;

    // Copies Source's contents into this object. The default asks Source to do it and fails when
    // neither side knows the other: "Cannot assign a %s to a %s".
    virtual void Assign(const TPersistent* Source);

    // The object that owns this one for storage and naming purposes, if any.
    virtual TPersistent* GetOwner() const { return nullptr; }

    const char* ClassName() const { return metaObject()->className(); }

protected:
    // Copies this object's contents into Dest; returns false when it does not know Dest's class.
    virtual bool AssignTo(TPersistent* Dest) const;
};
