/*
 * Lets the operator pick one record through two combo boxes that stay on the same entry. The
 * constructor copies the key and two display values of each record into m_keys and the combos, so
 * one index means the same record in all three. A change in one combo is carried to the other by
 * sync, and currentKey turns the index into a key. Accepting publishes that key in MaestroKey, for
 * the caller to read once the dialog has closed.
 */
#include "app/gui/PickerForm.h"

#include "core/RecordSet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>

namespace brevant {

namespace {
// Design positions: first row, second row, the buttons' row below them.
constexpr int Margin = 10;
constexpr int Row1 = 14;
constexpr int Row2 = 50;
// The two heights differ by 36, like the rows (50 - 14), so the buttons keep their distance from
// the last lookup; change them together.
constexpr int HeightWithTwo = 166;
constexpr int HeightWithOne = 130;
constexpr int ButtonWidth = 88;
constexpr int WidthPlus = 26;
} // namespace

PickerForm::PickerForm(const PickerSpec& picker, RecordSet* choices, QWidget* parent)
    : QDialog(parent), m_picker(picker)
{
    setWindowTitle(picker.Titulo);
    m_label1 = new QLabel(picker.Etiqueta1, this);
    m_label2 = new QLabel(picker.Etiqueta2, this);
    m_combo1 = new QComboBox(this);
    m_combo2 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo2->setObjectName(QStringLiteral("Combo2"));
    m_button = new QPushButton(QStringLiteral("+"), this);
    m_button->setVisible(picker.MuestraBoton);
    m_acceptButton = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_acceptButton->setDefault(true);

    if (choices) {
        const int key = choices->fieldIndex(picker.DataField);
        const int v1 = choices->fieldIndex(picker.DataFieldValue);
        const int v2 = choices->fieldIndex(picker.DataFieldValue2);
        // The walk below moves the caller's record set, so its position is noted here and restored
        // afterwards.
        const int keep = choices->recNo();
        if (key >= 0) {
            for (bool ok = choices->first(); ok; ok = choices->next()) {
                m_keys << choices->text(key);
                // A missing value field adds an empty entry rather than none, which keeps both
                // combos aligned with m_keys.
                m_combo1->addItem(v1 >= 0 ? choices->text(v1) : QString());
                m_combo2->addItem(v2 >= 0 ? choices->text(v2) : QString());
            }
        }
        if (keep >= 0)
            choices->seek(keep);
    }
    // The scratch record starts without a key: neither lookup shows a choice.
    m_combo1->setCurrentIndex(-1);
    m_combo2->setCurrentIndex(-1);
    m_combo1->setFixedWidth(picker.AnchoCombo1);
    m_combo2->setFixedWidth(picker.AnchoCombo2);
    // Connected after the filling and the reset to -1: the first item added to an empty combo
    // selects itself and would already call sync.
    connect(m_combo1, &QComboBox::currentIndexChanged, this, &PickerForm::sync);
    connect(m_combo2, &QComboBox::currentIndexChanged, this, &PickerForm::sync);

    connect(m_acceptButton, &QPushButton::clicked, this, &PickerForm::acceptChoice);
    connect(m_cancelButton, &QPushButton::clicked, this, &PickerForm::cancel);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_picker.OnBoton)
            m_picker.OnBoton();
    });
    // Whatever control has the focus (an open lookup list included).
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    f12->setContext(Qt::ApplicationShortcut);
    connect(f12, &QShortcut::activated, this, &PickerForm::acceptChoice);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::ApplicationShortcut);
    connect(esc, &QShortcut::activated, this, &PickerForm::cancel);

    const int heightPx = m_combo1->sizeHint().height();
    m_label1->move(Margin, Row1 + (heightPx - m_label1->sizeHint().height()) / 2);
    m_label2->move(Margin, Row2 + (heightPx - m_label2->sizeHint().height()) / 2);
    m_label1->resize(m_label1->sizeHint());
    m_label2->resize(m_label2->sizeHint());
    m_button->resize(WidthPlus, heightPx);
    m_acceptButton->resize(ButtonWidth, m_acceptButton->sizeHint().height());
    m_cancelButton->resize(ButtonWidth, m_cancelButton->sizeHint().height());
    setFixedHeight(HeightWithTwo);
    fitWidth();
}

QString PickerForm::currentKey() const
{
    // The second combo is read because it is visible in both layouts; the first is hidden when
    // there is a single lookup.
    const int i = m_combo2->currentIndex();
    return i >= 0 && i < m_keys.size() ? m_keys[i] : QString();
}

void PickerForm::sync(int index)
{
    // Both lookups edit the one scratch value.
    QComboBox* otherOne = sender() == m_combo1 ? m_combo2 : m_combo1;
    if (otherOne->currentIndex() != index) {
        // Without the blocker the other combo would report its change and call sync again.
        const QSignalBlocker block(otherOne);
        otherOne->setCurrentIndex(index);
    }
}

void PickerForm::acceptChoice()
{
    MaestroKey = currentKey();
    // No selection, or a record whose key is empty, ends as Rejected, so Accepted guarantees a
    // non-empty MaestroKey.
    done(MaestroKey.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void PickerForm::cancel()
{
    MaestroKey.clear();
    reject();
}

void PickerForm::fitWidth()
{
    const int heightPx = m_combo1->sizeHint().height();
    const bool dos = m_picker.MuestraDosCombos;
    const int w1 = m_label1->sizeHint().width();
    const int w2 = m_label2->sizeHint().width();
    const int l = std::max(w1, w2);
    const int x = Margin + l + 20;
    m_combo1->move(x, Row1);
    m_combo2->move(x, dos ? Row2 : Row1);
    if (!dos)
        m_label2->move(Margin, Row1 + (heightPx - m_label2->sizeHint().height()) / 2);
    m_label1->setVisible(dos);
    m_combo1->setVisible(dos);
    // The "+" button sits on the first row: beside the first lookup when the second label is at least
    // as wide as the first, else (and when the second lookup stands alone) beside the second lookup.
    if (dos && w2 >= w1)
        m_button->move(x + m_picker.AnchoCombo1 + 10, Row1);
    else
        m_button->move(x + m_picker.AnchoCombo2 + 10, Row1);
    // With labels up to 60 wide and a second lookup of 200, x is 90, the lookup ends at 290 and
    // the window is 200 + 60 + 10 + 34 = 304 wide; the "+" button adds its 26.
    int widthPx = m_picker.AnchoCombo2 + l + 10 + 34;
    if (m_picker.MuestraBoton)
        widthPx += m_button->width();
    const int h = dos ? HeightWithTwo : HeightWithOne;
    setFixedSize(widthPx, h);
    const int buttonsY = h - Margin - m_acceptButton->height();
    m_cancelButton->move(width() - Margin - ButtonWidth, buttonsY);
    m_acceptButton->move(width() - 2 * Margin - 2 * ButtonWidth, buttonsY);
}

void PickerForm::showEvent(QShowEvent* e)
{
    // Fitted again at the first show, since label size hints can change once the style and font
    // are applied; later shows keep the layout.
    if (!m_fitted) {
        m_fitted = true;
        fitWidth();
    }
    QDialog::showEvent(e);
}

} // namespace brevant
