#pragma once
// Page models for the tests: a small one to print, and the text of a filled one.
#include "report/PageModel.h"
#include "report/PngExporter.h"

#include <QString>

namespace brevant::test {

inline report::PageModel twoTextPages(QSizeF paperMm = QSizeF(215.9, 279.4))
{
    report::PageModel m;
    for (const char* text : {"Primera hoja: Pérez Núñez", "Segunda hoja: A&B"}) {
        report::Page p;
        p.sizeMm = paperMm;
        report::PageItem t;
        t.rectMm = QRectF(20, 20, 150, 10);
        t.text = QString::fromUtf8(text);
        t.font.sizePt = 14;
        p.items.push_back(t);
        m.pages.push_back(p);
    }
    return m;
}

// Every text item of every page, one a line, in page order.
inline QString allText(const report::PageModel& m)
{
    QString s;
    for (const report::Page& p : m.pages)
        for (const report::PageItem& it : p.items)
            if (it.kind == report::ItemKind::Text)
                s += it.text + QLatin1Char('\n');
    return s;
}

// With BREVANT_PAGES_DIR=folder set, the pages of a filled model are kept as PNG files in
// folder/name, to look at them (at 50 dpi, or BREVANT_PAGES_DPI).
inline void keepPages(const report::PageModel& m, const QString& name)
{
    if (const QString dir = qEnvironmentVariable("BREVANT_PAGES_DIR"); !dir.isEmpty()) {
        const int dpi = qEnvironmentVariableIntValue("BREVANT_PAGES_DPI");
        report::PngExporter::write(m, dir + QLatin1Char('/') + name, dpi > 0 ? dpi : 50);
    }
}

} // namespace brevant::test
