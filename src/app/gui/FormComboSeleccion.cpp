/*
 * Lets the operator pick one record through two lookups over the same rows, and leaves its key in
 * MaestroKey. The constructor copies the rows into both lookups and into m_claves in one pass, so
 * a position means the same record in all three. sincroniza then keeps the two positions equal,
 * and acepta turns the position into a key. Accepting without a key counts as a rejection, so an
 * Accepted result comes with a filled MaestroKey. ajustaAncho lays the controls out by hand, once
 * on construction and again before the first show.
 */
#include "app/gui/FormComboSeleccion.h"

#include "core/RecordSet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>

namespace brevant {

namespace {
// Design positions: first row, second row, the buttons' row below them.
constexpr int Margen = 10;
constexpr int Fila1 = 14;
constexpr int Fila2 = 50;
// The heights differ by 36, the distance between the two rows (50 - 14), so the buttons keep their
// gap below the last row in either layout.
constexpr int AltoConDos = 166;
constexpr int AltoConUno = 130;
constexpr int AnchoBoton = 88;
constexpr int AnchoMas = 26;
} // namespace

TFormComboSeleccion::TFormComboSeleccion(const PickerSpec& picker, RecordSet* choices, QWidget* parent)
    : QDialog(parent), m_picker(picker)
{
    setWindowTitle(picker.Titulo);
    m_label1 = new QLabel(picker.Etiqueta1, this);
    m_label2 = new QLabel(picker.Etiqueta2, this);
    m_combo1 = new QComboBox(this);
    m_combo2 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo2->setObjectName(QStringLiteral("Combo2"));
    m_boton = new QPushButton(QStringLiteral("+"), this);
    m_boton->setVisible(picker.MuestraBoton);
    m_aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_aceptar->setDefault(true);

    // Without a record set both lookups stay empty, and accepting then closes as rejected.
    if (choices) {
        // Without the key field no row is loaded. A missing value field still adds blank entries,
        // because skipping them would shift that lookup against m_claves.
        const int key = choices->fieldIndex(picker.DataField);
        const int v1 = choices->fieldIndex(picker.DataFieldValue);
        const int v2 = choices->fieldIndex(picker.DataFieldValue2);
        // The walk moves the caller's record set, so its position is remembered here and restored
        // afterwards.
        const int keep = choices->recNo();
        if (key >= 0) {
            for (bool ok = choices->first(); ok; ok = choices->next()) {
                m_claves << choices->text(key);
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
    // Connected after the lists are filled and reset: Qt selects the first item added to an empty
    // combo box, and those early changes must not run sincroniza.
    connect(m_combo1, &QComboBox::currentIndexChanged, this, &TFormComboSeleccion::sincroniza);
    connect(m_combo2, &QComboBox::currentIndexChanged, this, &TFormComboSeleccion::sincroniza);

    connect(m_aceptar, &QPushButton::clicked, this, &TFormComboSeleccion::acepta);
    connect(m_cancelar, &QPushButton::clicked, this, &TFormComboSeleccion::cancela);
    connect(m_boton, &QPushButton::clicked, this, [this] {
        if (m_picker.OnBoton)
            m_picker.OnBoton();
    });
    // Whatever control has the focus (an open lookup list included).
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    f12->setContext(Qt::ApplicationShortcut);
    connect(f12, &QShortcut::activated, this, &TFormComboSeleccion::acepta);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::ApplicationShortcut);
    connect(esc, &QShortcut::activated, this, &TFormComboSeleccion::cancela);

    // Labels are centred on the height of a lookup: with a lookup 30 high and a label 16 high, the
    // first label sits at 14 + 7 = 21.
    const int alto = m_combo1->sizeHint().height();
    m_label1->move(Margen, Fila1 + (alto - m_label1->sizeHint().height()) / 2);
    m_label2->move(Margen, Fila2 + (alto - m_label2->sizeHint().height()) / 2);
    m_label1->resize(m_label1->sizeHint());
    m_label2->resize(m_label2->sizeHint());
    m_boton->resize(AnchoMas, alto);
    m_aceptar->resize(AnchoBoton, m_aceptar->sizeHint().height());
    m_cancelar->resize(AnchoBoton, m_cancelar->sizeHint().height());
    setFixedHeight(AltoConDos);
    ajustaAncho();
}

QString TFormComboSeleccion::claveActual() const
{
    // The second lookup is read because it is shown in both layouts; sincroniza keeps the first
    // one equal to it. No choice (-1) gives an empty key.
    const int i = m_combo2->currentIndex();
    return i >= 0 && i < m_claves.size() ? m_claves[i] : QString();
}

// Relies on sender(), so it must run as a slot of one of the two lookups. The other one is set
// with its signals blocked, otherwise it would call back here.
void TFormComboSeleccion::sincroniza(int index)
{
    // Both lookups edit the one scratch value.
    QComboBox* otro = sender() == m_combo1 ? m_combo2 : m_combo1;
    if (otro->currentIndex() != index) {
        const QSignalBlocker block(otro);
        otro->setCurrentIndex(index);
    }
}

void TFormComboSeleccion::acepta()
{
    // The key is stored before done() closes the dialog, so the caller finds it ready; a row whose
    // key is empty is also rejected.
    MaestroKey = claveActual();
    done(MaestroKey.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void TFormComboSeleccion::cancela()
{
    MaestroKey.clear();
    reject();
}

void TFormComboSeleccion::ajustaAncho()
{
    const int alto = m_combo1->sizeHint().height();
    const bool dos = m_picker.MuestraDosCombos;
    const int w1 = m_label1->sizeHint().width();
    const int w2 = m_label2->sizeHint().width();
    const int l = std::max(w1, w2);
    const int x = Margen + l + 20;
    m_combo1->move(x, Fila1);
    m_combo2->move(x, dos ? Fila2 : Fila1);
    if (!dos)
        m_label2->move(Margen, Fila1 + (alto - m_label2->sizeHint().height()) / 2);
    m_label1->setVisible(dos);
    m_combo1->setVisible(dos);
    // The "+" button sits on the first row: beside the first lookup when the second label is at least
    // as wide as the first, else (and when the second lookup stands alone) beside the second lookup.
    if (dos && w2 >= w1)
        m_boton->move(x + m_picker.AnchoCombo1 + 10, Fila1);
    else
        m_boton->move(x + m_picker.AnchoCombo2 + 10, Fila1);
    // With labels 60 wide and a second lookup of 200, x is 10 + 60 + 20 = 90, the lookup ends at
    // 290 and the window is 304 wide, or 330 with the "+" button, which then spans 300 to 326.
    int ancho = m_picker.AnchoCombo2 + l + 10 + 34;
    if (m_picker.MuestraBoton)
        ancho += m_boton->width();
    const int h = dos ? AltoConDos : AltoConUno;
    setFixedSize(ancho, h);
    // Placed from the bottom right corner: in a window 304 wide "Cancelar" starts at 206 and
    // "Aceptar" at 108, ending at 196, which leaves 10 between them.
    const int yBotones = h - Margen - m_aceptar->height();
    m_cancelar->move(width() - Margen - AnchoBoton, yBotones);
    m_aceptar->move(width() - 2 * Margen - 2 * AnchoBoton, yBotones);
}

void TFormComboSeleccion::showEvent(QShowEvent* e)
{
    // Measured again on the first show only, so a font or style change since construction is taken
    // into account.
    if (!m_ajustada) {
        m_ajustada = true;
        ajustaAncho();
    }
    QDialog::showEvent(e);
}

} // namespace brevant
