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

enum class EditorCampo { Texto, Clave, Numero, Logico, Carpeta, Archivo, Memo, ListaEditable, Lista };

struct FilaTarjeta {
    QString campo;
    QString titulo; // empty: the field's display label
    EditorCampo editor = EditorCampo::Texto;
};

class CardGrid : public QWidget {
    Q_OBJECT
public:
    CardGrid(store::LocalStore& store, store::Tabla tabla, std::vector<FilaTarjeta> filas, Prompts& prompts, QWidget* parent = nullptr);

    // Only the rows of this company (document types); none: every row.
    void setFiltro(std::optional<int> idEmpresa);
    // Choices of the drop-down editors of a field.
    void setOpciones(const QString& campo, const QStringList& opciones);
    // The fields of a card in n columns side by side (before the cards are made).
    void setColumnas(int n);
    void recarga();

    int cuenta() const { return int(m_ids.size()); }
    int actual() const { return m_actual; }
    std::optional<int> idActual() const;
    void seleccion(int index);
    // The editor of a field on the card of row index; null when there is none.
    QWidget* editor(int index, const QString& campo) const;
    // Height that shows a whole card with the navigator above it.
    int altoCompleto() const;
    // The caption shown for a field.
    QString titulo(const QString& campo) const;

signals:
    void actualCambia(std::optional<int> id);

private:
    QWidget* creaTarjeta(int id, const store::Fila& fila);
    QWidget* creaEditor(QWidget* tarjeta, int id, const FilaTarjeta& f, const store::Fila& fila);
    QWidget* creaCasilla(QWidget* tarjeta, int id, const QString& campo, bool valor);
    QWidget* creaMemo(QWidget* tarjeta, int id, const QString& campo, const QString& valor);
    QWidget* creaLista(QWidget* tarjeta, int id, const QString& campo, const store::CampoDef* def, bool editable,
                       const QString& valor);
    QLineEdit* creaLinea(QWidget* tarjeta, int id, const QString& campo, const store::CampoDef* def, EditorCampo editor,
                         const QString& valor);
    QWidget* creaRuta(QWidget* tarjeta, int id, const QString& campo, QLineEdit* e, bool carpeta);
    // Makes the card of row id the current one.
    void activa(int id);
    void guarda(int id, const QString& campo, const QVariant& valor);
    void agrega();
    void borra();
    void marcaActual();

    store::LocalStore& m_store;
    store::Tabla m_tabla;
    std::vector<FilaTarjeta> m_filas;
    int m_columnas = 1;
    Prompts& m_prompts;
    std::optional<int> m_filtro;
    bool m_filtrada = false;
    QHash<QString, QStringList> m_opciones;
    std::vector<int> m_ids;
    std::vector<QWidget*> m_tarjetas;
    int m_actual = -1;
    QScrollArea* m_scroll;
    QWidget* m_contenido;
    QHBoxLayout* m_fila;
    QLabel* m_posicion;
};

} // namespace brevant
