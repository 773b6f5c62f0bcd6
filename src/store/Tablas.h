#pragma once
// The three local tables: fields in stored order, types, widths and labels.
#include <QString>
#include <QVariant>

#include <vector>

namespace brevant::store {

enum class TipoCampo { AutoIncremento, Alfa, Numero, Entero, Logico, Moneda, Fecha, FechaHora, Memo };

struct CampoDef {
    QString nombre;
    TipoCampo tipo;
    int ancho = 0; // alpha only
    QString etiqueta;
    bool secreto = false; // kept encrypted at rest
};

enum class Tabla { Empresas, Tipos, Seguimiento };

struct TablaDef {
    Tabla tabla;
    QString nombre;  // table name, also the schema name of its attached file
    QString archivo; // file name in the data directory
    std::vector<CampoDef> campos;

    // Case-insensitive; null when the table has no such field.
    const CampoDef* campo(const QString& nombre) const;
    // Declared column type written in CREATE TABLE.
    static QString tipoDeclarado(const CampoDef& c);
    QString createSql() const;
};

const TablaDef& definicion(Tabla t);
const TablaDef& tablaEmpresas();
const TablaDef& tablaTipos();
const TablaDef& tablaSeguimiento();
// Opening order of the tables (tracking, companies, document types).
const std::vector<Tabla>& ordenApertura();

// The columns the upgrade widens by copying them out through a temporary column and back. A temporary
// column still present means an upgrade was cut off and its column may be missing values.
struct Ampliacion {
    Tabla tabla;
    QString columna;
    QString temporal;
};
const std::vector<Ampliacion>& ampliaciones();

// A declared SQLite column type read back as the store's own type and width; false when unknown.
bool tipoDeDeclarado(const QString& declarado, bool clavePrimaria, TipoCampo& tipo, int& ancho);
QString nombreTipo(TipoCampo t, int ancho);

// Value as stored in SQLite (text cut to width, logicals 0/1, dates ISO text) and back.
QVariant aAlmacen(const CampoDef& c, const QVariant& v);
QVariant deAlmacen(const CampoDef& c, const QVariant& v);

} // namespace brevant::store
