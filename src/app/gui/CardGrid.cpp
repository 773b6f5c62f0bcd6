/*
 * Shows the rows of one local table as a line of cards and sends each finished edit straight to
 * the store. reload reads the rows and rebuilds m_ids and m_cards, two lists that match index by
 * index, and selection moves m_current within them and announces the new row. Editors remember the
 * id of their row rather than its index, and their changes end in save. Columns and options are
 * read while cards are made, so they must be set before the reload that should use them. The
 * constructor loads no rows; that is left to reload or setFilter.
 */
#include "app/gui/CardGrid.h"

#include "core/Error.h"
#include "core/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

namespace {

// Least width of a card for each of its columns: a card of two columns takes from 940 to 1880
// pixels.
constexpr int CardWidth = 470;

// A multi-line editor that posts when it loses the focus.
class MemoEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Called after the text has changed and the focus is lost; an empty function is skipped.
    std::function<void()> onExit;

protected:
    void focusOutEvent(QFocusEvent* e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        if (document()->isModified() && onExit) {
            // Cleared before the call, so losing the focus again without new typing posts nothing,
            // even when the first post failed.
            document()->setModified(false);
            onExit();
        }
    }
};

// The icon counts only when the text is empty, so callers with a text pass {} for it. The parent
// owns the button.
QToolButton* button(QWidget* parent, QStyle::StandardPixmap icon, const QString& text, const QString& help)
{
    auto* b = new QToolButton(parent);
    if (text.isEmpty())
        b->setIcon(parent->style()->standardIcon(icon));
    else
        b->setText(text);
    b->setToolTip(help);
    b->setAutoRaise(true);
    b->setMinimumSize(26, 24);
    return b;
}

} // namespace

CardGrid::CardGrid(LocalStore& store, Table table, std::vector<CardRow> rows, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_store(store), m_table(table), m_rows(std::move(rows)), m_prompts(prompts)
{
    auto* nav = new QHBoxLayout;
    nav->setSpacing(2);
    QToolButton* first = button(this, QStyle::SP_MediaSkipBackward, {}, QStringLiteral("Primero"));
    QToolButton* previous = button(this, QStyle::SP_MediaSeekBackward, {}, QStringLiteral("Anterior"));
    QToolButton* next = button(this, QStyle::SP_MediaSeekForward, {}, QStringLiteral("Siguiente"));
    QToolButton* last = button(this, QStyle::SP_MediaSkipForward, {}, QStringLiteral("Último"));
    QToolButton* fresh = button(this, {}, QStringLiteral("+"), QStringLiteral("Agregar"));
    QToolButton* removeItem = button(this, {}, QStringLiteral("−"), QStringLiteral("Borrar"));
    QToolButton* refresh = button(this, QStyle::SP_BrowserReload, {}, QStringLiteral("Refrescar"));
    fresh->setObjectName(QStringLiteral("Agregar"));
    removeItem->setObjectName(QStringLiteral("Borrar"));
    for (QToolButton* b : {first, previous, next, last, fresh, removeItem, refresh})
        nav->addWidget(b);
    m_position = new QLabel(this);
    nav->addSpacing(8);
    nav->addWidget(m_position);
    nav->addStretch(1);
    connect(first, &QToolButton::clicked, this, [this] { selection(0); });
    // The ends need no test here: on the first card this asks for -1, which selection clamps to 0
    // and then ignores as unchanged.
    connect(previous, &QToolButton::clicked, this, [this] { selection(m_current - 1); });
    connect(next, &QToolButton::clicked, this, [this] { selection(m_current + 1); });
    connect(last, &QToolButton::clicked, this, [this] { selection(count() - 1); });
    connect(fresh, &QToolButton::clicked, this, [this] { add(); });
    connect(removeItem, &QToolButton::clicked, this, [this] { erase(); });
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });

    m_scroll = new QScrollArea(this);
    // Lets the content follow the width of the view, so the cards can grow between their least and
    // greatest widths.
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(6, 6, 6, 6);
    m_row->setSpacing(10);
    m_row->addStretch(0); // takes what the cards leave once they are at their widest
    m_scroll->setWidget(m_content);

    // An editor getting the focus makes its card's row current.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // now is null when no widget of the application has the focus, and the loop then does not
        // run. Focus on a widget outside the cards, such as a navigator button, leaves the current
        // card alone.
        for (int i = 0; now && i < int(m_cards.size()); ++i)
            if (m_cards[i]->isAncestorOf(now))
                selection(i);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(nav);
    layout->addWidget(m_scroll, 1);
}

void CardGrid::setFilter(std::optional<int> companyId)
{
    // Tells a grid that was never filtered, which shows every row, from one filtered with no
    // company, which shows none. Once set it stays set.
    m_filtered = true;
    m_filter = companyId;
    reload();
}

void CardGrid::setColumns(int n)
{
    // At least one, because createCard divides by it. Cards already made keep their layout until
    // the next reload.
    m_columns = std::max(1, n);
}

void CardGrid::setOptions(const QString& field, const QStringList& options)
{
    // The key must be spelled as the table's column is, since createEditor looks the choices up
    // under that name. Existing cards do not change.
    m_options.insert(field, options);
}

// Takes the row's own title, then the column's label, then the bare field name. The field is
// matched without regard to case, and one that is not on the cards gives an empty string.
QString CardGrid::title(const QString& field) const
{
    for (const CardRow& f : m_rows)
        if (f.field.compare(field, Qt::CaseInsensitive) == 0) {
            if (!f.title.isEmpty())
                return f.title;
            const ColumnDef* c = definition(m_table).field(f.field);
            return c && !c->label.isEmpty() ? c->label : f.field;
        }
    return {};
}

int CardGrid::fullHeight() const
{
    int heightPx = 0;
    for (QWidget* t : m_cards)
        heightPx = std::max(heightPx, t->sizeHint().height());
    // With no cards there is nothing to measure, so a fixed height stands in.
    if (!heightPx)
        heightPx = 120;
    const int nav = m_position->sizeHint().height() + 12;
    // Room for the horizontal scroll bar is counted even when it is hidden, so its appearance does
    // not cover the foot of a card.
    return heightPx + nav + 2 * m_row->contentsMargins().top() + 2 * m_scroll->frameWidth() +
           m_scroll->horizontalScrollBar()->sizeHint().height();
}

std::optional<int> CardGrid::currentId() const
{
    if (m_current < 0 || m_current >= count())
        return std::nullopt;
    return m_ids[m_current];
}

void CardGrid::reload()
{
    // Read before the lists are cleared, since currentId looks the id up in them.
    const std::optional<int> before = currentId();
    for (QWidget* t : m_cards)
        delete t;
    m_cards.clear();
    m_ids.clear();
    // Stays empty when a filter is set without a company.
    QList<Row> rows;
    if (!m_filtered)
        rows = m_store.rows(m_table);
    else if (m_filter)
        rows = m_store.rows(m_table, QStringLiteral("IDEMPRESASIdIv = ?"), {*m_filter});
    for (const Row& f : rows) {
        const int id = f.value(QStringLiteral("ID")).toInt();
        m_ids.push_back(id);
        QWidget* t = createCard(id, f);
        m_cards.push_back(t);
        // Goes in before the closing stretch, which stays the last item: with two cards present
        // the layout counts 3 and the new card enters at 2.
        m_row->insertWidget(m_row->count() - 1, t, 1, Qt::AlignTop);
    }
    // The same row stays current if it is still there, wherever it has moved; otherwise the first
    // one is taken. With ids 4, 7, 9 and 7 current, losing 4 moves the mark from index 1 to 0.
    int fresh = 0;
    for (int i = 0; i < count(); ++i)
        if (before && m_ids[i] == *before)
            fresh = i;
    m_current = count() ? fresh : -1;
    currentMark();
    // Sent even when the id is the same as before, and with no id for an empty grid, so listeners
    // that depend on this grid refresh along with it.
    emit currentChanged(currentId());
}

void CardGrid::selection(int index)
{
    // Leaves before the clamp, whose upper bound would be -1 and so below the lower one.
    if (count() == 0)
        return;
    index = std::clamp(index, 0, count() - 1);
    // No signal for the card that is already current, which spares listeners a reload whenever the
    // focus moves within one card.
    if (index == m_current)
        return;
    m_current = index;
    currentMark();
    emit currentChanged(currentId());
}

void CardGrid::currentMark()
{
    for (int i = 0; i < int(m_cards.size()); ++i) {
        // The cast holds because createCard makes every card as a QFrame.
        auto* f = static_cast<QFrame*>(m_cards[i]);
        f->setProperty("actual", i == m_current);
        // The selector names the card's frame, so the border does not spread to the widgets inside
        // it.
        f->setStyleSheet(i == m_current ? QStringLiteral("QFrame#Tarjeta { border: 2px solid palette(highlight); border-radius: 4px; }")
                                       : QStringLiteral("QFrame#Tarjeta { border: 1px solid palette(mid); border-radius: 4px; }"));
    }
    m_position->setText(count() ? QStringLiteral("%1 de %2").arg(m_current + 1).arg(count()) : QStringLiteral("Sin registros"));
    if (m_current >= 0)
        m_scroll->ensureWidgetVisible(m_cards[m_current], 10, 0);
}

QWidget* CardGrid::createCard(int id, const Row& row)
{
    auto* card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("Tarjeta"));
    // Cards share the width the window has (long paths stay readable), up to twice their least.
    card->setMinimumWidth(CardWidth * m_columns);
    card->setMaximumWidth(2 * CardWidth * m_columns);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->setProperty("id", id);
    auto* columns = new QHBoxLayout(card);
    columns->setContentsMargins(10, 10, 10, 10);
    columns->setSpacing(16);
    // Rounded up so that no field is left over: 18 fields in 2 columns give 9 and 9, while 11 give
    // 6 and 5.
    const int byColumn = int((m_rows.size() + m_columns - 1) / m_columns);
    QFormLayout* form = nullptr;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        // True for the first field too, so form is set before any row is added to it.
        if (i % byColumn == 0) {
            form = new QFormLayout;
            form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            form->setVerticalSpacing(4);
            columns->addLayout(form, 1);
        }
        const CardRow& f = m_rows[i];
        QWidget* e = createEditor(card, id, f, row);
        auto* label = new QLabel(title(f.field), card);
        label->setBuddy(e);
        form->addRow(label, e);
    }
    return card;
}

QWidget* CardGrid::createEditor(QWidget* card, int id, const CardRow& f, const Row& row)
{
    // Null when the table does not know the field, and then the name is used as given. Otherwise
    // the table's own spelling is used for the value, the choices, the saves and the object name,
    // so they all agree.
    const ColumnDef* def = definition(m_table).field(f.field);
    const QString field = def ? def->name : f.field;
    const QVariant v = row.value(field);
    QWidget* w = nullptr;
    switch (f.editor) {
    case FieldEditor::Boolean:
        w = createCheckBox(card, id, field, v.toBool());
        break;
    case FieldEditor::Memo:
        w = createMemo(card, id, field, v.toString());
        break;
    case FieldEditor::EditableList:
    case FieldEditor::List:
        w = createList(card, id, field, def, f.editor == FieldEditor::EditableList, v.toString());
        break;
    case FieldEditor::Folder:
    case FieldEditor::File: {
        QLineEdit* e = createLine(card, id, field, def, f.editor, v.toString());
        w = createPath(card, id, field, e, f.editor == FieldEditor::Folder);
        // The line is named here; the box around it gets the same name below.
        e->setObjectName(field);
        break;
    }
    default:
        w = createLine(card, id, field, def, f.editor, v.toString());
        break;
    }
    if (!w->objectName().size())
        w->setObjectName(field);
    w->setProperty("campo", field);
    return w;
}

// An id that is no longer in the grid changes nothing.
void CardGrid::active(int id)
{
    for (int i = 0; i < count(); ++i)
        if (m_ids[i] == id)
            selection(i);
}

QWidget* CardGrid::createCheckBox(QWidget* card, int id, const QString& field, bool value)
{
    auto* c = new QCheckBox(card);
    // Set before the connection is made, so that filling the card does not count as an edit and
    // write to the store.
    c->setChecked(value);
    connect(c, &QCheckBox::toggled, this, [this, id, field](bool on) {
        active(id);
        save(id, field, on);
    });
    return c;
}

QWidget* CardGrid::createMemo(QWidget* card, int id, const QString& field, const QString& value)
{
    auto* m = new MemoEdit(card);
    m->setPlainText(value);
    m->document()->setModified(false);
    m->setFixedHeight(50);
    // Tab moves on to the next field, which also posts the text, instead of putting a tab
    // character in it.
    m->setTabChangesFocus(true);
    m->onExit = [this, id, field, m] { save(id, field, m->toPlainText()); };
    return m;
}

QWidget* CardGrid::createList(QWidget* card, int id, const QString& field, const ColumnDef* def, bool editable,
                             const QString& value)
{
    auto* c = new QComboBox(card);
    c->setEditable(editable);
    QStringList options = m_options.value(field);
    // A closed list gets a blank choice first, so that the field can be emptied and an empty value
    // has an entry to select.
    if (!editable)
        options.prepend(QString());
    // A stored value that is no longer among the choices, such as a printer since removed, is
    // added so that the card still shows it.
    if (!value.isEmpty() && !options.contains(value))
        options << value;
    if (editable && def && def->type == FieldType::Alpha && def->width > 0)
        c->lineEdit()->setMaxLength(def->width);
    c->addItems(options);
    c->setCurrentText(value);
    if (!editable)
        c->setCurrentIndex(int(options.indexOf(value)));
    c->setCurrentText(value);
    auto post = [this, id, field, c] {
        active(id);
        save(id, field, c->currentText());
    };
    // activated comes only from a choice by the user, so setting the value above posts nothing.
    connect(c, &QComboBox::activated, this, post);
    if (editable)
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [c, post] {
            // Only typed text counts here; a choice from the list has already been posted by
            // activated.
            if (c->lineEdit()->isModified()) {
                c->lineEdit()->setModified(false);
                post();
            }
        });
    return c;
}

QLineEdit* CardGrid::createLine(QWidget* card, int id, const QString& field, const ColumnDef* def, FieldEditor editor,
                               const QString& value)
{
    auto* e = new QLineEdit(card);
    if (editor == FieldEditor::Key) {
        // A stored secret is never shown: the box stays empty and only what is typed is stored.
        e->setEchoMode(QLineEdit::Password);
        if (!value.isEmpty())
            e->setPlaceholderText(QStringLiteral("(guardada)"));
    } else {
        e->setText(value);
        e->setCursorPosition(0);
    }
    if (editor == FieldEditor::Number) {
        auto* val = new QDoubleValidator(e);
        // The C locale makes the point the decimal sign whatever the system's language is.
        val->setLocale(QLocale::c());
        e->setValidator(val);
        e->setAlignment(Qt::AlignRight);
    }
    if (def && def->type == FieldType::Alpha && def->width > 0 && !def->secret)
        e->setMaxLength(def->width); // no more than the table keeps
    connect(e, &QLineEdit::editingFinished, this, [this, id, field, e] {
        if (!e->isModified())
            return;
        // Cleared before saving: an error box takes the focus away, which can end the editing a
        // second time, and the same text would then be posted again.
        e->setModified(false);
        active(id);
        save(id, field, e->text());
    });
    return e;
}

// The path box with a button that opens the folder or file chooser.
QWidget* CardGrid::createPath(QWidget* card, int id, const QString& field, QLineEdit* e, bool folder)
{
    auto* box = new QWidget(card);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto* choose = new QToolButton(box);
    choose->setText(QStringLiteral("…"));
    h->addWidget(e, 1);
    h->addWidget(choose);
    connect(choose, &QToolButton::clicked, this, [this, id, field, e, folder] {
        active(id);
        QString chosen;
        if (folder) {
            chosen = m_prompts.chooseDirectory(title(field), e->text()).value_or(QString());
        } else {
            const QStringList f =
                m_prompts.openFiles(title(field), QStringLiteral("Formatos (*.rtm);;Todos los archivos (*)"), false, e->text());
            // A cancelled dialog gives an empty list, for which value(0) is an empty string; like
            // a cancelled folder choice it leaves the field as it was.
            chosen = f.value(0);
        }
        if (chosen.isEmpty())
            return;
        // setText marks the line as unmodified, so leaving it would not post the path; the save
        // below has to do it.
        e->setText(chosen);
        save(id, field, chosen);
    });
    return box;
}

// Looks the widget up by the name createEditor gave it, in the table's spelling. An index outside
// the cards gives null.
QWidget* CardGrid::editor(int index, const QString& field) const
{
    if (index < 0 || index >= int(m_cards.size()))
        return nullptr;
    const ColumnDef* def = definition(m_table).field(field);
    return m_cards[index]->findChild<QWidget*>(def ? def->name : field);
}

void CardGrid::save(int id, const QString& field, const QVariant& value)
{
    try {
        // Sends a row with just the edited field. The cards are not rebuilt afterwards, so the
        // focus and the other editors stay as they are.
        m_store.modify(m_table, id, Row{{field, value}});
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
    }
}

void CardGrid::add()
{
    try {
        if (m_table == Table::Companies) {
            m_store.add(m_table, m_store.newCompany());
        } else {
            if (!m_filter)
                return; // a document type needs its company
            m_store.add(m_table, LocalStore::newType(*m_filter));
        }
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
        return;
    }
    reload();
    // reload keeps the earlier row current, so moving to the last card takes a step of its own.
    selection(count() - 1);
}

void CardGrid::erase()
{
    const std::optional<int> id = currentId();
    if (!id)
        return;
    try {
        m_store.erase(m_table, *id); // no confirmation
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
        return;
    }
    // Kept because reload falls back to the first card once the current row is gone. Of three
    // cards, erasing index 1 selects the former third, now at 1; erasing index 2 selects 1. When
    // none are left, selection does nothing.
    const int era = m_current;
    reload();
    selection(std::min(era, count() - 1));
}

} // namespace brevant
