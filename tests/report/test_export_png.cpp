// Raster pages: a laid-out line never inks past its box, whatever the device's glyph rounding.
#include "report/PngExporter.h"

#include <gtest/gtest.h>

using namespace brevant::report;

TEST(PngExport, TextStaysInsideItsBox)
{
    Page page;
    page.sizeMm = QSizeF(120, 20);
    PageItem line;
    line.kind = ItemKind::Text;
    // A seal-like unbroken line in a box that is narrower than the text wants on a 150 dpi raster.
    line.text = QStringLiteral("w9FjRAcsq7/oQ2th2m+82JFfUrrILihUWzxmsl1sYQmml+vl2K07YQ/QdUHwYoxmVoOEiek");
    line.rectMm = QRectF(5, 5, 90, 5);
    line.font.sizePt = 9;
    page.items.push_back(line);

    const QImage img = PngExporter::renderPage(page, 150);
    const double dotsPerMm = 150 / 25.4;
    const int right = int(std::ceil((line.rectMm.right()) * dotsPerMm)) + 1;
    int inkLeft = img.width(), inkRight = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    ASSERT_GE(inkRight, 0) << "nothing drawn";
    EXPECT_LE(inkRight, right);
    EXPECT_GE(inkLeft, int(line.rectMm.left() * dotsPerMm) - 1);
    // The text was squeezed, not cut: it still reaches most of the box.
    EXPECT_GT(inkRight, int(line.rectMm.right() * dotsPerMm) - 15);
}
