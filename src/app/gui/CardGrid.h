#pragma once
// A card grid over one local table: a record navigator, then one card per row (caption : editor in
// the given order). Every edit is posted to the table at once; an error of the table is shown in the
// error box and the editor keeps what was typed.
#include "store/LocalStore.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace brevant {

class Prompts;

enum class FieldEditor { Text, Key, Number, Boolean, Folder, File, Memo, EditableList, List };

struct CardRow {
    QString field;
    QString title; // empty: the field's display label
    FieldEditor editor = FieldEditor::Text;
};

class CardGrid : public QWidget {
    Q_OBJECT
public:
    CardGrid(store::LocalStore& store, store::Table table, std::vector<CardRow> rows, Prompts& prompts, QWidget* parent = nullptr);

    // Only the rows of this company (document types); none: every row.
    void setFilter(std::optional<int> companyId);
    // Choices of the drop-down editors of a field.
    void setOptions(const QString& field, const QStringList& options);
    // The fields of a card in n columns side by side (before the cards are made).
    void setColumns(int n);
    void reload();

    int count() const { return int(m_ids.size()); }
    int actual() const { return m_current; }
    std::optional<int> currentId() const;
    void selection(int index);
    // The editor of a field on the card of row index; null when there is none.
    QWidget* editor(int index, const QString& field) const;
    // Height that shows a whole card with the navigator above it.
    int fullHeight() const;
    // The caption shown for a field.
    QString title(const QString& field) const;

signals:
    void currentChanged(std::optional<int> id);

private:
    QWidget* createCard(int id, const store::Row& row);
    QWidget* createEditor(QWidget* card, int id, const CardRow& f, const store::Row& row);
    QWidget* createCheckBox(QWidget* card, int id, const QString& field, bool value);
    QWidget* createMemo(QWidget* card, int id, const QString& field, const QString& value);
    QWidget* createList(QWidget* card, int id, const QString& field, const store::ColumnDef* def, bool editable,
                       const QString& value);
    QLineEdit* createLine(QWidget* card, int id, const QString& field, const store::ColumnDef* def, FieldEditor editor,
                         const QString& value);
    QWidget* createPath(QWidget* card, int id, const QString& field, QLineEdit* e, bool folder);
    // Makes the card of row id the current one.
    void active(int id);
    void save(int id, const QString& field, const QVariant& value);
    void add();
    void erase();
    void currentMark();

    store::LocalStore& m_store;
    store::Table m_table;
    std::vector<CardRow> m_rows;
    int m_columns = 1;
    Prompts& m_prompts;
    std::optional<int> m_filter;
    bool m_filtered = false;
    QHash<QString, QStringList> m_options;
    std::vector<int> m_ids;
    std::vector<QWidget*> m_cards;
    int m_current = -1;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QHBoxLayout* m_row;
    QLabel* m_position;
};

} // namespace brevant
