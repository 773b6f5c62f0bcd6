// The blocks' way onto pages: a block waits for the next so that bands kept together move
// together, goes on the page where it fits or is split across pages, and the pages get their
// headers, repeated group headings and footers; page numbers are filled in at the end.
#include "report/Filler_p.h"

#include <algorithm>
#include <limits>

namespace brevant::report {

// Moves a block's items by (dx, dy) into another block, below what it holds.
void Filler::append(Block& to, Block&& from, double dx)
{
    for (BlockItem& bi : from.items) {
        bi.item.rectMm.translate(dx, to.height);
        to.items.push_back(std::move(bi));
    }
    for (Segment& sg : from.segments) {
        sg.top += to.height;
        to.segments.push_back(std::move(sg));
    }
    for (const auto& [top, bottom] : from.kept)
        to.kept.emplace_back(top + to.height, bottom + to.height);
    to.height += from.height;
}

// A laid-out band on its way to the page. The last one waits until the next arrives, so that a
// band that keeps with its neighbour moves to a new page together with it.
void Filler::submit(Block b, double x, const Band& band)
{
    if (m_capture) {
        if (band.keepTogether && &band != m_gathering)
            b.kept.emplace_back(0.0, b.height);
        append(*m_capture, std::move(b), x);
        return;
    }
    b.serial = m_serial++;
    b.segments.push_back({0, m_openGroups});
    if (m_pending && (m_pending->keepWithNext || band.keepWithPrevious)) {
        m_pending->block.serial = b.serial;
        append(m_pending->block, std::move(b), x - m_pending->x);
        m_pending->keepTogether = true;
        m_pending->keepWithNext = band.keepWithNext;
        return;
    }
    flushPending();
    m_pending = Pending{std::move(b), x, band.keepTogether, band.keepWithNext};
}

void Filler::flushPending()
{
    if (!m_pending)
        return;
    Pending p = std::move(*m_pending);
    m_pending.reset();
    place(std::move(p.block), p.x, p.keepTogether);
}

void Filler::emitBlock(Block& b, double x, double y)
{
    placed(b);
    Page& page = m_model.pages.back();
    const double ox = m_t.marginLeft + x;
    for (BlockItem& bi : b.items) {
        bi.item.rectMm.translate(ox, y);
        if (!bi.pattern.isEmpty())
            m_deferred.push_back({int(m_model.pages.size()) - 1, page.items.size(), bi.pattern});
        page.items.push_back(std::move(bi.item));
    }
}

bool Filler::fits(const Block& b) const
{
    return b.height <= m_bottom - m_y + 1e-6;
}

// Puts a block that fits at the current place of the page.
void Filler::put(Block& b, double x)
{
    emitBlock(b, x, m_y);
    m_y += b.height;
    m_fresh = false;
}

namespace {

// The headings a page repeats when the block starts or continues there at y: those of the groups
// open when the band that begins there was laid out, not those opened since (a heading would print
// twice), and none after the last record (no column titles above the totals alone).
const std::vector<const Band*>& groupsAt(const Block& b, double y)
{
    static const std::vector<const Band*> none;
    const std::vector<const Band*>* g = &none;
    for (const Segment& sg : b.segments)
        if (sg.top <= y + 1e-6)
            g = &sg.groups;
    return *g;
}

} // namespace

void Filler::place(Block b, double x, bool keepTogether)
{
    constexpr double eps = 1e-6;
    if (!fits(b) && keepTogether && !m_fresh)
        newPage(groupsAt(b, 0));
    // Split: what fits stays, the rest continues on the next page.
    while (!fits(b)) {
        double restTop = breakAt(b, m_bottom - m_y);
        if (restTop <= eps && !m_fresh) {
            newPage(groupsAt(b, 0));
            continue;
        }
        if (restTop <= eps) {
            // A single item taller than the page: it stays here, cut by the page.
            restTop = m_bottom - m_y;
            for (const BlockItem& bi : b.items)
                if (bi.item.rectMm.normalized().top() <= eps)
                    restTop = std::max(restTop, bi.item.rectMm.normalized().bottom());
        }
        Block rest = splitAt(b, restTop);
        put(b, x);
        // what is left is empty space at the band's end: it fills this page, not a new one
        if (rest.items.empty()) {
            m_y = std::max(m_y, m_bottom);
            return;
        }
        newPage(rest.segments.front().groups);
        b = std::move(rest);
    }
    put(b, x);
}

// Where a block that does not fit in avail breaks: above the first text that does not fit, moved
// up to keep whole a kept part that an empty page holds.
double Filler::breakAt(const Block& b, double avail) const
{
    constexpr double eps = 1e-6;
    double restTop = std::numeric_limits<double>::max();
    for (const BlockItem& bi : b.items) {
        const QRectF r = bi.item.rectMm.normalized();
        // frames and rules are cut where the text breaks; they do not choose the break
        if (r.bottom() > avail + eps && r.top() < restTop && bi.item.kind != ItemKind::Rect && bi.item.kind != ItemKind::Line)
            restTop = std::min(restTop, r.top());
    }
    if (restTop == std::numeric_limits<double>::max())
        restTop = avail;
    // a kept part that an empty page holds is not cut: it goes on with the rest
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [top, bottom] : b.kept)
            if (top < restTop - eps && bottom > restTop + eps && bottom - top <= m_bottom - m_contentTop - pageHeaderHeight() + eps) {
                restTop = top;
                moved = true;
            }
    }
    return restTop;
}

// Cuts a block at restTop: b keeps what is above, the rest (moved to start at 0) is returned.
// Frames and rules across the cut go on both sides.
Block Filler::splitAt(Block& b, double restTop)
{
    constexpr double eps = 1e-6;
    Block here, rest;
    for (BlockItem& bi : b.items) {
        const QRectF r = bi.item.rectMm.normalized();
        if (bi.item.kind == ItemKind::Rect && r.top() < restTop - eps && r.bottom() > restTop + eps) {
            BlockItem top = bi, bottom = bi;
            top.item.rectMm = QRectF(r.left(), r.top(), r.width(), restTop - r.top());
            bottom.item.rectMm = QRectF(r.left(), 0, r.width(), r.bottom() - restTop);
            here.items.push_back(std::move(top));
            rest.items.push_back(std::move(bottom));
        } else if (bi.item.kind == ItemKind::Line && r.top() < restTop - eps && r.bottom() > restTop + eps) {
            // the rule continues on the next page from where it was cut
            const QPointF a = bi.item.rectMm.topLeft(), b = bi.item.rectMm.bottomRight();
            const QPointF hi = a.y() <= b.y() ? a : b, lo = a.y() <= b.y() ? b : a;
            const double t = (restTop - hi.y()) / (lo.y() - hi.y());
            const QPointF cut(hi.x() + (lo.x() - hi.x()) * t, restTop);
            BlockItem top = bi, bottom = bi;
            top.item.rectMm = QRectF(hi, cut);
            bottom.item.rectMm = QRectF(QPointF(cut.x(), 0), QPointF(lo.x(), lo.y() - restTop));
            here.items.push_back(std::move(top));
            rest.items.push_back(std::move(bottom));
        } else if (r.top() < restTop - eps) {
            here.items.push_back(std::move(bi));
        } else {
            bi.item.rectMm.translate(0, -restTop);
            rest.items.push_back(std::move(bi));
        }
    }
    here.height = restTop;
    here.serial = b.serial;
    rest.height = b.height - restTop;
    for (const Segment& sg : b.segments)
        if (sg.top > restTop + eps)
            rest.segments.push_back({sg.top - restTop, sg.groups});
    rest.segments.insert(rest.segments.begin(), {0, groupsAt(b, restTop)});
    for (const auto& [top, bottom] : b.kept)
        if (bottom > restTop + eps)
            rest.kept.emplace_back(std::max(0.0, top - restTop), bottom - restTop);
    b = std::move(here);
    return rest;
}

void Filler::fixedBand(const Band& b, double y)
{
    if (!printable(b))
        return;
    Block blk = layout(b, b.components, b.height);
    emitBlock(blk, 0, y);
}

void Filler::newPage(const std::vector<const Band*>& groups)
{
    if (!m_model.pages.empty())
        finishPage(false);
    const Section& s = m_t.report;
    const std::optional<Band>& header = m_model.pages.empty() && s.firstPageHeader ? s.firstPageHeader : s.pageHeader;
    Page p;
    p.sizeMm = m_t.pageMm;
    m_model.pages.push_back(std::move(p));
    m_y = m_contentTop;
    if (header)
        headingBand(*header);
    m_fresh = true;
    const std::vector<const Band*> open = groups;
    for (const Band* g : open)
        if (g && g->printOnEveryPage) {
            const auto at = m_headingX.find(g);
            headingBand(*g, at == m_headingX.end() ? 0 : at->second);
        }
}

void Filler::headingBand(const Band& b, double x)
{
    Block blk = layout(b, b.components, b.height);
    emitBlock(blk, x, m_y);
    m_y += blk.height;
}

void Filler::finishPage(bool last)
{
    const Section& s = m_t.report;
    const std::optional<Band>& footer = last && s.lastPageFooter ? s.lastPageFooter : s.pageFooter;
    withPlacedPageVariables([&] {
        if (footer)
            fixedBand(*footer, m_pageBottom - footer->height);
    });
}

void Filler::finish()
{
    flushPending();
    const Section& s = m_t.report;
    if (s.lastPageFooter && m_y > m_pageBottom - s.lastPageFooter->height + 1e-6)
        newPage(m_openGroups);
    finishPage(true);
    const QString pages = QString::number(m_model.pages.size());
    const QString date = m_now.date().toString(QStringLiteral("dd/MM/yyyy"));
    const QString time = m_now.time().toString(QStringLiteral("HH:mm:ss"));
    for (const Deferred& d : m_deferred) {
        QString t = d.pattern;
        t.replace(QLatin1String("[pages]"), pages);
        t.replace(QLatin1String("[page]"), QString::number(d.page + 1));
        t.replace(QLatin1String("[date]"), date);
        t.replace(QLatin1String("[time]"), time);
        m_model.pages[size_t(d.page)].items[d.item].text = t;
    }
}

} // namespace brevant::report
