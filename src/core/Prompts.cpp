/*
 * Answers each prompt immediately from a preset field, with no window and no waiting. An unset
 * field generally comes back as an empty result, which a caller handles as a cancel. Answers are
 * not used up, so the same preset serves every later prompt of its kind.
 */
#include "core/Prompts.h"

#include "core/RecordSet.h"

#include <cstdio>

namespace brevant {

QString HeadlessPrompts::inputBox(const QString&, const QString&, const QString& proposal)
{
    return answerInput.value_or(proposal);
}

std::optional<QString> HeadlessPrompts::inputQuery(const QString&, const QString&, const QString&)
{
    return answerInput;
}

// A single-file prompt gets at most the first preset file; mid() on an empty list gives an empty
// list, so no preset still reads as cancelled.
QStringList HeadlessPrompts::openFiles(const QString&, const QString&, bool multi, const QString&)
{
    return multi ? answerFiles : answerFiles.mid(0, 1);
}

std::optional<QString> HeadlessPrompts::saveFile(const QString&, const QString&, const QString&)
{
    return answerSaveFile;
}

std::optional<QString> HeadlessPrompts::chooseDirectory(const QString&, const QString&)
{
    return answerDirectory;
}

// Walks choices from the first record, so its cursor moves: it stays on the match, or past the end
// when none matches.
std::optional<QString> HeadlessPrompts::pickRecord(const PickerSpec& picker, RecordSet& choices)
{
    if (!answerPick)
        return std::nullopt;
    // Only a key that the choices hold may be picked.
    const int key = choices.fieldIndex(picker.DataField);
    if (key < 0)
        return std::nullopt;
    for (bool ok = choices.first(); ok; ok = choices.next())
        if (choices.value(key).toString() == *answerPick)
            return answerPick;
    return std::nullopt;
}

std::optional<FolioRange> HeadlessPrompts::folios()
{
    return answerFolios;
}

int HeadlessPrompts::selectCompany(const QStringList& names)
{
    // A supplied name must be one of the list; no company is made active otherwise.
    if (answerCompany)
        return int(names.indexOf(*answerCompany));
    return names.isEmpty() ? -1 : 0;
}

void HeadlessPrompts::message(const QString& text, MessageKind)
{
    messages << text;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool HeadlessPrompts::printDialog(PrintRequest&)
{
    return answerPrint;
}

} // namespace brevant
