#pragma once
// The transformation file: an XSLT 1.0 stylesheet that turns a CFDI into the data packet.
// Compiled once per flow and applied to every file of it.
#include "cfdi/XmlSafe.h"

#include <QString>

typedef struct _xsltStylesheet xsltStylesheet;
typedef struct _xsltSecurityPrefs xsltSecurityPrefs;

namespace brevant::cfdi {

class Transformation {
public:
    Transformation();
    ~Transformation();
    Transformation(const Transformation&) = delete;
    Transformation& operator=(const Transformation&) = delete;

    // Reads and compiles the stylesheet; throws XmlError. The previous one is kept on failure.
    void load(const QString& xtrFile);
    bool loaded() const { return m_style != nullptr; }
    const QString& fileName() const { return m_file; }

    // The stylesheet declares that each Concepto's rows depend on that Concepto alone (and the root's
    // attributes), and nothing else on the concepts: a large CFDI may then be transformed in parts.
    bool independentConcepts() const { return m_independentConcepts; }

    // Runs the stylesheet over a parsed CFDI, with no file writes, directory creation or network.
    // Throws XmlError with the stylesheet's messages.
    XmlDoc apply(const xmlDoc* source) const;

private:
    xsltStylesheet* m_style = nullptr;
    xsltSecurityPrefs* m_prefs = nullptr;
    QString m_file;
    bool m_independentConcepts = false;
};

// Namespace of the declarations a transformation file may make to the program.
inline constexpr const char* NsTransformacion = "urn:brevantinvoice:transformacion";

} // namespace brevant::cfdi
