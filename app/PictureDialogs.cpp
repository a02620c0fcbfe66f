/*
 * Wraps Qt's own file dialog to choose a picture to open or a file to save to. Execute either asks
 * ExecuteHook or builds a QFileDialog, lets Prepare set it up and, once accepted, lets Collect
 * copy the choice into FileName and FilterIndex. Filter and FileName are read when Prepare runs,
 * so they must be set before Execute. Prepare and Collect both rely on the combo box named
 * fileTypeCombo inside Qt's dialog, whose items stand in the order of the filter entries.
 */
#include "PictureDialogs.h"

#include <algorithm>
#include <new>
#include <utility>

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "PictureView.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Picture.h"

namespace shapetrace {

namespace {

constexpr int kPreviewSide = 160;
// Room for the file list beside the preview pane.
constexpr int kDialogWidth = 780;
constexpr int kDialogHeight = 460;

// Qt takes a filter's patterns from its last parentheses, separated by
// spaces; the labels use ";" between patterns. The dialog is therefore given
// "label (pat1 pat2)" and its combo box then shows the labels themselves.
QString QtNameFilter(const TFilterEntry& entry) {
    return entry.Label + QStringLiteral(" (") + entry.Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The preview pane beside the file list: the picture's size and the picture.
void AddPreview(QFileDialog& dialog) {
    auto* layout = qobject_cast<QGridLayout*>(dialog.layout());
    if (!layout) return;
    auto* pane = new QWidget(&dialog);
    pane->setObjectName(QStringLiteral("PicturePreview"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("(None)"), pane);
    caption->setObjectName(QStringLiteral("PicturePreviewCaption"));
    caption->setAlignment(Qt::AlignCenter);
    auto* view = new TImage(pane);
    view->setObjectName(QStringLiteral("PicturePreviewImage"));
    view->setProportional(true);
    view->setFixedSize(kPreviewSide, kPreviewSide);
    column->addWidget(caption);
    column->addWidget(view);
    column->addStretch();
    layout->addWidget(pane, 0, layout->columnCount(), layout->rowCount(), 1);

    // With pane as the context the connection ends when the pane is destroyed, so caption and view
    // are not used after that.
    QObject::connect(&dialog, &QFileDialog::currentChanged, pane, [caption, view](const QString& path) {
        // A folder, a missing file or one that cannot be loaded leaves picture empty, which the
        // caption shows as (None); no error box interrupts the user while browsing.
        TPicture picture;
        if (QFileInfo(path).isFile()) {
            try {
                picture = TPicture::LoadFromFile(path.toStdString());
            } catch (const Exception&) {
            } catch (const std::bad_alloc&) {
            }
        }
        caption->setText(picture.Empty() ? QStringLiteral("(None)")
                                         : QStringLiteral("%1 x %2").arg(picture.Width()).arg(picture.Height()));
        view->SetPicture(std::move(picture));
    });
}

}  // namespace

std::vector<TFilterEntry> ParseFilter(const QString& filter) {
    std::vector<TFilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, so a label without patterns at the end is dropped and an empty
    // filter, which splits into one part, gives no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return entries;
}

TPictureFileDialog::TPictureFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, QString title)
    : owner_(owner), mode_(mode), title_(std::move(title)) {}

void TPictureFileDialog::Prepare(QFileDialog& dialog) const {
    // Qt's own dialog is needed: a native one has no layout or combo box for the steps below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode_);
    dialog.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
    dialog.setWindowTitle(title_);

    const std::vector<TFilterEntry> entries = ParseFilter(Filter);
    if (!entries.empty()) {
        QStringList nameFilters;
        for (const TFilterEntry& entry : entries) nameFilters << QtNameFilter(entry);
        dialog.setNameFilters(nameFilters);
        dialog.selectNameFilter(nameFilters.first());
        // The items are renamed only after the filter has been selected, as selectNameFilter looks
        // for the full "label (patterns)" text.
        if (auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < combo->count() && i < static_cast<int>(entries.size()); ++i)
                combo->setItemText(i, entries[static_cast<size_t>(i)].Label);
            if (mode_ == QFileDialog::AcceptSave) {
                // The lambda keeps its own copy of entries because it runs again after Prepare has
                // returned. "*.svg" gives the suffix "svg"; a pattern such as "*.*" gives "*",
                // which is turned into no suffix.
                const auto useSuffixOf = [&dialog, entries](int index) {
                    QString suffix;
                    if (index >= 0 && index < static_cast<int>(entries.size()) &&
                        !entries[static_cast<size_t>(index)].Patterns.isEmpty())
                        suffix = entries[static_cast<size_t>(index)].Patterns.first().section(QLatin1Char('.'), 1);
                    dialog.setDefaultSuffix(suffix.contains(QLatin1Char('*')) ? QString() : suffix);
                };
                // Called once by hand, since the entry already selected sends no change signal.
                useSuffixOf(combo->currentIndex());
                QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog, useSuffixOf);
            }
        }
    }
    AddPreview(dialog);
    dialog.resize(std::max(dialog.width(), kDialogWidth), std::max(dialog.height(), kDialogHeight));
    if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));
}

bool TPictureFileDialog::Execute() {
    // The hook's answer sets FileName only; FilterIndex keeps its earlier value.
    if (ExecuteHook) {
        std::optional<std::string> chosen = ExecuteHook();
        if (!chosen) return false;
        FileName = std::move(*chosen);
        return true;
    }
    QFileDialog dialog(owner_);
    Prepare(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    return Collect(dialog);
}

bool TPictureFileDialog::Collect(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    FileName = files.first().toStdString();
    // The combo box shows the labels, which Qt's selectedNameFilter() then
    // returns: the entry is the combo box's.
    const auto* combo = dialog.findChild<const QComboBox*>(QStringLiteral("fileTypeCombo"));
    // indexOf gives -1 when the filter is not found, and currentIndex gives -1 when nothing is
    // selected; both become 0, the first entry.
    FilterIndex = std::max(0, combo ? combo->currentIndex()
                                    : static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    return true;
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* owner)
    : TPictureFileDialog(owner, QFileDialog::AcceptOpen, QStringLiteral("Open")) {}

TSavePictureDialog::TSavePictureDialog(QWidget* owner)
    : TPictureFileDialog(owner, QFileDialog::AcceptSave, QStringLiteral("Save As")) {}

}  // namespace shapetrace
