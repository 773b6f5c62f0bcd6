#pragma once
// A two-page model with one line of text on each page, for the printing tests.
#include "report/PageModel.h"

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

} // namespace brevant::test
