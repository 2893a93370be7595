#pragma once

#include "platform/Forms.h"

#include <string>

// The main window: a preview of the loaded picture, the Load image and Generate
// code buttons, and the generated source.
class TForm1 : public TForm {
public:
    TForm1();

    TImage* Image1;
    TButton* Button1;
    TMemo* SourceCode;
    TButton* Button2;
    TOpenPictureDialog* OpenPictureDialog;
    TBevel* Bevel1;

    // Load image.
    void Button2Click();
    // Loads the picture of fileName as if it had been chosen in the dialog, off the
    // interface thread: the window is busy until it is in place or refused. A picture
    // loaded meanwhile replaces it.
    void LoadPicture(const std::string& fileName);
    // Generate code.
    void Button1Click();

private:
    void AddLine(const std::string& text);

    // The file the picture came from: an accepted file that fails to load
    // changes the dialog's file name but not the picture, and the text must
    // name the file it was made from.
    std::string pictureFileName_;
};

extern TForm1* Form1;
