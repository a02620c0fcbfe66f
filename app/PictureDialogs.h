#pragma once
// The open-picture and save-picture dialogs: Qt file dialogs with a preview
// of the selected picture and filters given as "label|patterns|label|...".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace shapetrace {

// One filter entry: the label shown to the user and its file patterns.
struct TFilterEntry {
    QString Label;
    QStringList Patterns;
};

// Splits "label|pat1;pat2|label|pat|..." into its entries.
std::vector<TFilterEntry> ParseFilter(const QString& filter);

class TPictureFileDialog {
public:
    QString Filter;
    std::string FileName;  // full path of the chosen file after Execute returned true
    int FilterIndex = 0;   // the filter entry selected when Execute returned true (0 = first)

    // When set, Execute asks this function instead of showing a dialog: it
    // returns the chosen path, or nullopt for a cancelled dialog.
    std::function<std::optional<std::string>()> ExecuteHook;

    // Shows the dialog. True when the user chose a file, false when cancelled.
    bool Execute();

    // Sets the dialog up the way Execute shows it: non-native, the filter
    // entries labelled exactly as in Filter (the first one selected) and a
    // preview pane for the selected picture. A save dialog gives a name
    // without extension the first extension of the chosen entry (and asks
    // before replacing that file).
    void Prepare(QFileDialog& dialog) const;
    // Takes the chosen file and filter entry from an accepted dialog; false
    // when it holds no file.
    bool Collect(const QFileDialog& dialog);

protected:
    TPictureFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, QString title);

private:
    QWidget* owner_;
    QFileDialog::AcceptMode mode_;
    QString title_;
};

class TOpenPictureDialog : public TPictureFileDialog {
public:
    explicit TOpenPictureDialog(QWidget* owner);
};

class TSavePictureDialog : public TPictureFileDialog {
public:
    explicit TSavePictureDialog(QWidget* owner);
};

}  // namespace shapetrace
