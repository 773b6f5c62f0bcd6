#pragma once
#include "core/Prompts.h"

#include <QDialog>
#include <QPointer>

class QComboBox;

namespace brevant {

// "Selecciona empresa activa": label "Empresa", the list, "Aceptar". Closing it any way keeps the selection.
class CompanySelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit CompanySelectionDialog(const QStringList& names, QWidget* parent = nullptr);
    int selectedIndex() const;
    QComboBox* combo() const;

private:
    QComboBox* m_combo;
};

// Prompts shown as Qt dialogs. A run on a worker thread may ask too: its question is shown on the
// windows' thread while the run waits for the answer.
class WidgetPrompts : public Prompts {
public:
    // The window the dialogs stand over (none before the main window exists).
    void setParentWindow(QWidget* w) { m_parent = w; }
    QWidget* parentWindow() const { return m_parent.data(); }

    QString inputBox(const QString& caption, const QString& prompt, const QString& proposal) override;
    std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& start) override;
    QStringList openFiles(const QString& caption, const QString& filter, bool multi, const QString& start = {}) override;
    std::optional<QString> saveFile(const QString& caption, const QString& filter, const QString& defaultExt) override;
    std::optional<QString> chooseDirectory(const QString& caption, const QString& start) override;
    std::optional<QString> pickRecord(const PickerSpec& picker, RecordSet& choices) override;
    std::optional<FolioRange> folios() override;
    int selectCompany(const QStringList& names) override;
    void message(const QString& text, MessageKind kind) override;
    bool printDialog(PrintRequest& request) override;

    // The folder a file dialog opens in: start's when it exists, else the last one used.
    QString initialFolder(const QString& start) const;

private:
    void remember(const QString& file);
    QPointer<QWidget> m_parent;
    QString m_lastFolder;
};

} // namespace brevant
