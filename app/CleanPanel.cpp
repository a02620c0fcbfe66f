// View > Clean Parameters: the clean analysis' parameters in a panel beside
// the view, one spin box each with a tooltip. A change analyses the picture
// on screen again once the values have rested for kRerunDelayMs (typing
// "25" or holding an arrow key starts one run, not many); the values are
// kept in the window's settings.
#include <cmath>

#include <QComboBox>
#include <QFormLayout>
#include <QWidget>

#include "Settings.h"
#include "Unit1.h"

using namespace shapetrace;

namespace {

constexpr int kRerunDelayMs = 300;

// One parameter of the panel.
struct TCleanRow {
    const char* Key;  // its settings key, and the spin box's object name with "Box"
    const char* Label;
    const char* Tip;
    double Least, Most, Step;
    int Decimals;
    double (*Get)(const TCleanParams&);
    void (*Set)(TCleanParams&, double);
};

const TCleanRow kCleanRows[] = {
    {"SpeckSize", "Speck size (px)",
     "Ink parts of fewer pixels are specks and dropped (a photo's are four times as large). Larger values drop "
     "more dots and crumbs; smaller ones keep small marks.",
     TCleanParams::kMinSpeckSize, TCleanParams::kMaxSpeckSize, 5, 0,
     [](const TCleanParams& c) { return static_cast<double>(c.SpeckSize); },
     [](TCleanParams& c, double v) { c.SpeckSize = static_cast<int32_t>(std::lround(v)); }},
    {"ShortestLine", "Shortest line (px)",
     "Straight pieces of a stroke shorter than this stay strokes instead of lines (a thick stroke's line is at "
     "least two widths long).",
     TCleanParams::kMinShortestLine, TCleanParams::kMaxShortestLine, 2, 0,
     [](const TCleanParams& c) { return c.ShortestLine; }, [](TCleanParams& c, double v) { c.ShortestLine = v; }},
    {"Straightness", "Straightness tolerance (px)",
     "How far the centre of a stroke may stray from a straight piece and still be part of it. Larger values make "
     "wavy strokes into fewer, longer lines; smaller ones follow every bend.",
     TCleanParams::kMinStraightness, TCleanParams::kMaxStraightness, 0.25, 2,
     [](const TCleanParams& c) { return c.Straightness; }, [](TCleanParams& c, double v) { c.Straightness = v; }},
    {"ColourDistance", "Colour distance",
     "Colours closer than this (the sum of the red, green and blue differences) are shades of one colour class. "
     "Larger values give fewer classes, smaller ones more.",
     TCleanParams::kMinColourDistance, TCleanParams::kMaxColourDistance, 10, 0,
     [](const TCleanParams& c) { return c.ColourDistance; }, [](TCleanParams& c, double v) { c.ColourDistance = v; }},
};

// What text may become, in the order of the panel's choice.
struct TTextChoice {
    const char* Label;
    TTextMode Mode;
};
const TTextChoice kTextChoices[] = {
    {"Boxes", TTextMode::Boxes}, {"Boxes with words", TTextMode::Read}, {"Strokes", TTextMode::Strokes}};

QString SettingsKey(const TCleanRow& row) { return kCleanParametersGroup + QLatin1Char('/') + QLatin1String(row.Key); }

}  // namespace

void TForm1::MakeCleanPanel() {
    CleanPanel = AddPanel(QStringLiteral("Clean shapes"), QStringLiteral("CleanPanel"), CleanParameters1);
    auto* body = new QWidget(CleanPanel);
    auto* form = new QFormLayout(body);
    const TCleanParams defaults;
    const QSettings settings = WindowSettings();
    for (const TCleanRow& row : kCleanRows) {
        auto* box = new QDoubleSpinBox(body);
        box->setObjectName(QLatin1String(row.Key) + QStringLiteral("Box"));
        box->setRange(row.Least, row.Most);
        box->setSingleStep(row.Step);
        box->setDecimals(row.Decimals);
        box->setValue(settings.value(SettingsKey(row), row.Get(defaults)).toDouble());
        const QString tip = QString::fromUtf8(row.Tip) + QStringLiteral(" Default %1.").arg(row.Get(defaults));
        box->setToolTip(tip);
        auto* label = new QLabel(QString::fromUtf8(row.Label), body);
        label->setToolTip(tip);
        label->setBuddy(box);
        form->addRow(label, box);
        cleanBoxes_.push_back(box);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, &row](double value) {
            WindowSettings().setValue(SettingsKey(row), value);
            cleanRerun_.start();
        });
    }
    // Text: boxes, boxes with their words (only where words can be read),
    // or strokes; kept in the settings by its place in the list.
    textChoice_ = new QComboBox(body);
    textChoice_->setObjectName(QStringLiteral("TextBox"));
    for (const TTextChoice& choice : kTextChoices) textChoice_->addItem(QString::fromUtf8(choice.Label));
    if (!CanReadWords()) textChoice_->setItemData(1, 0, Qt::UserRole - 1);  // greyed out
    const QString textKey = kCleanParametersGroup + QStringLiteral("/Text");
    const int kept = settings.value(textKey, 0).toInt();
    textChoice_->setCurrentIndex(kept >= 0 && kept < textChoice_->count() && (kept != 1 || CanReadWords()) ? kept : 0);
    const QString textTip = QStringLiteral(
        "What text (rows of letters) becomes: a box per line, the same with its words read by Tesseract (where the "
        "program was built with it), or the strokes of its letters. Default Boxes.");
    textChoice_->setToolTip(textTip);
    auto* textLabel = new QLabel(QStringLiteral("Text"), body);
    textLabel->setToolTip(textTip);
    textLabel->setBuddy(textChoice_);
    form->addRow(textLabel, textChoice_);
    connect(textChoice_, &QComboBox::currentIndexChanged, this, [this, textKey](int index) {
        WindowSettings().setValue(textKey, index);
        cleanRerun_.start();
    });
    CleanPanel->setWidget(body);
    cleanRerun_.setSingleShot(true);
    cleanRerun_.setInterval(kRerunDelayMs);
    connect(&cleanRerun_, &QTimer::timeout, this, [this] {
        if (CleanShapes1->isChecked()) AnalysisChoiceChanged(true);
    });
}

TCleanParams TForm1::CleanChoices() const {
    TCleanParams choices;
    for (size_t i = 0; i < cleanBoxes_.size(); ++i) kCleanRows[i].Set(choices, cleanBoxes_[i]->value());
    if (textChoice_ != nullptr && textChoice_->currentIndex() >= 0)
        choices.Text = kTextChoices[static_cast<size_t>(textChoice_->currentIndex())].Mode;
    return choices;
}
