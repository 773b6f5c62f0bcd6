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

constexpr int AnchoTarjeta = 470;

// A multi-line editor that posts when it loses the focus.
class MemoEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> alSalir;

protected:
    void focusOutEvent(QFocusEvent* e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        if (document()->isModified() && alSalir) {
            document()->setModified(false);
            alSalir();
        }
    }
};

QToolButton* boton(QWidget* parent, QStyle::StandardPixmap icono, const QString& texto, const QString& ayuda)
{
    auto* b = new QToolButton(parent);
    if (texto.isEmpty())
        b->setIcon(parent->style()->standardIcon(icono));
    else
        b->setText(texto);
    b->setToolTip(ayuda);
    b->setAutoRaise(true);
    b->setMinimumSize(26, 24);
    return b;
}

} // namespace

CardGrid::CardGrid(LocalStore& store, Tabla tabla, std::vector<FilaTarjeta> filas, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_store(store), m_tabla(tabla), m_filas(std::move(filas)), m_prompts(prompts)
{
    auto* nav = new QHBoxLayout;
    nav->setSpacing(2);
    QToolButton* primero = boton(this, QStyle::SP_MediaSkipBackward, {}, QStringLiteral("Primero"));
    QToolButton* anterior = boton(this, QStyle::SP_MediaSeekBackward, {}, QStringLiteral("Anterior"));
    QToolButton* siguiente = boton(this, QStyle::SP_MediaSeekForward, {}, QStringLiteral("Siguiente"));
    QToolButton* ultimo = boton(this, QStyle::SP_MediaSkipForward, {}, QStringLiteral("Último"));
    QToolButton* nuevo = boton(this, {}, QStringLiteral("+"), QStringLiteral("Agregar"));
    QToolButton* quita = boton(this, {}, QStringLiteral("−"), QStringLiteral("Borrar"));
    QToolButton* refresca = boton(this, QStyle::SP_BrowserReload, {}, QStringLiteral("Refrescar"));
    nuevo->setObjectName(QStringLiteral("Agregar"));
    quita->setObjectName(QStringLiteral("Borrar"));
    for (QToolButton* b : {primero, anterior, siguiente, ultimo, nuevo, quita, refresca})
        nav->addWidget(b);
    m_posicion = new QLabel(this);
    nav->addSpacing(8);
    nav->addWidget(m_posicion);
    nav->addStretch(1);
    connect(primero, &QToolButton::clicked, this, [this] { seleccion(0); });
    connect(anterior, &QToolButton::clicked, this, [this] { seleccion(m_actual - 1); });
    connect(siguiente, &QToolButton::clicked, this, [this] { seleccion(m_actual + 1); });
    connect(ultimo, &QToolButton::clicked, this, [this] { seleccion(cuenta() - 1); });
    connect(nuevo, &QToolButton::clicked, this, [this] { agrega(); });
    connect(quita, &QToolButton::clicked, this, [this] { borra(); });
    connect(refresca, &QToolButton::clicked, this, [this] { recarga(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_contenido = new QWidget;
    m_fila = new QHBoxLayout(m_contenido);
    m_fila->setContentsMargins(6, 6, 6, 6);
    m_fila->setSpacing(10);
    m_fila->addStretch(0); // takes what the cards leave once they are at their widest
    m_scroll->setWidget(m_contenido);

    // An editor getting the focus makes its card's row current.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (int i = 0; now && i < int(m_tarjetas.size()); ++i)
            if (m_tarjetas[i]->isAncestorOf(now))
                seleccion(i);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(nav);
    layout->addWidget(m_scroll, 1);
}

void CardGrid::setFiltro(std::optional<int> idEmpresa)
{
    m_filtrada = true;
    m_filtro = idEmpresa;
    recarga();
}

void CardGrid::setColumnas(int n)
{
    m_columnas = std::max(1, n);
}

void CardGrid::setOpciones(const QString& campo, const QStringList& opciones)
{
    m_opciones.insert(campo, opciones);
}

QString CardGrid::titulo(const QString& campo) const
{
    for (const FilaTarjeta& f : m_filas)
        if (f.campo.compare(campo, Qt::CaseInsensitive) == 0) {
            if (!f.titulo.isEmpty())
                return f.titulo;
            const CampoDef* c = definicion(m_tabla).campo(f.campo);
            return c && !c->etiqueta.isEmpty() ? c->etiqueta : f.campo;
        }
    return {};
}

int CardGrid::altoCompleto() const
{
    int alto = 0;
    for (QWidget* t : m_tarjetas)
        alto = std::max(alto, t->sizeHint().height());
    if (!alto)
        alto = 120;
    const int nav = m_posicion->sizeHint().height() + 12;
    return alto + nav + 2 * m_fila->contentsMargins().top() + 2 * m_scroll->frameWidth() +
           m_scroll->horizontalScrollBar()->sizeHint().height();
}

std::optional<int> CardGrid::idActual() const
{
    if (m_actual < 0 || m_actual >= cuenta())
        return std::nullopt;
    return m_ids[m_actual];
}

void CardGrid::recarga()
{
    const std::optional<int> antes = idActual();
    for (QWidget* t : m_tarjetas)
        delete t;
    m_tarjetas.clear();
    m_ids.clear();
    QList<Fila> filas;
    if (!m_filtrada)
        filas = m_store.filas(m_tabla);
    else if (m_filtro)
        filas = m_store.filas(m_tabla, QStringLiteral("IDEMPRESASIdIv = ?"), {*m_filtro});
    for (const Fila& f : filas) {
        const int id = f.value(QStringLiteral("ID")).toInt();
        m_ids.push_back(id);
        QWidget* t = creaTarjeta(id, f);
        m_tarjetas.push_back(t);
        m_fila->insertWidget(m_fila->count() - 1, t, 1, Qt::AlignTop);
    }
    int nuevo = 0;
    for (int i = 0; i < cuenta(); ++i)
        if (antes && m_ids[i] == *antes)
            nuevo = i;
    m_actual = cuenta() ? nuevo : -1;
    marcaActual();
    emit actualCambia(idActual());
}

void CardGrid::seleccion(int index)
{
    if (cuenta() == 0)
        return;
    index = std::clamp(index, 0, cuenta() - 1);
    if (index == m_actual)
        return;
    m_actual = index;
    marcaActual();
    emit actualCambia(idActual());
}

void CardGrid::marcaActual()
{
    for (int i = 0; i < int(m_tarjetas.size()); ++i) {
        auto* f = static_cast<QFrame*>(m_tarjetas[i]);
        f->setProperty("actual", i == m_actual);
        f->setStyleSheet(i == m_actual ? QStringLiteral("QFrame#Tarjeta { border: 2px solid palette(highlight); border-radius: 4px; }")
                                       : QStringLiteral("QFrame#Tarjeta { border: 1px solid palette(mid); border-radius: 4px; }"));
    }
    m_posicion->setText(cuenta() ? QStringLiteral("%1 de %2").arg(m_actual + 1).arg(cuenta()) : QStringLiteral("Sin registros"));
    if (m_actual >= 0)
        m_scroll->ensureWidgetVisible(m_tarjetas[m_actual], 10, 0);
}

QWidget* CardGrid::creaTarjeta(int id, const Fila& fila)
{
    auto* tarjeta = new QFrame(m_contenido);
    tarjeta->setObjectName(QStringLiteral("Tarjeta"));
    // Cards share the width the window has (long paths stay readable), up to twice their least.
    tarjeta->setMinimumWidth(AnchoTarjeta * m_columnas);
    tarjeta->setMaximumWidth(2 * AnchoTarjeta * m_columnas);
    tarjeta->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tarjeta->setProperty("id", id);
    auto* columnas = new QHBoxLayout(tarjeta);
    columnas->setContentsMargins(10, 10, 10, 10);
    columnas->setSpacing(16);
    const int porColumna = int((m_filas.size() + m_columnas - 1) / m_columnas);
    QFormLayout* form = nullptr;
    for (int i = 0; i < int(m_filas.size()); ++i) {
        if (i % porColumna == 0) {
            form = new QFormLayout;
            form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            form->setVerticalSpacing(4);
            columnas->addLayout(form, 1);
        }
        const FilaTarjeta& f = m_filas[i];
        QWidget* e = creaEditor(tarjeta, id, f, fila);
        auto* etiqueta = new QLabel(titulo(f.campo), tarjeta);
        etiqueta->setBuddy(e);
        form->addRow(etiqueta, e);
    }
    return tarjeta;
}

QWidget* CardGrid::creaEditor(QWidget* tarjeta, int id, const FilaTarjeta& f, const Fila& fila)
{
    const CampoDef* def = definicion(m_tabla).campo(f.campo);
    const QString campo = def ? def->nombre : f.campo;
    const QVariant v = fila.value(campo);
    QWidget* w = nullptr;
    switch (f.editor) {
    case EditorCampo::Logico:
        w = creaCasilla(tarjeta, id, campo, v.toBool());
        break;
    case EditorCampo::Memo:
        w = creaMemo(tarjeta, id, campo, v.toString());
        break;
    case EditorCampo::ListaEditable:
    case EditorCampo::Lista:
        w = creaLista(tarjeta, id, campo, def, f.editor == EditorCampo::ListaEditable, v.toString());
        break;
    case EditorCampo::Carpeta:
    case EditorCampo::Archivo: {
        QLineEdit* e = creaLinea(tarjeta, id, campo, def, f.editor, v.toString());
        w = creaRuta(tarjeta, id, campo, e, f.editor == EditorCampo::Carpeta);
        e->setObjectName(campo);
        break;
    }
    default:
        w = creaLinea(tarjeta, id, campo, def, f.editor, v.toString());
        break;
    }
    if (!w->objectName().size())
        w->setObjectName(campo);
    w->setProperty("campo", campo);
    return w;
}

void CardGrid::activa(int id)
{
    for (int i = 0; i < cuenta(); ++i)
        if (m_ids[i] == id)
            seleccion(i);
}

QWidget* CardGrid::creaCasilla(QWidget* tarjeta, int id, const QString& campo, bool valor)
{
    auto* c = new QCheckBox(tarjeta);
    c->setChecked(valor);
    connect(c, &QCheckBox::toggled, this, [this, id, campo](bool on) {
        activa(id);
        guarda(id, campo, on);
    });
    return c;
}

QWidget* CardGrid::creaMemo(QWidget* tarjeta, int id, const QString& campo, const QString& valor)
{
    auto* m = new MemoEdit(tarjeta);
    m->setPlainText(valor);
    m->document()->setModified(false);
    m->setFixedHeight(50);
    m->setTabChangesFocus(true);
    m->alSalir = [this, id, campo, m] { guarda(id, campo, m->toPlainText()); };
    return m;
}

QWidget* CardGrid::creaLista(QWidget* tarjeta, int id, const QString& campo, const CampoDef* def, bool editable,
                             const QString& valor)
{
    auto* c = new QComboBox(tarjeta);
    c->setEditable(editable);
    QStringList opciones = m_opciones.value(campo);
    if (!editable)
        opciones.prepend(QString());
    if (!valor.isEmpty() && !opciones.contains(valor))
        opciones << valor;
    if (editable && def && def->tipo == TipoCampo::Alfa && def->ancho > 0)
        c->lineEdit()->setMaxLength(def->ancho);
    c->addItems(opciones);
    c->setCurrentText(valor);
    if (!editable)
        c->setCurrentIndex(int(opciones.indexOf(valor)));
    c->setCurrentText(valor);
    auto post = [this, id, campo, c] {
        activa(id);
        guarda(id, campo, c->currentText());
    };
    connect(c, &QComboBox::activated, this, post);
    if (editable)
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [c, post] {
            if (c->lineEdit()->isModified()) {
                c->lineEdit()->setModified(false);
                post();
            }
        });
    return c;
}

QLineEdit* CardGrid::creaLinea(QWidget* tarjeta, int id, const QString& campo, const CampoDef* def, EditorCampo editor,
                               const QString& valor)
{
    auto* e = new QLineEdit(tarjeta);
    if (editor == EditorCampo::Clave) {
        // A stored secret is never shown: the box stays empty and only what is typed is stored.
        e->setEchoMode(QLineEdit::Password);
        if (!valor.isEmpty())
            e->setPlaceholderText(QStringLiteral("(guardada)"));
    } else {
        e->setText(valor);
        e->setCursorPosition(0);
    }
    if (editor == EditorCampo::Numero) {
        auto* val = new QDoubleValidator(e);
        val->setLocale(QLocale::c());
        e->setValidator(val);
        e->setAlignment(Qt::AlignRight);
    }
    if (def && def->tipo == TipoCampo::Alfa && def->ancho > 0 && !def->secreto)
        e->setMaxLength(def->ancho); // no more than the table keeps
    connect(e, &QLineEdit::editingFinished, this, [this, id, campo, e] {
        if (!e->isModified())
            return;
        e->setModified(false);
        activa(id);
        guarda(id, campo, e->text());
    });
    return e;
}

// The path box with a button that opens the folder or file chooser.
QWidget* CardGrid::creaRuta(QWidget* tarjeta, int id, const QString& campo, QLineEdit* e, bool carpeta)
{
    auto* caja = new QWidget(tarjeta);
    auto* h = new QHBoxLayout(caja);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto* elige = new QToolButton(caja);
    elige->setText(QStringLiteral("…"));
    h->addWidget(e, 1);
    h->addWidget(elige);
    connect(elige, &QToolButton::clicked, this, [this, id, campo, e, carpeta] {
        activa(id);
        QString elegido;
        if (carpeta) {
            elegido = m_prompts.chooseDirectory(titulo(campo), e->text()).value_or(QString());
        } else {
            const QStringList f =
                m_prompts.openFiles(titulo(campo), QStringLiteral("Formatos (*.rtm);;Todos los archivos (*)"), false, e->text());
            elegido = f.value(0);
        }
        if (elegido.isEmpty())
            return;
        e->setText(elegido);
        guarda(id, campo, elegido);
    });
    return caja;
}

QWidget* CardGrid::editor(int index, const QString& campo) const
{
    if (index < 0 || index >= int(m_tarjetas.size()))
        return nullptr;
    const CampoDef* def = definicion(m_tabla).campo(campo);
    return m_tarjetas[index]->findChild<QWidget*>(def ? def->nombre : campo);
}

void CardGrid::guarda(int id, const QString& campo, const QVariant& valor)
{
    try {
        m_store.modifica(m_tabla, id, Fila{{campo, valor}});
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
    }
}

void CardGrid::agrega()
{
    try {
        if (m_tabla == Tabla::Empresas) {
            m_store.agrega(m_tabla, m_store.nuevaEmpresa());
        } else {
            if (!m_filtro)
                return; // a document type needs its company
            m_store.agrega(m_tabla, LocalStore::nuevoTipo(*m_filtro));
        }
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
        return;
    }
    recarga();
    seleccion(cuenta() - 1);
}

void CardGrid::borra()
{
    const std::optional<int> id = idActual();
    if (!id)
        return;
    try {
        m_store.borra(m_tabla, *id); // no confirmation
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
        return;
    }
    const int era = m_actual;
    recarga();
    seleccion(std::min(era, cuenta() - 1));
}

} // namespace brevant
