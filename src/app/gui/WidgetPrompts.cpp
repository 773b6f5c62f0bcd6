/*
 * Answers the program's questions with modal Qt dialogs. Each prompt first checks its thread: on a
 * worker it hands a call to itself to the windows' thread and returns that answer, so the dialog
 * code below the check runs only there. Cancelling gives an empty optional, an empty list or
 * false, except where a prompt has a fallback value. The file and folder prompts share the last
 * folder used, which is updated after a successful choice.
 */
#include "app/gui/WidgetPrompts.h"

#include "app/gui/InThread.h"
#include "app/gui/PickerForm.h"
#include "app/gui/FormFolios.h"
#include "core/Error.h"
#include "output/Printers.h"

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
std::optional<QString> askText(QWidget* parent, const QString& caption, const QString& prompt, const QString& text)
{
    QInputDialog d(parent);
    d.setWindowTitle(caption);
    d.setLabelText(prompt);
    d.setTextValue(text);
    const QFontMetrics fm(d.font());
    // The margins leave room for the borders and, for the caption, the title bar's buttons. A
    // proposal 500 pixels wide asks for 560; the result never goes below 360 or above 1200.
    const int width = std::max({360, fm.horizontalAdvance(text) + 60, fm.horizontalAdvance(prompt) + 40,
                                fm.horizontalAdvance(caption) + 160});
    d.resize(std::min(width, 1200), d.sizeHint().height());
    // Cancelling is kept apart from accepting an empty text, which comes back as an empty string.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.textValue();
}
} // namespace

QString WidgetPrompts::inputBox(const QString& caption, const QString& prompt, const QString& proposal)
{
    // The lambda can hold references to the arguments because the worker waits here for the
    // answer. The second call finds itself on the windows' thread and goes on to the dialog.
    if (!inWindowsThread())
        return inWindows([&] { return inputBox(caption, prompt, proposal); });
    const std::optional<QString> v = askText(parentWindow(), caption, prompt, proposal);
    // Cancelling returns the proposal, so the caller cannot tell it from accepting it unchanged.
    // Use inputQuery where that matters.
    return v ? *v : proposal;
}

std::optional<QString> WidgetPrompts::inputQuery(const QString& caption, const QString& prompt, const QString& start)
{
    if (!inWindowsThread())
        return inWindows([&] { return inputQuery(caption, prompt, start); });
    return askText(parentWindow(), caption, prompt, start);
}

namespace {
// "Archivos XML|*.xml|Todos|*.*" (description and pattern pairs) as a Qt filter list.
QString filterQt(const QString& filter)
{
    // Without a bar the text is taken to be in Qt's form already.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters.join(QStringLiteral(";;"));
}
} // namespace

QString WidgetPrompts::initialFolder(const QString& start) const
{
    const QString s = start.trimmed();
    if (!s.isEmpty()) {
        // An existing folder is used itself. Otherwise the text is taken as a file path and its
        // folder is used if that exists, so a new file name in a known folder works. A bare file
        // name resolves to the current directory.
        const QFileInfo fi(s);
        if (fi.isDir())
            return fi.absoluteFilePath();
        if (fi.absoluteDir().exists())
            return fi.absolutePath();
    }
    return m_lastFolder;
}

void WidgetPrompts::remember(const QString& file)
{
    // An empty name must not count, since it would replace the remembered folder with the current
    // directory.
    if (!file.isEmpty())
        m_lastFolder = QFileInfo(file).absolutePath();
}

QStringList WidgetPrompts::openFiles(const QString& caption, const QString& rawFilter, bool multi, const QString& start)
{
    if (!inWindowsThread())
        return inWindows([&] { return openFiles(caption, rawFilter, multi, start); });
    const QString filter = filterQt(rawFilter);
    const QString folder = initialFolder(start);
    QStringList f;
    if (multi) {
        f = QFileDialog::getOpenFileNames(parentWindow(), caption, folder, filter);
    } else {
        const QString one = QFileDialog::getOpenFileName(parentWindow(), caption, folder, filter);
        // A cancelled dialog gives an empty name, which must not enter the list: callers see an
        // empty list as nothing chosen.
        if (!one.isEmpty())
            f << one;
    }
    if (!f.isEmpty())
        remember(f.front());
    return f;
}

std::optional<QString> WidgetPrompts::saveFile(const QString& caption, const QString& rawFilter, const QString& defaultExt)
{
    if (!inWindowsThread())
        return inWindows([&] { return saveFile(caption, rawFilter, defaultExt); });
    const QString filter = filterQt(rawFilter);
    QString f = QFileDialog::getSaveFileName(parentWindow(), caption, initialFolder({}), filter);
    if (f.isEmpty())
        return std::nullopt;
    remember(f);
    // Adds the extension only when the name has no suffix: factura with pdf becomes factura.pdf,
    // while factura.v2 already has the suffix v2 and stays.
    if (!defaultExt.isEmpty() && QFileInfo(f).suffix().isEmpty())
        f += QLatin1Char('.') + defaultExt;
    return f;
}

std::optional<QString> WidgetPrompts::chooseDirectory(const QString& caption, const QString& start)
{
    if (!inWindowsThread())
        return inWindows([&] { return chooseDirectory(caption, start); });
    const QString d = QFileDialog::getExistingDirectory(parentWindow(), caption, initialFolder(start));
    if (d.isEmpty())
        return std::nullopt;
    // The choice is itself a folder, so it is stored directly; remember() would store its parent.
    m_lastFolder = d;
    return d;
}

std::optional<QString> WidgetPrompts::pickRecord(const PickerSpec& picker, RecordSet& choices)
{
    if (!inWindowsThread())
        return inWindows([&] { return pickRecord(picker, choices); });
    PickerForm window(picker, &choices, parentWindow());
    window.exec();
    // The key decides, not the result of exec(): an empty key means that no record was chosen,
    // however the window was closed.
    if (window.MaestroKey.isEmpty())
        return std::nullopt;
    return window.MaestroKey;
}

std::optional<FolioRange> WidgetPrompts::folios()
{
    if (!inWindowsThread())
        return inWindows([&] { return folios(); });
    TFormFolios dialog(parentWindow()); // a new one every time: empty series, two zeros
    // The series and both folios are read only after the dialog reports success.
    if (!dialog.DameFolios())
        return std::nullopt;
    return FolioRange{dialog.serie(), dialog.folioFrom(), dialog.folioTo()};
}

int WidgetPrompts::selectCompany(const QStringList& names)
{
    if (!inWindowsThread())
        return inWindows([&] { return selectCompany(names); });
    // The only case that gives -1; with names in the list the result is a valid index into them.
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
    // An empty combo box has index -1, reported here as 0. Callers must therefore check for an
    // empty list themselves, as selectCompany does.
    return m_combo->currentIndex() < 0 ? 0 : m_combo->currentIndex();
}

QComboBox* CompanySelectionDialog::combo() const
{
    return m_combo;
}

void WidgetPrompts::message(const QString& text, MessageKind kind)
{
    if (!inWindowsThread())
        return inWindows([&] { return message(text, kind); });
    switch (kind) {
    case MessageKind::Error: QMessageBox::critical(parentWindow(), QStringLiteral("BrevantInvoice"), text); break;
    case MessageKind::Warning: QMessageBox::warning(parentWindow(), QStringLiteral("BrevantInvoice"), text); break;
    // Kinds other than error and warning are shown as information.
    default: QMessageBox::information(parentWindow(), QStringLiteral("BrevantInvoice"), text); break;
    }
}

bool WidgetPrompts::printDialog(PrintRequest& request)
{
    // The reference to the request crosses threads, and the worker finds its changes there once
    // the call returns.
    if (!inWindowsThread())
        return inWindows([&] { return printDialog(request); });
    // The printers CUPS knows: the same list the job is resolved against.
    QStringList names;
    QString defaultPrinter;
    try {
        for (const output::Printer& i : output::Printers::installed()) {
            names << i.name;
            if (i.isDefault)
                defaultPrinter = i.name;
        }
    } catch (const Error& e) {
        // Already on the windows' thread, so this shows the box directly. The caller gets the same
        // false as for a cancelled dialog.
        message(e.message(), MessageKind::Error);
        return false;
    }
    QDialog dialog(parentWindow());
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    auto* printer = new QComboBox(&dialog);
    printer->addItems(names);
    printer->setMinimumWidth(260);
    const QString actual = request.printer.isEmpty() ? defaultPrinter : request.printer;
    // A fixed list can only select an entry it contains, so an unknown name is added first. The
    // search is exact and case-sensitive.
    if (!actual.isEmpty() && printer->findText(actual) < 0)
        printer->addItem(actual); // named by the document type; printing says if it is missing
    // When neither the request nor the system names a printer, this changes nothing and the first
    // entry stays selected.
    printer->setCurrentText(actual);
    auto* copies = new QSpinBox(&dialog);
    copies->setRange(1, 999);
    // The range is set first because a spin box clips values to it. A request for 0 copies becomes
    // 1, and one for 2000 becomes 999.
    copies->setValue(std::max(1, request.copies));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Impresora"), printer);
    form->addRow(QStringLiteral("Copias"), copies);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The request is written only after acceptance, so a cancelled dialog leaves it unchanged.
    request.printer = printer->currentText();
    request.copies = copies->value();
    return true;
}

} // namespace brevant
