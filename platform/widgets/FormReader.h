#pragma once
// Reading forms from their text descriptions:
//
//   object fAbout: TfAbout
//     Caption = 'About'#13'box' + ' more'
//     Font.Height = -11
//     Color = clBtnFace
//     Anchors = [akLeft, akTop]
//     OnShow = FormShow
//     object Panel1: TPanel
//       Lines.Strings = ( 'a' 'b' )
//       Buttons = < item Button.Caption = 'OK' end >
//       Picture.Data = { 0A0B }
//     end
//   end
//
// The description's root is an object that already exists (the form); every nested object is
// created through the class registry (RegisterClass) with the root as its owner, marked
// csLoading and csReading, handed its enclosing object through SetParentComponent, named, and
// given its properties. References to components by name are resolved once everything is
// read, then every component read gets Loaded, in the order of creation, the root first.
// Handlers are bound by name to the root's methods. Any fault fails with EReadError whose
// text begins with "Line N: ".

#include <QString>

#include "Classes.h"

// Reads Text into Root.
void ReadFormText(TComponent* Root, const QString& Text);
// Reads the description compiled in as the Qt resource ResourcePath (":/app/ufScriblon.dfm").
void ReadFormResource(TComponent* Root, const QString& ResourcePath);
