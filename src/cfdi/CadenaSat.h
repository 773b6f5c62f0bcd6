#pragma once
// The tax authority's original strings of a comprobante and of its stamp, built from the XML
// itself by the rules published for each version (attribute order of every node, blanks
// collapsed, "|" before every item, "||" at both ends). These are the strings the seals sign.
#include <QByteArray>
#include <QString>

#include <vector>

typedef struct _xmlDoc xmlDoc;

namespace brevant::cfdi {

// What the root element says the file is.
struct VersionCfdi {
    QString version;   // "2.0", "2.2", "3.0", "3.2", "3.3", "4.0"
    bool cfdi = false; // stamped kind (3.x, 4.0) rather than CFD 2.x
};
// Throws XmlError naming what the file is when it is not a CFD/CFDI comprobante of a known version.
VersionCfdi IdentificaComprobante(const xmlDoc* doc);

struct CadenaSat {
    QByteArray texto; // UTF-8, as it is signed; empty when it cannot be built
    QString sinRegla; // the nodes without a rule that kept it from being built ("" when built)
};

// The comprobante's string. Complements without a published rule here leave it unbuilt and say
// which; the stamp complement is never part of it. Throws XmlError as IdentificaComprobante.
CadenaSat CadenaOriginalSAT(const xmlDoc* doc);
// The comprobante's string of a file read in parts (readXmlFileInParts): the concepts of each part
// first, then the document that is left, whose own concepts follow those.
class CadenaSatPorPartes {
public:
    void conceptos(const xmlDoc* partial);
    CadenaSat termina(const xmlDoc* whole);

private:
    QByteArray m_conceptos;
    QString m_sinRegla;
};

// A complement element of the comprobante (or of its concepts, counted once per kind).
struct ComplementoHallado {
    QString nombre;  // local name, "CartaPorte"
    QString espacio; // namespace
    QString version; // its Version/version attribute, if any
    bool deConcepto = false;
    bool conRegla = false; // the version's rules know it
    int veces = 1;
};
// Throws XmlError as IdentificaComprobante.
std::vector<ComplementoHallado> ComplementosHallados(const xmlDoc* doc);

// The stamp's string (TFD 1.0 or 1.1); empty when the file carries no stamp.
CadenaSat CadenaOriginalTFD(const xmlDoc* doc);

} // namespace brevant::cfdi
