#pragma once
// Every question the system asks the operator goes through this interface.
// The widget implementation lives in the GUI; the headless one answers as if the operator
// cancelled or closed the prompt, unless a command-line option supplied the answer.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brevant {

class RecordSet;

// What the two-column lookup picker shows (TComboSeleccion's properties).
struct PickerSpec {
    QString DataField;       // key field of the choices
    QString DataFieldValue;  // shown in the first lookup
    QString DataFieldValue2; // shown in the second lookup
    QString Titulo;
    QString Etiqueta1;
    QString Etiqueta2;
    bool MuestraDosCombos = true;
    bool MuestraBoton = false;
    int AnchoCombo1 = 180;
    int AnchoCombo2 = 360;
    std::function<void()> OnBoton; // the "+" button
};

struct FolioRange {
    QString serie;
    double from = 0;
    double to = 0;
};

enum class MessageKind { Information, Warning, Error };

struct PrintRequest {
    QString printer; // empty: the template's printer
    int copies = 1;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // An input box: the text it holds when it closes; the proposal when cancelled.
    virtual QString inputBox(const QString& caption, const QString& prompt, const QString& proposal) = 0;
    // An input query: the entered text when confirmed, nothing when cancelled.
    virtual std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& start) = 0;
    // Open dialog (several files when multi); empty when cancelled. It opens in start (a folder, or a
    // file whose folder is meant) when that exists, else where the last dialog was left.
    virtual QStringList openFiles(const QString& caption, const QString& filter, bool multi, const QString& start = {}) = 0;
    virtual std::optional<QString> saveFile(const QString& caption, const QString& filter, const QString& defaultExt) = 0;
    virtual std::optional<QString> chooseDirectory(const QString& caption, const QString& start) = 0;
    // The picker over choices; the chosen record's key (DataField), nothing when cancelled.
    virtual std::optional<QString> pickRecord(const PickerSpec& picker, RecordSet& choices) = 0;
    // The folio dialog; nothing when cancelled.
    virtual std::optional<FolioRange> folios() = 0;
    // Company selection has no cancel: the index of the chosen name (0 when closed untouched).
    virtual int selectCompany(const QStringList& names) = 0;
    virtual void message(const QString& text, MessageKind kind = MessageKind::Information) = 0;
    // The print dialog; false when cancelled. May change printer and copies.
    virtual bool printDialog(PrintRequest& request) = 0;
};

// Headless answers: each prompt behaves as cancelled or closed unless an answer was supplied; the
// print dialog answers OK with the settings as they are (printing was asked for already).
class HeadlessPrompts : public Prompts {
public:
    std::optional<QString> answerInput;       // input boxes and queries
    QStringList answerFiles;                  // open dialogs
    std::optional<QString> answerSaveFile;
    std::optional<QString> answerDirectory;
    std::optional<QString> answerPick;        // key of the record to pick
    std::optional<FolioRange> answerFolios;
    std::optional<QString> answerCompany;     // company name
    bool answerPrint = true;                  // the print dialog: OK with the settings as they are
    QStringList messages;                     // what would have been shown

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
};

} // namespace brevant
