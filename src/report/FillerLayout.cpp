// A band's layout: the pieces of a band around its subreports, and each piece laid out into a
// block of page items, with stretching memos moving what is below them.
#include "report/Filler_p.h"

#include <algorithm>
#include <cmath>

namespace brevant::report {

// Lays out and places a body band. A band with subreports is laid out in pieces around them;
// kept together, the pieces and the subreports' bands are gathered into one block first.
void Filler::band(const Band& b, double x)
{
    if (!printable(b))
        return;
    if (b.newPage && !m_capture) {
        flushPending();
        if (!m_fresh)
            newPage(m_openGroups);
    }
    std::vector<const Component*> subs;
    for (const Component& c : b.components)
        if (c.kind == CompKind::Subreport && printable(c.printWhen, c.line))
            subs.push_back(&c);
    if (subs.empty()) {
        submit(layout(b, b.components, b.height), x, b);
        return;
    }
    std::sort(subs.begin(), subs.end(), [](auto* a, auto* c) { return a->rect.y() < c->rect.y(); });
    // Each component goes with the piece after the last subreport that ends above it.
    std::vector<std::vector<Component>> parts(subs.size() + 1);
    for (const Component& c : b.components) {
        if (c.kind == CompKind::Subreport)
            continue;
        const double top = std::min(c.rect.top(), c.rect.bottom());
        size_t k = 0;
        while (k < subs.size() && subs[k]->rect.bottom() <= top + 1e-6)
            ++k;
        parts[k].push_back(c);
    }
    const bool gather = b.keepTogether && !m_capture;
    Block gathered;
    if (gather) {
        m_capture = &gathered;
        m_gathering = &b;
    }
    double from = 0;
    for (size_t k = 0; k <= subs.size(); ++k) {
        const double to = k < subs.size() ? subs[k]->rect.y() : b.height;
        double height = std::max(0.0, to - from);
        // components reaching into the subreport's area print beside it
        for (Component& c : parts[k])
            c.rect.translate(0, -from);
        if (height > 1e-6 || !parts[k].empty())
            submit(layout(b, parts[k], height), x, b);
        if (k < subs.size()) {
            subreport(*subs[k], x);
            from = subs[k]->rect.bottom();
        }
    }
    if (gather) {
        m_capture = nullptr;
        m_gathering = nullptr;
        submit(std::move(gathered), 0, b);
    }
}

Block Filler::layout(const Band& b, const std::vector<Component>& comps, double height)
{
    std::vector<Placed> placed = measure(b, comps);
    Block out;
    out.height = b.stretch ? stretch(placed, height) : height;
    for (const Placed& p : placed)
        addItems(out, p, stretchedRect(p, placed, b.stretch));
    return out;
}

// The printable components of a band, with the lines of those that wrap.
std::vector<Filler::Placed> Filler::measure(const Band& b, const std::vector<Component>& comps)
{
    std::vector<Placed> placed;
    placed.reserve(comps.size());
    for (const Component& c : comps) {
        if (!printable(c.printWhen, c.line))
            continue;
        Placed p{&c, std::min(c.rect.top(), c.rect.bottom()), std::max(c.rect.top(), c.rect.bottom())};
        if ((c.kind == CompKind::Memo || c.wrap) && c.kind != CompKind::Line) {
            const QString text = componentText(c);
            if (!text.isEmpty())
                p.lines = c.breakAnywhere ? m_text.fill(c.font, text, c.rect.width())
                                          : m_text.wrap(c.font, text, c.rect.width(), c.hAlign == HAlign::Justify ? &p.lastOfParagraph : nullptr);
            const double lh = m_text.lineHeightMm(c.font);
            const double need = double(p.lines.size()) * lh;
            if (b.stretch && c.stretch)
                p.growth = std::max(0.0, need - c.rect.height());
            else {
                const int fit = std::max(1, int(std::floor(c.rect.height() / lh + 1e-6)));
                if (p.lines.size() > fit)
                    p.lines = p.lines.mid(0, fit);
            }
        }
        placed.push_back(std::move(p));
    }
    return placed;
}

// Shifts each component below a growing memo by that growth; returns the band's height then.
double Filler::stretch(std::vector<Placed>& placed, double height)
{
    std::vector<size_t> order(placed.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) { return placed[a].top < placed[c].top; });
    for (size_t oi = 0; oi < order.size(); ++oi) {
        Placed& p = placed[order[oi]];
        for (size_t oj = 0; oj < oi; ++oj) {
            const Placed& q = placed[order[oj]];
            if (q.growth > 0 && q.bottom <= p.top + 1e-6)
                p.shift = std::max(p.shift, q.shift + q.growth);
        }
    }
    double growth = 0;
    for (const Placed& p : placed)
        if (p.growth > 0 || p.shift > 0)
            growth = std::max(growth, p.bottom + p.shift + p.growth - height);
    return height + std::max(0.0, growth);
}

// Where a component prints: moved by its shift; frames and rules marked to stretch grow with the
// memos inside them.
QRectF Filler::stretchedRect(const Placed& p, const std::vector<Placed>& placed, bool bandStretches)
{
    const Component& c = *p.c;
    QRectF r = c.rect.translated(0, p.shift);
    if ((c.kind == CompKind::Rect || c.kind == CompKind::Line) && c.stretch && bandStretches) {
        double extra = 0;
        for (const Placed& q : placed)
            if (q.growth > 0 && q.bottom <= p.bottom + 1e-6 && q.top >= p.top - 1e-6)
                extra = std::max(extra, q.shift + q.growth - p.shift);
        if (r.bottom() >= r.top())
            r.setBottom(r.bottom() + extra);
        else
            r.setTop(r.top() + extra);
    }
    return r;
}

void Filler::addItems(Block& out, const Placed& p, const QRectF& r)
{
    const Component& c = *p.c;
    switch (c.kind) {
    case CompKind::Rect:
    case CompKind::Line: {
        BlockItem bi;
        bi.item.kind = c.kind == CompKind::Rect ? ItemKind::Rect : ItemKind::Line;
        bi.item.rectMm = r;
        bi.item.penWidthMm = c.penWidthMm;
        if (c.kind == CompKind::Rect)
            bi.item.fillColor = c.fillColor;
        bi.item.color = c.color;
        bi.item.name = c.name;
        out.items.push_back(std::move(bi));
        break;
    }
    case CompKind::Image: addImage(out, c, r); break;
    case CompKind::Subreport: break;
    default: addText(out, p, r);
    }
}

// The picture of an image component: its own, or the one its field holds or names; a handler may
// replace it.
void Filler::addImage(Block& out, const Component& c, const QRectF& r)
{
    QImage pic = c.picture;
    if (c.source.valid()) {
        const QVariant v = fieldValue(c.source);
        if (v.metaType().id() == QMetaType::QByteArray)
            pic = QImage::fromData(v.toByteArray());
        else if (!v.toString().isEmpty())
            pic = cachedImage(v.toString());
    }
    if (!c.handler.isEmpty())
        m_r.handlers.value(c.handler)(c.name, pic);
    if (pic.isNull())
        return;
    BlockItem bi;
    bi.item.kind = ItemKind::Image;
    bi.item.rectMm = r;
    bi.item.image = pic;
    bi.item.keepAspect = c.keepAspect;
    bi.item.name = c.name;
    out.items.push_back(std::move(bi));
}

// A wrapping component prints line by line; the others as one text (page tokens resolved at the end).
void Filler::addText(Block& out, const Placed& p, const QRectF& r)
{
    const Component& c = *p.c;
    if (c.kind == CompKind::Memo || c.wrap) {
        const double lh = m_text.lineHeightMm(c.font);
        for (qsizetype i = 0; i < p.lines.size(); ++i) {
            BlockItem bi;
            bi.item = textItem(c, QRectF(r.x(), r.y() + double(i) * lh, r.width(), lh), p.lines[i], VAlign::Top);
            // the last line of a justified paragraph is not stretched
            if (size_t(i) < p.lastOfParagraph.size() && p.lastOfParagraph[size_t(i)])
                bi.item.hAlign = HAlign::Left;
            out.items.push_back(std::move(bi));
        }
        return;
    }
    BlockItem bi;
    const QString text = componentText(c);
    if (c.kind == CompKind::System) {
        bi.pattern = text;
        bi.item = textItem(c, r, QString(), c.vAlign);
    } else {
        if (text.isEmpty())
            return;
        bi.item = textItem(c, r, text, c.vAlign);
    }
    out.items.push_back(std::move(bi));
}

PageItem Filler::textItem(const Component& c, const QRectF& r, const QString& text, VAlign v)
{
    PageItem it;
    it.kind = ItemKind::Text;
    it.rectMm = r;
    it.text = text;
    it.font = c.font;
    it.hAlign = c.hAlign;
    it.vAlign = v;
    it.color = c.color;
    it.name = c.name;
    return it;
}

QImage Filler::cachedImage(const QString& path)
{
    auto it = m_js.imageCache.find(path);
    if (it == m_js.imageCache.end())
        it = m_js.imageCache.insert(path, QImage(path));
    return *it;
}

TextLayout& Filler::textLayout()
{
    static TextLayout layout;
    return layout;
}

} // namespace brevant::report
