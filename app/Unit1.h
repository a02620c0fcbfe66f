#pragma once
// The main window: picture view, File and View menus, status bar, the two
// picture dialogs and the analysis of the loaded picture. The analysis runs
// on a thread of its own; the window stays responsive, shows the run's
// progress and can stop it. Beside the form and its Load command here:
// WindowRun.cpp (the analysis), RecentFiles.cpp, Legend.cpp, CleanPanel.cpp,
// SaveResult.cpp, Settings.h (what the window keeps between runs).
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "PictureDialogs.h"
#include "PictureView.h"
#include "shapetrace/Shapetrace.h"
#include "ui_Unit1.h"

class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT

public:
    // What the picture view shows.
    enum class TView { Picture, Result, Overlay };

    // Most recently loaded files kept for File > Open Recent.
    static constexpr int kRecentFiles = 8;

    // Builds the window and its components from the form description.
    explicit TForm1(QWidget* parent = nullptr);
    // Stops a running analysis and waits for its thread.
    ~TForm1() override;

    // Components that are not widgets of the window (Image1, MainMenu1,
    // file1, Load1 and StatusBar1 come from the form description).
    shapetrace::TOpenPictureDialog OpenDialog{this};
    shapetrace::TSavePictureDialog SavePictureDialog1{this};
    // Stops the running analysis (Cancel1); shown in the status bar while
    // one runs.
    QToolButton* CancelButton = nullptr;
    // The status bar's text: progress, the result's summary, "Cancelled",
    // "Saved ...". A widget of the status bar, not a temporary message, so
    // that it comes back after a menu's tips.
    QLabel* StatusLabel = nullptr;
    // The shown scale at the right of the status bar ("Fit 52 %", "200 %").
    QLabel* ZoomLabel = nullptr;
    // Above the view: the choice of analysis (Standard, Clean shapes),
    // Analyse Again and the legend; after a dense or slow standard result,
    // SuggestionLabel suggests the clean shapes (its link chooses them).
    QToolBar* AnalysisBar = nullptr;
    QLabel* SuggestionLabel = nullptr;
    // View > Legend: the colour of each kind of shape, in a panel that
    // stays open until it is closed.
    QDockWidget* LegendPanel = nullptr;
    // View > Clean Parameters: the clean analysis' parameters, one spin box
    // each (enabled for clean shapes, shown when they are chosen); a change
    // analyses the picture on screen again once it has rested a moment.
    QDockWidget* CleanPanel = nullptr;
    // The parameters the panel shows.
    shapetrace::TCleanParams CleanChoices() const;

    // The last completed run's analysis; after a failed run, an empty one
    // of the picture's size (white drawing, no regions, no shapes).
    shapetrace::TAnalysis Result;

    // File > Load: choose a picture, show it and start its analysis.
    void Load1Click();
    // Load without the dialog: a dropped file, File > Open Recent. A running
    // analysis is stopped first once the new picture could be shown.
    void LoadFile(const std::string& fileName);
    // File > Save Result As: the completed run's result as SVG, DXF, PNG,
    // BMP or JSON, by the name's extension or else the chosen filter. Only
    // the result of the picture on screen is saved: while it is analysed,
    // after its run was cancelled or failed, Save is disabled and its status
    // tip says why.
    void SaveResultAs1Click();
    // Analysis > Analyse Again: the picture on screen is analysed anew with
    // the choices made (after a cancel, say).
    void AnalyseAgain1Click();
    // Activation of the window: nothing to do.
    void FormActivate();

    bool Running() const { return run_ != nullptr; }
    TView View() const { return view_; }
    void ShowView(TView view);
    // The files under File > Open Recent, most recent first.
    QStringList RecentFiles() const;
    // True when Result is the completed analysis of the picture on screen.
    bool ResultIsOnScreen() const { return completed_; }

signals:
    // An analysis ended: completed, failed or cancelled.
    void RunFinished();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TRun;

    void StartRun(const std::string& fileName);
    // Stops the running analysis at once, as far as the window goes: it is
    // cancelled, and its thread, asked to stop, winds down among stopping_
    // (its outcome is dropped).
    void CancelRun();
    void FinishRun(int serial);
    void ShowProgress();
    void SetStatus(const QString& text);
    void UpdateActions();
    // The pen of each shown shape: its class's colour with View > Picture
    // Colours, none (its kind's colour) without.
    std::vector<shapetrace::TColor> ShapePens() const;
    void UpdateZoomLabel();
    // Analysis > Pair within blobs only or Clean shapes changed: the picture
    // on screen is analysed again with the new choice.
    void AnalysisChoiceChanged(bool on);
    void NoteRecentFile(const std::string& fileName);
    void ForgetRecentFile(const QString& path);
    void FillRecentMenu();
    // A dock panel at the right, hidden, shown and hidden by `toggle`
    // (whose tick follows the panel's close button).
    QDockWidget* AddPanel(const QString& title, const QString& name, QAction* toggle);
    void MakeLegendPanel();
    void MakeCleanPanel();
    void MakeAnalysisBar();
    // Shows the suggestion to try the clean shapes when a completed
    // standard result is dense or was slow to make.
    void SuggestCleanShapes(double seconds);
    // Shows the rich text in SuggestionLabel with its tooltip, or hides it
    // when empty.
    void ShowSuggestion(const QString& html, const QString& tip);
    void SetUpSaveDialog();

    std::unique_ptr<TRun> run_;
    // Runs asked to stop whose threads have not ended yet: on a busy
    // machine the analysis, which yields to the window, may take a second
    // to see the request, and the window does not wait for it. Each is
    // dropped once its thread ends; the window's end waits for them.
    std::vector<std::unique_ptr<TRun>> stopping_;
    int runSerial_ = 0;
    QTimer progressTimer_;
    QTimer cleanRerun_;  // single shot: the panel's values have rested
    std::vector<QDoubleSpinBox*> cleanBoxes_;  // the panel's, in the order of its table
    QComboBox* textChoice_ = nullptr;           // the panel's choice of what text becomes
    TView view_ = TView::Picture;
    shapetrace::TPicture loaded_;   // the picture as loaded
    shapetrace::TPicture result_;   // the completed run's result drawing, for the loaded picture
    shapetrace::TPicture overlay_;  // the result over a faded copy of the picture
    shapetrace::TPicture faded_;    // the faded copy alone, under the shapes drawn as vectors
    std::vector<shapetrace::TDrawnShape> shapes_;  // the completed run's records, drawn as vectors
    std::string shownFile_;         // the file of the picture on screen
    bool completed_ = false;        // Result holds the completed run of the picture on screen (it can be saved)
    bool failed_ = false;           // the last run of the picture on screen failed
    bool cancelled_ = false;        // the last run of the picture on screen was cancelled
};

// The application's main form.
extern TForm1* Form1;
