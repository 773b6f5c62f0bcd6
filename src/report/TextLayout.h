#pragma once
// Text measurement and line breaking in millimetres, from the font's unhinted advances, so that
// the lines the filler breaks are the lines a PDF draws (PDF text is not hinted).
#include "report/PageModel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace brevant::report {

class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    double widthMm(const FontSpec& font, QStringView text);
    double lineHeightMm(const FontSpec& font);
    // Breaks text into lines no wider than widthMm: at blanks where it can, inside a word where a
    // word alone is wider than the line (seals, original strings). Line breaks in the text are kept.
    // lastOfParagraph, when given, receives for each line whether a paragraph ends with it.
    QStringList wrap(const FontSpec& font, const QString& text, double widthMm, std::vector<bool>* lastOfParagraph = nullptr);
    // Lines filled to the width, broken at any character and keeping every one (an original string
    // or a seal); line breaks of the text are kept.
    QStringList fill(const FontSpec& font, const QString& text, double widthMm);

private:
    struct Face;
    Face& face(const FontSpec& font);
    QHash<QString, std::shared_ptr<Face>> m_faces;
};

} // namespace brevant::report
