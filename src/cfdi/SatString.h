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
struct CfdiVersion {
    QString version;   // "2.0", "2.2", "3.0", "3.2", "3.3", "4.0"
    bool cfdi = false; // stamped kind (3.x, 4.0) rather than CFD 2.x
};
// Throws XmlError naming what the file is when it is not a CFD/CFDI comprobante of a known version.
CfdiVersion identifyVoucher(const xmlDoc* doc);

struct SatString {
    QByteArray text;     // UTF-8, as it is signed; empty when it cannot be built
    QString withoutRule; // the nodes without a rule that kept it from being built ("" when built)
};

// The comprobante's string. Complements without a published rule here leave it unbuilt and say
// which; the stamp complement is never part of it. Throws XmlError as identifyVoucher.
SatString CadenaOriginalSAT(const xmlDoc* doc);
// The comprobante's string of a file read in parts (readXmlFileInParts): the concepts of each part
// first, then the document that is left, whose own concepts follow those.
class SatStringInParts {
public:
    void concepts(const xmlDoc* partial);
    SatString finish(const xmlDoc* whole);

private:
    QByteArray m_concepts;
    QString m_withoutRule;
};

// A complement element of the comprobante (or of its concepts, counted once per kind).
struct FoundComplement {
    QString name;    // local name, "CartaPorte"
    QString space;   // namespace
    QString version; // its Version/version attribute, if any
    bool fromConcept = false;
    bool withRule = false; // the version's rules know it
    int times = 1;
};
// Throws XmlError as identifyVoucher.
std::vector<FoundComplement> complementsFound(const xmlDoc* doc);

// The stamp's string (TFD 1.0 or 1.1); empty when the file carries no stamp.
SatString CadenaOriginalTFD(const xmlDoc* doc);

} // namespace brevant::cfdi
