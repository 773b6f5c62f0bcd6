#pragma once
// Page models for the tests: a small one to print, and the text of a filled one.
#include "report/PageModel.h"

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

} // namespace brevant::test
