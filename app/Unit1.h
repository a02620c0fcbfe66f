#pragma once
// The main window: picture view, File > Load menu, status bar, the two picture
// dialogs and the analysis context of the loaded picture.
#include <QMainWindow>

#include "PictureDialogs.h"
#include "PictureView.h"
#include "shapetrace/AnalysisContext.h"
#include "ui_Unit1.h"

class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT

public:
    // Builds the window and its components from the form description.
    explicit TForm1(QWidget* parent = nullptr);

    // Components that are not widgets of the window (Image1, MainMenu1,
    // file1, Load1 and StatusBar1 come from the form description).
    shapetrace::TOpenPictureDialog OpenDialog{this};
    shapetrace::TSavePictureDialog SavePictureDialog1{this};

    // The analysis context of the loaded picture.
    shapetrace::TAnalysisContext Context;

    // File > Load: choose a picture, show it, analyse it and show the result.
    void Load1Click();
    // Activation of the window: nothing to do.
    void FormActivate();

protected:
    bool event(QEvent* event) override;
};

// The application's main form.
extern TForm1* Form1;
