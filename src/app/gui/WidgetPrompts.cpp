#include "app/gui/WidgetPrompts.h"

#include "app/gui/EnHilo.h"
#include "app/gui/FormComboSeleccion.h"
#include "app/gui/FormFolios.h"
#include "core/Error.h"
#include "views/Impresoras.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFontMetrics>
#include <QSpinBox>

#include <algorithm>

namespace brevant {

namespace {
// An input box wide enough for the text it proposes (a path, typically) and for its caption.
std::optional<QString> pideTexto(QWidget* parent, const QString& caption, const QString& prompt, const QString& texto)
{
    QInputDialog d(parent);
    d.setWindowTitle(caption);
    d.setLabelText(prompt);
    d.setTextValue(texto);
    const QFontMetrics fm(d.font());
    const int ancho = std::max({360, fm.horizontalAdvance(texto) + 60, fm.horizontalAdvance(prompt) + 40,
                                fm.horizontalAdvance(caption) + 160});
    d.resize(std::min(ancho, 1200), d.sizeHint().height());
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.textValue();
}
} // namespace

QString WidgetPrompts::inputBox(const QString& caption, const QString& prompt, const QString& proposal)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return inputBox(caption, prompt, proposal); });
    const std::optional<QString> v = pideTexto(parentWindow(), caption, prompt, proposal);
    return v ? *v : proposal;
}

std::optional<QString> WidgetPrompts::inputQuery(const QString& caption, const QString& prompt, const QString& start)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return inputQuery(caption, prompt, start); });
    return pideTexto(parentWindow(), caption, prompt, start);
}

namespace {
// "Archivos XML|*.xml|Todos|*.*" (description and pattern pairs) as a Qt filter list.
QString filtroQt(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList partes = filter.split(QLatin1Char('|'));
    QStringList filtros;
    for (int i = 0; i + 1 < partes.size(); i += 2)
        filtros << QStringLiteral("%1 (%2)").arg(partes[i], QString(partes[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filtros.join(QStringLiteral(";;"));
}
} // namespace

QString WidgetPrompts::carpetaInicial(const QString& start) const
{
    const QString s = start.trimmed();
    if (!s.isEmpty()) {
        const QFileInfo fi(s);
        if (fi.isDir())
            return fi.absoluteFilePath();
        if (fi.absoluteDir().exists())
            return fi.absolutePath();
    }
    return m_ultimaCarpeta;
}

void WidgetPrompts::recuerda(const QString& file)
{
    if (!file.isEmpty())
        m_ultimaCarpeta = QFileInfo(file).absolutePath();
}

QStringList WidgetPrompts::openFiles(const QString& caption, const QString& rawFilter, bool multi, const QString& start)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return openFiles(caption, rawFilter, multi, start); });
    const QString filter = filtroQt(rawFilter);
    const QString carpeta = carpetaInicial(start);
    QStringList f;
    if (multi) {
        f = QFileDialog::getOpenFileNames(parentWindow(), caption, carpeta, filter);
    } else {
        const QString uno = QFileDialog::getOpenFileName(parentWindow(), caption, carpeta, filter);
        if (!uno.isEmpty())
            f << uno;
    }
    if (!f.isEmpty())
        recuerda(f.front());
    return f;
}

std::optional<QString> WidgetPrompts::saveFile(const QString& caption, const QString& rawFilter, const QString& defaultExt)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return saveFile(caption, rawFilter, defaultExt); });
    const QString filter = filtroQt(rawFilter);
    QString f = QFileDialog::getSaveFileName(parentWindow(), caption, carpetaInicial({}), filter);
    if (f.isEmpty())
        return std::nullopt;
    recuerda(f);
    if (!defaultExt.isEmpty() && QFileInfo(f).suffix().isEmpty())
        f += QLatin1Char('.') + defaultExt;
    return f;
}

std::optional<QString> WidgetPrompts::chooseDirectory(const QString& caption, const QString& start)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return chooseDirectory(caption, start); });
    const QString d = QFileDialog::getExistingDirectory(parentWindow(), caption, carpetaInicial(start));
    if (d.isEmpty())
        return std::nullopt;
    m_ultimaCarpeta = d;
    return d;
}

std::optional<QString> WidgetPrompts::pickRecord(const PickerSpec& picker, RecordSet& choices)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return pickRecord(picker, choices); });
    TFormComboSeleccion window(picker, &choices, parentWindow());
    window.exec();
    if (window.MaestroKey.isEmpty())
        return std::nullopt;
    return window.MaestroKey;
}

std::optional<FolioRange> WidgetPrompts::folios()
{
    if (!enHiloVentanas())
        return enVentanas([&] { return folios(); });
    TFormFolios dialog(parentWindow()); // a new one every time: empty series, two zeros
    if (!dialog.DameFolios())
        return std::nullopt;
    return FolioRange{dialog.serie(), dialog.folioDesde(), dialog.folioHasta()};
}

int WidgetPrompts::selectCompany(const QStringList& names)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return selectCompany(names); });
    if (names.isEmpty())
        return -1; // nothing to choose: no company becomes active
    CompanySelectionDialog dialog(names, parentWindow());
    dialog.exec(); // no cancel: closing in any way keeps the selected entry
    return dialog.selectedIndex();
}

CompanySelectionDialog::CompanySelectionDialog(const QStringList& names, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Selecciona empresa activa"));
    auto* label = new QLabel(QStringLiteral("Empresa"), this);
    m_combo = new QComboBox(this);
    m_combo->setEditable(false); // only an entry of the list can be chosen
    m_combo->addItems(names);
    m_combo->setCurrentIndex(0);
    m_combo->setMinimumWidth(300);
    // Wide enough for the caption beside the title bar's buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_combo, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

int CompanySelectionDialog::selectedIndex() const
{
    return m_combo->currentIndex() < 0 ? 0 : m_combo->currentIndex();
}

QComboBox* CompanySelectionDialog::combo() const
{
    return m_combo;
}

void WidgetPrompts::message(const QString& text, MessageKind kind)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return message(text, kind); });
    switch (kind) {
    case MessageKind::Error: QMessageBox::critical(parentWindow(), QStringLiteral("BrevantInvoice"), text); break;
    case MessageKind::Warning: QMessageBox::warning(parentWindow(), QStringLiteral("BrevantInvoice"), text); break;
    default: QMessageBox::information(parentWindow(), QStringLiteral("BrevantInvoice"), text); break;
    }
}

bool WidgetPrompts::printDialog(PrintRequest& request)
{
    if (!enHiloVentanas())
        return enVentanas([&] { return printDialog(request); });
    // The printers CUPS knows: the same list the job is resolved against.
    QStringList nombres;
    QString predeterminada;
    try {
        for (const views::Impresora& i : views::Impresoras::instaladas()) {
            nombres << i.name;
            if (i.isDefault)
                predeterminada = i.name;
        }
    } catch (const Error& e) {
        message(e.message(), MessageKind::Error);
        return false;
    }
    QDialog dialog(parentWindow());
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    auto* impresora = new QComboBox(&dialog);
    impresora->addItems(nombres);
    impresora->setMinimumWidth(260);
    const QString actual = request.printer.isEmpty() ? predeterminada : request.printer;
    if (!actual.isEmpty() && impresora->findText(actual) < 0)
        impresora->addItem(actual); // named by the document type; printing says if it is missing
    impresora->setCurrentText(actual);
    auto* copias = new QSpinBox(&dialog);
    copias->setRange(1, 999);
    copias->setValue(std::max(1, request.copies));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Impresora"), impresora);
    form->addRow(QStringLiteral("Copias"), copias);
    auto* botones = new QDialogButtonBox(&dialog);
    botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole)->setDefault(true);
    botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    QObject::connect(botones, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(botones);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.printer = impresora->currentText();
    request.copies = copias->value();
    return true;
}

} // namespace brevant
